// The runner services handed to native libraries: thin adapters over the
// runner's own operations, placed in the table at their fixed entries.
#include "DU_Vodire/Files/Extension/Extension_Interface.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Buffer/Base64.h"
#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Extension/Extension.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Platform/ObjectMaps.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Files/File/FileHelpers.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/Mutex.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Files/Networking/Http.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/Win32/Platform_Services.h"

namespace {

// Entry 54 holds the address of this byte, not of a function, so it needs static storage: a
// library may keep the table long after ExtensionInterface_Fill has returned.
uint8_t g_ReservedFlag = 0;
// SaveAreaPath (entry 88) uses it too, so a call to one of the three overwrites the text another
// returned. A library that needs two of these texts at once must copy the first before asking for
// the second.
std::string g_TempText;  // entries 95 and 99 hand out text that lives until the next call

// Formats in two passes, first to measure and then to write. vsnprintf uses up the va_list it
// reads, so the measuring pass gets a copy and the caller's list stays fresh for the second. The
// caller still owes its own va_end. An empty result and a formatting error (negative n) both come
// back as an empty string.
std::string Format(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  std::string text(static_cast<size_t>(n), '\0');
  // The size passed counts the terminator: "%d" with 42 gives n = 2, a string of two characters
  // and a limit of 3. With a limit of 2, vsnprintf would cut the text to "4". The extra zero lands
  // on the string's own terminator.
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

void PrintDebug(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The finished text goes through "%s", so a percent sign that came in with an argument isn't
  // read as a format again.
  g_MainConsole->Output("%s", Format(format, args).c_str());
  va_end(args);
}

void PrintOutput(const char* format, ...) {
  va_list args;
  va_start(args, format);
  g_ReleaseConsole->Output("%s", Format(format, args).c_str());
  va_end(args);
}

void RaiseError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  // The list is closed before the error is raised, because ZRErrorText may not return here.
  va_end(args);
  ZRErrorText(text.c_str());
}

void* Realloc(void* block, size_t size) { return ZRRealloc(block, size); }

// A plain real is read straight from the value; other kinds go through the runner's conversion.
double ValueToReal(const RValue* v) { return RValue_Kind(*v) == VALUE_REAL ? v->val : RValue_AsReal(v); }

// Releases the content and then resets the value to undefined, so the caller's variable no longer
// refers to what was released and can be reused.
void ValueFree(RValue* v) {
  RValue_Free(v);
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNDEFINED;
}

// The copy is made before the old content goes (the text may lie in the value's
// own string), and the old content is released once.
void ValueSetString(RValue* v, const char* text) { RValue_SetStringCopy(v, text); }

bool ScriptCall(int32_t id, CInstance* self, CInstance* other, int32_t argc, RValue* result, RValue* args) {
  return Script_CallById(id, self, other, argc, result, args);
}

int64_t TimeMicros() { return Clock_NowMicros(); }

// The package is looked up by name on each call, so a library needs no index. An index outside the
// table gives undefined.
void ExtOptionValue(RValue* out, const char* package, const char* option) {
  Extension_GetOptionValue(Extension_FindPackage(package), option, out);
}

const char* ExtOptionText(const char* package, const char* option) {
  // The value is set to undefined by hand, so that the query and the final RValue_Free work on
  // defined content.
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNDEFINED;
  Extension_GetOptionValue(Extension_FindPackage(package), option, &v);
  char* text = RValue_ToNewText(&v);
  // The text is copied before ZRFree releases the block that RValue_ToNewText returned. A null
  // result becomes an empty string, so the caller always gets a readable pointer.
  g_TempText = text != nullptr ? text : "";
  ZRFree(text);
  RValue_Free(&v);
  return g_TempText.c_str();
}

double ExtOptionReal(const char* package, const char* option) {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNDEFINED;
  Extension_GetOptionValue(Extension_FindPackage(package), option, &v);
  const uint32_t kind = RValue_Kind(v);
  // Only numbers and booleans count; nothing is parsed. A text option holding "12" gives 0.0, the
  // same as a missing option or a stored zero, so a caller that must tell these apart needs
  // ExtOptionValue.
  const double d = kind == VALUE_REAL || kind == VALUE_BOOL ? v.val : 0.0;
  RValue_Free(&v);
  return d;
}

const char* ExtVersionText(const char* package) {
  const int32_t index = Extension_FindPackage(package);
  // A negative index means the package wasn't found and gives the word "undefined" as text. The
  // table can have null slots, so this relies on the lookup returning only the index of a slot
  // that holds a package.
  g_TempText = index >= 0 ? g_ExtensionPackages[static_cast<size_t>(index)]->version : "undefined";
  return g_TempText.c_str();
}

bool ProgramFileExists(const char* name) { return LoadSave_FileExists(name); }
bool SaveFileExists(const char* name) { return LoadSave_SaveFileExists(name); }

const char* SaveAreaPath() {
  g_TempText = LoadSave_GetSaveDirectory();
  return g_TempText.c_str();
}

// The old content goes first, so v must already be a valid value and numbers must not point into
// it. A count of zero or less gives an empty array: with n = -3 the length is 0 and the loop
// doesn't run.
void ValueSetRealArray(RValue* v, int32_t n, const double* numbers) {
  RValue_Free(v);
  RValue_SetArray(v, Array_NewWithLength(n > 0 ? n : 0));
  for (int32_t i = 0; i < n; ++i)
    if (RValue* e = Array_ElementAt(v, i)) RValue_FromReal(e, numbers[i]);
}

void SleepMicros(int64_t micros, bool precise) { Clock_SleepMicros(micros, precise); }

// Two calls with the same name give two separate mutexes, so a name can't be used to share one.
// The caller owns the result and gives it back through MutexDestroy.
Mutex* MutexCreate(const char* name) {
  (void)name;  // not kept
  return new Mutex(nullptr);
}
// Pairs with the new in MutexCreate; a library must not release the mutex with its own allocator.
// Null is accepted and does nothing.
void MutexDestroy(Mutex* m) { delete m; }
void MutexLock(Mutex* m) { Mutex::Lock(m); }
void MutexUnlock(Mutex* m) { Mutex::Unlock(m); }

bool DsMapAddBool(int32_t map, const char* key, bool value) { return DsMap_AddBoolChecked(map, key, value) >= 0; }

// The gate for the struct entries below: a null pointer, or a value that isn't an object, gives
// null. The adders then do nothing and report nothing, so a library must call StructCreate on the
// value first.
ZRObjectBase* StructOf(const RValue* v) { return v != nullptr && RValue_Kind(*v) == VALUE_OBJECT ? v->pObj : nullptr; }
constexpr uint32_t kMemberAttributes = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;

// Releases what v held before, so v must be initialised; stray bytes would be taken for content to
// free.
void StructCreate(RValue* v) {
  RValue_Free(v);
  Struct_New(v);
}
void StructAddBool(RValue* s, const char* name, bool b) {
  if (ZRObjectBase* o = StructOf(s)) ZRObjectBase::AddBool(o, name, b, kMemberAttributes);
}
void StructAddReal(RValue* s, const char* name, double d) {
  if (ZRObjectBase* o = StructOf(s)) ZRObjectBase::AddReal(o, name, d, kMemberAttributes);
}
void StructAddInt(RValue* s, const char* name, int32_t i) {
  if (ZRObjectBase* o = StructOf(s)) ZRObjectBase::AddInt(o, name, i, kMemberAttributes);
}
void StructAddInt64(RValue* s, const char* name, int64_t i) {
  if (ZRObjectBase* o = StructOf(s)) ZRObjectBase::AddInt64(o, name, i, kMemberAttributes);
}
void StructAddValue(RValue* s, const char* name, const RValue* value) {
  if (ZRObjectBase* o = StructOf(s)) ZRObjectBase::AddValue(o, name, value, kMemberAttributes);
}
void StructAddString(RValue* s, const char* name, const char* text) {
  if (ZRObjectBase* o = StructOf(s)) ZRObjectBase::AddString(o, name, text, kMemberAttributes);
}
RValue* StructGetMember(const RValue* s, const char* name) {
  ZRObjectBase* o = StructOf(s);
  return o != nullptr ? o->FindMemberByName(name) : nullptr;
}

int32_t BufferCreate(int32_t size, int32_t kind, int32_t alignment) { return Buffer_Create(size, kind, alignment); }
// The result is an opaque handle to a library. BufferPosition and BufferData take this pointer,
// not the buffer's index.
void* BufferFromIndex(int32_t index) { return Buffer_Get(index); }

// Tests bit 16 (0x10000) of the option flags: 0x30000 gives true, 0xFFFF gives false. The header
// is checked for first, so the answer is false while no game data header is present.
bool HeaderFlag16() { return g_GameData.HasHeader() && (g_GameData.Header().optionFlags & (1u << 16)) != 0; }

// -1 marks something that isn't an array, which keeps it apart from an empty array's 0.
int32_t ArrayLength(const RValue* v) {
  return v != nullptr && RValue_Kind(*v) == VALUE_ARRAY && v->pRefArray != nullptr ? v->pRefArray->length : -1;
}

void ValueAssign(RValue* dest, const RValue* value, ZRObjectBase* self, int32_t index) {
  RValue_Assign(dest, value, self, index);
}
bool ValueRead(RValue* result, RValue* slot, ZRObjectBase* owner, int32_t index, bool forWriting, bool grow) {
  return Variable_ReadSlot(result, slot, owner, index, forWriting, grow);
}

// The buffer table's lock, released on every path (also when a copy raises).
struct BufferLock {
  // The mutex pointer may be null, in which case there is nothing to lock.
  BufferLock() {
    if (g_pBufferMutex != nullptr) Mutex::Lock(g_pBufferMutex);
  }
  // Makes the same null test as the constructor, so g_pBufferMutex must not be set or cleared
  // while a BufferLock is alive, or lock and unlock would no longer pair up.
  ~BufferLock() {
    if (g_pBufferMutex != nullptr) Mutex::Unlock(g_pBufferMutex);
  }
};

// Hands out a private copy of the used bytes, made under the lock, so the caller can read it while
// the buffer changes. The caller owns the block and releases it through the table's free entry
// (6). For an empty buffer the result is true with a null block and size 0; for an unknown index
// it is false and neither output is written.
bool BufferCopyOut(int32_t index, void** block, int32_t* size) {
  BufferLock lock;
  IBuffer* b = Buffer_Get(index);
  if (b == nullptr) return false;
  const int32_t used = b->m_UsedSize;
  void* copy = nullptr;
  if (used > 0) {
    copy = ZRAlloc(static_cast<size_t>(used));
    std::memcpy(copy, b->m_pData, static_cast<size_t>(used));
  }
  *block = copy;
  *size = used;
  return true;
}

// Looks up and writes under one lock, so the buffer found is the one written. -1 means that the
// index has no buffer; other results are those of the copy itself.
int32_t BufferCopyIn(int32_t index, int32_t offset, const void* source, int32_t size, bool grow, bool wrap) {
  BufferLock lock;
  IBuffer* b = Buffer_Get(index);
  if (b == nullptr) return -1;
  return IBuffer::CopyMemoryToBuffer(b, source, size, 0, size, offset, grow, wrap, false);
}

// A null handle gives 0, which is also the position at the start of a buffer.
int32_t BufferPosition(const IBuffer* b) { return b != nullptr ? b->m_Position : 0; }
void* BufferData(const IBuffer* b) { return b != nullptr ? b->m_pData : nullptr; }

bool ProgramFilePath(char* out, int32_t size, const char* name) { return LoadSave_GetBundleFileName(out, size, name); }
bool SaveFilePath(char* out, int32_t size, const char* name) { return LoadSave_GetSaveFileName(out, size, name); }

// The index counts from 0 but the message counts from 1: a wrong value in args[0] is reported as
// argument 1. The number of arguments isn't known here, so the caller must pass an index that
// exists. If ZRError returns, the result is null.
RValue* ArgStruct(RValue* args, int32_t index) {
  RValue* v = &args[index];
  if (RValue_Kind(*v) == VALUE_OBJECT) return v;
  ZRError("%s argument %d incorrect type (%s) expecting a struct (object)", Function_CurrentName(), index + 1,
          RValue_KindName(v));
  return nullptr;
}

// The program-folder (read) and save-area (write) permission lists.
void AllowDirectory(PermittedPath** list, const char* path) {
  // The list is passed by address because adding may change its head. A path already under a
  // permitted directory isn't added, so repeated calls don't grow the list.
  if (path != nullptr && !LoadSave_IsUnderPermittedDirectory(*list, path)) LoadSave_AddPermittedPath(list, path, true);
}
void AllowFile(PermittedPath** list, const char* path) {
  // Checks for the path with a different test from AllowDirectory, and the false marks the new
  // entry as a single file.
  if (path != nullptr && !LoadSave_IsPermittedPath(*list, path)) LoadSave_AddPermittedPath(list, path, false);
}
void ProgramAllowDirectory(const char* path) { AllowDirectory(&g_ReadPermittedPaths, path); }
void ProgramAllowFile(const char* path) { AllowFile(&g_ReadPermittedPaths, path); }
void SaveAllowDirectory(const char* path) { AllowDirectory(&g_WritePermittedPaths, path); }
void SaveAllowFile(const char* path) { AllowFile(&g_WritePermittedPaths, path); }
bool ProgramDirectoryAllowed(const char* path) {
  return path != nullptr && LoadSave_IsUnderPermittedDirectory(g_ReadPermittedPaths, path);
}
bool SaveFileAllowed(const char* path) { return path != nullptr && LoadSave_IsPermittedPath(g_WritePermittedPaths, path); }
// Leaves the choice between directory and file to the caller and, unlike the two helpers above,
// adds the path without first testing the list.
void ProgramAllow(const char* path, bool isDirectory) {
  if (path != nullptr) LoadSave_AddPermittedPath(&g_ReadPermittedPaths, path, isDirectory);
}
bool DirectoryExists(const char* path) { return path != nullptr && Path_IsDirectory(path); }

void DsMapAddValue(int32_t index, const char* key, const RValue* value) {
  if (key == nullptr || value == nullptr) return;
  // The lock is taken before the lookup and held through the add, so the map found can't be
  // destroyed in between by code that uses the same lock.
  DsLockGuard lock;
  CDS_Map* map = DS_GetMap(index);
  if (map == nullptr) return;
  RValue k;
  k.flags = 0;
  RValue_SetNewString(&k, key);
  map->Add(&k, value);  // an existing key keeps its value
  // Releases this function's own hold on the temporary key.
  RValue_Free(&k);
}

// The web requests, with the connect timeout of the http_ built-ins.
bool WebGet(const char* url, AsyncProcessFn process, AsyncCleanupFn cleanup, void* user) {
  return LoadSave_HttpGet(url, process, cleanup, user, static_cast<uint32_t>(g_HttpConnectTimeout));
}
bool WebPost(const char* url, const char* body, AsyncProcessFn process, AsyncCleanupFn cleanup, void* user) {
  return LoadSave_HttpPost(url, body, process, cleanup, user, static_cast<uint32_t>(g_HttpConnectTimeout));
}
// The body is a pointer with a separate length, whereas WebPost takes plain text without one. The
// length is the last parameter in the table's signature but goes before the final flag in the
// runner's call.
bool WebRequest(const char* url, const char* method, const char* headerText, const void* body, AsyncProcessFn process,
                AsyncCleanupFn cleanup, void* user, int32_t bodyLength) {
  return LoadSave_HttpRequest(url, method, headerText, body, process, cleanup, user,
                              static_cast<uint32_t>(g_HttpConnectTimeout), bodyLength, false);
}

// The cast drops the function's type, and a library casts the entry back to the signature it was
// built with. Changing the parameters or result of anything placed here therefore still compiles
// but breaks existing libraries.
template <typename F>
void Put(ZRRunnerInterface* table, RunnerInterfaceEntry entry, F* function) {
  table->entries[entry] = reinterpret_cast<void*>(function);
}

}  // namespace

