# Subsystem 4: objects, events and their dispatch, instances and their life
# cycle, the live rooms and the game step. Run control (in the shell library)
# calls it directly, and it wires the instance record, with-blocks and
# variables below it at start-up, so it sits in the same link cycle as the
# memory, script and shell libraries.
spd_library(du_instances LABEL instances
  DIRS DU_Vodire/Files/Object
  GLOBS DU_Vodire/Files/Function/Function_Game*
  DEPS du_memory du_script du_shell)
target_link_libraries(du_shell PUBLIC du_instances)
set_property(TARGET du_instances PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
spd_tests(instances LABEL instances
  DIRS tests/DU_Vodire/Files/Object
  DEPS du_instances SANITIZE asan)
