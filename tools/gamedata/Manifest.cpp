/*
 * Parses the text of a manifest, one record per line, and fills a GameDataWriter from it. Each
 * line is cut into tokens, split into positional arguments and key=value attributes, and
 * dispatched on its first word. Simple records go to the writer as soon as their line is read;
 * records built from several lines, such as extensions, objects, rooms and textures, gather in
 * local lists and are handed over after the last line. Failures inside the line loop travel as
 * ParseError and come out with the line number, while failures in the final phase carry just the
 * manifest name. Either way the writer keeps whatever was added before the failure.
 */
#include "tools/gamedata/Manifest.h"
#include "tools/gamedata/ManifestLine.h"

#include "tools/bytecode/Assembler.h"
#include "tools/gamedata/ObjectWriter.h"
#include "tools/gamedata/RoomWriter.h"
#include "tools/gamedata/BackgroundWriter.h"
#include "tools/gamedata/FontWriter.h"
#include "tools/gamedata/FedsWriter.h"
#include "tools/gamedata/FxFilters.h"
#include "tools/gamedata/ParticleWriter.h"
#include "tools/gamedata/SequenceWriter.h"
#include "tools/gamedata/WorldChunks.h"
#include "tools/gamedata/ShaderWriter.h"
#include "tools/gamedata/SpriteWriter.h"
#include "tools/gamedata/SoundChunks.h"
#include "tools/gamedata/TextureChunks.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace zrpack {
namespace {

// Carries a message without a position: ParseManifest catches it and puts the manifest name and
// line number in front, so code that throws it need not know where it is.
struct ParseError {
  std::string what;
};

// Turns the bool result of TokenizeManifestLine into a ParseError, so that an open quote is
// reported like every other error of a line.
std::vector<std::string> Tokenize(const std::string& line) {
  std::vector<std::string> out;
  if (!TokenizeManifestLine(line, &out)) throw ParseError{"unterminated quote"};
  return out;
}

// Base 0 lets strtoll choose the radix from the prefix: "16", "0x10" and "020" all give 16. The
// whole token must be used up, so "12a" fails because parsing stops at the 'a'.
int64_t Number(const std::string& s, const char* what) {
  if (s.empty()) throw ParseError{std::string("missing ") + what};
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would make a good number look bad.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 0);
  if (errno != 0 || end == s.c_str() || *end != '\0') throw ParseError{std::string("bad number for ") + what + ": " + s};
  return v;
}

// Accepts both signed and unsigned 32-bit spellings, from -2147483648 to 4294967295. A negative
// number wraps: "-1" becomes 0xFFFFFFFF, and callers with a signed field cast it back to -1.
uint32_t U32(const std::string& s, const char* what) {
  int64_t v = Number(s, what);
  if (v < INT32_MIN || v > int64_t{UINT32_MAX}) throw ParseError{std::string("number out of range for ") + what};
  return static_cast<uint32_t>(v);
}

// Positional tokens and key=value attributes of one line.
struct Line {
  // Holds the tokens after the line's first word, so Arg(0) is the first value and not the record
  // kind.
  std::vector<std::string> args;
  // One value per key; when a line repeats a key, the last one wins.
  std::map<std::string, std::string> attrs;