// On entry *count is the room in names, on return the number stored, while the result is the full
// number of members. With 5 members and *count = 3, three names are stored, *count stays 3 and the
// result is 5. A caller can thus ask with a count of 0, allocate, and call again. A value that
// isn't a struct gives 0 for both.
int32_t ExtensionInterface_StructGetKeys(const RValue* structValue, const char** names, int32_t* count) {
  const int32_t capacity = count != nullptr ? *count : 0;
  int32_t stored = 0, members = 0;
  const ZRObjectBase* o = StructOf(structValue);
  if (const MemberMap* map = o != nullptr ? o->m_members : nullptr) {
    members = map->count;
    // Members lie scattered over the map's slots, so the walk covers the capacity, not the count,
    // and the names come in slot order. Slots with hash 0 or no cell hold no member.
    for (int32_t i = 0; i < map->capacity; ++i) {
      const MemberMapEntry& e = map->entries[i];
      if (e.hash == 0 || e.cell == nullptr) continue;
      if (stored < capacity && names != nullptr) names[stored++] = Variable_GetName(e.slot);
    }
  }
  if (count != nullptr) *count = stored;
  return members;
}

bool ExtensionInterface_Base64Encode(const void* input, int32_t length, char* output, int32_t size) {
  // Works in groups of four characters: each 3 input bytes, rounded up, make one group, and one
  // more group is kept free for the terminator. For length 5 that is (5 + 2) / 3 = 2 groups, so
  // size must be at least 12 (12 / 4 - 1 = 2); 11 is refused. An empty input needs 4.
  if (size < 4 || length < 0 || size / 4 - 1 < (length + 2) / 3) return false;
  Base64_EncodeInto(input, length, output, size);
  return true;
}

