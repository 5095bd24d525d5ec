// soundrender: renders a game's sounds to a WAVE file, headless, to listen to.
//   soundrender DATA.WIN OUT.wav [--sound NAME]... [--gap S] [--tail S] [--rate HZ] [--effect TYPE]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/soundrender/SoundRender.h"

// Turns the arguments into options, runs one render and prints its frame count, length and levels.
// The exit status is 0 on success, 1 when the render fails and 2 when a path is missing.
int main(int argc, char** argv) {
  SoundRenderOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Advances the loop's own i, so an option's value isn't read again as a path. With no argument
    // left it gives "", which atof and atoi turn into 0.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--sound") o.sounds.push_back(next());
    else if (a == "--gap") o.gap = std::atof(next());
    else if (a == "--tail") o.tail = std::atof(next());
    else if (a == "--rate") o.sampleRate = uint32_t(std::atoi(next()));
    else if (a == "--effect") o.effect = std::atoi(next());
    else if (a == "-h" || a == "--help") o.dataFile.clear(), o.outFile.clear(), i = argc;
    else if (o.dataFile.empty()) o.dataFile = a;
    else o.outFile = a;
  }
  // Help lands here too, as it clears both paths and ends the loop.
  if (o.dataFile.empty() || o.outFile.empty()) {
    std::fprintf(stderr,
                 "usage: soundrender DATA.WIN OUT.wav [--sound NAME]... [--gap S] [--tail S] [--rate HZ] "
                 "[--effect TYPE]\n");
    return 2;
  }
  SoundRenderResult r;
  std::string error;
  if (!SoundRender_Run(o, &r, &error)) {
    std::fprintf(stderr, "soundrender: %s\n", error.c_str());
    return 1;
  }
  // The cast keeps the fraction: 72000 frames at 48000 Hz print as 1.500 s.
  std::printf("%s: %u frames (%.3f s), peak %.3f, rms %.4f\n", o.outFile.c_str(), r.frames,
              double(r.frames) / o.sampleRate, r.peak, r.rms);
  return 0;
}
