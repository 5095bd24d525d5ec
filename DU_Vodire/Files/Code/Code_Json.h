// A struct's JSON form (json-c): Struct_ToJson builds a JSON object from a
// struct and its prototypes (own members win over inherited ones; unset values,
// function objects and the static-struct marker are left out). The conversion
// of each member value goes through g_pJsonFromValue, under the member's name:
// the program installs the files layer's Json_FromValue there (its tags, its
// filter); the default here, for the libraries below it, converts every value
// kind itself.
#pragma once

#include <string>

#include "DU_Vodire/Platform/RValue.h"

struct json_object;
struct ZRObjectBase;

json_object* Struct_ToJson(ZRObjectBase* object);

// SEAM: Json_FromValue of the files layer (key: the member name, or an array
// element's decimal index). Default: Json_ValueToJson, the key unused.
extern json_object* (*g_pJsonFromValue)(const char* key, const RValue* value);

// The default value conversion: numbers as their shortest text, whole numbers
// without a fraction; int32 and int64 as integers; bools; strings; arrays
// element by element; structs through Struct_ToJson; undefined, null, unset,
// function objects, pointers and the vector kinds as null. A struct or array
// met again inside itself becomes null. Returns null for JSON null.
json_object* Json_ValueToJson(const RValue* value);

// The JSON text of a value (json-c's plain form, no spaces), "null" for null.
std::string Json_ValueText(const RValue* value);
