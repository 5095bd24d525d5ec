// Time sources: trees of sources that call a script function after a period,
// once or repeatedly, counted in seconds or in steps. Three built-in roots pass
// time down: the global source (real time), the game source (game time, which can
// be paused as a whole) and the call-later root (real time; call_later's sources).
// Time reaches them only through TimeSource_TickRoots and TimeSource_StepAll, so
// a test drives them with any clock it likes.
#pragma once

#include <cstdint>
#include <vector>

#include "DU_Vodire/Platform/RValue.h"

namespace ts {
constexpr uint32_t kPlain = 0, kStateful = 1, kConfigurable = 2, kSelfDestructing = 3;
constexpr uint32_t kInitial = 0, kActive = 1, kPaused = 2, kStopped = 3;
constexpr uint32_t kSeconds = 0, kFrames = 1;
constexpr uint32_t kNearest = 0, kAfter = 1;
constexpr uint32_t kGlobalId = 0, kGameId = 1, kCallLaterId = 2;
}  // namespace ts

class CTimeSource {
 public:
  CTimeSource(uint32_t type, uint32_t id) : m_type(type), m_id(id) {}
  virtual ~CTimeSource();
  virtual void DestroyChild(CTimeSource* child);
  virtual CTimeSource* GetParent() { return this; }
  virtual void Tick(int64_t delta) { m_pending += delta; }
  virtual CTimeSource* FindActive();
  virtual void MarkForDestroy(bool recursive);

  void TickChildren();
  static void ProcessFiring(CTimeSource* parent);
  CTimeSource* FindById(uint32_t id);

  int64_t m_pending = 0;
  std::vector<CTimeSource*> m_children;
  uint32_t m_type;
  uint32_t m_id;
};

class CStatefulTimeSource : public CTimeSource {
 public:
  CStatefulTimeSource(uint32_t type, uint32_t id) : CTimeSource(type, id) {}
  virtual void Start();
  void SetStateRecursive(uint32_t state);
  void Pause();
  void Resume();
  uint32_t m_state = ts::kInitial;
};

class CConfigurableTimeSource : public CStatefulTimeSource {
 public:
  CConfigurableTimeSource(uint32_t type, uint32_t id, CTimeSource* parent)
      : CStatefulTimeSource(type, id), m_parent(parent) {}
  ~CConfigurableTimeSource() override;
  void DestroyChild(CTimeSource* child) override;
  CTimeSource* GetParent() override { return m_parent; }
  void Tick(int64_t delta) override;
  CTimeSource* FindActive() override;
  void MarkForDestroy(bool recursive) override;
  void Start() override;
  virtual void Fire();
  // False when a script error stopped it (the source keeps its old settings then).
  bool Configure(double period, int32_t units, const RValue* callback, const RValue* arguments, int64_t repetitions,
                 int32_t expiry);
  void Stop();
  void Reset();

  int64_t m_elapsed = 0;
  int64_t m_period = 1;
  bool m_marked = false;
  CTimeSource* m_parent;
  RValue m_callback{};
  std::vector<RValue> m_arguments;
  uint32_t m_units = ts::kSeconds;
  int64_t m_repetitions = 1;
  int64_t m_remaining = 1;
  int64_t m_completed = 0;
  uint32_t m_expiry = ts::kAfter;
  bool m_calling = false;

 private:
  void ReleaseCallback();
};

class CSelfDestructingTimeSource : public CConfigurableTimeSource {
 public:
  using CConfigurableTimeSource::CConfigurableTimeSource;
  void Fire() override;
};

// Makes the three roots (at program start; again after TimeSource_Shutdown).
void TimeSource_Init();
// Deletes every source below the roots (game end and restart).
void TimeSource_DestroyAll();
// Deletes everything, roots included (tests and shutdown).
void TimeSource_Shutdown();

CTimeSource* TimeSource_Find(int32_t id);
bool TimeSource_Exists(int32_t id);
CTimeSource* TimeSource_Root(uint32_t id);
int32_t TimeSource_Create(int32_t parent, double period, int32_t units, const RValue* callback, const RValue* arguments,
                          int64_t repetitions, int32_t expiry);
int32_t TimeSource_CallLater(double period, int32_t units, const RValue* callback, bool repeat);
void TimeSource_Cancel(int32_t id);
void TimeSource_Destroy(int32_t id);
void TimeSource_DestroyTree(int32_t id);
double TimeSource_GetPeriod(int32_t id);
int64_t TimeSource_GetRepsCompleted(int32_t id);
int64_t TimeSource_GetRepsRemaining(int32_t id);
double TimeSource_GetTimeRemaining(int32_t id);
int32_t TimeSource_GetUnits(int32_t id);
int32_t TimeSource_GetParent(int32_t id);
int32_t TimeSource_GetState(int32_t id);
bool TimeSource_GetChildren(int32_t id, std::vector<int32_t>* out);
void TimeSource_Start(int32_t id);
void TimeSource_Pause(int32_t id);
void TimeSource_Resume(int32_t id);
void TimeSource_Stop(int32_t id);
void TimeSource_Reset(int32_t id);
void TimeSource_Reconfigure(int32_t id, double period, int32_t units, const RValue* callback, const RValue* arguments,
                            int64_t repetitions, int32_t expiry);
int32_t TimeSource_Count();

// The main loop, on every pass: the real microseconds since the previous pass
// to the global source and the call-later root.
void TimeSource_TickRoots(int64_t realMicros);
// The time-source phase of the game step: the frame's measured time to the game source, then firing.
void TimeSource_StepAll(int64_t frameMicros);

double Time_BpmToSeconds(double bpm);
double Time_SecondsToBpm(double seconds);
// The time family's built-ins.
void Time_InitFunctions();
