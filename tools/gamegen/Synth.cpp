// Our sound synthesiser (see Synth.h).
#include "tools/gamegen/Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace gamegen {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The rate as a double, so that i / kRate with an integer frame number gives fractions of a second
// instead of whole seconds.
constexpr double kRate = kSynthRate;

// xorshift: the same numbers on every machine.
struct Rng {
  // Must not be zero, since xorshift would then return zero for good. The + 1 in the constructor
  // gives seed 0 the state 1.
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53: the result runs
  // from 0 up to but not including 1.
  double Unit() { return (Next() >> 11) * (1.0 / 9007199254740992.0); }
  double Signed() { return Unit() * 2 - 1; }
  // Gives 0 to n - 1; n must be above zero because it is the divisor.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
};

// Reads a style's attributes by name. It holds a reference to the caller's map, so it must not
// outlive the SynthDesc.
struct Params {
  const std::map<std::string, std::string>& a;
  // The default stands in only for a missing attribute. Text that is no number reads as 0:
  // tempo=fast gives 0, which Music then raises to 50.
  double Num(const char* k, double def) const {
    auto it = a.find(k);
    return it == a.end() ? def : std::atof(it->second.c_str());
  }
  std::string Text(const char* k, const char* def) const {
    auto it = a.find(k);
    return it == a.end() ? def : it->second;
  }
};

// Twelve semitones double the frequency: 0 gives 440 Hz, 12 gives 880 Hz and -9 gives middle C,
// about 262 Hz.
double NoteHz(double semitonesFromA) { return 440.0 * std::pow(2.0, semitonesFromA / 12.0); }

// One-pole low-pass.
struct LowPass {
  // The last output, carried from sample to sample, so each stream of noise needs a filter of its
  // own.
  double y = 0;
  // The factor is worked out anew for each sample, which lets callers sweep the cutoff while the
  // sound runs. A cutoff of 0 gives k = 0 and leaves y where it is.
  double Run(double x, double cutoff) {
    const double k = 1 - std::exp(-2 * kPi * cutoff / kRate);
    y += k * (x - y);
    return y;
  }
};

// Two channels, left and right, of the same length.
struct Buffer {
  std::vector<double> l, r;
  size_t size() const { return l.size(); }
  // Adds v at frame i placed at pan (-1 left, 0 centre, 1 right), with equal
  // power across the field and both channels at full gain in the centre.
  void Add(size_t i, double v, double pan = 0) {
    // Pan -1 gives angle 0: the left gets 1.41 v and the right nothing. Pan 0 gives 45 degrees and
    // 1.0 v on both sides.
    const double a = (std::clamp(pan, -1.0, 1.0) + 1) * kPi / 4;
    l[i] += v * std::cos(a) * std::sqrt(2.0);
    r[i] += v * std::sin(a) * std::sqrt(2.0);
  }
  // Adds a different value to each channel: a sound wide across the field.
  void AddWide(size_t i, double left, double right) {
    l[i] += left;
    r[i] += right;
  }
};

// The floor of 0.01 seconds yields 220 frames, so a buffer is never empty and the divisions by
// b.size() in Slot, Whoosh and Hum hold for any short length asked for.
Buffer Make(double seconds) {
  const size_t n = static_cast<size_t>(std::max(0.01, seconds) * kRate);
  return Buffer{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
}

// Where a sample due at `index` lands in `b`: past the end it wraps round to the
// start when `wrap` is set, and is dropped (false) otherwise.
bool Slot(const Buffer& b, size_t index, bool wrap, size_t* at) {
  if (index < b.size()) {
    *at = index;
    return true;
  }
  if (!wrap) return false;
  *at = index % b.size();
  return true;
}

// Adds a tone at time t0 (seconds), wave: 0 sine, 1 square, 2 saw, 3 triangle.
void Tone(Buffer& b, double t0, double len, double hz, double gain, int wave, double attack, double release,
          double pan = 0, bool wrap = false) {
  const size_t start = static_cast<size_t>(t0 * kRate), n = static_cast<size_t>(len * kRate);
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t at = 0;
    if (!Slot(b, start + i, wrap, &at)) break;
    const double t = i / kRate;
    double env = 1;
    if (t < attack) env = t / attack;
    // Tested after the attack, so the release wins where they overlap. A chime note of 0.35 s with
    // a 0.3 s release starts fading at 0.05 s.
    if (t > len - release) env = std::max(0.0, (len - t) / release);
    phase += hz / kRate;
    // Phase counts cycles and is kept in 0 to 1, which the square, saw and triangle below rely on:
    // the triangle is -1 at phase 0 and 1 at phase 0.5.
    phase -= std::floor(phase);
    double v = 0;
    switch (wave) {
      case 0: v = std::sin(2 * kPi * phase); break;
      case 1: v = phase < 0.5 ? 0.6 : -0.6; break;
      case 2: v = (2 * phase - 1) * 0.6; break;
      default: v = 1 - 4 * std::abs(phase - 0.5); break;
    }
    b.Add(at, v * env * gain, pan);
  }
}

