// The ds_* built-ins: lists, maps, stacks, queues, priority queues, grids,
// the two shared ones, the text forms and the protected map files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Platform/RValue.h"

struct CoreLibEntry;

// Registers the 137 ds_* built-ins with Function_Add.
void DS_RegisterFunctions();
constexpr int32_t kDsBuiltinCount = 137;

// The access-check switch of grids (on at start). DS_SetGridAccessChecks swaps
// the registered ds_grid_get and ds_grid_set for their checked or unchecked forms.
extern bool g_DsGridAccessChecks;
void DS_SetGridAccessChecks(bool on);

// The grid accessor of the compiled scripts.
void Direct_ds_grid_get(RValue* result, int32_t gridIndex, int32_t x, int32_t y);

// The tables (registration order).
extern const CoreLibEntry g_DsEntries[];
extern const size_t g_DsEntryCount;
extern const CoreLibEntry g_DsGridEntries[];
extern const size_t g_DsGridEntryCount;
