// Layers from room records (the "ROOM" chunk), copies of a room's layers into a
// live room, and the tile data of tilemaps (run-length form, resizing).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// The low 24 bits are the colour and AlphaOf takes the top byte: 0x80FF0000 gives blend 0xFF0000
// and alpha 128 / 255, about 0.5.
uint32_t BlendOf(uint32_t abgr) { return abgr & 0xFFFFFFu; }
float AlphaOf(uint32_t abgr) { return static_cast<float>(abgr >> 24) / 255.0f; }

// Position, scale and colour, stored the same way for every placed asset element.
template <typename E, typename R>
void PlaceFromRecord(E* e, const R& r) {
  // The angle is not set here: legacy tiles get 0 from the caller, the other asset kinds the angle
  // of their record.
  e->m_x = static_cast<float>(r.x);
  e->m_y = static_cast<float>(r.y);
  e->m_xscale = r.xscale;
  e->m_yscale = r.yscale;
  e->m_blend = BlendOf(r.colour);
  e->m_alpha = AlphaOf(r.colour);
}

// Filters what BuildEffectInfo turns into parameters. The two suffixes are searched for anywhere
// in the text and case matters, so a type 2 value "noise.png" is dropped while "noise" passes.
bool AcceptedProperty(const RoomEffectPropertyRecord& p) {
  if (p.value == nullptr || p.type < 0 || p.type > 2) return false;
  return std::strstr(p.value, ".png") == nullptr && std::strstr(p.value, ".jpg") == nullptr;
}

// A flat copy into an MM_ALLOC block, so T must be plain data. For char* only the pointers are
// copied: the strings then belong to whoever holds the block. An empty vector still asks for one
// element rather than zero bytes.
template <typename T>
T* Copied(const std::vector<T>& values) {
  auto* out = static_cast<T*>(MM_ALLOC(sizeof(T) * (values.empty() ? 1 : values.size())));
  if (!values.empty()) std::memcpy(out, values.data(), sizeof(T) * values.size());
  return out;
}

// The effect info of a layer record: one parameter per run of consecutive
// accepted properties of one name.
LayerEffectInfo* BuildEffectInfo(const RoomLayerRecord& l) {
  auto* info = new LayerEffectInfo();
  info->type = ZRStrDup(l.effectType);
  // The default for a layer that merely carries an effect; Layer_LoadFromRoomData turns it off for
  // layers of the effect type.
  info->perLayer = true;
  struct Run {
    // Points into the record's property list, which outlives this function; it supplies the name
    // and the offset that later properties are compared with.
    const RoomEffectPropertyRecord* first;
    int32_t kind;
    std::vector<float> floats;
    std::vector<char*> strings;
  };
  std::vector<Run> runs;
  for (const RoomEffectPropertyRecord& p : l.effectProperties) {
    if (!AcceptedProperty(p)) continue;
    // Kind 4 holds strings, kind 1 floats. Numbers (type 0) and colours (type 1) share kind 1, so
    // neighbours with the same name can end up in one run.
    const int32_t kind = p.type == 2 ? 4 : 1;
    // Only the last run is looked at: properties a, a, b, a of one type give three parameters, a
    // with two values, b with one and a again with one. A rejected property never gets here, so it
    // does not split a run.
    if (runs.empty() || runs.back().first->nameOffset != p.nameOffset || runs.back().kind != kind)
      runs.push_back(Run{&p, kind, {}, {}});
    Run& run = runs.back();
    if (p.type == 0) {
      run.floats.push_back(static_cast<float>(std::strtod(p.value, nullptr)));
    } else if (p.type == 1) {
      // "#AABBGGRR": the four bytes from the lowest up, each / 255; a text that
      // is not a '#' colour gives four zeros.
      uint32_t v = p.value[0] == '#' ? static_cast<uint32_t>(std::strtoul(p.value + 1, nullptr, 16)) : 0;
      // For "#FF0000FF" the bytes from the lowest up are FF, 00, 00, FF, so the run gains 1, 0, 0,
      // 1.
      for (int b = 0; b < 4; ++b) run.floats.push_back(static_cast<float>((v >> (8 * b)) & 0xFF) / 255.0f);
    } else {
      // Each string is duplicated here, and the pointer later moves into the parameter's value
      // block; the vector that holds it meanwhile frees nothing.
      run.strings.push_back(ZRStrDup(p.value));
    }
  }
  info->paramCount = static_cast<int32_t>(runs.size());
  if (!runs.empty()) {
    info->params = new LayerEffectParam[runs.size()];
    for (size_t i = 0; i < runs.size(); ++i) {
      LayerEffectParam& param = info->params[i];
      param.name = ZRStrDup(runs[i].first->name);
      param.kind = runs[i].kind;
      if (param.kind == 4) {
        // The count is in strings for kind 4 and in floats otherwise, so a single colour counts as
        // 4. The type of the block behind values follows the same split, so kind must be read
        // before values is used.
        param.count = static_cast<int32_t>(runs[i].strings.size());
        param.values = Copied(runs[i].strings);
      } else {
        param.count = static_cast<int32_t>(runs[i].floats.size());
        param.values = Copied(runs[i].floats);
      }
    }
  }
  return info;
}

