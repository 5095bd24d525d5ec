// Registration of the miscellaneous family.
#include "DU_Vodire/Files/Function/Function_Misc.h"

#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_Date.h"
#include "DU_Vodire/Files/Function/Function_Debug.h"
#include "DU_Vodire/Files/Function/Function_Event.h"
#include "DU_Vodire/Files/Function/Function_External.h"
#include "DU_Vodire/Files/Function/Function_Flex.h"
#include "DU_Vodire/Files/Function/Function_Gif.h"
#include "DU_Vodire/Files/Function/Function_Variable.h"

// Hands six entry tables to the core library one after another, then lets the Flex family register
// itself. The count function adds up the same six tables, so a table added to one must be added to
// the other.
void Function_Misc_Init() {
  corelib::RegisterTable(g_VariableEntries, g_VariableEntryCount);
  corelib::RegisterTable(g_EventEntries, g_EventEntryCount);
  corelib::RegisterTable(g_DateEntries, g_DateEntryCount);
  corelib::RegisterTable(g_GifEntries, g_GifEntryCount);
  corelib::RegisterTable(g_ExternalEntries, g_ExternalEntryCount);
  corelib::RegisterTable(g_DebugEntries, g_DebugEntryCount);
  Flex_RegisterFunctions();
}

// Entries that Flex_RegisterFunctions adds are not part of this sum.
int32_t Function_Misc_EntryCount() { return static_cast<int32_t>(g_VariableEntryCount + g_EventEntryCount + g_DateEntryCount + g_GifEntryCount + g_ExternalEntryCount + g_DebugEntryCount); }
