// Time sources: the class family, the id table, ticking and firing.
#include "DU_Vodire/Files/Function/Function_TimeSource.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

namespace {

// Keeps timers in three trees and runs their callbacks once their period has passed. The global
// and call-later roots advance on real time, the game root on frame time. A step first hands the
// time down all three trees and only then fires, so callbacks run against clocks that are already
// up to date. Parents own their children. Since a callback may destroy or reconfigure sources,
// including its own, a source that is in its callback is only marked, and the firing loop deletes
// it afterwards.
CTimeSource* g_global = nullptr;
CStatefulTimeSource* g_game = nullptr;
CTimeSource* g_callLater = nullptr;
// Holds the global and game roots and the sources made by TimeSource_Create. Call-later sources
// are left out and are found by walking their tree. The pointers do not own anything.
std::unordered_map<uint32_t, CTimeSource*> g_table;
// Shared by created and call-later sources, so their ids never clash. It moves on only after a
// successful creation.
uint32_t g_nextId = 3;

void Console(const char* format, int32_t value = 0) {
  if (g_MainConsole != nullptr) g_MainConsole->Output(format, value);
}
void Missing(int32_t id) { Console("Error: Index %d does not correspond to an existing time source\n", id); }

// This test guards the casts to CConfigurableTimeSource. A self-destructing source passes it but
// not IsStateful, and the game root does the reverse.
bool IsConfigurable(const CTimeSource* s) { return s->m_type == ts::kConfigurable || s->m_type == ts::kSelfDestructing; }
bool IsStateful(const CTimeSource* s) { return s->m_type == ts::kStateful || s->m_type == ts::kConfigurable; }

// Takes a whole subtree out of the id table. Run it before deleting, since it walks the children
// and the destructors leave the table alone. The built-in ids stay.
void ForgetIds(CTimeSource* s) {
  if (s->m_id > ts::kGameId) g_table.erase(s->m_id);
  for (CTimeSource* c : s->m_children) ForgetIds(c);
}

// Registers an object with the garbage collector as a root, because a timer may be all that still
// refers to it. Each call with true needs a later one with false on the same value.
void KeepAlive(const RValue& v, bool keep) {
  if (v.kind != VALUE_OBJECT || v.pObj == nullptr) return;
  if (keep) GC_AddGlobalObject(v.pObj);
  else GC_RemoveGlobalObject(v.pObj);
}

}  // namespace

// ---------------------------------------------------------------- CTimeSource

CTimeSource::~CTimeSource() {
  for (CTimeSource* c : m_children) delete c;
  m_children.clear();
}

void CTimeSource::DestroyChild(CTimeSource* child) {
  // Passing the source itself means "destroy all children but keep me", which is how the roots are
  // emptied.
  if (child == this) {
    for (CTimeSource* c : m_children) {
      ForgetIds(c);
      delete c;
    }
    m_children.clear();
    return;
  }
  auto it = std::find(m_children.begin(), m_children.end(), child);
  if (it == m_children.end()) return;
  // The child is unlinked before it is deleted. Its ids are not removed from the table on this
  // path, so the caller does that first.
  m_children.erase(it);
  delete child;
}

// Looks for a source in this subtree that is inside its callback. A plain source has none of its
// own, so it only asks its children.
CTimeSource* CTimeSource::FindActive() {
  for (CTimeSource* c : m_children)
    if (CTimeSource* f = c->FindActive()) return f;
  return nullptr;
}

void CTimeSource::MarkForDestroy(bool recursive) {
  for (CTimeSource* c : m_children) c->MarkForDestroy(recursive);
}

// Hands the stored time down and clears it, so that the same time is not counted again in the next
// step.
void CTimeSource::TickChildren() {
  for (CTimeSource* c : m_children) c->Tick(m_pending);
  m_pending = 0;
}

CTimeSource* CTimeSource::FindById(uint32_t id) {
  if (m_id == id) return this;
  for (CTimeSource* c : m_children)
    if (CTimeSource* f = c->FindById(id)) return f;
  return nullptr;
}

