// SEAM for the garbage collector: the entry points that the value
// operations call. The write barrier and the dropped-reference hint do nothing
// yet but count their calls (test hook); the container stack is real. Replace
// GC.cpp with the collector when it lands; keep these signatures.
#pragma once

#include <cstdint>

struct ZRObjectBase;

// Every store of a collectable object into another one passes here (main thread).
void GC_WriteBarrier(ZRObjectBase* container, ZRObjectBase* stored);
// Raises the collector's dropped-reference hint to the object's generation (null: nothing).
void GC_NoteDroppedReference(ZRObjectBase* object);

// GCContainerStack: the objects current stores write into (main thread only).
void GC_PushContainer(ZRObjectBase* object);
// Pops n entries (never below depth 0); returns the new depth.
int32_t GC_PopContainers(int32_t n);
inline int32_t GC_PopContainer() { return GC_PopContainers(1); }
// The top entry, or null when the stack is empty.
ZRObjectBase* GC_TopRoot();
int32_t GC_ContainerDepth();

// The object kind word of a collectable object, through g_GCSeamObjectKind: the
// object layer installs its reader when it is linked in; null reads every object
// as a plain struct (kind 0). Tests may install their own and restore the old one.
int32_t GCSeam_ObjectKind(const ZRObjectBase* object);
extern int32_t (*g_GCSeamObjectKind)(const ZRObjectBase* object);

// Test hooks of the seam.
struct GCSeamStats {
  int64_t writeBarrierCalls;
  ZRObjectBase* lastBarrierContainer;
  ZRObjectBase* lastBarrierStored;
  int64_t droppedReferenceCalls;
  ZRObjectBase* lastDropped;
};
extern GCSeamStats g_GCSeamStats;
// Zeroes the counters and empties the container stack (frees its storage).
void GCSeam_Reset();
