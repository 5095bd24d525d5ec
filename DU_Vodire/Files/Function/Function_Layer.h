// The layer family of built-ins: layers, their elements (backgrounds, sprites,
// tilemaps, tiles, texts), tile words and tile drawing. Every built-in acts on
// the room Layer_TargetRoom gives. Layer_RegisterFunctions adds the family in its
// fixed order.
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Code/Code_Function.h"

struct CLayer;
struct CLayerElement;
struct CLayerTilemapElement;
struct CRoom;

constexpr uint32_t kRefTypeLayer = 0x08000006;
constexpr uint32_t kRefTypeTilemap = 0x0100000C;

// The layer an argument names: a string is a name (ignoring case), anything
// else a layer reference or id without a range check. Null when none.
CLayer* LayerFn_LayerArg(CRoom* room, RValue* args, int index);
// The element an argument's id names in the room, when it is of `kind` (0: any).
CLayerElement* LayerFn_ElementArg(CRoom* room, RValue* args, int index, int32_t kind, CLayer** layerOut = nullptr);

// Results.
void LayerFn_SetReal(RValue& result, double value);
void LayerFn_SetRef(RValue& result, uint32_t type, int32_t index);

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