void Kick(Buffer& b, double t0, double gain, bool wrap) {
  const size_t start = static_cast<size_t>(t0 * kRate), n = static_cast<size_t>(0.25 * kRate);
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    size_t at = 0;
    if (!Slot(b, start + i, wrap, &at)) break;
    const double t = i / kRate;
    // The pitch falls from 170 Hz towards 50 Hz. Summing it into the phase makes each moment sound
    // at its own frequency, which multiplying a changing frequency by t would not.
    phase += (50 + 120 * std::exp(-t * 30)) / kRate;
    b.Add(at, std::sin(2 * kPi * phase) * std::exp(-t * 12) * gain);
  }
}

// The sign of cutoff picks the filter: 4000 keeps what lies below 4000 Hz, -3000 keeps what lies
// above 3000 Hz, and 0 leaves the noise unfiltered. Each frame placed draws one number from the
// caller's rng, so a change of length here shifts every later draw of that generator.
void Noise(Buffer& b, double t0, double len, double gain, double decay, double cutoff, Rng& rng, bool wrap,
           double pan = 0) {
  const size_t start = static_cast<size_t>(t0 * kRate), n = static_cast<size_t>(len * kRate);
  LowPass lp;
  for (size_t i = 0; i < n; ++i) {
    size_t at = 0;
    if (!Slot(b, start + i, wrap, &at)) break;
    const double t = i / kRate;
    const double x = rng.Signed();
    const double v = cutoff > 0 ? lp.Run(x, cutoff) * 2 : x - lp.Run(x, -cutoff);
    b.Add(at, v * std::exp(-t * decay) * gain, pan);
  }
}

