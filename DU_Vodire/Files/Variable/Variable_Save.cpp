// The global-declaration flags and the global block of a game save.
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_Method.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"

// Saves and restores the global object's values and the per-global declaration flags through a
// ValueBufferIO. Both directions follow one stream order: global count and values, flag count and
// flags, then member count and id/value pairs, so a change to the writer needs the same change in
// the loader. Loading reads into temporaries and compares counts with the running game first, and
// only then assigns to the live object. The flag pointer and its count are shared state that
// ResizeFlags replaces together.
int32_t g_VariableGlobalCount = 0;
uint8_t* g_GlobalDeclarationFlags = nullptr;
int32_t g_GlobalDeclarationFlagCount = 0;

namespace {

constexpr const char* kFormatChanged = "Save game format has changed";
// A flag or member count beyond this cannot come from a running game.
constexpr int32_t kMaxCount = 0x01000000;

// Discards the old flags instead of copying them. The count is set only after the allocation
// succeeds, so a null array goes with count 0 and loops bounded by the count stay valid.
void ResizeFlags(int32_t count) {
  if (g_GlobalDeclarationFlags != nullptr) MM_FREE(g_GlobalDeclarationFlags);
  g_GlobalDeclarationFlags = nullptr;
  g_GlobalDeclarationFlagCount = 0;
  if (count <= 0) return;
  g_GlobalDeclarationFlags = static_cast<uint8_t*>(MM_ALLOC_ZERO(static_cast<size_t>(count)));
  if (g_GlobalDeclarationFlags != nullptr) g_GlobalDeclarationFlagCount = count;
}

int32_t MemberCount(const ZRObjectBase* object) {
  return object->m_members != nullptr ? object->m_members->count : 0;
}

// An unset member whose name is a built-in function reads as a method value.
void MethodForBuiltinName(int32_t id, RValue* value) {
  // Only an unset cell is converted, so a value the game stored under a built-in's name is kept.
  if (RValue_Kind(*value) != VALUE_UNSET) return;
  const char* name = Variable_GetName(id);
  int32_t function = -1;
  if (name != nullptr && Function_Find(name, &function) && function >= 0) Method_MakeFromIndex(value, function);
}

struct PendingMember {
  int32_t id;
  RValue value;
  bool carried;  // false: the save holds no payload for it (a struct): the running value stays
};

void FreeAll(std::vector<RValue>& values, std::vector<PendingMember>& members) {
  for (RValue& v : values) RValue_Free(&v);
  for (PendingMember& m : members) RValue_Free(&m.value);
  values.clear();
  members.clear();
}

}  // namespace

void Variable_Global_Init() {
  ResizeFlags(VARIABLE_GLOBAL_FLAG_COUNT);
}

void Variable_SaveGlobals(ValueBufferIO* buffer) {
  ZRObjectBase* global = g_GlobalStruct;
  const int32_t count = global != nullptr ? g_VariableGlobalCount : 0;
  buffer->WriteS32(count);
  // GetOrAddSlot creates slots that do not exist yet, so the member count written further down
  // already includes every id below count, as the loader expects.
  for (int32_t id = 0; id < count; ++id) RValue_Serialise(global->GetOrAddSlot(id), buffer);
  buffer->WriteS32(g_GlobalDeclarationFlagCount);
  for (int32_t i = 0; i < g_GlobalDeclarationFlagCount; ++i) buffer->WriteS32(g_GlobalDeclarationFlags[i]);
  if (global == nullptr || global->m_members == nullptr) {
    buffer->WriteS32(0);
    return;
  }
  MemberMap* map = global->m_members;
  buffer->WriteS32(map->count);
  for (int32_t i = 0; i < map->capacity; ++i) {
    const MemberMapEntry& e = map->entries[i];
    // Hash 0 marks an empty entry; capacity exceeds the number of pairs to write.
    if (e.hash == 0) continue;
    buffer->WriteS32(e.slot);
    // This changes the live cell, not a copy. An unset global is thus written unset in the first
    // block but as a method here.
    MethodForBuiltinName(e.slot, e.cell);
    RValue_Serialise(e.cell, buffer);
  }
}

bool Variable_LoadGlobals(ValueBufferIO* buffer) {
  ZRObjectBase* global = g_GlobalStruct;
  const int32_t count = buffer->ReadS32();
  if (global == nullptr || count != g_VariableGlobalCount) {
    ZRError("%s", kFormatChanged);
    return false;
  }

  // Everything is read and checked before any global is replaced.
  std::vector<RValue> values(static_cast<size_t>(count));
  std::vector<uint8_t> carried(static_cast<size_t>(count));
  std::vector<PendingMember> members;
  for (size_t i = 0; i < values.size(); ++i) carried[i] = RValue_DeserialiseCarried(&values[i], buffer) ? 1 : 0;
  const int32_t flagCount = buffer->ReadS32();
  // Checked before the vector is sized, since a negative count cast to size_t would become
  // enormous.
  if (flagCount < 0 || flagCount > kMaxCount) {
    FreeAll(values, members);
    ZRError("%s", kFormatChanged);
    return false;
  }
  std::vector<uint8_t> flags(static_cast<size_t>(flagCount));
  for (uint8_t& f : flags) f = buffer->ReadS32() > 0 ? 1 : 0;  // a number above 0.5
  // The member count the global object will have once members 0..G-1 exist.
  int32_t expected = MemberCount(global);
  // With 10 members present, count 4 and ids 1 and 3 missing, expected becomes 12.
  for (int32_t id = 0; id < count; ++id)
    if (global->FindMemberInMap(id) == nullptr) ++expected;
  const int32_t memberCount = buffer->ReadS32();
  if (memberCount != expected || memberCount < 0 || memberCount > kMaxCount) {
    FreeAll(values, members);
    ZRError("%s", kFormatChanged);
    return false;
  }
  members.resize(static_cast<size_t>(memberCount));
  for (PendingMember& m : members) {
    m.id = buffer->ReadS32();
    m.carried = RValue_DeserialiseCarried(&m.value, buffer);
  }

  GC_PushContainer(global);
  for (int32_t id = 0; id < count; ++id) {
    RValue* cell = global->GetOrAddSlot(id);
    if (carried[static_cast<size_t>(id)]) RValue_Assign(cell, &values[static_cast<size_t>(id)], global, VARIABLE_NO_INDEX);
  }
  ResizeFlags(flagCount);
  // The null test covers a failed allocation in ResizeFlags.
  if (flagCount > 0 && g_GlobalDeclarationFlags != nullptr) std::memcpy(g_GlobalDeclarationFlags, flags.data(), flags.size());
  // Ids below count can occur here a second time; this later assignment wins.
  for (PendingMember& m : members) {
    if (!m.carried) {
      // Only makes sure the slot exists; its current value stays.
      global->GetOrAddSlot(m.id);
      continue;
    }
    RValue* cell = global->GetOrAddSlot(m.id);
    const bool wasUnset = RValue_Kind(*cell) == VALUE_UNSET;
    // Flags and unset state are taken before RValue_Assign, so the cell's own flags can be put
    // back whatever the assignment does to them.
    const uint32_t keep = cell->flags;
    RValue_Assign(cell, &m.value, global, VARIABLE_NO_INDEX);
    cell->flags = wasUnset ? 7u : keep;
  }
  GC_PopContainers(1);
  FreeAll(values, members);
  return true;
}
