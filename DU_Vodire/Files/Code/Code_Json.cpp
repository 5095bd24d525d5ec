/*
 * Turns runtime values into json-c trees and compact text. Structs and arrays pass their children
 * to g_pJsonFromValue rather than straight to the default converter, so a replacement installed
 * there also sees nested values. Containers being converted sit on a per-thread list, which stops
 * endless recursion through cycles. A returned tree belongs to the caller until it is added to a
 * parent or released with json_object_put.
 */
#include "DU_Vodire/Files/Code/Code_Json.h"

#include <json-c/json.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/RefCountedString.h"

json_object* (*g_pJsonFromValue)(const char* key, const RValue* value) = [](const char*, const RValue* value) {
  return Json_ValueToJson(value);
};

namespace {

// What is being converted now: a struct or array met again becomes null.
std::vector<const void*>& Converting() {
  thread_local std::vector<const void*> items;
  return items;
}

// Scopes nest strictly, so the last item is the scope's own when it ends. A scope that did not
// enter must not pop, and a copy would pop twice.
struct ConvertingScope {
  bool entered;
  explicit ConvertingScope(const void* p) {
    auto& items = Converting();
    // The list holds just the current path: an array referenced twice side by side is written out
    // both times.
    entered = std::find(items.begin(), items.end(), p) == items.end();
    if (entered) items.push_back(p);
  }
  ~ConvertingScope() {
    if (entered) Converting().pop_back();
  }
  ConvertingScope(const ConvertingScope&) = delete;
  ConvertingScope& operator=(const ConvertingScope&) = delete;
};

const char* MemberName(int32_t slot) {
  const char* name = Variable_GetName(slot);
  if (name != nullptr && std::string_view(name) != "<unknown variable>") return name;
  return nullptr;
}

bool HoldsFunction(const RValue* v) {
  ZRObjectBase* o = RValue_ObjectOf(v);
  return o != nullptr && o->m_objectKind == OBJECT_KIND_FUNCTION;
}

json_object* NumberJson(double d) {
  if (!std::isfinite(d)) return json_object_new_double(d);
  char text[64];
  // Shortest text that reads back as the same double: 3.0 gives 3 and 0.1 gives 0.1. One byte
  // stays free for the terminator.
  const auto r = std::to_chars(text, text + sizeof text - 1, d);
  *r.ptr = '\0';
  return json_object_new_double_s(d, text);
}

}  // namespace

json_object* Struct_ToJson(ZRObjectBase* object) {
  json_object* out = json_object_new_object();
  if (object == nullptr) return out;
  ConvertingScope scope(object);
  if (!scope.entered) {
    json_object_put(out);
    return nullptr;
  }
  for (ZRObjectBase* level = object; level != nullptr; level = level->m_prototype) {
    for (int32_t i = 0; level->m_members != nullptr && i < level->m_members->capacity; ++i) {
      const MemberMapEntry e = level->m_members->entries[i];
      // Members skipped here do not claim their name, so an unset own member lets a prototype's
      // value of that name through.
      if (e.hash == 0 || e.cell == nullptr || RValue_Kind(*e.cell) == VALUE_UNSET) continue;
      if (e.slot == STATIC_STRUCT_MARKER_SLOT || HoldsFunction(e.cell)) continue;
      const char* name = MemberName(e.slot);
      if (name == nullptr || json_object_object_get_ex(out, name, nullptr)) continue;
      RValue value;
      RValue_SetUndefined(&value);
      Variable_ReadSlot(&value, e.cell, object, ARRAY_NO_INDEX, false, false);
      // The object takes ownership of the converted child; a null child is stored as JSON null
      // under its name.
      json_object_object_add(out, name, g_pJsonFromValue(name, &value));
      RValue_Free(&value);
    }
  }
  return out;
}

json_object* Json_ValueToJson(const RValue* value) {
  switch (RValue_Kind(*value)) {
    case VALUE_REAL:
      return NumberJson(value->val);
    case VALUE_INT32:
      return json_object_new_int64(value->v32);
    case VALUE_INT64:
      return json_object_new_int64(value->v64);
    case VALUE_BOOL:
      return json_object_new_boolean(value->val != 0.0 ? 1 : 0);
    case VALUE_STRING: {
      const RefCountedString* rec = value->pRefString;
      return json_object_new_string(rec != nullptr && rec->text != nullptr ? rec->text : "");
    }
    case VALUE_ARRAY: {
      const RefCountedArray* array = value->pRefArray;
      if (array == nullptr) return json_object_new_array();
      ConvertingScope scope(array);
      if (!scope.entered) return nullptr;
      json_object* out = json_object_new_array_ext(array->length > 0 ? array->length : 0);
      for (int32_t i = 0; i < array->length; ++i) {
        char index[16];
        *std::to_chars(index, index + sizeof index - 1, i).ptr = '\0';
        json_object_array_add(out, g_pJsonFromValue(index, &array->items[i]));
      }
      return out;
    }
    case VALUE_OBJECT:
      // A struct value without an object becomes JSON null, whereas Struct_ToJson given null
      // returns an empty object.
      if (value->pObj == nullptr || HoldsFunction(value)) return nullptr;
      return Struct_ToJson(value->pObj);
    default:
      return nullptr;
  }
}

std::string Json_ValueText(const RValue* value) {
  json_object* j = g_pJsonFromValue("", value);
  // The text belongs to the tree, so it is copied before the tree is released; json-c gives "null"
  // for a null tree.
  std::string text = json_object_to_json_string_ext(j, JSON_C_TO_STRING_PLAIN);
  json_object_put(j);
  return text;
}