Buffer Music(const Params& p) {
  const std::string mood = p.Text("mood", "bright");
  // At the ceiling of 220 a beat lasts 0.27 s, so even the 0.25 s kick ends before the next beat.
  // The lower bound also keeps the division by tempo away from zero.
  const double tempo = std::clamp(p.Num("tempo", 120), 50.0, 220.0);
  const int bars = std::clamp(static_cast<int>(p.Num("bars", 8)), 1, 64);
  const double key = p.Num("key", 0);
  Rng rng(static_cast<uint64_t>(p.Num("seed", 1)));
  const double beat = 60.0 / tempo, bar = beat * 4;
  // Exactly the bars and no tail, so that the end can run straight into the start. At 120 BPM, 8
  // bars make 16 seconds.
  Buffer b = Make(bar * bars);
  const bool minor = mood == "sad" || mood == "dark" || mood == "tense" || mood == "epic";
  // Semitones above the key note for each of the seven degrees; minor moods lower the third, sixth
  // and seventh by one.
  const int scale[7] = {0, 2, minor ? 3 : 4, 5, 7, minor ? 8 : 9, minor ? 10 : 11};
  // Chord roots per bar, from a small set of progressions.
  static const int kProgMajor[4][4] = {{0, 5, 3, 4}, {0, 3, 4, 3}, {0, 4, 5, 3}, {0, 3, 0, 4}};
  // Entries are degrees counted from 0, so they index scale directly. One row is drawn for the
  // whole piece and repeats every four bars.
  static const int kProgMinor[4][4] = {{0, 5, 6, 4}, {0, 3, 4, 4}, {0, 6, 5, 4}, {0, 0, 5, 6}};
  const int prog = rng.Below(4);
  const double lead = mood == "calm" || mood == "sad" ? 0.1 : 0.13;
  const int leadWave = mood == "bright" ? 1 : mood == "tense" || mood == "epic" ? 2 : 3;
  for (int i = 0; i < bars; ++i) {
    const int degree = minor ? kProgMinor[prog][i % 4] : kProgMajor[prog][i % 4];
    // With key 0 the offsets -21 here, -9 for the chords and +3 for the lead put the three voices
    // on C an octave apart: about 131, 262 and 523 Hz.
    const double root = key - 21 + scale[degree % 7];
    const double t = i * bar;
    // Chord pad: root, third and fifth of the degree.
    for (int k = 0; k < 3; ++k) {
      // Steps of two degrees stack the chord, and d / 7 lifts what runs past the scale by an
      // octave. Degree 5 in major gives d = 5, 7, 9 and 9, 12, 16 semitones: A, C and E when key
      // is 0.
      const int d = degree + k * 2;
      const double semis = key - 9 + scale[d % 7] + 12 * (d / 7);
      Tone(b, t, bar, NoteHz(semis), mood == "dark" ? 0.05 : 0.06, 3, 0.05, 0.2, -0.6 + 0.6 * k);
    }
    // Bass on every beat (every other beat when calm).
    for (int q = 0; q < 4; ++q) {
      if ((mood == "calm" || mood == "sad") && q % 2 == 1) continue;
      Tone(b, t + q * beat, beat * 0.9, NoteHz(root), 0.16, 3, 0.005, 0.05);
    }
    // Lead: eighth notes from the scale, some rests.
    double note = degree;
    for (int e = 0; e < 8; ++e) {
      // A rest uses up one random number and a played note two, so changing these odds changes the
      // rest of the tune, not just its density.
      if (rng.Unit() < (mood == "calm" || mood == "sad" ? 0.5 : 0.3)) continue;
      // Walks -2 to +2 degrees from the last note played, as rests leave note alone. The range 0
      // to 13 is two octaves of seven degrees.
      note = std::clamp(note + rng.Below(5) - 2, 0.0, 13.0);
      const int n = static_cast<int>(note);
      const double semis = key + 3 + scale[n % 7] + 12 * (n / 7);
      Tone(b, t + e * beat / 2, beat * 0.45, NoteHz(semis), lead, leadWave, 0.005, 0.06, 0.35);
    }
    // Drums.
    if (mood != "calm" && mood != "sad") {
      for (int q = 0; q < 4; ++q) {
        if (q % 2 == 0 || mood == "epic" || mood == "tense") Kick(b, t + q * beat, 0.35, true);
        // The drums share rng with the lead, so altering a drum's length or pattern also alters
        // the melody of the bars that follow.
        Noise(b, t + q * beat + beat / 2, 0.05, 0.06, 60, -3000, rng, true, 0.5);  // hi-hat
        if (q % 2 == 1) Noise(b, t + q * beat, 0.15, 0.14, 25, 4000, rng, true, -0.15);  // snare
      }
    } else {
      Noise(b, t, 0.08, 0.03, 40, -4000, rng, true, 0.5);
    }
  }
  return b;
}

Buffer Clash(const Params& p) {
  Rng rng(static_cast<uint64_t>(p.Num("seed", 3)));
  const double pitch = p.Num("pitch", 1);
  Buffer b = Make(p.Num("seconds", 0.45));
  Noise(b, 0, 0.08, 0.5, 50, -2000, rng, false);
  // The ring's partials spread over the field: a metal hit is wide.
  const double partials[] = {523, 1187, 1730, 2417, 3391};
  const double pans[] = {0, -0.5, 0.5, -0.8, 0.8};
  for (size_t k = 0; k < 5; ++k) {
    const double f = partials[k];
    // The seed moves each partial by up to 4 percent either way, so different seeds give different
    // hits of the same kind.
    const double hz = f * pitch * (0.96 + 0.08 * rng.Unit());
    const size_t n = b.size();
    for (size_t i = 0; i < n; ++i) {
      const double t = i / kRate;
      // Higher partials die sooner: the decay rate is about 7.3 for 523 Hz and 14.5 for 3391 Hz,
      // so the ring grows duller as it fades.
      b.Add(i, std::sin(2 * kPi * hz * t) * std::exp(-t * (6 + f / 400)) * 0.12, pans[k]);
    }
  }
  return b;
}

Buffer Pop(const Params& p) {
  Buffer b = Make(0.12);
  const double pitch = p.Num("pitch", 1);
  double phase = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = i / kRate;
    // Starts at 1050 Hz with pitch 1 and falls towards 150 Hz; pitch scales only the falling part,
    // not the floor.
    phase += (900 * pitch * std::exp(-t * 25) + 150) / kRate;
    b.Add(i, std::sin(2 * kPi * phase) * std::exp(-t * 30) * 0.8);
  }
  return b;
}

