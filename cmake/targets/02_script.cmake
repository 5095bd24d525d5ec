# Subsystem 2: script runtime.
# json-c: the JSON form of structs; utf8proc: the white-space test of number text.
pkg_check_modules(JSONC REQUIRED IMPORTED_TARGET json-c)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
spd_library(du_script LABEL script
  DIRS DU_Vodire/Files/Code DU_Vodire/Files/Script DU_Vodire/Files/Variable
  DEPS du_memory du_shell PkgConfig::JSONC PkgConfig::UTF8PROC)
spd_tests(script LABEL script
  DIRS tests/DU_Vodire/Files/Code tests/DU_Vodire/Files/Script tests/DU_Vodire/Files/Variable
  DEPS du_script tools_packer SANITIZE asan)
