// Layers and layer elements: everything a room shows. A layer (CLayer) has an
// id, a depth, a scrolling offset, a drawing space, an optional name, scripts,
// shader and effect, and a list of elements (CLayerElement) of nine kinds. This
// module owns the two records, the pools that hand them out, the layer and
// element ids, the room's depth-ordered layer list with its three maps, the
// readers and copies of layers from room records, and the start and stop of
// elements in the running room.
//
// Layers and elements are plain records taken from pools that grow by doubling
// batches and never shrink; rooms find them by id through hash maps.
#pragma once

#include <cstdint>
#include <vector>

#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/RValue.h"

class CSprite;
struct CInstance;
struct CRoom;
struct InstanceSaveIO;
struct CLayer;
struct RoomLayerRecord;
struct RoomRecord;
struct ZRObjectBase;

// Instance flags the layer system writes or reads, beside those of Instance.h.
constexpr uint32_t LAYER_INSTANCE_FLAG_ON_LAYER = 0x400;
constexpr uint32_t LAYER_INSTANCE_FLAG_IN_DEACTIVATED_LIST = 0x80000;
constexpr uint32_t LAYER_INSTANCE_FLAG_NOT_WORLD_SPACE = 0x2000000;
constexpr uint32_t LAYER_INSTANCE_FLAG_GUI_SPACE = INSTANCE_FLAG_GUI_SPACE;

// Drawing spaces (bits).
constexpr int32_t kLayerSpaceWorld = 1;
constexpr int32_t kLayerSpaceViewport = 2;
constexpr int32_t kLayerSpaceGUI = 4;

// Element kinds.
enum LayerElementKind : int32_t {
  kLayerElementBackground = 1,
  kLayerElementInstance = 2,
  kLayerElementOldTilemap = 3,
  kLayerElementSprite = 4,
  kLayerElementTilemap = 5,
  kLayerElementParticle = 6,
  kLayerElementTile = 7,
  kLayerElementSequence = 8,
  kLayerElementText = 9,
};

// The kinds of element the step's upkeep changes (image indices, tilemap frames).
inline bool Layer_IsAnimatedKind(int32_t kind) {
  return kind == kLayerElementBackground || kind == kLayerElementSprite || kind == kLayerElementTilemap;
}

// --- effect info read from the game data --------------------------------------------

struct LayerEffectParam {
  char* name = nullptr;
  int32_t kind = 1;  // 1 float, 2 integer, 3 bool, 4 sampler
  int32_t count = 0;
  void* values = nullptr;  // count floats / ints / bools, or count owned char* for samplers
};

struct LayerEffectInfo {
  char* type = nullptr;
  int32_t paramCount = 0;
  LayerEffectParam* params = nullptr;
  bool perLayer = true;  // false when the layer is an effect layer of the game data
};

LayerEffectInfo* LayerEffectInfo_Copy(const LayerEffectInfo* info);
void LayerEffectInfo_Free(LayerEffectInfo* info);

// --- elements --------------------------------------------------------------------------

struct CLayerElement {
  int32_t m_kind = 0;
  int32_t m_id = -1;
  bool m_started = false;
  const char* m_name = nullptr;  // not owned
  CLayer* m_layer = nullptr;
  CLayerElement* m_next = nullptr;
  CLayerElement* m_prev = nullptr;
};

struct BackgroundSettings {
  bool visible = false;
  bool foreground = false;
  int32_t spriteIndex = 0;
  bool tileH = false;
  bool tileV = false;
  float xscale = 0.0f;
  float yscale = 0.0f;
  bool stretch = false;
  uint32_t blend = 0;
  float alpha = 0.0f;
  float imageIndex = 0.0f;
  float imageSpeed = 0.0f;
  int32_t speedType = 0;  // 1: frames per game step, else frames per second
};

struct CLayerBackgroundElement : CLayerElement {
  BackgroundSettings* m_settings = nullptr;  // owned
};

struct CLayerInstanceElement : CLayerElement {
  int32_t m_instanceId = -1;
  CInstance* m_instance = nullptr;  // bound in the running room
};

// Legacy tiles packed 32 to a block when a legacy tile list starts.
struct LegacyTile {
  float x = 0.0f, y = 0.0f;
  int32_t backgroundIndex = 0;
  int32_t sourceX = 0, sourceY = 0, width = 0, height = 0;
  float depth = 0.0f;
  int32_t id = 0;
  float xscale = 1.0f, yscale = 1.0f;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1.0f;
  bool visible = false;
};

