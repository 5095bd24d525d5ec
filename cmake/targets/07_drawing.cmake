# Subsystem 7: drawing, textures and fonts. So far: bitmaps, memory streams, the
# image decoders and the PNG writer, texture pages with the game data's texture
# chunks, texture groups with the load manager, and run-time image requests.
# The asynchronous request list (du_async) is the delivery road of every
# asynchronous result to scripts.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
find_package(BZip2 REQUIRED)
find_package(ZLIB REQUIRED)

# The list, its lock and the posting sit low, beside the data structures and
# buffers the posted events carry; the delivery in the step's asynchronous phase
# is the instances library's (Files/Object/Object_AsyncEvents.cpp).
spd_library(du_async LABEL instances
  GLOBS DU_Vodire/Files/IO/Async*
  DEPS du_ds du_files du_memory)
# Delivery runs the instances' events: the tests build a small world (objects,
# a room) with the instances subsystem's fixture. The deferred calls' JSON
# argument is parsed by the core library's reader.
spd_tests(async LABEL instances
  FILES tests/DU_Vodire/Files/IO/test_async_requests.cpp
  DEPS du_program du_corelib du_async du_instances tools_packer SANITIZE asan tsan)

# The draw state and primitives in DU_Vodire/Files/Graphics (Graphics_Draw*) belong
# to the renderer's library.
spd_library(du_drawing LABEL drawing
  DIRS DU_Vodire/Files/Graphics_API
  GLOBS DU_Vodire/Files/Graphics/TBitmap* DU_Vodire/Files/Graphics/Graphics_Bitmap32*
        DU_Vodire/Files/Graphics/Graphics_Texture* DU_Vodire/Files/Support/Support_Stream*
  DEPS du_async du_renderer du_files du_memory du_shell PNG::PNG JPEG::JPEG GIF::GIF BZip2::BZip2 ZLIB::ZLIB)
# The image requests' tests deliver their asynchronous events to the instances.
spd_tests(drawing LABEL drawing
  FILES tests/DU_Vodire/Files/Graphics/test_bitmap.cpp tests/DU_Vodire/Files/Graphics/test_stream.cpp
        tests/DU_Vodire/Files/Graphics/test_image_decode.cpp tests/DU_Vodire/Files/Graphics/test_image_requests.cpp
  DEPS du_drawing du_instances tools_packer SANITIZE asan tsan)
# Texture pages and groups draw on the offscreen driver: not under ThreadSanitizer,
# whose reports from inside the software rasteriser's own threads are not ours.
spd_tests(drawing_gpu LABEL drawing
  FILES tests/DU_Vodire/Files/Graphics/test_texture_pages.cpp tests/DU_Vodire/Files/Graphics/test_texture_groups.cpp
  DEPS du_drawing tools_packer SANITIZE asan)

# libFuzzer targets of the image decoders (configured with -DSPD_FUZZ=ON and clang).
if(SPD_FUZZ)
  set(_spd_drawing_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  set(_spd_drawing_fuzz_sources
    ${SPD_ROOT}/DU_Vodire/Files/Graphics_API/Image_PNG.cpp ${SPD_ROOT}/DU_Vodire/Files/Graphics_API/Image_QOI.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Graphics_API/Image_GIF.cpp ${SPD_ROOT}/DU_Vodire/Files/Graphics_API/Image_DDS.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Graphics_API/JPEG_Main.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Graphics/TBitmap.cpp
    ${SPD_ROOT}/DU_Vodire/Files/Support/Support_Stream.cpp)
  set(_spd_drawing_fuzzers png jpeg gif qoi dds stream)
  foreach(t ${_spd_drawing_fuzzers})
    add_executable(fuzz_${t} ${SPD_ROOT}/tests/fuzz/fuzz_${t}.cpp ${_spd_drawing_fuzz_sources})
    target_include_directories(fuzz_${t} PRIVATE ${SPD_ROOT})
    target_compile_options(fuzz_${t} PRIVATE ${_spd_drawing_fuzz_flags})
    target_link_options(fuzz_${t} PRIVATE ${_spd_drawing_fuzz_flags})
    target_link_libraries(fuzz_${t} PRIVATE du_files du_memory du_shell PNG::PNG JPEG::JPEG GIF::GIF BZip2::BZip2
                          ZLIB::ZLIB Threads::Threads)
    set_target_properties(fuzz_${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
  function(_spd_drawing_add_fuzz_targets)
    if(TARGET spd_fuzz_targets)
      foreach(t ${_spd_drawing_fuzzers})
        add_dependencies(spd_fuzz_targets fuzz_${t})
      endforeach()
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_drawing_add_fuzz_targets)
endif()
