// A layer's record in a saved game: the layer, then its backgrounds, tilemaps,
// sprites and tiles (instance, sequence, particle-system, text and legacy-tile
// elements are not part of it). The reader takes the record whole or not at all.
#include <cstring>
#include <set>
#include <string>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// Element names read from saves live as long as the program (element names are
// never owned by their elements).
const char* InternName(const char* text) {
  // A set never moves its strings when others are added, so a pointer returned earlier stays
  // valid. Equal names share one entry, so loading the same save again adds nothing.
  static std::set<std::string> names;
  return names.insert(text != nullptr ? text : "").first->c_str();
}

// The largest tilemap a saved layer may hold (64 MiB of cells).
constexpr uint64_t kMaxSavedCells = uint64_t{1} << 24;

// Brings a script or effect value down to the 32-bit integer the record holds. Numbers lose their
// fraction, so 12.0 is written as 12; a kind not listed, such as an object, gives -1.
int32_t ScriptInt(const RValue& v) {
  switch (RValue_Kind(v)) {
    case VALUE_INT32: return v.v32;
    case VALUE_INT64: return static_cast<int32_t>(v.v64);
    case VALUE_REAL:
    case VALUE_BOOL: return static_cast<int32_t>(v.val);
    default: return -1;
  }
}

// Its result is written ahead of the elements EachOf visits. Both use the same test on the kind,
// so the count matches the number of entries that follow.
int32_t CountOf(const CLayer* layer, int32_t kind) {
  int32_t n = 0;
  for (const CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next)
    if (e->m_kind == kind) ++n;
  return n;
}

// Calls fn from the head of the list to its tail. The cast is unchecked, so T must be the type
// that belongs to kind.
template <typename T, typename Fn>
void EachOf(const CLayer* layer, int32_t kind, Fn&& fn) {
  for (const CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next)
    if (e->m_kind == kind) fn(static_cast<const T*>(e));
}

int32_t Bool(bool b) { return b ? 1 : 0; }

// A missing name is written as the one-character text 0x04 and read back as no
// name, so an unnamed layer or tilemap stays unnamed through a save.
constexpr char kNoName[] = "\x04";
const char* SavedName(const char* name) { return name != nullptr ? name : kNoName; }
// A null text from the reader also counts as no name, which keeps it away from ZRStrDup and
// InternName.
bool IsNoName(const char* text) { return text == nullptr || std::strcmp(text, kNoName) == 0; }

}  // namespace

