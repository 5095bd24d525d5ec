// SEAM for the garbage collector; see GC.h. The container stack is
// the real one; the write barrier and the dropped-reference hint only count.
#include "DU_Vodire/Platform/GC.h"

#include "DU_Vodire/Platform/MemoryManager.h"

GCSeamStats g_GCSeamStats = {};
int32_t (*g_GCSeamObjectKind)(const ZRObjectBase* object) = nullptr;

namespace {

// GCContainerStack {object pointers; depth; capacity (doubling from 1)}.
struct GCContainerStack {
  ZRObjectBase** objects;
  int32_t depth;
  int32_t capacity;
};
GCContainerStack g_ContainerStack = {};

}  // namespace

// Weak, like GC_NoteDroppedReference: a strong definition from the collector
// (or the object layer) replaces the seam at link time without a clash.
__attribute__((weak)) void GC_WriteBarrier(ZRObjectBase* container, ZRObjectBase* stored) {
  // The collector's rule (remembered sets, incremental marking) comes with it.
  ++g_GCSeamStats.writeBarrierCalls;
  g_GCSeamStats.lastBarrierContainer = container;
  g_GCSeamStats.lastBarrierStored = stored;
}

__attribute__((weak)) void GC_NoteDroppedReference(ZRObjectBase* object) {
  if (!object) return;
  // The collector raises its hint to the object's generation.
  ++g_GCSeamStats.droppedReferenceCalls;
  g_GCSeamStats.lastDropped = object;
}

void GC_PushContainer(ZRObjectBase* object) {
  GCContainerStack& s = g_ContainerStack;
  if (s.depth >= s.capacity) {
    int32_t capacity = s.capacity ? s.capacity * 2 : 1;
    auto* objects = static_cast<ZRObjectBase**>(
        MM_REALLOC(s.objects, sizeof(ZRObjectBase*) * static_cast<size_t>(capacity)));
    if (!objects) return;
    s.objects = objects;
    s.capacity = capacity;
  }
  s.objects[s.depth++] = object;
}

int32_t GC_PopContainers(int32_t n) {
  GCContainerStack& s = g_ContainerStack;
  if (n > 0) s.depth = n >= s.depth ? 0 : s.depth - n;
  return s.depth;
}

ZRObjectBase* GC_TopRoot() {
  const GCContainerStack& s = g_ContainerStack;
  return s.depth > 0 ? s.objects[s.depth - 1] : nullptr;
}

int32_t GC_ContainerDepth() { return g_ContainerStack.depth; }

int32_t GCSeam_ObjectKind(const ZRObjectBase* object) {
  return g_GCSeamObjectKind ? g_GCSeamObjectKind(object) : 0;
}

void GCSeam_Reset() {
  g_GCSeamStats = {};
  if (g_ContainerStack.objects) MM_FREE(g_ContainerStack.objects);
  g_ContainerStack = {};
}
