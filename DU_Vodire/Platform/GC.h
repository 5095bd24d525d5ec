// The garbage collector: one generational, incremental mark-and-sweep
// collector for every collectable object (structs, method values, array holders,
// instances, engine objects). It runs once per frame on the main thread
// (GC_Collect), spreads marking over frames within a time target, and hands the
// dead objects of an incremental sweep to the "GC Thread", which frees them while
// the next frame runs (young plain objects that died young the sweep frees
// itself, in passing: their memory is hot and the hand-over would cost more).
// The two threads share no lock: the main thread publishes a batch by raising a
// request counter, the collector thread raises a done counter when it has freed
// it, and the main thread touches the batch only when the two are equal.
//
// Also here: the write barrier every store of an object into another object
// passes, and the container stack (the objects current stores write into).
#pragma once

#include <cstdint>
#include <string>

#include "DU_Vodire/Platform/RValue.h"

struct ZRObjectBase;

// ---------------------------------------------------------------- write barrier

// Every store of a collectable object into another one passes here (main thread
// only: a call from another thread is reported and refused, the collector's
// records stay untouched). While marking is in progress a stored object inside
// the collected range, not yet marked, is queued when its container is already
// marked or outside the range; a container older than the stored object puts the
// stored object into its generation's remembered set and itself into the sets of
// the generations strictly between.
void GC_WriteBarrier(ZRObjectBase* container, ZRObjectBase* stored);
// Raises the collector's dropped-reference hint to the object's generation (null: nothing).
void GC_NoteDroppedReference(ZRObjectBase* object);

// GCContainerStack: the objects current stores write into (main thread only).
// Pushing, popping and reading the top are inline: every store into an array
// or a struct passes them.
struct GCContainerStack {
  ZRObjectBase** objects;
  int32_t depth;
  int32_t capacity;
};
extern GCContainerStack g_ContainerStack;
// Grows the stack and pushes (the push found it full).
void GC_PushContainerGrow(ZRObjectBase* object);
inline void GC_PushContainer(ZRObjectBase* object) {
  GCContainerStack& s = g_ContainerStack;
  if (__builtin_expect(s.depth < s.capacity, 1)) {
    s.objects[s.depth++] = object;
    return;
  }
  GC_PushContainerGrow(object);
}
// Pops n entries (never below depth 0); returns the new depth.
inline int32_t GC_PopContainers(int32_t n) {
  GCContainerStack& s = g_ContainerStack;
  if (n > 0) s.depth = n >= s.depth ? 0 : s.depth - n;
  return s.depth;
}
inline int32_t GC_PopContainer() { return GC_PopContainers(1); }
// The top entry, or null when the stack is empty.
inline ZRObjectBase* GC_TopRoot() {
  const GCContainerStack& s = g_ContainerStack;
  return s.depth > 0 ? s.objects[s.depth - 1] : nullptr;
}
inline int32_t GC_ContainerDepth() { return g_ContainerStack.depth; }

// Counters of the barrier and the hint (test hooks of the value layer).
struct GCBarrierStats {
  int64_t writeBarrierCalls;
  ZRObjectBase* lastBarrierContainer;
  ZRObjectBase* lastBarrierStored;
  int64_t droppedReferenceCalls;
  ZRObjectBase* lastDropped;
};
extern GCBarrierStats g_GCBarrierStats;
// Zeroes the counters and empties the container stack (frees its storage).
void GC_ResetBarrierStats();

// ---------------------------------------------------------------- settings

// Automatic collection (gc_enable; "-headless" turns it off).
void GC_Enable(bool on);
bool GC_IsEnabled();
// gc_collect: the next step is a full, non-incremental collection.
void GC_RequestCollection();
// The marking time target in microseconds (100 by default, never below 0).
void GC_SetTargetFrameTime(int64_t micros);
int64_t GC_GetTargetFrameTime();
// The threaded-sweep setting (adopted at the next sweep).
void GC_SetThreadedSweep(bool on);
bool GC_GetThreadedSweep();
// Headless mode: GC_CollectAll does nothing.
void GC_SetHeadless(bool on);
// The generation new objects are made in: 4 while the game data loads, 0 afterwards.
int32_t GC_GetAllocGeneration();
void GC_SetAllocGeneration(int32_t generation);

