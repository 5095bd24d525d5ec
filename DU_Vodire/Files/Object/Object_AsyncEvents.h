// The step's asynchronous phase: first the deferred-call queue (filled by the
// debug overlay's buttons), then the delivery of the asynchronous request list
// (Files/IO/Async_Request.h) to the instances. The main thread walks the list
// under its lock; each completed request gives the ds_map that "async_load" names
// while the asynchronous Other event of its sub-type runs on the instances, and is
// freed after; a request still in progress gives an HTTP progress event.
//
// One delivery pass delivers at most the requests listed when it began plus
// kAsyncExtraDeliveries posted during it, so a handler that keeps posting cannot
// hold the step: the rest waits for the next step, in order.
#pragma once

#include <cstdint>

struct RValue;

constexpr int32_t kAsyncExtraDeliveries = 256;

// The asynchronous phase of the step (main thread).
void AsyncEvents_Deliver();
// Runs the asynchronous event `subType` (60-64, 66-75, 80 only) on every live
// instance of every object with that Other event, instances made during the walk
// left out.
void AsyncEvent_Dispatch(int32_t subType);

// Tests without a world of instances record the events instead: while a recorder
// is set, AsyncEvent_Dispatch hands it each accepted sub-type in place of the
// instance walk. Null (the default) restores the walk.
using AsyncDispatchFn = void (*)(int32_t subType);
void Async_SetDispatch(AsyncDispatchFn recorder);

// The completed requests the last delivery pass left waiting because it reached
// its bound (0 when it delivered everything); the pass notes it on the console.
int32_t Async_LastDeferredCount();

// The deferred-call queue: each entry a copy of a callable value and its one
// argument. The asynchronous phase runs the entries in order, under the request
// list's lock and before the list is walked, with the global scope as self and
// other, and empties the queue (an entry queued by one of the calls runs in the
// same pass). DeferredCall_Queue (Function_Json.h) parses the argument's text.
void DeferredCall_Push(const RValue* callable, const RValue* argument);
// Drops every queued call without running it (game end).
void DeferredCall_Clear();
