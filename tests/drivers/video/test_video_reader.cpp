// The media reader over videos written in the test with Debian's encoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "drivers/video/video.h"
#include "tests/drivers/video/testfile/video_testfile.h"

namespace {

using videodrv::Sample;
using videodrv::StreamType;
using videotest::TestVideoDesc;

std::vector<uint8_t> Make(const TestVideoDesc& desc) {
  std::string error;
  std::vector<uint8_t> bytes = videotest::MakeTestVideo(desc, &error);
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

std::unique_ptr<videodrv::Reader> Open(const std::vector<uint8_t>& bytes) {
  int32_t error = 1;
  auto r = videodrv::OpenReaderFromMemory(bytes.data(), bytes.size(), &error);
  EXPECT_EQ(error, 0);
  return r;
}

struct Contents {
  std::vector<int64_t> videoTimes;
  std::vector<uint32_t> centreColours;  // 0xRRGGBB of each frame's middle pixel
  size_t audioBytes = 0;
  bool audioLevelsOk = true;
  int ends = 0;
};

Contents ReadAll(videodrv::Reader& r, int16_t level) {
  Contents c;
  videodrv::VideoFormat vf;
  const bool hasVideo = r.GetVideoFormat(&vf);
  for (int guard = 0; guard < 100000; ++guard) {
    Sample s;
    EXPECT_EQ(r.ReadSample(&s), 0);
    if (s.flags & videodrv::kFlagEndOfStream) {
      ++c.ends;
      break;
    }
    if (s.type == StreamType::Video && hasVideo) {
      EXPECT_EQ(s.size, size_t(vf.stride) * vf.height);
      c.videoTimes.push_back(s.time);
      const uint8_t* p = s.data + size_t(vf.height / 2) * vf.stride + size_t(vf.width / 2) * 4;
      c.centreColours.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    } else if (s.type == StreamType::Audio) {
      c.audioBytes += s.size;
      const auto* v = reinterpret_cast<const int16_t*>(s.data);
      for (size_t i = 0; i < s.size / 2; ++i)
        if (std::abs(std::abs(int(v[i])) - level) > 1) c.audioLevelsOk = false;
    }
  }
  return c;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

TEST(VideoReader, ReportsTheFormatsOfAMadeVideo) {
  TestVideoDesc desc;
  auto bytes = Make(desc);
  auto r = Open(bytes);
  ASSERT_NE(r, nullptr);
  videodrv::VideoFormat vf;
  ASSERT_TRUE(r->GetVideoFormat(&vf));
  EXPECT_EQ(vf.width, 64);
  EXPECT_EQ(vf.height, 48);
  EXPECT_EQ(vf.stride, 256);
  EXPECT_EQ(double(vf.frameRateNum) / vf.frameRateDen, 10.0);
  videodrv::AudioFormat af;
  ASSERT_TRUE(r->GetAudioFormat(&af));
  EXPECT_EQ(af.sampleRate, 48000u);
  EXPECT_EQ(af.channels, 2);
  EXPECT_EQ(af.blockAlign, 4);
  EXPECT_EQ(af.avgBytesPerSec, 192000u);
  EXPECT_NEAR(double(r->Duration()), 1e7, 1e5);
  EXPECT_TRUE(r->CanSeek());
  EXPECT_EQ(r->TypeOfStream(r->FirstVideoStream()), StreamType::Video);
  EXPECT_EQ(r->TypeOfStream(r->FirstAudioStream()), StreamType::Audio);
}

TEST(VideoReader, DeliversEveryFrameInItsColourAndAllTheSound) {
  TestVideoDesc desc;
  auto bytes = Make(desc);
  auto r = Open(bytes);
  ASSERT_NE(r, nullptr);
  Contents c = ReadAll(*r, desc.audioLevel);
  ASSERT_EQ(c.videoTimes.size(), 10u);
  for (size_t i = 0; i < c.videoTimes.size(); ++i) {
    EXPECT_EQ(c.videoTimes[i], int64_t(i) * 1000000) << i;
    EXPECT_TRUE(Near(c.centreColours[i], desc.colours[i % 3], 4)) << std::hex << c.centreColours[i];
  }
  EXPECT_EQ(c.audioBytes, size_t(48000) * 4);
  EXPECT_TRUE(c.audioLevelsOk);
  // The end stays the end until the position is set again.
  Sample s;
  EXPECT_EQ(r->ReadSample(&s), 0);
  EXPECT_EQ(s.flags, videodrv::kFlagEndOfStream);
  EXPECT_EQ(s.stream, -1);
}

// With conversion deferred, video samples carry no data; the picture asked for
// afterwards is the one the plain reader gives, in either order.
TEST(VideoReader, DeferredConversionGivesTheSamePictures) {
  TestVideoDesc desc;
  desc.quadrants = true;
  desc.colours = {0xC02020, 0x20C020, 0x2020C0, 0xC0C020};
  auto bytes = Make(desc);
  auto plain = Open(bytes);
  videodrv::ReaderOptions options;
  options.deferVideoConversion = true;
  int32_t error = 1;
  auto deferred = videodrv::OpenReaderFromMemory(bytes.data(), bytes.size(), &error, options);
  ASSERT_NE(deferred, nullptr);
  videodrv::VideoFormat vf;
  ASSERT_TRUE(plain->GetVideoFormat(&vf));
  std::vector<uint8_t> rgba(size_t(vf.width) * vf.height * 4);
  int frames = 0;
  for (;;) {
    Sample a, b;
    ASSERT_EQ(plain->ReadSample(&a), 0);
    ASSERT_EQ(deferred->ReadSample(&b), 0);
    ASSERT_EQ(a.flags, b.flags);
    if (a.flags & videodrv::kFlagEndOfStream) break;
    ASSERT_EQ(a.type, b.type);
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.size, b.size);
    if (a.type != StreamType::Video) continue;
    ++frames;
    EXPECT_EQ(b.data, nullptr);
    // Every other frame is passed over without a request.
    if (frames % 2 == 0) continue;
    const std::vector<uint8_t> rgb32(a.data, a.data + a.size);
    ASSERT_TRUE(deferred->CopyVideoPictureRGBA(rgba.data(), rgba.size()));
    const uint8_t* again = deferred->VideoPicture();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(again, again + a.size), rgb32);
    int worst = 0;
    for (int i = 0; i < vf.width * vf.height; ++i) {
      const uint8_t* p = &rgb32[size_t(i / vf.width) * vf.stride + size_t(i % vf.width) * 4];
      const uint8_t* q = &rgba[size_t(i) * 4];
      worst = std::max({worst, std::abs(p[2] - q[0]), std::abs(p[1] - q[1]), std::abs(p[0] - q[2])});
      EXPECT_EQ(q[3], 255);
    }
    EXPECT_LE(worst, 2) << frames;
  }
  EXPECT_EQ(frames, 10);
}

TEST(VideoReader, SettingThePositionGoesToTheKeyFrameBefore) {
  TestVideoDesc desc;  // key frames at 0 and 0.5 s
  auto bytes = Make(desc);
  auto r = Open(bytes);
  ASSERT_NE(r, nullptr);
  ReadAll(*r, desc.audioLevel);
  for (int64_t to : {int64_t(5000000), int64_t(7000000), int64_t(0)}) {
    ASSERT_EQ(r->SetPosition(to), 0);
    Contents c = ReadAll(*r, desc.audioLevel);
    ASSERT_FALSE(c.videoTimes.empty());
    EXPECT_EQ(c.videoTimes.front(), to >= 5000000 ? 5000000 : 0) << to;
    EXPECT_EQ(c.videoTimes.back(), 9000000);
    EXPECT_EQ(c.ends, 1);
  }
}

// Other codecs, containers, channel counts and rates: the sound keeps its length
// and comes out in the layout and at a rate the audio layer plays.
TEST(VideoReader, ConvertsSoundOfOtherFormats) {
  struct Case {
    const char* codec;
    const char* container;
    int channels;
    int rate;
    int outChannels;
    uint32_t outRate;
  };
  const Case cases[] = {
      {"pcm_s16le", "avi", 1, 22050, 1, 22050},
      {"pcm_s16le", "matroska", 6, 48000, 2, 48000},
      {"pcm_s16le", "matroska", 2, 96000, 2, 48000},
      {"pcm_s16le", "matroska", 1, 4000, 1, 8000},
      {"libvorbis", "matroska", 2, 44100, 2, 44100},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.codec) + " " + k.container + " " + std::to_string(k.channels) + "ch " +
                 std::to_string(k.rate));
    TestVideoDesc desc;
    desc.audioCodec = k.codec;
    desc.container = k.container;
    desc.audioChannels = k.channels;
    desc.audioRate = k.rate;
    auto bytes = Make(desc);
    auto r = Open(bytes);
    ASSERT_NE(r, nullptr);
    videodrv::AudioFormat af;
    ASSERT_TRUE(r->GetAudioFormat(&af));
    EXPECT_EQ(af.channels, k.outChannels);
    EXPECT_EQ(af.sampleRate, k.outRate);
    Contents c = ReadAll(*r, desc.audioLevel);
    EXPECT_EQ(c.videoTimes.size(), 10u);
    const double seconds = double(c.audioBytes) / af.blockAlign / af.sampleRate;
    // Vorbis pads and trims by a block; the resampler by its filter.
    EXPECT_NEAR(seconds, 1.0, 0.03);
  }
}

