// Protected map files and the JSON form of maps.
#include "DU_Vodire/Files/Support/DS_Secure.h"

#include <json-c/json.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "DU_Vodire/Files/Buffer/Base64.h"
#include "DU_Vodire/Files/Buffer/Digest.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/RefCountedString.h"

DsSecureKeySettings g_DsSecureKeySettings;
std::string (*g_pDsMachineIdentity)() = &DsSecure_DefaultMachineIdentity;

// ---------------------------------------------------------------- key

std::string DsSecure_DefaultMachineIdentity() {
  std::ifstream in("/etc/machine-id");
  std::string line;
  if (!in || !std::getline(in, line)) return std::string();
  const size_t first = line.find_first_not_of(" \t\r\n");
  const size_t last = line.find_last_not_of(" \t\r\n");
  return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
}

void DsSecure_BuildKey(char out[kDsSecureKeyLength + 1]) {
  const std::string id = g_pDsMachineIdentity != nullptr ? g_pDsMachineIdentity() : std::string();
  const size_t length = id.size();
  // The insertion position comes from the length and the middle character, the
  // number from the character at the position and one of the two constants.
  const uint8_t middle = length > 0 ? static_cast<uint8_t>(id[length / 2]) : 0;
  const size_t position = (length + middle) % (length + 1);
  const uint8_t at = length > 0 ? static_cast<uint8_t>(id[position % length]) : 0;
  const uint8_t constant = (position % 2 == 0) ? g_DsSecureKeySettings.evenConstant : g_DsSecureKeySettings.oddConstant;
  const unsigned number = (static_cast<unsigned>(at ^ constant) * 7u + position) % 1000u;
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03u", number);

  std::string salted = id.substr(0, position) + digits + id.substr(position);
  SHA1Context a;
  SHA1_Reset(&a);
  SHA1_Input(&a, salted.c_str(), static_cast<uint32_t>(salted.size() + 1));
  SHA1_Result(&a);
  SHA1Context b;
  SHA1_Reset(&b);
  SHA1_Input(&b, digits, 4);
  SHA1_Result(&b);
  for (int i = 0; i < 5; ++i) {
    std::snprintf(out + 16 * i, 9, "%08x", a.hash[i]);
    std::snprintf(out + 16 * i + 8, 9, "%08x", b.hash[i]);
  }
  out[kDsSecureKeyLength] = 0;
}

bool DsSecure_CheckKey(const char* bytes) {
  char key[kDsSecureKeyLength + 1];
  DsSecure_BuildKey(key);
  bool same = true;
  for (int step = 0; step < kDsSecureKeyLength; step += 16)
    same = (std::memcmp(bytes + step, key + step, 16) == 0) && same;
  return same;
}

// ---------------------------------------------------------------- JSON

namespace {

struct JsonWriter {
  std::vector<const void*> path;  // maps, lists and arrays being written

  bool Enter(const void* p) {
    for (const void* q : path)
      if (q == p) return false;
    path.push_back(p);
    return true;
  }

  json_object* Map(CDS_Map* map) {
    if (map == nullptr || !Enter(map)) return nullptr;
    json_object* obj = json_object_new_object();
    map->ForEach([&](DsMapPair* p) {
      RValue k = p->key;
      k.kind &= KIND_MASK;
      std::string key;
      if ((k.kind) == VALUE_STRING) {
        key = RValue_StringText(&k);
      } else {
        char* text = RValue_ToNewText(&k);
        key = text != nullptr ? text : "";
        if (text != nullptr) MM_FREE(text);
      }
      json_object_object_add(obj, key.c_str(), Value(&p->value));
    });
    path.pop_back();
    return obj;
  }

  json_object* List(CDS_List* list) {
    if (list == nullptr || !Enter(list)) return nullptr;
    json_object* arr = json_object_new_array();
    for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(arr, Value(list->GetValue(i)));
    path.pop_back();
    return arr;
  }

