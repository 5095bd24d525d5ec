// Short videos made at test time with Debian's own encoders (MPEG-4 part 2
// pictures, 16-bit PCM or Vorbis sound, in Matroska or AVI), for the reader and
// player tests, the fuzz seeds and the benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace videotest {

struct TestVideoDesc {
  int width = 64;
  int height = 48;
  int fps = 10;
  int frames = 10;
  // Frame i is filled with colours[i % size] (0xRRGGBB); with quadrants set, its
  // quadrant q (top left, top right, bottom left, bottom right) with
  // colours[(i + q) % size] ...
  std::vector<uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF};
  bool quadrants = false;
  // ... or, when set, with a moving pattern of gradients and noise that makes the
  // decoder work (benchmarks).
  bool busyPicture = false;
  int gop = 5;         // a key frame every gop frames
  int quality = 2;     // MPEG-4 quantiser (2 = best)
  bool audio = true;
  int audioRate = 48000;
  int audioChannels = 2;
  int16_t audioLevel = 8000;  // a square wave between +level and -level (never 0)
  std::string audioCodec = "pcm_s16le";  // or "libvorbis"
  std::string container = "matroska";    // or "avi"
};

// Writes the video; false with a text in *error when an encoder or the muxer fails.
bool WriteTestVideo(const std::string& path, const TestVideoDesc& desc, std::string* error);
// The same into memory (through a temporary file).
std::vector<uint8_t> MakeTestVideo(const TestVideoDesc& desc, std::string* error);

// The sound frames the desc asks for: frames / fps seconds at the rate.
inline int64_t AudioFrames(const TestVideoDesc& s) { return int64_t(s.frames) * s.audioRate / s.fps; }

}  // namespace videotest
