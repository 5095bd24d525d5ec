# The game: its link table and compiled code (game/), the data generator
# (tools/gamegen) and the game's data built from game/assets with both.

# The game's code, compiled once for the program and for the generator.
file(GLOB_RECURSE SPD_GAME_CODE CONFIGURE_DEPENDS ${SPD_ROOT}/game/*.cpp)
add_library(spd_game OBJECT ${SPD_GAME_CODE})
target_include_directories(spd_game PUBLIC ${SPD_ROOT})
# What the game's code calls in the runner (the program links the same).
set(SPD_GAME_RUNNER_LIBS du_resources du_graphics du_fonts du_sound du_platform du_sprites du_layers du_program du_shell du_zip du_input
  du_buffers du_misc du_files du_corelib du_renderer du_script du_memory drivers_gpu drivers_window)

# The generator's library: manifest expansion, pictures, sounds, the table text.
spd_library(tools_gamegen LABEL tools FILES tools/gamegen/GameGen.cpp tools/gamegen/Art.cpp
  tools/gamegen/Synth.cpp tools/gamegen/Csv.cpp DEPS tools_packer du_script)

add_executable(gamegen ${SPD_ROOT}/tools/gamegen/main.cpp ${SPD_ROOT}/tools/gamegen/LinkNames.cpp
  $<TARGET_OBJECTS:spd_game>)
target_include_directories(gamegen PRIVATE ${SPD_ROOT})
target_link_libraries(gamegen PRIVATE tools_gamegen ${SPD_GAME_RUNNER_LIBS})
set_target_properties(gamegen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# The game's data: rebuilt when an asset source, the game's code or the
# generator changes; pictures and sounds are cached by their description.
set(SPD_GAME_DIR ${CMAKE_BINARY_DIR}/game)
file(GLOB_RECURSE SPD_GAME_ASSETS CONFIGURE_DEPENDS ${SPD_ROOT}/game/assets/*)
add_custom_command(
  OUTPUT ${SPD_GAME_DIR}/data.win ${SPD_GAME_DIR}/audiogroup1.dat ${SPD_GAME_DIR}/language.csv
  COMMAND gamegen ${SPD_ROOT}/game/assets/game.manifest --out ${SPD_GAME_DIR} --cache ${SPD_GAME_DIR}/cache
    --expanded ${SPD_GAME_DIR}/game.expanded.manifest --asset-table ${SPD_GAME_DIR}/assets.inc
  DEPENDS gamegen ${SPD_GAME_ASSETS}
  COMMENT "Building the game data (gamegen)"
  VERBATIM)
add_custom_target(game_data ALL DEPENDS ${SPD_GAME_DIR}/data.win)

# The generator's own tests (refusals, pictures, sounds, the table text).
spd_tests(gamegen LABEL tools DIRS tests/tools/gamegen DEPS tools_gamegen SANITIZE asan)
if(TARGET test_gamegen)
  target_compile_definitions(test_gamegen PRIVATE SPD_GAME_ASSETS="${SPD_ROOT}/game/assets")
endif()

# The game's data checked against the program: it loads in Spindrel with every
# chunk, binds every compiled function and starts; language.csv holds every key.
# Two test copies of the program: the game with a probe that calls its scripts
# once the first room started (tests/game/probe), and a tiny game of its own
# whose events and creation code log the room-start order (tests/game/ccgame).
# The game test harness (tests/game/harness): the runner and the game in the
# test's own process, stepped frame by frame on the built data file. The thread
# sanitizer build has it too: the whole game's runs are where the collector's
# thread meets the frame's work.
if(NOT SPD_SANITIZER_BUILD OR SPD_SANITIZER_BUILD STREQUAL "tsan")
  add_library(spd_game_harness STATIC ${SPD_ROOT}/tests/game/harness/GameHarness.cpp
    ${SPD_ROOT}/DU_Vodire/Win32/WinMain_Families.cpp)
  target_include_directories(spd_game_harness PUBLIC ${SPD_ROOT})
  target_link_libraries(spd_game_harness PUBLIC ${SPD_GAME_RUNNER_LIBS} du_roomdraw)
  # The frame's room draw pass is installed by a file that each program compiles
  # itself (as the program does): it goes into every test program using the harness.
  target_sources(spd_game_harness INTERFACE ${SPD_ROOT}/DU_Vodire/Files/Graphics/Graphics_RoomDraw_Program.cpp)
  target_compile_definitions(spd_game_harness PRIVATE SPD_GAME_DIR="${SPD_GAME_DIR}")
  add_dependencies(spd_game_harness game_data)
endif()

if(NOT SPD_SANITIZER_BUILD)
  # The runner's entry and its built-in families, compiled once for the three.
  add_library(spd_runner_entry OBJECT ${SPD_ROOT}/DU_Vodire/Win32/main.cpp
    ${SPD_ROOT}/DU_Vodire/Win32/WinMain_Families.cpp)
  target_compile_definitions(spd_runner_entry PRIVATE SPD_VERSION="${PROJECT_VERSION}")
  target_include_directories(spd_runner_entry PRIVATE ${SPD_ROOT})
  target_link_libraries(spd_runner_entry PRIVATE ${SPD_GAME_RUNNER_LIBS})
  add_executable(spd_game_probe ${SPD_ROOT}/tests/game/probe/game_probe.cpp $<TARGET_OBJECTS:spd_runner_entry>
    $<TARGET_OBJECTS:spd_game>)
  add_executable(spd_cc_runner ${SPD_ROOT}/tests/game/ccgame/cc_game.cpp $<TARGET_OBJECTS:spd_runner_entry>)
  # The runner with no game linked into it: no compiled scripts, so it runs a data
  # file's bytecode (the bytecode tests of tests/tools use it).
  add_executable(spd_bare_runner $<TARGET_OBJECTS:spd_runner_entry>)
  foreach(p spd_game_probe spd_cc_runner spd_bare_runner)
    target_include_directories(${p} PRIVATE ${SPD_ROOT})
    target_link_libraries(${p} PRIVATE ${SPD_GAME_RUNNER_LIBS})
    set_target_properties(${p} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  endforeach()

  spd_tests(game LABEL framework EXTRA_LABELS e2e DIRS tests/game
    FILES tools/gamegen/LinkNames.cpp DEPS tools_gamegen spd_game_harness TIMEOUT 300)
  if(TARGET test_game)
    target_sources(test_game PRIVATE $<TARGET_OBJECTS:spd_game>)
    add_dependencies(test_game game_data Spindrel spd_game_probe spd_cc_runner)
    target_compile_definitions(test_game PRIVATE SPD_GAME_DIR="${SPD_GAME_DIR}"
      SPD_GAME_ASSETS="${SPD_ROOT}/game/assets" SPD_PROGRAM_PATH="$<TARGET_FILE:Spindrel>"
      SPD_GAME_PROBE_PATH="$<TARGET_FILE:spd_game_probe>" SPD_CC_RUNNER_PATH="$<TARGET_FILE:spd_cc_runner>"
      SPD_CC_GAME_DIR="${SPD_ROOT}/tests/game/ccgame")
  endif()
endif()

# spd_game_tests(<area> LABEL <label> [EXTRA_LABELS ...] [FILES ...] [DEPS ...] [TIMEOUT s] [SANITIZE tsan])
#   One test program test_game_<area> from tests/game/<area>/*.cpp, linked with the
#   harness and the game's compiled code; its tests carry the label. Call it after
#   this file (a later file of cmake/targets, or below).
function(spd_game_tests area)
  cmake_parse_arguments(A "" "LABEL;TIMEOUT" "EXTRA_LABELS;FILES;DEPS;SANITIZE" ${ARGN})
  # The game's tests are built in a sanitizer build only where they ask for it
  # (SANITIZE tsan): of the sanitizer builds, only the thread sanitizer one has the harness.
  if(SPD_SANITIZER_BUILD AND NOT SPD_SANITIZER_BUILD IN_LIST A_SANITIZE)
    return()
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  spd_tests(game_${area} LABEL ${A_LABEL} EXTRA_LABELS ${A_EXTRA_LABELS} DIRS tests/game/${area}
    FILES ${A_FILES} DEPS spd_game_harness ${A_DEPS} TIMEOUT ${A_TIMEOUT} SANITIZE ${A_SANITIZE})
  if(TARGET test_game_${area})
    target_sources(test_game_${area} PRIVATE $<TARGET_OBJECTS:spd_game>)
    target_compile_definitions(test_game_${area} PRIVATE SPD_GAME_DIR="${SPD_GAME_DIR}")
    add_dependencies(test_game_${area} game_data)
  endif()
endfunction()

# The generator's picture encoding against libpng's two-call writer.
spd_bench(gamegen FILES bench/gamegen/bench_gamegen.cpp DEPS tools_gamegen)
