# Helpers that every file of cmake/targets/ uses.
#
#   spd_library(<target> LABEL <label> DIRS <dir>... [FILES <file>...] [GLOBS <pattern>...]
#               [EXCLUDE <file>...] [DEPS <target>...] [PRIVATE_DEPS <target>...])
#     A static library from the .c/.cpp files directly inside each DIR (not below it),
#     plus the files matching each GLOBS pattern (e.g. DU_Vodire/Files/Function/Function_Math*),
#     for folders that several subsystems share.
#
#   spd_tests(<name> LABEL <label> DIRS <dir>... [FILES ...] [DEPS ...] [EXTRA_LABELS ...]
#             [SANITIZE asan tsan] [ENV VAR=value...] [TIMEOUT seconds])
#     One GoogleTest executable test_<name>; every test case becomes a CTest test with
#     the label. SANITIZE lists the sanitizer builds (Asan, Tsan) in which the suite
#     is built and run as well; there it also carries the label asan or tsan.
#
#   spd_bench(<name> FILES <file>... DEPS <target>...)
#     A Google Benchmark executable bench_<name>, and a short smoke run under the
#     label bench so that benchmarks keep working.

set(SPD_ROOT ${CMAKE_SOURCE_DIR})
set(SPD_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
set(SPD_TEST_ENV
  "SDL_VIDEODRIVER=offscreen"
  "SDL_AUDIODRIVER=dummy"
  "XDG_DATA_HOME=${SPD_TEST_HOME}/data"
  "HOME=${SPD_TEST_HOME}"
  "LC_ALL=C.UTF-8"
  "SPD_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  "SPD_BINARY_DIR=${CMAKE_BINARY_DIR}")

string(TOUPPER "${CMAKE_BUILD_TYPE}" _spd_bt)
if(_spd_bt STREQUAL "ASAN")
  set(SPD_SANITIZER_BUILD asan)
elseif(_spd_bt STREQUAL "TSAN")
  set(SPD_SANITIZER_BUILD tsan)
  # The software rasteriser of the offscreen driver draws in the calling thread:
  # its own worker threads hand work over in ways the sanitizer cannot follow
  # inside a library built without it, and report its internals as races.
  list(APPEND SPD_TEST_ENV "LP_NUM_THREADS=0")
else()
  set(SPD_SANITIZER_BUILD "")
endif()
add_custom_target(spd_sanitizer_tests)

function(_spd_collect out)
  set(srcs)
  foreach(d ${ARGN})
    file(GLOB s CONFIGURE_DEPENDS
      ${SPD_ROOT}/${d}/*.cpp ${SPD_ROOT}/${d}/*.c ${SPD_ROOT}/${d}/*.h ${SPD_ROOT}/${d}/*.hpp)
    list(APPEND srcs ${s})
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

function(spd_library name)
  cmake_parse_arguments(A "" "LABEL" "DIRS;FILES;GLOBS;EXCLUDE;DEPS;PRIVATE_DEPS" ${ARGN})
  _spd_collect(srcs ${A_DIRS})
  foreach(g ${A_GLOBS})
    file(GLOB s CONFIGURE_DEPENDS ${SPD_ROOT}/${g})
    list(APPEND srcs ${s})
  endforeach()
  foreach(f ${A_FILES})
    list(APPEND srcs ${SPD_ROOT}/${f})
  endforeach()
  foreach(f ${A_EXCLUDE})
    list(REMOVE_ITEM srcs ${SPD_ROOT}/${f})
  endforeach()
  set(has_code FALSE)
  foreach(s ${srcs})
    if(s MATCHES "\\.(c|cpp)$")
      set(has_code TRUE)
    endif()
  endforeach()
  if(has_code)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${SPD_ROOT})
    target_link_libraries(${name} PUBLIC ${A_DEPS} Threads::Threads)
    if(A_PRIVATE_DEPS)
      target_link_libraries(${name} PRIVATE ${A_PRIVATE_DEPS})
    endif()
  else()
    add_library(${name} INTERFACE ${srcs})
    target_include_directories(${name} INTERFACE ${SPD_ROOT})
    target_link_libraries(${name} INTERFACE ${A_DEPS} Threads::Threads)
  endif()
  set_property(GLOBAL APPEND PROPERTY SPD_LIBRARIES ${name})
endfunction()

function(spd_tests name)
  cmake_parse_arguments(A "" "LABEL;TIMEOUT" "DIRS;FILES;DEPS;EXTRA_LABELS;SANITIZE;ENV" ${ARGN})
  if(SPD_SANITIZER_BUILD AND NOT SPD_SANITIZER_BUILD IN_LIST A_SANITIZE)
    return()
  endif()
  _spd_collect(srcs ${A_DIRS})
  foreach(f ${A_FILES})
    list(APPEND srcs ${SPD_ROOT}/${f})
  endforeach()
  list(FILTER srcs INCLUDE REGEX "\\.(c|cpp|h|hpp)$")
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(test_${name} PRIVATE ${SPD_ROOT} ${SPD_ROOT}/tests)
  set(labels ${A_LABEL} ${A_EXTRA_LABELS})
  if(SPD_SANITIZER_BUILD)
    list(APPEND labels ${SPD_SANITIZER_BUILD})
    add_dependencies(spd_sanitizer_tests test_${name})
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(TEST_EXE $<TARGET_FILE:test_${name}>)
  set(TEST_NAME test_${name})
  set(TEST_LABELS "${labels}")
  set(TEST_ENV ${SPD_TEST_ENV} ${A_ENV})
  set(TEST_TIMEOUT ${A_TIMEOUT})
  set(TEST_WORKDIR ${CMAKE_BINARY_DIR})
  configure_file(${SPD_ROOT}/cmake/DiscoverTests.cmake.in
    ${CMAKE_BINARY_DIR}/discover/test_${name}.cmake.in @ONLY)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/discover/test_${name}.cmake
    INPUT ${CMAKE_BINARY_DIR}/discover/test_${name}.cmake.in)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
    ${CMAKE_BINARY_DIR}/discover/test_${name}.cmake)
endfunction()

function(spd_bench name)
  cmake_parse_arguments(A "" "" "FILES;DEPS;ARGS" ${ARGN})
  if(SPD_SANITIZER_BUILD)
    return()
  endif()
  set(srcs)
  foreach(f ${A_FILES})
    list(APPEND srcs ${SPD_ROOT}/${f})
  endforeach()
  add_executable(bench_${name} ${srcs})
  target_link_libraries(bench_${name} PRIVATE ${A_DEPS} benchmark::benchmark Threads::Threads)
  target_include_directories(bench_${name} PRIVATE ${SPD_ROOT} ${SPD_ROOT}/bench)
  add_test(NAME bench_${name}.smoke
    COMMAND bench_${name} --benchmark_min_time=0.001 ${A_ARGS})
  set_tests_properties(bench_${name}.smoke PROPERTIES LABELS "bench" TIMEOUT 600
    ENVIRONMENT "${SPD_TEST_ENV};SPD_BENCH_SMOKE=1")
endfunction()

function(spd_finish)
endfunction()