  json_object* Value(const RValue* v) {
    if (v->kind & DS_MARK_MAP) return Map(g_DsMaps.Get(DS_MarkedIndex(v)));
    if (v->kind & DS_MARK_LIST) return List(g_DsLists.Get(DS_MarkedIndex(v)));
    char text[64];
    switch (v->kind & KIND_MASK) {
      case VALUE_REAL: {
        const double d = v->val;
        if (std::isnan(d)) return json_object_new_string("@@nan$$");
        if (std::isinf(d)) return json_object_new_string(d > 0 ? "@@infinity$$" : "@@-infinity$$");
        return json_object_new_double(d);
      }
      case VALUE_BOOL: return json_object_new_boolean(v->val > 0.5);
      case VALUE_INT32: return json_object_new_int(v->v32);
      case VALUE_INT64:
        std::snprintf(text, sizeof text, "@i64@%" PRIx64 "$i64$", static_cast<uint64_t>(v->v64));
        return json_object_new_string(text);
      case VALUE_STRING:
        return json_object_new_string_len(RValue_StringText(v),
                                          static_cast<int>(RefCountedString_Length(v->pRefString)));
      case VALUE_REF: {
        const uint32_t code = static_cast<uint32_t>(static_cast<uint64_t>(v->v64) >> 32);
        std::snprintf(text, sizeof text, "@ref %s(%d)", RefType_Name(code), v->v32);
        return json_object_new_string(text);
      }
      case VALUE_ARRAY: {
        const RefCountedArray* rec = v->pRefArray;
        if (rec == nullptr || !Enter(rec)) return nullptr;
        json_object* arr = json_object_new_array();
        for (int32_t i = 0; rec->items != nullptr && i < rec->length; ++i)
          json_object_array_add(arr, Value(&rec->items[i]));
        path.pop_back();
        return arr;
      }
      default: return nullptr;  // undefined, pointers, structs: null
    }
  }
};

struct JsonReader {
  void Value(json_object* j, RValue* out) {
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNDEFINED;
    switch (json_object_get_type(j)) {
      case json_type_boolean:
        out->val = json_object_get_boolean(j) ? 1.0 : 0.0;
        out->kind = VALUE_BOOL;
        break;
      case json_type_double:
      case json_type_int:
        out->val = json_object_get_double(j);
        out->kind = VALUE_REAL;
        break;
      case json_type_string: {
        const char* s = json_object_get_string(j);
        const int len = json_object_get_string_len(j);
        uint64_t bits = 0;
        int used = 0;
        if (std::strcmp(s, "@@nan$$") == 0) {
          out->val = std::nan("");
          out->kind = VALUE_REAL;
        } else if (std::strcmp(s, "@@infinity$$") == 0 || std::strcmp(s, "@@-infinity$$") == 0) {
          out->val = s[2] == '-' ? -INFINITY : INFINITY;
          out->kind = VALUE_REAL;
        } else if (std::sscanf(s, "@i64@%" SCNx64 "$i64$%n", &bits, &used) == 1 && used == len) {
          out->v64 = static_cast<int64_t>(bits);
          out->kind = VALUE_INT64;
        } else {
          RValue_SetNewString(out, s);
        }
        break;
      }
      case json_type_object: {
        const int32_t index = Map(j);
        out->val = index;
        out->kind = VALUE_REAL | DS_MARK_MAP;
        break;
      }
      case json_type_array: {
        const int32_t index = DS_CreateList();
        CDS_List* list = g_DsLists.items[index];
        const size_t n = json_object_array_length(j);
        for (size_t i = 0; i < n; ++i) {
          RValue v;
          Value(json_object_array_get_idx(j, i), &v);
          list->Add(&v);
          RValue_Free(&v);
        }
        out->val = index;
        out->kind = VALUE_REAL | DS_MARK_LIST;
        break;
      }
      default: break;
    }
  }

