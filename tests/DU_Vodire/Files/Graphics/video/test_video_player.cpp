// The video player over videos written in the test: open, play, pause, resume,
// seek, loop, close and end, the start and end events, the frames, and the sound
// heard on the audio library's manual device.
#include <gtest/gtest.h>

#include "tests/DU_Vodire/Files/Graphics/video/video_fixture.h"

namespace {

using videotest::TestVideoDesc;
using videotest::VideoTest;

const std::string kStart = "type=video_start;";
const std::string kEnd = "type=video_end;";

TEST_F(VideoTest, PlaysEveryFrameInOrderThenEndsWithOneEndEvent) {
  TestVideoDesc desc;
  Video_Open(Write(desc).c_str());
  ASSERT_TRUE(Video_Exists());
  EXPECT_EQ(Video_GetStatus(), 2.0);
  EXPECT_EQ(Video_GetWidth(), 64.0);
  EXPECT_EQ(Video_GetHeight(), 48.0);
  EXPECT_EQ(Video_GetDuration(), 1000.0);
  EXPECT_EQ(Video_GetDrawStatus(), 0.0);
  EXPECT_EQ(VideoEvents(), std::vector<std::string>{kStart});

  std::vector<uint8_t> px;
  std::vector<uint32_t> shown;
  for (int i = 0; i < 30 && Video_State() != kVideoClosed; ++i) {
    const int32_t r = Frame(&px);
    ASSERT_NE(r, 0);
    if (r == 1) shown.push_back(PixelAt(px, 64, 32, 24));
    if (r == 1) { EXPECT_EQ(px[3], 255); }  // opaque
  }
  ASSERT_EQ(shown.size(), 10u);
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_TRUE(Near(shown[i], desc.colours[i % 3])) << i;
  EXPECT_EQ(Video_State(), kVideoClosed);
  EXPECT_EQ(Video_GetStatus(), 0.0);
  EXPECT_EQ(Video_GetDrawStatus(), -1.0);
  EXPECT_EQ(Video_ReadFrame(px.data(), px.size(), 64, 48), 0);
  EXPECT_EQ(VideoEvents(), std::vector<std::string>{kEnd});
  // Closing a video that has ended reports no second end.
  Video_Close();
  Video_Update();
  EXPECT_TRUE(VideoEvents().empty());
  // The record stays for the next open, which starts again.
  Video_Open(Write(desc).c_str());
  EXPECT_EQ(Video_GetStatus(), 2.0);
  EXPECT_EQ(VideoEvents(), std::vector<std::string>{kStart});
}

// At 30 frames a second the container's times are whole milliseconds (33, 67,
// 100 ...) while a game frame is a third of a million 100-ns units: every frame
// must still be shown exactly once, none twice and none skipped.
TEST_F(VideoTest, AThirtyFrameVideoInAThirtyFrameGameShowsEachFrameOnce) {
  TestVideoDesc desc;
  desc.fps = 30;
  desc.frames = 90;
  desc.gop = 30;
  desc.audio = false;
  desc.colours.clear();
  for (int i = 0; i < 90; ++i) desc.colours.push_back(uint32_t(i * 2 + 40) * 0x010101u);
  Video_Open(Write(desc).c_str());
  g_GameClock.SetFPS(30);
  std::vector<uint8_t> px(64 * 48 * 4);
  std::vector<int> shown;
  for (int i = 0; i < 120 && Video_State() != kVideoClosed; ++i) {
    if (Video_ReadFrame(px.data(), px.size(), 64, 48) == 1) shown.push_back((int(px[0]) - 40 + 1) / 2);
    Video_Update();
  }
  ASSERT_EQ(shown.size(), 90u);
  for (int i = 0; i < 90; ++i) EXPECT_EQ(shown[size_t(i)], i);
}

TEST_F(VideoTest, TheSoundIsHeardForTheVideosLength) {
  TestVideoDesc desc;  // one second of stereo at 48000 Hz
  Video_Open(Write(desc).c_str());
  std::vector<uint8_t> px;
  for (int i = 0; i < 30 && Video_State() != kVideoClosed; ++i) Frame(&px);
  Play(soundtest::kRate / 2);
  // Every frame of it, but for the mixer's start ramp; the end waits for the sound.
  EXPECT_NEAR(double(heard), double(videotest::AudioFrames(desc)), 16.0);
}

// More sound read at once than the ring holds (a game frame of a whole second)
// is queued as the ring's buffers come free, not dropped.
TEST_F(VideoTest, SoundBeyondTheRingIsQueuedLaterNotDropped) {
  TestVideoDesc desc;
  desc.fps = 2;
  desc.frames = 6;
  Video_Open(Write(desc).c_str());
  g_GameClock.SetFPS(1);
  std::vector<uint8_t> px(64 * 48 * 4);
  Video_Update();  // the video clock one second on
  ASSERT_EQ(Video_ReadFrame(px.data(), px.size(), 64, 48), 1);
  // Everything read so far: the full ring (nothing has played yet) and what waits.
  const int64_t read = (int64_t(kVideoAudioBuffers) * kVideoAudioBlock + Video_AudioPendingBytes()) / 4;
  EXPECT_GT(Video_AudioPendingBytes(), 100000);
  // The game goes on without drawing the video: nothing more is read, and what
  // waited reaches the queue frame by frame.
  g_GameClock.SetFPS(kFps);
  for (int i = 0; i < 5 * kFps && Video_AudioPendingBytes() > 0; ++i) {
    Audio_Tick();
    Video_Update();
    Play(soundtest::kRate / kFps);
  }
  EXPECT_EQ(Video_AudioPendingBytes(), 0);
  Play(soundtest::kRate / 2);
  EXPECT_NEAR(double(heard), double(read), 256.0);
  EXPECT_EQ(Video_GetStatus(), 2.0);
}

TEST_F(VideoTest, PauseHoldsTheFrameAndTheClockResumeGoesOn) {
  TestVideoDesc desc;
  Video_Open(Write(desc).c_str());
  std::vector<uint8_t> px;
  ASSERT_EQ(Frame(&px), 1);
  ASSERT_EQ(Frame(&px), 1);
  const double position = Video_GetPosition();
  Video_Pause();
  EXPECT_EQ(Video_GetStatus(), 3.0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Frame(&px), 2);
  EXPECT_EQ(Video_GetPosition(), position);
  Video_Pause();  // only a playing video pauses
  EXPECT_EQ(Video_GetStatus(), 3.0);
  Video_Resume();
  EXPECT_EQ(Video_GetStatus(), 2.0);
  ASSERT_EQ(Frame(&px), 1);
  EXPECT_TRUE(Near(PixelAt(px, 64, 10, 10), desc.colours[2]));  // the third frame, none skipped
  Video_Resume();
  EXPECT_EQ(Video_GetStatus(), 2.0);
}

TEST_F(VideoTest, SeekingShowsTheFrameAtTheNewTime) {
  TestVideoDesc desc;
  desc.colours = {0x101010, 0x202020, 0x303030, 0x404040, 0x505050, 0x606060, 0x707070, 0x808080, 0x909090,
                  0xA0A0A0};
  Video_Open(Write(desc).c_str());
  std::vector<uint8_t> px;
  ASSERT_EQ(Frame(&px), 1);
  Video_Seek(700);
  EXPECT_EQ(Video_GetPosition(), 700.0);
  ASSERT_EQ(Frame(&px), 1);
  // The key frame before 0.7 s is at 0.5 s; the frames that end by the clock are
  // passed, and the one that starts at 0.7 s is shown.
  EXPECT_TRUE(Near(PixelAt(px, 64, 5, 5), 0x808080)) << std::hex << PixelAt(px, 64, 5, 5);
  Video_Seek(-50);  // before the start: the start
  EXPECT_EQ(Video_GetPosition(), 0.0);
  ASSERT_EQ(Frame(&px), 1);
  EXPECT_TRUE(Near(PixelAt(px, 64, 5, 5), 0x101010));
}

TEST_F(VideoTest, ALoopingVideoStartsAgainWithoutAnEndUntilClosed) {
  TestVideoDesc desc;
  Video_Open(Write(desc).c_str());
  Video_SetLoop(1.0);
  EXPECT_EQ(Video_IsLooping(), 1.0);
  VideoEvents();
  std::vector<uint8_t> px;
  int frames = 0;
  for (int i = 0; i < 35; ++i) frames += Frame(&px) == 1;
  EXPECT_GE(frames, 30);
  EXPECT_EQ(Video_GetStatus(), 2.0);
  EXPECT_TRUE(VideoEvents().empty());
  // The sound went on through every restart: 3.5 s played, up to one frame of
  // it before the first sound arrived.
  EXPECT_GE(heard, int64_t(soundtest::kRate) * 35 / 10 - int64_t(soundtest::kRate) / kFps - 16);
  Video_Close();
  EXPECT_EQ(Video_State(), kVideoEnding);
  EXPECT_TRUE(VideoEvents().empty());  // the end comes with the next frame
  Video_Update();
  EXPECT_EQ(VideoEvents(), std::vector<std::string>{kEnd});
  EXPECT_EQ(Video_AudioQueue(), -1);
  Video_SetLoop(0.0);
  EXPECT_EQ(Video_IsLooping(), 0.0);
}

TEST_F(VideoTest, OpeningWhileAVideoPlaysIsRefused) {
  TestVideoDesc desc;
  const std::string first = Write(desc, "a.mkv");
  desc.width = 32;
  const std::string second = Write(desc, "b.mkv");
  Video_Open(first.c_str());
  console.text_.clear();
  Video_Open(second.c_str());
  EXPECT_EQ(console.text_, "Please close video player before attempting to play a new one\n");
  EXPECT_EQ(Video_GetWidth(), 64.0);
  EXPECT_EQ(VideoEvents(), std::vector<std::string>{kStart});
}

TEST_F(VideoTest, AFileThatDoesNotOpenLeavesNoPlayer) {
  const std::string junk = ::testing::TempDir() + "spd_video_junk.mkv";
  FILE* f = std::fopen(junk.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < 5000; ++i) std::fputc(i * 31 & 0xFF, f);
  std::fclose(f);
  for (const std::string& path : {junk, std::string("/nonexistent/video.mkv")}) {
    console.text_.clear();
    Video_Open(path.c_str());
    EXPECT_FALSE(Video_Exists());
    EXPECT_NE(console.text_.find("Failed to get file video source. Error: "), std::string::npos) << console.text_;
    EXPECT_NE(console.text_.find("Video player being freed\n"), std::string::npos);
    EXPECT_EQ(Video_GetStatus(), 0.0);
    EXPECT_EQ(Video_GetDrawStatus(), -1.0);
    EXPECT_EQ(Video_GetVolume(), 1.0);
    EXPECT_TRUE(VideoEvents().empty());
  }
  // Seeking and the rest without a player do nothing.
  console.text_.clear();
  Video_Seek(10);
  Video_Close();
  Video_Update();
  EXPECT_EQ(console.text_, "");
}

// A file cut short, or with its middle scrambled, plays what can be read and
// ends as any video does.
TEST_F(VideoTest, ADamagedFilePlaysWhatItCanThenEnds) {
  TestVideoDesc desc;
  const std::string path = Write(desc);
  std::vector<uint8_t> bytes;
  {
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  for (int variant = 0; variant < 2; ++variant) {
    std::vector<uint8_t> damaged = bytes;
    if (variant == 0) damaged.resize(damaged.size() * 6 / 10);
    else
      for (size_t i = damaged.size() / 3; i < damaged.size() * 2 / 3; i += 5) damaged[i] ^= 0x5A;
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(damaged.data(), 1, damaged.size(), f);
    std::fclose(f);
    Video_Open(path.c_str());
    ASSERT_TRUE(Video_Exists()) << variant;
    std::vector<uint8_t> px;
    int frames = 0;
    for (int i = 0; i < 40 && Video_State() != kVideoClosed; ++i) frames += Frame(&px) == 1;
    EXPECT_GT(frames, 0) << variant;
    EXPECT_LE(frames, 10) << variant;
    EXPECT_EQ(Video_State(), kVideoClosed) << variant;
    EXPECT_EQ(VideoEvents(), (std::vector<std::string>{kStart, kEnd})) << variant;
  }
}

TEST_F(VideoTest, AnEndedVideoCannotSeek) {
  TestVideoDesc desc;
  Video_Open(Write(desc).c_str());
  Video_Close();
  Video_Update();
  console.text_.clear();
  Video_Seek(100);
  EXPECT_EQ(console.text_, "Error seeking video (No capability)\n");
  EXPECT_EQ(Video_GetPosition(), 0.0);
}

TEST_F(VideoTest, AVideoWithoutSoundPlaysSilently) {
  TestVideoDesc desc;
  desc.audio = false;
  Video_Open(Write(desc).c_str());
  EXPECT_EQ(Video_GetVolume(), 1.0);
  std::vector<uint8_t> px;
  int frames = 0;
  for (int i = 0; i < 15; ++i) frames += Frame(&px) == 1;
  EXPECT_EQ(frames, 10);
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(Video_AudioQueue(), -1);
}

TEST_F(VideoTest, VolumeGoesToTheSoundWhileItPlays) {
  TestVideoDesc desc;
  Video_Open(Write(desc).c_str());
  EXPECT_EQ(Video_GetVolume(), 0.0);  // no sound playing yet
  std::vector<uint8_t> px;
  Frame(&px);
  EXPECT_EQ(Video_GetVolume(), 1.0);
  Video_SetVolume(0.25);
  EXPECT_EQ(Video_GetVolume(), 0.25);
  EXPECT_NEAR(Audio_SoundGetGain(Video_AudioInstance()), 0.25, 1e-6);
}

// A destination bigger than the decoded frame, taller or wider, gets nothing.
TEST_F(VideoTest, ADestinationBeyondTheFrameGetsNothing) {
  TestVideoDesc desc;
  Video_Open(Write(desc).c_str());
  Video_Update();
  std::vector<uint8_t> px(80 * 60 * 4, 0);
  EXPECT_EQ(Video_ReadFrame(px.data(), px.size(), 64, 60), 0);  // the second frame
  Video_Update();
  EXPECT_EQ(Video_ReadFrame(px.data(), px.size(), 80, 48), 0);  // the third
  Video_Update();
  EXPECT_EQ(Video_ReadFrame(px.data(), px.size(), 32, 24), 1);  // a smaller one gets its corner of the fourth
  EXPECT_TRUE(Near(PixelAt(px, 32, 31, 23), desc.colours[0]));
}

// At shutdown the audio layer stops before the video: the video's end then
// leaves the (already gone) sound alone and says nothing.
TEST_F(VideoTest, ShuttingDownAfterTheAudioLayerIsQuiet) {
  TestVideoDesc desc;
  Video_Open(Write(desc).c_str());
  std::vector<uint8_t> px;
  Frame(&px);
  ASSERT_GE(Video_AudioInstance(), 0);
  Audio_Quit();
  console.text_.clear();
  Video_Shutdown();
  EXPECT_FALSE(Video_Exists());
  EXPECT_EQ(console.text_, "");
}

}  // namespace
