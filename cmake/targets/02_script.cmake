# Subsystem 2: script runtime.
spd_library(du_script LABEL script
  DIRS DU_Vodire/Files/Code DU_Vodire/Files/Script DU_Vodire/Files/Variable
  DEPS du_memory du_shell)
spd_tests(script LABEL script
  DIRS tests/DU_Vodire/Files/Code tests/DU_Vodire/Files/Script tests/DU_Vodire/Files/Variable
  DEPS du_script SANITIZE asan)
