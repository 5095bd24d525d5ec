// The list, map, stack, queue and priority-queue built-ins, the shared ones,
// the text forms and the protected map files.
#include "DU_Vodire/Files/Function/Function_DS.h"

#include <string>

#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_Compare.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Support/DS_Secure.h"
#include "DU_Vodire/Files/Variable/Array.h"

using namespace corelib;

namespace {

// Connects the ds_* script functions to the container classes. The usual path is that a handler
// turns its handle argument into a container pointer through LiveArg, reads the remaining
// arguments, calls the container and stores the outcome in result; when the handle is not live,
// result stays as the caller set it. Stored values may carry list or map marks in their kind,
// which are stripped before a value goes back to a script. Handlers that work directly on a map
// hold a DsLockGuard for the whole call. DS_RegisterFunctions enters the table at the end,
// together with the grid table.
#define DS_ARGS RValue &result, CInstance *self, CInstance *other, int argc, RValue *args

// Resolves argument i in two steps: ZRGetRefIndex checks it against the type code and the table,
// then Get turns the index into a pointer. The answer can be null, so callers test it before use.
template <typename T>
T* LiveArg(RValue* args, int i, uint32_t code, DsTable<T>& t) {
  const int32_t index = ZRGetRefIndex(args, i, code, t.count, reinterpret_cast<void* const*>(t.items), false, false);
  return t.Get(index);
}

template <typename T>
int32_t IndexArg(RValue* args, int i, uint32_t code, DsTable<T>& t) {
  // No slot array is passed, so the lookup has just the type code and the count to go by. Whether
  // the slot is occupied is left to the caller or to the function that receives the index.
  return ZRGetRefIndex(args, i, code, t.count, nullptr, false, false);
}

// A copy of a stored value without the nested marks.
void SetUnmarked(RValue& result, const RValue* v) {
  // The marks are cleared on a local value, so the stored element keeps its own. SetCopy then
  // gives result a copy of the cleaned value.
  RValue c = *v;
  c.kind &= KIND_MASK;
  SetCopy(result, &c);
}

void SetHandle(RValue& result, uint32_t code, int32_t index) { SetRef(result, code, index); }

// ---------------------------------------------------------------- shared

void F_DsExists(DS_ARGS) {
  DsLockGuard lock;
  const int32_t kind = ZRGetInt32(args, 1);
  // The order has to follow the DS_KIND_ numbering, because kind picks the expected type code here
  // and the table to search in the switch below. Entry 0 is a filler, since kinds start at 1.
  static const uint32_t kCodes[7] = {0, REFTYPE_DS_MAP, REFTYPE_DS_LIST, REFTYPE_DS_STACK, REFTYPE_DS_QUEUE,
                                     REFTYPE_DS_GRID, REFTYPE_DS_PRIORITY};
  if (kind < 1 || kind > 6) {
    SetBool(result, false);
    return;
  }
  int32_t index;
  if (RValue_Kind(args[0]) == VALUE_REF) {
    // The upper 32 bits of a ref hold its type code. Asking whether a list handle is a map gives
    // false even if a live map has the same index.
    if (static_cast<uint32_t>(static_cast<uint64_t>(args[0].v64) >> 32) != kCodes[kind]) {
      SetBool(result, false);
      return;
    }
    index = args[0].v32;
  } else {
    // A plain number is accepted as an index. Conversion errors are held back and turned into
    // index -1, so a value that is no number answers false instead of stopping the script.
    ScopedErrorSuppression quiet;
    RValue c = args[0];
    c.kind &= KIND_MASK;
    index = RValue_AsInt32(&c);
    if (quiet.ErrorSeen()) index = -1;
  }
  bool live = false;
  switch (kind) {
    case DS_KIND_MAP: live = g_DsMaps.Get(index) != nullptr; break;
    case DS_KIND_LIST: live = g_DsLists.Get(index) != nullptr; break;
    case DS_KIND_STACK: live = g_DsStacks.Get(index) != nullptr; break;
    case DS_KIND_QUEUE: live = g_DsQueues.Get(index) != nullptr; break;
    case DS_KIND_GRID: live = g_DsGrids.Get(index) != nullptr; break;
    case DS_KIND_PRIORITY: live = g_DsPriorities.Get(index) != nullptr; break;
    default: break;
  }
  SetBool(result, live);
}

// ---------------------------------------------------------------- lists

void F_DsListCreate(DS_ARGS) { SetHandle(result, REFTYPE_DS_LIST, DS_CreateList()); }
// Unlike the stack, queue and priority versions, this passes the index on without first checking
// that the slot is live.
void F_DsListDestroy(DS_ARGS) { DS_DestroyList(IndexArg(args, 0, REFTYPE_DS_LIST, g_DsLists)); }
void F_DsListClear(DS_ARGS) {
  DsLockGuard lock;
  if (CDS_List* l = LiveArg(args, 0, REFTYPE_DS_LIST, g_DsLists)) l->Clear();
}
void F_DsListCopy(DS_ARGS) {
  // The destination is the first argument and the source the second. Both are resolved before
  // anything is written, so a source that is not live leaves the destination unchanged.
  CDS_List* d = LiveArg(args, 0, REFTYPE_DS_LIST, g_DsLists);
  CDS_List* s = LiveArg(args, 1, REFTYPE_DS_LIST, g_DsLists);
  if (d && s) d->Assign(s);
}
void F_DsListSize(DS_ARGS) {
  if (CDS_List* l = LiveArg(args, 0, REFTYPE_DS_LIST, g_DsLists)) SetReal(result, l->Size());
}
void F_DsListEmpty(DS_ARGS) {
  // Answers with the real 1 or 0, not with a bool value.
  if (CDS_List* l = LiveArg(args, 0, REFTYPE_DS_LIST, g_DsLists)) SetReal(result, l->Empty() ? 1 : 0);
}
void F_DsListAdd(DS_ARGS) {
  CDS_List* l = LiveArg(args, 0, REFTYPE_DS_LIST, g_DsLists);
  if (l == nullptr) return;
  // Adds the values from left to right; a call with just the list handle adds nothing.
  for (int i = 1; i < argc; ++i) l->Add(&args[i]);
}
void F_DsListInsert(DS_ARGS) {
  CDS_List* l = LiveArg(args, 0, REFTYPE_DS_LIST, g_DsLists);
  // Converted before the null test, so the position argument is read whether or not the list is
  // live. The other list handlers with a position do the same.
  const int32_t pos = ZRGetInt32(args, 1);
  if (l) l->Insert(pos, &args[2]);
}
void F_DsListSet(DS_ARGS) {
  // Needed only for the message below, which names the list by index; the pointer comes from the
  // second lookup.
  const int32_t index = IndexArg(args, 0, REFTYPE_DS_LIST, g_DsLists);
  CDS_List* l = LiveArg(args, 0, REFTYPE_DS_LIST, g_DsLists);
  const int32_t pos = ZRGetInt32(args, 1);
  if (l == nullptr) return;
  // A negative position is a console message and not a script error, and the list stays as it was.
  // Positions past the end are left to Set.
  if (pos < 0) {
    DebugConsole_Printf("LIST %d index is negative (%d)\n", index, pos);
    return;
  }
  l->Set(pos, &args[2]);
}
void F_DsListSetPost(DS_ARGS) {
  CDS_List* l = LiveArg(args, 0, REFTYPE_DS_LIST, g_DsLists);
  const int32_t pos = ZRGetInt32(args, 1);
  if (l == nullptr) return;
  // Receives the replaced value from Set. It starts as undefined so that result gets a valid value
  // even if Set has nothing to hand back.
  RValue previous;
  RValue_SetUndefined(&previous);
  if (pos >= 0) {
    l->Set(pos, &args[2], &previous);
    previous.kind &= KIND_MASK;
    // The old content of result is released first, then the value moves over without a copy.
    // previous must not be freed afterwards, because result now owns its payload.
    RValue_Free(&result);
    result = previous;
  } else {
    l->Set(pos, &args[2]);
  }
}
void F_DsListSetPre(DS_ARGS) {
  CDS_List* l = LiveArg(args, 0, REFTYPE_DS_LIST, g_DsLists);
  const int32_t pos = ZRGetInt32(args, 1);
  if (l == nullptr) return;
  l->Set(pos, &args[2]);
  // Returns the new value, where the post version returns the replaced one. A negative position
  // leaves result untouched.
  if (pos >= 0) SetCopy(result, &args[2]);
}
void F_DsListReplace(DS_ARGS) {
  CDS_List* l = LiveArg(args, 0, REFTYPE_DS_LIST, g_DsLists);
  const int32_t pos = ZRGetInt32(args, 1);
  if (l) l->Replace(pos, &args[2]);
}
void F_DsListDelete(DS_ARGS) {
  CDS_List* l = LiveArg(args, 0, REFTYPE_DS_LIST, g_DsLists);
  const int32_t pos = ZRGetInt32(args, 1);
  if (l) l->Delete(pos);
}
void F_DsListFindIndex(DS_ARGS) {
  if (CDS_List* l = LiveArg(args, 0, REFTYPE_DS_LIST, g_DsLists)) SetReal(result, l->FindIndex(&args[1]));
}
void F_DsListFindValue(DS_ARGS) {
  CDS_List* l = LiveArg(args, 0, REFTYPE_DS_LIST, g_DsLists);
  const int32_t pos = ZRGetInt32(args, 1);
  if (l == nullptr) return;
  // A null from GetValue means there is no such element, and result is then left alone.
  if (const RValue* v = l->GetValue(pos)) SetUnmarked(result, v);
}
// Tests the mark bits on the stored element itself. It has to read the raw kind, since a value
// fetched through SetUnmarked has lost them.
void ListIsMarked(RValue& result, RValue* args, uint32_t mark) {
  CDS_List* l = LiveArg(args, 0, REFTYPE_DS_LIST, g_DsLists);
  const int32_t pos = ZRGetInt32(args, 1);
  if (l == nullptr) return;
  if (const RValue* v = l->GetValue(pos)) SetBool(result, (v->kind & mark) != 0);
}
void F_DsListIsList(DS_ARGS) { ListIsMarked(result, args, DS_MARK_LIST); }
void F_DsListIsMap(DS_ARGS) { ListIsMarked(result, args, DS_MARK_MAP); }
void ListMark(RValue& result, RValue* args, uint32_t mark) {
  CDS_List* l = LiveArg(args, 0, REFTYPE_DS_LIST, g_DsLists);
  const int32_t pos = ZRGetInt32(args, 1);
  if (l == nullptr) return;
  RValue* v = l->GetValue(pos);
  if (v == nullptr) {
    // With no element at that position the script gets -1 and nothing is marked.
    SetReal(result, -1);
    return;
  }
  // v points into the list, so this changes the stored element in place. The OR only adds: an
  // element marked as a list and later as a map carries both marks.
  v->kind |= mark;
  SetUnmarked(result, v);
}
void F_DsListMarkAsList(DS_ARGS) { ListMark(result, args, DS_MARK_LIST); }
void F_DsListMarkAsMap(DS_ARGS) { ListMark(result, args, DS_MARK_MAP); }
void F_DsListSort(DS_ARGS) {
  CDS_List* l = LiveArg(args, 0, REFTYPE_DS_LIST, g_DsLists);
  const bool ascending = ZRGetBool(args, 1);
  if (l) l->Sort(ascending);
}
void F_DsListShuffle(DS_ARGS) {
  if (CDS_List* l = LiveArg(args, 0, REFTYPE_DS_LIST, g_DsLists)) l->Shuffle();
}

// The optional legacy flag of the read built-ins: an integer above 0.
bool LegacyFlag(int argc, RValue* args) { return argc > 2 && ZRGetInt32(args, 2) > 0; }
// Hides corelib::TextArg, because a name in this unnamed namespace is found before one brought in
// by the using-directive. Strings give their own text directly; other kinds go through
// ZRGetString.
const char* TextArg(RValue* args, int i) {
  return RValue_Kind(args[i]) == VALUE_STRING ? RValue_StringText(&args[i]) : ZRGetString(args, i);
}

void F_DsListWrite(DS_ARGS) {
  if (CDS_List* l = LiveArg(args, 0, REFTYPE_DS_LIST, g_DsLists)) SetString(result, l->WriteToString());
}
void F_DsListRead(DS_ARGS) {
  CDS_List* l = LiveArg(args, 0, REFTYPE_DS_LIST, g_DsLists);
  // The text and the flag are both read before the null test, so their arguments are converted
  // even when the list is not live.
  const char* text = TextArg(args, 1);
  const bool legacy = LegacyFlag(argc, args);
  if (l) l->ReadFromString(text, legacy);
}

// ---------------------------------------------------------------- maps

CDS_Map* MapArg(RValue* args, int i) { return LiveArg(args, i, REFTYPE_DS_MAP, g_DsMaps); }

void F_DsMapCreate(DS_ARGS) {
  int32_t buckets = 256;
  // The optional argument is a bucket count, used only when it is the sole argument. Values below
  // 1 are raised to 1, so ds_map_create(0) gets one bucket instead of the default 256.
  if (argc == 1) buckets = ZRGetInt32(args, 0);
  SetHandle(result, REFTYPE_DS_MAP, DS_CreateMap(buckets < 1 ? 1 : buckets));
}
void F_DsMapDestroy(DS_ARGS) {
  // Taken before the handle is resolved, so that lookup and destruction happen under one lock. The
  // other map handlers that use the pointer follow the same order; resolving first would leave a
  // gap in which the map could go away.
  DsLockGuard lock;
  DS_DestroyMap(IndexArg(args, 0, REFTYPE_DS_MAP, g_DsMaps));
}
void F_DsMapClear(DS_ARGS) {
  DsLockGuard lock;
  if (CDS_Map* m = MapArg(args, 0)) m->Clear();
}
void F_DsMapCopy(DS_ARGS) {
  DsLockGuard lock;
  // Destination first, source second, as for lists.
  CDS_Map* d = MapArg(args, 0);
  CDS_Map* s = MapArg(args, 1);
  if (d && s) d->Assign(s);
}
void F_DsMapSize(DS_ARGS) {
  DsLockGuard lock;
  if (CDS_Map* m = MapArg(args, 0)) SetReal(result, m->Size());
}
void F_DsMapEmpty(DS_ARGS) {
  DsLockGuard lock;
  if (CDS_Map* m = MapArg(args, 0)) SetReal(result, m->Empty() ? 1 : 0);
}
void F_DsMapExists(DS_ARGS) {
  DsLockGuard lock;
  if (CDS_Map* m = MapArg(args, 0)) SetReal(result, m->Exists(&args[1]) ? 1 : 0);
}
void F_DsMapAdd(DS_ARGS) {
  DsLockGuard lock;
  if (CDS_Map* m = MapArg(args, 0)) SetReal(result, m->Add(&args[1], &args[2]) ? 1 : 0);
}
// Shared by the list and map variants. Stores the handle in args[2] as an ordinary value whose
// kind also records what sort of structure it names.
void MapAddMarked(RValue& result, RValue* args, bool list) {
  DsLockGuard lock;
  CDS_Map* m = MapArg(args, 0);
  // The nested handle is resolved only for the checks made on the way; the pointer is dropped
  // because the map stores the handle and not the structure.
  if (list)
    LiveArg(args, 2, REFTYPE_DS_LIST, g_DsLists);
  else
    LiveArg(args, 2, REFTYPE_DS_MAP, g_DsMaps);
  if (m == nullptr) return;
  RValue v = args[2];
  // Clears the top four bits before setting the mark, so an earlier mark there does not survive
  // beside the new one. Working on a local leaves the caller's argument unmarked.
  v.kind = (v.kind & 0x0FFFFFFFu) | (list ? DS_MARK_LIST : DS_MARK_MAP);
  SetReal(result, m->Add(&args[1], &v) ? 1 : 0);
}
void F_DsMapAddList(DS_ARGS) { MapAddMarked(result, args, true); }
void F_DsMapAddMap(DS_ARGS) { MapAddMarked(result, args, false); }
void F_DsMapSet(DS_ARGS) {
  DsLockGuard lock;
  if (CDS_Map* m = MapArg(args, 0)) m->Set(&args[1], &args[2]);
}
void F_DsMapSetPost(DS_ARGS) {
  DsLockGuard lock;
  CDS_Map* m = MapArg(args, 0);
  if (m == nullptr) return;
  RValue previous;
  RValue_SetUndefined(&previous);
  // Same hand-over as in F_DsListSetPost: Set fills previous, the marks are removed, and result
  // takes over the payload without a copy.
  m->Set(&args[1], &args[2], &previous);
  previous.kind &= KIND_MASK;
  RValue_Free(&result);
  result = previous;
}
void F_DsMapSetPre(DS_ARGS) {
  DsLockGuard lock;
  CDS_Map* m = MapArg(args, 0);
  if (m == nullptr) return;
  // result takes its copy of the new value before the map is changed.
  SetCopy(result, &args[2]);
  m->Set(&args[1], &args[2]);
}
void F_DsMapReplace(DS_ARGS) {
  DsLockGuard lock;
  if (CDS_Map* m = MapArg(args, 0)) SetReal(result, m->Replace(&args[1], &args[2]) ? 1 : 0);
}
void F_DsMapReplaceList(DS_ARGS) {
  DsLockGuard lock;
  CDS_Map* m = MapArg(args, 0);
  if (m == nullptr) return;
  // Read as a plain integer and looked up in the list table, so a bad index is reported in this
  // function's own words and the map stays unchanged.
  const int32_t list = ZRGetInt32(args, 2);
  if (g_DsLists.Get(list) == nullptr) {
    ZRErrorText("Invalid list index for value");
    return;
  }
  RValue v = args[2];
  v.kind = (v.kind & 0x0FFFFFFFu) | DS_MARK_LIST;
  SetReal(result, m->Replace(&args[1], &v) ? 1 : 0);
}
void F_DsMapReplaceMap(DS_ARGS) {
  DsLockGuard lock;
  CDS_Map* m = MapArg(args, 0);
  if (m == nullptr) return;
  const int32_t map = ZRGetInt32(args, 2);
  CDS_Map* value = g_DsMaps.Get(map);
  // Refuses to store a map directly as a value inside itself. m is known to be non-null here, so a
  // missing value map cannot match and falls to the next test.
  if (value == m) {
    ZRErrorText("Unable to use same map for replace");
    return;
  }
  if (value == nullptr) {
    ZRErrorText("Invalid map index for value");
    return;
  }
  RValue v = args[2];
  v.kind = (v.kind & 0x0FFFFFFFu) | DS_MARK_MAP;
  SetReal(result, m->Replace(&args[1], &v) ? 1 : 0);
}
void F_DsMapDelete(DS_ARGS) {
  DsLockGuard lock;
  if (CDS_Map* m = MapArg(args, 0)) m->Delete(&args[1]);
}
void F_DsMapFindValue(DS_ARGS) {
  DsLockGuard lock;
  CDS_Map* m = MapArg(args, 0);
  if (m == nullptr) return;
  // An absent key leaves result as it was; nothing is reported.
  if (const DsMapPair* p = m->Find(&args[1])) SetUnmarked(result, &p->value);
}
// The null case is how a walk over the keys ends: past the last or before the first pair, result
// is not written.
void SetKeyOf(RValue& result, const DsMapPair* p) {
  if (p != nullptr) SetUnmarked(result, &p->key);
}
void F_DsMapFindFirst(DS_ARGS) {
  DsLockGuard lock;
  if (CDS_Map* m = MapArg(args, 0)) SetKeyOf(result, m->FindFirst());
}
void F_DsMapFindLast(DS_ARGS) {
  DsLockGuard lock;
  if (CDS_Map* m = MapArg(args, 0)) SetKeyOf(result, m->FindLast());
}
void F_DsMapFindNext(DS_ARGS) {
  DsLockGuard lock;
  // The walk keeps no position of its own: the key passed in says where to continue. The lock
  // covers this one call, so the map may change between two steps of a script's loop.
  if (CDS_Map* m = MapArg(args, 0)) SetKeyOf(result, m->FindNext(&args[1]));
}
void F_DsMapFindPrevious(DS_ARGS) {
  DsLockGuard lock;
  if (CDS_Map* m = MapArg(args, 0)) SetKeyOf(result, m->FindPrevious(&args[1]));
}
void MapIsMarked(RValue& result, RValue* args, uint32_t mark) {
  DsLockGuard lock;
  CDS_Map* m = MapArg(args, 0);
  if (m == nullptr) return;
  // As for lists, the test needs the raw stored kind. An absent key leaves result alone and does
  // not answer false.
  if (const DsMapPair* p = m->Find(&args[1])) SetBool(result, (p->value.kind & mark) != 0);
}
void F_DsMapIsList(DS_ARGS) { MapIsMarked(result, args, DS_MARK_LIST); }
void F_DsMapIsMap(DS_ARGS) { MapIsMarked(result, args, DS_MARK_MAP); }

void MapToArray(RValue& result, int argc, RValue* args, bool keys) {
  DsLockGuard lock;
  CDS_Map* m = MapArg(args, 0);
  if (m == nullptr) return;
  int32_t position = 0;
  if (argc > 1) {
    // Checked before result is touched, so a wrong second argument leaves result as it was.
    if (RValue_Kind(args[1]) != VALUE_ARRAY) {
      ZRError("expected array got %s\n", RValue_KindName(&args[1]));
      return;
    }
    SetCopy(result, &args[1]);
    // Starts behind the existing elements. With an array of length 3 and a map of two pairs, the
    // new values land at 3 and 4; an array without a record starts at 0.
    position = result.pRefArray != nullptr ? result.pRefArray->length : 0;
  } else {
    SetNewArray(result, 0);
  }
  m->ForEach([&](DsMapPair* p) {
    // Marks are stripped from a local value, which keeps the pair in the map unchanged.
    RValue v = keys ? p->key : p->value;
    v.kind &= KIND_MASK;
    RValue_Assign(&result, &v, nullptr, position++);
  });
}
void F_DsMapKeysToArray(DS_ARGS) { MapToArray(result, argc, args, true); }
void F_DsMapValuesToArray(DS_ARGS) { MapToArray(result, argc, args, false); }

void F_DsMapWrite(DS_ARGS) {
  DsLockGuard lock;
  if (CDS_Map* m = MapArg(args, 0)) SetString(result, m->WriteToString());
}
void F_DsMapRead(DS_ARGS) {
  DsLockGuard lock;
  CDS_Map* m = MapArg(args, 0);
  const char* text = TextArg(args, 1);
  if (argc > 2) ZRGetInt32(args, 2);  // read and ignored
  if (m) m->ReadFromString(text, false);
}

// The index of a live map argument, -1 when the error path returns.
int32_t MapIndexArg(RValue* args) {
  const int32_t index =
      ZRGetRefIndex(args, 0, REFTYPE_DS_MAP, g_DsMaps.count, reinterpret_cast<void* const*>(g_DsMaps.items), false, false);
  // Gives the index instead of a pointer because the DsSecure functions take an index. A slot that
  // is not live becomes -1, which the callers test for.
  return g_DsMaps.Get(index) != nullptr ? index : -1;
}

void F_DsMapSecureSave(DS_ARGS) {
  const int32_t index = MapIndexArg(args);
  const char* name = ZRGetString(args, 1);
  if (index < 0) return;
  // The script sees 0 for success and -1 for failure; a failure is also printed with the file
  // name.
  if (DsSecure_SaveFile(index, name)) {
    SetReal(result, 0);
  } else {
    DebugConsole_Printf("ds_map_secure_save :: unable to write the file %s\n", name);
    SetReal(result, -1);
  }
}
void F_DsMapSecureSaveBuffer(DS_ARGS) {
  const int32_t index = MapIndexArg(args);
  const int32_t buffer = ZRGetInt32(args, 1);
  if (index < 0) return;
  struct OwnedText {
    RValue v;
    ~OwnedText() { RValue_Free(&v); }  // also when the write raises its error
  } text;
  // Has to come first: SetString releases the old content of its target, and text.v holds no valid
  // value until it is set.
  RValue_SetUndefined(&text.v);
  SetString(text.v, DsSecure_Content(index));
  const int32_t written = Buffer_WriteByIndex(buffer, 13, &text.v);
  // Hands the script whatever Buffer_WriteByIndex returned, not a fixed success value.
  SetReal(result, written);
}
void SetLoaded(RValue& result, int32_t index) {
  // -2 is the one index treated as a failed load, and the script gets the number -1 for it.
  // Anything else is wrapped as a map handle.
  if (index == -2)
    SetReal(result, -1);
  else
    SetHandle(result, REFTYPE_DS_MAP, index);
}
void F_DsMapSecureLoad(DS_ARGS) { SetLoaded(result, DsSecure_LoadFile(ZRGetString(args, 0))); }
void F_DsMapSecureLoadBuffer(DS_ARGS) {
  IBuffer* buffer = Buffer_Get(ZRGetInt32(args, 0));
  if (buffer == nullptr) {
    SetReal(result, -1);
    return;
  }
  std::string bytes(static_cast<size_t>(kDsSecureKeyLength), '\0');
  const int32_t got = buffer->ReadBytes(bytes.data(), 1, kDsSecureKeyLength);
  // Without the complete leading block there is nothing to decode, so a short read ends here with
  // -1.
  if (got < kDsSecureKeyLength) {
    SetReal(result, -1);
    return;
  }
  const int32_t want = buffer->m_Size - 79;
  // When nothing more is wanted, the decoder gets just the leading block.
  if (want > 0) {
    std::string rest(static_cast<size_t>(want), '\0');
    const int32_t n = buffer->ReadBytes(rest.data(), 1, want);
    // Appends only what was really read: if 100 bytes are wanted and 60 arrive, 60 are added, and
    // a negative count adds none. The decoder is then given the true length.
    bytes.append(rest.data(), static_cast<size_t>(n > 0 ? n : 0));
  }
  SetLoaded(result, DsSecure_Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// ---------------------------------------------------------------- stacks

CDS_Stack* StackArg(RValue* args, int i) { return LiveArg(args, i, REFTYPE_DS_STACK, g_DsStacks); }

void F_DsStackCreate(DS_ARGS) { SetHandle(result, REFTYPE_DS_STACK, DS_CreateStack()); }
void F_DsStackDestroy(DS_ARGS) {
  // Checks for a live stack first, so DS_DestroyStack is not called for an empty slot. The handle
  // is resolved a second time because destruction works by index.
  if (StackArg(args, 0) != nullptr) DS_DestroyStack(IndexArg(args, 0, REFTYPE_DS_STACK, g_DsStacks));
}
void F_DsStackClear(DS_ARGS) {
  if (CDS_Stack* s = StackArg(args, 0)) s->Clear();
}
void F_DsStackCopy(DS_ARGS) {
  CDS_Stack* d = StackArg(args, 0);
  CDS_Stack* s = StackArg(args, 1);
  if (d && s) d->Assign(s);
}
void F_DsStackSize(DS_ARGS) {
  if (CDS_Stack* s = StackArg(args, 0)) SetReal(result, s->Size());
}
void F_DsStackEmpty(DS_ARGS) {
  if (CDS_Stack* s = StackArg(args, 0)) SetReal(result, s->Size() == 0 ? 1 : 0);
}
void F_DsStackPush(DS_ARGS) {
  CDS_Stack* s = StackArg(args, 0);
  if (s == nullptr) return;
  // Pushes from left to right, so the last argument ends on top: after pushing 1, 2, 3 the next
  // pop gives 3.
  for (int i = 1; i < argc; ++i) s->Push(&args[i]);
}
void F_DsStackPop(DS_ARGS) {
  CDS_Stack* s = StackArg(args, 0);
  // Not initialised, so it may be read only after Pop has returned true. On an empty stack result
  // stays as it was.
  RValue v;
  if (s != nullptr && s->Pop(&v)) {
    // The popped value has left the stack, so it moves into result without a copy and must not be
    // freed here.
    RValue_Free(&result);
    result = v;
  }
}
void F_DsStackTop(DS_ARGS) {
  CDS_Stack* s = StackArg(args, 0);
  if (s == nullptr) return;
  // The value stays on the stack, so result gets a copy, unlike in F_DsStackPop.
  if (const RValue* v = s->Top()) SetCopy(result, v);
}
void F_DsStackWrite(DS_ARGS) {
  if (CDS_Stack* s = StackArg(args, 0)) SetString(result, s->WriteToString());
}
void F_DsStackRead(DS_ARGS) {
  CDS_Stack* s = StackArg(args, 0);
  const char* text = TextArg(args, 1);
  const bool legacy = LegacyFlag(argc, args);
  if (s) s->ReadFromString(text, legacy);
}

// ---------------------------------------------------------------- queues

CDS_Queue* QueueArg(RValue* args, int i) { return LiveArg(args, i, REFTYPE_DS_QUEUE, g_DsQueues); }

void F_DsQueueCreate(DS_ARGS) { SetHandle(result, REFTYPE_DS_QUEUE, DS_CreateQueue()); }
void F_DsQueueDestroy(DS_ARGS) {
  if (QueueArg(args, 0) != nullptr) DS_DestroyQueue(IndexArg(args, 0, REFTYPE_DS_QUEUE, g_DsQueues));
}
void F_DsQueueClear(DS_ARGS) {
  if (CDS_Queue* q = QueueArg(args, 0)) q->Clear();
}
void F_DsQueueCopy(DS_ARGS) {
  CDS_Queue* d = QueueArg(args, 0);
  CDS_Queue* s = QueueArg(args, 1);
  if (d && s) d->Assign(s);
}
void F_DsQueueSize(DS_ARGS) {
  if (CDS_Queue* q = QueueArg(args, 0)) SetReal(result, q->Size());
}
void F_DsQueueEmpty(DS_ARGS) {
  if (CDS_Queue* q = QueueArg(args, 0)) SetReal(result, q->Empty() ? 1 : 0);
}
void F_DsQueueEnqueue(DS_ARGS) {
  CDS_Queue* q = QueueArg(args, 0);
  if (q == nullptr) return;
  // Adds from left to right, so the first argument is the first to be dequeued.
  for (int i = 1; i < argc; ++i) q->Enqueue(&args[i]);
}
void F_DsQueueDequeue(DS_ARGS) {
  CDS_Queue* q = QueueArg(args, 0);
  RValue v;
  // v is valid only when Dequeue returns true; its payload then moves to result as in
  // F_DsStackPop.
  if (q != nullptr && q->Dequeue(&v)) {
    RValue_Free(&result);
    result = v;
  }
}
void F_DsQueueHead(DS_ARGS) {
  CDS_Queue* q = QueueArg(args, 0);
  if (q == nullptr) return;
  if (const RValue* v = q->Head()) SetCopy(result, v);
}
void F_DsQueueTail(DS_ARGS) {
  CDS_Queue* q = QueueArg(args, 0);
  if (q == nullptr) return;
  if (const RValue* v = q->Tail()) SetCopy(result, v);
}
void F_DsQueueWrite(DS_ARGS) {
  if (CDS_Queue* q = QueueArg(args, 0)) SetString(result, q->WriteToString());
}
void F_DsQueueRead(DS_ARGS) {
  CDS_Queue* q = QueueArg(args, 0);
  const char* text = TextArg(args, 1);
  const bool legacy = LegacyFlag(argc, args);
  if (q) q->ReadFromString(text, legacy);
}

// ---------------------------------------------------------------- priority queues

CDS_Priority* PriorityArg(RValue* args, int i) { return LiveArg(args, i, REFTYPE_DS_PRIORITY, g_DsPriorities); }

void F_DsPriorityCreate(DS_ARGS) { SetHandle(result, REFTYPE_DS_PRIORITY, DS_CreatePriority()); }
void F_DsPriorityDestroy(DS_ARGS) {
  if (PriorityArg(args, 0) != nullptr) DS_DestroyPriority(IndexArg(args, 0, REFTYPE_DS_PRIORITY, g_DsPriorities));
}
void F_DsPriorityClear(DS_ARGS) {
  if (CDS_Priority* p = PriorityArg(args, 0)) p->Clear();
}
void F_DsPriorityCopy(DS_ARGS) {
  CDS_Priority* d = PriorityArg(args, 0);
  CDS_Priority* s = PriorityArg(args, 1);
  if (d && s) d->Assign(s);
}
void F_DsPrioritySize(DS_ARGS) {
  if (CDS_Priority* p = PriorityArg(args, 0)) SetReal(result, p->Size());
}
void F_DsPriorityEmpty(DS_ARGS) {
  if (CDS_Priority* p = PriorityArg(args, 0)) SetReal(result, p->Empty() ? 1 : 0);
}
void F_DsPriorityAdd(DS_ARGS) {
  // The value comes before its priority in the arguments.
  if (CDS_Priority* p = PriorityArg(args, 0)) p->Add(&args[1], &args[2]);
}
void F_DsPriorityChangePriority(DS_ARGS) {
  if (CDS_Priority* p = PriorityArg(args, 0)) p->ChangePriority(&args[1], &args[2]);
}
void F_DsPriorityDeleteValue(DS_ARGS) {
  if (CDS_Priority* p = PriorityArg(args, 0)) p->DeleteValue(&args[1]);
}
void F_DsPriorityDeleteMax(DS_ARGS) {
  CDS_Priority* p = PriorityArg(args, 0);
  if (p == nullptr) return;
  RValue v;
  // The outcome is not tested as it is for Pop and Dequeue, so DeleteMax has to write v even when
  // the queue is empty; v has no valid content before the call. DeleteMin is used in the same way.
  p->DeleteMax(&v);
  RValue_Free(&result);
  result = v;
}
void F_DsPriorityDeleteMin(DS_ARGS) {
  CDS_Priority* p = PriorityArg(args, 0);
  if (p == nullptr) return;
  RValue v;
  p->DeleteMin(&v);
  RValue_Free(&result);
  result = v;
}
void F_DsPriorityFindMax(DS_ARGS) {
  CDS_Priority* p = PriorityArg(args, 0);
  if (p == nullptr) return;
  // Looks without removing, so result gets a copy; a null answer leaves it unchanged.
  if (const RValue* v = p->FindMax()) SetCopy(result, v);
}
void F_DsPriorityFindMin(DS_ARGS) {
  CDS_Priority* p = PriorityArg(args, 0);
  if (p == nullptr) return;
  if (const RValue* v = p->FindMin()) SetCopy(result, v);
}
void F_DsPriorityFindPriority(DS_ARGS) {
  CDS_Priority* p = PriorityArg(args, 0);
  if (p == nullptr) return;
  // Searches by value and returns that value's priority.
  if (const RValue* v = p->FindPriority(&args[1])) SetCopy(result, v);
}
void F_DsPriorityWrite(DS_ARGS) {
  if (CDS_Priority* p = PriorityArg(args, 0)) SetString(result, p->WriteToString());
}
void F_DsPriorityRead(DS_ARGS) {
  CDS_Priority* p = PriorityArg(args, 0);
  const char* text = TextArg(args, 1);
  // Here the flag is read as a bool, while the list, stack and queue versions take an integer
  // above 0 through LegacyFlag.
  const bool legacy = argc > 2 && ZRGetBool(args, 2);
  if (p) p->ReadFromString(text, legacy);
}

#undef DS_ARGS

}  // namespace

// Rows are registered in this order. A count of -1 stands on handlers that accept a varying number
// of arguments and look at argc. Some fixed counts leave out an optional argument: ds_map_create
// is listed with 0 and the read functions with 2, yet their handlers use one more when argc shows
// it.
const CoreLibEntry g_DsEntries[] = {
    {"ds_set_precision", F_DsSetPrecision, 1},
    {"ds_exists", F_DsExists, 2},
    // stacks
    {"ds_stack_create", F_DsStackCreate, 0},
    {"ds_stack_destroy", F_DsStackDestroy, 1},
    {"ds_stack_clear", F_DsStackClear, 1},
    {"ds_stack_copy", F_DsStackCopy, 2},
    {"ds_stack_size", F_DsStackSize, 1},
    {"ds_stack_empty", F_DsStackEmpty, 1},
    {"ds_stack_push", F_DsStackPush, -1},
    {"ds_stack_pop", F_DsStackPop, 1},
    {"ds_stack_top", F_DsStackTop, 1},
    {"ds_stack_write", F_DsStackWrite, 1},
    {"ds_stack_read", F_DsStackRead, 2},
    // queues
    {"ds_queue_create", F_DsQueueCreate, 0},
    {"ds_queue_destroy", F_DsQueueDestroy, 1},
    {"ds_queue_clear", F_DsQueueClear, 1},
    {"ds_queue_copy", F_DsQueueCopy, 2},
    {"ds_queue_size", F_DsQueueSize, 1},
    {"ds_queue_empty", F_DsQueueEmpty, 1},
    {"ds_queue_enqueue", F_DsQueueEnqueue, -1},
    {"ds_queue_dequeue", F_DsQueueDequeue, 1},
    {"ds_queue_head", F_DsQueueHead, 1},
    {"ds_queue_tail", F_DsQueueTail, 1},
    {"ds_queue_write", F_DsQueueWrite, 1},
    {"ds_queue_read", F_DsQueueRead, 2},
    // lists
    {"ds_list_create", F_DsListCreate, 0},
    {"ds_list_destroy", F_DsListDestroy, 1},
    {"ds_list_clear", F_DsListClear, 1},
    {"ds_list_copy", F_DsListCopy, 2},
    {"ds_list_size", F_DsListSize, 1},
    {"ds_list_empty", F_DsListEmpty, 1},
    {"ds_list_add", F_DsListAdd, -1},
    {"ds_list_insert", F_DsListInsert, 3},
    {"ds_list_set", F_DsListSet, 3},
    {"ds_list_set_post", F_DsListSetPost, 3},
    {"ds_list_set_pre", F_DsListSetPre, 3},
    {"ds_list_replace", F_DsListReplace, 3},
    {"ds_list_delete", F_DsListDelete, 2},
    {"ds_list_find_index", F_DsListFindIndex, 2},
    {"ds_list_find_value", F_DsListFindValue, 2},
    {"ds_list_is_list", F_DsListIsList, 2},
    {"ds_list_is_map", F_DsListIsMap, 2},
    {"ds_list_mark_as_list", F_DsListMarkAsList, 2},
    {"ds_list_mark_as_map", F_DsListMarkAsMap, 2},
    {"ds_list_sort", F_DsListSort, 2},
    {"ds_list_shuffle", F_DsListShuffle, 1},
    {"ds_list_write", F_DsListWrite, 1},
    {"ds_list_read", F_DsListRead, 2},
    // maps
    {"ds_map_create", F_DsMapCreate, 0},
    {"ds_map_destroy", F_DsMapDestroy, 1},
    {"ds_map_clear", F_DsMapClear, 1},
    {"ds_map_copy", F_DsMapCopy, 2},
    {"ds_map_size", F_DsMapSize, 1},
    {"ds_map_empty", F_DsMapEmpty, 1},
    {"ds_map_exists", F_DsMapExists, 2},
    {"ds_map_add", F_DsMapAdd, 3},
    {"ds_map_add_list", F_DsMapAddList, 3},
    {"ds_map_add_map", F_DsMapAddMap, 3},
    {"ds_map_set", F_DsMapSet, 3},
    {"ds_map_set_post", F_DsMapSetPost, 3},
    {"ds_map_set_pre", F_DsMapSetPre, 3},
    {"ds_map_replace", F_DsMapReplace, 3},
    {"ds_map_replace_list", F_DsMapReplaceList, 3},
    {"ds_map_replace_map", F_DsMapReplaceMap, 3},
    {"ds_map_delete", F_DsMapDelete, 2},
    {"ds_map_find_value", F_DsMapFindValue, 2},
    {"ds_map_find_first", F_DsMapFindFirst, 1},
    {"ds_map_find_last", F_DsMapFindLast, 1},
    {"ds_map_find_next", F_DsMapFindNext, 2},
    {"ds_map_find_previous", F_DsMapFindPrevious, 2},
    {"ds_map_is_list", F_DsMapIsList, 2},
    {"ds_map_is_map", F_DsMapIsMap, 2},
    {"ds_map_keys_to_array", F_DsMapKeysToArray, -1},
    {"ds_map_values_to_array", F_DsMapValuesToArray, -1},
    {"ds_map_write", F_DsMapWrite, 1},
    {"ds_map_read", F_DsMapRead, 2},
    {"ds_map_secure_save", F_DsMapSecureSave, 2},
    {"ds_map_secure_load", F_DsMapSecureLoad, 1},
    {"ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer, 2},
    {"ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer, 1},
    // priority queues
    {"ds_priority_create", F_DsPriorityCreate, 0},
    {"ds_priority_destroy", F_DsPriorityDestroy, 1},
    {"ds_priority_clear", F_DsPriorityClear, 1},
    {"ds_priority_copy", F_DsPriorityCopy, 2},
    {"ds_priority_size", F_DsPrioritySize, 1},
    {"ds_priority_empty", F_DsPriorityEmpty, 1},
    {"ds_priority_add", F_DsPriorityAdd, 3},
    {"ds_priority_change_priority", F_DsPriorityChangePriority, 3},
    {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2},
    {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1},
    {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1},
    {"ds_priority_find_max", F_DsPriorityFindMax, 1},
    {"ds_priority_find_min", F_DsPriorityFindMin, 1},
    {"ds_priority_find_priority", F_DsPriorityFindPriority, 2},
    {"ds_priority_write", F_DsPriorityWrite, 1},
    {"ds_priority_read", F_DsPriorityRead, 2},
};
// Taken from the array itself, so a new row is counted without another edit.
const size_t g_DsEntryCount = sizeof(g_DsEntries) / sizeof(g_DsEntries[0]);

// The grid access switch is applied last, because it has to act on grid rows that are already
// registered.
void DS_RegisterFunctions() {
  RegisterTable(g_DsEntries, g_DsEntryCount);
  RegisterTable(g_DsGridEntries, g_DsGridEntryCount);
  // The switch may have been turned off before the built-ins were registered.
  if (!g_DsGridAccessChecks) DS_SetGridAccessChecks(false);
}
