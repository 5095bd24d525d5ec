// The resource family's registration in its fixed order, asset lookup by name and
// by asset across every table, and the general asset built-ins asset_get_index,
// asset_get_type and asset_get_ids.
#include "DU_Vodire/Files/Function/Function_Resource.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "DU_Vodire/Files/Background/Background_Main.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Font/Font_Main.h"
#include "DU_Vodire/Files/Function/Function_Path.h"
#include "DU_Vodire/Files/Function/Function_Tags.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Path/Path.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Sound/Audio_Interface.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/TimeLine/TimeLine.h"
#include "DU_Vodire/Files/Variable/Array.h"

// Registers the resource built-ins in one fixed order and resolves assets between name, type and
// index. The registration functions append their records to the global built-in table, then
// Resource_InitFunctions sorts that block by the position of each name in this list, so moving a
// name here moves its record. asset_get_index and asset_get_ids pass script arguments to
// Asset_FindByName and Asset_ListIds, which dispatch to the tables of each asset kind, and wrap
// the indices in typed references. The readers in namespace resource go the other way and take an
// index out of a reference or a plain number.
const char* const kResourceFunctionNames[] = {
    // sprites (query, creation, prefetch), with font_set_cache_size among them
    "sprite_exists", "sprite_get_name", "sprite_get_number", "sprite_get_width", "sprite_get_height",
    "sprite_get_xoffset", "sprite_get_yoffset", "sprite_get_bbox_mode", "sprite_get_bbox_left",
    "sprite_get_bbox_right", "sprite_get_bbox_top", "sprite_get_bbox_bottom", "sprite_collision_mask",
    "sprite_set_cache_size", "sprite_set_cache_size_ext", "font_set_cache_size", "sprite_get_tpe",
    "sprite_set_offset", "sprite_set_bbox_mode", "sprite_set_bbox", "sprite_set_alpha_from_sprite", "sprite_add",
    "sprite_add_ext", "sprite_create_from_surface", "sprite_add_from_surface", "sprite_replace",
    "sprite_save_strip", "sprite_delete", "sprite_duplicate", "sprite_assign", "sprite_merge", "sprite_save",
    "sprite_prefetch", "sprite_prefetch_multi", "sprite_flush", "sprite_flush_multi", "sprite_set_speed",
    "sprite_get_speed_type", "sprite_get_speed", "sprite_get_nineslice", "sprite_set_nineslice",
    "sprite_nineslice_create",
    // textures and texture groups
    "texture_is_ready", "texture_prefetch", "texture_flush", "texturegroup_get_textures",
    "texturegroup_get_sprites", "texturegroup_get_fonts", "texturegroup_get_tilesets", "texturegroup_get_names",
    "texturegroup_load", "texturegroup_unload", "texturegroup_get_status", "texturegroup_set_mode",
    "texture_debug_messages",
    // fonts
    "font_exists", "font_get_name", "font_get_fontname", "font_get_size", "font_get_bold", "font_get_italic",
    "font_get_first", "font_get_last", "font_add_enable_aa", "font_add_get_enable_aa", "font_add",
    "font_add_sprite", "font_add_sprite_ext", "font_replace_sprite", "font_replace_sprite_ext", "font_delete",
    // scripts
    "script_exists", "script_get_name", "script_execute", "script_execute_ext",
    // paths
    "path_exists", "path_get_name", "path_get_length", "path_get_kind", "path_get_closed", "path_get_precision",
    "path_get_number", "path_get_point_x", "path_get_point_y", "path_get_point_speed", "path_get_x",
    "path_get_y", "path_get_speed", "path_set_kind", "path_set_closed", "path_set_precision", "path_add",
    "path_duplicate", "path_assign", "path_append", "path_delete", "path_add_point", "path_insert_point",
    "path_change_point", "path_delete_point", "path_clear_points", "path_reverse", "path_mirror", "path_flip",
    "path_rotate", "path_rescale", "path_shift",
    // time lines
    "timeline_exists", "timeline_get_name", "timeline_add", "timeline_delete", "timeline_moment_clear",
    "timeline_clear", "timeline_moment_add_script", "timeline_size", "timeline_max_moment",
    // objects
    "object_exists", "object_get_name", "object_get_sprite", "object_get_solid", "object_get_visible",
    "object_get_persistent", "object_get_mask", "object_get_parent", "object_get_physics", "object_is_ancestor",
    "object_set_sprite", "object_set_solid", "object_set_visible", "object_set_persistent", "object_set_mask",
    // rooms
    "room_exists", "room_get_name", "room_get_info", "room_set_width", "room_set_height", "room_set_persistent",
    "room_set_background_color", "room_set_background_colour", "room_set_viewport", "room_get_viewport",
    "room_set_view_enabled", "room_add", "room_duplicate", "room_assign", "room_instance_add",
    "room_instance_clear", "room_get_camera", "room_set_camera",
    // assets
    "asset_get_index", "asset_get_type", "asset_get_ids",
    // animation curves and sequences
    "animcurve_get", "animcurve_get_channel", "animcurve_get_channel_index", "animcurve_channel_evaluate",
    "sequence_create", "sequence_destroy", "sequence_get", "sequence_exists", "animcurve_create",
    "animcurve_destroy", "animcurve_exists", "animcurve_channel_new", "animcurve_point_new",
    "sequence_keyframe_new", "sequence_keyframedata_new", "sequence_track_new", "sequence_get_objects",
    "sequence_instance_override_object",
    // layer effects
    "fx_create", "fx_get_name", "fx_get_parameter_names", "fx_get_parameter", "fx_get_parameters",
    "fx_get_single_layer", "fx_set_parameter", "fx_set_parameters", "fx_set_single_layer", "layer_set_fx",
    "layer_get_fx", "layer_clear_fx", "layer_enable_fx", "layer_fx_is_enabled",
    // asset tags
    "tag_get_asset_ids", "tag_get_assets", "asset_get_tags", "asset_add_tags", "asset_remove_tags",
    "asset_has_tags", "asset_has_any_tag", "asset_clear_tags",
};
const int32_t kResourceFunctionCount =
    static_cast<int32_t>(sizeof kResourceFunctionNames / sizeof kResourceFunctionNames[0]);

