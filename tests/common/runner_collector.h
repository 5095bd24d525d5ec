// The collector set up for a test as the runner does at start-up: on, with the
// global struct and the keep-alive container made in the oldest generation and
// the global struct a root, so that live instances (kept by the container)
// survive collections and a full collection at the end frees the rest. The
// globals are made once and kept from test to test.
#pragma once

#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

namespace test_common {

inline void StartCollectorAsRunner() {
  GC_Init();
  if (g_GlobalStruct == nullptr || g_KeepAliveContainer == nullptr) {
    GC_SetAllocGeneration(4);
    Object_CreateGlobals(0);
    GC_RememberGlobalStruct(g_GlobalStruct);
    GC_SetAllocGeneration(0);
  }
}

}  // namespace test_common
