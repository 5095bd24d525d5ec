# Subsystem 27: debugging and profiling. The profiler and the code line
# information live in the script runtime (du_script), which every runner part
# links; these are their tests.
spd_tests(debug_core LABEL debug
  DIRS tests/DU_Vodire/Files/Debug
  DEPS du_script SANITIZE asan)
