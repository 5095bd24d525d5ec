// The run of an event's code, in line where events are dispatched: the event
// routine (Run_Events.cpp) and the step phases' walk (Object_Dispatch.cpp) call
// compiled event code directly, as Code_Execute would call it with no result;
// any other code goes through Code_Execute. argument_relative reads false while
// the code runs.
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_World.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/RValue.h"
#include "DU_Vodire/Win32/CommandLine.h"

// The compiled event function the code is called as directly, or null when
// Code_Execute runs it (bytecode, a script, no function, code not to run).
// What it reads is set when the code object is made.
inline CodeEventFn Event_DirectFunction(const CCode* code) {
  const CompiledScriptEntry* compiled = code->m_compiled;
  if (compiled == nullptr || compiled->function == nullptr || code->m_kind != 1 || code->m_isScript == 1)
    return nullptr;
  return reinterpret_cast<CodeEventFn>(compiled->function);
}

// Runs the event's code with self and other; fn is Event_DirectFunction of it.
[[gnu::always_inline]] inline void Event_RunCode(const CEvent* event, CodeEventFn fn, CInstance* self,
                                                 CInstance* other) {
  struct Restore {
    bool relative;
    int64_t owner;
    ~Restore() {
      g_CurrentArrayOwner = owner;
      g_BuiltinArguments.relative = relative;
    }
  } restore{g_BuiltinArguments.relative, g_CurrentArrayOwner};
  g_BuiltinArguments.relative = false;
  if (__builtin_expect(fn != nullptr && g_CommandLine.codeExecution, 1)) {
    g_ErrorSeen = false;
    g_CurrentArrayOwner = static_cast<int64_t>(reinterpret_cast<intptr_t>(self));
    fn(self, other);
  } else {
    Code_ExecuteReporting(self, other, event->code, nullptr, 0);
  }
}

// The direct calls of one walk over an object's instances, which all run the
// same compiled code: what Event_RunCode saves and puts back around a call is
// saved once, set up afresh for each call, and put back before the event is run
// any other way and when the walk of the object ends. Nothing reads it between
// two calls, so each call sees what it would see run on its own.
// (Saved at the first call after the run was made or put back.)
class EventCallRun {
 public:
  EventCallRun() = default;
  ~EventCallRun() { Restore(); }
  EventCallRun(const EventCallRun&) = delete;
  EventCallRun& operator=(const EventCallRun&) = delete;

  // Event_RunCode's direct call (fn not null, code execution on).
  [[gnu::always_inline]] void Call(CodeEventFn fn, CInstance* self, CInstance* other) {
    if (!m_changed) {
      m_owner = g_CurrentArrayOwner;
      m_relative = g_BuiltinArguments.relative;
      m_changed = true;
    }
    g_BuiltinArguments.relative = false;
    g_ErrorSeen = false;
    g_CurrentArrayOwner = static_cast<int64_t>(reinterpret_cast<intptr_t>(self));
    fn(self, other);
  }
  void Restore() {
    if (!m_changed) return;
    g_CurrentArrayOwner = m_owner;
    g_BuiltinArguments.relative = m_relative;
    m_changed = false;
  }

 private:
  int64_t m_owner = 0;
  bool m_relative = false;
  bool m_changed = false;
};

// CEvent::Execute in line.
[[gnu::always_inline]] inline void Event_Execute(const CEvent* event, CInstance* self, CInstance* other) {
  const CCode* code = event->code;
  if (code == nullptr) return;
  Event_RunCode(event, Event_DirectFunction(code), self, other);
}

// Instance_PerformEvent(i, i, type, subtype) for instance after instance, as a
// draw pass fires its event along a layer's elements (dozens of instances of a
// few objects). What each dispatch would publish (the current event and the
// event variables) and what its call would save and put back (the array owner,
// argument_relative) is published and saved at the first dispatch that runs
// code, set afresh for each one, and put back by Close. Nothing reads those
// between two dispatches as long as the caller runs nothing else meanwhile: it
// closes the run before it draws, runs a script or returns. So each event's
// code sees what it would see dispatched on its own, and a nested dispatch puts
// back what it found. Any dispatch off the plain case (not an instance, no room,
// a room change pending, at the depth limit, the clean-up event) closes the run
// and goes through Instance_PerformEvent.
//
// The handler of the last object index asked for is kept for the run's life:
// objects' handler tables are made at load and do not change while the game
// runs (CollisionEventDispatcher keeps them too).
class EventRun {
 public:
  EventRun(int32_t type, int32_t subtype) : m_type(type), m_subtype(subtype), m_published(type, subtype) {}
  ~EventRun() { Close(); }
  EventRun(const EventRun&) = delete;
  EventRun& operator=(const EventRun&) = delete;

  // Instance_PerformEvent(self, self, type, subtype); self is not null.
  [[gnu::always_inline]] void Perform(CInstance* self) {
    if (self->m_objectKind != OBJECT_KIND_INSTANCE || World_CurrentRoom() == nullptr ||
        g_RunState.roomCode != kRoomCodeNone || g_EventDepth >= kEventDepthLimit || m_type == kEventCleanUp) {
      Close();
      Instance_PerformEvent(self, self, m_type, m_subtype);
      return;
    }
    if (self->m_objectIndex != m_objectIndex) Find(self->m_objectIndex);
    if (m_call == kCallNothing) return;
    m_published.Publish(m_owner);
    try {
      EventDepthScope depth;
      if (m_call == kCallDirect) {
        m_calls.Call(m_direct, self, self);
      } else {
        m_calls.Restore();
        Event_RunCode(m_handler, m_direct, self, self);
      }
    } catch (const ZRKVLException& e) {
      // As Instance_PerformEvent: the event is no longer published when the
      // exception is reported.
      Close();
      Exception_Unhandled(e);
    }
  }

  // Puts back what the run published and saved; nothing when nothing is.
  void Close() {
    m_calls.Restore();
    m_published.Close();
  }

 private:
  // The handler of the object and how it is called: not at all without a
  // handler or without code (the dispatch runs nothing), directly as
  // Event_RunCode would (the command line's code execution is set before the
  // game runs), or through Event_RunCode.
  void Find(int32_t objectIndex) {
    m_objectIndex = objectIndex;
    const CObject* object = ObjectTable_Find(objectIndex);
    m_handler = object != nullptr ? object->FindEvent(m_type, m_subtype) : nullptr;
    if (m_handler == nullptr || m_handler->code == nullptr) {
      m_direct = nullptr;
      m_call = kCallNothing;
      return;
    }
    m_owner = m_handler->owner;
    m_direct = Event_DirectFunction(m_handler->code);
    m_call = m_direct != nullptr && g_CommandLine.codeExecution ? kCallDirect : kCallCode;
  }

  int32_t m_type, m_subtype;
  int32_t m_objectIndex = INT32_MIN;  // no object has it: ObjectTable_Find gives null
  const CEvent* m_handler = nullptr;
  CodeEventFn m_direct = nullptr;
  int32_t m_owner = -1;
  enum : uint8_t { kCallNothing, kCallDirect, kCallCode } m_call = kCallNothing;
  EventCallRun m_calls;          // the direct calls' saved call state
  EventPublication m_published;  // open while the run has published the event
};
