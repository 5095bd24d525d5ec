// Time lines: moments, the table, the TMLN reader and the time-line phase.
#include "DU_Vodire/Files/TimeLine/TimeLine.h"

#include <algorithm>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/TimeLine/TimeLine_Data.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

namespace {

// Owns the time lines and runs their moments. Slot i of g_timelines and of g_names belong
// together, so both vectors grow and empty together, and a null pointer marks an unused index.
// Each CTimeLine keeps its moments sorted by time with no time twice, which the binary searches
// depend on. TimeLine_StepAll turns an instance's position and speed into a range of moment
// indices and hands each to TimeLine_PerformMoment, which looks everything up again because a
// moment's code can change the table.
std::vector<CTimeLine*> g_timelines;
std::vector<std::string> g_names;

}  // namespace

// ---------------------------------------------------------------- moments

CTimeLine::~CTimeLine() { Clear(); }

// Frees the action but leaves the moment usable: the null pointer and undefined callable let
// Insert hand the same entry out again.
void CTimeLine::Release(TimeLineMoment& m) {
  delete m.code;
  m.code = nullptr;
  RValue_Free(&m.callable);
  RValue_SetUndefined(&m.callable);
}

int32_t CTimeLine::GetTime(int32_t index) const {
  if (index < 0 || index >= Count()) return 0;
  return m_moments[static_cast<size_t>(index)].time;
}

int32_t CTimeLine::Find(int32_t time) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (m_moments[static_cast<size_t>(i)].time == time) return i;
  return -1;
}

int32_t CTimeLine::FirstAtOrAfter(double position) const {
  auto it = std::lower_bound(m_moments.begin(), m_moments.end(), position,
                             [](const TimeLineMoment& m, double p) { return static_cast<double>(m.time) < p; });
  return static_cast<int32_t>(it - m_moments.begin());
}

// Steps back one from the first later moment. With moments at 0, 10 and 20, position 10 gives 1,
// 9.5 gives 0 and -1 gives -1.
int32_t CTimeLine::LastAtOrBefore(double position) const {
  auto it = std::upper_bound(m_moments.begin(), m_moments.end(), position,
                             [](double p, const TimeLineMoment& m) { return p < static_cast<double>(m.time); });
  return static_cast<int32_t>(it - m_moments.begin()) - 1;
}

// Returns the moment at that time with its action emptied, making it at its sorted place if
// needed. codeIndex is not reset on reuse, so each caller sets it. The reference lasts only until
// the vector changes again.
TimeLineMoment& CTimeLine::Insert(int32_t time) {
  const int32_t at = FirstAtOrAfter(time);
  if (at < Count() && m_moments[static_cast<size_t>(at)].time == time) {
    Release(m_moments[static_cast<size_t>(at)]);
    return m_moments[static_cast<size_t>(at)];
  }
  TimeLineMoment m;
  m.time = time;
  RValue_SetUndefined(&m.callable);
  return *m_moments.insert(m_moments.begin() + at, m);
}

void CTimeLine::AddCode(int32_t time, int32_t codeIndex) {
  TimeLineMoment& m = Insert(time);
  m.codeIndex = codeIndex;
  // A negative index still leaves a moment without an action; it runs nothing but counts as a
  // moment, also when the loop looks for the last time.
  m.code = codeIndex >= 0 ? new CCode(static_cast<uint32_t>(codeIndex), 0) : nullptr;
}

void CTimeLine::AddScript(int32_t time, const RValue& callable) {
  TimeLineMoment& m = Insert(time);
  m.codeIndex = -1;
  RValue_Copy(&m.callable, &callable);
  // Registers the callable's object with the collector as global, as the moment's own reference
  // sits in a plain vector.
  if (m.callable.kind == VALUE_OBJECT && m.callable.pObj != nullptr) GC_AddGlobalObject(m.callable.pObj);
}

void CTimeLine::Clear() {
  for (TimeLineMoment& m : m_moments) {
    // Must come before Release, which sets the callable to undefined and so loses the object to
    // unregister.
    if (m.callable.kind == VALUE_OBJECT && m.callable.pObj != nullptr) GC_RemoveGlobalObject(m.callable.pObj);
    Release(m);
  }
  m_moments.clear();
}

