# Subsystem 11: the CSV reader (DU_Vodire/Files/File/Csv*; its tests belong to
# test_files). The reader reads through the files library and fills ds_grids, so
# it is built into du_ds (10_corelib.cmake), above the files.

# The CSV parser and grid fill against a naive line-and-comma splitter, same run.
if(EXISTS ${SPD_ROOT}/bench/csv/bench_csv.cpp)
  spd_bench(csv FILES bench/csv/bench_csv.cpp DEPS du_ds du_files du_corelib)
endif()

# libFuzzer target of the CSV parser (configured with -DSPD_FUZZ=ON and clang): the
# reader's source compiled with coverage, the rest of the runner linked as it is.
if(SPD_FUZZ)
  # The other files fuzz targets compile every file of DU_Vodire/Files/File; they
  # do not need the grids, so the CSV reader is kept out of them.
  foreach(t fuzz_ini fuzz_inflate)
    if(TARGET ${t})
      get_target_property(_spd_csv_srcs ${t} SOURCES)
      list(FILTER _spd_csv_srcs EXCLUDE REGEX "/DU_Vodire/Files/File/Csv[^/]*\\.cpp$")
      set_property(TARGET ${t} PROPERTY SOURCES ${_spd_csv_srcs})
    endif()
  endforeach()
  set(_spd_csv_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_executable(fuzz_csv ${SPD_ROOT}/tests/fuzz/fuzz_csv.cpp ${SPD_ROOT}/DU_Vodire/Files/File/Csv.cpp)
  target_include_directories(fuzz_csv PRIVATE ${SPD_ROOT})
  target_compile_options(fuzz_csv PRIVATE ${_spd_csv_fuzz_flags})
  target_link_options(fuzz_csv PRIVATE ${_spd_csv_fuzz_flags})
  target_link_libraries(fuzz_csv PRIVATE du_corelib du_files du_script du_memory du_shell Threads::Threads)
  set_target_properties(fuzz_csv PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  # spd_fuzz_targets is made after this file is read.
  function(_spd_csv_add_fuzz_target)
    if(TARGET spd_fuzz_targets)
      add_dependencies(spd_fuzz_targets fuzz_csv)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_csv_add_fuzz_target)
endif()
