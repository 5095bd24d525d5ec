// Registration of the maths family of built-ins.
#include "DU_Vodire/Files/Function/Function_CoreLib_Register.h"

#include "DU_Vodire/Files/Function/Function_Array.h"
#include "DU_Vodire/Files/Function/Function_Compare.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_Math.h"
#include "DU_Vodire/Files/Function/Function_String.h"
#include "DU_Vodire/Files/Function/Function_Type.h"

namespace {

using corelib::RegisterTable;

// Adds the maths family to the built-in table by passing one row table after another to
// RegisterTable, so the order of the calls is the order of the entries. The conversions come from
// two tables whose rows interleave, which is why RegisterConversions registers them in slices with
// fixed offsets: eight rows of one and two of the other. A row added to either table needs a
// matching change there.
void RegisterConversions() {
  // real, bool, string, int64, ptr, handle_parse, string_format, chr, ansi_char, ord
  const CoreLibEntry* c = g_ConversionEntries;
  RegisterTable(&c[0], 2);                        // real, bool
  RegisterTable(&g_StringConversionEntries[0], 1);  // string
  RegisterTable(&c[2], 3);                        // int64, ptr, handle_parse
  RegisterTable(&g_StringConversionEntries[1], 1);  // string_format
  RegisterTable(&c[5], 3);                        // chr, ansi_char, ord
}

}  // namespace

void CoreLib_InstallHooks() {
  Compare_Install();
}

void Function_Math_Init() {
  CoreLib_InstallHooks();
  RegisterTable(g_TypeEntries, g_TypeEntryCount);
  RegisterTable(g_ArrayEntries, g_ArrayEntryCount);
  RegisterTable(g_MathRandomEntries, g_MathRandomEntryCount);
  RegisterTable(g_MathRoundingEntries, g_MathRoundingEntryCount);
  RegisterTable(g_MathAggregateEntries, g_MathAggregateEntryCount);
  RegisterConversions();
  RegisterTable(g_StringEntries, g_StringEntryCount);
  RegisterTable(g_StringPieceEntries, g_StringPieceEntryCount);
  RegisterTable(g_MathGeometryEntries, g_MathGeometryEntryCount);
  RegisterTable(g_MathEpsilonEntries, g_MathEpsilonEntryCount);
  RegisterTable(g_WeakRefEntries, g_WeakRefEntryCount);
}

// Adds up the full table sizes, so it agrees with what Function_Math_Init registers only while the
// slices in RegisterConversions cover both conversion tables completely.
int32_t Function_Math_EntryCount() {
  return static_cast<int32_t>(g_TypeEntryCount + g_ArrayEntryCount + g_MathRandomEntryCount +
                              g_MathRoundingEntryCount + g_MathAggregateEntryCount + g_ConversionEntryCount +
                              g_StringConversionEntryCount + g_StringEntryCount + g_StringPieceEntryCount +
                              g_MathGeometryEntryCount + g_MathEpsilonEntryCount + g_WeakRefEntryCount);
}

// Separate from the family: Function_Math_Init does not call this and Function_Math_EntryCount
// does not count it.
void Function_Compare_Init() { Function_Add("ds_set_precision", F_DsSetPrecision, 1, false); }