void CTimeLine::ClearMoment(int32_t time) {
  const int32_t i = Find(time);
  if (i < 0) return;
  TimeLineMoment& m = m_moments[static_cast<size_t>(i)];
  if (m.callable.kind == VALUE_OBJECT && m.callable.pObj != nullptr) GC_RemoveGlobalObject(m.callable.pObj);
  Release(m);
  m_moments.erase(m_moments.begin() + i);
}

// ---------------------------------------------------------------- the table

void TimeLine_Init() { TimeLine_FreeAll(); }

void TimeLine_FreeAll() {
  for (CTimeLine* t : g_timelines) delete t;
  g_timelines.clear();
  g_names.clear();
}

bool TimeLine_Load(const GameDataChunk& chunk, std::string* error) {
  std::vector<TimeLineRecord> records;
  // The chunk is read in full before the old table is freed, so bad data leaves the existing time
  // lines in place.
  if (!TimeLineData_ReadChunk(chunk, &records, error)) return false;
  TimeLine_FreeAll();
  g_timelines.assign(records.size(), nullptr);
  g_names.assign(records.size(), std::string());
  for (size_t i = 0; i < records.size(); ++i) {
    // An absent record keeps its null slot, so that later indices still match the chunk.
    if (!records[i].present) continue;
    auto* t = new CTimeLine();
    // AddCode sorts the stored moments, and when a time occurs twice the later record replaces the
    // earlier.
    for (const TimeLineMomentRecord& m : records[i].moments) t->AddCode(m.time, m.codeIndex);
    g_timelines[i] = t;
    g_names[i] = records[i].name;
  }
  return true;
}

int32_t TimeLine_Add() {
  const size_t index = g_timelines.size();
  g_timelines.push_back(new CTimeLine());
  // The index counts deleted slots too, so it is never one used before in this table: with 3 slots
  // the name is "__newtimeline3".
  g_names.push_back("__newtimeline" + std::to_string(index));
  return static_cast<int32_t>(index);
}

bool TimeLine_Delete(int32_t index) {
  CTimeLine* t = TimeLine_Get(index);
  if (t == nullptr) return false;
  // The slot stays (empty): instances running a later time line keep their index.
  delete t;
  g_timelines[static_cast<size_t>(index)] = nullptr;
  g_names[static_cast<size_t>(index)].clear();
  return true;
}

CTimeLine* TimeLine_Get(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_timelines.size()) return nullptr;
  return g_timelines[static_cast<size_t>(index)];
}
bool TimeLine_Exists(int32_t index) { return TimeLine_Get(index) != nullptr; }
int32_t TimeLine_GetCount() { return static_cast<int32_t>(g_timelines.size()); }
const char* TimeLine_GetName(int32_t index) {
  return TimeLine_Get(index) != nullptr ? g_names[static_cast<size_t>(index)].c_str() : "<undefined>";
}
int32_t TimeLine_FindByName(const char* name) {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < g_timelines.size(); ++i)
    if (g_timelines[i] != nullptr && g_names[i] == name) return static_cast<int32_t>(i);
  return -1;
}
void TimeLine_GetAssetIds(std::vector<int32_t>* out) {
  for (size_t i = 0; i < g_timelines.size(); ++i)
    if (g_timelines[i] != nullptr) out->push_back(static_cast<int32_t>(i));
}
// Skips empty slots, unlike TimeLine_GetCount, which gives the table's size and so the upper limit
// for an index.
int32_t TimeLine_CountExisting() {
  int32_t n = 0;
  for (const CTimeLine* t : g_timelines) n += t != nullptr ? 1 : 0;
  return n;
}

// ---------------------------------------------------------------- running

