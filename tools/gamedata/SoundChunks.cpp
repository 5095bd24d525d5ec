/*
 * Packs sounds into the game data's sound, group and audio chunks, builds the separate files of
 * further audio groups, makes small PCM waves and measures how long a sound lasts. Manifest lines
 * are collected one at a time into lists of sounds and groups, and Finish then writes everything
 * at once. Sounds refer to groups and data blocks by position, so the order of the lines decides
 * the indices and missing entries must keep their place.
 */
#include "tools/gamedata/SoundChunks.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zrpack {

namespace {
// Low byte first, whatever the byte order of the machine.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutTag(std::vector<uint8_t>& out, const char* t) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(t[i]));
}
}  // namespace

// A chunk is added only when its list has entries. An empty sound or missing block keeps its
// reserved slot without a record, so the indices after it do not shift.
void AddSoundChunks(GameDataWriter& w, const std::vector<SoundDesc>& sounds,
                    const std::vector<std::optional<std::string>>& groups,
                    const std::vector<std::optional<std::vector<uint8_t>>>& group0Blocks) {
  if (!sounds.empty()) {
    ChunkBuffer& sond = w.AddChunk(Tag("SOND"));
    std::vector<uint32_t> slots = sond.ReserveList(sounds.size());
    for (size_t i = 0; i < sounds.size(); ++i) {
      const SoundDesc& s = sounds[i];
      if (s.empty) continue;
      sond.PatchRef(slots[i], sond.Here());
      sond.Text(s.name);
      sond.U32(s.kind);
      sond.U32(0);
      // Only kind 100 names an external file; the other kinds pass no text here and find their
      // bytes through group and dataIndex.
      sond.Text(s.kind == 100 ? std::optional<std::string>(s.file) : std::nullopt);
      sond.U32(0);
      sond.F32(s.gain);
      sond.F32(1.0f);
      sond.U32(s.group);
      sond.U32(s.dataIndex);
      sond.F32(s.duration);
    }
  }
  if (!groups.empty()) {
    ChunkBuffer& agrp = w.AddChunk(Tag("AGRP"));
    std::vector<uint32_t> slots = agrp.ReserveList(groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
      if (!groups[i]) continue;
      agrp.PatchRef(slots[i], agrp.Here());
      agrp.Text(*groups[i]);
    }
  }
  if (!group0Blocks.empty()) {
    ChunkBuffer& audo = w.AddChunk(Tag("AUDO"));
    std::vector<uint32_t> slots = audo.ReserveList(group0Blocks.size());
    for (size_t i = 0; i < group0Blocks.size(); ++i) {
      if (!group0Blocks[i]) continue;
      // Alignment has to come before the reference is patched, so that the offset points at the
      // length word and not at padding.
      audo.Align(4);
      audo.PatchRef(slots[i], audo.Here());
      audo.U32(uint32_t(group0Blocks[i]->size()));
      audo.Bytes(group0Blocks[i]->data(), group0Blocks[i]->size());
    }
  }
}

// The result has a FORM header around a single AUDO chunk: the block count, a table of offsets
// from the start of the file, then each block as a length word and its bytes. Missing blocks keep
// offset 0.
std::vector<uint8_t> BuildAudioGroupFile(const std::vector<std::optional<std::vector<uint8_t>>>& blocks) {
  std::vector<uint8_t> out;
  PutTag(out, "FORM");
  Put32(out, 0);  // patched below
  PutTag(out, "AUDO");
  Put32(out, 0);  // chunk size, patched below
  Put32(out, uint32_t(blocks.size()));
  const size_t table = out.size();
  for (size_t i = 0; i < blocks.size(); ++i) Put32(out, 0);
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (!blocks[i]) continue;
    while (out.size() % 4) out.push_back(0);
    const uint32_t at = uint32_t(out.size());
    // The slot is found from the start of the buffer each time, because appending blocks may move
    // it. The copy uses the machine's byte order, so it agrees with Put32 on little-endian
    // machines.
    std::memcpy(out.data() + table + 4 * i, &at, 4);
    Put32(out, uint32_t(blocks[i]->size()));
    out.insert(out.end(), blocks[i]->begin(), blocks[i]->end());
  }
  // Each size leaves out everything up to and including its own field. One block of 5 bytes makes
  // a file of 33 bytes, so the form size is 25 and the chunk size 17.
  const uint32_t form = uint32_t(out.size() - 8), chunk = uint32_t(out.size() - 16);
  std::memcpy(out.data() + 4, &form, 4);
  std::memcpy(out.data() + 12, &chunk, 4);
  return out;
}

