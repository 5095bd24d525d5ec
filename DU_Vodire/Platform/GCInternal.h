// What the collector (GC.cpp) and its thread (GCThread.cpp) share: the
// hand-over list, the release batch and the two counters. The main thread
// touches the list and the batch only while done == request; it publishes a batch
// by storing the count and then raising the request counter (release order); the
// collector thread raises the done counter when it has finished (release order).
#pragma once

#include <atomic>
#include <cstdint>

#include "DU_Vodire/Platform/ObjectGC.h"

struct ZRObjectBase;

struct GCHandOver {
  ZRObjectBase** objects = nullptr;  // filled by the sweep (capacity doubling from 1)
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t published = 0;             // objects handed over in the current batch
  GCReleaseBatch batch;
  std::atomic<int32_t> request{0};
  std::atomic<int32_t> done{0};
  std::atomic<uint32_t> collectionTime{0};  // microseconds of the thread's last batch
  std::atomic<double> frameRate{60.0};      // the game's frame rate as last seen by the main thread
};

extern GCHandOver g_GCHandOver;

// Appends an object to the hand-over list (main thread, while the thread is idle).
void GCHandOver_Append(ZRObjectBase* object);
// Publishes the list as a batch (main thread).
void GCHandOver_Publish();
// Reports (and refuses) a collector call made off the main thread; true on the
// main thread. The main thread's answer is read inline (every store passes here).
bool GC_ReportOffMainThread(const char* what);
inline bool GC_OnMainThread(const char* what) {
  if (__builtin_expect(ObjectGC_IsMainThread(), 1)) return true;
  return GC_ReportOffMainThread(what);
}
