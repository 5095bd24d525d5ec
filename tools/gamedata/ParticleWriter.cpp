// The PSEM and PSYS chunk writers and their manifest lines.
#include "tools/gamedata/ParticleWriter.h"

#include <cstdlib>
#include <sstream>

namespace zrpack {

// Fills one chunk with a slot list and then the emitter records, each slot patched to where its
// record starts. The fields carry no tags, so their order here is the format: adding, dropping or
// swapping a write shifts everything after it. Unlike the object writer, nothing here depends on
// the data version.
void BuildParticleEmitterChunk(ChunkBuffer& out, const std::vector<ParticleEmitterDesc>& emitters) {
  out.U32(0);  // not read by the runner
  std::vector<uint32_t> slots = out.ReserveList(emitters.size());
  for (size_t i = 0; i < emitters.size(); ++i) {
    const ParticleEmitterDesc& e = emitters[i];
    // An absent emitter keeps its slot but gets no record, so the slot stays 0 and later emitters
    // keep their index.
    if (e.absent) continue;
    // Patched before the name is written, because Here() must still be the record's first word.
    out.PatchRef(slots[i], out.Here());
    out.Text(e.name);
    out.U32(e.enabled ? 1 : 0);
    out.I32(e.mode);
    out.F32(e.number);
    out.U32(e.relative ? 1 : 0);
    out.F32(e.delayMin);
    out.F32(e.delayMax);
    out.I32(e.delayUnit);
    out.F32(e.intervalMin);
    out.F32(e.intervalMax);
    out.I32(e.intervalUnit);
    out.I32(e.distribution);
    out.I32(e.shape);
    out.F32(e.regionX);
    out.F32(e.regionY);
    out.F32(e.regionWidth);
    out.F32(e.regionHeight);
    // The word still has to be written, or the sprite and all fields after it would move up by
    // four bytes.
    out.U32(0);  // not read
    out.I32(e.sprite);
    out.I32(e.particleShape);
    out.F32(e.frame);
    out.U32(e.animate ? 1 : 0);
    out.U32(e.stretch ? 1 : 0);
    out.U32(e.randomFrame ? 1 : 0);
    for (uint32_t c : e.colour) out.U32(c);
    out.U32(e.additive ? 1 : 0);
    out.F32(e.lifeMin);
    out.F32(e.lifeMax);
    out.F32(e.xscale);
    out.F32(e.yscale);
    // The record groups X and Y by property (both ranges, both increments, both wiggles), while
    // the manifest keys size-x and size-y give one axis at a time. The list compiles only while
    // every entry is a float.
    for (float f : {e.sizeXMin, e.sizeXMax, e.sizeYMin, e.sizeYMax, e.sizeXIncr, e.sizeYIncr, e.sizeXWiggle,
                    e.sizeYWiggle, e.speedMin, e.speedMax, e.speedIncr, e.speedWiggle, e.gravAmount, e.gravDir,
                    e.dirMin, e.dirMax, e.dirIncr, e.dirWiggle, e.angMin, e.angMax, e.angIncr, e.angWiggle})
      out.F32(f);
    out.U32(e.angRelative ? 1 : 0);
    out.I32(e.deathType);
    out.I32(e.deathNumber);
    out.I32(e.stepType);
    out.I32(e.stepNumber);
  }
}

// Works like the emitter chunk: one slot per system, 0 for an absent one, and untagged fields in
// fixed order.
void BuildParticleSystemChunk(ChunkBuffer& out, const std::vector<ParticleSystemDesc>& systems) {
  out.U32(0);
  std::vector<uint32_t> slots = out.ReserveList(systems.size());
  for (size_t i = 0; i < systems.size(); ++i) {
    const ParticleSystemDesc& s = systems[i];
    if (s.absent) continue;
    out.PatchRef(slots[i], out.Here());
    out.Text(s.name);
    out.I32(s.xorigin);
    out.I32(s.yorigin);
    out.I32(s.drawOrder);
    out.U32(s.globalSpace ? 1 : 0);
    // The count comes before the emitter indices, so a system without emitters ends in a single 0.
    out.I32(static_cast<int32_t>(s.emitters.size()));
    for (int32_t e : s.emitters) out.I32(e);
  }
}

void AddParticles(GameDataWriter& writer, const std::vector<ParticleEmitterDesc>& emitters,
                  const std::vector<ParticleSystemDesc>& systems) {
  BuildParticleEmitterChunk(writer.AddChunk(Tag("PSEM")), emitters);
  BuildParticleSystemChunk(writer.AddChunk(Tag("PSYS")), systems);
}

namespace {

// Parses a comma-separated list into doubles and checks its length; a want of 0 accepts any number
// of values, including none. "1,,2" fails on the empty item, but "1,2," passes as two values
// because getline yields nothing after the last comma.
bool Numbers(const std::string& text, size_t want, std::vector<double>* out, std::string* error) {
  out->clear();
  std::stringstream ss(text);
  std::string t;
  while (std::getline(ss, t, ',')) {
    char* end = nullptr;
    // Values with a 0x prefix are read as integers. A double holds whole numbers exactly up to
    // 2^53, so a 32-bit colour such as 0xFFFFFFFF comes through unchanged.
    const double v = t.rfind("0x", 0) == 0 ? static_cast<double>(std::strtoull(t.c_str(), &end, 16))
                                           : std::strtod(t.c_str(), &end);
    // The empty test is needed because strtod on an empty string also leaves end at the
    // terminator, which would look like a full parse.
    if (t.empty() || end == nullptr || *end != '\0') {
      *error = "not a number: " + t;
      return false;
    }
    out->push_back(v);
  }
  if (want != 0 && out->size() != want) {
    *error = "expected " + std::to_string(want) + " numbers in " + text;
    return false;
  }
  return true;
}

// Applies one key=value pair to the emitter. The table gives the number of values a key takes and
// the chain below stores them, so a new key needs both: without a row it is rejected as unknown,
// without a branch it is accepted and has no effect. A repeated key overwrites the earlier value.
bool EmitterKey(ParticleEmitterDesc& e, const std::string& key, const std::string& value, std::string* error) {
  std::vector<double> v;
  auto f = [&](size_t k) { return static_cast<float>(v[k]); };
  // Fractions are cut towards zero, so 2.9 becomes 2.
  auto n = [&](size_t k) { return static_cast<int32_t>(v[k]); };
  struct Row {
    const char* key;
    size_t count;
  };
  static const Row rows[] = {{"enabled", 1}, {"mode", 1}, {"number", 1}, {"relative", 1}, {"delay", 3},
                             {"interval", 3}, {"distribution", 1}, {"region-shape", 1}, {"region", 4},
                             {"sprite", 1}, {"shape", 1}, {"frame", 1}, {"animate", 1}, {"stretch", 1},
                             {"random", 1}, {"colours", 3}, {"additive", 1}, {"life", 2}, {"scale", 2},
                             {"size-x", 4}, {"size-y", 4}, {"speed", 4}, {"gravity", 2}, {"direction", 4},
                             {"orientation", 4}, {"relative-angle", 1}, {"death", 2}, {"step", 2}};
  const Row* row = nullptr;
  for (const Row& r : rows)
    if (key == r.key) row = &r;
  if (row == nullptr) {
    *error = "unknown particle-emitter key " + key;
    return false;
  }
  // Once this passes, v holds exactly row->count values, which is what lets the branches index it
  // without checks. For example delay=1,5,0 sets delayMin 1, delayMax 5 and delayUnit 0.
  if (!Numbers(value, row->count, &v, error)) return false;
  if (key == "enabled") e.enabled = v[0] != 0;
  else if (key == "mode") e.mode = n(0);
  else if (key == "number") e.number = f(0);
  else if (key == "relative") e.relative = v[0] != 0;
  else if (key == "delay") e.delayMin = f(0), e.delayMax = f(1), e.delayUnit = n(2);
  else if (key == "interval") e.intervalMin = f(0), e.intervalMax = f(1), e.intervalUnit = n(2);
  else if (key == "distribution") e.distribution = n(0);
  else if (key == "region-shape") e.shape = n(0);
  else if (key == "region") e.regionX = f(0), e.regionY = f(1), e.regionWidth = f(2), e.regionHeight = f(3);
  else if (key == "sprite") e.sprite = n(0);
  else if (key == "shape") e.particleShape = n(0);
  else if (key == "frame") e.frame = f(0);
  else if (key == "animate") e.animate = v[0] != 0;
  else if (key == "stretch") e.stretch = v[0] != 0;
  else if (key == "random") e.randomFrame = v[0] != 0;
  else if (key == "colours")
    for (int k = 0; k < 3; ++k) e.colour[k] = static_cast<uint32_t>(v[k]);
  else if (key == "additive") e.additive = v[0] != 0;
  else if (key == "life") e.lifeMin = f(0), e.lifeMax = f(1);
  else if (key == "scale") e.xscale = f(0), e.yscale = f(1);
  else if (key == "size-x") e.sizeXMin = f(0), e.sizeXMax = f(1), e.sizeXIncr = f(2), e.sizeXWiggle = f(3);
  else if (key == "size-y") e.sizeYMin = f(0), e.sizeYMax = f(1), e.sizeYIncr = f(2), e.sizeYWiggle = f(3);
  else if (key == "speed") e.speedMin = f(0), e.speedMax = f(1), e.speedIncr = f(2), e.speedWiggle = f(3);
  else if (key == "gravity") e.gravAmount = f(0), e.gravDir = f(1);
  else if (key == "direction") e.dirMin = f(0), e.dirMax = f(1), e.dirIncr = f(2), e.dirWiggle = f(3);
  else if (key == "orientation") e.angMin = f(0), e.angMax = f(1), e.angIncr = f(2), e.angWiggle = f(3);
  else if (key == "relative-angle") e.angRelative = v[0] != 0;
  else if (key == "death") e.deathNumber = n(0), e.deathType = n(1);
  else if (key == "step") e.stepNumber = n(0), e.stepType = n(1);
  return true;
}

// Splits at the first '=', so the value may itself contain one. An empty key or value passes here
// and is left to the later checks.
bool SplitKey(const std::string& token, std::string* key, std::string* value, std::string* error) {
  const size_t eq = token.find('=');
  if (eq == std::string::npos) {
    *error = "expected key=value, got " + token;
    return false;
  }
  *key = token.substr(0, eq);
  *value = token.substr(eq + 1);
  return true;
}

}  // namespace

bool ParticleManifest_IsLine(const std::string& kind) {
  return kind == "particle-emitter" || kind == "empty-particle-emitter" || kind == "particle-system" ||
         kind == "empty-particle-system";
}

// Parses one line and appends one description to the matching list, so line order decides the
// index. The tokens must not be empty, and the kind should have passed ParticleManifest_IsLine,
// since anything not matched earlier is treated as a particle system.
bool ParticleManifest_ParseLine(const std::vector<std::string>& tokens, std::vector<ParticleEmitterDesc>* emitters,
                                std::vector<ParticleSystemDesc>* systems, std::string* error) {
  const std::string& kind = tokens[0];
  // The two empty kinds come before the name check because they take no name; further tokens on
  // such a line are ignored.
  if (kind == "empty-particle-emitter") {
    ParticleEmitterDesc e;
    e.absent = true;
    emitters->push_back(e);
    return true;
  }
  if (kind == "empty-particle-system") {
    ParticleSystemDesc s;
    s.absent = true;
    systems->push_back(s);
    return true;
  }
  if (tokens.size() < 2) {
    *error = kind + " needs a name";
    return false;
  }
  std::string key, value;
  std::vector<double> v;
  if (kind == "particle-emitter") {
    ParticleEmitterDesc e;
    e.name = tokens[1];
    for (size_t k = 2; k < tokens.size(); ++k) {
      if (!SplitKey(tokens[k], &key, &value, error) || !EmitterKey(e, key, value, error)) return false;
    }
    // Appended only after all keys have parsed, so a failing line leaves the list as it was.
    emitters->push_back(e);
    return true;
  }
  ParticleSystemDesc s;
  s.name = tokens[1];
  for (size_t k = 2; k < tokens.size(); ++k) {
    if (!SplitKey(tokens[k], &key, &value, error)) return false;
    if (key == "origin") {
      if (!Numbers(value, 2, &v, error)) return false;
      s.xorigin = static_cast<int32_t>(v[0]);
      s.yorigin = static_cast<int32_t>(v[1]);
    } else if (key == "draw-order") {
      if (!Numbers(value, 1, &v, error)) return false;
      s.drawOrder = static_cast<int32_t>(v[0]);
    } else if (key == "global") {
      if (!Numbers(value, 1, &v, error)) return false;
      s.globalSpace = v[0] != 0;
    } else if (key == "emitters") {
      if (!Numbers(value, 0, &v, error)) return false;
      // This key appends where the others overwrite: emitters=1,2 followed by emitters=3 gives 1,
      // 2, 3. An empty value adds nothing and is no error.
      for (double d : v) s.emitters.push_back(static_cast<int32_t>(d));
    } else {
      *error = "unknown particle-system key " + key;
      return false;
    }
  }
  systems->push_back(s);
  return true;
}

}  // namespace zrpack
