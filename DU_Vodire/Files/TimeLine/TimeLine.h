// Time lines: lists of moments at whole step counts, each running event code or
// a script function, and the time-line phase of the game step that runs the
// moments an instance's time-line position passes. The table keeps a deleted time
// line's slot empty, so instances running a later time line keep running it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Runner/GameDataView.h"
#include "DU_Vodire/Platform/RValue.h"

struct CInstance;
struct CCode;

// One moment's action: event code of the game data, or a callable value
// (a method or a script function) added at run time.
struct TimeLineMoment {
  int32_t time = 0;
  CCode* code = nullptr;
  int32_t codeIndex = -1;
  RValue callable{};  // undefined unless a script or method was added
};

class CTimeLine {
 public:
  CTimeLine() = default;
  ~CTimeLine();
  CTimeLine(const CTimeLine&) = delete;
  CTimeLine& operator=(const CTimeLine&) = delete;

  int32_t Count() const { return static_cast<int32_t>(m_moments.size()); }
  int32_t GetTime(int32_t index) const;  // 0 out of range
  int32_t Find(int32_t time) const;       // -1 when no moment lies at exactly that time
  int32_t FirstAtOrAfter(double position) const;  // Count() when none
  int32_t LastAtOrBefore(double position) const;  // -1 when none
  void AddCode(int32_t time, int32_t codeIndex);
  // Adds (or replaces the action of) the moment at that time: the callable value is copied.
  void AddScript(int32_t time, const RValue& callable);
  void Clear();
  void ClearMoment(int32_t time);
  const TimeLineMoment& Moment(int32_t index) const { return m_moments[static_cast<size_t>(index)]; }

 private:
  TimeLineMoment& Insert(int32_t time);
  static void Release(TimeLineMoment& m);
  std::vector<TimeLineMoment> m_moments;
};

void TimeLine_Init();
void TimeLine_FreeAll();
bool TimeLine_Load(const GameDataChunk& chunk, std::string* error);
int32_t TimeLine_Add();
bool TimeLine_Delete(int32_t index);
CTimeLine* TimeLine_Get(int32_t index);
bool TimeLine_Exists(int32_t index);
int32_t TimeLine_GetCount();
const char* TimeLine_GetName(int32_t index);
int32_t TimeLine_FindByName(const char* name);
void TimeLine_GetAssetIds(std::vector<int32_t>* out);
int32_t TimeLine_CountExisting();

// Runs one moment on an instance (self and other), with the current event type 100000.
void TimeLine_PerformMoment(CInstance* instance, int32_t timeline, int32_t moment);
// Whether any instance of the room's active list had its time line running
// when the step began (the step's first phase notes it): only then does the
// time-line phase run.
extern bool g_TimeLineRunningAtStepStart;
// The time-line phase of the game step.
void TimeLine_StepAll();

// The time-line built-ins of the resource family.
void TimeLine_RegisterFunctions();
