# Subsystem 3: application shell and platform services (the platform services
# that sit on the script runtime are du_platform, 03_platform.cmake).
spd_library(du_shell LABEL shell
  DIRS DU_Vodire/Win32 DU_Vodire/Files/Run DU_Vodire/Files/Runner
  EXCLUDE DU_Vodire/Win32/main.cpp DU_Vodire/Win32/WinMain_Families.cpp
  DEPS du_memory drivers_window)
spd_tests(shell LABEL shell
  DIRS tests/DU_Vodire/Win32 tests/DU_Vodire/Files/Run tests/DU_Vodire/Files/Runner
  DEPS du_shell SANITIZE asan tsan)
