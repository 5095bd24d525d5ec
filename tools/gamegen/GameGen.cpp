// The game's data generator (see GameGen.h).
#include <algorithm>
#include "tools/gamegen/GameGen.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "DU_Vodire/Files/Script/Script_Link.h"
#include "DU_Vodire/Files/Support/UTF8.h"
#include "tools/gamedata/FontWriter.h"
#include "tools/gamedata/BackgroundWriter.h"
#include "tools/gamedata/GameDataWriter.h"
#include "tools/gamedata/Manifest.h"
#include "tools/gamedata/ParticleWriter.h"
#include "tools/gamedata/SequenceWriter.h"
#include "tools/gamedata/SoundChunks.h"
#include "tools/gamedata/TextureChunks.h"
#include "tools/gamedata/WorldChunks.h"
#include "tools/gamegen/Art.h"
#include "tools/gamegen/Csv.h"
#include "tools/gamegen/Synth.h"

namespace fs = std::filesystem;

namespace gamegen {

namespace {

// Turns the game's manifest and the list of compiled functions into one flat manifest for the
// packer, then packs that into data.win. Expansion reads the lines with their includes, gives each
// resource an index by its order within its kind, checks the compiled functions and required
// resources against those indices, and then writes the lines out with names replaced by numbers
// and generated pictures and sounds filled in. That order is binding: checks and output look up
// names that collecting has recorded. Problems found on the way are thrown as Fail, whose text is
// the whole message, and Guarded turns them into false at the entry points.
struct Fail {
  std::string what;
};

// One manifest line with where it came from.
struct SourceLine {
  std::vector<std::string> tokens;
  std::string where;   // "file:line"
  std::string folder;  // the folder of its file
};

std::vector<std::string> Tokenize(const std::string& line, const std::string& where) {
  std::vector<std::string> out;
  if (!zrpack::TokenizeManifestLine(line, &out)) throw Fail{where + ": unterminated quote"};
  return out;
}

// Binary mode keeps the bytes as they are, line endings included; Build relies on this when it
// copies the localisation table.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Fail{"cannot read " + path};
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Recurses at the include line itself, so the included lines land exactly where the include
// stands. Resource indices follow line order, so moving an include renumbers the resources after
// it.
void ReadManifest(const std::string& path, std::vector<SourceLine>* out, std::set<std::string>* seen) {
  // The canonical form makes different spellings of one path compare equal. Names are never taken
  // out of the set, so a file that includes itself, directly or through others, is refused instead
  // of recursing without end.
  const std::string canonical = fs::weakly_canonical(path).string();
  if (!seen->insert(canonical).second) throw Fail{path + ": included twice"};
  std::istringstream in(ReadFile(path));
  const std::string folder = fs::path(path).parent_path().string();
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    const std::string where = path + ":" + std::to_string(lineNo);
    std::vector<std::string> toks = Tokenize(raw, where);
    if (toks.empty() || toks[0][0] == '#') continue;
    if (toks[0] == "include") {
      if (toks.size() != 2) throw Fail{where + ": include takes one file"};
      // The name is taken from the including file's folder, not the working directory; an absolute
      // name replaces the folder.
      ReadManifest((fs::path(folder) / toks[1]).string(), out, seen);
      continue;
    }
    // After merging, the file a line came from can no longer be told from its position, so its
    // place (for messages) and folder (for relative file names) travel with it.
    out->push_back(SourceLine{std::move(toks), where, folder});
  }
}

// Re-quotes a token for the packer's tokenizer.
std::string Quote(const std::string& t) {
  // An empty token has to be quoted too, or it would vanish from the line and shift the arguments
  // after it.
  if (!t.empty() && t.find_first_of(" \t") == std::string::npos) return t;
  return "\"" + t + "\"";
}

// The resource kind a line kind adds an index to ("" for none).
std::string KindOf(const std::string& k) {
  // Line kinds that return the same word share one numbering: an empty-sound line takes up a sound
  // index, and an fx-filter line takes up a shader index.
  if (k == "sprite") return "sprite";
  if (k == "sound" || k == "empty-sound") return "sound";
  if (k == "font") return "font";
  if (k == "shader" || k == "fx-filter") return "shader";
  if (k == "object" || k == "empty-object") return "object";
  if (k == "room") return "room";
  if (k == "audio-group") return "audio-group";
  if (k == "path" || k == "empty-path") return "path";
  if (k == "timeline" || k == "empty-timeline") return "timeline";
  if (k == "background") return "background";
  if (k == "particle-system" || k == "empty-particle-system") return "particle-system";
  return "";
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test that
// does not scan the rest of the text.
bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// Token 0 is the line's kind and is skipped. The first match wins. A missing attribute and one
// with an empty value both give "", so ask HasAttr where the difference matters.
std::string AttrOf(const std::vector<std::string>& toks, const std::string& key) {
  for (size_t i = 1; i < toks.size(); ++i)
    if (StartsWith(toks[i], (key + "=").c_str())) return toks[i].substr(key.size() + 1);
  return "";
}

bool HasAttr(const std::vector<std::string>& toks, const std::string& key) {
  for (size_t i = 1; i < toks.size(); ++i)
    if (StartsWith(toks[i], (key + "=").c_str())) return true;
  return false;
}

// Removes every token with this key. The index stays put after an erase because the next token has
// moved into its place.
void DropAttr(std::vector<std::string>* toks, const std::string& key) {
  for (size_t i = 1; i < toks->size();)
    if (StartsWith((*toks)[i], (key + "=").c_str())) toks->erase(toks->begin() + static_cast<long>(i));
    else ++i;
}

// Splits at the first '=', so a value may hold further ones, and a repeated key keeps its last
// value. The map sorts by key, which makes the cache keys built from it independent of the order
// in which a line gives its attributes.
std::map<std::string, std::string> Attrs(const std::vector<std::string>& toks) {
  std::map<std::string, std::string> a;
  for (size_t i = 1; i < toks.size(); ++i) {
    const size_t eq = toks[i].find('=');
    if (eq != std::string::npos && eq > 0) a[toks[i].substr(0, eq)] = toks[i].substr(eq + 1);
  }
  return a;
}

// The whole text must be a number: "12x" stops at the x and is refused. Empty text needs its own
// test, since strtol would stop at the terminator and pass it as 0.
int ParseInt(const std::string& s, const std::string& where, const char* what) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0') throw Fail{where + ": bad " + what + ": " + s};
  return static_cast<int>(v);
}

// A small stable hash of a text (the cache key of a generated file).
std::string HashText(const std::string& text) {
  // Each byte is xored in and the result multiplied, wrapping at 64 bits. The constants are fixed,
  // so the same text names the same cache file in every run, which std::hash does not promise.
  // Changing them orphans the files already in the cache.
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  // Sixteen zero-padded hex digits and the terminator.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// Leaves a file with the same bytes untouched, so its modification time stays and build steps that
// depend on it need not run again. A file that cannot be opened for reading is simply written.
void WriteIfChanged(const std::string& path, const std::vector<uint8_t>& bytes) {
  {
    // The inner scope closes the reader before the same path is opened for truncation.
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::vector<uint8_t> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (old == bytes) return;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw Fail{"cannot write " + path};
}

// The generator's state over one expansion.
class Expander {
 public:
  // Options and link names are held by reference and must outlive the Expander. The cache folder
  // is made absolute because generated paths go into manifest lines, where Absolute would
  // otherwise take them from the source manifest's folder.
  Expander(const Options& o, const LinkNames& l, Report* r) : m_opt(o), m_link(l), m_report(r) {
    if (!m_opt.cacheDir.empty()) m_cache = fs::absolute(m_opt.cacheDir).lexically_normal().string();
  }

  // Good for one call per Expander: reading and collecting append to the member tables, and Emit
  // rewrites the stored lines in place.
  std::string Run() {
    std::set<std::string> seen;
    ReadManifest(m_opt.manifest, &m_lines, &seen);
    if (!m_cache.empty()) fs::create_directories(m_cache);
    CollectResources();
    // Written before the checks, so that a table gone stale can be made anew from
    // the build that refuses it.
    if (!m_opt.assetTableOut.empty()) WriteAssetTable(m_opt.assetTableOut);
    CheckLink();
    CheckRequired();
    m_report->localisation = m_localisation;
    return Emit();
  }

 private:
  // Names share one space over all kinds, so the kind is kept to let IndexOf turn down a name of
  // the wrong kind, and the place to point at the first holder when a name is used twice.
  struct Resource {
    std::string kind;
    int32_t index;
    std::string where;
  };

  // The code's table of asset indices (game/link/assets.inc): every named
  // resource of the kinds the code refers to, in index order.
  void WriteAssetTable(const std::string& path) const {
    std::string text =
        "// The index of every resource of the game's data, by the name the code uses.\n"
        "// Written by gamegen (--asset-table; the build leaves it in build/<dir>/game/assets.inc):\n"
        "// copy it here after adding or moving a resource in game/assets, never edit it by hand.\n"
        "//   GAME_ASSET(kind, index, name)\n";
    // The fixed order of kinds keeps the text the same from run to run. Paths, time lines,
    // backgrounds and particle systems are numbered as well but get no constants.
    for (const char* kind : {"room", "object", "sprite", "sound", "font", "shader", "audio-group"}) {
      auto it = m_byIndex.find(kind);
      if (it == m_byIndex.end()) continue;
      text += std::string("\n// ") + kind + "\n";
      for (size_t i = 0; i < it->second.size(); ++i) {
        const std::string& name = it->second[i];
        // Unnamed slots and the packer's own resources (a leading '_') have no constant.
        if (name.empty() || name[0] == '_') continue;
        // A constant must be a C++ identifier, so a name with a leading digit or other characters
        // is passed over. It still holds its slot, because i counts all of them: names a, "", b
        // give constants 0 and 2. The casts matter, since the character tests are undefined for
        // negative values.
        bool identifier = !std::isdigit(static_cast<unsigned char>(name[0]));
        for (char c : name) identifier = identifier && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
        if (!identifier) continue;
        text += std::string("GAME_ASSET(") + kind + ", " + std::to_string(i) + ", " + name + ")\n";
      }
    }
    WriteIfChanged(path, std::vector<uint8_t>(text.begin(), text.end()));
  }

  void CollectResources() {
    // One counter per kind, starting at 0 on first use. The lines sprite, sound, empty-sound,
    // sprite get the indices 0, 0, 1, 1.
    std::map<std::string, int32_t> next;
    for (SourceLine& l : m_lines) {
      const std::string& k = l.tokens[0];
      // The line adds no resource and only sets the path, taken from its own manifest's folder; a
      // later localisation line replaces an earlier one.
      if (k == "localisation") {
        if (l.tokens.size() != 2) throw Fail{l.where + ": localisation takes one file"};
        m_localisation = (fs::path(l.folder) / l.tokens[1]).string();
        continue;
      }
      const std::string kind = KindOf(k);
      if (kind.empty()) continue;
      const int32_t index = next[kind]++;
      // at= checks a position and does not choose one: the sixth sprite lands at index 5, so at=7
      // on it is refused. This catches lines added or removed before a resource whose index must
      // hold. The attribute is dropped once checked, so it does not reach the output.
      if (HasAttr(l.tokens, "at")) {
        const int at = ParseInt(AttrOf(l.tokens, "at"), l.where, "at= index");
        if (at != index)
          throw Fail{l.where + ": " + kind + " " + (l.tokens.size() > 1 ? l.tokens[1] : k) + " must be at index " +
                     std::to_string(at) + " but lands at " + std::to_string(index)};
        DropAttr(&l.tokens, "at");
      }
      // Placeholders and nameless lines push an empty name, which keeps the position in this list
      // equal to the resource's index.
      m_byIndex[kind].push_back(k.rfind("empty-", 0) == 0 || l.tokens.size() < 2 ? "" : l.tokens[1]);
      // An fx-filter keeps its name in m_byIndex but not in m_names, so @NAME cannot refer to it
      // and its name does not clash with others.
      if (k.rfind("empty-", 0) == 0 || k == "fx-filter") continue;
      if (l.tokens.size() < 2) continue;
      const std::string& name = l.tokens[1];
      // emplace leaves the first holder in place and reports the clash. Names must be unique
      // across kinds because an @NAME reference does not say which kind it means.
      auto [it, fresh] = m_names.emplace(name, Resource{kind, index, l.where});
      if (!fresh)
        throw Fail{l.where + ": the name " + name + " is used twice (also " + it->second.kind + " at " +
                   it->second.where + ")"};
    }
    // The counts include empty slots. Subscripting creates an empty list for a kind without lines,
    // which gives 0.
    m_report->sprites = m_byIndex["sprite"].size();
    m_report->sounds = m_byIndex["sound"].size();
    m_report->fonts = m_byIndex["font"].size();
    m_report->shaders = m_byIndex["shader"].size();
    m_report->objects = m_byIndex["object"].size();
    m_report->rooms = m_byIndex["room"].size();
  }

  // Gives -1 both for an unknown name and for a name that belongs to another kind.
  int32_t IndexOf(const std::string& kind, const std::string& name) const {
    auto it = m_names.find(name);
    return it != m_names.end() && it->second.kind == kind ? it->second.index : -1;
  }

  // Sorts each compiled function by its name into an object event, a room's creation code, an
  // instance's creation code or a script, and records its position in the list as its code index.
  // Emit writes the code lines in the same order, which is what makes these positions valid.
  void CheckLink() {
    std::set<std::string> names;
    std::set<std::string> events;
    for (size_t i = 0; i < m_link.compiled.size(); ++i) {
      const std::string& n = m_link.compiled[i];
      if (!names.insert(n).second) throw Fail{"the compiled function " + n + " is listed twice in the link table"};
      std::string object, room;
      int32_t type = 0, number = 0;
      if (ScriptLink_ParseObjectEvent(n.c_str(), &object, &type, &number)) {
        const int32_t o = IndexOf("object", object);
        if (o < 0) throw Fail{"the compiled function " + n + " belongs to the object " + object + ", which the game data lacks"};
        // For event type 4 the number is the index of the other object in the collision, so it
        // must hit a named slot. The range tests come first because the last one subscripts the
        // list.
        if (type == 4 && (number < 0 || number >= static_cast<int32_t>(m_byIndex["object"].size()) ||
                          m_byIndex["object"][number].empty()))
          throw Fail{"the compiled function " + n + " collides with object index " + std::to_string(number) +
                     ", which the game data lacks"};
        // Two differently spelled functions can parse to the same event, which the check on whole
        // names above does not catch; the key of object, type and number does.
        const std::string key = object + "/" + std::to_string(type) + "/" + std::to_string(number);
        if (!events.insert(key).second) throw Fail{"the compiled function " + n + " is a second handler of the same event"};
        m_objectEvents[object].push_back({type, number, static_cast<int32_t>(i)});
      } else if (ScriptLink_ParseRoomCreation(n.c_str(), &room)) {
        // A room's own creation code, or, named "<room>_<n>" with no room of that
        // whole name, the creation code of a placed instance of <room> (a place
        // line of that room names it with cc=<n>).
        std::string owner;
        // The whole name wins. kvl_RoomCC_rm_a_2_Create is the code of a room rm_a_2 if there is
        // one; otherwise it splits into owner rm_a and number 2. The second parse runs only when
        // no such room exists, so owner and number are used only in the instance branches.
        const bool instance = IndexOf("room", room) < 0 && ScriptLink_ParseInstanceCreation(n.c_str(), &owner, &number);
        if (instance && IndexOf("room", owner) >= 0) {
          // Starts as unused; Emit marks it when a place line claims it and refuses whatever is
          // left over.
          m_instanceCode[owner][number] = InstanceCode{static_cast<int32_t>(i), false};
        } else if (instance) {
          throw Fail{"the compiled function " + n + " is the creation code of an instance of the room " + owner +
                     " (or of the room " + room + "), which the game data lacks"};
        } else if (IndexOf("room", room) < 0) {
          throw Fail{"the compiled function " + n + " is the creation code of the room " + room + ", which the game data lacks"};
        } else {
          m_roomCode[room] = static_cast<int32_t>(i);
        }
      } else if (StartsWith(n, "kvl_Script_") || StartsWith(n, "kvl_GlobalScript_")) {
        // Searching from position 4 skips the underscore of "kvl_" and finds the one before the
        // script's own name, for both prefixes: kvl_Script_add_score gives add_score.
        const std::string script = n.substr(n.find('_', 4) + 1);
        auto it = m_names.find(script);
        if (it != m_names.end())
          throw Fail{"the script " + script + " (" + n + ") has the name of the " + it->second.kind + " at " + it->second.where};
      } else {
        throw Fail{"the compiled function " + n + " is none of kvl_Script_, kvl_GlobalScript_, kvl_Object_, kvl_RoomCC_"};
      }
    }
    // The constructor mark is written only while Emit walks the compiled list, so a name absent
    // from it would otherwise be lost without a message.
    for (const std::string& c : m_link.constructors)
      if (!StartsWith(c, "kvl_Script_") || std::find(m_link.compiled.begin(), m_link.compiled.end(), c) == m_link.compiled.end())
        throw Fail{"the constructor " + c + " is no compiled script"};
    std::set<std::string> functions;
    for (const std::string& f : m_link.functions)
      if (!functions.insert(f).second) throw Fail{"the function " + f + " is listed twice in the link table"};
    m_report->code = m_link.compiled.size();
  }

  // Compares the indices the code was built with against those the lines now give. Scripts are
  // looked up by name alone, under either prefix; other kinds need an occupied slot and, where a
  // name is given, that very name in it.
  void CheckRequired() {
    for (const RequiredResource& r : m_link.required) {
      if (r.kind == "script") {
        bool found = false;
        for (const std::string& n : m_link.compiled)
          found = found || n == "kvl_Script_" + r.name || n == "kvl_GlobalScript_" + r.name;
        if (!found) throw Fail{"the code uses the script " + r.name + ", which no compiled function provides"};
        continue;
      }
      auto it = m_byIndex.find(r.kind);
      const std::string what = r.kind + " " + std::to_string(r.index) + (r.name.empty() ? "" : " (" + r.name + ")");
      // The order of the tests guards the subscript: kind known, index in range, then slot not
      // empty.
      if (it == m_byIndex.end() || r.index < 0 || r.index >= static_cast<int32_t>(it->second.size()) ||
          it->second[r.index].empty())
        throw Fail{"the code uses " + what + ", which the game data lacks"};
      // This catches a shift: with a sprite inserted early on, slot 12 may still be filled, but by
      // the sprite that used to be at 11.
      if (!r.name.empty() && it->second[r.index] != r.name)
        throw Fail{"the code uses " + what + ", but that index holds " + it->second[r.index]};
    }
  }

  // Replaces @NAME references in a token (argument or attribute value).
  std::string Resolve(const std::string& tok, const std::string& where) const {
    // A reference counts only as the whole argument or directly after the first '='. With spr_a at
    // index 12, "@spr_a" gives "12" and "sprite=@spr_a" gives "sprite=12", while "a@b" and "x=1@y"
    // stay as they are.
    const size_t eq = tok.find('=');
    const size_t at = tok.find('@');
    if (at == std::string::npos || (eq != std::string::npos && at != eq + 1) || (eq == std::string::npos && at != 0))
      return tok;
    const std::string name = tok.substr(at + 1);
    // Not a resource reference: the font branch of Emit looks for this prefix later, so it has to
    // survive.
    if (StartsWith(name, "lang:")) return tok;
    auto it = m_names.find(name);
    if (it == m_names.end()) throw Fail{where + ": no resource is called " + name};
    return tok.substr(0, at) + std::to_string(it->second.index);
  }

  const Csv& Localisation(const std::string& where) {
    // The table is read on first need and kept, so several fonts share one parse. The path was set
    // while all lines were collected, so the localisation line may stand anywhere in the manifest.
    if (!m_csvLoaded) {
      if (m_localisation.empty()) throw Fail{where + ": chars=@lang: needs a localisation line first"};
      std::string why;
      if (!Csv_Parse(ReadFile(m_localisation), &m_csv, &why)) throw Fail{m_localisation + ": " + why};
      m_csvLoaded = true;
    }
    return m_csv;
  }

  // The characters a font line's chars=@lang: asks for: printable ASCII, the
  // characters of `also`, and every character of the named columns together with
  // the capital the runner's string_upper makes of it (captions are drawn in
  // capitals). With `keys` (names joined by "+"), only the texts of those keys:
  // a font that draws a few large captions holds their characters alone.
  // Refuses a character the font file has no glyph for, naming the text that
  // holds it, its language and the character.
  std::string CharsFor(const SourceLine& l, const std::string& desc, const std::string& also,
                       const std::string& keys) {
    // The text that first asked for a character, kept only for the error message; capital says
    // that the text holds the character only through its upper-case form.
    struct Use {
      std::string key, language;
      bool capital = false;
    };
    std::set<uint32_t> codes;
    std::map<uint32_t, Use> firstUse;
    for (uint32_t c = 32; c < 127; ++c) codes.insert(c);
    Utf8_Collect(also, &codes);
    const Csv& csv = Localisation(l.where);
    std::set<std::string> only;
    {
      std::stringstream ks(keys);
      std::string key;
      while (std::getline(ks, key, '+'))
        if (!key.empty()) only.insert(key);
    }
    // A mistyped key would otherwise just leave its characters out of the font. Row 0 holds the
    // column titles, so the search starts at 1.
    for (const std::string& key : only) {
      bool found = false;
      for (size_t r = 1; r < csv.size() && !found; ++r) found = !csv[r].empty() && csv[r][0] == key;
      if (!found) throw Fail{l.where + ": the localisation table has no text " + key};
    }
    std::stringstream ss(desc);
    std::string column;
    // Column titles are joined by "+", as in English+French, and their characters go into one set.
    while (std::getline(ss, column, '+')) {
      const int col = Csv_FindColumn(csv, column);
      if (col < 0) throw Fail{l.where + ": the localisation table has no column " + column};
      for (size_t r = 1; r < csv.size(); ++r) {
        // A row may be shorter than the title row; a missing cell adds nothing.
        if (col >= static_cast<int>(csv[r].size())) continue;
        if (!only.empty() && (csv[r].empty() || !only.count(csv[r][0]))) continue;
        std::set<uint32_t> cell;
        Utf8_Collect(csv[r][col], &cell);
        for (uint32_t c : cell) {
          const uint32_t capital = UTF8_ToUpper(c);
          // Both forms are added, as a caption may be drawn either way; where they are equal the
          // second insert changes nothing.
          for (uint32_t u : {c, capital}) {
            codes.insert(u);
            // emplace keeps the first entry, so the message names the first text met, in column
            // and then row order.
            firstUse.emplace(u, Use{csv[r].empty() ? "" : csv[r][0], csv[0][col], u != c});
          }
        }
      }
    }
    codes.erase(0x200B);  // break marks are never drawn
    std::vector<uint32_t> drawn;
    // Control characters such as line breaks inside a text need no glyph. The output loop below
    // leaves them out as well.
    for (uint32_t c : codes)
      if (c >= 32) drawn.push_back(c);
    const std::string file = AttrOf(l.tokens, "file");
    // Resolved here because Emit makes the line's own file names absolute only after this call.
    const std::string path = file.empty() || file[0] == '/' ? file : (fs::path(l.folder) / file).string();
    std::vector<uint32_t> missing;
    std::string why;
    if (!zrpack::FontLacks(path, std::atoi(AttrOf(l.tokens, "face").c_str()), drawn, &missing, &why))
      throw Fail{l.where + ": " + why};
    if (!missing.empty()) {
      const uint32_t c = missing.front();
      std::string glyph;
      Utf8_Append(c, &glyph);
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
      auto it = firstUse.find(c);
      // A character without an entry came from no text, which leaves the ASCII range or the also=
      // text as its source.
      const std::string user = it == firstUse.end()
                                   ? "which printable ASCII or the line's also= text holds"
                                   : "which the text " + it->second.key + " in " + it->second.language + " holds" +
                                         (it->second.capital ? " in capitals" : "");
      throw Fail{l.where + ": the font " + l.tokens[1] + " (" + path + ") has no glyph for the character " + glyph +
                 " (" + hex + "), " + user + "; " + std::to_string(missing.size()) +
                 " character(s) of its languages are missing"};
    }
    // As code points and ranges: the text may hold quotes a manifest line cannot.
    std::string out;
    // The set is sorted, so neighbouring codes fold into runs: 32 to 126 and 233 give
    // "32-126,233". The loop head has no increment because the inner loop moves the iterator past
    // the whole run.
    for (auto it = codes.begin(); it != codes.end();) {
      if (*it < 32) {
        ++it;
        continue;
      }
      uint32_t first = *it, last = *it;
      while (++it != codes.end() && *it == last + 1) last = *it;
      if (!out.empty()) out += ",";
      out += std::to_string(first);
      if (last != first) out += "-" + std::to_string(last);
    }
    return out;
  }

  // Changes the line as well as making files: it strips what only the drawing code uses, adds
  // defaults for the packer, and returns one picture path per frame in frame order.
  std::vector<std::string> MakeArt(SourceLine& l) {
    ArtDesc desc;
    desc.style = AttrOf(l.tokens, "art");
    // Copied before anything is dropped or added, so the style, size and frame count are part of
    // the cache key while the defaults added below are not.
    desc.attrs = Attrs(l.tokens);
    const std::string size = AttrOf(l.tokens, "size");
    if (std::sscanf(size.c_str(), "%d,%d", &desc.width, &desc.height) != 2 || desc.width <= 0 || desc.height <= 0 ||
        desc.width > 4096 || desc.height > 4096)
      throw Fail{l.where + ": art needs size=W,H"};
    desc.frames = HasAttr(l.tokens, "frames") ? ParseInt(AttrOf(l.tokens, "frames"), l.where, "frame count") : 1;
    if (desc.frames < 1 || desc.frames > 64) throw Fail{l.where + ": frames must be 1 to 64"};
    for (const char* k : {"art", "size", "frames"}) DropAttr(&l.tokens, k);
    // Style attributes are ours; everything the packer knows stays on the line.
    static const std::set<std::string> packer = {"origin", "bbox-mode", "bbox", "mask", "masks", "version", "speed",
                                                 "speed-type", "nine-slice", "transparent", "smooth", "preload"};
    // Walks the copied attributes, not the tokens, so the line can shrink during the loop.
    for (const auto& kv : desc.attrs)
      if (!packer.count(kv.first)) DropAttr(&l.tokens, kv.first);
    // The default origin is the middle, rounded down: size=33,20 gives origin=16,10.
    if (!HasAttr(l.tokens, "origin"))
      l.tokens.push_back("origin=" + std::to_string(desc.width / 2) + "," + std::to_string(desc.height / 2));
    // The game's animations are drawn a frame per game step; a line that gives
    // its own speed says frames per second unless it also gives speed-type.
    if (!HasAttr(l.tokens, "speed")) {
      l.tokens.push_back("speed=1");
      if (!HasAttr(l.tokens, "speed-type")) l.tokens.push_back("speed-type=1");
    }
    // Any change to an attribute, or to kArtVersion, gives another file name, so an older picture
    // is not taken for the new one. Raise kArtVersion when the drawing code changes, or the cached
    // pictures stay in use.
    std::string key;
    for (const auto& kv : desc.attrs) key += kv.first + "=" + kv.second + ";";
    key += "v" + std::to_string(kArtVersion);
    std::vector<std::string> files;
    for (int f = 0; f < desc.frames; ++f) {
      const std::string path = (fs::path(m_cache) / (l.tokens[1] + "_" + std::to_string(f) + "_" +
                                                            HashText(key) + ".png")).string();
      // The name stands for the content, so an existing file is used without drawing.
      // generatedPictures therefore counts only those made in this run.
      if (!fs::exists(path)) {
        zrpack::RgbaImage image;
        std::string why;
        if (!Art_Draw(desc, f, &image, &why)) throw Fail{l.where + ": " + why};
        std::vector<uint8_t> png;
        if (!zrpack::EncodePng(image, &png)) throw Fail{l.where + ": cannot encode the picture"};
        WriteIfChanged(path, png);
        ++m_report->generatedPictures;
      }
      files.push_back(path);
    }
    return files;
  }

  // Works as MakeArt does, with a single wave file: attributes the packer does not know leave the
  // line, and all of them, synth included, go into the cache key. Raise kSynthVersion when the
  // synthesis changes.
  std::string MakeSound(SourceLine& l) {
    SynthDesc desc;
    desc.style = AttrOf(l.tokens, "synth");
    desc.attrs = Attrs(l.tokens);
    static const std::set<std::string> packer = {"group", "kind", "gain", "duration"};
    DropAttr(&l.tokens, "synth");
    for (const auto& kv : desc.attrs)
      if (!packer.count(kv.first)) DropAttr(&l.tokens, kv.first);
    std::string key;
    for (const auto& kv : desc.attrs) key += kv.first + "=" + kv.second + ";";
    key += "v" + std::to_string(kSynthVersion);
    const std::string path = (fs::path(m_cache) / (l.tokens[1] + "_" + HashText(key) + ".wav")).string();
    if (!fs::exists(path)) {
      std::vector<int16_t> samples;
      std::string why;
      if (!Synth_Make(desc, &samples, &why)) throw Fail{l.where + ": " + why};
      WriteIfChanged(path, zrpack::MakeWave(samples, kSynthRate, kSynthChannels));
      ++m_report->generatedSounds;
    }
    return path;
  }

  std::string Emit() {
    std::ostringstream out;
    out << "# Written by gamegen from " << m_opt.manifest << " and the game's link table.\n";
    // Code entries, scripts and global scripts, in code-index order.
    int32_t scriptIndex = 0;
    // Collected aside during the same pass, so that all code lines come before the script lines
    // that refer to them by number.
    std::ostringstream scripts;
    for (size_t i = 0; i < m_link.compiled.size(); ++i) {
      const std::string& n = m_link.compiled[i];
      const bool script = StartsWith(n, "kvl_Script_");
      out << "code " << n << (script || StartsWith(n, "kvl_GlobalScript_") ? " script=1" : "") << "\n";
      if (script) scripts << "script " << n << " " << i << (m_link.constructors.count(n) != 0 ? " constructor" : "") << "\n";
      if (StartsWith(n, "kvl_GlobalScript_")) scripts << "global-script " << i << "\n";
      if (script) ++scriptIndex;
    }
    out << scripts.str();
    for (const std::string& f : m_link.functions) out << "function " << Quote(f) << "\n";
    // Instance ids run on through all rooms in line order, so adding or moving a place line
    // changes the ids of those after it.
    int32_t nextId = 100001;
    std::string room;  // of the lines that follow
    std::vector<int32_t> layerIds;
    bool inInstanceLayer = false;
    // A layer's ids are known only after its place lines, so they are gathered and written as one
    // line when the layer ends. A layer without instances writes nothing.
    auto flushLayer = [&](std::ostringstream& o) {
      if (!layerIds.empty()) {
        o << "    layer-instances";
        for (int32_t id : layerIds) o << " " << id;
        o << "\n";
      }
      layerIds.clear();
    };
    std::ostringstream body;
    for (SourceLine& l : m_lines) {
      const std::string k = l.tokens[0];
      if (k == "localisation") continue;
      // A new layer or room closes the open one; the flush has to come before this line's own text
      // is added.
      if (k != "place" && (RoomLineStartsLayer(k) || k == "room")) {
        flushLayer(body);
        inInstanceLayer = k == "room-layer" && l.tokens.size() > 3 && l.tokens[3] == "instances";
      }
      // Done before the branches below, so they and the output see indices where the source had
      // names.
      for (size_t i = 1; i < l.tokens.size(); ++i) l.tokens[i] = Resolve(l.tokens[i], l.where);
      if (k == "room" && l.tokens.size() > 1) room = l.tokens[1];
      if (k == "place") {
        if (!inInstanceLayer) throw Fail{l.where + ": place outside an instance layer"};
        if (l.tokens.size() < 4) throw Fail{l.where + ": place needs X Y OBJECT"};
        if (HasAttr(l.tokens, "code"))
          throw Fail{l.where + ": an instance's creation code comes from the link table (cc=<n> names "
                     "kvl_RoomCC_<room>_<n>_Create)"};
        std::string code;
        if (HasAttr(l.tokens, "cc")) {
          const int number = ParseInt(AttrOf(l.tokens, "cc"), l.where, "creation code number");
          const std::string fn = "kvl_RoomCC_" + room + "_" + std::to_string(number) + "_Create";
          auto it = m_instanceCode[room].find(number);
          if (number < 0 || it == m_instanceCode[room].end())
            throw Fail{l.where + ": the instance's creation code " + fn + " has no compiled function"};
          // Each creation code belongs to exactly one instance; the mark set here also feeds the
          // check for unclaimed codes at the end.
          if (it->second.used) throw Fail{l.where + ": the creation code " + fn + " is given to a second instance"};
          it->second.used = true;
          // In room rm_a, cc=2 looks up kvl_RoomCC_rm_a_2_Create; if that is entry 57 of the
          // compiled list, the instance gets code=57 in place of cc=2.
          code = "code=" + std::to_string(it->second.index);
          DropAttr(&l.tokens, "cc");
        }
        body << "  room-instance " << l.tokens[1] << " " << l.tokens[2] << " " << l.tokens[3] << " " << nextId;
        if (!code.empty()) body << " " << code;
        for (size_t i = 4; i < l.tokens.size(); ++i) body << " " << Quote(l.tokens[i]);
        body << "\n";
        // The id just written joins the open layer's list, and the counter then moves on.
        layerIds.push_back(nextId++);
        continue;
      }
      if (k == "sprite" && HasAttr(l.tokens, "art")) {
        std::vector<std::string> files = MakeArt(l);
        // The paths go directly after the sprite's name, one per frame, where Absolute and the
        // packer expect file arguments.
        l.tokens.insert(l.tokens.begin() + 2, files.begin(), files.end());
      } else if (k == "sound" && HasAttr(l.tokens, "synth")) {
        l.tokens.insert(l.tokens.begin() + 2, MakeSound(l));
      } else if (k == "font") {
        const std::string chars = AttrOf(l.tokens, "chars");
        // The prefix is six characters long, so chars=@lang:English+French passes on
        // "English+French". also and keys are read before they are dropped, and codes= takes the
        // place of all three.
        if (StartsWith(chars, "@lang:")) {
          const std::string also = AttrOf(l.tokens, "also");
          const std::string keys = AttrOf(l.tokens, "keys");
          DropAttr(&l.tokens, "chars");
          DropAttr(&l.tokens, "also");
          DropAttr(&l.tokens, "keys");
          l.tokens.push_back("codes=" + CharsFor(l, chars.substr(6), also, keys));
        }
      } else if (k == "room") {
        if (HasAttr(l.tokens, "code"))
          throw Fail{l.where + ": a room's creation code comes from the link table (kvl_RoomCC_<room>_Create)"};
        // A room without a creation function gets no code attribute.
        auto it = m_roomCode.find(l.tokens[1]);
        if (it != m_roomCode.end()) l.tokens.push_back("code=" + std::to_string(it->second));
      } else if (k == "event" && HasAttr(l.tokens, "code")) {
        throw Fail{l.where + ": an event's code comes from the link table (kvl_Object_<object>_<Event>_<n>)"};
      }
      if (k == "room" || k == "object") body << "\n";
      // Relative file names stay relative to their own manifest's folder.
      for (size_t i = 1; i < l.tokens.size(); ++i) l.tokens[i] = Absolute(k, l.tokens[i], i, l.folder);
      for (size_t i = 0; i < l.tokens.size(); ++i) body << (i ? " " : "") << Quote(l.tokens[i]);
      body << "\n";
      if (k == "object") {
        // Handlers come from the compiled functions alone and follow their object's line in
        // code-index order; an object without any gets none.
        for (const EventRef& e : m_objectEvents[l.tokens[1]])
          body << "  event " << e.type << " " << e.number << " code=" << e.code << "\n";
      }
    }
    // The last layer has no later layer or room line to close it.
    flushLayer(body);
    // Catches a forgotten cc=: an instance's creation code that no place line claimed would
    // otherwise be packed without belonging to any instance.
    for (const auto& [owner, codes] : m_instanceCode)
      for (const auto& [number, code] : codes)
        if (!code.used)
          throw Fail{"the compiled function " + m_link.compiled[static_cast<size_t>(code.index)] +
                     " is the creation code of no placed instance of the room " + owner};
    out << body.str();
    return out.str();
  }

  static bool RoomLineStartsLayer(const std::string& k) { return k == "room-layer"; }

  // File arguments and file attributes of a line, made absolute.
  static std::string Absolute(const std::string& kind, const std::string& tok, size_t pos, const std::string& folder) {
    // Empty and already absolute names pass unchanged, so generated files keep their cache paths.
    auto abs = [&](const std::string& f) {
      return f.empty() || f[0] == '/' ? f : fs::absolute(fs::path(folder) / f).lexically_normal().string();
    };
    // The position decides what is a file: for a sprite every argument after the name (one per
    // frame), for a sound only the first after it. Tokens with '=' are attributes there and go on
    // to the test below.
    if ((kind == "sprite" && pos >= 2 && tok.find('=') == std::string::npos) ||
        (kind == "sound" && pos == 2 && tok.find('=') == std::string::npos) ||
        (kind == "fx-definition" && pos == 2) || (kind == "image" && pos == 2) || (kind == "bytecode" && pos == 1))
      return abs(tok);
    // vertex=, pixel= and out= are file names on any line, file= only on a font line. From folder
    // /g/fonts, file=a.ttf becomes file=/g/fonts/a.ttf.
    for (const char* key : {"file=", "vertex=", "pixel=", "out="})
      if (StartsWith(tok, key) && !(std::string(key) == "file=" && kind != "font")) {
        const size_t eq = tok.find('=');
        return tok.substr(0, eq + 1) + abs(tok.substr(eq + 1));
      }
    return tok;
  }

  // The code here is a position in the compiled list, as is the index in InstanceCode.
  struct EventRef {
    int32_t type, number, code;
  };
  struct InstanceCode {
    int32_t index;  // code index
    bool used;      // a place line refers to it
  };

  const Options& m_opt;
  std::string m_cache;
  const LinkNames& m_link;
  Report* m_report;
  std::vector<SourceLine> m_lines;
  // Every named resource of all kinds by its name; empty slots and fx-filter lines are not in it.
  std::map<std::string, Resource> m_names;
  // Kind to names in index order, with "" for a slot that has no name.
  std::map<std::string, std::vector<std::string>> m_byIndex;
  // Object name to its handlers; CheckLink fills it and Emit reads it, so the check cannot be left
  // out.
  std::map<std::string, std::vector<EventRef>> m_objectEvents;
  std::map<std::string, int32_t> m_roomCode;
  std::map<std::string, std::map<int32_t, InstanceCode>> m_instanceCode;  // room -> number -> code
  std::string m_localisation;
  Csv m_csv;
  // Kept apart from the table itself, since a parsed table may be empty.
  bool m_csvLoaded = false;
};

// The runner's language table (LANG) from the localisation table: its keys in
// row order, one language per column named by the column's title.
zrpack::LanguagesDesc LanguagesOf(const std::string& path) {
  zrpack::LanguagesDesc l;
  // Without a table, or with a title row that has only the key column, the result has no keys and
  // no languages.
  if (path.empty()) return l;
  Csv csv;
  std::string why;
  if (!Csv_Parse(ReadFile(path), &csv, &why)) throw Fail{path + ": " + why};
  if (csv.empty() || csv[0].size() < 2) return l;
  // Rows without a key are skipped here and, by the same test, in the loop over texts. The two
  // must agree, because a language's text belongs to the key at the same position.
  for (size_t r = 1; r < csv.size(); ++r)
    if (!csv[r].empty() && !csv[r][0].empty()) l.keys.push_back(csv[r][0]);
  for (size_t c = 1; c < csv[0].size(); ++c) {
    zrpack::LanguageDesc lang;
    lang.name = csv[0][c];
    for (size_t r = 1; r < csv.size(); ++r) {
      if (csv[r].empty() || csv[r][0].empty()) continue;
      // A row too short for this column gives no value, which is kept apart from a cell that is
      // present but empty. Either way one entry is added, so the positions still match the keys.
      if (c < csv[r].size()) lang.texts.emplace_back(csv[r][c]);
      else lang.texts.emplace_back(std::nullopt);
    }
    l.languages.push_back(std::move(lang));
  }
  return l;
}

// Every chunk the runner reads is in the game's file: those the sources describe
// nothing for are written as empty lists (no paths, time lines, tags, tile sets,
// particle systems, animation curves, sequences, embedded images or game-end code
// yet), the language table
// from the localisation table.
void AddRunnerChunks(zrpack::GameDataWriter& w, const std::string& localisation) {
  using zrpack::Tag;
  // Only chunks the writer does not have yet are filled in, so whatever the manifest described
  // stays. The parameter type takes exactly four-letter literals.
  auto missing = [&](const char (&tag)[5]) { return w.FindChunk(Tag(tag)) == nullptr; };
  if (missing("LANG")) zrpack::AddLanguages(w, LanguagesOf(localisation));
  if (missing("BGND")) zrpack::AddBackgrounds(w, {});
  if (missing("PATH")) zrpack::AddPaths(w, {});
  if (missing("TMLN")) zrpack::AddTimeLines(w, {});
  if (missing("TAGS")) zrpack::AddTags(w, zrpack::TagsDesc{});
  if (missing("ACRV")) zrpack::AddAnimCurves(w, {});
  if (missing("SEQN")) zrpack::AddSequences(w, {});
  // One call writes both chunks, so it runs only when neither is there.
  if (missing("PSEM") && missing("PSYS")) zrpack::AddParticles(w, {}, {});
  if (missing("EMBI")) {
    zrpack::ChunkBuffer& embi = w.AddChunk(Tag("EMBI"));
    embi.U32(1);  // version
    embi.U32(0);  // no named page entries
  }
  w.EnableChunk(Tag("KVEN"));
}

// Runs one step of the build, turning a failure into false and its message.
template <typename Step>
bool Guarded(std::string* error, Step&& step) {
  // Fail does not derive from std::exception and needs its own handler. A step may also return
  // false itself, having set the message on its own; error may be null.
  try {
    return step();
  } catch (const Fail& f) {
    if (error) *error = f.what;
    return false;
  } catch (const std::exception& x) {
    if (error) *error = x.what();
    return false;
  }
}

}  // namespace

bool Expand(const Options& options, const LinkNames& link, std::string* manifest, Report* report, std::string* error) {
  Report local;
  // A stand-by report lets the code below write its counts without testing for null.
  if (report == nullptr) report = &local;
  return Guarded(error, [&] {
    Expander e(options, link, report);
    *manifest = e.Run();
    return true;
  });
}

bool Build(const Options& options, const LinkNames& link, Report* report, std::string* error) {
  Report local;
  // Needed for more than the counts: Expand passes the localisation path back through the report,
  // and the steps below read it even when the caller wants no report.
  if (report == nullptr) report = &local;
  std::string text;
  if (!Expand(options, link, &text, report, error)) return false;
  return Guarded(error, [&] {
    fs::create_directories(options.outDir);
    // The audio-group files go beside data.win: the packer writes groups after
    // the first into the manifest's folder unless told otherwise.
    const std::string name = (fs::absolute(options.outDir) / "game.manifest").lexically_normal().string();
    // Written before parsing, so the expanded text can be read even when the packer refuses it.
    if (!options.expandedOut.empty()) {
      std::ofstream o(options.expandedOut, std::ios::binary | std::ios::trunc);
      o << text;
    }
    zrpack::GameDataWriter writer;
    std::string why;
    if (!zrpack::ParseManifest(text, name, writer, &why)) {
      if (error) *error = why;
      return false;
    }
    // The code chunks are written even while the game has no compiled code yet.
    for (uint32_t tag : {zrpack::Tag("CODE"), zrpack::Tag("VARI"), zrpack::Tag("FUNC"), zrpack::Tag("SCPT"),
                         zrpack::Tag("GLOB")})
      writer.EnableChunk(tag);
    // Has to follow ParseManifest, since it fills in only what the manifest left absent.
    AddRunnerChunks(writer, report->localisation);
    const std::vector<uint8_t> bytes = writer.Build();
    const std::string data = (fs::path(options.outDir) / "data.win").string();
    // The data goes to a side file first and then takes the name in one rename, so an interrupted
    // write leaves the previous data.win in place.
    const std::string temp = data + ".tmp";
    {
      // The scope closes the stream, and with it flushes the last bytes, before the rename.
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!out) throw Fail{"cannot write " + temp};
    }
    fs::rename(temp, data);
    report->dataBytes = bytes.size();
    if (!report->localisation.empty()) {
      const std::string text = ReadFile(report->localisation);
      // The table is copied byte for byte beside data.win, and left alone when it has not changed.
      WriteIfChanged((fs::path(options.outDir) / "language.csv").string(), std::vector<uint8_t>(text.begin(), text.end()));
    }
    return true;
  });
}

}  // namespace gamegen