void TimeLine_PerformMoment(CInstance* instance, int32_t timeline, int32_t moment) {
  CTimeLine* t = TimeLine_Get(timeline);
  if (t == nullptr || moment < 0 || moment >= t->Count()) return;
  // With a room code set nothing runs. TimeLine_StepAll still goes through the rest of its range
  // and moves the position.
  if (g_RunState.roomCode != kRoomCodeNone) return;
  // The event number a moment reads is its time.
  EventScope scope(kEventTimeLine, t->GetTime(moment), timeline);
  const TimeLineMoment& m = t->Moment(moment);
  // A callable takes precedence; event code is used only when there is none.
  if (m.callable.kind != VALUE_UNDEFINED) {
    // A copy: the moment may remove itself while it runs.
    RValue callee;
    RValue_SetUndefined(&callee);
    RValue_Copy(&callee, &m.callable);
    RValue result;
    RValue_SetUndefined(&result);
    ZRKVL_CallMethod(instance, instance, &result, 0, &callee, nullptr);
    RValue_Free(&result);
    RValue_Free(&callee);
    return;
  }
  if (m.code != nullptr) Code_ExecuteReporting(instance, instance, m.code, nullptr, 0);
}

bool g_TimeLineRunningAtStepStart = false;

void TimeLine_StepAll() {
  CRoom* room = World_CurrentRoom();
  if (room == nullptr || !g_TimeLineRunningAtStepStart) return;
  // c is the number before the increment, so an instance stamped with the new g_EventPass value
  // during this loop fails the test below and is passed over.
  const uint64_t c = g_EventPass++;
  for (CInstance* i = room->m_active.m_first; i != nullptr;) {
    // Read before any moment runs, since the code run for i may change its list links.
    CInstance* next = i->m_roomNext;
    InstancePathState* s = i->m_pathState;
    if (Instance_IsLive(i) && i->m_eventPassStamp <= c && i->HasFlag(INSTANCE_FLAG_TIMELINE_RUNNING) &&
        s != nullptr && s->timelineIndex >= 0) {
      const int32_t index = s->timelineIndex;
      CTimeLine* t = TimeLine_Get(index);
      if (t != nullptr && t->Count() > 0) {
        // Copies from before the moments run: code that changes the speed takes effect from the
        // next step.
        const float p = s->timelinePosition, v = s->timelineSpeed, q = s->timelineBookkeeping;
        // At speed 0 the moments from the previous position up to, but not including, the current
        // one run. Once the bookkeeping below equals the position, the range is empty and nothing
        // repeats.
        if (v == 0.0f) {
          const int32_t end = t->FirstAtOrAfter(p);
          for (int32_t k = t->FirstAtOrAfter(q); k < end && TimeLine_Get(index) == t && k < t->Count(); ++k)
            TimeLine_PerformMoment(i, index, k);
        } else if (v > 0.0f) {
          const int32_t end = t->FirstAtOrAfter(static_cast<double>(p) + v);
          // Covers p up to but not including p + v: from 4 at speed 2, moments at 4 and 5 run and
          // 6 waits for the next step. The time line and its count are tested on each turn because
          // a moment may delete the time line or shorten it.
          for (int32_t k = t->FirstAtOrAfter(p); k < end && TimeLine_Get(index) == t && k < t->Count(); ++k)
            TimeLine_PerformMoment(i, index, k);
        } else {
          const int32_t end = t->LastAtOrBefore(static_cast<double>(p) + v);
          // The mirror image, in falling order: from 5 at speed -2, moments at 5 and 4 run and 3
          // waits for the next step.
          for (int32_t k = t->LastAtOrBefore(p); k > end && TimeLine_Get(index) == t && k < t->Count(); --k)
            TimeLine_PerformMoment(i, index, k);
        }
        // Advances only when no moment moved the position; a jump made by a moment's code stands.
        if (s->timelinePosition == p) s->timelinePosition = p + v;
        s->timelineBookkeeping = p;
        CTimeLine* now = TimeLine_Get(index);
        // Looked up afresh because the moments may have deleted or emptied the time line.
        if (i->HasFlag(INSTANCE_FLAG_TIMELINE_LOOP) && now != nullptr && now->Count() > 0) {
          const float last = static_cast<float>(now->GetTime(now->Count() - 1));
          // The position must pass the last moment, not just reach it, or that moment would be
          // skipped. With the last at 10 and speed 1, the step from 10 runs it, reaches 11 and
          // wraps to 0.
          if (v >= 0.0f && s->timelinePosition > last) s->timelinePosition = 0.0f;
          else if (v < 0.0f && s->timelinePosition < 0.0f) s->timelinePosition = last;
        }
      }
    }
    i = next;
  }
}