Buffer Tick(const Params& p) {
  Buffer b = Make(0.04);
  const double hz = 2000 * p.Num("pitch", 1);
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = i / kRate;
    // After 0.04 s the decay has reached exp(-4.8), under one percent, so the cut at the buffer's
    // end is barely heard.
    b.Add(i, std::sin(2 * kPi * hz * t) * std::exp(-t * 120) * 0.7);
  }
  return b;
}

Buffer Blast(const Params& p) {
  Rng rng(static_cast<uint64_t>(p.Num("seed", 5)));
  Buffer b = Make(p.Num("seconds", 1.2));
  // A noise of its own on each side: the rumble fills the field.
  LowPass lp[2], lp2[2];
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = i / kRate;
    double v[2];
    // Both sides draw in turn from one generator, which gives them different noise. The first
    // filter closes from 2800 Hz towards 300 Hz; the second stays at 800 Hz.
    for (int c = 0; c < 2; ++c)
      v[c] = lp2[c].Run(lp[c].Run(rng.Signed(), 300 + 2500 * std::exp(-t * 8)), 800) * 3.0 * std::exp(-t * 3.5);
    b.AddWide(i, v[0], v[1]);
  }
  Kick(b, 0, 0.7, false);
  return b;
}

Buffer Rip(const Params& p) {
  Rng rng(static_cast<uint64_t>(p.Num("seed", 7)));
  const double len = p.Num("seconds", 0.6);
  Buffer b = Make(len);
  LowPass lp;
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = i / kRate, u = t / len;
    // The sine moves the noise level between 0.2 and 1.0, ever faster as u grows, which gives the
    // tearing flutter.
    const double x = rng.Signed() * (0.6 + 0.4 * std::sin(2 * kPi * (40 + 160 * u) * t));
    b.Add(i, lp.Run(x, 400 + 5000 * u) * 1.6 * std::min(1.0, t * 30) * (1 - u), -0.4 + 0.8 * u);
  }
  return b;
}

Buffer Chime(const Params& p) {
  // The upper bound is the number of entries in kArp; raise both together. A single note is placed
  // in the centre because the pan formula would divide by notes - 1 = 0.
  const int notes = std::clamp(static_cast<int>(p.Num("notes", 3)), 1, 8);
  const double len = p.Num("seconds", 0.6), pitch = p.Num("pitch", 0);
  Buffer b = Make(len + 0.3);
  static const int kArp[] = {0, 4, 7, 12, 16, 19, 24, 28};
  for (int i = 0; i < notes; ++i)
    Tone(b, i * len / notes, 0.35, NoteHz(pitch + 3 + kArp[i]), 0.3, 0, 0.004, 0.3,
         notes == 1 ? 0.0 : -0.5 + 1.0 * i / (notes - 1));
  return b;
}

Buffer Whoosh(const Params& p) {
  Rng rng(9);
  const double len = p.Num("seconds", 0.35);
  const bool rise = p.Num("rise", 1) != 0;
  Buffer b = Make(len);
  LowPass lp;
  for (size_t i = 0; i < b.size(); ++i) {
    // Measured against the real buffer length, so u stays below 1 even when Make has lengthened
    // the sound. The sin(kPi * u) envelope then starts at zero and closes near it.
    const double u = static_cast<double>(i) / b.size();
    const double cut = rise ? 300 + 4000 * u : 4300 - 4000 * u;
    // It passes by: from one side to the other.
    b.Add(i, lp.Run(rng.Signed(), cut) * 2.2 * std::sin(kPi * u), rise ? -0.7 + 1.4 * u : 0.7 - 1.4 * u);
  }
  return b;
}

Buffer Hum(const Params& p, bool rough) {
  const double hz = (rough ? 90 : 180) * p.Num("pitch", 1);
  const double len = p.Num("seconds", 1.0);
  // A whole number of periods of every partial, so the loop joins cleanly.
  const double cycles = std::max(1.0, std::round(hz * len));
  Buffer b = Make(cycles / hz);
  for (size_t i = 0; i < b.size(); ++i) {
    // Taken from the position in the buffer, not from time, so the cycles stay whole although Make
    // drops a fraction of a frame. At 181.8 Hz for 1 second, 182 cycles fill 22074 frames.
    const double ph = static_cast<double>(i) / b.size() * cycles;
    double v = std::sin(2 * kPi * ph) * 0.35 + std::sin(2 * kPi * ph * 2) * 0.15 + std::sin(2 * kPi * ph * 3) * 0.08;
    // Both the clipped wave and the added saw depend on ph alone, so the rough version repeats
    // with the same whole cycles.
    if (rough) v = std::tanh(v * 3) * 0.35 + (ph - std::floor(ph) - 0.5) * 0.2;
    // The slow beat is out of step between the sides (a whole number of beats
    // each, so the loop still joins).
    const double w = 2 * kPi * static_cast<double>(i) / b.size() * 4;
    // Each side swings between 0.6 and 1.0 four times per buffer, a quarter beat apart; a longer
    // buffer therefore beats more slowly.
    b.AddWide(i, v * (0.8 + 0.2 * std::sin(w)), v * (0.8 + 0.2 * std::sin(w + kPi / 2)));
  }
  return b;
}

