// The "ROOM" chunk reader: room records, views, instance records and layers with
// their elements and run-length tile data, checked against the chunk and the file.
#include "DU_Vodire/Files/Room/Room_Data.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Walks the chunk from the room list down to single elements. Offsets in the data count from the
// start of the file, but In holds records and lists to the chunk's own range. Each step returns
// false once Fail has stored the message, so callers just pass the false up.
class RoomReader {
 public:
  // Both budgets are shared by all rooms of the chunk. A list entry takes 4 bytes, hence size / 4
  // entries. A repeat run turns 5 bytes into at most 128 cells, 25.6 a byte, hence 26 cells for
  // each byte of the file.
  RoomReader(const GameDataChunk& c, std::string* error)
      : m_c(c), m_file(c.file), m_error(error), m_budget(c.file.Size() / 4), m_cellBudget(uint64_t{26} * c.file.Size()) {}

  bool ReadAll(std::vector<RoomChunkSlot>* out) {
    uint32_t count = 0;
    // The division gives how many offsets can follow the count word: a chunk of 20 bytes has room
    // for (20 - 4) / 4 = 4.
    if (!m_c.PayloadU32(0, &count) || count > (m_c.size - 4) / 4) {
      return Fail("Error on load\nChunk ROOM: room count %u does not fit in the chunk (%u bytes)\n", count, m_c.size);
    }
    // Filled locally and moved out at the end, so a failure leaves the caller's vector as it was.
    std::vector<RoomChunkSlot> slots(count);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t at = 0;
      m_c.PayloadU32(4 + 4 * i, &at);
      // An empty entry keeps its slot, so the rooms after it keep their index.
      if (at == 0) continue;
      slots[i].present = true;
      if (!ReadRoom(at, i, &slots[i].record)) return false;
    }
    *out = std::move(slots);
    return true;
  }

 private:
  // Always returns false so that a check can report and leave in one statement. Text beyond 511
  // characters is cut, and a null error pointer just drops the message. The format attribute
  // counts the hidden this as argument 1.
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (m_error) *m_error = text;
    return false;
  }
  bool Outside(const char* what, uint64_t at) {
    return Fail("Error on load\nChunk ROOM: %s at offset %llu lies outside the chunk (offset %u, %u bytes)\n", what,
                static_cast<unsigned long long>(at), m_c.offset, m_c.size);
  }
  bool TooMany() {
    return Fail("Error on load\nChunk ROOM: the room records hold more entries than the file can (size %u)\n",
                static_cast<unsigned>(m_file.Size()));
  }
  // [at, at + length) inside the chunk's payload.
  bool In(uint64_t at, uint64_t length) const {
    // The order of the tests keeps the unsigned subtractions from wrapping: at is not below the
    // offset and length not above the size when they are subtracted. With offset 100 and size 50,
    // 12 bytes at 140 fail because 40 > 38.
    return at >= m_c.offset && length <= m_c.size && at - m_c.offset <= m_c.size - length;
  }
  // Takes n entries off the shared budget, or leaves it untouched and returns false when too few
  // remain.
  bool Spend(uint64_t n) {
    if (n > m_budget) return false;
    m_budget -= n;
    return true;
  }
  // Gives 0 if the view stores nothing, so a failed read can't be told from a stored 0; the range
  // has to be checked before the call.
  uint32_t W(uint64_t at) const {
    uint32_t x = 0;
    m_file.U32(at, &x);
    return x;
  }
  int32_t I(uint64_t at) const { return static_cast<int32_t>(W(at)); }
  float F(uint64_t at) const {
    float f = 0.0f;
    m_file.F32(at, &f);
    return f;
  }
  // Reads `words` words of a record at `at` (checked first).
  bool Record(uint32_t at, uint32_t words, const char* what) {
    // Only the range is tested here; the caller reads the fields afterwards. Offset 0 is an error
    // for a record, while List takes it as empty and Text as null.
    if (at == 0 || !In(at, uint64_t{words} * 4)) return Outside(what, at);
    return true;
  }
  bool Text(uint32_t offset, const char* what, const char** out) {
    if (offset == 0) {
      *out = nullptr;
      return true;
    }
    // Texts are checked against the whole file, not the chunk, so a name may lie outside ROOM. The
    // pointer goes into the image and nothing is copied.
    if (!m_file.Text(offset, out)) {
      return Fail("Error on load\nChunk ROOM: text of %s at offset %u lies outside the file (size %u)\n", what, offset,
                  static_cast<unsigned>(m_file.Size()));
    }
    return true;
  }
  // A list {count, count offsets} at `at`; offset 0 is an empty list.
  bool List(uint32_t at, const char* what, uint32_t* count) {
    *count = 0;
    if (at == 0) return true;
    if (!In(at, 4)) return Outside(what, at);
    *count = W(at);
    // This covers the offset words themselves, not what they point to; each caller still has to
    // check the records.
    if (*count > m_c.size / 4 || !In(uint64_t{at} + 4, uint64_t{*count} * 4)) return Outside(what, at);
    // Several records may name the same list, and each would pass the range check alone. The
    // shared budget bounds the sum, so the vectors sized from these counts can't grow far beyond
    // the file.
    if (!Spend(*count)) return TooMany();
    return true;
  }

  bool ReadRoom(uint32_t at, uint32_t index, RoomRecord* r) {
    // The fixed part through the pixels-to-metres word; the layer and sequence
    // list words follow for record versions 2 and 3.
    if (!Record(at, 22, "a room record")) return false;
    r->offset = at;
    // Version and flags share one word: 0x00030001 is version 3 with flags 1. The version is
    // signed, so a high half of 0xFFFF gives -1 and reads as a record without layers.
    r->version = static_cast<int16_t>(W(at + 36) >> 16);
    const uint32_t words = 22 + (r->version >= 2 ? 1 : 0) + (r->version >= 3 ? 1 : 0);
    // The first check ended at byte 88. Version 2 needs 23 words and version 3 needs 24, which
    // covers the list words at 88 and 92 read below.
    if (!Record(at, words, "a room record")) return false;
    if (!Text(W(at), "a room name", &r->name) || !Text(W(at + 4), "a room caption", &r->caption)) return false;
    r->width = I(at + 8);
    r->height = I(at + 12);
    r->speed = I(at + 16);
    r->persistent = W(at + 20) != 0;
    r->colour = W(at + 24);
    r->showColour = W(at + 28) != 0;
    r->creationCode = I(at + 32);
    r->flags = static_cast<uint16_t>(W(at + 36) & 0xFFFF);
    uint32_t n = 0;
    // Only whether the list has entries is kept; the legacy records themselves are not read. The
    // same holds for the legacy tiles further down.
    if (!List(W(at + 40), "a legacy background list", &n)) return false;
    r->hasLegacyBackgrounds = n != 0;
    if (!List(W(at + 44), "a view list", &n)) return false;
    r->views.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t v = W(uint64_t{W(at + 44)} + 4 + 4 * i);
      // A 0 offset in the view or instance list fails the chunk, unlike in the asset lists, where
      // such entries are skipped.
      if (!Record(v, 14, "a view record")) return false;
      RoomViewRecord& view = r->views[i];
      view.visible = W(v) != 0;
      view.viewX = I(v + 4);
      view.viewY = I(v + 8);
      view.viewWidth = I(v + 12);
      view.viewHeight = I(v + 16);
      view.portX = I(v + 20);
      view.portY = I(v + 24);
      view.portWidth = I(v + 28);
      view.portHeight = I(v + 32);
      view.borderH = I(v + 36);
      view.borderV = I(v + 40);
      view.speedH = I(v + 44);
      view.speedV = I(v + 48);
      view.followObject = I(v + 52);
    }
    if (!List(W(at + 48), "an instance list", &n)) return false;
    r->instances.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t v = W(uint64_t{W(at + 48)} + 4 + 4 * i);
      if (!Record(v, 12, "an instance record")) return false;
      // Copied in one piece because the struct has the file's field order and exactly the 48 bytes
      // checked above. A field added or moved in RoomInstanceRecord would break this. The code
      // words still hold the file's code ids here.
      std::memcpy(&r->instances[i], m_file.Base() + v, sizeof(RoomInstanceRecord));
    }
    if (!List(W(at + 52), "a legacy tile list", &n)) return false;
    r->hasLegacyTiles = n != 0;
    r->physics = W(at + 56) != 0;
    // The words at bytes 60 to 75 are passed over.
    r->gravityX = F(at + 76);
    r->gravityY = F(at + 80);
    r->pixToMeters = F(at + 84);
    if (r->version >= 2) {
      if (!List(W(at + 88), "a layer list", &n)) return false;
      r->layers.resize(n);
      for (uint32_t i = 0; i < n; ++i) {
        if (!ReadLayer(W(uint64_t{W(at + 88)} + 4 + 4 * i), &r->layers[i])) return false;
      }
    }
    if (r->version >= 3) {
      r->sequenceListOffset = W(at + 92);
      // {count, count sequence numbers}; 0 for none.
      if (!List(r->sequenceListOffset, "a sequence list", &n)) return false;
      r->sequenceList.resize(n);
      // The entries are the numbers themselves, not offsets to records, so List's range check is
      // all they need.
      for (uint32_t i = 0; i < n; ++i) r->sequenceList[i] = I(uint64_t{r->sequenceListOffset} + 4 + 4 * i);
    }
    (void)index;
    return true;
  }

  // A layer is 48 fixed bytes, then its effect properties of 12 bytes each, then data that depends
  // on the type. The property count is the last fixed word.
  bool ReadLayer(uint32_t at, RoomLayerRecord* l) {
    if (!Record(at, 12, "a layer record")) return false;
    if (!Text(W(at), "a layer name", &l->name)) return false;
    l->id = I(at + 4);
    l->type = I(at + 8);
    l->depth = I(at + 12);
    l->x = F(at + 16);
    l->y = F(at + 20);
    l->hspeed = F(at + 24);
    l->vspeed = F(at + 28);
    l->visible = W(at + 32) != 0;
    l->effectEnabled = W(at + 36) != 0;
    if (!Text(W(at + 40), "an effect type", &l->effectType)) return false;
    const uint32_t props = W(at + 44);
    if (props > m_c.size / 12 || !In(uint64_t{at} + 48, uint64_t{props} * 12)) return Outside("a layer's effect properties", at);
    // Properties lie inline instead of behind an offset list, but they draw on the same budget.
    if (!Spend(props)) return TooMany();
    l->effectProperties.resize(props);
    for (uint32_t i = 0; i < props; ++i) {
      const uint64_t p = uint64_t{at} + 48 + 12 * i;
      RoomEffectPropertyRecord& e = l->effectProperties[i];
      e.type = I(p);
      e.nameOffset = W(p + 4);
      if (!Text(e.nameOffset, "an effect property name", &e.name) ||
          !Text(W(p + 8), "an effect property value", &e.value)) {
        return false;
      }
    }
    // With two properties the type's data begins at at + 48 + 24, so the property count must be
    // right before anything below can be read.
    const uint64_t data = uint64_t{at} + 48 + uint64_t{props} * 12;
    switch (l->type) {
      case kRoomLayerBackground: {
        if (!In(data, 40)) return Outside("a background layer's data", data);
        RoomBackgroundRecord& b = l->background;
        b.visible = W(data) != 0;
        b.foreground = W(data + 4) != 0;
        b.spriteIndex = I(data + 8);
        b.tileH = W(data + 12) != 0;
        b.tileV = W(data + 16) != 0;
        b.stretch = W(data + 20) != 0;
        b.colour = W(data + 24);
        b.imageIndex = F(data + 28);
        b.imageSpeed = F(data + 32);
        b.speedType = I(data + 36);
        return true;
      }
      case kRoomLayerInstances: {
        if (!In(data, 4)) return Outside("an instance layer's data", data);
        const uint32_t n = W(data);
        // The ids follow their count directly, so List, which expects an offset, doesn't fit and
        // its checks are repeated here. The ids are not matched against the room's instance
        // records.
        if (n > m_c.size / 4 || !In(data + 4, uint64_t{n} * 4)) return Outside("an instance layer's id list", data);
        if (!Spend(n)) return TooMany();
        l->instanceIds.resize(n);
        for (uint32_t i = 0; i < n; ++i) l->instanceIds[i] = I(data + 4 + 4 * i);
        return true;
      }
      case kRoomLayerAssets: return ReadAssets(data, l);
      case kRoomLayerTiles: return ReadTiles(data, l);
      // Effect layers and types not listed above keep just the common fields and properties; an
      // unknown type is not an error.
      default: return true;
    }
  }

  // Walks one asset list: `fn` reads each record (the offset checked for `words`).
  template <typename Fn>
  bool AssetList(uint32_t listAt, uint32_t words, const char* what, Fn&& fn) {
    uint32_t n = 0;
    if (!List(listAt, what, &n)) return false;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t at = W(uint64_t{listAt} + 4 + 4 * i);
      // Skipped entries add nothing, so positions in the resulting vector can differ from those in
      // the file's list.
      if (at == 0) continue;
      if (!Record(at, words, what)) return false;
      // A false from fn means that it has already stored the message through Text.
      if (!fn(uint64_t{at})) return false;
    }
    return true;
  }

  bool ReadAssets(uint64_t data, RoomLayerRecord* l) {
    if (!In(data, 20)) return Outside("an asset layer's data", data);
    // Five list offsets in fixed order: legacy tiles, sprites, sequences, particle systems, texts.
    // Each may be 0 for an empty list.
    const uint32_t lists[5] = {W(data), W(data + 4), W(data + 8), W(data + 12), W(data + 16)};
    auto colour = [&](uint64_t at) { return W(at); };
    if (!AssetList(lists[0], 12, "a legacy tile record", [&](uint64_t a) {
          RoomLegacyTileRecord t;
          t.x = I(a);
          t.y = I(a + 4);
          t.backgroundIndex = I(a + 8);
          t.sourceX = I(a + 12);
          t.sourceY = I(a + 16);
          t.width = I(a + 20);
          t.height = I(a + 24);
          t.depth = I(a + 28);
          t.id = I(a + 32);
          t.xscale = F(a + 36);
          t.yscale = F(a + 40);
          t.colour = colour(a + 44);
          l->legacyTiles.push_back(t);
          return true;
        })) {
      return false;
    }
    if (!AssetList(lists[1], 11, "a sprite record", [&](uint64_t a) {
          RoomSpriteRecord s;
          if (!Text(W(a), "a sprite element name", &s.name)) return false;
          s.spriteIndex = I(a + 4);
          s.x = I(a + 8);
          s.y = I(a + 12);
          s.xscale = F(a + 16);
          s.yscale = F(a + 20);
          s.colour = colour(a + 24);
          s.imageSpeed = F(a + 28);
          s.speedType = I(a + 32);
          s.frameIndex = F(a + 36);
          s.angle = F(a + 40);
          l->sprites.push_back(s);
          return true;
        })) {
      return false;
    }
    // Same size and offsets as a sprite record, but byte 28 is the speed scale and byte 36 the
    // head position.
    if (!AssetList(lists[2], 11, "a sequence record", [&](uint64_t a) {
          RoomSequenceRecord s;
          if (!Text(W(a), "a sequence element name", &s.name)) return false;
          s.sequenceIndex = I(a + 4);
          s.x = I(a + 8);
          s.y = I(a + 12);
          s.xscale = F(a + 16);
          s.yscale = F(a + 20);
          s.colour = colour(a + 24);
          s.speedScale = F(a + 28);
          s.speedType = I(a + 32);
          s.headPosition = F(a + 36);
          s.angle = F(a + 40);
          l->sequences.push_back(s);
          return true;
        })) {
      return false;
    }
    if (!AssetList(lists[3], 8, "a particle system record", [&](uint64_t a) {
          RoomParticleRecord p;
          if (!Text(W(a), "a particle system element name", &p.name)) return false;
          p.systemIndex = I(a + 4);
          p.x = I(a + 8);
          p.y = I(a + 12);
          p.xscale = F(a + 16);
          p.yscale = F(a + 20);
          p.colour = colour(a + 24);
          p.angle = F(a + 28);
          l->particles.push_back(p);
          return true;
        })) {
      return false;
    }
    return AssetList(lists[4], 17, "a text record", [&](uint64_t a) {
      RoomTextRecord t;
      // Both texts are resolved before anything is stored; the string's offset sits at byte 40,
      // among the numeric fields.
      if (!Text(W(a), "a text element name", &t.name) || !Text(W(a + 40), "a text element's text", &t.text)) return false;
      t.x = I(a + 4);
      t.y = I(a + 8);
      t.fontIndex = I(a + 12);
      t.xscale = F(a + 16);
      t.yscale = F(a + 20);
      t.angle = F(a + 24);
      t.colour = colour(a + 28);
      t.xorigin = F(a + 32);
      t.yorigin = F(a + 36);
      t.alignment = I(a + 44);
      t.charSpacing = F(a + 48);
      t.lineSpacing = F(a + 52);
      t.frameWidth = F(a + 56);
      t.frameHeight = F(a + 60);
      t.wrap = W(a + 64) != 0;
      l->texts.push_back(t);
      return true;
    });
  }

  bool ReadTiles(uint64_t data, RoomLayerRecord* l) {
    if (!In(data, 12)) return Outside("a tile layer's data", data);
    l->tilesetIndex = I(data);
    l->tilesWide = I(data + 4);
    l->tilesHigh = I(data + 8);
    if (l->tilesetIndex < 0) return true;  // no tilemap: the rest is not read
    // Must come before the unsigned casts below, where -1 would turn into 4294967295.
    if (l->tilesWide < 0 || l->tilesHigh < 0) {
      return Fail("Error on load\nChunk ROOM: tile layer %d has a negative size (%d x %d)\n", l->id, l->tilesWide,
                  l->tilesHigh);
    }
    // Widened first: 65536 x 65536 cells would be 0 in 32 bits.
    const uint64_t cells = uint64_t(uint32_t(l->tilesWide)) * uint32_t(l->tilesHigh);
    if (cells > m_cellBudget) {
      return Fail("Error on load\nChunk ROOM: tile layer %d of %d x %d cells is larger than the file can hold\n", l->id,
                  l->tilesWide, l->tilesHigh);
    }
    // Taken off for each tile layer, so many layers sharing one piece of tile data can't claim
    // unlimited cells between them.
    m_cellBudget -= cells;
    const uint64_t start = data + 12;
    const uint64_t end = uint64_t{m_c.offset} + m_c.size;
    // Walks the runs without expanding them, bounded by the end of the chunk. Zero cells measure
    // as 0 bytes.
    const int64_t used = RoomData_MeasureRLE(m_file.Base() + start, start <= end ? end - start : 0, cells);
    if (used < 0) return Outside("a tile layer's tile data", start);
    // Points into the image, so the image has to outlive the record.
    l->tileData = m_file.Base() + start;
    l->tileDataSize = static_cast<uint32_t>(used);
    return true;
  }

  // A reference, so the chunk must outlive the reader; RoomData_ReadChunk keeps the reader local
  // to the call.
  const GameDataChunk& m_c;
  GameDataView m_file;
  std::string* m_error;
  uint64_t m_budget;
  uint64_t m_cellBudget;
};

}  // namespace

