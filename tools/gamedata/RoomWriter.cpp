// The "ROOM" chunk of the game data writer and its manifest lines.
#include "tools/gamedata/RoomWriter.h"

#include <cstdlib>
#include <map>
#include <sstream>

#include "tools/gamedata/ManifestLine.h"

namespace zrpack {

// Turns room descriptions into the binary ROOM chunk, and fills those descriptions from manifest
// lines. On the way in, each line is split into positional arguments and attributes and applied to
// the last room, or to that room's last layer, so the order of the lines carries the nesting. On
// the way out, the builders reserve offset slots and patch each one just before its target is
// written, with tile cells packed by run length. A malformed line ends as a false result with a
// message, while a tile list that does not fit its map throws WriterError during the build.
std::vector<uint8_t> EncodeTileRLE(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> out;
  auto word = [&](uint32_t w) {
    // Low byte first, whatever the byte order of the machine that runs the tool.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  };
  size_t i = 0;
  while (i < words.size()) {
    // A run stops at 128 because the header has seven bits for the length less one. For
    // {5,5,5,7,8} the run is 3, giving 0x82 and one word 5, then the literal branch gives 0x02 and
    // the words 7 and 8: 14 bytes in all. A stretch of 129 equal words becomes a full run, 0xFF,
    // and a literal of one word.
    size_t run = 1;
    while (i + run < words.size() && words[i + run] == words[i] && run < 128) ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      word(words[i]);
      i += run;
      continue;
    }
    // Literal words up to the next repeat (or 127 of them).
    size_t n = 0;
    while (i + n < words.size() && n < 127 && !(i + n + 1 < words.size() && words[i + n + 1] == words[i + n])) ++n;
    if (n == 0) n = 1;
    // The scan above stops at a word equal to its successor, so that word can start a run. For
    // {7,8,8} it stops at n = 1, giving 0x01 with the word 7, and the next pass writes 0x81 with
    // the word 8. Stopping at 127 keeps the top bit clear, which is what marks a literal header.
    out.push_back(static_cast<uint8_t>(n));
    for (size_t k = 0; k < n; ++k) word(words[i + k]);
    i += n;
  }
  return out;
}

namespace {

// A list {count, count offsets}, each slot pointing at the record `write` puts next.
template <typename Fn>
void RecordList(ChunkBuffer& out, size_t n, Fn&& write) {
  // All the offset slots come first because a record's position is known only once the records
  // before it are written. The slots are held in a local vector, so `write` may itself build
  // nested lists, as the layer records do.
  std::vector<uint32_t> slots = out.ReserveList(n);
  for (size_t i = 0; i < n; ++i) {
    // The slot must be patched before `write` runs, while Here() is still the start of the record.
    out.PatchRef(slots[i], out.Here());
    write(i);
  }
}

void Bool(ChunkBuffer& out, bool b) { out.U32(b ? 1 : 0); }

// What sprite, sequence and particle elements start with: name, asset index, position, scale, colour.
template <typename S>
void PlacedHead(ChunkBuffer& out, const S& s, int32_t assetIndex) {
  out.Text(s.name);
  out.I32(assetIndex);
  out.I32(s.x);
  out.I32(s.y);
  out.F32(s.xscale);
  out.F32(s.yscale);
  out.U32(s.colour);
}

// Writes the fields shared by all layer kinds, then a tail chosen by the type. The order of the
// calls is the record layout, so a field cannot be moved or added here without changing the
// format.
void BuildLayer(ChunkBuffer& out, const RoomLayerDesc& l) {
  out.Text(l.name);
  out.I32(l.id);
  out.I32(l.type);
  out.I32(l.depth);
  out.F32(l.x);
  out.F32(l.y);
  out.F32(l.hspeed);
  out.F32(l.vspeed);
  Bool(out, l.visible);
  Bool(out, l.effectEnabled);
  out.Text(l.effectType);
  // Effect properties sit inline behind their count, without the offset list that the element
  // lists use.
  out.U32(static_cast<uint32_t>(l.effectProperties.size()));
  for (const RoomEffectPropertyDesc& p : l.effectProperties) {
    out.I32(p.type);
    out.Text(p.name);
    out.Text(p.value);
  }
  switch (l.type) {
    case 1:
      Bool(out, l.bgVisible);
      Bool(out, l.bgForeground);
      out.I32(l.bgSprite);
      Bool(out, l.bgTileH);
      Bool(out, l.bgTileV);
      Bool(out, l.bgStretch);
      out.U32(l.bgColour);
      out.F32(l.bgImageIndex);
      out.F32(l.bgImageSpeed);
      out.I32(l.bgSpeedType);
      break;
    case 2:
      out.U32(static_cast<uint32_t>(l.instanceIds.size()));
      for (int32_t id : l.instanceIds) out.I32(id);
      break;
    case 3: {
      // The five offsets form a fixed head, reserved together before any list is written. Each is
      // patched even when its list is empty, so it then points at a list with count 0. The index
      // order is legacy tiles, sprites, sequences, particles, texts.
      uint32_t lists[5];
      for (uint32_t& s : lists) s = out.Reserve();
      out.PatchRef(lists[0], out.Here());
      RecordList(out, l.legacyTiles.size(), [&](size_t i) {
        const RoomLegacyTileDesc& t = l.legacyTiles[i];
        for (int32_t v : {t.x, t.y, t.backgroundIndex, t.sourceX, t.sourceY, t.width, t.height, t.depth, t.id})
          out.I32(v);
        out.F32(t.xscale);
        out.F32(t.yscale);
        out.U32(t.colour);
      });
      out.PatchRef(lists[1], out.Here());
      RecordList(out, l.sprites.size(), [&](size_t i) {
        const RoomSpriteDesc& s = l.sprites[i];
        PlacedHead(out, s, s.spriteIndex);
        out.F32(s.imageSpeed);
        out.I32(s.speedType);
        out.F32(s.frameIndex);
        out.F32(s.angle);
      });
      out.PatchRef(lists[2], out.Here());
      RecordList(out, l.sequences.size(), [&](size_t i) {
        const RoomSequenceDesc& s = l.sequences[i];
        PlacedHead(out, s, s.sequenceIndex);
        out.F32(s.speedScale);
        out.I32(s.speedType);
        out.F32(s.headPosition);
        out.F32(s.angle);
      });
      out.PatchRef(lists[3], out.Here());
      RecordList(out, l.particles.size(), [&](size_t i) {
        const RoomParticleDesc& p = l.particles[i];
        PlacedHead(out, p, p.systemIndex);
        out.F32(p.angle);
      });
      out.PatchRef(lists[4], out.Here());
      RecordList(out, l.texts.size(), [&](size_t i) {
        const RoomTextDesc& t = l.texts[i];
        out.Text(t.name);
        out.I32(t.x);
        out.I32(t.y);
        out.I32(t.fontIndex);
        out.F32(t.xscale);
        out.F32(t.yscale);
        out.F32(t.angle);
        out.U32(t.colour);
        out.F32(t.xorigin);
        out.F32(t.yorigin);
        out.Text(t.text);
        out.I32(t.alignment);
        out.F32(t.charSpacing);
        out.F32(t.lineSpacing);
        out.F32(t.frameWidth);
        out.F32(t.frameHeight);
        Bool(out, t.wrap);
      });
      break;
    }
    case 4: {
      out.I32(l.tileset);
      out.I32(l.tilesWide);
      out.I32(l.tilesHigh);
      // Without a tile set the record ends after the three numbers: no tile bytes, no padding, and
      // no check of the cell count.
      if (l.tileset < 0) break;
      if (l.rawTileData) {
        // Raw bytes go out unchanged and are not compared with the map size, so a caller can
        // supply data that does not decode to it.
        out.Bytes(l.rawTileData->data(), l.rawTileData->size());
      } else {
        // Negative sizes count as zero, so the conversion to size_t cannot turn them into huge
        // values.
        const size_t cells = static_cast<size_t>(l.tilesWide > 0 ? l.tilesWide : 0) *
                             static_cast<size_t>(l.tilesHigh > 0 ? l.tilesHigh : 0);
        // An empty list is accepted and means a map of zero cells, filled in by the resize below.
        // Any other mismatch throws: 5 tiles for a 3 x 2 map report "5 cells for a map of 6".
        if (!l.tiles.empty() && l.tiles.size() != cells) {
          throw WriterError("tile layer " + std::to_string(l.id) + ": " + std::to_string(l.tiles.size()) +
                            " cells for a map of " + std::to_string(cells));
        }
        std::vector<uint32_t> words = l.tiles;
        words.resize(cells, 0);
        std::vector<uint8_t> rle = EncodeTileRLE(words);
        out.Bytes(rle.data(), rle.size());
      }
      // Tile data is a byte stream of any length (one run takes 5 bytes), so padding is needed
      // before the words that follow it.
      out.Align(4);
      break;
    }
    // Other types, such as 6 for effects, have no tail: the shared fields are the whole record.
    default: break;
  }
}

void BuildRoom(ChunkBuffer& out, const RoomDesc& r) {
  out.Text(r.name);
  out.Text(r.caption);
  out.I32(r.width);
  out.I32(r.height);
  out.I32(r.speed);
  Bool(out, r.persistent);
  out.U32(r.colour);
  Bool(out, r.showColour);
  out.I32(r.creationCode);
  // Flags and version are two 16-bit halves that together take the room of one 32-bit field.
  out.U16(r.flags);
  out.U16(static_cast<uint16_t>(r.version));
  const uint32_t backgrounds = out.Reserve();
  const uint32_t views = out.Reserve();
  const uint32_t instances = out.Reserve();
  const uint32_t tiles = out.Reserve();
  Bool(out, r.physics);
  out.Zeros(16);
  out.F32(r.gravityX);
  out.F32(r.gravityY);
  out.F32(r.pixToMeters);
  // Both slots are part of the head whatever `version` says; the version number does not change
  // the layout written here.
  const uint32_t layers = out.Reserve();
  const uint32_t sequenceList = out.Reserve();

  out.PatchRef(backgrounds, out.Here());
  RecordList(out, r.legacyBackgrounds, [&](size_t) { out.Zeros(16); });
  out.PatchRef(views, out.Here());
  RecordList(out, r.views.size(), [&](size_t i) {
    const RoomViewDesc& v = r.views[i];
    Bool(out, v.visible);
    for (int32_t w : {v.viewX, v.viewY, v.viewWidth, v.viewHeight, v.portX, v.portY, v.portWidth, v.portHeight,
                      v.borderH, v.borderV, v.speedH, v.speedV, v.followObject}) {
      out.I32(w);
    }
  });
  out.PatchRef(instances, out.Here());
  RecordList(out, r.instances.size(), [&](size_t i) {
    const RoomInstanceDesc& s = r.instances[i];
    out.I32(s.x);
    out.I32(s.y);
    out.I32(s.objectIndex);
    out.I32(s.id);
    out.I32(s.creationCode);
    out.F32(s.xscale);
    out.F32(s.yscale);
    out.F32(s.imageSpeed);
    out.I32(s.imageIndex);
    out.U32(s.colour);
    out.F32(s.angle);
    out.I32(s.preCreationCode);
  });
  out.PatchRef(tiles, out.Here());
  RecordList(out, r.legacyTiles, [&](size_t) { out.Zeros(48); });
  out.PatchRef(layers, out.Here());
  RecordList(out, r.layers.size(), [&](size_t i) { BuildLayer(out, r.layers[i]); });
  // This list holds the sequence numbers themselves after the count, not offsets to records, so
  // RecordList does not fit. With no sequences the reserved slot is left unpatched.
  if (!r.sequences.empty()) {
    out.PatchRef(sequenceList, out.Here());
    out.U32(static_cast<uint32_t>(r.sequences.size()));
    for (int32_t n : r.sequences) out.I32(n);
  }
}

}  // namespace

void BuildRoomChunk(ChunkBuffer& out, const std::vector<RoomDesc>& rooms) {
  std::vector<uint32_t> slots = out.ReserveList(rooms.size());
  for (size_t i = 0; i < rooms.size(); ++i) {
    // An absent room keeps its place in the list with an unpatched slot, so the rooms after it
    // keep their indexes.
    if (!rooms[i].present) continue;
    out.PatchRef(slots[i], out.Here());
    BuildRoom(out, rooms[i]);
  }
}

void AddRooms(GameDataWriter& writer, const std::vector<RoomDesc>& rooms) {
  BuildRoomChunk(writer.AddChunk(Tag("ROOM")), rooms);
}

// --- manifest lines --------------------------------------------------------------------------

namespace {

using LineError = ManifestLineError;

// One manifest line after splitting: positional arguments in order, and key=value attributes by
// key. The map holds one value per key, so a repeated attribute keeps the last one given.
struct RoomLine {
  std::vector<std::string> args;
  std::map<std::string, std::string> attrs;