// ---------------------------------------------------------------- argument helpers

namespace resource {

namespace {
// Reads argument i as an index without raising an error for a kind it does not accept; ok tells
// the caller whether the value counts. A reference carries its type code in the high 32 bits and
// the index in the low 32, so sprite 5 is 0x0100000100000005 and gives 5 when code is 0x01000001.
int64_t RefOrNumber(RValue* args, int i, uint32_t code, bool* ok) {
  const RValue& v = args[i];
  *ok = true;
  switch (RValue_Kind(v)) {
    case VALUE_REF:
      // The payload is made unsigned before the shift so that no sign bits enter the code.
      // Narrowing the low half to int32_t brings a negative index back, 0xFFFFFFFF becoming -1.
      if (static_cast<uint32_t>(static_cast<uint64_t>(v.v64) >> 32) == code) return static_cast<int32_t>(v.v64);
      *ok = false;
      // A reference of another type is refused and not read as a bare number, otherwise sound 5
      // would pass for sprite 5.
      return -1;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return ZRGetInt32(args, i);
    default: *ok = false; return -1;
  }
}
}  // namespace

// A refused value and a plain -1 both come back as -1, so a caller cannot tell them apart.
int32_t LenientIndex(RValue* args, int i, uint32_t code) {
  bool ok = false;
  const int64_t v = RefOrNumber(args, i, code, &ok);
  return ok ? static_cast<int32_t>(v) : -1;
}

int32_t UncheckedIndex(RValue* args, int i, uint32_t code) {
  return ZRGetRefIndex(args, i, code, 0, nullptr, true, false);
}

// Reads the index as UncheckedIndex does, then tests it against the table. The bound is exclusive:
// with a count of 10, index 9 passes, while 10 is reported as "requested 10 max is 10".
int32_t CheckedIndex(RValue* args, int i, uint32_t code, int32_t count, bool (*exists)(int32_t)) {
  const int32_t value = ZRGetRefIndex(args, i, code, 0, nullptr, true, false);
  // The range tests stand before exists, so the callback is never asked about an index outside the
  // table. The message counts arguments from one, hence i + 1.
  if (value < 0 || value >= count || (exists != nullptr && !exists(value)))
    ZRError("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), i + 1,
            RefType_Name(code), value, count);
  return value;
}

}  // namespace resource