TEST(VideoReader, AVideoWithoutSoundHasNoAudioStream) {
  TestVideoDesc desc;
  desc.audio = false;
  auto bytes = Make(desc);
  auto r = Open(bytes);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->FirstAudioStream(), -1);
  videodrv::AudioFormat af;
  EXPECT_FALSE(r->GetAudioFormat(&af));
  EXPECT_EQ(ReadAll(*r, 0).videoTimes.size(), 10u);
}

TEST(VideoReader, BadInputFailsTheOpenOrEndsTheMedia) {
  int32_t error = 0;
  EXPECT_EQ(videodrv::OpenReader("/nonexistent/video.mkv", &error), nullptr);
  EXPECT_LT(error, 0);
  const std::vector<uint8_t> junk(4096, 0x5A);
  EXPECT_EQ(videodrv::OpenReaderFromMemory(junk.data(), junk.size(), &error), nullptr);
  EXPECT_LT(error, 0);

  // A file cut short opens (or not) and reads to an end; one with its middle
  // scrambled too.
  TestVideoDesc desc;
  auto bytes = Make(desc);
  for (int variant = 0; variant < 2; ++variant) {
    std::vector<uint8_t> damaged = bytes;
    if (variant == 0) damaged.resize(damaged.size() / 2);
    else
      for (size_t i = damaged.size() / 3; i < damaged.size() * 2 / 3; i += 7) damaged[i] ^= 0xA5;
    auto r = videodrv::OpenReaderFromMemory(damaged.data(), damaged.size(), &error);
    if (r == nullptr) {
      EXPECT_LT(error, 0);
      continue;
    }
    Contents c = ReadAll(*r, desc.audioLevel);
    EXPECT_EQ(c.ends, 1) << variant;
  }
}

