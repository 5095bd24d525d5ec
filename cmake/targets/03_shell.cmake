# Subsystem 3: application shell and platform services (the platform services
# that sit on the script runtime are du_platform, 03_platform.cmake).
# The game save (GameSave*) lies in the run folder but is a library of its own
# above the rooms, cameras and input (04_instances_gamesave.cmake).
file(GLOB SPD_GAMESAVE_SOURCES CONFIGURE_DEPENDS RELATIVE ${SPD_ROOT} ${SPD_ROOT}/DU_Vodire/Files/Run/GameSave*)
# The program's top: start-up (WinMain), the main loop and run control, the
# graphics start-up, and the program's error report and crash handler (they name
# objects and events, read the game options, throw script exceptions and print
# the script stack, and start-up installs them). It drives every subsystem and
# nothing below calls it; the run state, the run loop's services and pacing, the
# clock and the message pump it works with are the base's (Run_State.cpp). The
# room and game-end requests of the game's built-ins (Run_Requests.cpp) are the
# instances library's.
set(SPD_PROGRAM_SOURCES DU_Vodire/Win32/WinMain.cpp DU_Vodire/Win32/WinMain_Graphics.cpp
    DU_Vodire/Win32/FatalError.cpp DU_Vodire/Win32/CrashHandler.cpp
    DU_Vodire/Files/Run/Run_Control.cpp DU_Vodire/Files/Run/Run_MainLoop.cpp)
spd_library(du_shell LABEL shell
  DIRS DU_Vodire/Win32 DU_Vodire/Files/Run DU_Vodire/Files/Runner
  EXCLUDE DU_Vodire/Win32/main.cpp DU_Vodire/Win32/WinMain_Families.cpp ${SPD_GAMESAVE_SOURCES} ${SPD_BASE_SOURCES}
          ${SPD_PROGRAM_SOURCES} DU_Vodire/Files/Run/Run_Requests.cpp
  DEPS du_memory drivers_window)
spd_library(du_program LABEL shell
  FILES ${SPD_PROGRAM_SOURCES}
  DEPS du_gamesave du_instances du_particles du_rooms du_drawing du_renderer du_script du_shell du_memory)
spd_tests(shell LABEL shell
  DIRS tests/DU_Vodire/Win32 tests/DU_Vodire/Files/Run tests/DU_Vodire/Files/Runner
  DEPS du_program SANITIZE asan tsan)
