# Subsystem 3: application shell and platform services (the platform services
# that sit on the script runtime are du_platform, 03_platform.cmake).
# The game save (GameSave*) lies in the run folder but is a library of its own
# above the rooms, cameras and input (04_instances_gamesave.cmake).
file(GLOB SPD_GAMESAVE_SOURCES CONFIGURE_DEPENDS RELATIVE ${SPD_ROOT} ${SPD_ROOT}/DU_Vodire/Files/Run/GameSave*)
spd_library(du_shell LABEL shell
  DIRS DU_Vodire/Win32 DU_Vodire/Files/Run DU_Vodire/Files/Runner
  EXCLUDE DU_Vodire/Win32/main.cpp DU_Vodire/Win32/WinMain_Families.cpp ${SPD_GAMESAVE_SOURCES}
  DEPS du_memory drivers_window)
spd_tests(shell LABEL shell
  DIRS tests/DU_Vodire/Win32 tests/DU_Vodire/Files/Run tests/DU_Vodire/Files/Runner
  DEPS du_shell SANITIZE asan tsan)
