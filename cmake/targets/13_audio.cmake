# Subsystem 13: the audio library (DU_Vodire/ZRAL): sound assets, voices, sync
# groups, stream decoding, and its source core (ZROpenAL: context, sources,
# buffers, mixer, devices). Ogg Vorbis through Debian's libvorbisfile; the tests
# write their Ogg files with libvorbisenc.
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)

spd_library(du_zral LABEL audio
  DIRS DU_Vodire/ZRAL DU_Vodire/ZRAL/src DU_Vodire/ZRAL/src/ZROpenAL
  DEPS drivers_audio PkgConfig::VORBISFILE)

spd_tests(audio LABEL audio
  DIRS tests/DU_Vodire/ZRAL
  DEPS du_zral PkgConfig::VORBISENC
  SANITIZE asan tsan)

# The mixer against a plain linear-interpolation loop, and Ogg Vorbis decoding
# through the engine against libvorbisfile alone, same run.
if(EXISTS ${SPD_ROOT}/bench/audio/bench_audio.cpp)
  spd_bench(audio FILES bench/audio/bench_audio.cpp DEPS du_zral PkgConfig::VORBISENC PkgConfig::VORBISFILE)
endif()

# libFuzzer targets of the two readers of sound data (configured with -DSPD_FUZZ=ON
# and clang): the library compiled with coverage into each.
if(SPD_FUZZ)
  set(_spd_audio_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  file(GLOB _spd_audio_fuzz_sources CONFIGURE_DEPENDS
    ${SPD_ROOT}/DU_Vodire/ZRAL/src/*.cpp ${SPD_ROOT}/DU_Vodire/ZRAL/src/ZROpenAL/*.cpp
    ${SPD_ROOT}/drivers/audio/*.cpp)
  foreach(t wav ogg)
    add_executable(fuzz_${t} ${SPD_ROOT}/tests/fuzz/fuzz_${t}.cpp ${_spd_audio_fuzz_sources})
    target_include_directories(fuzz_${t} PRIVATE ${SPD_ROOT})
    target_compile_options(fuzz_${t} PRIVATE ${_spd_audio_fuzz_flags})
    target_link_options(fuzz_${t} PRIVATE ${_spd_audio_fuzz_flags})
    target_link_libraries(fuzz_${t} PRIVATE PkgConfig::VORBISFILE PkgConfig::VORBISENC PkgConfig::SDL2
                          Threads::Threads)
    set_target_properties(fuzz_${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
  function(_spd_audio_add_fuzz_targets)
    if(TARGET spd_fuzz_targets)
      add_dependencies(spd_fuzz_targets fuzz_wav fuzz_ogg)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_audio_add_fuzz_targets)
endif()

# The runner's audio layer over the library: guard and result mapping, start-up,
# tick and events, the game-data readers of sounds and audio groups, and the
# audio built-ins.
spd_library(du_sound LABEL audio
  DIRS DU_Vodire/Files/Sound
  GLOBS DU_Vodire/Files/Function/Function_Sound* DU_Vodire/Files/Function/Function_Audio*
  DEPS du_zral du_async du_files du_corelib du_script du_shell du_memory)

spd_tests(sound LABEL audio
  DIRS tests/DU_Vodire/Files/Sound
  FILES tests/DU_Vodire/ZRAL/audio_fixture.cpp
  DEPS du_sound tools_packer PkgConfig::VORBISENC
  SANITIZE asan)

# soundrender: a game's sounds rendered to a WAVE file, headless.
spd_library(tools_soundrender LABEL audio
  FILES tools/soundrender/SoundRender.cpp tools/soundrender/SoundRender.h
  DEPS du_sound du_shell du_renderer)
add_executable(soundrender ${SPD_ROOT}/tools/soundrender/main.cpp)
target_link_libraries(soundrender PRIVATE tools_soundrender)
set_target_properties(soundrender PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
if(TARGET test_sound)
  target_link_libraries(test_sound PRIVATE tools_soundrender)
endif()

# The bus chain of 8 effects on 64 voices, and the effects alone, against a plain
# biquad chain, same run.
spd_bench(audiofx FILES bench/audiofx/bench_audiofx.cpp DEPS du_zral)

# The writer's round trips in the tools tests read the sound chunks with the
# runner's readers (tools.cmake makes test_tools after this file).
function(_spd_sound_tools_tests)
  if(TARGET test_tools)
    target_sources(test_tools PRIVATE ${SPD_ROOT}/DU_Vodire/Files/Sound/Sound_Data.cpp)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${SPD_ROOT} CALL _spd_sound_tools_tests)
