# Subsystem 7, video playback: the one video player over the media reader
# (drivers/video), its sound through the audio layer's play queues, its events
# through the asynchronous request list; and the video built-ins, whose frames
# reach scripts as a surface.
spd_library(du_video LABEL drawing
  GLOBS DU_Vodire/Files/Graphics/Graphics_Video* DU_Vodire/Files/Function/Function_Video*
  DEPS drivers_video du_sound du_buffers du_drawing du_async du_files du_corelib du_script du_shell du_memory)

# The player and the built-ins over videos written in the test; frames drawn on
# the offscreen driver, sound rendered on the audio library's manual device.
spd_tests(video LABEL drawing
  DIRS tests/DU_Vodire/Files/Graphics/video
  FILES tests/DU_Vodire/ZRAL/audio_fixture.cpp
  DEPS du_video du_platform spd_video_testfile tools_packer PkgConfig::VORBISENC
  SANITIZE asan)
