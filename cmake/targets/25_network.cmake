# Subsystem 25: networking. Sockets and servers in the socket table, packet
# framing with the connection handshake, reliable datagrams, WebSockets (our own
# client, TLS through OpenSSL) and the network built-ins with their events.
find_package(OpenSSL REQUIRED COMPONENTS SSL Crypto)
find_package(CURL REQUIRED)

spd_library(du_network LABEL network
  DIRS DU_Vodire/Files/Networking
  GLOBS DU_Vodire/Files/Function/Function_Network* DU_Vodire/Files/Function/Function_Http*
  DEPS du_buffers du_async du_ds du_files du_script du_shell du_memory OpenSSL::SSL OpenSSL::Crypto CURL::libcurl)

# Client and server in one process, on the loopback host and ephemeral ports only.
spd_tests(network LABEL network
  DIRS tests/DU_Vodire/Files/Networking
  DEPS du_network du_platform du_instances OpenSSL::SSL OpenSSL::Crypto SANITIZE asan tsan)

spd_bench(network FILES bench/network/bench_network.cpp DEPS du_network du_instances)

# libFuzzer targets of the packet reader, the WebSocket frame reader and upgrade
# request, and the HTTP header text (configured with -DSPD_FUZZ=ON and clang).
if(SPD_FUZZ)
  set(_spd_net_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  foreach(t fuzz_net_packets fuzz_websocket_frames fuzz_http_headers)
    add_executable(${t} ${SPD_ROOT}/tests/fuzz/${t}.cpp ${SPD_ROOT}/DU_Vodire/Files/Networking/Net_Wire.cpp)
    target_include_directories(${t} PRIVATE ${SPD_ROOT})
    target_compile_options(${t} PRIVATE ${_spd_net_fuzz_flags})
    target_link_options(${t} PRIVATE ${_spd_net_fuzz_flags})
    set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
  function(_spd_net_add_fuzz_targets)
    if(TARGET spd_fuzz_targets)
      add_dependencies(spd_fuzz_targets fuzz_net_packets fuzz_websocket_frames fuzz_http_headers)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_net_add_fuzz_targets)
endif()

# The program's built-in families (WinMain_Families) register the network family
# and install its update: every program that links the platform family links it.
target_link_libraries(du_platform PUBLIC du_network)
# sprite_add and sprite_add_ext fetch addresses through the HTTP requests.
target_link_libraries(du_resources PUBLIC du_network)

# Sprites from http addresses, drawn on the offscreen driver.
spd_tests(network_sprites LABEL network
  DIRS tests/DU_Vodire/Files/Networking/sprites
  DEPS du_resources du_network tools_packer SANITIZE asan)
