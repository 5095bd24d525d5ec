// libFuzzer target of the media reader: any bytes are opened as a video held in
// memory and read sample by sample, with a restart from the beginning, the way the
// player reads them (half the inputs with the conversion of pictures deferred to
// a request); every sample must lie inside its own stated size, and a picture
// copied out must not be written past its end. Frames are
// bounded to a million pixels and reads to a few dozen so that one input stays
// well inside the time limit.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

#include "drivers/video/video.h"
#include "tests/drivers/video/testfile/video_testfile.h"

namespace {

// Small videos of each container and codec pair the tests use, written into an
// empty corpus folder (the first folder named on the command line).
void WriteSeedsIfEmpty(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') continue;
    struct stat st;
    if (stat(argv[i], &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    DIR* d = opendir(argv[i]);
    if (d == nullptr) return;
    bool empty = true;
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) empty = false;
    closedir(d);
    if (!empty) return;
    struct Seed {
      const char* name;
      const char* container;
      const char* audio;
      bool hasAudio;
      int rate;  // the Vorbis encoder takes no rate as low as 8000 Hz
    };
    const Seed seeds[] = {{"seed_pcm.mkv", "matroska", "pcm_s16le", true, 8000},
                          {"seed_pcm.avi", "avi", "pcm_s16le", true, 8000},
                          {"seed_vorbis.mkv", "matroska", "libvorbis", true, 44100},
                          {"seed_silent.mkv", "matroska", "pcm_s16le", false, 8000}};
    for (const Seed& s : seeds) {
      videotest::TestVideoDesc desc;
      desc.width = 32;
      desc.height = 24;
      desc.frames = 4;
      desc.gop = 2;
      desc.quality = 8;
      desc.container = s.container;
      desc.audioCodec = s.audio;
      desc.audio = s.hasAudio;
      desc.audioRate = s.rate;
      desc.audioChannels = 1;
      std::string error;
      const std::vector<uint8_t> bytes = videotest::MakeTestVideo(desc, &error);
      if (bytes.empty()) {
        std::fprintf(stderr, "fuzz_video: the seed %s could not be made: %s\n", s.name, error.c_str());
        std::abort();
      }
      std::ofstream f(std::string(argv[i]) + "/" + s.name, std::ios::binary);
      f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return;
  }
}

constexpr size_t kGuard = 256;

void ReadSome(videodrv::Reader& r, int reads) {
  videodrv::VideoFormat vf;
  videodrv::AudioFormat af;
  const bool video = r.GetVideoFormat(&vf), audio = r.GetAudioFormat(&af);
  uint32_t sum = 0;
  for (int i = 0; i < reads; ++i) {
    videodrv::Sample s;
    if (r.ReadSample(&s) < 0 || (s.flags & videodrv::kFlagEndOfStream) || s.stream < 0) return;
    if (s.type == videodrv::StreamType::Video) {
      if (!video || s.size != size_t(vf.stride) * size_t(vf.height)) __builtin_trap();
      if (s.data == nullptr) {
        // Deferred conversion: both forms of the picture, on every other frame.
        if (i % 2 == 1) continue;
        // The copy fills its width times height and not a byte past the room
        // it is given: exactly the picture, or the picture and the slack that
        // lets the converter write straight into the destination.
        const size_t bytes = size_t(vf.width) * size_t(vf.height) * 4;
        const size_t room = i % 4 == 0 ? bytes : bytes + videodrv::kPictureSlack;
        std::vector<uint8_t> rgba(room + kGuard, 0xA5);
        if (r.CopyVideoPictureRGBA(rgba.data(), room)) sum += rgba[bytes - 1];
        for (size_t k = room; k < rgba.size(); ++k)
          if (rgba[k] != 0xA5) __builtin_trap();
        s.data = r.VideoPicture();
        if (s.data == nullptr) continue;
      }
    } else if (s.type == videodrv::StreamType::Audio) {
      if (!audio || s.size % af.blockAlign != 0) __builtin_trap();
    }
    // Every byte of the sample is read.
    for (size_t k = 0; k < s.size; k += 61) sum += s.data[k];
    if (s.size > 0) sum += s.data[s.size - 1];
  }
  if (sum == 0xFFFFFFFFu) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsIfEmpty(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  videodrv::ReaderOptions options;
  options.videoThreads = 1;
  options.probeBytes = 1 << 16;
  options.maxFramePixels = 1 << 20;
  options.deferVideoConversion = (size & 1) != 0;
  int32_t error = 0;
  auto reader = videodrv::OpenReaderFromMemory(data, size, &error, options);
  if (reader == nullptr) {
    if (error >= 0) __builtin_trap();  // a refusal always says why
    return 0;
  }
  ReadSome(*reader, 48);
  if (reader->CanSeek() && reader->SetPosition(0) == 0) ReadSome(*reader, 16);
  return 0;
}