void CTimeSource::ProcessFiring(CTimeSource* parent) {
  // Works on a copy because callbacks can add or remove children. A child added during the loop is
  // not in the copy and waits for the next step.
  const std::vector<CTimeSource*> copy = parent->m_children;
  // Compares pointers without following them, since an entry of the copy may already have been
  // deleted by an earlier callback.
  auto live = [parent](CTimeSource* c) {
    return std::find(parent->m_children.begin(), parent->m_children.end(), c) != parent->m_children.end();
  };
  auto removeIfMarked = [parent](CTimeSource* c) {
    if (!IsConfigurable(c) || !static_cast<CConfigurableTimeSource*>(c)->m_marked) return false;
    parent->m_children.erase(std::find(parent->m_children.begin(), parent->m_children.end(), c));
    ForgetIds(c);
    delete c;
    return true;
  };
  for (CTimeSource* c : copy) {
    if (!live(c)) continue;
    // A source marked before its turn is removed without firing.
    if (removeIfMarked(c)) continue;
    if (IsConfigurable(c)) {
      auto* s = static_cast<CConfigurableTimeSource*>(c);
      if (s->m_state == ts::kActive) {
        bool fire = s->m_elapsed >= s->m_period;
        if (!fire && s->m_expiry == ts::kNearest && s->m_units == ts::kSeconds) {
          // r is the time left and d the last time step. It fires early when this step is nearer
          // to the due time than the next one would be: with d 16667, r 6000 fires because 6000 <
          // 10667, while r 9000 waits because 9000 is not below 7667.
          const int64_t r = s->m_period - s->m_elapsed, d = s->m_pending;
          fire = r <= d && r < d - r;
        }
        if (fire) s->Fire();
      }
    }
    // The callback may have destroyed the source, so it is looked up again before its children are
    // visited.
    if (!live(c)) continue;
    ProcessFiring(c);
    // Sources marked during their own callback are deleted here, once Fire has returned and the
    // children have been handled.
    removeIfMarked(c);
  }
}

// ---------------------------------------------------------------- stateful

void CStatefulTimeSource::SetStateRecursive(uint32_t state) {
  m_state = state;
  for (CTimeSource* c : m_children)
    if (IsStateful(c) || c->m_type == ts::kSelfDestructing) static_cast<CStatefulTimeSource*>(c)->SetStateRecursive(state);
}

void CStatefulTimeSource::Start() { SetStateRecursive(ts::kActive); }

// Only active sources become paused; initial and stopped ones keep their state, so Resume will not
// start them. The cast relies on children below a stateful source being configurable ones, the
// only kind TimeSource_Create makes.
void CStatefulTimeSource::Pause() {
  if (m_state == ts::kActive) m_state = ts::kPaused;
  for (CTimeSource* c : m_children) static_cast<CStatefulTimeSource*>(c)->Pause();
}

void CStatefulTimeSource::Resume() {
  if (m_state == ts::kPaused) m_state = ts::kActive;
  for (CTimeSource* c : m_children) static_cast<CStatefulTimeSource*>(c)->Resume();
}

// ---------------------------------------------------------------- configurable

CConfigurableTimeSource::~CConfigurableTimeSource() { ReleaseCallback(); }

// The collector roots are released before the values are freed, while the object pointers can
// still be read. Everything is left undefined or empty, so a second call releases nothing.
void CConfigurableTimeSource::ReleaseCallback() {
  KeepAlive(m_callback, false);
  RValue_Free(&m_callback);
  RValue_SetUndefined(&m_callback);
  for (RValue& a : m_arguments) {
    KeepAlive(a, false);
    RValue_Free(&a);
  }
  m_arguments.clear();
}

// Unlike the base class, asking a configurable source to destroy itself as its own child does
// nothing.
void CConfigurableTimeSource::DestroyChild(CTimeSource* child) {
  if (child == this) return;
  CTimeSource::DestroyChild(child);
}

void CConfigurableTimeSource::Tick(int64_t delta) {
  // The last step is kept for the early-firing test in ProcessFiring.
  m_pending = delta;
  // Time-based sources add microseconds, frame-based ones add 1 per tick. The children are ticked
  // even when this source is not active, as each has its own state.
  if (m_state == ts::kActive) m_elapsed += m_units == ts::kSeconds ? delta : 1;
  for (CTimeSource* c : m_children) c->Tick(delta);
}

CTimeSource* CConfigurableTimeSource::FindActive() {
  if (m_calling) return this;
  return CTimeSource::FindActive();
}

// The flag only asks for deletion; ProcessFiring carries it out.
void CConfigurableTimeSource::MarkForDestroy(bool recursive) {
  m_marked = true;
  if (recursive) CTimeSource::MarkForDestroy(true);
}

