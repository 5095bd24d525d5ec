# libs/flex: our flexbox layout engine (behind the flex-panel built-ins).
spd_library(libs_flex LABEL libs DIRS libs/flex)
spd_tests(flex LABEL libs
  DIRS tests/libs/flex
  DEPS libs_flex SANITIZE asan)
