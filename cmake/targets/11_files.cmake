# Subsystem 11: files, buffers and archives.
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)

spd_library(du_files LABEL files
  DIRS DU_Vodire/Files/Buffer DU_Vodire/Files/File
  DEPS du_memory du_script du_shell ZLIB::ZLIB OpenSSL::Crypto)

# OpenSSL's libcrypto is the reference the tests check the engine's MD5 and SHA-1 against.
spd_tests(files LABEL files
  DIRS tests/DU_Vodire/Files/Buffer tests/DU_Vodire/Files/File
  DEPS du_files OpenSSL::Crypto
  SANITIZE asan tsan)

spd_bench(files FILES bench/files/bench_buffer.cpp DEPS du_files)
