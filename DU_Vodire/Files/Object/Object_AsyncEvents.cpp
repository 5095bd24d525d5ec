// The step's asynchronous phase: the request list delivered to the instances.
#include "DU_Vodire/Files/Object/Object_AsyncEvents.h"

#include <atomic>
#include <cstdint>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/RValue.h"

namespace {

// "async_load" is only read and written on the main thread, inside the list's lock.
int32_t& g_CurrentMap = g_BuiltinEventState.asyncLoad;

void SetMap(int32_t map) { g_CurrentMap = map; }

std::atomic<AsyncDispatchFn> g_Recorder{nullptr};

// Completed requests the last delivery pass left for the next step.
int32_t g_Deferred = 0;

// A progress event of a request still in progress (sub-type 62, "status" 1).
void DeliverProgress(HTTP_REQ_CONTEXT* r) {
  const DsMapTriple pairs[] = {
      {"id", static_cast<double>(r->id), nullptr},
      {"status", 1.0, nullptr},
      {"url", 0.0, r->url != nullptr ? r->url : ""},
      {"sizeDownloaded", static_cast<double>(r->received), nullptr},
      {"contentLength", static_cast<double>(r->contentLength), nullptr},
  };
  const int32_t map = DsMap_CreateFromPairs(5, pairs);
  SetMap(map);
  AsyncEvent_Dispatch(kAsyncHttp);
  DS_DestroyMap(map);
  SetMap(-1);
}

void DeliverCompleted(HTTP_REQ_CONTEXT* r) {
  SetMap(-1);
  if (r->process != nullptr) {
    int32_t map = -1;
    const int32_t subType = r->process(r, r->user, &map);
    SetMap(map);
    if (subType >= 60) AsyncEvent_Dispatch(subType);
  }
  const int32_t map = g_CurrentMap;
  if (map >= 0) DS_DestroyMap(map);  // a map a handler destroyed already is passed over
  SetMap(-1);
  if (r->cleanup != nullptr) r->cleanup(r);
  delete r;
}

struct DeferredCall {
  RValue callable;
  RValue argument;
};
std::vector<DeferredCall> g_DeferredCalls;

void RunDeferredCalls() {
  for (size_t k = 0; k < g_DeferredCalls.size(); ++k) {
    DeferredCall call = g_DeferredCalls[k];  // a call may queue another and move the entries
    RValue_SetUndefined(&g_DeferredCalls[k].callable);
    RValue_SetUndefined(&g_DeferredCalls[k].argument);
    RValue result;
    RValue_SetUndefined(&result);
    RValue* args[1] = {&call.argument};
    CInstance* global = reinterpret_cast<CInstance*>(g_GlobalStruct);
    try {
      ZRKVL_CallMethod(global, global, &result, 1, &call.callable, args);
    } catch (...) {
      // The call's error has been reported by the runtime.
    }
    RValue_Free(&result);
    RValue_Free(&call.callable);
    RValue_Free(&call.argument);
  }
  g_DeferredCalls.clear();
}

}  // namespace

void DeferredCall_Push(const RValue* callable, const RValue* argument) {
  DeferredCall call;
  RValue_SetUndefined(&call.callable);
  RValue_SetUndefined(&call.argument);
  RValue_Copy(&call.callable, callable);
  RValue_Copy(&call.argument, argument);
  AsyncListLock lock;
  g_DeferredCalls.push_back(call);
}

void DeferredCall_Clear() {
  AsyncListLock lock;
  std::vector<DeferredCall> calls;
  calls.swap(g_DeferredCalls);
  for (DeferredCall& c : calls) {
    RValue_Free(&c.callable);
    RValue_Free(&c.argument);
  }
}

void AsyncEvent_Dispatch(int32_t subType) {
  const bool delivered = (subType >= 60 && subType <= 64) || (subType >= 66 && subType <= 75) || subType == 80;
  if (!delivered) return;
  if (AsyncDispatchFn recorder = g_Recorder.load()) {
    recorder(subType);
    return;
  }
  // The audio system event reaches the playing sequences first.
  if (subType == 75 && g_RunServices.sequenceRoomEvent != nullptr) g_RunServices.sequenceRoomEvent(kEventOther, 75);
  if (ObjectLists_Get(kEventOther, subType).count == 0) return;
  const uint64_t pass = g_EventPass++;
  ObjectLists_ForEachLive(kEventOther, subType, pass, [subType](CInstance* i) {
    PerformEvent_Async(i, i, i->m_objectIndex, kEventOther, subType);
  });
}

void Async_SetDispatch(AsyncDispatchFn recorder) { g_Recorder.store(recorder); }

int32_t Async_LastDeferredCount() { return g_Deferred; }

void AsyncEvents_Deliver() {
  AsyncListLock lock;
  RunDeferredCalls();
  g_Deferred = 0;
  int32_t budget = kAsyncExtraDeliveries;
  for (HTTP_REQ_CONTEXT* r = Async_Head(); r != nullptr; r = r->next) ++budget;
  HTTP_REQ_CONTEXT* previous = nullptr;
  HTTP_REQ_CONTEXT* r = Async_Head();
  while (r != nullptr) {
    if (!r->active) {
      previous = r;
      r = r->next;
      continue;
    }
    if (r->update != nullptr) r->update(r);
    if (r->state == kAsyncInProgress && r->process != nullptr) {
      DeliverProgress(r);
    } else if (r->state == kAsyncCompleted) {
      if (budget-- <= 0) {
        // A handler keeps posting: what is left waits for the next step.
        int32_t waiting = 0;
        for (HTTP_REQ_CONTEXT* w = r; w != nullptr; w = w->next)
          if (w->state == kAsyncCompleted) ++waiting;
        g_Deferred = waiting;
        if (g_ReleaseConsole != nullptr)
          g_ReleaseConsole->Output("Asynchronous events: delivery stopped for this step with %d waiting (an event keeps posting new ones)\n",
                                   waiting);
        break;
      }
      Async_Unlink(previous, r);
      DeliverCompleted(r);
      // Events may have posted or completed other requests: start again at the head.
      previous = nullptr;
      r = Async_Head();
      continue;
    }
    previous = r;
    r = r->next;
  }
}