Buffer Jingle(const Params& p) {
  Rng rng(static_cast<uint64_t>(p.Num("seed", 11)));
  const double len = p.Num("seconds", 1.6);
  Buffer b = Make(len + 0.4);
  static const int kScale[] = {0, 4, 7, 9, 12, 16};
  const int n = 6;
  for (int i = 0; i < n; ++i) {
    // The last note is always the octave, so each tune ends on its key note. The 6 given to Below
    // is the size of kScale, not the note count n.
    const int s = i == n - 1 ? 12 : kScale[rng.Below(6)];
    Tone(b, i * len / n, len / n * (i == n - 1 ? 3 : 0.9), NoteHz(s + 3), 0.28, 3, 0.01, 0.1, 0.3);
    Tone(b, i * len / n, len / n * 0.9, NoteHz(s - 9), 0.15, 0, 0.01, 0.1, -0.3);
  }
  return b;
}

Buffer Sting(const Params& p) {
  const std::string mood = p.Text("mood", "bright");
  const double len = p.Num("seconds", 2.0);
  Buffer b = Make(len + 0.5);
  // Any other mood, a misspelt one included, takes the falling phrase.
  const bool up = mood == "bright" || mood == "epic";
  static const int kUp[] = {0, 4, 7, 12}, kDown[] = {7, 3, 0, -5};
  for (int i = 0; i < 4; ++i) {
    const int s = up ? kUp[i] : kDown[i];
    // Three notes of a fifth of len and a last one of two fifths fill len exactly. At 2 seconds
    // they start at 0, 0.4, 0.8 and 1.2, and the extra half second stays silent.
    Tone(b, i * len / 5, i == 3 ? len * 0.4 : len / 5, NoteHz(s), 0.25, up ? 1 : 3, 0.01, 0.15, 0.3);
    Tone(b, i * len / 5, i == 3 ? len * 0.4 : len / 5, NoteHz(s - 12), 0.15, 3, 0.01, 0.15, -0.3);
  }
  return b;
}

}  // namespace

// Fails only for an unknown style, and then leaves samples untouched; error may be null, samples
// may not. Attributes the style does not read are ignored without a message.
bool Synth_Make(const SynthDesc& desc, std::vector<int16_t>* samples, std::string* error) {
  const Params p{desc.attrs};
  Buffer b;
  const std::string& s = desc.style;
  if (s == "music") b = Music(p);
  else if (s == "clash") b = Clash(p);
  else if (s == "pop") b = Pop(p);
  else if (s == "tick") b = Tick(p);
  else if (s == "blast") b = Blast(p);
  else if (s == "rip") b = Rip(p);
  else if (s == "chime") b = Chime(p);
  else if (s == "whoosh") b = Whoosh(p);
  else if (s == "hum") b = Hum(p, false);
  else if (s == "buzz") b = Hum(p, true);
  else if (s == "jingle") b = Jingle(p);
  else if (s == "sting") b = Sting(p);
  else {
    if (error) *error = "unknown sound style " + s;
    return false;
  }
  // Normalise to a peak of 0.85 over both channels and keep the frames, left first.
  double peak = 1e-9;
  // Starting above zero keeps the division below defined for a silent buffer.
  for (size_t i = 0; i < b.size(); ++i) peak = std::max({peak, std::abs(b.l[i]), std::abs(b.r[i])});
  // One scale for both channels keeps the panning as it was made. The loudest sample lands near
  // 27852, so the gains in the styles set only the balance within a sound, not its final loudness.
  const double scale = 0.85 / peak * 32767;
  auto sample = [scale](double v) { return static_cast<int16_t>(std::clamp(std::lround(v * scale), -32767l, 32767l)); };
  samples->resize(b.size() * kSynthChannels);
  for (size_t i = 0; i < b.size(); ++i) {
    (*samples)[i * 2] = sample(b.l[i]);
    (*samples)[i * 2 + 1] = sample(b.r[i]);
  }
  return true;
}

}  // namespace gamegen