  int32_t Map(json_object* obj) {
    const int32_t index = DS_CreateMap(256);
    CDS_Map* map = g_DsMaps.items[index];
    json_object_object_foreach(obj, key, val) {
      RValue k;
      k.flags = 0;
      RValue_SetNewString(&k, key);
      RValue v;
      Value(val, &v);
      if (!map->Add(&k, &v)) DS_DestroyNested(&v);
      RValue_Free(&k);
      RValue_Free(&v);
    }
    return index;
  }
};

}  // namespace

std::string DsJson_MapToString(int32_t mapIndex) {
  DsLockGuard lock;
  CDS_Map* map = g_DsMaps.Get(mapIndex);
  if (map == nullptr) return "{ }";
  JsonWriter writer;
  json_object* obj = writer.Map(map);
  if (obj == nullptr) return "{ }";
  std::string text = json_object_to_json_string_ext(obj, JSON_C_TO_STRING_SPACED | JSON_C_TO_STRING_NOSLASHESCAPE);
  json_object_put(obj);
  return text;
}

int32_t DsJson_DecodeToMap(const char* text) {
  if (text == nullptr) return -1;
  json_tokener* tok = json_tokener_new();
  if (tok == nullptr) return -1;
  json_object* root = json_tokener_parse_ex(tok, text, static_cast<int>(std::strlen(text)));
  const bool ok = json_tokener_get_error(tok) == json_tokener_success;
  json_tokener_free(tok);
  if (!ok || root == nullptr || json_object_get_type(root) != json_type_object) {
    if (root != nullptr) json_object_put(root);
    return -1;
  }
  DsLockGuard lock;
  JsonReader reader;
  const int32_t index = reader.Map(root);
  json_object_put(root);
  return index;
}

// ---------------------------------------------------------------- content

std::string DsSecure_Content(int32_t mapIndex) {
  char key[kDsSecureKeyLength + 1];
  DsSecure_BuildKey(key);
  const std::string json = DsJson_MapToString(mapIndex);
  const int32_t length = static_cast<int32_t>(json.size() + 1);  // with its terminating zero
  const int32_t capacity = (length * 4 + 4) / 3 + 4;
  std::vector<char> encoded(static_cast<size_t>(capacity) + 1, 0);
  Base64_EncodeInto(json.c_str(), length, encoded.data(), capacity);
  return std::string(key) + encoded.data();
}

int32_t DsSecure_Decode(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size < static_cast<size_t>(kDsSecureKeyLength)) return -2;
  if (!DsSecure_CheckKey(reinterpret_cast<const char*>(bytes))) return -2;
  const size_t rest = size - kDsSecureKeyLength;
  std::string body(reinterpret_cast<const char*>(bytes) + kDsSecureKeyLength, rest);  // zero-terminated copy
  const size_t capacity = ((size - 79) * 3) / 4 + 4;
  std::vector<char> decoded(capacity + 1, 0);
  const int32_t n = Base64_DecodeInto(body.c_str(), static_cast<int32_t>(capacity), decoded.data(), true);
  if (n < 0) return -1;
  decoded[std::min(static_cast<size_t>(n), capacity)] = 0;
  return DsJson_DecodeToMap(decoded.data());
}

bool DsSecure_SaveFile(int32_t mapIndex, const char* name) {
  if (name == nullptr) return false;
  const std::string content = DsSecure_Content(mapIndex);
  return LoadSave_WriteSaveFile(name, content.data(), static_cast<int32_t>(content.size()));
}

int32_t DsSecure_LoadFile(const char* name) {
  if (name == nullptr) return -2;
  uint32_t size = 0;
  uint8_t* data = LoadSave_ReadBundleFile(name, &size);
  if (data == nullptr) data = LoadSave_ReadSaveFile(name, &size);
  if (data == nullptr) return -2;
  const int32_t index = DsSecure_Decode(data, size);
  MemoryManager::Free(data);
  return index;
}