struct TileBlock {
  static constexpr int32_t kTiles = 32;
  LegacyTile tiles[kTiles];
  int32_t used = 0;
  TileBlock* next = nullptr;
  TileBlock* prev = nullptr;
};

// The source of a legacy tile list: its tiles in the room data's form.
struct LegacyTileSource {
  int32_t count = 0;
  struct Tile {
    int32_t x, y, backgroundIndex, sourceX, sourceY, width, height, depth, id;
    float xscale, yscale;
    uint32_t colour;
  }* tiles = nullptr;
};

struct CLayerOldTilemapElement : CLayerElement {
  LegacyTileSource* m_source = nullptr;  // owned
  int32_t m_tileCount = 0;
  TileBlock* m_blockHead = nullptr;
  TileBlock* m_blockTail = nullptr;
  int32_t m_blockCount = 0;
  int32_t m_listMode = 1;
};

struct CLayerSpriteElement : CLayerElement {
  int32_t m_spriteIndex = -1;
  float m_playhead = 0.0f;
  float m_playheadDir = 1.0f;
  float m_imageIndex = 0.0f;
  float m_imageSpeed = 1.0f;
  int32_t m_speedType = 0;
  float m_xscale = 1.0f, m_yscale = 1.0f;
  float m_angle = 0.0f;
  uint32_t m_blend = 0xFFFFFFFFu;
  float m_alpha = 1.0f;
  float m_x = 0.0f, m_y = 0.0f;
};

struct CLayerTilemapElement : CLayerElement {
  int32_t m_tileset = -1;
  float m_x = 0.0f, m_y = 0.0f;
  int32_t m_width = 0, m_height = 0;
  float m_frame = 0.0f;
  // width x height tile words, row by row. While m_rle is set it points at the
  // run-length form inside the game data image (m_rleSize bytes, checked at
  // load); Tilemap_Cells expands it into an owned array on first need.
  uint32_t* m_tiles = nullptr;
  const uint8_t* m_rle = nullptr;
  uint32_t m_rleSize = 0;
  uint32_t m_mask = 0x7FFFFFFFu;
};

struct CLayerParticleElement : CLayerElement {
  int32_t m_systemId = -1;     // particle system instance, -1 until made
  int32_t m_systemIndex = -1;  // the asset
  float m_xscale = 1.0f, m_yscale = 1.0f, m_angle = 0.0f;
  uint32_t m_blend = 0x00FFFFFFu;
  float m_alpha = 1.0f;
  float m_x = 0.0f, m_y = 0.0f;
};

struct CLayerTileElement : CLayerElement {
  bool m_visible = false;
  int32_t m_index = -1;  // sprite or background index
  float m_x = 0.0f, m_y = 0.0f;
  int32_t m_width = 0, m_height = 0;
  float m_xscale = 1.0f, m_yscale = 1.0f, m_angle = 0.0f;
  uint32_t m_blend = 0xFFFFFFFFu;
  float m_alpha = 1.0f;
  int32_t m_sourceLeft = 0, m_sourceTop = 0;
};

struct CLayerSequenceElement : CLayerElement {
  int32_t m_sequenceIndex = -1;
  int32_t m_instanceId = -1;  // the sequence instance
  float m_speedScale = 1.0f;
  int32_t m_speedType = 0;
  float m_xscale = 1.0f, m_yscale = 1.0f, m_angle = 0.0f;
  uint32_t m_blend = 0xFFFFFFFFu;
  float m_alpha = 1.0f;
  float m_x = 0.0f, m_y = 0.0f;
  float m_headPosition = 0.0f;
  uint64_t m_changeMask = 0;
};

struct CLayerTextElement : CLayerElement {
  float m_x = 0.0f, m_y = 0.0f;
  int32_t m_fontIndex = -1;
  float m_xscale = 1.0f, m_yscale = 1.0f, m_angle = 0.0f;
  uint32_t m_blend = 0x00FFFFFFu;
  float m_alpha = 1.0f;
  float m_xorigin = 0.0f, m_yorigin = 0.0f;
  char* m_text = nullptr;  // owned unless it points into the game data image
  uint8_t m_alignH = 0, m_alignV = 0;
  float m_charSpacing = 0.0f, m_lineSpacing = 0.0f;
  float m_frameWidth = -1.0f, m_frameHeight = -1.0f;
  bool m_wrap = false;
};

