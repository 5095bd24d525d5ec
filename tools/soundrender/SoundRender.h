// Renders the sounds of a game data file to a WAVE file without a window or an
// audio device: the runner's audio layer reads the sound chunks, the library
// mixes on its manual device, and the periods are written as 16-bit stereo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SoundRenderOptions {
  std::string dataFile;                 // the game data (data.win)
  std::string outFile;                  // the WAVE file written
  std::vector<std::string> sounds;      // names played one after another; empty: every sound of group 0
  double gap = 0.25;                    // seconds of silence between two sounds
  double tail = 0.5;                    // seconds rendered after the last sound ended
  uint32_t sampleRate = 48000;
  int32_t effect = -1;                  // an effect type (0..11) put on the main bus, -1 none
};

struct SoundRenderResult {
  uint32_t frames = 0;   // frames written
  double peak = 0;       // largest absolute sample (0..1)
  double rms = 0;        // over the whole file, both channels
};

// False with the reason on a bad file, an unknown sound name or a write failure.
bool SoundRender_Run(const SoundRenderOptions& options, SoundRenderResult* result, std::string* error);
