/*
 * Plays sounds from a game data file one after another through the game's audio code and saves the
 * mix as a stereo 16-bit wave file, with its peak and RMS level. The audio output is put in manual
 * mode, so sound is produced only as the render step asks for blocks, not by a device in real
 * time. Each sound runs for its own duration, a gap separates it from the next, and a tail follows
 * the last. The samples gather in memory and are written after the audio system has shut down.
 */
#include "tools/soundrender/SoundRender.h"

#include <cmath>
#include <cstring>
#include <fstream>

#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Sound/Audio_Interface.h"
#include "DU_Vodire/ZRAL/ZRAL.h"

namespace {

// Shifts bytes out lowest first, so the file is little-endian on any host.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

bool WriteWave(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate) {
  std::vector<uint8_t> w;
  const uint32_t bytes = uint32_t(samples.size() * 2);
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  // The header is 44 bytes and this size leaves out the first 8, hence 36 plus the samples.
  Put32(w, 36 + bytes);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(w, 16);
  Put16(w, 1);
  Put16(w, 2);
  Put32(w, rate);
  Put32(w, rate * 4);
  Put16(w, 4);
  Put16(w, 16);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  Put32(w, bytes);
  for (int16_t s : samples) Put16(w, uint16_t(s));
  std::ofstream out(path, std::ios::binary);
  return bool(out.write(reinterpret_cast<const char*>(w.data()), std::streamsize(w.size())));
}

}  // namespace

bool SoundRender_Run(const SoundRenderOptions& o, SoundRenderResult* result, std::string* error) {
  std::ifstream in(o.dataFile, std::ios::binary);
  if (!in) return *error = "cannot read " + o.dataFile, false;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  GameData data;
  Audio_InstallReaders(data);
  data.SetImage(std::move(bytes));
  if (!data.PrePass() || !data.LoadGameData()) return *error = data.LastError(), false;

  ZRAL_SetOutputBackend(ZRAL_OUTPUT_MANUAL, 0x10011, o.sampleRate);
  Audio_SetErrorsFatal(false);
  Audio_Init();
  std::vector<int32_t> ids;
  // With no names given, takes the sounds of group 0 that have a duration above zero.
  if (o.sounds.empty()) {
    std::vector<uint32_t> all;
    Audio_SoundList(&all);
    for (uint32_t id : all)
      if (Audio_SoundGetGroupId(int32_t(id)) == 0 && Audio_SoundGetDuration(int32_t(id)) > 0) ids.push_back(int32_t(id));
  } else {
    for (const std::string& name : o.sounds) {
      const int32_t id = Audio_Find(name.c_str());
      if (id < 0) {
        // From Audio_Init on, an early return has to shut the audio system down first.
        Audio_Quit();
        return *error = "no sound named " + name, false;
      }
      ids.push_back(id);
    }
  }
  if (o.effect >= 0) {
    uint32_t h = 0;
    if (ZRAL_EffectCreate(uint32_t(o.effect), nullptr, &h) == 0) ZRAL_BusSetEffect(0, 0, h);
  }

  const uint32_t period = 512;
  std::vector<float> block(period * 2);
  std::vector<int16_t> out;
  double sum = 0, peak = 0;
  auto render = [&](uint64_t frames) {
    while (frames > 0) {
      // Blocks hold at most 512 frames: 1000 frames render as 512 and then 488.
      const uint32_t n = uint32_t(std::min<uint64_t>(frames, period));
      ZRAL_DeviceRender(block.data(), n);
      Audio_SubTick();
      for (uint32_t i = 0; i < n * 2; ++i) {
        // Clamped before it is measured, so an overloaded mix shows a peak of exactly 1.0, never
        // more.
        const double s = std::max(-1.0, std::min(1.0, double(block[i])));
        peak = std::max(peak, std::fabs(s));
        sum += s * s;
        out.push_back(int16_t(std::lround(s * 32767.0)));
      }
      frames -= n;
    }
    Audio_Tick();
  };
  for (size_t i = 0; i < ids.size(); ++i) {
    AudioPlayParams p;
    p.sound = uint32_t(ids[i]);
    Audio_SoundPlay(p);
    render(uint64_t(std::llround(Audio_SoundGetDuration(ids[i]) * o.sampleRate)));
    if (i + 1 < ids.size()) render(uint64_t(std::llround(o.gap * o.sampleRate)));
  }
  render(uint64_t(std::llround(o.tail * o.sampleRate)));
  Audio_SoundStopAll(true);
  Audio_Quit();
  if (!WriteWave(o.outFile, out, o.sampleRate)) return *error = "cannot write " + o.outFile, false;
  result->frames = uint32_t(out.size() / 2);
  result->peak = peak;
  // The mean runs over the samples of both channels; an empty render gives 0 instead of dividing
  // by zero.
  result->rms = out.empty() ? 0 : std::sqrt(sum / double(out.size()));
  return true;
}