TEST(VideoReader, TheNullBackEndOpensNothing) {
  TestVideoDesc desc;
  auto bytes = Make(desc);
  videodrv::SetDefaultBackend(videodrv::Backend::Null);
  int32_t error = 0;
  EXPECT_EQ(videodrv::OpenReaderFromMemory(bytes.data(), bytes.size(), &error), nullptr);
  EXPECT_EQ(error, videodrv::kErrNoReader);
  videodrv::SetDefaultBackend(videodrv::Backend::FFmpeg);
  EXPECT_NE(videodrv::OpenReaderFromMemory(bytes.data(), bytes.size(), &error), nullptr);
}

}  // namespace

// The colour converter's vector code works in blocks of pixels: in rows of just
// the picture's width it leaves the pixels past the last whole block as they
// were, and for a picture narrower than a block it writes past the end. Every
// pixel of a picture of any width comes out in its colour, in the 32-bit RGB
// form and copied out, and a copy writes nothing past the room it is given: none
// past the picture itself when the room is just that, none past the room when
// there is more.
TEST(VideoReader, PicturesOfAnyWidthAreWholeAndWrittenInsideTheirRoom) {
  for (const int width : {2, 4, 6, 10, 16, 18, 34, 66}) {
    for (const int height : {2, 56}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
      TestVideoDesc desc;
      desc.width = width;
      desc.height = height;
      desc.frames = 2;
      desc.audio = false;
      auto bytes = Make(desc);
      videodrv::ReaderOptions options;
      options.deferVideoConversion = true;
      int32_t error = 1;
      auto r = videodrv::OpenReaderFromMemory(bytes.data(), bytes.size(), &error, options);
      ASSERT_NE(r, nullptr);
      videodrv::VideoFormat vf;
      ASSERT_TRUE(r->GetVideoFormat(&vf));
      ASSERT_GE(vf.stride, width * 4);
      Sample s;
      ASSERT_EQ(r->ReadSample(&s), 0);
      ASSERT_EQ(s.type, StreamType::Video);
      const uint8_t* rgb32 = r->VideoPicture();
      ASSERT_NE(rgb32, nullptr);
      int wrong = 0;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const uint8_t* p = rgb32 + size_t(y) * vf.stride + size_t(x) * 4;
          wrong += !Near(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0], desc.colours[0], 8);
        }
      EXPECT_EQ(wrong, 0) << "pixels of the 32-bit RGB form not in the frame's colour";
      const size_t picture = size_t(width) * height * 4;
      constexpr size_t kGuard = 1024;
      for (const size_t room : {picture, picture + videodrv::kPictureSlack}) {
        std::vector<uint8_t> rgba(room + kGuard, 0xA5);
        ASSERT_TRUE(r->CopyVideoPictureRGBA(rgba.data(), room));
        size_t past = 0;
        for (size_t i = room; i < rgba.size(); ++i)
          if (rgba[i] != 0xA5) past = i - room + 1;
        EXPECT_EQ(past, 0u) << "room " << room << ": bytes written past the room";
        wrong = 0;
        for (size_t i = 0; i < picture; i += 4)
          wrong += !Near(uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2], desc.colours[0], 8) ||
                   rgba[i + 3] != 255;
        EXPECT_EQ(wrong, 0) << "room " << room << ": pixels copied out not in the frame's colour";
      }
      // Too little room gets nothing.
      std::vector<uint8_t> small(picture - 1, 0xA5);
      EXPECT_FALSE(r->CopyVideoPictureRGBA(small.data(), small.size()));
    }
  }
}