  // Throws for a missing argument, with `what` naming it in the message. The reference points into
  // this Line and is valid as long as the Line is.
  const std::string& Arg(size_t i, const char* what) const {
    if (i >= args.size()) throw ParseError{std::string("missing ") + what};
    return args[i];
  }
  // Keeps an absent key (nullopt) apart from one given with nothing after the '=' (an empty
  // string).
  std::optional<std::string> Attr(const std::string& key) const {
    auto it = attrs.find(key);
    return it == attrs.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  // The default applies when the key is absent. A key written with an empty value, as in "depth=",
  // reaches Number and fails with "missing depth".
  uint32_t AttrU32(const std::string& key, uint32_t def) const {
    auto v = Attr(key);
    return v ? U32(*v, key.c_str()) : def;
  }
  // Rejects the line at the first attribute whose key is not listed, so a misspelt key is an error
  // and does not silently fall back to a default. An empty list forbids attributes altogether.
  void Allow(std::initializer_list<const char*> keys) const {
    for (const auto& kv : attrs) {
      bool ok = false;
      for (const char* k : keys) ok = ok || kv.first == k;
      if (!ok) throw ParseError{"unknown attribute " + kv.first};
    }
  }
};

// Splits at the first '=', so "a=b=c" gives key "a" and value "b=c". A token that starts with '='
// has no key and stays positional. The loop starts at 1 to leave out the record kind.
Line Split(const std::vector<std::string>& toks) {
  Line l;
  for (size_t i = 1; i < toks.size(); ++i) {
    size_t eq = toks[i].find('=');
    if (eq != std::string::npos && eq > 0) {
      l.attrs[toks[i].substr(0, eq)] = toks[i].substr(eq + 1);
    } else {
      l.args.push_back(toks[i]);
    }
  }
  return l;
}

// Two digits make one byte, high half first: "0aFF" gives 0x0A, 0xFF. The even-length check comes
// first because the loop reads s[i + 1] without a test of its own. Empty input gives empty
// bytecode.
std::vector<uint8_t> Hex(const std::string& s) {
  if (s.size() % 2 != 0) throw ParseError{"bytecode hex has an odd number of digits"};
  std::vector<uint8_t> out;
  for (size_t i = 0; i < s.size(); i += 2) {
    auto digit = [&](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      throw ParseError{"bad hex digit in bytecode"};
    };
    out.push_back(static_cast<uint8_t>(digit(s[i]) << 4 | digit(s[i + 1])));
  }
  return out;
}

}  // namespace

// Quotes only switch the meaning of blanks and are dropped from the token, so they may open in the
// middle: folder="my files" is one token, folder=my files. A pair with nothing between gives an
// empty token. There is no escape character. On failure *tokens is left as it was.
bool TokenizeManifestLine(const std::string& line, std::vector<std::string>* tokens) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) break;
    std::string tok;
    bool quoted = false, any = false;
    for (; i < line.size(); ++i) {
      char c = line[i];
      if (c == '"') {
        quoted = !quoted;
        any = true;
        continue;
      }
      // A carriage return counts as a blank too, because std::getline removes just the line feed
      // from a line that ends in both.
      if (!quoted && (c == ' ' || c == '\t' || c == '\r')) break;
      tok.push_back(c);
      any = true;
    }
    // The line ended inside a quote; a quoted text cannot continue on the next line.
    if (quoted) return false;
    if (any) out.push_back(tok);
  }
  *tokens = std::move(out);
  return true;
}