// ---------------------------------------------------------------- asset lookup

namespace {

// The null test must come first, because assigning a null pointer to a std::string is undefined.
// On null the output keeps its old text, and Asset_GetName then reports the asset as not found.
bool Named(const char* n, std::string* out) {
  if (n == nullptr) return false;
  *out = n;
  return true;
}

}  // namespace

// In the cases with an existence test, that test runs first and stops the name lookup for an
// absent index. The caller's string is written only when the result is true.
bool Asset_GetName(int32_t index, int32_t type, std::string* name) {
  switch (type) {
    case kAssetObject: return Object_Exists(index) && Named(Object_GetName(index), name);
    case kAssetSprite: return Sprite_Exists(index) && Named(Sprite_GetName(index), name);
    case kAssetSound:
      if (!Audio_SoundExists(index)) return false;
      *name = Audio_SoundGetName(index);
      return true;
    case kAssetRoom: return Room_Exists(index) && Named(Room_GetName(index), name);
    case kAssetPath: return Path_Exists(index) && Named(Path_GetName(index), name);
    case kAssetScript: return Script_Exists(index) && Named(Script_GetName(index), name);
    case kAssetFont: return Font_Exists(index) && Named(Font_GetName(index), name);
    case kAssetTimeLine: return TimeLine_Exists(index) && Named(TimeLine_GetName(index), name);
    case kAssetShader: return GR_Shader_Exists(index) && Named(GR_Shader_GetName(index), name);
    case kAssetTileSet: return Background_Exists(index) && Named(Background_GetName(index), name);
    case kAssetParticleSystem: {
      const ParticleSystemAsset* asset = ParticleSystemAsset_Get(index);
      return asset != nullptr && Named(asset->name, name);
    }
    // Sequences and animation curves have no separate existence test here; a null name from the
    // manager is what reports an absent asset.
    case kAssetSequence: return Named(g_SequenceManager.GetName(index), name);
    case kAssetAnimCurve: return Named(g_AnimCurveManager.GetName(index), name);
    default: return false;
  }
}

namespace {

// These two wrap member calls in plain functions, since the search table in Asset_FindByName holds
// ordinary function pointers and a call bound to a manager object does not convert to one.
int32_t SequenceFind(const char* name) { return g_SequenceManager.FindByName(name); }
int32_t AnimCurveFind(const char* name) { return g_AnimCurveManager.FindByName(name); }

// The particle-system assets by name: every filled slot from 0 upwards.
int32_t ParticleSystemFind(const char* name) {
  // The count bounds the slots and not the assets in use, so a slot inside it can still give null.
  for (int32_t i = 0; i < ParticleSystemAsset_Count(); ++i) {
    const ParticleSystemAsset* asset = ParticleSystemAsset_Get(i);
    // A nameless asset is passed over before strcmp, which needs two valid strings. The match is
    // exact and case sensitive.
    if (asset != nullptr && asset->name != nullptr && std::strcmp(asset->name, name) == 0) return i;
  }
  return -1;
}

}  // namespace

