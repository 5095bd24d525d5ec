// The resource family of built-ins: the queries and changes scripts make to the
// game's assets (objects, sprites, sounds, rooms, paths, scripts, fonts, time
// lines, shaders, tile sets, texture groups, layer effects and asset tags), the
// numbering of asset types, asset references, and the lookup of an asset by name
// and of a name by asset across every table.
//
// Resource_InitFunctions registers the family's names in their fixed order; the
// Function_Resource*.cpp files hold the members, one file per kind of asset.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_PaddedArgs.h"
#include "DU_Vodire/Platform/RValue.h"

// Asset types. 12 names tilemap references, which have no table.
constexpr int32_t kAssetObject = 0, kAssetSprite = 1, kAssetSound = 2, kAssetRoom = 3, kAssetPath = 4,
                  kAssetScript = 5, kAssetFont = 6, kAssetTimeLine = 7, kAssetShader = 8, kAssetSequence = 9,
                  kAssetAnimCurve = 10, kAssetParticleSystem = 11, kAssetTilemap = 12, kAssetTileSet = 13;
// An asset reference's type code: this plus the asset type (high 32 bits of the payload).
constexpr uint32_t kAssetRefBase = 0x01000000u;
constexpr uint32_t kRefInstanceCode = 0x04000001u;
constexpr uint32_t kRefParticleInstanceCode = 0x04000004u;

inline uint32_t Asset_RefCode(int32_t type) { return kAssetRefBase + static_cast<uint32_t>(type); }
// Sets v to a reference of that type code and index (v's old content is not released).
inline void Resource_SetRef(RValue* v, uint32_t code, int32_t index) {
  v->v64 = static_cast<int64_t>((static_cast<uint64_t>(code) << 32) | static_cast<uint32_t>(index));
  v->flags = 0;
  v->kind = VALUE_REF;
}
inline int64_t Resource_RefPayload(uint32_t code, int32_t index) {
  return static_cast<int64_t>((static_cast<uint64_t>(code) << 32) | static_cast<uint32_t>(index));
}

// The name of an asset, false when the type holds no asset of that index (type
// -1, 12 and types outside -1..13 hold nothing).
// Whether a reference (type code, index) names something that exists; installed
// as the core library's handle test by Resource_InstallHandleTest, which also
// gives JSON's reference tags the asset names.
bool Resource_HandleExists(uint32_t code, int32_t index);
void Resource_InstallHandleTest();
bool Asset_GetName(int32_t index, int32_t type, std::string* name);
// The index of the first asset called exactly `name` in the fixed search order
// object, sprite, sound, tile set, path, font, time line, script, room, shader,
// sequence, animation curve, particle system; writes its type. -1 (type left
// alone) when no table knows the name.
int32_t Asset_FindByName(const char* name, int32_t* type);
// The indices of every asset of a type, ascending per table (objects without the
// internal object); nothing for a type without a table.
void Asset_ListIds(int32_t type, std::vector<int32_t>* out);

// Registers the resource family in its fixed order. The members of other files
// (paths, time lines, tags) are registered by their own files and put in place.
void Resource_InitFunctions();
// The family's names in registration order, and their count.
extern const char* const kResourceFunctionNames[];
extern const int32_t kResourceFunctionCount;

// Member registration, one per file (each adds its names; Resource_InitFunctions
// puts every name in its place).
void Resource_RegisterAssets();
void Resource_RegisterObjects();
void Resource_RegisterScripts();
void Resource_RegisterRooms();
void Resource_RegisterSprites();
void Resource_RegisterSpriteCreation();
void Resource_RegisterTextures();
void Resource_RegisterFonts();
void Resource_RegisterEffects();
void Resource_RegisterCurvesAndSequences();
// The tile-set queries, registered by the layer family at their place there:
// tileset_get_texture, tileset_get_uvs, tileset_get_name, tileset_get_info.
void Resource_RegisterTilesetQueries();

// Every instance of the running room (active and deactivated) using the sprite is
// measured again at the next collision pass. Nothing without a running room.
void Instance_SpriteChanged(int32_t spriteIndex);

// ---------------------------------------------------------------- argument helpers

namespace resource {

// The arguments of a call, padded up to the count a built-in reads.
using Args = ::PaddedArgs;

inline void SetReal(RValue& r, double d) {
  RValue_Free(&r);
  RValue_FromReal(&r, d);
}
inline void SetRef(RValue& r, uint32_t code, int32_t index) {
  RValue_Free(&r);
  Resource_SetRef(&r, code, index);
}
inline void SetText(RValue& r, const char* text) {
  RValue_Free(&r);
  RValue_SetStringCopy(&r, text != nullptr ? text : "");
}

// A resource argument with the range check and, when `exists` is given, the
// presence check: "%s argument %d invalid reference to (%s) - requested %d max is
// %d". Returns the index (also after an error that returned).
int32_t CheckedIndex(RValue* args, int i, uint32_t code, int32_t count, bool (*exists)(int32_t));
// Lenient: no range check, no type error; a value of another kind gives -1.
int32_t LenientIndex(RValue* args, int i, uint32_t code);
// No range check but the type error.
int32_t UncheckedIndex(RValue* args, int i, uint32_t code);

}  // namespace resource