// The cast is unchecked: T has to be the element type that Layer_NewElement makes for this kind.
template <typename T>
T* NewElement(int32_t kind) {
  return static_cast<T*>(Layer_NewElement(kind));
}

// For elements built from room data, which carry no element id of their own. The id is set before
// the element is linked, the same order Layer_CopyRoomLayers keeps, though that one reuses the
// source's ids.
void AddDataElement(CRoom* room, CLayer* layer, CLayerElement* e) {
  e->m_id = Layer_NextElementId();
  Layer_LinkElement(room, layer, e, false);
}

}  // namespace

// Each record becomes one layer: the common fields first, then the elements its type calls for,
// and last the insertion into the room by depth. Names, texts and packed tiles are pointed to
// rather than copied, so the records' data must stay in place as long as the layers use it.
void Layer_LoadFromRoomData(CRoom* room, const RoomRecord& record) {
  Layer_InitPools();
  if (room == nullptr) return;
  for (const RoomLayerRecord& l : record.layers) {
    CLayer* layer = Layer_NewLayer();
    // Stops the load; the layers inserted so far stay in the room.
    if (layer == nullptr) return;
    layer->m_name = const_cast<char*>(l.name);  // inside the game data image: never freed
    // Follows each change of a layer's name, here as in the copy and in the saved-game reader.
    Layer_NoteNamesChanged();
    layer->m_space = Layer_SpaceFromName(l.name);
    layer->m_id = l.id;
    layer->m_depth = l.depth;
    layer->m_xoffset = l.x;
    layer->m_yoffset = l.y;
    layer->m_hspeed = l.hspeed;
    layer->m_vspeed = l.vspeed;
    layer->m_visible = l.visible;
    // The requested and the current state start out equal.
    layer->m_effectEnabled = layer->m_effectEnabledRequested = l.effectEnabled;
    if (l.effectType != nullptr) layer->m_effectInfo = BuildEffectInfo(l);
    switch (l.type) {
      case kRoomLayerBackground: {
        auto* e = NewElement<CLayerBackgroundElement>(kLayerElementBackground);
        // The element shares the layer's name text; nothing is duplicated.
        e->m_name = l.name;
        auto* s = new BackgroundSettings();
        const RoomBackgroundRecord& b = l.background;
        s->visible = b.visible;
        s->foreground = b.foreground;
        s->spriteIndex = b.spriteIndex;
        s->tileH = b.tileH;
        s->tileV = b.tileV;
        s->stretch = b.stretch;
        s->blend = BlendOf(b.colour);
        s->alpha = AlphaOf(b.colour);
        s->imageIndex = b.imageIndex;
        s->imageSpeed = b.imageSpeed;
        s->speedType = b.speedType;
        // The scale does not come from the record: a background starts at 1 both ways.
        s->xscale = s->yscale = 1.0f;
        e->m_settings = s;
        AddDataElement(room, layer, e);
        break;
      }
      case kRoomLayerInstances:
        for (int32_t id : l.instanceIds) {
          auto* e = NewElement<CLayerInstanceElement>(kLayerElementInstance);
          // Only the id is stored; the instance itself is neither created nor looked up here.
          e->m_instanceId = id;
          AddDataElement(room, layer, e);
        }
        break;
      case kRoomLayerAssets:
        // One asset layer can hold all five lists. Element ids are handed out in this order:
        // legacy tiles, sprites, sequences, particles, texts.
        for (const RoomLegacyTileRecord& t : l.legacyTiles) {
          auto* e = NewElement<CLayerTileElement>(kLayerElementTile);
          e->m_visible = true;
          PlaceFromRecord(e, t);
          e->m_index = t.backgroundIndex;
          e->m_width = t.width;
          e->m_height = t.height;
          e->m_sourceLeft = t.sourceX;
          e->m_sourceTop = t.sourceY;
          e->m_angle = 0.0f;
          AddDataElement(room, layer, e);
        }
        for (const RoomSpriteRecord& s : l.sprites) {
          auto* e = NewElement<CLayerSpriteElement>(kLayerElementSprite);
          e->m_name = s.name;
          e->m_spriteIndex = s.spriteIndex;
          PlaceFromRecord(e, s);
          e->m_imageSpeed = s.imageSpeed;
          e->m_speedType = s.speedType;
          e->m_imageIndex = s.frameIndex;
          // The playhead starts on the same frame as the image index.
          e->m_playhead = s.frameIndex;
          e->m_angle = s.angle;
          AddDataElement(room, layer, e);
        }
        for (const RoomSequenceRecord& s : l.sequences) {
          auto* e = NewElement<CLayerSequenceElement>(kLayerElementSequence);
          e->m_name = s.name;
          e->m_sequenceIndex = s.sequenceIndex;
          PlaceFromRecord(e, s);
          e->m_speedScale = s.speedScale;
          e->m_speedType = s.speedType;
          e->m_headPosition = s.headPosition;
          e->m_angle = s.angle;
          AddDataElement(room, layer, e);
        }
        for (const RoomParticleRecord& p : l.particles) {
          auto* e = NewElement<CLayerParticleElement>(kLayerElementParticle);
          e->m_name = p.name;
          e->m_systemIndex = p.systemIndex;
          // The record names the system by index only, so the id starts at -1.
          e->m_systemId = -1;
          PlaceFromRecord(e, p);
          e->m_angle = p.angle;
          AddDataElement(room, layer, e);
        }
        for (const RoomTextRecord& t : l.texts) {
          auto* e = NewElement<CLayerTextElement>(kLayerElementText);
          e->m_name = t.name;
          e->m_fontIndex = t.fontIndex;
          PlaceFromRecord(e, t);
          e->m_angle = t.angle;
          e->m_xorigin = t.xorigin;
          e->m_yorigin = t.yorigin;
          e->m_text = const_cast<char*>(t.text);  // inside the image
          // Both alignments are packed into one number, horizontal in the low byte and vertical in
          // the next: 0x0201 gives m_alignH 1 and m_alignV 2.
          e->m_alignH = static_cast<uint8_t>(t.alignment & 0xFF);
          e->m_alignV = static_cast<uint8_t>((t.alignment >> 8) & 0xFF);
          e->m_charSpacing = t.charSpacing;
          e->m_lineSpacing = t.lineSpacing;
          e->m_frameWidth = t.frameWidth;
          e->m_frameHeight = t.frameHeight;
          e->m_wrap = t.wrap;
          AddDataElement(room, layer, e);
        }
        break;
      case kRoomLayerTiles:
        // Without a tileset the layer is still created, but it gets no tilemap element.
        if (l.tilesetIndex >= 0) {
          auto* e = NewElement<CLayerTilemapElement>(kLayerElementTilemap);
          e->m_name = l.name;
          e->m_tileset = l.tilesetIndex;
          e->m_width = l.tilesWide;
          e->m_height = l.tilesHigh;
          // The cells stay run-length packed, and m_tiles is not filled here. Tilemap_Cells
          // expands them at the first use.
          e->m_rle = l.tileData;
          e->m_rleSize = l.tileDataSize;
          AddDataElement(room, layer, e);
        }
        break;
      case kRoomLayerEffect:
        // An effect layer has no elements, just its effect info, which exists only if the record
        // named an effect type.
        if (layer->m_effectInfo != nullptr) layer->m_effectInfo->perLayer = false;
        break;
      default: break;
    }
    Layer_InsertByDepth(room, layer);
    Layer_SetMaxDataId(layer->m_id);
  }
}