// Writes 16-bit PCM. With more than one channel the samples must already be interleaved.
std::vector<uint8_t> MakeWave(const std::vector<int16_t>& samples, uint32_t rate, uint16_t channels) {
  std::vector<uint8_t> out;
  const uint32_t bytes = uint32_t(samples.size() * 2);
  PutTag(out, "RIFF");
  // The 36 is what follows this field before the samples: 4 for WAVE, 24 for the format chunk and
  // 8 for the data header.
  Put32(out, 36 + bytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, channels);
  Put32(out, rate);
  Put32(out, rate * channels * 2);
  Put16(out, uint16_t(channels * 2));
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, bytes);
  for (int16_t s : samples) Put16(out, uint16_t(s));
  return out;
}

// Reads the length in seconds from the container's headers without decoding any audio; -1 means
// the format is not recognised or has no usable rate. The helper yields 0 for a word that would
// run past the end.
float SoundDurationOf(const std::vector<uint8_t>& v) {
  auto u32 = [&](size_t at) {
    uint32_t x = 0;
    if (at + 4 <= v.size()) std::memcpy(&x, &v[at], 4);
    return x;
  };
  if (v.size() >= 12 && std::memcmp(v.data(), "RIFF", 4) == 0 && std::memcmp(&v[8], "WAVE", 4) == 0) {
    uint32_t byteRate = 0, dataSize = 0;
    for (size_t at = 12; at + 8 <= v.size();) {
      const uint32_t size = u32(at + 4);
      // The byte rate lies 8 bytes into the format chunk's body, after its 8 byte header.
      if (std::memcmp(&v[at], "fmt ", 4) == 0) byteRate = u32(at + 16);
      if (std::memcmp(&v[at], "data", 4) == 0) dataSize = size;
      // RIFF chunks are padded to an even length that the size does not count: a size of 5 moves
      // on by 14.
      at += 8 + size + (size & 1);
    }
    return byteRate ? float(double(dataSize) / byteRate) : -1.0f;
  }
  if (v.size() >= 27 && std::memcmp(v.data(), "OggS", 4) == 0) {
    // The identification header: the first packet of the first page.
    const size_t body = 27 + size_t(v[26]);
    if (body + 16 > v.size() || v[body] != 1 || std::memcmp(&v[body + 1], "vorbis", 6) != 0) return -1.0f;
    const uint32_t rate = u32(body + 12);
    int64_t granule = 0;
    for (size_t at = 0; at + 27 <= v.size();) {
      if (std::memcmp(&v[at], "OggS", 4) != 0) break;
      int64_t g;
      std::memcpy(&g, &v[at + 6], 8);
      // The granule position counts samples up to the end of the page, so the last positive one is
      // the total. At 44100 Hz, 88200 gives 2 seconds.
      if (g > 0) granule = g;
      size_t len = 27 + v[at + 26];
      if (at + len > v.size()) break;
      // A page is its 27 byte header, the segment table and the sum of the sizes in that table;
      // the check above makes sure the table lies within the data.
      for (size_t i = 0; i < v[at + 26]; ++i) len += v[at + 27 + i];
      at += len;
    }
    return rate ? float(double(granule) / rate) : -1.0f;
  }
  return -1.0f;
}

bool SoundManifest::Handles(const std::string& kind) {
  return kind == "sound" || kind == "audio-group" || kind == "empty-sound";
}

