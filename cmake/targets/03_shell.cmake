# Subsystem 3: application shell and platform services.
spd_library(du_shell LABEL shell
  DIRS DU_Vodire/Win32 DU_Vodire/Files/Run DU_Vodire/Files/Runner DU_Vodire/Files/Extension DU_Vodire/wallpaper
  EXCLUDE DU_Vodire/Win32/main.cpp DU_Vodire/Win32/WinMain_Families.cpp
  DEPS du_memory drivers_window)
spd_tests(shell LABEL shell
  DIRS tests/DU_Vodire/Win32 tests/DU_Vodire/Files/Run tests/DU_Vodire/Files/Runner
       tests/DU_Vodire/Files/Extension tests/DU_Vodire/wallpaper
  DEPS du_shell SANITIZE asan tsan)