// --- copies ---------------------------------------------------------------------------------

namespace {

// Gives an element that is not yet linked. The caller sets its id and name, clears its links and
// links it. Null means there is nothing to copy: an unknown kind, a background without settings or
// an old tilemap without tiles.
CLayerElement* CopyElement(const CLayerElement* src) {
  switch (src->m_kind) {
    case kLayerElementBackground: {
      auto* s = static_cast<const CLayerBackgroundElement*>(src);
      if (s->m_settings == nullptr) return nullptr;
      auto* e = NewElement<CLayerBackgroundElement>(kLayerElementBackground);
      // A separate settings object, so a change to the copy does not reach the source room.
      e->m_settings = new BackgroundSettings(*s->m_settings);
      return e;
    }
    case kLayerElementInstance: {
      auto* e = NewElement<CLayerInstanceElement>(kLayerElementInstance);
      e->m_instanceId = static_cast<const CLayerInstanceElement*>(src)->m_instanceId;
      return e;
    }
    case kLayerElementOldTilemap: {
      auto* s = static_cast<const CLayerOldTilemapElement*>(src);
      // An old tilemap may hold its tiles as a source list, as blocks, or as both; each form that
      // is present is copied below.
      if (s->m_source == nullptr && s->m_blockHead == nullptr) return nullptr;
      auto* e = NewElement<CLayerOldTilemapElement>(kLayerElementOldTilemap);
      e->m_tileCount = s->m_tileCount;
      e->m_listMode = s->m_listMode;
      if (s->m_source != nullptr) {
        e->m_source = new LegacyTileSource();
        e->m_source->count = s->m_source->count;
        const size_t bytes = sizeof(LegacyTileSource::Tile) * static_cast<size_t>(s->m_source->count);
        e->m_source->tiles = static_cast<LegacyTileSource::Tile*>(MM_ALLOC(bytes == 0 ? 1 : bytes));
        if (bytes != 0) std::memcpy(e->m_source->tiles, s->m_source->tiles, bytes);
      }
      // Blocks are appended at the tail to keep their order. The whole tile array goes over along
      // with the used count, so each tile keeps its slot within its block.
      for (const TileBlock* b = s->m_blockHead; b != nullptr; b = b->next) {
        TileBlock* copy = Layer_NewTileBlock();
        std::memcpy(copy->tiles, b->tiles, sizeof b->tiles);
        copy->used = b->used;
        copy->prev = e->m_blockTail;
        if (e->m_blockTail != nullptr) e->m_blockTail->next = copy;
        else e->m_blockHead = copy;
        e->m_blockTail = copy;
        ++e->m_blockCount;
      }
      // The copied blocks count as started. Layer_CopyRoomLayers leaves this flag alone for old
      // tilemaps and clears it for the other kinds.
      if (s->m_blockHead != nullptr) e->m_started = true;
      return e;
    }
    case kLayerElementSprite: {
      auto* s = static_cast<const CLayerSpriteElement*>(src);
      auto* e = NewElement<CLayerSpriteElement>(kLayerElementSprite);
      e->m_spriteIndex = s->m_spriteIndex;
      e->m_imageIndex = s->m_imageIndex;
      e->m_imageSpeed = s->m_imageSpeed;
      e->m_speedType = s->m_speedType;
      e->m_xscale = s->m_xscale;
      e->m_yscale = s->m_yscale;
      e->m_angle = s->m_angle;
      e->m_blend = s->m_blend;
      e->m_alpha = s->m_alpha;
      e->m_x = s->m_x;
      e->m_y = s->m_y;
      // The playhead is taken from the image index, not from the source's playhead.
      e->m_playhead = s->m_imageIndex;
      return e;
    }
    case kLayerElementTilemap: {
      auto* s = static_cast<const CLayerTilemapElement*>(src);
      auto* e = NewElement<CLayerTilemapElement>(kLayerElementTilemap);
      e->m_tileset = s->m_tileset;
      e->m_x = s->m_x;
      e->m_y = s->m_y;
      e->m_width = s->m_width;
      e->m_height = s->m_height;
      e->m_frame = s->m_frame;
      // A negative size counts as 0, in which case the copy gets no cell array.
      const uint64_t cells = uint64_t(uint32_t(s->m_width > 0 ? s->m_width : 0)) * uint32_t(s->m_height > 0 ? s->m_height : 0);
      if (cells > 0) {
        // Zeroed, so a source with neither cells nor packed data gives an empty grid.
        e->m_tiles = static_cast<uint32_t*>(MM_ALLOC_ZERO(sizeof(uint32_t) * cells));
        if (s->m_tiles != nullptr) std::memcpy(e->m_tiles, s->m_tiles, sizeof(uint32_t) * cells);
        else if (s->m_rle != nullptr) Tilemap_DecodeRLE(s->m_rle, s->m_rleSize, e->m_tiles, static_cast<uint32_t>(cells));
      }
      return e;
    }
    case kLayerElementParticle: {
      auto* e = NewElement<CLayerParticleElement>(kLayerElementParticle);
      // The assignment below overwrites the whole element, id and list links included. The new id
      // is put back here, while the links are cleared by the caller.
      const int32_t id = e->m_id;
      *e = *static_cast<const CLayerParticleElement*>(src);
      e->m_id = id;
      return e;
    }
    case kLayerElementTile: {
      auto* e = NewElement<CLayerTileElement>(kLayerElementTile);
      *e = *static_cast<const CLayerTileElement*>(src);
      return e;
    }
    case kLayerElementSequence: {
      auto* e = NewElement<CLayerSequenceElement>(kLayerElementSequence);
      *e = *static_cast<const CLayerSequenceElement*>(src);
      // Change bits that came over with the assignment belong to the source and are dropped.
      e->m_changeMask = 0;
      return e;
    }
    case kLayerElementText: {
      auto* s = static_cast<const CLayerTextElement*>(src);
      auto* e = NewElement<CLayerTextElement>(kLayerElementText);
      *e = *s;
      // After the assignment both elements point to the same text. That may stay so for text
      // inside the game data image; other text is duplicated, so that each element has its own.
      if (s->m_text != nullptr && !WAD_Contains(s->m_text)) e->m_text = ZRStrDup(s->m_text);
      return e;
    }
    default: return nullptr;
  }
}

}  // namespace