// --- layers -----------------------------------------------------------------------------

struct CLayer {
  int32_t m_id = -1;
  int32_t m_depth = 0;
  float m_xoffset = 0.0f, m_yoffset = 0.0f;
  float m_hspeed = 0.0f, m_vspeed = 0.0f;
  bool m_visible = true;
  bool m_deleting = false;
  int32_t m_savedViewport[4] = {};
  int32_t m_savedCamera = -1;
  bool m_autoCreated = false;
  int32_t m_space = kLayerSpaceWorld;
  char* m_name = nullptr;  // owned unless it points into the game data image
  RValue m_beginScript{{-1.0}, 0, VALUE_REAL};
  RValue m_endScript{{-1.0}, 0, VALUE_REAL};
  bool m_effectEnabled = true;
  bool m_effectEnabledRequested = true;
  RValue m_effect{{0.0}, 0, VALUE_UNDEFINED};
  LayerEffectInfo* m_effectInfo = nullptr;  // owned
  int32_t m_shader = -1;
  CLayerElement* m_elementsFirst = nullptr;
  CLayerElement* m_elementsLast = nullptr;
  int32_t m_elementCount = 0;
  // The elements among them the step's upkeep animates (Layer_IsAnimatedKind),
  // counted where elements are linked and unlinked: a layer of none is passed over.
  int32_t m_animatedCount = 0;
  CLayer* m_next = nullptr;
  CLayer* m_prev = nullptr;
  ZRObjectBase* m_gcProxy = nullptr;  // Layer_GCProxy, made on demand
  // Advanced whenever an element is linked into or unlinked from the layer, or
  // the layer's elements are let go.
  uint64_t m_elementEdits = 0;
  // The room draw's list of the instance elements at the head of the layer that a
  // draw event other than the plain draw may fire (Graphics_RoomDraw.cpp makes it
  // and reads it), good while m_elementEdits and g_LayerEventListsVersion are
  // what they were when it was made.
  static constexpr int32_t kDrawListMost = 16;
  CLayerInstanceElement* m_drawList[kDrawListMost] = {};
  int32_t m_drawListCount = -1;             // -1 not made, -2 too long to keep
  CLayerElement* m_drawListStop = nullptr;  // the element the walk over the head ends at, or null
  uint64_t m_drawListEdits = 0;             // m_elementEdits when made
  uint64_t m_drawListVersion = 0;           // g_LayerEventListsVersion when made
};

// The space a layer name selects: 4 for "gui_gui_layer", 2 for "gui_layer", else 1.
int32_t Layer_SpaceFromName(const char* name);

// The largest grid a tilemap may have: width x height cells above this are
// refused (a script asking for more would exhaust memory).
constexpr int64_t kTilemapMaxCells = int64_t{1} << 26;

// --- pools and ids -----------------------------------------------------------------------

void Layer_InitPools();
// Fresh records (never null; the memory manager reports running out).
CLayer* Layer_NewLayer();
CLayerElement* Layer_NewElement(int32_t kind);
CLayerParticleElement* Layer_NewParticleElement();
CLayerSequenceElement* Layer_NewSequenceElement();
TileBlock* Layer_NewTileBlock();
// Frees a record's owned parts, resets it and returns it to its pool.
void Layer_FreeElement(CLayerElement* element);
void Layer_FreeTileBlock(TileBlock* block);
// Frees a layer's name, effect info and GC proxy and its elements (without
// stopping them); returns the record to its pool when asked.
void Layer_Free(CLayer* layer, bool freeRecord);
// Records handed out and free, per pool (layers, then kinds 1 to 9, then tile blocks).
struct LayerPoolStats {
  int32_t free = 0;
  int32_t allocated = 0;  // records ever made
  int32_t nextBatch = 0;
};
LayerPoolStats Layer_PoolStats(int32_t pool);  // 0 layers, 1-9 element kinds, 10 tile blocks

int32_t Layer_NewLayerId();
void Layer_SetMaxDataId(int32_t id);
int32_t Layer_NextElementId();  // takes the next element id
// Start values of every id counter (tests).
void Layer_ResetIdsForTest();

