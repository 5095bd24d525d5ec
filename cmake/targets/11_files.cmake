# Subsystem 11: files, buffers and archives.
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)

set(SPD_BUFFER_FAMILY_FILES
  DU_Vodire/Files/Buffer/Buffer_Functions.cpp DU_Vodire/Files/Buffer/Buffer_Functions.h
  DU_Vodire/Files/Buffer/Buffer_Async.cpp DU_Vodire/Files/Buffer/Buffer_Async.h
  DU_Vodire/Files/Buffer/Buffer_Surface.cpp DU_Vodire/Files/Buffer/Buffer_Surface.h)
spd_library(du_files LABEL files
  DIRS DU_Vodire/Files/Buffer DU_Vodire/Files/File
  EXCLUDE DU_Vodire/Files/File/ZipArchive.cpp DU_Vodire/Files/File/ZipArchive.h
          DU_Vodire/Files/File/Zip_Functions.cpp DU_Vodire/Files/File/Zip_Functions.h
          DU_Vodire/Files/File/Csv.cpp DU_Vodire/Files/File/Csv.h
          ${SPD_BUFFER_FAMILY_FILES}
  DEPS du_memory du_script du_shell ZLIB::ZLIB OpenSSL::Crypto)

# The buffer built-ins sit on what they front: the buffer object and the files
# below, the asynchronous request list (buffer_save_async, buffer_load_async and
# the group built-ins end in Save/Load events) and the surfaces (the surface
# transfers).
spd_library(du_buffers LABEL files
  FILES ${SPD_BUFFER_FAMILY_FILES}
  DEPS du_files du_ds du_async du_drawing du_script du_memory)

# Zip archives (libzip): their background forms end in asynchronous events, so they
# sit above the asynchronous request list.
pkg_check_modules(SPD_LIBZIP REQUIRED IMPORTED_TARGET libzip)
spd_library(du_zip LABEL files
  FILES DU_Vodire/Files/File/ZipArchive.cpp DU_Vodire/Files/File/ZipArchive.h
        DU_Vodire/Files/File/Zip_Functions.cpp DU_Vodire/Files/File/Zip_Functions.h
  DEPS du_async du_files du_buffers du_corelib PkgConfig::SPD_LIBZIP)
# Their events reach instances: the tests build a small world with the instances
# subsystem's fixture.
spd_tests(zip LABEL files
  DIRS tests/DU_Vodire/Files/File/zip
  DEPS du_program du_zip du_instances tools_packer SANITIZE asan tsan)

# OpenSSL's libcrypto is the reference the tests check the engine's MD5 and SHA-1 against.
# The asynchronous loads and saves end in events the instances' step delivers.
spd_tests(files LABEL files
  DIRS tests/DU_Vodire/Files/Buffer tests/DU_Vodire/Files/File
  DEPS du_buffers du_files du_instances OpenSSL::Crypto
  SANITIZE asan tsan)

# The surface transfers and GIF frames from surfaces, on the offscreen driver.
spd_tests(buffers_gpu LABEL files
  DIRS tests/DU_Vodire/Files/Buffer/gpu
  DEPS du_buffers du_misc du_files SANITIZE asan)

spd_bench(files FILES bench/files/bench_buffer.cpp DEPS du_files)

# libFuzzer targets (configured with -DSPD_FUZZ=ON and clang): the ini parser and the
# buffer decompression with typed reads. The whole subsystem is compiled into each
# target with coverage; scripts/fuzz.sh runs them with the other targets.
if(SPD_FUZZ)
  set(_spd_files_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  file(GLOB _spd_files_fuzz_sources CONFIGURE_DEPENDS
    ${SPD_ROOT}/DU_Vodire/Files/Buffer/*.cpp ${SPD_ROOT}/DU_Vodire/Files/File/*.cpp)
  # The buffer built-ins and the zip built-ins are libraries of their own above this
  # subsystem (the request list, the surfaces); the targets leave them out.
  foreach(f ${SPD_BUFFER_FAMILY_FILES} DU_Vodire/Files/File/ZipArchive.cpp DU_Vodire/Files/File/Zip_Functions.cpp)
    list(REMOVE_ITEM _spd_files_fuzz_sources ${SPD_ROOT}/${f})
  endforeach()
  foreach(t ini inflate)
    add_executable(fuzz_${t} ${SPD_ROOT}/tests/fuzz/fuzz_${t}.cpp ${_spd_files_fuzz_sources})
    target_include_directories(fuzz_${t} PRIVATE ${SPD_ROOT})
    target_compile_options(fuzz_${t} PRIVATE ${_spd_files_fuzz_flags})
    target_link_options(fuzz_${t} PRIVATE ${_spd_files_fuzz_flags})
    target_link_libraries(fuzz_${t} PRIVATE du_memory du_script du_shell ZLIB::ZLIB OpenSSL::Crypto
                          Threads::Threads)
    set_target_properties(fuzz_${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
  # The fuzz script builds spd_fuzz_targets, which is made after this file is read.
  function(_spd_files_add_fuzz_targets)
    if(TARGET spd_fuzz_targets)
      add_dependencies(spd_fuzz_targets fuzz_ini fuzz_inflate)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_files_add_fuzz_targets)
endif()

# libFuzzer target of buffer files: loads with ranges into every kind of buffer,
# asynchronous loads, typed reads and save round trips over any file. The buffer
# object and its file and copy code are compiled into the target with coverage.
if(SPD_FUZZ)
  add_executable(fuzz_buffer_files ${SPD_ROOT}/tests/fuzz/fuzz_buffer_files.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Buffer/Buffer.cpp ${SPD_ROOT}/DU_Vodire/Files/Buffer/Buffer_Copy.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Buffer/Buffer_File.cpp ${SPD_ROOT}/DU_Vodire/Files/Buffer/Buffer_Async.cpp)
  target_include_directories(fuzz_buffer_files PRIVATE ${SPD_ROOT})
  target_compile_options(fuzz_buffer_files PRIVATE ${_spd_files_fuzz_flags})
  target_link_options(fuzz_buffer_files PRIVATE ${_spd_files_fuzz_flags})
  target_link_libraries(fuzz_buffer_files PRIVATE du_buffers du_instances du_async du_ds du_files du_script du_memory du_shell
                        Threads::Threads)
  set_target_properties(fuzz_buffer_files PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  function(_spd_buffer_files_add_fuzz_target)
    if(TARGET spd_fuzz_targets)
      add_dependencies(spd_fuzz_targets fuzz_buffer_files)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_buffer_files_add_fuzz_target)
endif()

# libFuzzer target of the zip unpacker (configured with -DSPD_FUZZ=ON and clang).
if(SPD_FUZZ)
  set(_spd_zip_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_executable(fuzz_zip ${SPD_ROOT}/tests/fuzz/fuzz_zip.cpp ${SPD_ROOT}/DU_Vodire/Files/File/ZipArchive.cpp)
  target_include_directories(fuzz_zip PRIVATE ${SPD_ROOT})
  target_compile_options(fuzz_zip PRIVATE ${_spd_zip_fuzz_flags})
  target_link_options(fuzz_zip PRIVATE ${_spd_zip_fuzz_flags})
  target_link_libraries(fuzz_zip PRIVATE du_files du_script du_memory du_shell PkgConfig::SPD_LIBZIP
                        Threads::Threads)
  set_target_properties(fuzz_zip PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  function(_spd_zip_add_fuzz_target)
    if(TARGET spd_fuzz_targets)
      add_dependencies(spd_fuzz_targets fuzz_zip)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_zip_add_fuzz_target)
endif()
