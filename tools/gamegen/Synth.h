// Our sound synthesiser: every sound of the game made from oscillators, noise
// and envelopes, the same samples on every run (a fixed-seed generator).
// Stereo 16-bit at kSynthRate, frames interleaved left then right: the voices
// of the music stand at their own places in the field, the effects are wide or
// pass from one side to the other; clicks and ticks stay in the centre.
//
// Styles and their attributes:
//   music   mood=bright|calm|tense|sad|dark|epic tempo=BPM bars=N [key=SEMITONES] [seed=N]
//           a loop of whole bars (bass, chords, lead and drums) that joins end to start
//   clash   [pitch=F] [seed=N] [seconds=F]    a metallic hit
//   pop     [pitch=F]                          a short blip falling in pitch
//   tick    [pitch=F]                          a very short click
//   blast   [seconds=F] [seed=N]               a low rumbling explosion
//   rip     [seconds=F] [seed=N]               a rising tearing noise (a launch)
//   chime   [notes=N] [pitch=F] [seconds=F]    a rising arpeggio
//   whoosh  [seconds=F] [rise=0|1]             a sweep of noise
//   hum     [pitch=F] [seconds=F]              a loopable engine-like hum
//   buzz    [pitch=F] [seconds=F]              a loopable rough buzz (a mower)
//   jingle  [seed=N] [seconds=F]               a short tune
//   sting   [mood=...] [seconds=F]             a falling or rising phrase (results)
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gamegen {

constexpr int kSynthVersion = 2;
constexpr uint32_t kSynthRate = 22050;
constexpr uint16_t kSynthChannels = 2;

struct SynthDesc {
  std::string style;
  std::map<std::string, std::string> attrs;
};

bool Synth_Make(const SynthDesc& desc, std::vector<int16_t>* samples, std::string* error);

}  // namespace gamegen
