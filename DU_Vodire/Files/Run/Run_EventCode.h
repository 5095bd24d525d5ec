// The run of an event's code, in line where events are dispatched: the event
// routine (Run_Events.cpp) and the step phases' walk (Object_Dispatch.cpp) call
// compiled event code directly, as Code_Execute would call it with no result;
// any other code goes through Code_Execute. argument_relative reads false while
// the code runs.
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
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
class EventCallRun {
 public:
  EventCallRun() : m_owner(g_CurrentArrayOwner), m_relative(g_BuiltinArguments.relative) {}
  ~EventCallRun() { Restore(); }
  EventCallRun(const EventCallRun&) = delete;
  EventCallRun& operator=(const EventCallRun&) = delete;

  // Event_RunCode's direct call (fn not null, code execution on).
  [[gnu::always_inline]] void Call(CodeEventFn fn, CInstance* self, CInstance* other) {
    m_changed = true;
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
  int64_t m_owner;
  bool m_relative;
  bool m_changed = false;
};

// CEvent::Execute in line.
[[gnu::always_inline]] inline void Event_Execute(const CEvent* event, CInstance* self, CInstance* other) {
  const CCode* code = event->code;
  if (code == nullptr) return;
  Event_RunCode(event, Event_DirectFunction(code), self, other);
}
