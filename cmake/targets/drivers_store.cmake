# drivers/store: the store platform as the game sees it here (none: calls are
# recorded and answered as by an absent store), and the game's store library.
spd_library(drivers_store LABEL drivers
  DIRS drivers/store)
# Linked into the game's loadable library below, so built position-independent;
# the rest is built as the program's own code, so its calls and reads of globals stay direct.
set_target_properties(drivers_store PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The library the runner loads from the game's folder, beside data.win; only the
# plain C exports are visible.
add_library(spindrel_store MODULE ${SPD_ROOT}/drivers/store/module/spindrel_store.cpp)
target_include_directories(spindrel_store PRIVATE ${SPD_ROOT})
target_link_libraries(spindrel_store PRIVATE drivers_store)
target_link_options(spindrel_store PRIVATE -Wl,--exclude-libs,ALL)
set_target_properties(spindrel_store PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/game)
if(TARGET game_data)
  add_dependencies(game_data spindrel_store)
endif()

spd_tests(store LABEL drivers
  DIRS tests/drivers/store
  DEPS drivers_store ${CMAKE_DL_LIBS}
  SANITIZE asan)
if(TARGET test_store)
  add_dependencies(test_store spindrel_store)
  target_compile_definitions(test_store PRIVATE SPD_STORE_LIBRARY="$<TARGET_FILE:spindrel_store>")
endif()

# The store calls through the runner's extension mechanism in the running game
# (the game test harness).
if(COMMAND spd_game_tests)
  spd_game_tests(store LABEL framework)
  if(TARGET test_game_store)
    add_dependencies(test_game_store spindrel_store)
  endif()
endif()
