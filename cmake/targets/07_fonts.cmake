# Subsystem 7, fonts and text: the font table with the game data's FONT chunk,
# the font object, fonts rasterised at run time through FreeType with their glyph
# cache, distance-field effects, text layout and drawing, and their built-ins.
find_package(Freetype REQUIRED)

# fontgen makes the built-in default font from the system's monospaced font at
# build time (the writer's rasteriser; no font image is kept in the tree).
add_executable(fontgen ${SPD_ROOT}/tools/fontgen/main.cpp)
target_link_libraries(fontgen PRIVATE tools_packer)
set_target_properties(fontgen PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(SPD_BUILTIN_FONT_FILE /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf)
set(SPD_BUILTIN_FONT_CPP ${CMAKE_BINARY_DIR}/generated/Font_Builtin.cpp)
add_custom_command(OUTPUT ${SPD_BUILTIN_FONT_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND fontgen ${SPD_BUILTIN_FONT_FILE} 11 ${SPD_BUILTIN_FONT_CPP}
  DEPENDS fontgen ${SPD_BUILTIN_FONT_FILE}
  COMMENT "Generating the built-in default font")

spd_library(du_fonts LABEL drawing
  DIRS DU_Vodire/Files/Font
  GLOBS DU_Vodire/Files/Graphics/Graphics_Text.* DU_Vodire/Files/Graphics/Graphics_Text[A-Z]*
  DEPS du_sprites du_drawing du_renderer du_corelib du_script du_files du_shell du_memory Freetype::Freetype)
target_sources(du_fonts PRIVATE ${SPD_BUILTIN_FONT_CPP})

spd_tests(fonts LABEL drawing
  DIRS tests/DU_Vodire/Files/Font
  DEPS du_fonts tools_packer SANITIZE asan)
if(TARGET test_fonts)
  target_compile_definitions(test_fonts PRIVATE SPD_FONT_TESTS_DIR="${SPD_ROOT}/tests/DU_Vodire/Files/Font")
endif()

# The writer rasterises font resources with FreeType; the FONT round trips of the
# writer's tests read with the chunk reader alone.
function(_spd_fonts_tools_tests)
  target_link_libraries(tools_packer PUBLIC Freetype::Freetype)
  if(TARGET test_tools)
    target_sources(test_tools PRIVATE ${SPD_ROOT}/DU_Vodire/Files/Font/Font_Data.cpp)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_fonts_tools_tests)

# libFuzzer target of the font loading path (configured with -DSPD_FUZZ=ON and clang):
# the font sources are compiled into it with coverage; the rest comes from the libraries.
if(SPD_FUZZ)
  set(_spd_fonts_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  file(GLOB _spd_fonts_fuzz_sources ${SPD_ROOT}/DU_Vodire/Files/Font/*.cpp)
  add_executable(fuzz_font ${SPD_ROOT}/tests/fuzz/fuzz_font.cpp ${_spd_fonts_fuzz_sources})
  target_include_directories(fuzz_font PRIVATE ${SPD_ROOT})
  target_compile_options(fuzz_font PRIVATE ${_spd_fonts_fuzz_flags})
  target_link_options(fuzz_font PRIVATE ${_spd_fonts_fuzz_flags})
  target_link_libraries(fuzz_font PRIVATE du_sprites du_drawing du_renderer du_corelib du_script du_files du_shell du_memory
                        Freetype::Freetype Threads::Threads)
  set_target_properties(fuzz_font PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  function(_spd_fonts_add_fuzz_target)
    if(TARGET spd_fuzz_targets)
      add_dependencies(spd_fuzz_targets fuzz_font)
    endif()
    # The data-file fuzz target reads the FONT chunk too.
    if(TARGET fuzz_gamedata)
      target_sources(fuzz_gamedata PRIVATE ${SPD_ROOT}/DU_Vodire/Files/Font/Font_Data.cpp)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_fonts_add_fuzz_target)
endif()

# draw_text of 10,000 cached glyphs a frame against LOVE's love.graphics.print.
spd_bench(text FILES bench/text/bench_text.cpp DEPS du_fonts OpenGL::OpenGL)
if(TARGET bench_text)
  target_compile_definitions(bench_text PRIVATE SPD_BENCH_TEXT_DIR="${SPD_ROOT}/bench/text")
endif()

# Text drawn into a real window and saved as a PNG for a person to look at:
# `xvfb-run -a build/<dir>/bin/text_screenshot out.png`; fails when the window
# differs from the frame target.
find_package(PNG REQUIRED)
find_package(X11 REQUIRED)
add_executable(text_screenshot ${SPD_ROOT}/tools/fontgen/text_screenshot.cpp ${SPD_ROOT}/drivers/gpu/demo/x11_capture.cpp)
target_include_directories(text_screenshot PRIVATE ${SPD_ROOT})
target_link_libraries(text_screenshot PRIVATE du_fonts PNG::PNG X11::X11)
set_target_properties(text_screenshot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
find_program(SPD_FONTS_XVFB_RUN xvfb-run)
if(SPD_FONTS_XVFB_RUN AND NOT SPD_SANITIZER_BUILD)
  add_test(NAME text_screenshot.xvfb
    COMMAND ${SPD_FONTS_XVFB_RUN} -a -s "-screen 0 800x600x24"
            $<TARGET_FILE:text_screenshot> ${CMAKE_BINARY_DIR}/text_screenshot.png)
  set_tests_properties(text_screenshot.xvfb PROPERTIES LABELS "drawing;e2e" TIMEOUT 120)
endif()
