# Tools: the game data writer library, the packer command, their tests, and the
# fuzz targets of the readers of outside data (configured with -DSPD_FUZZ=ON).

# The game data writer (no dependency on the runner).
spd_library(tools_packer LABEL tools DIRS tools/gamedata tools/bytecode)
# libpng: the texture-page packer reads images and writes the pages.
find_package(PNG REQUIRED)
target_link_libraries(tools_packer PUBLIC PNG::PNG libs_skeleton)
# GCC 12 at -O1 with the address sanitizer warns, inside libstdc++, that the
# regex engine's copy of its own state reads an unset std::function: a false
# alarm in the standard library's code, not a read of ours.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13 AND SPD_BUILD_TYPE_UC STREQUAL "ASAN")
  set_source_files_properties(${SPD_ROOT}/tools/gamedata/ShaderWriter.cpp PROPERTIES COMPILE_OPTIONS -Wno-maybe-uninitialized)
endif()

# zrpack: builds data.win from a manifest.
add_executable(zrpack ${SPD_ROOT}/tools/packer/main.cpp)
target_link_libraries(zrpack PRIVATE tools_packer)
set_target_properties(zrpack PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Writer tests and the round trips writer -> runner reader.
spd_tests(tools LABEL tools
  DIRS tests/tools
  DEPS tools_packer du_shell du_rooms du_renderer du_sprites du_instances SANITIZE asan)
if(TARGET test_tools)
  add_dependencies(test_tools zrpack)
  target_compile_definitions(test_tools PRIVATE
    SPD_ZRPACK_PATH="$<TARGET_FILE:zrpack>"
    SPD_TOOLS_EXAMPLE_MANIFEST="${SPD_ROOT}/tools/packer/example.manifest")
endif()

# The bytecode tests run a game whose code is bytecode in the runner without a
# game linked into it (Spindrel carries the game's compiled scripts).
if(TARGET test_tools AND TARGET spd_bare_runner AND NOT SPD_SANITIZER_BUILD)
  add_dependencies(test_tools spd_bare_runner)
  target_compile_definitions(test_tools PRIVATE SPD_PROGRAM_PATH="$<TARGET_FILE:spd_bare_runner>")
endif()

option(SPD_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(SPD_FUZZ)
  set(SPD_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  # The readers are compiled into each target (with coverage), apart from the
  # rest of the runner; the consoles are replaced by ones that format and drop.
  set(SPD_FUZZ_RUNNER_SOURCES
    ${SPD_ROOT}/tests/fuzz/fuzz_console.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Runner/GameData.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Runner/GameDataChunks.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Runner/GameDataLoad.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Runner/GameDataTextures.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Code/Code_BytecodeChains.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Runner/Options.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Room/Room_Data.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Background/Background_Data.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Sprite/Sprite_Data.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Sprite/Sprite_VectorData.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Object/Object_Data.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Option/GameOptions_Data.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Path/Path_Data.cpp
    ${SPD_ROOT}/DU_Vodire/Files/TimeLine/TimeLine_Data.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Language/Language_Data.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Tags/Tags_Data.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Sound/Sound_Data.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Graphics_API/DirectX11/ShaderData.cpp
    ${SPD_ROOT}/drivers/gpu/gpu_shader_blob.cpp
    ${SPD_ROOT}/DU_Vodire/Win32/CommandLine.cpp)
  foreach(t gamedata options_ini commandline)
    add_executable(fuzz_${t} ${SPD_ROOT}/tests/fuzz/fuzz_${t}.cpp ${SPD_FUZZ_RUNNER_SOURCES})
    target_include_directories(fuzz_${t} PRIVATE ${SPD_ROOT})
    target_compile_options(fuzz_${t} PRIVATE ${SPD_FUZZ_FLAGS})
    target_link_options(fuzz_${t} PRIVATE ${SPD_FUZZ_FLAGS})
    set_target_properties(fuzz_${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
  # Writes the seed corpora with the writer library.
  add_executable(fuzz_seeds ${SPD_ROOT}/tests/fuzz/make_seeds.cpp)
  target_link_libraries(fuzz_seeds PRIVATE tools_packer)
  set_target_properties(fuzz_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_custom_target(spd_fuzz_targets DEPENDS fuzz_gamedata fuzz_options_ini fuzz_commandline fuzz_seeds)
endif()
