// The audio layer: SDL output (SDL_AUDIODRIVER=dummy in the tests) takes frames
// and plays them in real time; the null back end opens no output and lists the
// capture devices it was given, which deliver their ramp in real time.
#include "drivers/audio/audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

TEST(AudioDriverTest, SdlOutputPlaysWhatIsQueued) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);  // no sound card in the tests
  std::string error;
  auto out = audiodrv::OpenOutput(audiodrv::Backend::Sdl, 48000, &error);
  ASSERT_NE(out, nullptr) << error;
  const audiodrv::OutputFormat& desc = out->Format();
  EXPECT_EQ(desc.rate, 48000u);
  EXPECT_TRUE(desc.isFloat);
  EXPECT_GE(desc.channels, 1u);
  EXPECT_GT(desc.bufferFrames, 0u);
  std::vector<float> silence(size_t(desc.bufferFrames) * desc.channels, 0.0f);
  ASSERT_TRUE(out->Write(silence.data(), desc.bufferFrames));
  uint32_t queued = out->QueuedFrames();
  EXPECT_GT(queued, 0u);
  EXPECT_LE(queued, desc.bufferFrames);
  // The device consumes the queue in real time.
  for (int i = 0; i < 4000 && out->QueuedFrames() == queued; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_LT(out->QueuedFrames(), queued);
  EXPECT_FALSE(out->Lost());
  // Closing and opening again works (a change of device does exactly this).
  out.reset();
  out = audiodrv::OpenOutput(audiodrv::Backend::Sdl, 44100, &error);
  ASSERT_NE(out, nullptr) << error;
  EXPECT_EQ(out->Format().rate, 44100u);
}

TEST(AudioDriverTest, NullBackEnd) {
  std::string error;
  EXPECT_EQ(audiodrv::OpenOutput(audiodrv::Backend::Null, 48000, &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(audiodrv::ListCaptureDevices(audiodrv::Backend::Null).empty());
  audiodrv::SetNullCaptureDevices({"Mic"});
  ASSERT_EQ(audiodrv::ListCaptureDevices(audiodrv::Backend::Null).size(), 1u);
  EXPECT_EQ(audiodrv::OpenCapture(audiodrv::Backend::Null, "Other", 16000), nullptr);
  auto cap = audiodrv::OpenCapture(audiodrv::Backend::Null, "Mic", 16000);
  ASSERT_NE(cap, nullptr);
  std::vector<int16_t> got;
  int16_t buf[256];
  for (int i = 0; i < 4000 && got.size() < 320; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    uint32_t n = cap->Read(buf, 256);
    got.insert(got.end(), buf, buf + n);
  }
  ASSERT_GE(got.size(), 320u);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], audiodrv::NullCaptureSample(i));
  audiodrv::SetNullCaptureDevices({});
}

}  // namespace