void CConfigurableTimeSource::Start() {
  // A finished source starts over. Its elapsed time was left equal to the period, so without the
  // reset it would fire at the next step. A source with repetitions left keeps its progress.
  if (m_remaining == 0) {
    m_remaining = m_repetitions;
    m_elapsed = 0;
  }
  CStatefulTimeSource::Start();
}

void CConfigurableTimeSource::Stop() {
  // A source that was never started, or has finished, is left as it is. Otherwise the progress in
  // the current period is lost, but the repetition counts stay.
  if (m_state != ts::kInitial && m_remaining != 0) {
    m_state = ts::kStopped;
    m_elapsed = 0;
  }
  for (CTimeSource* c : m_children) static_cast<CConfigurableTimeSource*>(c)->Stop();
}

void CConfigurableTimeSource::Reset() {
  // The initial state goes down the whole subtree, while the counters below are reset for this
  // source only.
  SetStateRecursive(ts::kInitial);
  m_remaining = m_repetitions;
  m_elapsed = 0;
  m_completed = 0;
}

// Checks everything before changing a member, so a false return leaves the earlier configuration
// intact. Odd periods only give a warning and are adjusted further down.
bool CConfigurableTimeSource::Configure(double period, int32_t units, const RValue* callback, const RValue* arguments,
                                        int64_t repetitions, int32_t expiry) {
  if (units != 0 && units != 1) {
    ZRError("Illegal time source unit type: %d", units);
    Console("Error: Time source units were invalid and so the period could not be validated.\n");
    return false;
  }
  if (units == 1 && period < 1) Console("Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
  else if (units == 1 && period != std::floor(period))
    Console("Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
  if (units == 0 && period < 1e-6)
    Console("Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
  const bool callable = callback != nullptr && RValue_IsCallable(callback);
  if (!callable) {
    ZRError("Time source callback must be a method or function");
    return false;
  }
  if (arguments != nullptr && arguments->kind != VALUE_ARRAY) {
    ZRError("Time source callback arguments must be an array");
    return false;
  }
  if (repetitions != -1 && repetitions < 1) {
    ZRError("Illegal time source repetition value: %d", static_cast<int32_t>(repetitions));
    return false;
  }
  if (expiry != 0 && expiry != 1) {
    ZRError("Illegal time source expiry type: %d", expiry);
    return false;
  }
  // Frames are cut to a whole number, seconds become whole microseconds: 2.7 frames give 2, and
  // 0.25 seconds give 250000.
  double p = units == 1 ? std::trunc(std::max(period, 1.0)) : std::trunc(std::max(period, 1e-6) * 1e6);
  // The limit is the largest double below 2^63; converting anything larger to int64_t would be
  // undefined. The negated test is what catches NaN, for which every comparison is false.
  if (!(p <= 9223372036854774784.0)) p = 9223372036854774784.0;  // NaN too
  m_period = static_cast<int64_t>(p);
  // Rounding in the multiplication could leave a value just under 1, which truncates to 0. Fire
  // takes a remainder by the period, so it must be at least 1.
  if (m_period < 1) m_period = 1;
  m_units = static_cast<uint32_t>(units);
  m_repetitions = repetitions;
  m_expiry = static_cast<uint32_t>(expiry);
  ReleaseCallback();
  RValue_Copy(&m_callback, callback);
  KeepAlive(m_callback, true);
  if (arguments != nullptr && arguments->pRefArray != nullptr) {
    const RefCountedArray* a = arguments->pRefArray;
    // The arguments are copied out of the script's array, so replacing an element there later does
    // not change what the callback receives.
    m_arguments.resize(static_cast<size_t>(std::max(a->length, 0)));
    for (int32_t i = 0; i < a->length; ++i) {
      RValue_SetUndefined(&m_arguments[static_cast<size_t>(i)]);
      RValue_Copy(&m_arguments[static_cast<size_t>(i)], &a->items[i]);
      KeepAlive(m_arguments[static_cast<size_t>(i)], true);
    }
  }
  // A new configuration also puts the children back to the initial state, so the source must be
  // started again.
  SetStateRecursive(ts::kInitial);
  m_elapsed = 0;
  m_completed = 0;
  m_remaining = repetitions;
  return true;
}

void CConfigurableTimeSource::Fire() {
  ++m_completed;
  // Endless sources hold -1 and are not counted down, so they never reach the finishing branch.
  if (m_remaining > 0) --m_remaining;
  if (m_remaining == 0) {
    if (m_type == ts::kSelfDestructing) m_marked = true;
    else m_state = ts::kStopped;
    // Makes the time remaining of a finished source read 0.
    m_elapsed = m_period;
  } else if (m_elapsed < m_period) {
    // Fired early, so the shortfall is carried as a negative value: period 500000 at elapsed
    // 494000 leaves -6000, and the next firing is due after 506000. This keeps the beat from
    // drifting.
    m_elapsed -= m_period;
  } else {
    // Fired late, so the excess is kept but whole missed periods are dropped: elapsed 1200000 with
    // period 500000 leaves 200000 and fires once, not twice.
    m_elapsed %= m_period;
  }
  // While this is set, a destroy request marks the source instead of deleting it under the running
  // callback. Counters and state are already updated, so a callback that resets its own source is
  // not overwritten afterwards.
  m_calling = true;
  std::vector<RValue*> args;
  args.reserve(m_arguments.size());
  for (RValue& a : m_arguments) args.push_back(&a);
  RValue result;
  RValue_SetUndefined(&result);
  auto* scope = reinterpret_cast<CInstance*>(g_GlobalStruct);
  const RValue callback = m_callback;  // the call may reconfigure this source
  ZRKVL_CallMethod(scope, scope, &result, static_cast<int32_t>(args.size()), &callback, args.data());
  RValue_Free(&result);
  m_calling = false;
}

void CSelfDestructingTimeSource::Fire() { CConfigurableTimeSource::Fire(); }

// ---------------------------------------------------------------- the table

void TimeSource_Init() {
  // Makes repeated calls harmless, which is why many entry points call this first.
  if (g_global != nullptr) return;
  g_global = new CTimeSource(ts::kPlain, ts::kGlobalId);
  g_game = new CStatefulTimeSource(ts::kStateful, ts::kGameId);
  g_game->m_state = ts::kActive;
  // This root is not entered in g_table, so the functions that look ids up there cannot reach it.
  g_callLater = new CTimeSource(ts::kPlain, ts::kCallLaterId);
  g_table[ts::kGlobalId] = g_global;
  g_table[ts::kGameId] = g_game;
  g_nextId = 3;
}

void TimeSource_DestroyAll() {
  if (g_global == nullptr) return;
  // Empties the roots but keeps them and the id counter, so ids handed out earlier are not given
  // to new sources.
  g_global->DestroyChild(g_global);
  g_game->DestroyChild(g_game);
  g_callLater->DestroyChild(g_callLater);
}

void TimeSource_Shutdown() {
  delete g_global;
  delete g_game;
  delete g_callLater;
  // Null pointers let the next TimeSource_Init build fresh roots.
  g_global = g_callLater = nullptr;
  g_game = nullptr;
  g_table.clear();
}

CTimeSource* TimeSource_Root(uint32_t id) {
  TimeSource_Init();
  return id == ts::kGlobalId ? g_global : id == ts::kGameId ? static_cast<CTimeSource*>(g_game) : g_callLater;
}

CTimeSource* TimeSource_Find(int32_t id) {
  // Without this test, -1 would be converted to 4294967295 and looked up as an id.
  if (id < 0) return nullptr;
  auto it = g_table.find(static_cast<uint32_t>(id));
  return it == g_table.end() ? nullptr : it->second;
}

bool TimeSource_Exists(int32_t id) { return TimeSource_Find(id) != nullptr; }

int32_t TimeSource_Create(int32_t parentId, double period, int32_t units, const RValue* callback,
                          const RValue* arguments, int64_t repetitions, int32_t expiry) {
  TimeSource_Init();
  CTimeSource* parent = TimeSource_Find(parentId);
  if (parent == nullptr) {
    Missing(parentId);
    return -1;
  }
  // Owned until it is in the tree: a configuration error may leave by an exception.
  auto made = std::make_unique<CConfigurableTimeSource>(ts::kConfigurable, g_nextId, parent);
  // On failure the unfinished source is freed on return, and neither the parent nor the table has
  // seen it.
  if (!made->Configure(period, units, callback, arguments, repetitions, expiry)) return -1;
  CConfigurableTimeSource* s = made.release();
  ++g_nextId;
  parent->m_children.push_back(s);
  g_table[s->m_id] = s;
  return static_cast<int32_t>(s->m_id);
}

int32_t TimeSource_CallLater(double period, int32_t units, const RValue* callback, bool repeat) {
  TimeSource_Init();
  auto made = std::make_unique<CSelfDestructingTimeSource>(ts::kSelfDestructing, g_nextId, g_callLater);
  // -1 repetitions repeats until cancelled; 1 makes the source mark itself after its single
  // firing.
  if (!made->Configure(period, units, callback, nullptr, repeat ? -1 : 1, ts::kAfter)) {
    Console("Error: Failed to create the time source\n");
    return -1;
  }
  CSelfDestructingTimeSource* s = made.release();
  ++g_nextId;
  // Started at once, unlike a created source, which waits for time_source_start.
  s->Start();
  g_callLater->m_children.push_back(s);
  return static_cast<int32_t>(s->m_id);
}

namespace {

// Expects a configurable source. During its callback it is only marked, and the firing loop
// deletes it later.
void DestroyOne(CTimeSource* s) {
  auto* c = static_cast<CConfigurableTimeSource*>(s);
  if (c->m_calling) c->MarkForDestroy(false);
  else c->GetParent()->DestroyChild(c);
}

}  // namespace

void TimeSource_Destroy(int32_t id) {
  CTimeSource* s = TimeSource_Find(id);
  if (s == nullptr) return Missing(id);
  if (!IsConfigurable(s)) return Console("Error: Cannot destroy a built-in time source\n");
  if (!s->m_children.empty())
    return Console("Error: Cannot destroy the time source (index %d) until its children have been destroyed\n", id);
  // The id goes at once, even if the deletion is put off, so lookups fail from here on.
  g_table.erase(s->m_id);
  DestroyOne(s);
}

void TimeSource_DestroyTree(int32_t id) {
  CTimeSource* s = TimeSource_Find(id);
  if (s == nullptr) return Missing(id);
  ForgetIds(s);
  // One running callback anywhere below is enough to put off the whole subtree; otherwise a source
  // would be deleted while its code runs.
  if (s->FindActive() != nullptr) {
    s->MarkForDestroy(true);
    return;
  }
  s->GetParent()->DestroyChild(s);
}

void TimeSource_Cancel(int32_t id) {
  TimeSource_Init();
  // Walks the call-later tree because its sources are not in g_table. A one-shot call that has
  // already fired is gone and is reported as missing.
  CTimeSource* s = id >= 0 ? g_callLater->FindById(static_cast<uint32_t>(id)) : nullptr;
  if (s == nullptr) return Missing(id);
  if (!IsConfigurable(s)) return Console("Error: Cannot destroy a built-in time source\n");
  DestroyOne(s);
}

namespace {

// A built-in source gives null without a message, an unknown id gives null with one. The getters
// below turn both into -1.
CConfigurableTimeSource* Configurable(int32_t id) {
  CTimeSource* s = TimeSource_Find(id);
  if (s == nullptr) {
    Missing(id);
    return nullptr;
  }
  return IsConfigurable(s) ? static_cast<CConfigurableTimeSource*>(s) : nullptr;
}

double Units(const CConfigurableTimeSource* s, int64_t v) {
  return s->m_units == ts::kSeconds ? static_cast<double>(v) / 1e6 : static_cast<double>(v);
}

}  // namespace

double TimeSource_GetPeriod(int32_t id) {
  const CConfigurableTimeSource* s = Configurable(id);
  return s != nullptr ? Units(s, s->m_period) : -1;
}
int64_t TimeSource_GetRepsCompleted(int32_t id) {
  const CConfigurableTimeSource* s = Configurable(id);
  return s != nullptr ? s->m_completed : -1;
}
int64_t TimeSource_GetRepsRemaining(int32_t id) {
  const CConfigurableTimeSource* s = Configurable(id);
  return s != nullptr ? s->m_remaining : -1;
}
double TimeSource_GetTimeRemaining(int32_t id) {
  const CConfigurableTimeSource* s = Configurable(id);
  // Elapsed time may pass the period, so the result is held at 0. Period 500000 with 200000
  // elapsed gives 0.3 seconds. After an early firing it can exceed the period for a while.
  return s != nullptr ? Units(s, std::max<int64_t>(s->m_period - s->m_elapsed, 0)) : -1;
}
int32_t TimeSource_GetUnits(int32_t id) {
  const CConfigurableTimeSource* s = Configurable(id);
  return s != nullptr ? static_cast<int32_t>(s->m_units) : -1;
}
int32_t TimeSource_GetParent(int32_t id) {
  CConfigurableTimeSource* s = Configurable(id);
  return s != nullptr ? static_cast<int32_t>(s->m_parent->m_id) : -1;
}
int32_t TimeSource_GetState(int32_t id) {
  CTimeSource* s = TimeSource_Find(id);
  if (s == nullptr) {
    Missing(id);
    return -1;
  }
  // The game root has a state to report; the plain global root gives -1.
  return IsStateful(s) ? static_cast<int32_t>(static_cast<CStatefulTimeSource*>(s)->m_state) : -1;
}
bool TimeSource_GetChildren(int32_t id, std::vector<int32_t>* out) {
  CTimeSource* s = TimeSource_Find(id);
  if (s == nullptr) {
    Missing(id);
    return false;
  }
  for (CTimeSource* c : s->m_children) out->push_back(static_cast<int32_t>(c->m_id));
  return true;
}

namespace {

// Lets the game root through as well, so a script can pause everything beneath it at once.
CStatefulTimeSource* StateChange(int32_t id) {
  CTimeSource* s = TimeSource_Find(id);
  if (s == nullptr) {
    Missing(id);
    return nullptr;
  }
  if (!IsStateful(s)) {
    Console("Error: Cannot change the state of a stateless built-in time source\n");
    return nullptr;
  }
  return static_cast<CStatefulTimeSource*>(s);
}

// Stricter than StateChange: the game root has no period or repetitions, so it is refused with the
// caller's message.
CConfigurableTimeSource* Resettable(int32_t id, const char* refusal) {
  CTimeSource* s = TimeSource_Find(id);
  if (s == nullptr) {
    Missing(id);
    return nullptr;
  }
  if (!IsConfigurable(s)) {
    Console(refusal);
    return nullptr;
  }
  return static_cast<CConfigurableTimeSource*>(s);
}

}  // namespace

void TimeSource_Start(int32_t id) {
  if (CStatefulTimeSource* s = StateChange(id)) s->Start();
}
void TimeSource_Pause(int32_t id) {
  if (CStatefulTimeSource* s = StateChange(id)) s->Pause();
}
void TimeSource_Resume(int32_t id) {
  if (CStatefulTimeSource* s = StateChange(id)) s->Resume();
}
void TimeSource_Stop(int32_t id) {
  if (CConfigurableTimeSource* s = Resettable(id, "Error: Cannot stop a built-in time source\n")) s->Stop();
}
void TimeSource_Reset(int32_t id) {
  if (CConfigurableTimeSource* s = Resettable(id, "Error: Cannot reset a built-in time source\n")) s->Reset();
}
void TimeSource_Reconfigure(int32_t id, double period, int32_t units, const RValue* callback, const RValue* arguments,
                            int64_t repetitions, int32_t expiry) {
  if (CConfigurableTimeSource* s = Resettable(id, "Error: Cannot reset a built-in time source\n"))
    s->Configure(period, units, callback, arguments, repetitions, expiry);
}

int32_t TimeSource_Count() {
  TimeSource_Init();
  // The 2 stands for the global and game roots in the table. Two created sources and one pending
  // call give 1 + 4 - 2 = 3.
  return static_cast<int32_t>(g_callLater->m_children.size() + g_table.size()) - 2;
}

// Feeds real time to the global and call-later roots only. Call it before TimeSource_StepAll,
// which passes the stored time on to the children.
void TimeSource_TickRoots(int64_t realMicros) {
  TimeSource_Init();
  g_global->Tick(realMicros);
  g_callLater->Tick(realMicros);
}

void TimeSource_StepAll(int64_t frameMicros) {
  TimeSource_Init();
  g_global->TickChildren();
  g_callLater->TickChildren();
  g_game->Tick(frameMicros);
  g_game->TickChildren();
  // Firing begins only when every tree has its time, so a source started by a callback does not
  // receive time from the step in progress.
  CTimeSource::ProcessFiring(g_global);
  CTimeSource::ProcessFiring(g_callLater);
  CTimeSource::ProcessFiring(g_game);
}

// 120 beats per minute give 0.5 seconds. Zero, negative and NaN input fail the test and give
// infinity, which avoids a division by zero.
double Time_BpmToSeconds(double bpm) { return bpm > 0 ? 60.0 / bpm : std::numeric_limits<double>::infinity(); }
double Time_SecondsToBpm(double seconds) {
  return seconds > 0 ? 60.0 / seconds : std::numeric_limits<double>::infinity();
}
