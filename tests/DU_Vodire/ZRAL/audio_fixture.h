// Shared by the audio library tests: sound images made in the test (WAVE and Ogg
// Vorbis), a recording log, an injected clock, and a fixture that starts the
// library on the manual device so that every period is mixed on demand.
#pragma once

#include "DU_Vodire/ZRAL/ZRAL.h"
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace audiotest {

// ---------------------------------------------------------------------------
// Log lines of the library, kept for the checks.
inline std::mutex g_logMutex;
inline std::vector<std::string> g_log;

inline void RecordLog(int level, const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_log.push_back(text);
}

inline bool Logged(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  for (const std::string& l : g_log)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

inline void ClearLog() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_log.clear();
}

// ---------------------------------------------------------------------------
// A clock the test moves by hand.
inline std::atomic<int64_t> g_now{1000000000};
inline int64_t TestClock() { return g_now.load(); }
inline void AdvanceMs(int64_t ms) { g_now += ms * 1000000; }

// ---------------------------------------------------------------------------
// Sound images.
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
inline void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

// A RIFF WAVE file of integer PCM around the given sample bytes.
inline std::vector<uint8_t> MakeWave(const std::vector<uint8_t>& samples, uint16_t channels, uint32_t rate,
                                     uint16_t bits, uint16_t tag = 1) {
  std::vector<uint8_t> w = {'R', 'I', 'F', 'F'};
  Put32(w, uint32_t(36 + samples.size()));
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(w, 16);
  Put16(w, tag);
  Put16(w, channels);
  Put32(w, rate);
  Put32(w, rate * channels * bits / 8);
  Put16(w, uint16_t(channels * bits / 8));
  Put16(w, bits);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  Put32(w, uint32_t(samples.size()));
  w.insert(w.end(), samples.begin(), samples.end());
  return w;
}

inline std::vector<uint8_t> Samples16(const std::vector<int16_t>& s) {
  std::vector<uint8_t> b(s.size() * 2);
  memcpy(b.data(), s.data(), b.size());
  return b;
}

// A constant 16-bit mono signal of `frames` frames.
inline std::vector<int16_t> Constant(size_t frames, int16_t value) { return std::vector<int16_t>(frames, value); }

// A ramp: sample i is i (so a position can be read back from the output).
inline std::vector<int16_t> Ramp(size_t frames, int16_t step = 1) {
  std::vector<int16_t> s(frames);
  for (size_t i = 0; i < frames; ++i) s[i] = int16_t(i * step);
  return s;
}

// The image as the game data hands it over: a 32-bit byte count, then the bytes.
inline std::vector<uint8_t> WithSize(const std::vector<uint8_t>& image) {
  std::vector<uint8_t> out;
  Put32(out, uint32_t(image.size()));
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

// Ogg Vorbis of a sine (interleaved channels), written with libvorbisenc.
std::vector<uint8_t> MakeOgg(uint32_t rate, int channels, size_t frames, float frequency = 440.0f);

// ---------------------------------------------------------------------------
// The library on the manual device.
class AudioTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kRate = 48000;

  void SetUp() override { Start(0x10011, kRate); }
  void TearDown() override { Stop(); }

  void Start(uint32_t format, uint32_t rate) {
    ClearLog();
    ZRAL_LoggingFunctions log{RecordLog};
    ZRAL_SetLoggingFunctions(&log);
    ZRAL_SetClock(TestClock);
    Audio_ResetDeviceChangeState();
    ZRAL_SetOutputBackend(ZRAL_OUTPUT_MANUAL, format, rate);
    uint32_t group = 0;
    ASSERT_EQ(ZRAL_GroupCreate("audiogroup_default", &group), 0);
    m_started = true;
  }

  // Registers a sound of group 0 with its image (kept alive by the fixture).
  uint32_t AddSound(const std::string& name, const std::vector<uint8_t>& image, int32_t kind = 0,
                    float duration = -1.0f, uint32_t group = 0) {
    m_images.push_back(std::make_unique<std::vector<uint8_t>>(WithSize(image)));
    ZRAL_AudioAddParams p{};
    p.name = name.c_str();
    p.kind = kind;
    p.gain = 1.0f;
    p.audioGroup = group;
    p.dataIndex = m_nextData++;
    p.duration = duration;
    uint32_t id = 0;
    EXPECT_EQ(ZRAL_AudioAdd(&p, &id), 0);
    EXPECT_EQ(ZRAL_AudioSetData(group, p.dataIndex, m_images.back()->data()), 0);
    return id;
  }

  void Init() {
    ASSERT_EQ(ZRAL_Init(), 0);
    ZRAL_Tick();
  }

  void Stop() {
    if (!m_started) return;
    ZRAL_Quit();
    ZRAL_SetClock(nullptr);
    ZRAL_SetLoggingFunctions(nullptr);
    ZRAL_SetOutputBackend(ZRAL_OUTPUT_SDL, 0x1103, 48000);
    m_images.clear();
    m_nextData = 0;
    m_started = false;
  }

  // Mixes `frames` frames (float, device channels) and returns them.
  std::vector<float> Render(uint32_t frames, int channels = 2) {
    std::vector<float> out(size_t(frames) * channels);
    EXPECT_TRUE(ZRAL_DeviceRender(out.data(), frames));
    return out;
  }

  uint32_t Play(uint32_t sound, double priority = 0, bool loop = false) {
    ZRAL_PlayParams p;
    ZRAL_PlayParams_Init(&p, int32_t(sound), priority, loop);
    uint32_t id = 0;
    EXPECT_EQ(ZRAL_AudioPlay(&p, &id), 0);
    return id;
  }

  std::vector<ZRAL_EndedRecord> Ended() {
    std::vector<ZRAL_EndedRecord> r;
    ZRAL_EndedRecord e;
    while (ZRAL_AudioPopEnded(&e) == 0) r.push_back(e);
    return r;
  }

  std::vector<std::unique_ptr<std::vector<uint8_t>>> m_images;
  uint32_t m_nextData = 0;
  bool m_started = false;
};

}  // namespace audiotest