int32_t Asset_FindByName(const char* name, int32_t* type) {
  // Null is turned away once here, so none of the finders below is handed one.
  if (name == nullptr) return -1;
  struct Table {
    int32_t type;
    int32_t (*find)(const char*);
  };
  // The row order is the search priority: when an object and a sprite share a name, the object is
  // returned. It does not follow the numbers of the asset types, which is why each row carries its
  // own type.
  static const Table kOrder[] = {
      {kAssetObject, Object_FindByName}, {kAssetSprite, Sprite_Find},       {kAssetSound, Audio_Find},
      {kAssetTileSet, Background_FindByName}, {kAssetPath, Path_FindByName}, {kAssetFont, Font_FindByName},
      {kAssetTimeLine, TimeLine_FindByName},  {kAssetScript, Script_Find},   {kAssetRoom, Room_FindByName},
      {kAssetShader, GR_Shader_Find},       {kAssetSequence, SequenceFind},  {kAssetAnimCurve, AnimCurveFind},
      {kAssetParticleSystem, ParticleSystemFind},
  };
  for (const Table& t : kOrder) {
    const int32_t index = t.find(name);
    // Index 0 is a valid asset, so only a negative result moves the search on to the next table.
    if (index >= 0) {
      *type = t.type;
      return index;
    }
  }
  return -1;
}

void Asset_ListIds(int32_t type, std::vector<int32_t>* out) {
  // Clearing before the switch means that earlier content never mixes with the new indices and
  // that a type without a table leaves an empty list.
  out->clear();
  switch (type) {
    case kAssetObject: Object_GetAssetIds(out); break;
    case kAssetSprite: Sprite_GetIndices(out); break;
    // The sound list is filled with unsigned ids, so it goes through a vector of its own and is
    // converted one by one.
    case kAssetSound: {
      std::vector<uint32_t> ids;
      Audio_SoundList(&ids);
      for (uint32_t id : ids) out->push_back(static_cast<int32_t>(id));
      break;
    }
    case kAssetRoom: Room_ListIndices(out); break;
    case kAssetPath: Path_GetAssetIds(out); break;
    case kAssetScript:
      // Walking upwards keeps the indices ascending, and the test drops slots that hold no script.
      // Shaders and particle systems below are listed in the same way.
      for (int32_t i = 0; i < Script_Count(); ++i)
        if (Script_Exists(i)) out->push_back(i);
      break;
    case kAssetFont: Font_CollectIds(out); break;
    case kAssetTimeLine: TimeLine_GetAssetIds(out); break;
    case kAssetShader:
      for (int32_t i = 0; i < GR_Shader_Count(); ++i)
        if (GR_Shader_Exists(i)) out->push_back(i);
      break;
    case kAssetTileSet: Background_ListIndices(out); break;
    case kAssetSequence: g_SequenceManager.ListIndices(out); break;
    case kAssetAnimCurve: g_AnimCurveManager.ListIds(out); break;
    case kAssetParticleSystem:
      for (int32_t i = 0; i < ParticleSystemAsset_Count(); ++i)
        if (ParticleSystemAsset_Get(i) != nullptr) out->push_back(i);
      break;
    default: break;
  }
}

// ---------------------------------------------------------------- asset_get_*