// Writes plain values with no tags or lengths between the fields. Layer_Deserialise must read the
// same types in the same order: a field added, dropped or moved on one side alone shifts
// everything after it.
void Layer_Serialise(const CLayer* layer, InstanceSaveIO* out) {
  if (layer == nullptr || out == nullptr) return;
  out->WriteS32(layer->m_id);
  out->WriteString(SavedName(layer->m_name));
  out->WriteS32(layer->m_depth);
  out->WriteF32(layer->m_xoffset);
  out->WriteF32(layer->m_yoffset);
  out->WriteF32(layer->m_hspeed);
  out->WriteF32(layer->m_vspeed);
  out->WriteS32(Bool(layer->m_visible));
  out->WriteS32(Bool(layer->m_autoCreated));
  out->WriteS32(ScriptInt(layer->m_beginScript));
  out->WriteS32(ScriptInt(layer->m_endScript));
  out->WriteS32(ScriptInt(layer->m_effect));
  out->WriteS32(layer->m_shader);

  int32_t backgrounds = 0;
  // Backgrounds without settings are skipped below, so they must be left out of the count too;
  // otherwise the reader would take the tilemap count for part of a background.
  EachOf<CLayerBackgroundElement>(layer, kLayerElementBackground, [&](auto* e) { backgrounds += e->m_settings != nullptr; });
  out->WriteS32(backgrounds);
  EachOf<CLayerBackgroundElement>(layer, kLayerElementBackground, [&](const CLayerBackgroundElement* e) {
    const BackgroundSettings* s = e->m_settings;
    if (s == nullptr) return;
    out->WriteS32(Bool(s->visible));
    out->WriteS32(Bool(s->foreground));
    out->WriteS32(s->spriteIndex);
    out->WriteS32(Bool(s->tileH));
    out->WriteS32(Bool(s->tileV));
    out->WriteF32(s->xscale);
    out->WriteF32(s->yscale);
    out->WriteS32(Bool(s->stretch));
    out->WriteU32(s->blend);
    out->WriteF32(s->alpha);
    out->WriteF32(s->imageIndex);
    out->WriteF32(s->imageSpeed);
    out->WriteS32(s->speedType);
  });
  out->WriteS32(CountOf(layer, kLayerElementTilemap));
  EachOf<CLayerTilemapElement>(layer, kLayerElementTilemap, [&](const CLayerTilemapElement* e) {
    auto* m = const_cast<CLayerTilemapElement*>(e);
    // The const is cast away because Tilemap_Cells may expand the packed data into the element:
    // saving can change how the cells are stored, but not their values.
    const uint32_t* cells = Tilemap_Cells(m);
    out->WriteS32(m->m_tileset);
    out->WriteString(SavedName(m->m_name));
    out->WriteF32(m->m_x);
    out->WriteF32(m->m_y);
    out->WriteS32(m->m_width);
    out->WriteS32(m->m_height);
    out->WriteF32(m->m_frame);
    const uint64_t n = uint64_t(uint32_t(m->m_width > 0 ? m->m_width : 0)) * uint32_t(m->m_height > 0 ? m->m_height : 0);
    // The reader expects exactly width x height values, so zeros are written when there is no cell
    // array.
    for (uint64_t i = 0; i < n; ++i) out->WriteU32(cells != nullptr ? cells[i] : 0);
    out->WriteU32(m->m_mask);
  });
  out->WriteS32(CountOf(layer, kLayerElementSprite));
  EachOf<CLayerSpriteElement>(layer, kLayerElementSprite, [&](const CLayerSpriteElement* e) {
    out->WriteS32(e->m_spriteIndex);
    out->WriteF32(e->m_imageSpeed);
    out->WriteS32(e->m_speedType);
    out->WriteF32(e->m_xscale);
    out->WriteF32(e->m_yscale);
    out->WriteF32(e->m_angle);
    out->WriteU32(e->m_blend);
    out->WriteF32(e->m_alpha);
    out->WriteF32(e->m_x);
    out->WriteF32(e->m_y);
  });
  out->WriteS32(CountOf(layer, kLayerElementTile));
  EachOf<CLayerTileElement>(layer, kLayerElementTile, [&](const CLayerTileElement* e) {
    out->WriteS32(Bool(e->m_visible));
    out->WriteS32(e->m_index);
    out->WriteF32(e->m_x);
    out->WriteF32(e->m_y);
    out->WriteS32(e->m_width);
    out->WriteS32(e->m_height);
    out->WriteF32(e->m_xscale);
    out->WriteF32(e->m_yscale);
    out->WriteF32(e->m_angle);
    out->WriteU32(e->m_blend);
    out->WriteF32(e->m_alpha);
    out->WriteS32(e->m_sourceLeft);
    out->WriteS32(e->m_sourceTop);
  });
}