// `name` serves twice: as the prefix of error messages and as the source of the folder for
// relative paths. `error` may be null. On false, the records already handed to `w` stay there, so
// the writer holds a partial description.
bool ParseManifest(const std::string& text, const std::string& name, GameDataWriter& w, std::string* error) {
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  // Held back until the end because later file, ext-function and option lines still add to the
  // last package in the list.
  std::vector<ExtensionPackageDesc> extensions;
  TextureManifest textures;
  SpriteManifest sprites;
  FontManifest fonts;
  SoundManifest sounds;
  std::vector<RoomDesc> rooms;
  std::vector<BackgroundDesc> backgrounds;
  std::vector<FxDefinitionDesc> fxDefinitions;
  std::vector<ParticleEmitterDesc> particleEmitters;
  std::vector<ParticleSystemDesc> particleSystems;
  std::vector<ShaderDesc> shaders;
  std::vector<ObjectDesc> objects;
  WorldManifest world;
  SequenceManifest sequences;
  // Everything before the last slash: "data/game/main.txt" gives "data/game". A name without a
  // slash gives an empty folder, and relative paths are then used as they stand.
  const std::string folder = name.find('/') == std::string::npos ? std::string() : name.substr(0, name.rfind('/'));
  try {
    while (std::getline(in, raw)) {
      // Counted before anything can skip the line, so blank and comment lines are included and
      // reported numbers match the text.
      ++lineNo;
      std::vector<std::string> toks = Tokenize(raw);
      // Tokenizing comes first, so quotes must pair up in a comment line as well. A '#' starts a
      // comment only as the first character of the first token; later in a line it is ordinary
      // text.
      if (toks.empty() || toks[0][0] == '#') continue;
      const std::string& k = toks[0];
      Line l = Split(toks);
      HeaderDesc& h = w.Header();
      // Kinds named here check their attributes in their own branch or in their own parser; the
      // rest take none, so "script foo 3 x=1" fails with "unknown attribute x". A new kind that
      // takes attributes must be added to this condition, or it is rejected before its branch is
      // reached.
      if (k != "code" && k != "variable" && k != "extension" && k != "file" && k != "ext-function" &&
          k != "option" && k != "object" && k != "event" && k != "texture-group" && !RoomManifest_IsLine(k) &&
          !BackgroundManifest_IsLine(k) && !ShaderManifest_IsLine(k) && !FxFilterManifest_IsLine(k) && !SpriteManifest::IsLine(k) && !SoundManifest::Handles(k) && !FontManifest::IsLine(k) &&
          !WorldManifest::Handles(k) && !SequenceManifest::Handles(k) && !ParticleManifest_IsLine(k)) {
        l.Allow({});
      }
      if (k == "version") {
        uint32_t v = U32(l.Arg(0, "version"), "version");
        // The header keeps the version in one byte, and without this check 256 would be stored as
        // 0. A negative number is caught too, since U32 has turned it into a large one.
        if (v > 255) throw ParseError{"version must be 0 to 255"};
        w.SetVersion(static_cast<uint8_t>(v));
      } else if (k == "project") {
        h.projectName = l.Arg(0, "project name");
      } else if (k == "config") {
        h.configName = l.Arg(0, "configuration name");
      } else if (k == "display-name") {
        h.displayName = l.Arg(0, "display name");
      } else if (k == "window") {
        h.windowWidth = U32(l.Arg(0, "window width"), "window width");
        h.windowHeight = U32(l.Arg(1, "window height"), "window height");
      } else if (k == "flags") {
        h.optionFlags = U32(l.Arg(0, "flags"), "flags");
      } else if (k == "game-id") {
        h.gameId = U32(l.Arg(0, "game id"), "game id");
      } else if (k == "last-instance-id") {
        h.lastInstanceId = U32(l.Arg(0, "instance id"), "instance id");
      } else if (k == "debugger-messages-off") {
        h.debuggerMessagesOff = static_cast<uint8_t>(U32(l.Arg(0, "flag"), "flag"));
      } else if (k == "speed") {
        // The speed may have a fraction, which Number does not read, so it is parsed here under
        // the same whole-token rule: "59.94" passes, "60fps" does not.
        char* end = nullptr;
        const std::string& s = l.Arg(0, "speed");
        h.gameSpeed = std::strtof(s.c_str(), &end);
        if (end == s.c_str() || *end != '\0') throw ParseError{"bad speed: " + s};
      } else if (k == "rooms") {
        // A second rooms line replaces the first instead of extending it. The order of the
        // arguments is the room order.
        h.roomOrder.clear();
        for (const std::string& r : l.args) h.roomOrder.push_back(U32(r, "room index"));
      } else if (k == "string") {
        w.AddString(l.Arg(0, "string"));
      } else if (k == "code") {
        l.Allow({"bytecode", "locals", "args", "script"});
        CodeDesc c;
        c.name = l.Arg(0, "code name");
        // Without the attribute the entry is still added, with empty bytecode.
        if (auto b = l.Attr("bytecode")) c.bytecode = Hex(*b);
        c.locals = static_cast<uint16_t>(l.AttrU32("locals", 0));
        c.argumentWord = static_cast<uint16_t>(l.AttrU32("args", 0));
        c.isScript = l.AttrU32("script", 0);
        w.AddCode(c);
      } else if (k == "script") {
        ScriptDesc s;
        s.name = l.Arg(0, "script name");
        s.codeIndex = U32(l.Arg(1, "code index"), "code index");
        if (l.args.size() > 2) {
          // The one word accepted as a third argument; anything else is refused so that a typo
          // does not produce a plain script.
          if (l.args[2] != "constructor") throw ParseError{"unexpected " + l.args[2]};
          s.constructor = true;
        }
        w.AddScript(s);
      } else if (k == "global-script") {
        w.AddGlobalScript(U32(l.Arg(0, "code index"), "code index"));
      } else if (k == "end-script") {
        w.AddGameEndScript(U32(l.Arg(0, "code index"), "code index"));
      } else if (k == "bytecode") {
        // An assembly file (tools/bytecode/Assembler.h): its code records,
        // strings, variables, functions, scripts and global scripts.
        const std::string& file = l.Arg(0, "assembly file");
        // A relative file is looked up beside the manifest, not in the working directory:
        // "main.asm" named in "data/game/main.txt" opens "data/game/main.asm". A leading slash
        // leaves the path alone.
        const std::string path = folder.empty() || file[0] == '/' ? file : folder + "/" + file;
        std::ifstream asmFile(path, std::ios::binary);
        if (!asmFile) throw ParseError{"cannot read " + path};
        std::stringstream asmText;
        asmText << asmFile.rdbuf();
        zrbc::Program program;
        std::string why;
        // The assembler's message gets the assembly file's path here and the manifest position in
        // the outer catch, so both places show in the final text.
        if (!zrbc::Assemble(asmText.str(), &program, &why)) throw ParseError{path + ": " + why};
        zrbc::AddToWriter(program, w);
      } else if (k == "feature") {
        w.AddFeature(l.Arg(0, "feature"));
      } else if (k == "variables") {
        w.SetVariableCounts(U32(l.Arg(0, "global count"), "global count"),
                            U32(l.Arg(1, "instance count"), "instance count"),
                            U32(l.Arg(2, "local count"), "local count"));
      } else if (k == "variable") {
        l.Allow({"kind", "id"});
        VariableDesc v;
        v.name = l.Arg(0, "variable name");
        v.kind = l.AttrU32("kind", 0);
        // Parsed as unsigned and cast back, which lets negative ids through unchanged: "-5"
        // becomes 0xFFFFFFFB and then -5 again.
        v.id = static_cast<int32_t>(l.AttrU32("id", 0));
        w.AddVariable(v);
      } else if (k == "function") {
        // Just the name is given; the occurrence list stays empty, so no bytecode is linked to a
        // function declared this way.
        FunctionDesc f;
        f.name = l.Arg(0, "function name");
        w.AddFunction(f);
      } else if (k == "extension") {
        l.Allow({"version", "folder", "text"});
        ExtensionPackageDesc p;
        p.name = l.Arg(0, "extension name");
        p.version = l.Attr("version").value_or("1.0.0");
        // An omitted attribute becomes an empty text and not an empty optional: ChunkBuffer::Text
        // writes offset 0 for the latter, but refers to a real string table entry for the former.
        p.folderName = l.Attr("folder").value_or("");
        p.fourthText = l.Attr("text").value_or("");
        extensions.push_back(p);
      } else if (k == "file") {
        l.Allow({"init", "final", "kind"});
        // A file belongs to the most recent extension line. The check also protects back(), which
        // must not be called on an empty vector.
        if (extensions.empty()) throw ParseError{"file outside an extension"};
        ExtensionFileDesc f;
        f.fileName = l.Arg(0, "file name");
        f.initFunction = l.Attr("init").value_or("");
        f.finalFunction = l.Attr("final").value_or("");
        f.kind = l.AttrU32("kind", 1);
        extensions.back().files.push_back(f);
      } else if (k == "ext-function") {
        l.Allow({"kind", "returns", "external", "args"});
        // Both levels are tested, in this order, because the second test already uses
        // extensions.back(). A new extension line therefore needs its own file line before any
        // function.
        if (extensions.empty() || extensions.back().files.empty()) throw ParseError{"ext-function outside a file"};
        ExtensionFunctionDesc f;
        f.name = l.Arg(0, "function name");
        f.id = static_cast<int32_t>(U32(l.Arg(1, "function id"), "function id"));
        f.kind = static_cast<int32_t>(l.AttrU32("kind", 12));
        f.returnType = static_cast<int32_t>(l.AttrU32("returns", 2));
        // Falls back to the function's own name, so f.name has to be set before this point.
        f.externalName = l.Attr("external").value_or(*f.name);
        // A comma-separated list: args=2,1 gives the types 2 and 1. An empty item between commas
        // fails as a missing argument type.
        if (auto a = l.Attr("args"); a && !a->empty()) {
          std::stringstream ss(*a);
          std::string t;
          while (std::getline(ss, t, ',')) f.argumentTypes.push_back(static_cast<int32_t>(U32(t, "argument type")));
        }
        extensions.back().files.back().functions.push_back(f);
      } else if (k == "option") {
        l.Allow({"kind", "value"});
        if (extensions.empty()) throw ParseError{"option outside an extension"};
        ExtensionOptionDesc o;
        o.name = l.Arg(0, "option name");
        // Takes a word or a plain number; a number is stored as given, without a check that it is
        // one of the three named kinds.
        std::string kind = l.Attr("kind").value_or("text");
        if (kind == "bool") o.kind = 0;
        else if (kind == "number") o.kind = 1;
        else if (kind == "text") o.kind = 2;
        else o.kind = static_cast<int32_t>(U32(kind, "option kind"));
        // The manifest holds plain text, while the description expects the value already encoded,
        // so the encoding happens here.
        o.value = Base64Encode(l.Attr("value").value_or(""));
        extensions.back().options.push_back(o);
      } else if (k == "object") {
        l.Allow({"parent", "sprite", "mask", "depth", "visible", "solid", "persistent", "managed", "physics", "sensor",
                 "shape", "density", "restitution", "group", "linear-damping", "angular-damping", "friction", "awake",
                 "kinematic", "vertices"});
        ObjectDesc o;
        o.name = l.Arg(0, "object name");
        // AttrU32 works on unsigned values, so the default -1 goes in as 0xFFFFFFFF and the outer
        // cast restores it. The sprite and mask below, and an event's code index, use the same
        // round trip.
        o.parent = static_cast<int32_t>(l.AttrU32("parent", static_cast<uint32_t>(-1)));
        o.sprite = static_cast<int32_t>(l.AttrU32("sprite", static_cast<uint32_t>(-1)));
        o.mask = static_cast<int32_t>(l.AttrU32("mask", static_cast<uint32_t>(-1)));
        o.depth = static_cast<int32_t>(l.AttrU32("depth", 0));
        o.visible = l.AttrU32("visible", 1) != 0;
        o.solid = l.AttrU32("solid", 0) != 0;
        o.persistent = l.AttrU32("persistent", 0) != 0;
        o.managed = l.AttrU32("managed", 0) != 0;
        // The physics block: the body's material and its shape's vertices (x,y,x,y...).
        const auto real = [&](const char* key, float def) {
          const auto v = l.Attr(key);
          if (!v) return def;
          try {
            return ManifestLine_Float(*v, key);
          } catch (const ManifestLineError& e) {
            // The line loop's handler catches ParseError, so the other error type is converted
            // here; otherwise it would leave ParseManifest as an exception instead of a message
            // with a line number.
            throw ParseError{e.what};
          }
        };
        o.usesPhysics = l.AttrU32("physics", 0) != 0;
        o.isSensor = l.AttrU32("sensor", 0) != 0;
        o.collisionShape = static_cast<int32_t>(l.AttrU32("shape", 1));
        // The field's own initial value is passed as the default, so an omitted attribute leaves
        // it unchanged and the default stays defined in one place, in ObjectDesc.
        o.density = real("density", o.density);
        o.restitution = real("restitution", o.restitution);
        o.physicsGroup = static_cast<int32_t>(l.AttrU32("group", 0));
        o.linearDamping = real("linear-damping", o.linearDamping);
        o.angularDamping = real("angular-damping", o.angularDamping);
        o.friction = real("friction", o.friction);
        o.awake = l.AttrU32("awake", 1) != 0;
        o.kinematic = l.AttrU32("kinematic", 0) != 0;
        if (const auto v = l.Attr("vertices")) {
          std::string item;
          // Runs one step past the last character so that the final item, which no comma follows,
          // is stored too. For "0,0,16,8" the commas at 1, 3 and 6 and the end at 8 give four
          // numbers, that is two vertices.
          for (size_t i = 0; i <= v->size(); ++i) {
            if (i == v->size() || (*v)[i] == ',') {
              try {
                o.vertices.push_back(ManifestLine_Float(item, "vertices"));
              } catch (const ManifestLineError& e) {
                throw ParseError{e.what};
              }
              item.clear();
            } else {
              item += (*v)[i];
            }
          }
          if (o.vertices.size() % 2 != 0) throw ParseError{"object vertices come in x,y pairs"};
        }
        objects.push_back(o);
      } else if (k == "empty-object") {
        // Takes a position in the object list without describing an object, so the objects after
        // it move up by one index.
        objects.push_back(ObjectDesc{});
      } else if (k == "event") {
        l.Allow({"code"});
        // Events attach to the last object line, which must have a name.
        if (objects.empty() || !objects.back().name) throw ParseError{"event outside an object"};
        ObjectEventDesc e;
        e.type = static_cast<int32_t>(U32(l.Arg(0, "event type"), "event type"));
        e.subtype = static_cast<int32_t>(U32(l.Arg(1, "event number"), "event number"));
        e.codeIndex = static_cast<int32_t>(l.AttrU32("code", static_cast<uint32_t>(-1)));
        objects.back().events.push_back(e);
      } else if (RoomManifest_IsLine(k)) {
        std::string why;
        // The parsers from here on get the raw tokens, record kind included, and not the split
        // Line. They report through `why`, which is rethrown so that the position is added in one
        // place.
        if (!RoomManifest_ParseLine(toks, &rooms, &why)) throw ParseError{why};
      } else if (BackgroundManifest_IsLine(k)) {
        std::string why;
        if (!BackgroundManifest_ParseLine(toks, &backgrounds, &why)) throw ParseError{why};
      } else if (ParticleManifest_IsLine(k)) {
        std::string why;
        if (!ParticleManifest_ParseLine(toks, &particleEmitters, &particleSystems, &why)) throw ParseError{why};
      } else if (FedsManifest_IsLine(k)) {
        std::string why;
        if (!FedsManifest_ParseLine(toks, folder, &fxDefinitions, &why)) throw ParseError{why};
      } else if (FxFilterManifest_IsLine(k)) {
        std::string why;
        // Filter lines receive two shared lists: the definitions that the branch above also fills,
        // and the shaders that the branch below fills. Both lists are written once, after the
        // loop.
        if (!FxFilterManifest_ParseLine(toks, &fxDefinitions, &shaders, &why)) throw ParseError{why};
      } else if (ShaderManifest_IsLine(k)) {
        std::string why;
        if (!ShaderManifest_ParseLine(toks, folder, &shaders, &why)) throw ParseError{why};
      } else if (WorldManifest::Handles(k)) {
        std::string why;
        if (!world.AddLine(toks, &why)) throw ParseError{why};
      } else if (SequenceManifest::Handles(k)) {
        std::string why;
        if (!sequences.AddLine(toks, &why)) throw ParseError{why};
      } else if (SoundManifest::Handles(k)) {
        std::string why;
        if (!sounds.AddLine(toks, folder, &why)) throw ParseError{why};
      } else if (FontManifest::IsLine(k)) {
        std::string why;
        // Fonts, and sprites below, are given the same textures object that texture lines add to.
        if (!fonts.ParseLine(toks, folder, textures, &why)) throw ParseError{why};
      } else if (SpriteManifest::IsLine(k)) {
        std::string why;
        if (!sprites.ParseLine(toks, folder, textures, &why)) throw ParseError{why};
      } else if (textures.Handles(k)) {
        std::string why;
        // Unlike the parsers above, this one takes the arguments and attributes already split.
        if (!textures.AddLine(k, l.args, l.attrs, folder, &why)) throw ParseError{why};
      } else {
        throw ParseError{"unknown line kind " + k};
      }
    }
  } catch (const ParseError& e) {
    // Gives messages such as "main.txt:12: missing version".
    if (error) *error = name + ":" + std::to_string(lineNo) + ": " + e.what;
    return false;
  }
  // All lines have been read, so the gathered records are complete and can be handed over. Empty
  // lists are skipped, and no line number applies to errors from here on.
  for (const ExtensionPackageDesc& p : extensions) w.AddExtension(p);
  if (!rooms.empty()) AddRooms(w, rooms);
  if (!backgrounds.empty()) AddBackgrounds(w, backgrounds);
  if (!fxDefinitions.empty()) AddFxDefinitions(w, fxDefinitions);
  if (!particleEmitters.empty() || !particleSystems.empty()) AddParticles(w, particleEmitters, particleSystems);
  if (!shaders.empty()) AddShaders(w, shaders);
  world.Finish(w);
  try {
    sequences.Finish(w);
  } catch (const WriterError& e) {
    // A description the format cannot hold is reported as a false result with a message, like a
    // parse error, instead of an exception to the caller.
    if (error) *error = name + ": " + e.what();
    return false;
  }
  if (!objects.empty()) {
    try {
      WriteObjectChunk(w, objects);
    } catch (const WriterError& e) {
      if (error) *error = name + ": " + e.what();
      return false;
    }
  }
  std::string why;
  if (!sounds.Finish(w, &why)) {
    if (error) *error = name + ": " + why;
    return false;
  }
  // Textures are finished before fonts and sprites, since both of those take the textures object
  // in their own Finish. Keep this order when adding a step.
  if (!textures.Finish(w, &why)) {
    if (error) *error = name + ": " + why;
    return false;
  }
  if (!fonts.Finish(w, textures, &why)) {
    if (error) *error = name + ": " + why;
    return false;
  }
  if (!sprites.Finish(w, textures, &why)) {
    if (error) *error = name + ": " + why;
    return false;
  }
  return true;
}

}  // namespace zrpack
