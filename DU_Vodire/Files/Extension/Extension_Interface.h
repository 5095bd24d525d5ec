// The table of runner services a native library's initialiser receives: 100
// pointer-sized entries in a fixed order (a contract with libraries built
// elsewhere). Entries whose service this runner does not have are null (the
// asynchronous sprite downloads, 36 to 38); a library must test an entry before
// calling it. The web requests (33 to 35) take the header text of their request
// ready-made, lines of "Name: value" each ending in CR LF.
#pragma once

#include <cstddef>
#include <cstdint>

struct RValue;

constexpr size_t kRunnerInterfaceEntries = 100;
constexpr size_t kRunnerInterfaceSize = kRunnerInterfaceEntries * sizeof(void*);  // 800

struct ZRRunnerInterface {
  void* entries[kRunnerInterfaceEntries + 9];  // the 9 after the last entry stay zero
};

// Entry numbers the runner fills.
enum RunnerInterfaceEntry : int32_t {
  kRI_PrintDebug = 0, kRI_PrintOutput = 1, kRI_ShowMessage = 2, kRI_RaiseError = 3, kRI_Alloc = 4,
  kRI_Realloc = 5, kRI_Free = 6, kRI_StrDup = 7, kRI_ArgBool = 8, kRI_ArgFloat = 9, kRI_ArgReal = 10,
  kRI_ArgInt32 = 11, kRI_ArgUint32 = 12, kRI_ArgInt64 = 13, kRI_ArgPtr = 14, kRI_ArgPtrOrInt = 15,
  kRI_ArgString = 16, kRI_ValueToBool = 17, kRI_ValueToReal = 18, kRI_ValueToPtr = 19, kRI_ValueToInt64 = 20,
  kRI_ValueToInt32 = 21, kRI_ValueHash = 22, kRI_ValueCopy = 25, kRI_ValueKind = 26, kRI_ValueFree = 27,
  kRI_ValueSetString = 28, kRI_ScriptFind = 30, kRI_ScriptCall = 31, kRI_FunctionFind = 32, kRI_TimeMicros = 39,
  kRI_PostAsyncMap = 45, kRI_PostAsyncMapBuffer = 46, kRI_DsMapCreate = 47, kRI_DsMapAddReal = 48,
  kRI_DsMapAddString = 49, kRI_DsMapAddInt64 = 50, kRI_ReservedFlag = 54, kRI_ProgramFileExists = 61,
  kRI_SaveFileExists = 63, kRI_Base64Encode = 65, kRI_ValueKindName = 71, kRI_DsMapDestroy = 74,
  kRI_SaveAreaPath = 88, kRI_ExtOptionValue = 94, kRI_ExtOptionText = 95, kRI_ExtOptionReal = 96,
  kRI_ExtVersionText = 99, kRI_ValueSetRealArray = 29, kRI_SleepMicros = 40, kRI_MutexCreate = 41,
  kRI_MutexDestroy = 42, kRI_MutexLock = 43, kRI_MutexUnlock = 44, kRI_BufferCreate = 53, kRI_DsListCreate = 56,
  kRI_DsMapAddList = 57, kRI_DsListAddMap = 58, kRI_DsMapClear = 59, kRI_DsListClear = 60, kRI_DsListAddInt64 = 66,
  kRI_DsMapAddBool = 72, kRI_StructCreate = 75, kRI_StructAddBool = 76, kRI_StructAddReal = 77,
  kRI_StructAddInt = 78, kRI_StructAddValue = 79, kRI_StructAddString = 80, kRI_BufferFromIndex = 85,
  kRI_StructAddInt32 = 89, kRI_StructAddInt64 = 90, kRI_StructGetMember = 91, kRI_HeaderFlag16 = 97,
  kRI_ArrayLength = 98, kRI_ValueAssign = 23, kRI_ValueRead = 24, kRI_BufferCopyOut = 51, kRI_BufferCopyIn = 52,
  kRI_BufferPosition = 86, kRI_BufferData = 87, kRI_ProgramFilePath = 62, kRI_SaveFilePath = 64, kRI_ArgStruct = 93,
  kRI_AsyncRequestCounter = 55, kRI_ProgramAllowDirectory = 67, kRI_ProgramAllowFile = 68, kRI_SaveAllowDirectory = 69,
  kRI_SaveAllowFile = 70, kRI_DsMapAddValue = 73, kRI_ProgramDirectoryAllowed = 81, kRI_SaveFileAllowed = 82,
  kRI_ProgramAllow = 83, kRI_DirectoryExists = 84, kRI_StructGetKeys = 92, kRI_WebGet = 33, kRI_WebPost = 34,
  kRI_WebRequest = 35,
};

void ExtensionInterface_Fill(ZRRunnerInterface* table);
// base64Encode (entry 65): false when the output cannot hold the text.
bool ExtensionInterface_Base64Encode(const void* input, int32_t length, char* output, int32_t size);
// structGetKeys (entry 92): stores up to *count member names (all of them when
// count is null: none) and returns the number of members.
int32_t ExtensionInterface_StructGetKeys(const RValue* structValue, const char** names, int32_t* count);