bool SoundManifest::AddLine(const std::vector<std::string>& t, const std::string& folder, std::string* error) {
  auto path = [&](const std::string& f) { return folder.empty() || f.front() == '/' ? f : folder + "/" + f; };
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<std::string> args;
  for (size_t i = 1; i < t.size(); ++i) {
    // Splitting at the first equals sign lets a value contain more of them, but a name or file
    // containing one is taken as an attribute.
    const size_t eq = t[i].find('=');
    if (eq == std::string::npos) args.push_back(t[i]);
    else attrs.emplace_back(t[i].substr(0, eq), t[i].substr(eq + 1));
  }
  if (t[0] == "empty-sound") {
    SoundDesc s;
    s.empty = true;
    m_sounds.push_back(s);
    return true;
  }
  if (t[0] == "audio-group") {
    if (args.size() != 1) return *error = "audio-group: a name is needed", false;
    Group g{args[0], folder, {}};
    for (auto& [k, v] : attrs) {
      if (k != "out") return *error = "audio-group: unknown attribute " + k, false;
      g.out = path(v);
    }
    m_groups.push_back(g);
    return true;
  }
  if (args.size() != 2) return *error = "sound: a name and a file are needed", false;
  // A sound before any audio-group line creates the default group as number 0, so a group declared
  // later becomes number 1.
  if (m_groups.empty()) m_groups.push_back(Group{"audiogroup_default", folder, {}});
  SoundDesc s;
  s.name = args[0];
  // A sound joins the latest group declared so far unless group= says otherwise, and that number
  // must belong to a group already declared.
  s.group = uint32_t(m_groups.size() - 1);
  bool hasKind = false, hasDuration = false;
  for (auto& [k, v] : attrs) {
    char* end = nullptr;
    if (k == "group") {
      s.group = uint32_t(std::strtoul(v.c_str(), &end, 0));
    } else if (k == "kind") {
      s.kind = uint32_t(std::strtoul(v.c_str(), &end, 0));
      hasKind = true;
    } else if (k == "gain") {
      s.gain = std::strtof(v.c_str(), &end);
    } else if (k == "duration") {
      s.duration = std::strtof(v.c_str(), &end);
      hasDuration = true;
    } else {
      return *error = "sound: unknown attribute " + k, false;
    }
    // Characters left after the number are refused, so gain=1.5x fails.
    if (end == nullptr || *end != 0) return *error = "sound: bad number " + v, false;
  }
  if (s.group >= m_groups.size()) return *error = "sound " + s.name + ": no audio group " + std::to_string(s.group), false;
  std::ifstream in(path(args[1]), std::ios::binary);
  if (!in) return *error = "sound " + s.name + ": cannot read " + path(args[1]), false;
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const float length = SoundDurationOf(data);
  // This must come before the comparison below: a length of zero or more proves that the data
  // holds at least the 12 bytes of a header.
  if (length < 0) return *error = "sound " + s.name + ": " + args[1] + " is neither WAVE nor Ogg Vorbis", false;
  const bool ogg = std::memcmp(data.data(), "OggS", 4) == 0;
  if (!hasKind) s.kind = ogg ? 102 : 101;
  if (!hasDuration) s.duration = length;
  if (s.kind == 100) {
    s.file = args[1];
  } else {
    Group& g = m_groups[s.group];
    // The index counts within the sound's own group and is taken before the block is appended, so
    // a group's first sound gets 0.
    s.dataIndex = uint32_t(g.blocks.size());
    g.blocks.push_back(std::move(data));
  }
  m_sounds.push_back(s);
  return true;
}

// Group 0 goes into the game data itself, and each later group into its own audiogroupN.dat, where
// N is its position. Without any sounds or groups nothing is written and the result is true.
bool SoundManifest::Finish(GameDataWriter& w, std::string* error) {
  if (m_sounds.empty() && m_groups.empty()) return true;
  std::vector<std::optional<std::string>> names;
  for (const Group& g : m_groups) names.push_back(g.name);
  AddSoundChunks(w, m_sounds, names, m_groups.empty() ? decltype(Group::blocks){} : m_groups[0].blocks);
  for (size_t i = 1; i < m_groups.size(); ++i) {
    const std::string file = (m_groups[i].out.empty() ? std::string() : m_groups[i].out + "/") + "audiogroup" +
                             std::to_string(i) + ".dat";
    const std::vector<uint8_t> bytes = BuildAudioGroupFile(m_groups[i].blocks);
    std::ofstream out(file, std::ios::binary);
    if (!out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size())))
      return *error = "cannot write " + file, false;
  }
  return true;
}

}  // namespace zrpack