// --- the room's layer list (all take the room they act on) ----------------------------

CRoom* Layer_TargetRoom();
// The room index a script chose as the target (-1: the current room).
extern int32_t g_LayerTargetRoom;
void Layer_SetTargetRoom(int32_t roomIndex);  // -1: none

CLayer* Layer_FindById(CRoom* room, int32_t id);
// The first layer of the room's list whose name is `name` without regard to
// ASCII case, or null. The last few answers are kept with the text asked and
// given again while no named layer has joined or left a room's list and no
// layer has been named since.
CLayer* Layer_FindByName(CRoom* room, const char* name);
// Advanced wherever a named layer is linked into or unlinked from a room's
// list, a room's list is let go, or a layer's name is written (what the kept
// answers of Layer_FindByName rest on). A layer named after it joined a list
// must be named before its room's layers are asked for by name again.
extern uint64_t g_LayerNameEdits;
inline void Layer_NoteNamesChanged() { ++g_LayerNameEdits; }
CLayer* Layer_FindAtDepth(CRoom* room, int32_t depth, bool autoOnly);
CLayerElement* Layer_FindElement(CRoom* room, int32_t elementId, CLayer** layerOut);
int32_t Layer_GetInstanceLayerId(CRoom* room, int32_t instanceId);

CLayer* Layer_Create(CRoom* room, int32_t depth, const char* name);
CLayer* Layer_CreateAutoAtDepth(CRoom* room, int32_t depth);
// Inserts a layer behind every layer of equal or smaller depth and enters it in the map.
void Layer_InsertByDepth(CRoom* room, CLayer* layer);

void Layer_LinkElement(CRoom* room, CLayer* layer, CLayerElement* element, bool append);
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool startNow);
int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool startNow, bool autoLayer);

void Layer_AddInstance(CRoom* room, CInstance* instance);
void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
void Layer_RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
// Stops an element, takes it out of its layer and the room's maps and frees it;
// false (nothing changed) when refused. An instance element's instance stays:
// Layer_RemoveElementAndInstance below destroys it.
bool Layer_RemoveElement(CRoom* room, CLayer* layer, CLayerElement* element);
void Layer_DeleteElement(CRoom* room, int32_t elementId, bool deleteEmptyAutoLayer);
// Takes an element out of its layer and the room's maps without stopping or
// freeing it (to link it to another layer).
void Layer_DetachElement(CRoom* room, CLayer* layer, CLayerElement* element);
// Removes the layer's elements (their instances stay) and the layer.
void Layer_Delete(CRoom* room, int32_t layerId);
// The end of a layer's deletion, once its elements went: its effect entry and
// the layer itself.
void Layer_FinishDelete(CRoom* room, CLayer* layer);
void Layer_ChangeDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
void Layer_UpdateInstanceDepth(CRoom* room, CInstance* instance);
void Layer_ReorderInstance(CRoom* room, CInstance* instance);
void Layer_ClearRoom(CRoom* room);

// Advanced on every change the links of a layer do not tell of that can alter
// which instances a draw event's walk over a layer fires: an instance on a layer
// given another object, an object's event table indexed again, an instance
// (de)activated, an element bound to its instance in place, a saved game read.
// Every layer's draw list (CLayer::m_drawList) is made again after it.
extern uint64_t g_LayerEventListsVersion;
inline void Layer_NoteEventListsChanged() { ++g_LayerEventListsVersion; }

// --- layers from room data, saved games and room copies --------------------------------

// Builds a room template's layers from the records read from the game data.
void Layer_LoadFromRoomData(CRoom* room, const RoomRecord& record);
// Replaces the destination's layers with copies of the source's, keeping ids.
void Layer_CopyRoomLayers(CRoom* destination, const CRoom* source);
// A layer's record in a saved game: the layer, then its backgrounds, tilemaps,
// sprites and tiles. Layer_Deserialise returns the new layer (inserted in the
// room when one is given, its elements started when that room is running), or
// null with nothing changed when the record is cut or malformed.
void Layer_Serialise(const CLayer* layer, InstanceSaveIO* out);
CLayer* Layer_Deserialise(CRoom* room, InstanceSaveIO* in);
// Expands run-length tile data (checked at load) into `count` words; a count the
// runs do not produce exactly is reported on the error console.
void Tilemap_DecodeRLE(const uint8_t* source, uint32_t size, uint32_t* dest, uint32_t count);
// The cells of a tilemap, expanding run-length data on first need (null when empty).
uint32_t* Tilemap_Cells(CLayerTilemapElement* tilemap);
void Tilemap_Resize(CLayerTilemapElement* tilemap, int32_t width, int32_t height);

