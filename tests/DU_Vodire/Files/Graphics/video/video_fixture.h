// Shared by the video player tests: the audio layer on the library's manual device
// (every period mixed on demand), a console that keeps its lines, the posted
// events recorded, the game clock at 10 frames a second (one video frame of the
// test videos a game frame), and videos written to the test's folder.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Graphics/Graphics_Video.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Win32/Clock.h"
#include "tests/DU_Vodire/Files/Sound/sound_fixture.h"
#include "tests/drivers/video/testfile/video_testfile.h"

namespace videotest {

class VideoTest : public soundtest::SoundTest {
 protected:
  static constexpr int kFps = 10;

  void SetUp() override {
    SoundTest::SetUp();
    Audio_Init();
    Audio_Tick();
    Deliver();
    g_GameClock.SetFPS(kFps);
    g_RunPacing.shownFps = 0;
  }
  void TearDown() override {
    Video_Shutdown();
    g_GameClock.SetFPS(60);
    SoundTest::TearDown();
  }

  std::string Write(const TestVideoDesc& desc, const std::string& name = "video.mkv") {
    const std::string path = ::testing::TempDir() + "spd_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
    std::string error;
    EXPECT_TRUE(WriteTestVideo(path, desc, &error)) << error;
    return path;
  }

  // The events posted since the last call, as "type" texts of sub-type 70.
  std::vector<std::string> VideoEvents() {
    std::vector<std::string> out;
    for (const soundtest::Event& e : Deliver())
      if (e.subType == 70) out.push_back(e.map);
    return out;
  }

  // One game frame as the runner runs it: the audio tick, the draw reading the
  // frame, then the per-frame step; the sound device plays one frame's time.
  int32_t Frame(std::vector<uint8_t>* pixels, int32_t w = 64, int32_t h = 48) {
    Audio_Tick();
    // With room past the pixels, as the video draw gives it.
    pixels->assign(size_t(w) * h * 4 + kVideoFrameSlack, 0);
    const int32_t r = Video_ReadFrame(pixels->data(), pixels->size(), w, h);
    Video_Update();
    Play(soundtest::kRate / kFps);
    return r;
  }

  // Plays device frames; counts the frames that carry the video's square wave.
  void Play(uint32_t frames) {
    const std::vector<float> out = Render(frames);
    for (uint32_t i = 0; i < frames; ++i)
      if (std::fabs(out[size_t(i) * 2]) > 0.05f) ++heard;
  }

  static uint32_t PixelAt(const std::vector<uint8_t>& p, int32_t w, int32_t x, int32_t y) {
    const uint8_t* q = &p[(size_t(y) * w + x) * 4];
    return uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];  // 0xRRGGBB
  }
  static bool Near(uint32_t a, uint32_t b, int tolerance = 4) {
    for (int s = 0; s < 24; s += 8)
      if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tolerance) return false;
    return true;
  }

  int64_t heard = 0;
};

}  // namespace videotest