// ---------------------------------------------------------------- collection

// Installs the collector's hooks into the object base and turns generations on.
// Idempotent; GC_Collect and GC_RememberGlobalStruct call it.
void GC_Init();
// The per-frame step: generation < 0 automatic, 0 to 4 collects 0..generation now.
void GC_Collect(int32_t generation);
// A full collection (nothing in headless mode); with the threaded sweep it also
// waits for the GC thread and processes its freed lists.
void GC_CollectAll();
// Waits for the GC thread, processes its lists, resets target, counter and the
// five generation records.
void GC_Reset();
// Waits and processes as above, removes the global struct from the remembered
// sets and drops the runtime's pointers to the global objects.
void GC_ReleaseGlobals();
// Puts an object (the global struct) into generation 4's remembered set: the
// root of every full collection.
void GC_RememberGlobalStruct(ZRObjectBase* global);

// Queues an object for marking unless queued or marked; without force an object
// older than the generations marking accepts is not queued.
void GC_PushForMark(ZRObjectBase* object, bool force);
// The collector's hook for what an object offers while it is traced (GC_Init
// installs it as the object base's pushForMark): GC_PushForMark without force.
void GC_OfferForMark(ZRObjectBase* object, ZRObjectBase* container);
// Marking's work units (entries processed plus objects offered), which pace its
// clock reads: a loop that passes over an offer the hook would refuse
// (ObjectGC_OfferRefused) counts it here.
extern int64_t g_GCMarkWork;
// Queues a value entry: processing it queues what the value references.
void GC_PushValueForMark(const RValue* value);
// Queues the object behind a struct or accessor value, or an array's holder.
void RValue_MarkReferenced(const RValue* value, ZRObjectBase* container);
// Removes the object from the remembered sets of generations 0 to its own.
void GC_RemoveFromRememberedSets(ZRObjectBase* object);
// Appends an object to a generation's root list; without force only an object of
// that generation is accepted.
void GCGeneration_AddRoot(int32_t generation, ZRObjectBase* object, bool force);
// The worker: starts or continues the collection of generations 0..n.
void GC_MarkAndSweep(int32_t n, int32_t counter, bool full);

// SEAM: the engine instances that run layer scripts, camera scripts and debugger
// watch expressions, added as forced roots while a room is active. Null until the
// rooms exist (no extra roots). Writes up to 3 objects and returns the count.
extern int32_t (*g_GCExtraRoots)(ZRObjectBase** out);

// Collection state.
// State 3: the promotion and compaction pass that ends a collection runs in
// slices over several frames (no new collection starts meanwhile).
// State 4: the sweep of an incremental collection runs in slices over several
// frames. Before its first slice the weak references to every object it will
// free are cleared, so the running game cannot reach a dead object again; the
// collected range stays closed to new objects until the sweep has ended, and the
// dead objects are handed to the GC thread as one batch when it ends. Young
// plain objects that need nothing from the GC thread (ZRObjectBase::
// ReleasableInSweep) are not handed over: the sweep puts them back on their
// pools as it meets them.
enum GCState : int32_t {
  GC_STATE_IDLE = 0,
  GC_STATE_MARKING = 1,
  GC_STATE_DISPOSED = 2,
  GC_STATE_COMPACTING = 3,
  GC_STATE_SWEEPING = 4
};

