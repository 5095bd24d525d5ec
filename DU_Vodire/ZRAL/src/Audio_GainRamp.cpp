// Gain ramps: values that move linearly to a target over real time, advanced
// once per library tick while they are on the running list.
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"

#include <algorithm>
#include <forward_list>

namespace zral {
namespace {
std::forward_list<GainRamp*> g_running;  // newest first
}

GainRamp::~GainRamp() { Unlist(); }

void GainRamp::Unlist() { g_running.remove(this); }

void GainRamp::SetTarget(float target, int64_t ms) {
  Unlist();
  m_target = target;
  int64_t now = Now();
  if (ms < 1) {
    m_current = target;
    m_endTime = now;
    return;
  }
  m_start = m_current;
  m_delta = target - m_start;
  m_startTime = now;
  m_endTime = now + ms * 1000000;
  m_inverseDuration = 1.0f / float(ms * 1000000);
  g_running.push_front(this);
}

bool GainRamp::Update() {
  int64_t now = Now();
  if (now < m_endTime) {
    float f = std::clamp(float(now - m_startTime) * m_inverseDuration, 0.0f, 1.0f);
    m_current = f * m_delta + m_start;
    return true;
  }
  m_current = m_target;
  return false;
}

void GainRamps_UpdateAll() {
  g_running.remove_if([](GainRamp* r) { return !r->Update(); });
}

size_t GainRamps_RunningCount() { return size_t(std::distance(g_running.begin(), g_running.end())); }

}  // namespace zral
