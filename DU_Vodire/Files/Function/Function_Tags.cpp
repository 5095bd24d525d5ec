// The asset tag built-ins: tags of one asset and the assets carrying given tags.
// Assets are named through the asset lookup of the resource family (every asset
// table); a name no table holds is an asset of its own (index -1, type -1).
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_Resource.h"
#include "DU_Vodire/Files/Function/Function_Tags.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Tags/TagManager.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/RefCountedString.h"



namespace {

// Handles script calls that tag assets, ask about their tags, or search by tag. Each handler first
// stores a default result, then checks the argument count, resolves the asset or tag list through
// the shared helpers, and asks g_TagManager. An early return therefore leaves 0 or an empty array
// in the result. An asset travels as an index and type pair, and the type is reset to -1 before a
// name lookup so that an unknown name keeps it.
void FindAsset(const char* name, int32_t* index, int32_t* type) {
  *type = -1;
  *index = Asset_FindByName(name, type);
}

// Splits a tag manager key into its parts: the low 24 bits are the index, the high 8 bits the
// type. Key 0x05000012 gives type 5 and index 18. False when the asset tables have no name for the
// pair.
bool AssetName(uint32_t key, std::string* name) {
  const int32_t index = static_cast<int32_t>(key & 0xFFFFFFu), type = static_cast<int32_t>(key >> 24);
  return Asset_GetName(index, type, name);
}

// The tag list argument: a text, or the texts of an array. False (with the console line) otherwise.
bool Tags(const char* fn, RValue* a, int i, std::vector<const char*>* out) {
  const RValue& v = a[i];
  if (RValue_Kind(v) == VALUE_STRING) {
    out->push_back(RValue_StringText(&v));
    return true;
  }
  if (RValue_Kind(v) == VALUE_ARRAY) {
    const RefCountedArray* arr = v.pRefArray;
    // An empty array may have no item storage and still passes, giving an empty tag list. Only a
    // missing array, or a positive length without items, is refused.
    if (arr == nullptr || (arr->length > 0 && arr->items == nullptr)) {
      g_MainConsole->Output("%s: array parameter %d invalid\n", fn, i + 1);
      return false;
    }
    // Elements that are not strings are skipped without a message. The list holds pointers, not
    // copies, so use it only while the script arguments are alive.
    for (int32_t k = 0; k < arr->length; ++k)
      if (RValue_Kind(arr->items[k]) == VALUE_STRING) out->push_back(RValue_StringText(&arr->items[k]));
    return true;
  }
  g_MainConsole->Output("%s: parameter %d should be string or array of strings\n", fn, i + 1);
  return false;
}

// The asset (first argument, with the optional type at typeArg). False after a script error.
bool Asset(const char* fn, int argc, RValue* a, int typeArg, int32_t* index, int32_t* type) {
  // A name brings its own type from the lookup, so an explicit type argument is ignored here.
  if (RValue_Kind(a[0]) == VALUE_STRING) {
    FindAsset(RValue_StringText(&a[0]), index, type);
    return true;
  }
  // A plain number does not tell which asset table it belongs to, so the type must follow it. With
  // typeArg 2, a call of two arguments stops here; other kinds, such as a reference, go on with
  // type -1.
  if (argc <= typeArg && RValue_Kind(a[0]) == VALUE_REAL) {
    ZRError("%s() - asset type argument is required", fn);
    return false;
  }
  *index = ZRGetInt32(a, 0);
  *type = argc > typeArg ? ZRGetInt32(a, typeArg) : -1;
  return true;
}

void SetReal(RValue& r, double d) {
  RValue_Free(&r);
  RValue_FromReal(&r, d);
}

// One body serves four built-ins, with Op fixed at compile time. The result is set to 0 first, so
// a refused call reads as false.
template <int Op>  // 0 add, 1 remove, 2 has all, 3 has any
void F_AssetTags(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SetReal(r, 0);
  static const char* const kNames[] = {"asset_add_tags", "asset_remove_tags", "asset_has_tag", "asset_has_any_tag"};
  static const char* const kConsole[] = {"asset_add_tags", "asset_remove_tags", "asset_has_tag", "asset_has_tag"};
  if (argc < 2 || argc > 3) return ZRError("%s() - wrong number of arguments", kNames[Op]);
  int32_t index = -1, type = -1;
  if (!Asset(kNames[Op], argc, a, 2, &index, &type)) return;
  std::vector<const char*> tags;
  if (!Tags(kConsole[Op], a, 1, &tags)) return;
  bool result = false;
  switch (Op) {
    case 0: result = g_TagManager.AddTags(index, type, tags); break;
    case 1: result = g_TagManager.RemoveTags(index, type, tags); break;
    // Ops 2 and 3 differ only in the last argument: true asks for all the tags, false for at least
    // one.
    default: result = g_TagManager.HasTags(index, type, tags, Op == 2); break;
  }
  SetReal(r, result ? 1 : 0);
}

// The result is an empty array from the start, so a script can loop over it even after an error or
// for an asset without tags.
void F_GetTags(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_Free(&r);
  RValue_SetArray(&r, Array_NewWithLength(0));
  if (argc < 1 || argc > 2) return ZRError("asset_get_tags() - wrong number of arguments");
  int32_t index = -1, type = -1;
  if (!Asset("asset_get_tags", argc, a, 1, &index, &type)) return;
  const TagManager::Entry* e = g_TagManager.GetTags(index, type);
  if (e == nullptr || e->tags.empty()) return;
  RefCountedArray* arr = Array_NewWithLength(static_cast<int32_t>(e->tags.size()));
  for (size_t i = 0; i < e->tags.size(); ++i) RValue_SetStringCopy(&arr->items[i], e->tags[i]);
  // The full array replaces the empty one only once it is filled, and the empty one is freed first
  // so that it does not leak.
  RValue_Free(&r);
  RValue_SetArray(&r, arr);
}

void F_ClearTags(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  SetReal(r, 0);
  if (argc < 1 || argc > 2) return ZRError("asset_clear_tags() - wrong number of arguments");
  int32_t index = -1, type = -1;
  if (!Asset("asset_clear_tags", argc, a, 1, &index, &type)) return;
  SetReal(r, g_TagManager.ClearTags(index, type) ? 1 : 0);
}

void F_TagGetAssets(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_Free(&r);
  RValue_SetArray(&r, Array_NewWithLength(0));
  if (argc != 1) return ZRError("tag_get_assets() - wrong number of arguments");
  std::vector<const char*> tags;
  if (!Tags("tag_get_assets", a, 0, &tags)) return;
  std::vector<std::string> names;
  std::string n;
  // Keys whose asset has no name are dropped, so the result array is sized from the names
  // collected and not from the keys.
  for (uint32_t key : g_TagManager.GetAssetKeys(tags))
    if (AssetName(key, &n)) names.push_back(n);
  RefCountedArray* arr = Array_NewWithLength(static_cast<int32_t>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) RValue_SetStringCopy(&arr->items[i], names[i].c_str());
  RValue_Free(&r);
  RValue_SetArray(&r, arr);
}

// Unlike tag_get_assets, this returns typed references and needs the asset type, because an index
// alone is ambiguous.
void F_TagGetAssetIds(RValue& r, CInstance*, CInstance*, int argc, RValue* a) {
  RValue_Free(&r);
  RValue_SetArray(&r, Array_NewWithLength(0));
  if (argc != 2) return ZRError("tag_get_asset_ids() - wrong number of arguments");
  std::vector<const char*> tags;
  if (!Tags("tag_get_asset_ids", a, 0, &tags)) return;
  const int32_t type = ZRGetInt32(a, 1);
  const std::vector<int32_t> ids = g_TagManager.GetAssetIds(tags, type);
  RefCountedArray* arr = Array_NewWithLength(static_cast<int32_t>(ids.size()));
  for (size_t i = 0; i < ids.size(); ++i) {
    RValue& v = arr->items[i];
    // The upper 32 bits hold the reference type and the lower 32 the index: type 5 and index 18
    // give 0x0100000500000012. The cast to uint32_t stops a negative index from spreading its sign
    // bits over the type half.
    v.v64 = (static_cast<int64_t>(0x01000000 + type) << 32) | static_cast<uint32_t>(ids[i]);
    v.flags = 0;
    v.kind = VALUE_REF;
  }
  RValue_Free(&r);
  RValue_SetArray(&r, arr);
}

}  // namespace

void Function_Tags_Register() {
  Function_Add("asset_add_tags", F_AssetTags<0>, 2, false);
  Function_Add("asset_remove_tags", F_AssetTags<1>, 2, false);
  Function_Add("asset_has_tags", F_AssetTags<2>, 2, false);
  Function_Add("asset_has_any_tag", F_AssetTags<3>, 2, false);
  Function_Add("asset_get_tags", F_GetTags, 1, false);
  Function_Add("asset_clear_tags", F_ClearTags, 1, false);
  Function_Add("tag_get_assets", F_TagGetAssets, 1, false);
  Function_Add("tag_get_asset_ids", F_TagGetAssetIds, 2, false);
}