// --- elements in the running room -------------------------------------------------------

void Layer_StartElement(CRoom* room, CLayer* layer, CLayerElement* element);
// The sequence subsystem sits above this library and plugs in here: a sequence
// element gets its sequence instance when it starts (false: none could be made,
// the element stays unstarted) and loses it when it stops; a room record's list
// of sequences becomes a layer of sequence elements. Null: sequence elements do
// not start, and the list is passed over.
struct LayerSequenceHooks {
  bool (*start)(CRoom* room, CLayer* layer, CLayerSequenceElement* element) = nullptr;
  void (*stop)(CRoom* room, CLayerSequenceElement* element) = nullptr;
  void (*roomSequences)(CRoom* room, const std::vector<int32_t>& list) = nullptr;
  // The step of a sprite element whose sprite plays by its own sequence: its
  // playhead advances and wraps, its image index follows the sprite-frames track
  // and the message keyframes passed are queued. `sprite` is the element's
  // CSprite, `fps` the game clock's rate.
  void (*spriteStep)(CLayerSpriteElement* element, const CSprite* sprite, float fps) = nullptr;
  // layer_sprite_index on such an element: when the sequence's first track is a
  // sprite-frames track with keys, the frame wraps into the keys' range, becomes
  // the image index and puts the playhead as far into its key as its fraction
  // says; true. False (nothing changed) for a sequence without such a track.
  bool (*spriteFrame)(CLayerSpriteElement* element, const CSprite* sprite, float frame) = nullptr;
  // The animation step of an instance whose sprite plays by its own sequence:
  // the instance's head advances by the sequence's playback speed times the
  // instance's image speed in the head's direction, wraps by the sequence's
  // playback mode, and the image index follows the sprite-frames track. True
  // when the head wrapped or came to the end of a one-shot sequence this step
  // (the Animation End event runs).
  bool (*instanceStep)(CInstance* instance, const CSprite* sprite, float fps) = nullptr;
  // The time of the first key of the sprite's sprite-frames track (the first
  // track of its sequence); false when it has no such track or the track no key.
  bool (*spriteFirstFrameTime)(const CSprite* sprite, float* time) = nullptr;
};
extern LayerSequenceHooks g_LayerSequenceHooks;
void Layer_StopElement(CRoom* room, CLayerElement* element);
// The live room's start (the instances library's live rooms, Room_LiveLayers.cpp):
// every element starts, particle-system elements of the room's data with a system
// made from their asset.
void Layer_StartRoom(CRoom* room);
// The same removals with an instance element's instance destroyed (its Destroy
// and Clean Up events run) after the element went (the instances library's,
// Room_LiveLayers.cpp).
bool Layer_RemoveElementAndInstance(CRoom* room, CLayer* layer, CLayerElement* element);
void Layer_DeleteElementAndInstance(CRoom* room, int32_t elementId, bool deleteEmptyAutoLayer);
void Layer_DeleteWithInstances(CRoom* room, int32_t layerId);
void Layer_EndRoom(CRoom* room);
void Layer_SetBeginScript(CLayer* layer, const RValue* value);
void Layer_SetEndScript(CLayer* layer, const RValue* value);
void Layer_SetEffect(CLayer* layer, const RValue* value);
bool Layer_HasBeginScript(const CLayer* layer);
bool Layer_HasEndScript(const CLayer* layer);
// Detaches a layer's collector proxy (when the layer's resources are freed).
void Layer_DetachGCProxy(CLayer* layer);
// The global tile mask (tile words are masked with it when drawn).
uint32_t Layer_TileMask();
void Layer_SetTileMask(uint32_t mask);
// The shared instance layer scripts run on (dropped at room end), null while
// there is none.
CInstance* Layer_ScriptInstance();
// Keeps the instance as the layer scripts' one when there is none.
void Layer_AdoptScriptInstance(CInstance* instance);
// The layer scripts' instance, made on first need (an instance of no object,
// no room's and on no list): the live rooms make it (Room_Live.cpp).
CInstance* Layer_GetScriptInstance();
