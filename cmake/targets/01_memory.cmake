# Subsystem 1: memory, values and garbage collection.
spd_library(du_memory LABEL memory
  DIRS DU_Vodire/Platform
  DEPS du_shell du_script)
spd_tests(memory LABEL memory
  DIRS tests/DU_Vodire/Platform
  DEPS du_memory SANITIZE asan tsan)
# du_memory, du_script and du_shell need each other (operator new and the memory
# manager's error report, the values, the consoles): a program that pulls in the
# memory manager late (under a sanitizer, whose runtime already defines operator
# new) needs the static libraries of the cycle repeated more than twice.
set_property(TARGET du_memory PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
# The young heap under the leak checker, in a program linked with the checker's
# runtime whose libraries keep their ordinary flags (as the fuzz targets').
spd_tests(young_heap_leaks LABEL memory
  FILES tests/DU_Vodire/Platform/leakcheck/test_young_heap_leaks.cpp
  DEPS du_script tools_packer SANITIZE asan)
if(TARGET test_young_heap_leaks AND NOT SPD_SANITIZER_BUILD)
  target_link_options(test_young_heap_leaks PRIVATE -fsanitize=leak)
endif()
