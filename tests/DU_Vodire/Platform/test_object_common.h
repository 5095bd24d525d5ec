// Helpers shared by the object tests: a console that records lines, a small
// mark-and-sweep driver over the object layer's marking and release operations,
// and value helpers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Method.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "tests/common/recording_console.h"
#include "tests/common/test_values.h"

namespace objtest {

using test_common::RecordingConsole;

// Drives one full collection: marks from the roots through MarkForGC and
// reclaims every registered object that stayed unmarked, except those that were
// registered before the collector was made: objects earlier tests of the
// process still hold (a cached prototype, say) are not the test's to free.
class MiniCollector {
 public:
  MiniCollector() {
    s_current = this;
    for (int32_t s = 0; s < g_GCSlotTable.capacity; ++s)
      if (ZRObjectBase* o = g_GCSlotTable.objects[s]) m_before.push_back(o);
    std::sort(m_before.begin(), m_before.end());
  }
  ~MiniCollector() {
    g_ObjectGC.pushForMark = nullptr;
    s_current = nullptr;
  }

  void Mark(const std::vector<ZRObjectBase*>& roots) {
    ++g_ObjectGC.epoch;
    const int32_t capacity = g_GCSlotTable.capacity;
    m_bits.assign(static_cast<size_t>(capacity + 31) / 32, 0u);
    g_ObjectGC.pushForMark = &MiniCollector::Push;
    m_queue = roots;
    while (!m_queue.empty()) {
      ZRObjectBase* o = m_queue.back();
      m_queue.pop_back();
      o->MarkForGC(m_bits.data(), capacity);
    }
  }

  bool IsMarked(const ZRObjectBase* o) const {
    const int32_t s = o->m_gcSlot;
    return s >= 0 && static_cast<size_t>(s >> 5) < m_bits.size() && ((m_bits[s >> 5] >> (s & 31)) & 1u) != 0;
  }

  // Reclaims every unmarked object of the slot table registered since the
  // collector was made; returns how many.
  int32_t Sweep() {
    int32_t n = 0;
    for (int32_t s = 0; s < g_GCSlotTable.capacity; ++s) {
      ZRObjectBase* o = g_GCSlotTable.objects[s];
      if (o == nullptr || IsMarked(o)) continue;
      if (std::binary_search(m_before.begin(), m_before.end(), o)) continue;
      o->Reclaim(true);
      ++n;
    }
    return n;
  }

  int32_t Collect(const std::vector<ZRObjectBase*>& roots) {
    Mark(roots);
    return Sweep();
  }

 private:
  static void Push(ZRObjectBase* o, ZRObjectBase*) {
    if (s_current != nullptr && o != nullptr) s_current->m_queue.push_back(o);
  }
  static inline MiniCollector* s_current = nullptr;
  std::vector<ZRObjectBase*> m_queue;
  std::vector<uint32_t> m_bits;
  std::vector<ZRObjectBase*> m_before;  // registered when the collector was made (sorted)
};

// The objects every collection in the tests keeps: the shared prototypes.
inline std::vector<ZRObjectBase*> SharedRoots() {
  return {Object_GetPrototype(), Struct_GetPrototype(), Method_GetPrototype()};
}

using test_common::Real;

inline RValue Str(const char* text) {
  RValue v;
  RValue_InitUnset(&v);
  v.flags = 0;
  RValue_SetNewString(&v, text);
  return v;
}

inline RValue Obj(ZRObjectBase* o) {
  RValue v;
  RValue_FromObject(&v, o);
  v.flags = 0;
  return v;
}

inline ZRObjectBase* NewStruct() {
  RValue v;
  Struct_New(&v);
  return v.pObj;
}

inline int32_t Slot(const char* name) { return Variable_FindOrAddSlot(name); }

// Runs f and returns the message of the script error it raised ("" when none).
template <typename F>
std::string ScriptErrorOf(F&& f) {
  try {
    f();
  } catch (const ZRKVLException& ex) {
    if (ex.info != nullptr) return ex.info->message;
    if (RValue_Kind(ex.value) == VALUE_STRING) return RValue_StringText(&ex.value);
    return "<non-string exception>";
  }
  return "";
}

}  // namespace objtest
