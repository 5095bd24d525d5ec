// The world chunks of the writer: OPTN, PATH, TMLN, LANG and TAGS.
#include "tools/gamedata/WorldChunks.h"

#include <cerrno>
#include <cstdlib>
#include <map>

#include "tools/gamedata/ManifestLine.h"

namespace zrpack {

// Gathers manifest lines about options, paths, time lines, languages and tags, and writes each
// group as a chunk of its own. WorldManifest::AddLine parses one line at a time into descriptions
// held by the object, and some lines extend what earlier ones began, so line order matters. Finish
// then hands each group that has content to its Add function. Where a chunk holds a list of
// records, the Add function reserves the slots first and patches each with the position of its
// record just before writing it.
void AddOptions(GameDataWriter& w, const OptionsDesc& o) {
  ChunkBuffer& c = w.AddChunk(Tag("OPTN"));
  // The unversioned form is a fixed run of zeros; flags, window colour and constants are not
  // written.
  if (!o.versioned) {
    c.U32(0);
    c.Zeros(56);
    return;
  }
  // The first word tells the two layouts apart: -1 here, 0 in the unversioned form.
  c.I32(-1);
  c.I32(o.version);
  c.U64(o.flags);
  c.U32(0);
  c.U32(o.windowColour);
  c.Zeros(36);
  c.I32(static_cast<int32_t>(o.constants.size()));
  for (const auto& [name, value] : o.constants) {
    c.Text(name);
    c.Text(value);
  }
}

void AddPaths(GameDataWriter& w, const std::vector<PathDesc>& paths) {
  ChunkBuffer& c = w.AddChunk(Tag("PATH"));
  const std::vector<uint32_t> slots = c.ReserveList(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    const PathDesc& p = paths[i];
    // An unnamed path keeps its slot but gets no record, so later paths keep their index: in A,
    // empty, B the last one still patches slot 2.
    if (!p.name) continue;
    c.PatchRef(slots[i], c.Here());
    c.Text(*p.name);
    c.U32(p.kind);
    c.U32(p.closed ? 1 : 0);
    c.U32(p.precision);
    c.I32(static_cast<int32_t>(p.points.size()));
    for (const PathPointDesc& pt : p.points) {
      c.F32(pt.x);
      c.F32(pt.y);
      c.F32(pt.speed);
    }
  }
}

void AddTimeLines(GameDataWriter& w, const std::vector<TimeLineDesc>& timelines) {
  ChunkBuffer& c = w.AddChunk(Tag("TMLN"));
  const std::vector<uint32_t> slots = c.ReserveList(timelines.size());
  for (size_t i = 0; i < timelines.size(); ++i) {
    const TimeLineDesc& t = timelines[i];
    // As with paths, an unnamed time line holds its index without a record.
    if (!t.name) continue;
    c.PatchRef(slots[i], c.Here());
    c.Text(*t.name);
    c.I32(static_cast<int32_t>(t.moments.size()));
    std::vector<uint32_t> eventSlots;
    for (const MomentDesc& m : t.moments) {
      c.I32(m.time);
      // The event records are not written yet, so their slots are kept for the second loop. This
      // keeps the time and slot pairs of all moments together, right after the count.
      eventSlots.push_back(c.Reserve());
    }
    // Each moment's event record, as an object event's: sub-type, one action
    // whose code index lies at +32.
    for (size_t k = 0; k < t.moments.size(); ++k) {
      c.PatchRef(eventSlots[k], c.Here());
      c.I32(t.moments[k].time);
      const std::vector<uint32_t> actionSlots = c.ReserveList(1);
      // Taken before the zeros, so that the code index lies 32 bytes from the start of the action.
      c.PatchRef(actionSlots[0], c.Here());
      c.Zeros(32);
      c.I32(t.moments[k].codeIndex);
      c.U32(0);
    }
  }
}

void AddLanguages(GameDataWriter& w, const LanguagesDesc& l) {
  ChunkBuffer& c = w.AddChunk(Tag("LANG"));
  c.U32(1);
  c.I32(static_cast<int32_t>(l.languages.size()));
  c.I32(static_cast<int32_t>(l.keys.size()));
  for (const std::string& k : l.keys) c.Text(k);
  for (const LanguageDesc& lang : l.languages) {
    c.Text(lang.name);
    c.Text(lang.region);
    // Writes exactly one text per key, because a language stores no count of its own. With three
    // keys and two texts the third is written as null; texts beyond the last key are left out.
    for (size_t k = 0; k < l.keys.size(); ++k) c.Text(k < lang.texts.size() ? lang.texts[k] : std::nullopt);
  }
}

void AddTags(GameDataWriter& w, const TagsDesc& t) {
  ChunkBuffer& c = w.AddChunk(Tag("TAGS"));
  c.U32(t.version);
  c.U32(static_cast<uint32_t>(t.tags.size()));
  for (const std::string& name : t.tags) c.Text(name);
  const std::vector<uint32_t> slots = c.ReserveList(t.assets.size());
  for (size_t i = 0; i < t.assets.size(); ++i) {
    const AssetTagsDesc& a = t.assets[i];
    c.PatchRef(slots[i], c.Here());
    // The type takes the top 8 bits and the index the low 24: type 2 with index 5 gives
    // 0x02000005.
    c.U32((a.index & 0xFFFFFFu) | (a.type << 24));
    c.I32(static_cast<int32_t>(a.tags.size()));
    // An asset's tags are written as names, not as positions in the list above.
    for (const std::string& name : a.tags) c.Text(name);
  }
}

namespace {

using LineError = ManifestLineError;

unsigned long long UInt(const std::string& s, const char* what) {
  // strtoull sets errno on overflow but never clears it, so an old error would otherwise reject a
  // good number.
  errno = 0;
  char* end = nullptr;
  // Base 0 takes the base from the prefix: "0x10" is 16, "10" is 10 and "010" is 8.
  const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  // An empty string would parse as 0 and "12x" as 12; both are rejected here.
  if (s.empty() || errno != 0 || *end != '\0') throw LineError{std::string("bad number for ") + what + ": " + s};
  return v;
}

// key=value attributes after the first `first` tokens.
std::map<std::string, std::string> Attrs(const std::vector<std::string>& toks, size_t first,
                                         std::initializer_list<const char*> allowed) {
  std::map<std::string, std::string> out;
  for (size_t i = first; i < toks.size(); ++i) {
    // Splits at the first '=', so a value may contain more of them. A key given twice keeps its
    // last value.
    const size_t eq = toks[i].find('=');
    if (eq == std::string::npos) throw LineError{"unexpected " + toks[i]};
    const std::string key = toks[i].substr(0, eq);
    bool ok = false;
    for (const char* a : allowed) ok = ok || key == a;
    if (!ok) throw LineError{"unknown attribute " + key};
    out[key] = toks[i].substr(eq + 1);
  }
  return out;
}

// The result refers into toks and is valid only as long as that vector is unchanged.
const std::string& Arg(const std::vector<std::string>& toks, size_t i, const char* what) {
  if (i >= toks.size()) throw LineError{std::string("missing ") + what};
  return toks[i];
}

}  // namespace

// Names the same kinds as the branches of AddLine; a new kind needs an entry in both.
bool WorldManifest::Handles(const std::string& k) {
  return k == "options" || k == "options-constant" || k == "path" || k == "empty-path" || k == "timeline" ||
         k == "moment" || k == "empty-timeline" || k == "language" || k == "language-key" || k == "tag" ||
         k == "asset-tags";
}

bool WorldManifest::AddLine(const std::vector<std::string>& toks, std::string* error) {
  try {
    // The caller must pass at least the kind token: at() throws std::out_of_range on an empty
    // list, which the handler below does not catch.
    const std::string& k = toks.at(0);
    if (k == "options") {
      auto a = Attrs(toks, 1, {"flags", "window-colour"});
      // All options and options-constant lines share one description, so they may come in any
      // order and a later flag value replaces an earlier one.
      if (!m_options) m_options.emplace();
      if (a.count("flags")) m_options->flags = UInt(a["flags"], "flags");
      if (a.count("window-colour"))
        m_options->windowColour = static_cast<uint32_t>(UInt(a["window-colour"], "window-colour"));
    } else if (k == "options-constant") {
      if (toks.size() != 3) throw LineError{"options-constant takes a name and a value"};
      if (!m_options) m_options.emplace();
      m_options->constants.emplace_back(toks[1], toks[2]);
    } else if (k == "path") {
      // Built locally and stored only at the end of the branch, so a line that fails leaves
      // m_paths as it was.
      PathDesc p;
      p.name = Arg(toks, 1, "path name");
      auto a = Attrs(toks, 2, {"kind", "closed", "precision", "points"});
      if (a.count("kind")) p.kind = static_cast<uint32_t>(ManifestLine_Int(a["kind"], "kind"));
      if (a.count("closed")) p.closed = ManifestLine_Int(a["closed"], "closed") != 0;
      if (a.count("precision")) p.precision = static_cast<uint32_t>(ManifestLine_Int(a["precision"], "precision"));
      if (a.count("points")) {
        std::vector<float> v;
        const std::string& s = a["points"];
        size_t start = 0;
        // The <= lets a trailing comma, or an empty value, produce one last empty item instead of
        // being silently passed over.
        while (start <= s.size()) {
          const size_t comma = s.find(',', start);
          const size_t length = comma == std::string::npos ? std::string::npos : comma - start;
          v.push_back(ManifestLine_Float(s.substr(start, length), "points"));
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
        // "0,0,100,50,0,100" gives six values and so two points.
        if (v.size() % 3 != 0) throw LineError{"points come in threes: x, y, speed"};
        for (size_t i = 0; i < v.size(); i += 3) p.points.push_back({v[i], v[i + 1], v[i + 2]});
      }
      m_paths.push_back(p);
    } else if (k == "empty-path") {
      PathDesc p;
      // The missing name is what makes AddPaths leave the slot without a record.
      p.name.reset();
      m_paths.push_back(p);
    } else if (k == "timeline") {
      TimeLineDesc t;
      t.name = Arg(toks, 1, "time line name");
      // Called only for its check: with no attribute allowed, any further token is an error.
      Attrs(toks, 2, {});
      m_timelines.push_back(t);
    } else if (k == "empty-timeline") {
      TimeLineDesc t;
      t.name.reset();
      m_timelines.push_back(t);
    } else if (k == "moment") {
      // A moment joins the latest time line. After an empty one it is refused, since AddTimeLines
      // writes no record that could hold it.
      if (m_timelines.empty() || !m_timelines.back().name) throw LineError{"moment outside a time line"};
      MomentDesc m;
      m.time = static_cast<int32_t>(ManifestLine_Int(Arg(toks, 1, "moment time"), "moment time"));
      m.codeIndex = static_cast<int32_t>(ManifestLine_Int(Arg(toks, 2, "moment code"), "moment code"));
      if (toks.size() > 3) throw LineError{"moment takes a time and a code index"};
      m_timelines.back().moments.push_back(m);
    } else if (k == "language-key") {
      if (!m_languages) m_languages.emplace();
      m_languages->keys.push_back(Arg(toks, 1, "key"));
    } else if (k == "language") {
      if (!m_languages) m_languages.emplace();
      LanguageDesc l;
      l.name = Arg(toks, 1, "language name");
      l.region = Arg(toks, 2, "region");
      // Texts match keys by position. The pairing happens in AddLanguages, so key lines may come
      // before or after the language lines.
      for (size_t i = 3; i < toks.size(); ++i) l.texts.emplace_back(toks[i]);
      m_languages->languages.push_back(l);
    } else if (k == "tag") {
      if (!m_tags) m_tags.emplace();
      m_tags->tags.push_back(Arg(toks, 1, "tag name"));
    } else if (k == "asset-tags") {
      if (!m_tags) m_tags.emplace();
      AssetTagsDesc a;
      a.type = static_cast<uint32_t>(ManifestLine_Int(Arg(toks, 1, "asset type"), "asset type"));
      a.index = static_cast<uint32_t>(ManifestLine_Int(Arg(toks, 2, "asset index"), "asset index"));
      for (size_t i = 3; i < toks.size(); ++i) a.tags.push_back(toks[i]);
      m_tags->assets.push_back(a);
    } else {
      throw LineError{"unknown line kind " + k};
    }
  } catch (const LineError& e) {
    if (error != nullptr) *error = e.what;
    return false;
  }
  return true;
}

// Chunks go out in this fixed order whatever the order of the lines. One tag or language-key line
// is enough for its chunk, even if the other list in it is empty, and an empty-path line alone
// still yields a PATH chunk.
void WorldManifest::Finish(GameDataWriter& w) const {
  if (m_options) AddOptions(w, *m_options);
  if (!m_paths.empty()) AddPaths(w, m_paths);
  if (!m_timelines.empty()) AddTimeLines(w, m_timelines);
  if (m_languages) AddLanguages(w, *m_languages);
  if (m_tags) AddTags(w, *m_tags);
}

}  // namespace zrpack