struct GCStats {
  int32_t state;
  int32_t targetGeneration;      // for the next collection
  int32_t collectionCounter;     // "gc_frame"
  int32_t lastCollected;         // generation collected last (-1 none)
  int32_t collectLow, collectHigh;
  int32_t liveObjects;           // registered objects
  int32_t touched;               // objects marked by the current/last collection
  int32_t collectedLast;         // objects swept by the last collection of its generation
  bool collectedThisFrame;
  uint32_t epoch;
  int32_t markBudget;            // entries marked before the clock is read
  int64_t totalObjectsFreed;     // reclaimed or handed to the GC thread, since start
  int64_t disposeCalls;          // dispose methods run, since start
  uint32_t collectionTime;       // microseconds of the GC thread's last batch
  int32_t requestCounter, doneCounter;
  // Where the last step's time went (microseconds).
  int64_t stepRootsMicros;     // starting a collection: the remembered set and roots queued
  int64_t stepMarkMicros;      // marking
  int64_t stepSweepMicros;     // the previous batch completed, dispose pass and sweep
  int64_t stepFreedListsMicros;  // of which: completing the GC thread's previous batch
  int64_t stepCompactMicros;   // remembered-set shift, promotion and compaction
};
GCStats GC_GetStats();
// The live objects of each generation 0 to 4: a walk of the object table, and
// the young heap's objects in generation 0.
void GC_CountByGeneration(int32_t counts[5]);

// Whether an object is one the collector still holds: registered in the slot
// table, or young in the young heap and not yet swept.
bool GC_ObjectIsLive(const ZRObjectBase* object);
// Whether an object lies in the collection in progress (a slot of the collected
// range, or a young object made before the collection began).
bool GC_InCollection(const ZRObjectBase* object);
// Whether an object is in a generation's remembered set (for generation 0,
// including the young part kept beside the set).
bool GC_InRememberedSet(int32_t generation, const ZRObjectBase* object);

// Test hooks: the whole collector back to its start (waits for the thread).
void GC_ResetForTests();
// Test hook: walks every object reachable from the collector's roots (the
// keep-alive container, the global struct, the extra roots and the live
// entries of the remembered sets) and describes the first fault it finds, or
// returns an empty text: a reachable object that was freed; between
// collections, an older object holding a younger one that the remembered sets
// do not record; while marking, a held object of the collection that is
// neither marked, queued nor about to be reached through a remembered set
// while its holder is done or outside the collection.
std::string GC_CheckHeapForTests();
// Ends every sweep slice after this many bitset words (32 slots each), every
// remembered-set pour slice after this many entries and every compaction slice
// after this many objects placed, besides the clock; 0 (the
// default, and after GC_ResetForTests) leaves the slices to the clock alone.
void GC_SetSliceLimitForTests(int32_t units);

// ---------------------------------------------------------------- GC thread

// Starts the "GC Thread" once (the game data loader calls it).
void GC_StartThread();
// Stops and joins the thread (tests and tools; the runner keeps it to the end).
void GC_StopThread();
bool GC_ThreadRunning();
// True when the GC thread has finished every published batch.
bool GC_ThreadIdle();
// Spins (yielding) until the GC thread has finished every published batch; with
// no thread running, the main thread frees the batch itself.
void GC_WaitForThread();
// Main thread, after the thread caught up: splices the returned lists into the
// pools, releases deferred values, returns value cells, empties the batch.
void GC_ProcessFreedLists();
// The GC thread's batch work (exposed for tests): deletes held array holders,
// releases the handed-over objects and raises the done counter.
void GC_ThreadProcessBatch();
// The sleep after a cycle (microseconds): 0 the first time; else 0.7 x timeLeft
// when the previous sleep exceeds it, otherwise 0.02 of the way towards timeLeft;
// never below 0.
int64_t GC_ThreadNextSleep(int64_t previousSleep, int64_t timeLeft, bool first);
// The cycle deadline offset: min(cycle length, frame period, 40000); the frame
// period is 1e6 / fps truncated, fps of 1 or less counting as 1.
int64_t GC_ThreadDeadlineOffset(double fps, int64_t cycleLength, bool batchWaiting);
// The number of objects waiting in the hand-over list (main thread).
int32_t GC_PendingObjectCount();
