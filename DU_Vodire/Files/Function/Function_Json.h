// JSON conversion of script values: json_stringify, json_parse, json_encode and
// json_decode, and the engine-side entries other subsystems use.
//
// Values that plain JSON cannot hold travel as tagged strings: 64-bit integers
// ("@i64@<hex>$i64$"), NaN and the infinities ("@@nan$$", "@@infinity$$",
// "@@-infinity$$") and references ("@ref <type>(<id>)"). Parsing is json-c's
// tokenizer; the text is written straight from the values in exactly the form
// json-c prints its trees (compact, pretty or spaced), which keeps the large
// documents of save files from being copied into a json-c tree first.
#pragma once

#include <cstdint>
#include <string>

#include "DU_Vodire/Platform/RValue.h"

struct json_object;
struct CoreLibEntry;

// The most recent parse error: json-c's description of its error code, or
// "extra characters at the end of JSON".
const char* Json_LastError();

// The JSON tree of a value (null for JSON null); key is only passed to the
// stringify filter. The caller releases the tree with json_object_put.
json_object* Json_FromValue(const char* key, const RValue* value);
// result (released first) becomes the value of the tree; key goes to the reviver.
void Json_ToValue(RValue* result, const char* key, json_object* tree);
// Parses text into result without raising; false on a parse error (and, in
// strict mode, on trailing characters). A null text gives true and undefined.
bool Json_Parse(RValue* result, const char* text);
// Queues a call of `callable` for the next asynchronous phase
// (DeferredCall_Push, Object_AsyncEvents.h) with the value `json` parses to as
// its one argument, or the number 0 when `json` is null; the text is the
// caller's malloc'd block and is released here with free().
void DeferredCall_Queue(const RValue* callable, char* json);
// The JSON of a live map in json-c's spaced form into *out; false (out
// untouched) when the index names no map.
bool Json_DsMapToString(int32_t mapIndex, std::string* out);
// Parses text into a map: a new one for a negative index (its index returned),
// or the members are added to the existing map (-1 returned). -1 when the text
// does not parse.
int32_t Json_DecodeToDsMap(const char* text, int32_t mapIndex);

// The asset tables, reached through the resource family once it has registered:
// the name of an asset (false when none) and the first asset of a name (its
// index and type, -1 when none). Without them an asset tag carries no name.
extern bool (*g_pJsonAssetNameHook)(int32_t index, int32_t type, std::string* name);
extern int32_t (*g_pJsonAssetFindHook)(const char* name, int32_t* type);

// The text json_stringify gives for a value (no filter).
std::string Json_Stringify(const RValue* value, bool pretty);

// The built-ins json_stringify, json_parse, json_encode and json_decode.
extern const CoreLibEntry g_JsonEntries[];
extern const size_t g_JsonEntryCount;
void Json_RegisterFunctions();
