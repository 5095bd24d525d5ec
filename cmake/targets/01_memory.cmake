# Subsystem 1: memory, values and garbage collection.
spd_library(du_memory LABEL memory
  DIRS DU_Vodire/Platform
  DEPS du_shell du_script)
spd_tests(memory LABEL memory
  DIRS tests/DU_Vodire/Platform
  DEPS du_memory SANITIZE asan tsan)
