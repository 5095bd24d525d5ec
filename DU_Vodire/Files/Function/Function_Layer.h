// The layer family of built-ins: layers, their elements (backgrounds, sprites,
// tilemaps, tiles, texts), tile words and tile drawing. Every built-in acts on
// the room Layer_TargetRoom gives. Layer_RegisterFunctions adds the family in its
// fixed order.
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"


constexpr uint32_t kRefTypeLayer = 0x08000006;
constexpr uint32_t kRefTypeTilemap = 0x0100000C;

// The layer an argument names: a string is a name (ignoring case), anything
// else a layer reference or id without a range check. Null when none.
CLayer* LayerFn_LayerArg(CRoom* room, RValue* args, int index);
// The element an argument's id names in the room, when it is of `kind` (0: any).
CLayerElement* LayerFn_ElementArg(CRoom* room, RValue* args, int index, int32_t kind, CLayer** layerOut = nullptr);

// The argument count check of the family: true when argc is `want`, else raises `message`.
bool LayerFn_Count(int argc, int want, const char* message);
// The layer_*_exists answer: 1 when element `id` on the layer is of `kind`, 0 when it
// is of another kind; the result is left alone when the layer does not hold it.
void LayerFn_SetElementExists(RValue& result, const CLayer* layer, int32_t id, int32_t kind);
// The layer_*_get_id answer: the id of the first element named `name` (ignoring case)
// on the layer when it is of `kind`; the result is left alone otherwise.
void LayerFn_SetNamedElementId(RValue& result, const CLayer* layer, const char* name, int32_t kind);

// The room the built-ins act on: the current room unless a target was chosen.
inline CRoom* LayerFn_Room() { return g_LayerTargetRoom < 0 ? g_RunRoom : Layer_TargetRoom(); }

// Argument readers with the common case (a number) inline; anything else goes to
// the general readers, which raise their type errors.
inline int32_t LayerFn_Int(RValue* args, int index) {
  const RValue& v = args[index];
  if ((v.kind & KIND_MASK) == VALUE_REAL && v.val >= -2147483648.0 && v.val <= 2147483647.0)
    return static_cast<int32_t>(v.val);
  return ZRGetInt32(args, index);
}
inline float LayerFn_Float(RValue* args, int index) {
  const RValue& v = args[index];
  if ((v.kind & KIND_MASK) == VALUE_REAL) return static_cast<float>(v.val);
  return ZRGetFloat(args, index);
}
// The element of the room's one-entry element cache, or the full lookup.
inline CLayerElement* LayerFn_Element(CRoom* room, RValue* args, int index, int32_t kind) {
  if (room == nullptr) return nullptr;
  CLayerElement* e = room->m_elementCache;
  const int32_t id = LayerFn_Int(args, index);
  if (e == nullptr || e->m_id != id) e = Layer_FindElement(room, id, nullptr);
  return e != nullptr && (kind == 0 || e->m_kind == kind) ? e : nullptr;
}

// Results.
inline void LayerFn_SetReal(RValue& result, double value) {
  const uint32_t kind = result.kind & KIND_MASK;
  if (RValue_HoldsObjectKind(kind) || kind == VALUE_STRING) RValue_Free(&result);
  result.val = value;
  result.flags = 0;
  result.kind = VALUE_REAL;
}
void LayerFn_SetRef(RValue& result, uint32_t type, int32_t index);

// The size of the font table, which the font arguments of the text elements must
// lie within (the fonts sit above this library; their family fills it in when it
// registers). Null: there is no font table, and an index is kept unchecked.
extern int32_t (*g_LayerFontCount)();

// The forced draw depth (layer_force_draw_depth).
bool Layer_IsDrawDepthForced();
float Layer_ForcedDrawDepth();

// Tile words.
constexpr uint32_t kTileIndexMask = 0x0007FFFFu;
constexpr uint32_t kTileMirror = 0x10000000u;
constexpr uint32_t kTileFlip = 0x20000000u;
constexpr uint32_t kTileRotate = 0x40000000u;

// The registration of the whole family, in order.
void Layer_RegisterFunctions();

// The groups (each registers its built-ins; Layer_RegisterFunctions calls them in order).
void LayerFn_RegisterGeneral();
void LayerFn_RegisterInstanceActivation();
void LayerFn_RegisterInstanceGet();
void LayerFn_RegisterSprites();
void LayerFn_RegisterTilemaps();
void LayerFn_RegisterBackgrounds();
void LayerFn_RegisterTileElements();
void LayerFn_RegisterTexts();
void LayerFn_RegisterTilesetQueries();
void LayerFn_RegisterTileDrawing();

// The frame count of a sprite for element animation: 0 when no sprite has the index.
int32_t Sprite_GetFrameCount(int32_t sprite);
// The per-step upkeep of a room's layers at frame rate `fps`: layer offsets move by
// their speeds, background and sprite elements animate, tilemaps advance their frame.
void Room_UpdateLayerElements(CRoom* room, float fps);
// The same for the current room at the game clock's rate (the game step calls it).
void Room_UpdateCurrentLayerElements();