namespace {

using resource::SetReal;

// The result is a plain -1 until a name is found, and a typed reference afterwards. Object 3, for
// example, comes back with code 0x01000000 and index 3, so a script sees a number only for an
// unknown name.
void F_AssetGetIndex(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  resource::Args a(argv, argc, 1);
  SetReal(r, -1);
  const char* name = a.S(0);
  int32_t type = -1;
  const int32_t index = Asset_FindByName(name, &type);
  if (index >= 0) resource::SetRef(r, Asset_RefCode(type), index);
}

// Accepts a reference or a name. A reference is answered from its own type code without consulting
// a table, so it gives its type even when the asset no longer exists.
void F_AssetGetType(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  resource::Args a(argv, argc, 1);
  SetReal(r, -1);
  if (RValue_Kind(a[0]) == VALUE_REF) {
    const uint32_t code = static_cast<uint32_t>(static_cast<uint64_t>(a[0].v64) >> 32);
    // Only codes with the asset bit count: 0x01000001 gives 1, a sprite, while the instance code
    // 0x04000001 lacks the bit and leaves -1.
    if ((code & kAssetRefBase) != 0) SetReal(r, static_cast<double>(code & 0xFFu));
    return;
  }
  int32_t type = -1;
  // A value that is not a reference is read as text and searched by name; type is used only after
  // a hit, since a miss leaves it unwritten.
  if (Asset_FindByName(a.S(0), &type) >= 0) SetReal(r, type);
}

// The script gets an array even for a bad type, because the -1 set at the start is replaced at the
// end in every case.
void F_AssetGetIds(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  resource::Args a(argv, argc, 1);
  SetReal(r, -1);
  const int32_t type = a.I(0);
  std::vector<int32_t> ids;
  // Types outside 0 to 13 skip the listing and leave ids empty. Type 12 passes this test but has
  // no table, so it gives an empty array too.
  if (type >= 0 && type <= kAssetTileSet) Asset_ListIds(type, &ids);
  RefCountedArray* array = Array_NewWithLength(static_cast<int32_t>(ids.size()));
  // Resource_SetRef does not release what the element held before, which suits a newly made array
  // but not one already filled.
  for (size_t i = 0; i < ids.size(); ++i) Resource_SetRef(&array->items[i], Asset_RefCode(type), ids[i]);
  RValue_Free(&r);
  RValue_SetArray(&r, array);
}

}  // namespace

// Each count matches the number of arguments its function pads to. The order of these calls is not
// final, as Resource_InitFunctions sorts the records later.
void Resource_RegisterAssets() {
  Function_Add("asset_get_index", F_AssetGetIndex, 1, false);
  Function_Add("asset_get_type", F_AssetGetType, 1, false);
  Function_Add("asset_get_ids", F_AssetGetIds, 1, false);
}

// ---------------------------------------------------------------- registration

void Resource_InitFunctions() {
  // Taken before the first registration, so that the sort covers only the records this family adds
  // and leaves those already in the table where they are.
  const int32_t start = Function_Count();
  Resource_RegisterSprites();
  Resource_RegisterSpriteCreation();
  Resource_RegisterTextures();
  Resource_RegisterFonts();
  Resource_RegisterScripts();
  Function_Path_RegisterResource();
  TimeLine_RegisterFunctions();
  Resource_RegisterObjects();
  Resource_RegisterRooms();
  Resource_RegisterAssets();
  Resource_RegisterCurvesAndSequences();
  Resource_RegisterEffects();
  Function_Tags_Register();
  Resource_InstallHandleTest();
  // Put the block in the family's order; a member registered twice keeps its
  // first record, and names outside the list follow in their own order.
  const int32_t end = Function_Count();
  // The keys are strings, so a lookup compares the text of a name and not its address. emplace
  // does not overwrite, so a name listed twice would keep its first position.
  std::unordered_map<std::string, int32_t> rank;
  for (int32_t i = 0; i < kResourceFunctionCount; ++i) rank.emplace(kResourceFunctionNames[i], i);
  // The sort works on a copy of the records from start up to, but not including, end.
  std::vector<BuiltinFunction> block(g_BuiltinFunctions + start, g_BuiltinFunctions + end);
  // The sort must be stable: two records of the same name, or two names outside the list, have
  // equal rank and would otherwise end up in an unspecified order.
  std::stable_sort(block.begin(), block.end(), [&rank](const BuiltinFunction& x, const BuiltinFunction& y) {
    auto rx = rank.find(x.name), ry = rank.find(y.name);
    // A name outside the list gets the count as its rank, one past the last listed position, and
    // so sorts behind every listed name.
    const int32_t a = rx != rank.end() ? rx->second : kResourceFunctionCount;
    const int32_t b = ry != rank.end() ? ry->second : kResourceFunctionCount;
    return a < b;
  });
  // The copy has the same length as the block, so the records return to the same range of slots
  // and the table's count stays right. An index or pointer into the block taken before this line
  // may lead to a different built-in afterwards.
  std::copy(block.begin(), block.end(), g_BuiltinFunctions + start);
}