void ExtensionInterface_Fill(ZRRunnerInterface* table) {
  // Must come first: it leaves each entry not set below null, which is how a library recognises a
  // missing service. It clears the whole struct with its 9 trailing slots, so the caller must
  // provide a full ZRRunnerInterface, not just kRunnerInterfaceSize bytes.
  std::memset(table, 0, sizeof *table);
  Put(table, kRI_PrintDebug, &PrintDebug);
  Put(table, kRI_PrintOutput, &PrintOutput);
  // Runner functions whose signature already fits are placed without an adapter, so their
  // declarations elsewhere are part of the contract with the libraries too.
  Put(table, kRI_ShowMessage, &ShowMessageBox);
  Put(table, kRI_RaiseError, &RaiseError);
  Put(table, kRI_Alloc, &ZRAlloc);
  Put(table, kRI_Realloc, &Realloc);
  Put(table, kRI_Free, &ZRFree);
  Put(table, kRI_StrDup, &ZRStrDup);
  Put(table, kRI_ArgBool, &ZRGetBool);
  Put(table, kRI_ArgFloat, &ZRGetFloat);
  Put(table, kRI_ArgReal, &ZRGetReal);
  Put(table, kRI_ArgInt32, &ZRGetInt32);
  Put(table, kRI_ArgUint32, &ZRGetUint32);
  Put(table, kRI_ArgInt64, &ZRGetInt64);
  Put(table, kRI_ArgPtr, &ZRGetPtr);
  Put(table, kRI_ArgPtrOrInt, &ZRGetPtrOrInt);
  Put(table, kRI_ArgString, &ZRGetString);
  Put(table, kRI_ValueToBool, &RValue_AsBool);
  Put(table, kRI_ValueToReal, &ValueToReal);
  Put(table, kRI_ValueToPtr, &RValue_AsPtr);
  Put(table, kRI_ValueToInt64, &RValue_AsInt64);
  Put(table, kRI_ValueToInt32, &RValue_AsInt32);
  Put(table, kRI_ValueHash, &RValue_AsHash32);
  Put(table, kRI_ValueCopy, &RValue_AssignCopy);
  Put(table, kRI_ValueKind, &RValue_KindOf);
  Put(table, kRI_ValueFree, &ValueFree);
  Put(table, kRI_ValueSetString, &ValueSetString);
  Put(table, kRI_ScriptFind, &Script_Find);
  Put(table, kRI_ScriptCall, &ScriptCall);
  Put(table, kRI_FunctionFind, &Function_Find);
  Put(table, kRI_TimeMicros, &TimeMicros);
  Put(table, kRI_PostAsyncMap, &Async_PostMapEvent);
  Put(table, kRI_PostAsyncMapBuffer, &Async_PostMapBufferEvent);
  Put(table, kRI_DsMapCreate, &DsMap_CreateFromPairsV);
  Put(table, kRI_DsMapAddReal, &DsMap_AddReal);
  Put(table, kRI_DsMapAddString, &DsMap_AddString);
  Put(table, kRI_DsMapAddInt64, &DsMap_AddInt64);
  // A data address, to be read and not called.
  table->entries[kRI_ReservedFlag] = &g_ReservedFlag;
  Put(table, kRI_ValueSetRealArray, &ValueSetRealArray);
  Put(table, kRI_SleepMicros, &SleepMicros);
  Put(table, kRI_MutexCreate, &MutexCreate);
  Put(table, kRI_MutexDestroy, &MutexDestroy);
  Put(table, kRI_MutexLock, &MutexLock);
  Put(table, kRI_MutexUnlock, &MutexUnlock);
  Put(table, kRI_BufferCreate, &BufferCreate);
  Put(table, kRI_DsListCreate, &DsList_Create);
  Put(table, kRI_DsMapAddList, &DsMap_AddList);
  Put(table, kRI_DsListAddMap, &DsList_AddMap);
  Put(table, kRI_DsMapClear, &DsMap_Clear);
  Put(table, kRI_DsListClear, &DsList_Clear);
  Put(table, kRI_DsListAddInt64, &DsList_AddInt64);
  Put(table, kRI_DsMapAddBool, &DsMapAddBool);
  Put(table, kRI_StructCreate, &StructCreate);
  Put(table, kRI_StructAddBool, &StructAddBool);
  Put(table, kRI_StructAddReal, &StructAddReal);
  Put(table, kRI_StructAddInt, &StructAddInt);
  Put(table, kRI_StructAddValue, &StructAddValue);
  Put(table, kRI_StructAddString, &StructAddString);
  Put(table, kRI_BufferFromIndex, &BufferFromIndex);
  // Entries 78 and 89 share one function.
  Put(table, kRI_StructAddInt32, &StructAddInt);
  Put(table, kRI_StructAddInt64, &StructAddInt64);
  Put(table, kRI_StructGetMember, &StructGetMember);
  Put(table, kRI_HeaderFlag16, &HeaderFlag16);
  Put(table, kRI_ArrayLength, &ArrayLength);
  Put(table, kRI_ValueAssign, &ValueAssign);
  Put(table, kRI_ValueRead, &ValueRead);
  Put(table, kRI_BufferCopyOut, &BufferCopyOut);
  Put(table, kRI_BufferCopyIn, &BufferCopyIn);
  Put(table, kRI_BufferPosition, &BufferPosition);
  Put(table, kRI_BufferData, &BufferData);
  Put(table, kRI_ProgramFilePath, &ProgramFilePath);
  Put(table, kRI_SaveFilePath, &SaveFilePath);
  Put(table, kRI_ArgStruct, &ArgStruct);
  Put(table, kRI_ProgramFileExists, &ProgramFileExists);
  Put(table, kRI_SaveFileExists, &SaveFileExists);
  Put(table, kRI_Base64Encode, &ExtensionInterface_Base64Encode);
  Put(table, kRI_ValueKindName, &RValue_KindName);
  Put(table, kRI_DsMapDestroy, &DsMap_Destroy);
  Put(table, kRI_SaveAreaPath, &SaveAreaPath);
  Put(table, kRI_ExtOptionValue, &ExtOptionValue);
  Put(table, kRI_ExtOptionText, &ExtOptionText);
  Put(table, kRI_ExtOptionReal, &ExtOptionReal);
  Put(table, kRI_ExtVersionText, &ExtVersionText);
  // Async_RequestCounter is called here, and the pointer it returns is stored. Like entry 54, this
  // one leads to data and not to a function.
  table->entries[kRI_AsyncRequestCounter] = Async_RequestCounter();
  Put(table, kRI_WebGet, &WebGet);
  Put(table, kRI_WebPost, &WebPost);
  Put(table, kRI_WebRequest, &WebRequest);
  Put(table, kRI_ProgramAllowDirectory, &ProgramAllowDirectory);
  Put(table, kRI_ProgramAllowFile, &ProgramAllowFile);
  Put(table, kRI_SaveAllowDirectory, &SaveAllowDirectory);
  Put(table, kRI_SaveAllowFile, &SaveAllowFile);
  Put(table, kRI_DsMapAddValue, &DsMapAddValue);
  Put(table, kRI_ProgramDirectoryAllowed, &ProgramDirectoryAllowed);
  Put(table, kRI_SaveFileAllowed, &SaveFileAllowed);
  Put(table, kRI_ProgramAllow, &ProgramAllow);
  Put(table, kRI_DirectoryExists, &DirectoryExists);
  Put(table, kRI_StructGetKeys, &ExtensionInterface_StructGetKeys);
}