// Rebuilds the destination from scratch. Layers and elements keep the source's ids, so an id that
// was valid in the source finds its copy in the destination.
void Layer_CopyRoomLayers(CRoom* destination, const CRoom* source) {
  if (destination == nullptr || source == nullptr) return;
  Layer_InitPools();
  // The old layers go before the maps are reset and the effect-layer list is emptied, and all
  // three steps come before the first copy is registered.
  Layer_ClearRoom(destination);
  destination->ResetMaps();
  destination->ClearEffectLayers();
  for (const CLayer* s = source->m_layersFirst; s != nullptr; s = s->m_next) {
    CLayer* layer = Layer_NewLayer();
    // Ends the copy early; the destination keeps the layers already appended.
    if (layer == nullptr) return;
    layer->m_id = s->m_id;
    layer->m_depth = s->m_depth;
    layer->m_space = s->m_space;
    layer->m_xoffset = s->m_xoffset;
    layer->m_yoffset = s->m_yoffset;
    layer->m_hspeed = s->m_hspeed;
    layer->m_vspeed = s->m_vspeed;
    layer->m_visible = s->m_visible;
    layer->m_autoCreated = s->m_autoCreated;
    Layer_SetBeginScript(layer, &s->m_beginScript);
    Layer_SetEndScript(layer, &s->m_endScript);
    layer->m_effectEnabled = s->m_effectEnabled;
    layer->m_effectEnabledRequested = s->m_effectEnabledRequested;
    Layer_SetEffect(layer, &s->m_effect);
    layer->m_shader = s->m_shader;
    // Tests the copy's own effect value, so it has to come after Layer_SetEffect; the layer id
    // registered here was set above.
    if (RValue_Kind(layer->m_effect) == VALUE_OBJECT) destination->AddEffectLayer(layer->m_id);
    layer->m_effectInfo = LayerEffectInfo_Copy(s->m_effectInfo);
    // The same rule as for element texts: a name in the image is shared, another one is
    // duplicated.
    layer->m_name = (s->m_name == nullptr || WAD_Contains(s->m_name)) ? s->m_name : ZRStrDup(s->m_name);
    Layer_NoteNamesChanged();
    for (const CLayerElement* se = s->m_elementsFirst; se != nullptr; se = se->m_next) {
      CLayerElement* e = CopyElement(se);
      // The copy can therefore have fewer elements than the source layer.
      if (e == nullptr) continue;
      e->m_id = se->m_id;
      e->m_name = se->m_name;
      // Kinds copied by whole assignment still carry the source's layer and neighbours. These must
      // be cleared before linking, or the copy would point into the source's list.
      e->m_layer = nullptr;
      e->m_next = e->m_prev = nullptr;
      // A started source passes its flag on through the assignment; clearing it marks the copy as
      // not started in its new room.
      if (e->m_kind != kLayerElementOldTilemap) e->m_started = false;
      Layer_LinkElement(destination, layer, e, false);
    }
    // Appended at the tail instead of inserted by depth: the source list already has its order,
    // and layers of equal depth keep theirs.
    layer->m_prev = destination->m_layersLast;
    layer->m_next = nullptr;
    if (destination->m_layersLast != nullptr) destination->m_layersLast->m_next = layer;
    else destination->m_layersFirst = layer;
    destination->m_layersLast = layer;
    Layer_NoteNamesChanged();
    ++destination->m_layerCount;
    destination->m_layerMap.Insert(layer->m_id, layer);
  }
}

