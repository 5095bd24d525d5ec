// Built-ins that look at values: type tests, conversions, character codes,
// reference handles, method values (made by Code_Method.h) and weak references.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_Method.h"
#include "DU_Vodire/Platform/RValue.h"

struct CoreLibEntry;
struct CScript;
struct ZRObjectBase;

// SEAM: whether a reference names something that exists, for the tables of
// other subsystems (assets, data structures, instances, buffers, surfaces ...).
// Null: every reference counts as existing.
extern bool (*g_pHandleExistsHook)(uint32_t code, int32_t index);

bool Handle_Exists(uint32_t code, int32_t index);

// Tables, in registration order.
extern const CoreLibEntry g_TypeEntries[];  // is_bool .. is_instanceof
extern const size_t g_TypeEntryCount;
extern const CoreLibEntry g_ConversionEntries[];  // real, bool (string), int64, ptr, handle_parse (string_format), chr, ansi_char, ord
extern const size_t g_ConversionEntryCount;
extern const CoreLibEntry g_WeakRefEntries[];
extern const size_t g_WeakRefEntryCount;