// Builds the layer on its own, checks the stream along the way, and touches the room only at the
// end. Null means nothing was added to the room. With a null room the finished layer is returned
// unlinked, its elements numbered but in no room's map.
CLayer* Layer_Deserialise(CRoom* room, InstanceSaveIO* in) {
  if (in == nullptr) return nullptr;
  Layer_InitPools();
  CLayer* layer = Layer_NewLayer();
  if (layer == nullptr) return nullptr;
  bool ok = true;
  // Elements are linked into the layer alone; the room sees them only once the
  // whole record has been read.
  auto add = [&](CLayerElement* e) { Layer_LinkElement(nullptr, layer, e, false); };
  // A negative count or a failed stream clears ok and gives 0. Since ok never turns true again,
  // the loops of all later sections then end before making an element.
  auto count = [&]() {
    const int32_t n = in->ReadS32();
    if (n < 0 || !in->Ok()) ok = false;
    return ok ? n : 0;
  };

  layer->m_id = in->ReadS32();
  const char* name = in->ReadString();
  // The layer gets its own copy of the name, while tilemap names go through InternName because
  // elements do not own theirs.
  layer->m_name = IsNoName(name) ? nullptr : ZRStrDup(name);
  Layer_NoteNamesChanged();
  layer->m_depth = in->ReadS32();
  layer->m_xoffset = in->ReadF32();
  layer->m_yoffset = in->ReadF32();
  layer->m_hspeed = in->ReadF32();
  layer->m_vspeed = in->ReadF32();
  layer->m_visible = in->ReadS32() != 0;
  layer->m_autoCreated = in->ReadS32() != 0;
  RValue v;
  // Scripts come back as reals whatever numeric kind they had when saved.
  RValue_FromReal(&v, in->ReadS32());
  Layer_SetBeginScript(layer, &v);
  RValue_FromReal(&v, in->ReadS32());
  Layer_SetEndScript(layer, &v);
  // The effect is handed over as a 32-bit integer, unlike the scripts, so the value is put
  // together by hand instead of with RValue_FromReal.
  v.v64 = 0;
  v.v32 = in->ReadS32();
  v.flags = 0;
  v.kind = VALUE_INT32;
  Layer_SetEffect(layer, &v);
  layer->m_shader = in->ReadS32();

  for (int32_t i = 0, n = count(); ok && i < n; ++i) {
    auto* e = static_cast<CLayerBackgroundElement*>(Layer_NewElement(kLayerElementBackground));
    auto* s = new BackgroundSettings();
    e->m_settings = s;
    s->visible = in->ReadS32() != 0;
    s->foreground = in->ReadS32() != 0;
    s->spriteIndex = in->ReadS32();
    s->tileH = in->ReadS32() != 0;
    s->tileV = in->ReadS32() != 0;
    s->xscale = in->ReadF32();
    s->yscale = in->ReadF32();
    s->stretch = in->ReadS32() != 0;
    s->blend = in->ReadU32();
    s->alpha = in->ReadF32();
    s->imageIndex = in->ReadF32();
    s->imageSpeed = in->ReadF32();
    s->speedType = in->ReadS32();
    add(e);
    ok = ok && in->Ok();
  }
  for (int32_t i = 0, n = count(); ok && i < n; ++i) {
    auto* e = static_cast<CLayerTilemapElement*>(Layer_NewElement(kLayerElementTilemap));
    // Linked before its fields are read, because the size check below can leave the loop:
    // Layer_Free then finds this element in the layer along with the others.
    add(e);
    e->m_tileset = in->ReadS32();
    const char* elementName = in->ReadString();
    e->m_name = IsNoName(elementName) ? nullptr : InternName(elementName);
    e->m_x = in->ReadF32();
    e->m_y = in->ReadF32();
    const int32_t w = in->ReadS32();
    const int32_t h = in->ReadS32();
    e->m_frame = in->ReadF32();
    // Multiplied in 64 bits so that large sizes cannot wrap around to a small product and pass the
    // limit. The sizes are checked before anything is allocated for them.
    const uint64_t cells = uint64_t(uint32_t(w)) * uint32_t(h);
    if (w < 0 || h < 0 || cells > kMaxSavedCells || !in->Ok()) {
      ok = false;
      break;
    }
    e->m_width = w;
    e->m_height = h;
    if (cells > 0) e->m_tiles = static_cast<uint32_t*>(MM_ALLOC_ZERO(sizeof(uint32_t) * cells));
    for (uint64_t c = 0; c < cells && ok; ++c) {
      e->m_tiles[c] = in->ReadU32();
      // The stream is tested once per 1024 cells, at c = 1023, 2047 and so on, so a cut-off save
      // ends the loop early without a test for each cell. The check after the mask covers the
      // remainder.
      if ((c & 1023) == 1023) ok = in->Ok();
    }
    e->m_mask = in->ReadU32();
    ok = ok && in->Ok();
  }
  for (int32_t i = 0, n = count(); ok && i < n; ++i) {
    auto* e = static_cast<CLayerSpriteElement*>(Layer_NewElement(kLayerElementSprite));
    e->m_spriteIndex = in->ReadS32();
    e->m_imageSpeed = in->ReadF32();
    e->m_speedType = in->ReadS32();
    e->m_xscale = in->ReadF32();
    e->m_yscale = in->ReadF32();
    e->m_angle = in->ReadF32();
    e->m_blend = in->ReadU32();
    e->m_alpha = in->ReadF32();
    e->m_x = in->ReadF32();
    e->m_y = in->ReadF32();
    add(e);
    ok = ok && in->Ok();
  }
  for (int32_t i = 0, n = count(); ok && i < n; ++i) {
    auto* e = static_cast<CLayerTileElement*>(Layer_NewElement(kLayerElementTile));
    e->m_visible = in->ReadS32() != 0;
    e->m_index = in->ReadS32();
    e->m_x = in->ReadF32();
    e->m_y = in->ReadF32();
    e->m_width = in->ReadS32();
    e->m_height = in->ReadS32();
    e->m_xscale = in->ReadF32();
    e->m_yscale = in->ReadF32();
    e->m_angle = in->ReadF32();
    e->m_blend = in->ReadU32();
    e->m_alpha = in->ReadF32();
    e->m_sourceLeft = in->ReadS32();
    e->m_sourceTop = in->ReadS32();
    add(e);
    ok = ok && in->Ok();
  }
  if (!ok || !in->Ok()) {
    // The layer was never inserted into the room, so freeing it with its elements is all the
    // cleanup needed.
    Layer_Free(layer, true);
    return nullptr;
  }
  // Element ids in list order (the elements were linked at the head, so the
  // list runs against the record's order; ids follow the record's).
  for (CLayerElement* e = layer->m_elementsLast; e != nullptr; e = e->m_prev) e->m_id = Layer_NextElementId();
  // The elements were linked without a room, so they are entered in its map here, once their ids
  // are final. They are started only if this is the running room.
  if (room != nullptr) {
    Layer_InsertByDepth(room, layer);
    for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) {
      room->m_elementMap.Insert(e->m_id, e);
      if (room == g_RunRoom) Layer_StartElement(room, layer, e);
    }
  }
  return layer;
}