// --- tile data ----------------------------------------------------------------------------------

void Tilemap_DecodeRLE(const uint8_t* source, uint32_t size, uint32_t* dest, uint32_t count) {
  if (count == 0 || source == nullptr || dest == nullptr) return;
  // The count is in cells, not bytes. A mismatch is only reported: with 300 cells expected and 260
  // produced, the message shows 260, 300 and sz=40, and the caller goes on with the array as it
  // is.
  const uint32_t produced = RoomData_DecodeRLE(source, size, dest, count);
  if (produced != count) {
    g_MainConsole->Output("size mismatch got %d expected %d - sz=%d\n", static_cast<int32_t>(produced),
                          static_cast<int32_t>(count), static_cast<int32_t>(count - produced));
  }
}

// The way to reach a tilemap's cells for reading or writing. The first call allocates the grid and
// expands the packed data, later calls return the same array. The result is null for a null
// tilemap or one without cells.
uint32_t* Tilemap_Cells(CLayerTilemapElement* tilemap) {
  if (tilemap == nullptr) return nullptr;
  if (tilemap->m_tiles == nullptr && tilemap->m_width > 0 && tilemap->m_height > 0) {
    const uint64_t cells = uint64_t(uint32_t(tilemap->m_width)) * uint32_t(tilemap->m_height);
    tilemap->m_tiles = static_cast<uint32_t*>(MM_ALLOC_ZERO(sizeof(uint32_t) * cells));
    if (tilemap->m_tiles != nullptr && tilemap->m_rle != nullptr)
      Tilemap_DecodeRLE(tilemap->m_rle, tilemap->m_rleSize, tilemap->m_tiles, static_cast<uint32_t>(cells));
  }
  // From here on the array is the only source of the cells, so edits cannot be undone by a second
  // expansion, and a later resize cannot expand the old data at the wrong size.
  tilemap->m_rle = nullptr;
  tilemap->m_rleSize = 0;
  return tilemap->m_tiles;
}