bool RoomData_ReadChunk(const GameDataChunk& chunk, std::vector<RoomChunkSlot>* out, std::string* error) {
  RoomReader reader(chunk, error);
  return reader.ReadAll(out);
}

// A byte with the top bit set repeats one word (low 7 bits + 1) times: 0x82 and a word give 3
// cells from 5 bytes. Otherwise the low bits count literal words: 0x03 gives 3 cells from 13
// bytes. A 0x00 byte produces nothing but still moves pos on, so the loop ends.
int64_t RoomData_MeasureRLE(const uint8_t* source, uint64_t size, uint64_t count) {
  uint64_t pos = 0, produced = 0;
  while (produced < count) {
    if (pos >= size) return -1;
    const uint8_t b = source[pos++];
    const uint64_t bytes = (b & 0x80) ? 4 : uint64_t{b & 0x7Fu} * 4;
    if (bytes > size - pos) return -1;
    pos += bytes;
    // The last run counts whole even if it goes past count, so its bytes are in the result.
    produced += (b & 0x80) ? (b & 0x7Fu) + 1 : (b & 0x7Fu);
  }
  return static_cast<int64_t>(pos);
}

// Uses the same run format as RoomData_MeasureRLE, but cut-off data ends the decoding instead of
// giving an error, and a result below count tells the caller so. Cells not reached keep what dest
// held.
uint32_t RoomData_DecodeRLE(const uint8_t* source, uint32_t size, uint32_t* dest, uint32_t count) {
  uint32_t pos = 0;
  uint64_t produced = 0;
  while (produced < count && pos < size) {
    const uint8_t b = source[pos++];
    if (b & 0x80) {
      if (size - pos < 4) break;
      uint32_t word = 0;
      std::memcpy(&word, source + pos, 4);
      pos += 4;
      const uint32_t n = (b & 0x7Fu) + 1;
      for (uint32_t i = 0; i < n; ++i, ++produced) {
        // Counting goes on past count while writing stops: count 5 with a repeat run of 8 writes 5
        // words and returns 8.
        if (produced < count) dest[produced] = word;
      }
    } else {
      const uint32_t n = b & 0x7Fu;
      // Stops at the last whole word. The one to three bytes that may remain can't complete
      // another, so the outer loop runs out without producing more.
      for (uint32_t i = 0; i < n && size - pos >= 4; ++i, ++produced) {
        if (produced < count) std::memcpy(&dest[produced], source + pos, 4);
        pos += 4;
      }
    }
  }
  return static_cast<uint32_t>(produced);
}
