# Subsystem 27: debugging and profiling. The profiler and the code line
# information live in the script runtime (du_script), which every runner part
# links; these are their tests.
spd_tests(debug_core LABEL debug
  DIRS tests/DU_Vodire/Files/Debug
  DEPS du_script SANITIZE asan)

# The remote debugger link: its server on the loopback host, the packet and
# command reader and the records of values, instances and structs.
spd_library(du_debug LABEL debug
  FILES DU_Vodire/Files/Debug/Debug_NetworkInterface.cpp DU_Vodire/Files/Debug/Debug_GameData.cpp
        DU_Vodire/Files/Debug/Debug_DataStructures.cpp DU_Vodire/Files/Debug/Debug_Description.cpp
  DEPS du_instances du_network du_buffers du_script du_shell du_drawing)

# Every program links the platform family, which installs the link's start-up
# step and service.
target_link_libraries(du_platform PUBLIC du_debug)

# A debugger client over TCP on 127.0.0.1 (ephemeral ports only); the platform
# family for the modal dialogs the link stays alive through.
spd_tests(debug_link LABEL debug
  DIRS tests/DU_Vodire/Files/Debug/link
  DEPS du_program du_debug du_platform du_instances du_script tools_packer SANITIZE asan)

# libFuzzer target of the debugger's stream and packet reader (configured with
# -DSPD_FUZZ=ON and clang).
if(SPD_FUZZ)
  set(_spd_dbg_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_executable(fuzz_debug_packets ${SPD_ROOT}/tests/fuzz/fuzz_debug_packets.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Debug/Debug_NetworkInterface.cpp ${SPD_ROOT}/DU_Vodire/Files/Debug/Debug_GameData.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Debug/Debug_DataStructures.cpp ${SPD_ROOT}/DU_Vodire/Files/Debug/Debug_Description.cpp)
  target_include_directories(fuzz_debug_packets PRIVATE ${SPD_ROOT})
  target_compile_options(fuzz_debug_packets PRIVATE ${_spd_dbg_fuzz_flags})
  target_link_options(fuzz_debug_packets PRIVATE ${_spd_dbg_fuzz_flags})
  target_link_libraries(fuzz_debug_packets PRIVATE du_instances du_network du_buffers du_script du_shell du_drawing du_memory Threads::Threads)
  set_target_properties(fuzz_debug_packets PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  function(_spd_dbg_add_fuzz_target)
    if(TARGET spd_fuzz_targets)
      add_dependencies(spd_fuzz_targets fuzz_debug_packets)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_dbg_add_fuzz_target)
endif()

# The debug overlay: Dear ImGui from Debian (1.86) with our own back ends over the
# runner's input and vertex batch, the built-in windows, the log window and the
# script debug views; the plots are our own widget (libs/plot).
pkg_check_modules(SPD_IMGUI REQUIRED IMPORTED_TARGET imgui)
spd_library(libs_plot LABEL libs DIRS libs/plot DEPS PkgConfig::SPD_IMGUI)
spd_library(du_overlay LABEL debug
  DIRS DU_Vodire/Files/DebugOverlay
  DEPS libs_plot du_debug du_renderer du_drawing du_sprites du_sound du_input du_corelib du_instances du_script PkgConfig::SPD_IMGUI)
target_link_libraries(du_platform PUBLIC du_overlay)
# The resource family's reference test counts the overlay's debug references.
target_link_libraries(du_resources PUBLIC du_overlay)

# The profiler around the step dispatch (on against off) and the overlay's cost
# per frame with its FPS and log windows open (against the frame without it).
spd_bench(debug FILES bench/debug/bench_debug.cpp DEPS du_overlay du_instances du_platform tools_packer)

# The overlay's parts that need no device.
spd_tests(debug_overlay LABEL debug
  DIRS tests/DU_Vodire/Files/DebugOverlay
  DEPS du_overlay du_platform SANITIZE asan)

# The overlay's renderer back end on GL (SDL's offscreen driver): its pixels
# against every command drawn on its own.
spd_tests(debug_overlay_gpu LABEL debug
  DIRS tests/DU_Vodire/Files/DebugOverlay/gpu
  DEPS du_overlay du_platform)