void Tilemap_Resize(CLayerTilemapElement* tilemap, int32_t width, int32_t height) {
  if (tilemap == nullptr || (width == tilemap->m_width && height == tilemap->m_height)) return;
  // Sizes below 1 are raised to 1, so a resize never leaves an empty grid.
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  // A grid too large for memory is refused: the tilemap keeps its size and cells.
  if (int64_t{width} * height > kTilemapMaxCells) {
    g_MainConsole->Output("Tilemap_Resize() - %d x %d cells is too large, size left unchanged\n", width, height);
    return;
  }
  // Expands packed data while m_width and m_height still hold the size it was packed for.
  uint32_t* old = Tilemap_Cells(tilemap);
  auto* cells = static_cast<uint32_t*>(MM_ALLOC_ZERO(sizeof(uint32_t) * static_cast<size_t>(width) * static_cast<size_t>(height)));
  if (cells == nullptr) return;
  if (old != nullptr) {
    // Only the overlap of both grids is kept. From 4 x 3 to 6 x 2, w is 4 and h is 2; columns 4
    // and 5 stay zero and the third row is lost.
    const int32_t w = width < tilemap->m_width ? width : tilemap->m_width;
    const int32_t h = height < tilemap->m_height ? height : tilemap->m_height;
    for (int32_t y = 0; y < h; ++y) {
      // Copied row by row because the row lengths differ: in that example row 1 moves from old
      // cell 4 to new cell 6.
      std::memcpy(cells + static_cast<size_t>(y) * static_cast<size_t>(width),
                  old + static_cast<size_t>(y) * static_cast<size_t>(tilemap->m_width), sizeof(uint32_t) * static_cast<size_t>(w));
    }
    // Cells that lie inside the game data image are not heap memory and must not be freed.
    if (!WAD_Contains(old)) MM_FREE(old);
  }
  // The array and both sizes change together, and only after the copy, which needs the old width
  // to find the rows.
  tilemap->m_tiles = cells;
  tilemap->m_width = width;
  tilemap->m_height = height;
}
