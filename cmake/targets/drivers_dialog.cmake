# drivers/dialog: input, question, login and file dialogs on GTK 3 (real back end)
# and a scripted answerer for tests and runs without a desktop.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
spd_library(drivers_dialog LABEL drivers
  DIRS drivers/dialog
  DEPS PkgConfig::GTK3)
spd_tests(dialog LABEL drivers
  DIRS tests/drivers/dialog
  DEPS drivers_dialog SANITIZE asan)