  // `what` names the argument in the error, so a short line says which value is missing. Surplus
  // arguments are not reported.
  const std::string& Arg(size_t i, const char* what) const {
    if (i >= args.size()) throw LineError{std::string("missing ") + what};
    return args[i];
  }
  bool Has(const char* key) const { return attrs.count(key) != 0; }
  // Rejects any attribute outside `keys`, so a misspelt key fails the line instead of silently
  // leaving a default in place. A line kind that gains an attribute needs it in its list here as
  // well as in its parsing.
  void Allow(std::initializer_list<const char*> keys) const {
    for (const auto& kv : attrs) {
      bool ok = false;
      for (const char* k : keys) ok = ok || kv.first == k;
      if (!ok) throw LineError{"unknown attribute " + kv.first};
    }
  }
};

int64_t Int(const std::string& s, const char* what) {
  const int64_t v = ManifestLine_Int(s, what);
  // The range covers both signed and unsigned 32-bit values, so one check serves both conversions
  // below. I32 thus turns 4294967295 into -1, and U32 turns -1 into 0xFFFFFFFF.
  if (v < INT32_MIN || v > int64_t{UINT32_MAX}) throw LineError{std::string("bad number for ") + what + ": " + s};
  return v;
}
int32_t I32(const std::string& s, const char* what) { return static_cast<int32_t>(Int(s, what)); }
uint32_t U32(const std::string& s, const char* what) { return static_cast<uint32_t>(Int(s, what)); }
float F32(const std::string& s, const char* what) { return ManifestLine_Float(s, what); }
// "a,b" into two values.
template <typename T, typename Fn>
void Pair(const RoomLine& l, const char* key, T* a, T* b, Fn&& parse) {
  auto it = l.attrs.find(key);
  // A missing key leaves both targets alone, so the defaults of the description stand. A present
  // key must give both values; the split is at the first comma, and the rest goes whole to the
  // second parse.
  if (it == l.attrs.end()) return;
  const size_t comma = it->second.find(',');
  if (comma == std::string::npos) throw LineError{std::string(key) + " needs two values a,b"};
  *a = parse(it->second.substr(0, comma), key);
  *b = parse(it->second.substr(comma + 1), key);
}
// Overwrites `*out` only if the key is present, so callers pass a field that already holds its
// default.
template <typename T, typename Fn>
void Opt(const RoomLine& l, const char* key, T* out, Fn&& parse) {
  auto it = l.attrs.find(key);
  if (it != l.attrs.end()) *out = parse(it->second, key);
}
bool Flag(const std::string& s, const char* what) { return Int(s, what) != 0; }

// The head of a layer-sprite, layer-sequence or layer-particles line: name, asset index, x, y, scale, colour.
template <typename S>
void PlacedArgs(const RoomLine& l, S* s, int32_t* assetIndex, const char* indexWhat) {
  // Arguments 0 to 3 are fixed for all three element kinds; what differs between them comes as
  // attributes read by the caller.
  s->name = l.Arg(0, "element name");
  *assetIndex = I32(l.Arg(1, indexWhat), indexWhat);
  s->x = I32(l.Arg(2, "x"), "x");
  s->y = I32(l.Arg(3, "y"), "y");
  Pair(l, "scale", &s->xscale, &s->yscale, F32);
  Opt(l, "colour", &s->colour, U32);
}

// The reference points into the vector and is good only until the next room is added, so callers
// use it within one line.
RoomDesc& CurrentRoom(std::vector<RoomDesc>* rooms) {
  if (rooms->empty()) throw LineError{"room line outside a room"};
  return rooms->back();
}
RoomLayerDesc& CurrentLayer(std::vector<RoomDesc>* rooms) {
  RoomDesc& r = CurrentRoom(rooms);
  if (r.layers.empty()) throw LineError{"layer line outside a layer"};
  return r.layers.back();
}
// Stops an element line from filling a list that BuildLayer would not write for this layer's type.
RoomLayerDesc& LayerOfType(std::vector<RoomDesc>* rooms, int32_t type, const char* kind) {
  RoomLayerDesc& l = CurrentLayer(rooms);
  if (l.type != type) throw LineError{std::string(kind) + " on a layer of type " + std::to_string(l.type)};
  return l;
}

// Applies one line to `rooms`; `toks` must hold at least the line kind. Most kinds fill a local
// description and append it last, so a line that fails adds nothing. The kinds layer-background,
// layer-instances and layer-tiles edit the current layer directly, so a failure part way leaves
// what was already set.
void ParseLine(const std::vector<std::string>& toks, std::vector<RoomDesc>* rooms) {
  RoomLine l;
  for (size_t i = 1; i < toks.size(); ++i) {
    const size_t eq = toks[i].find('=');
    // Only the first '=' splits, so "caption=a=b" gives the value "a=b". A token that starts with
    // '=' stays a positional argument.
    if (eq != std::string::npos && eq > 0) l.attrs[toks[i].substr(0, eq)] = toks[i].substr(eq + 1);
    else l.args.push_back(toks[i]);
  }
  const std::string& k = toks[0];
  if (k == "room") {
    l.Allow({"caption", "width", "height", "speed", "persistent", "colour", "show-colour", "code", "flags",
             "version", "physics", "gravity", "pix-to-meters", "sequences", "absent"});
    RoomDesc r;
    // An absent room needs no name and reads no other attribute; it only takes up an index.
    if (l.Has("absent")) {
      r.present = false;
      rooms->push_back(r);
      return;
    }
    r.name = l.Arg(0, "room name");
    if (l.Has("caption")) r.caption = l.attrs["caption"];
    Opt(l, "width", &r.width, I32);
    Opt(l, "height", &r.height, I32);
    Opt(l, "speed", &r.speed, I32);
    Opt(l, "persistent", &r.persistent, Flag);
    Opt(l, "colour", &r.colour, U32);
    Opt(l, "show-colour", &r.showColour, Flag);
    Opt(l, "code", &r.creationCode, I32);
    // Both values pass through 32-bit copies that start from the defaults, because the parser
    // yields 32 bits. The casts then keep the low 16 bits, so 65537 is stored as 1.
    uint32_t flags = r.flags, version = static_cast<uint32_t>(r.version);
    Opt(l, "flags", &flags, U32);
    Opt(l, "version", &version, U32);
    r.flags = static_cast<uint16_t>(flags);
    r.version = static_cast<int16_t>(version);
    Opt(l, "physics", &r.physics, Flag);
    Pair(l, "gravity", &r.gravityX, &r.gravityY, F32);
    Opt(l, "pix-to-meters", &r.pixToMeters, F32);
    if (l.Has("sequences")) {
      const std::string& list = l.attrs["sequences"];
      // The loop runs while `at` is at most the length, so the piece after a last comma is parsed
      // too rather than dropped. For "3,7" it takes "3" at 0 and "7" at 2, then stops with `at` at
      // 4.
      for (size_t at = 0; at <= list.size();) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        r.sequences.push_back(I32(list.substr(at, comma - at), "sequence number"));
        at = comma + 1;
      }
    }
    rooms->push_back(r);
  } else if (k == "room-view") {
    l.Allow({"border", "speed", "follow"});
    RoomViewDesc v;
    v.visible = Flag(l.Arg(0, "visible"), "visible");
    // Arguments 1 to 8 fill these fields in this order, after the visible flag at argument 0.
    int32_t* fields[] = {&v.viewX, &v.viewY, &v.viewWidth, &v.viewHeight, &v.portX, &v.portY, &v.portWidth, &v.portHeight};
    for (size_t i = 0; i < 8; ++i) *fields[i] = I32(l.Arg(i + 1, "view rectangle"), "view rectangle");
    Pair(l, "border", &v.borderH, &v.borderV, I32);
    Pair(l, "speed", &v.speedH, &v.speedV, I32);
    Opt(l, "follow", &v.followObject, I32);
    CurrentRoom(rooms).views.push_back(v);
  } else if (k == "room-instance") {
    l.Allow({"code", "pre-code", "scale", "image-speed", "image-index", "colour", "angle"});
    RoomInstanceDesc s;
    s.x = I32(l.Arg(0, "x"), "x");
    s.y = I32(l.Arg(1, "y"), "y");
    s.objectIndex = I32(l.Arg(2, "object index"), "object index");
    s.id = I32(l.Arg(3, "instance id"), "instance id");
    Opt(l, "code", &s.creationCode, I32);
    Opt(l, "pre-code", &s.preCreationCode, I32);
    Pair(l, "scale", &s.xscale, &s.yscale, F32);
    Opt(l, "image-speed", &s.imageSpeed, F32);
    Opt(l, "image-index", &s.imageIndex, I32);
    Opt(l, "colour", &s.colour, U32);
    Opt(l, "angle", &s.angle, F32);
    CurrentRoom(rooms).instances.push_back(s);
  } else if (k == "room-layer") {
    l.Allow({"x", "y", "speed", "visible", "effect", "effect-enabled"});
    RoomLayerDesc s;
    s.name = l.Arg(0, "layer name");
    s.id = I32(l.Arg(1, "layer id"), "layer id");
    const std::string& type = l.Arg(2, "layer type");
    // A type can be given by name or by number. A number is not checked against the known types;
    // one without a tail in BuildLayer yields a layer with the shared fields only.
    if (type == "background") s.type = 1;
    else if (type == "instances") s.type = 2;
    else if (type == "assets") s.type = 3;
    else if (type == "tiles") s.type = 4;
    else if (type == "effect") s.type = 6;
    else s.type = I32(type, "layer type");
    s.depth = I32(l.Arg(3, "depth"), "depth");
    Opt(l, "x", &s.x, F32);
    Opt(l, "y", &s.y, F32);
    Pair(l, "speed", &s.hspeed, &s.vspeed, F32);
    Opt(l, "visible", &s.visible, Flag);
    if (l.Has("effect")) s.effectType = l.attrs["effect"];
    Opt(l, "effect-enabled", &s.effectEnabled, Flag);
    CurrentRoom(rooms).layers.push_back(s);
  } else if (k == "layer-effect-property") {
    RoomEffectPropertyDesc p;
    const std::string& type = l.Arg(0, "property type");
    // The three names map to 0, 1 and 2; any other text has to be a number.
    p.type = type == "float" ? 0 : type == "colour" ? 1 : type == "sampler" ? 2 : I32(type, "property type");
    p.name = l.Arg(1, "property name");
    p.value = l.Arg(2, "property value");
    CurrentLayer(rooms).effectProperties.push_back(p);
  } else if (k == "layer-background") {
    l.Allow({"visible", "foreground", "tile", "stretch", "colour", "index", "image-speed", "speed-type"});
    // The layer is edited in place, so a second line for it replaces the sprite but changes only
    // those other settings it names.
    RoomLayerDesc& s = LayerOfType(rooms, 1, k.c_str());
    s.bgSprite = I32(l.Arg(0, "sprite index"), "sprite index");
    Opt(l, "visible", &s.bgVisible, Flag);
    Opt(l, "foreground", &s.bgForeground, Flag);
    Pair(l, "tile", &s.bgTileH, &s.bgTileV, Flag);
    Opt(l, "stretch", &s.bgStretch, Flag);
    Opt(l, "colour", &s.bgColour, U32);
    Opt(l, "index", &s.bgImageIndex, F32);
    Opt(l, "image-speed", &s.bgImageSpeed, F32);
    Opt(l, "speed-type", &s.bgSpeedType, I32);
  } else if (k == "layer-instances") {
    RoomLayerDesc& s = LayerOfType(rooms, 2, k.c_str());
    // Ids are appended, so a long list can be spread over several lines.
    for (const std::string& a : l.args) s.instanceIds.push_back(I32(a, "instance id"));
  } else if (k == "layer-legacy-tile") {
    l.Allow({"scale", "colour"});
    RoomLegacyTileDesc t;
    // The nine required values come in the same order in which BuildLayer writes them.
    int32_t* fields[] = {&t.x, &t.y, &t.backgroundIndex, &t.sourceX, &t.sourceY, &t.width, &t.height, &t.depth, &t.id};
    for (size_t i = 0; i < 9; ++i) *fields[i] = I32(l.Arg(i, "legacy tile field"), "legacy tile field");
    Pair(l, "scale", &t.xscale, &t.yscale, F32);
    Opt(l, "colour", &t.colour, U32);
    LayerOfType(rooms, 3, k.c_str()).legacyTiles.push_back(t);
  } else if (k == "layer-sprite") {
    l.Allow({"scale", "colour", "image-speed", "speed-type", "frame", "angle"});
    RoomSpriteDesc s;
    PlacedArgs(l, &s, &s.spriteIndex, "sprite index");
    Opt(l, "image-speed", &s.imageSpeed, F32);
    Opt(l, "speed-type", &s.speedType, I32);
    Opt(l, "frame", &s.frameIndex, F32);
    Opt(l, "angle", &s.angle, F32);
    LayerOfType(rooms, 3, k.c_str()).sprites.push_back(s);
  } else if (k == "layer-sequence") {
    l.Allow({"scale", "colour", "speed", "speed-type", "head", "angle"});
    RoomSequenceDesc s;
    PlacedArgs(l, &s, &s.sequenceIndex, "sequence index");
    Opt(l, "speed", &s.speedScale, F32);
    Opt(l, "speed-type", &s.speedType, I32);
    Opt(l, "head", &s.headPosition, F32);
    Opt(l, "angle", &s.angle, F32);
    LayerOfType(rooms, 3, k.c_str()).sequences.push_back(s);
  } else if (k == "layer-particles") {
    l.Allow({"scale", "colour", "angle"});
    RoomParticleDesc s;
    PlacedArgs(l, &s, &s.systemIndex, "particle system index");
    Opt(l, "angle", &s.angle, F32);
    LayerOfType(rooms, 3, k.c_str()).particles.push_back(s);
  } else if (k == "layer-text") {
    l.Allow({"scale", "angle", "colour", "origin", "align", "spacing", "frame", "wrap"});
    RoomTextDesc t;
    t.name = l.Arg(0, "element name");
    t.x = I32(l.Arg(1, "x"), "x");
    t.y = I32(l.Arg(2, "y"), "y");
    t.fontIndex = I32(l.Arg(3, "font index"), "font index");
    t.text = l.Arg(4, "text");
    Pair(l, "scale", &t.xscale, &t.yscale, F32);
    Opt(l, "angle", &t.angle, F32);
    Opt(l, "colour", &t.colour, U32);
    Pair(l, "origin", &t.xorigin, &t.yorigin, F32);
    Opt(l, "align", &t.alignment, I32);
    Pair(l, "spacing", &t.charSpacing, &t.lineSpacing, F32);
    Pair(l, "frame", &t.frameWidth, &t.frameHeight, F32);
    Opt(l, "wrap", &t.wrap, Flag);
    LayerOfType(rooms, 3, k.c_str()).texts.push_back(t);
  } else if (k != "layer-tiles") {
    // RoomManifest_IsLine accepts whole prefixes, so a misspelt kind such as "layer-foo" gets as
    // far as this and is reported here.
    throw LineError{"unknown line kind " + k};
  } else {
    l.Allow({"cells", "fill"});
    RoomLayerDesc& s = LayerOfType(rooms, 4, k.c_str());
    s.tileset = I32(l.Arg(0, "tile set index"), "tile set index");
    s.tilesWide = I32(l.Arg(1, "width"), "width");
    s.tilesHigh = I32(l.Arg(2, "height"), "height");
    // The product is taken in 64 bits so that it cannot overflow before the comparison. The limit
    // is 16777216 cells: 4096 x 4096 passes and 4097 x 4096 does not. Ruling out negatives here
    // also makes the size_t casts below exact.
    if (s.tilesWide < 0 || s.tilesHigh < 0 || int64_t{s.tilesWide} * s.tilesHigh > (1 << 24))
      throw LineError{"tile map size out of range"};
    // A second layer-tiles line replaces the first map instead of adding to it. If neither
    // attribute is given the list stays empty, and BuildLayer writes zero cells.
    s.tiles.clear();
    if (l.Has("cells")) {
      std::stringstream ss(l.attrs["cells"]);
      std::string t;
      while (std::getline(ss, t, ',')) s.tiles.push_back(U32(t, "cell"));
      // The count must match exactly, and `cells` wins if `fill` is given too. Reading with
      // getline yields no piece after a final comma, so "1,2," counts as two cells.
      if (s.tiles.size() != static_cast<size_t>(s.tilesWide) * static_cast<size_t>(s.tilesHigh))
        throw LineError{"cells does not hold width x height values"};
    } else if (l.Has("fill")) {
      s.tiles.assign(static_cast<size_t>(s.tilesWide) * static_cast<size_t>(s.tilesHigh), U32(l.attrs["fill"], "fill"));
    }
  }
}

}  // namespace

bool RoomManifest_IsLine(const std::string& kind) {
  // A prefix test: rfind with start position 0 can match only at the beginning of the string.
  return kind == "room" || kind.rfind("room-", 0) == 0 || kind.rfind("layer-", 0) == 0;
}

bool RoomManifest_ParseLine(const std::vector<std::string>& tokens, std::vector<RoomDesc>* rooms, std::string* error) {
  try {
    ParseLine(tokens, rooms);
  } catch (const LineError& e) {
    if (error) *error = e.what;
    return false;
  }
  return true;
}

}  // namespace zrpack
