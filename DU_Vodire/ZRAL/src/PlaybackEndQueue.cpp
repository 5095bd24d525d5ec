// Playback-end notifications: started sounds post an item under their source's
// name, a stop or the mixer's end makes one ready, the tick moves ready items to
// the output in the order they became ready.
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"

#include <algorithm>

namespace zral {

// Each source name has a queue of posted items and a count of how many of them are ready. The
// ready list holds a name once per ready item, so draining takes one item from the front of that
// name's queue for each entry. Posting must come first, because a stop or end that finds no
// unready item is dropped.
PlaybackEndQueue* g_playbackEnd = nullptr;

void PlaybackEndQueue::Post(int32_t voiceIndex, uint32_t instanceId, uint32_t assetId) {
  if (voiceIndex < 0 || size_t(voiceIndex) >= g_sourceNames.size()) return;
  ScopedLock lock(m_mutex);
  m_pending[g_sourceNames[voiceIndex]].items.push_back({instanceId, assetId, 0});
}

void PlaybackEndQueue::MarkStopped(int32_t voiceIndex) {
  if (voiceIndex < 0 || size_t(voiceIndex) >= g_sourceNames.size()) return;
  ScopedLock lock(m_mutex);
  uint32_t name = g_sourceNames[voiceIndex];
  auto it = m_pending.find(name);
  if (it == m_pending.end()) return;
  Pending& p = it->second;
  // Keeps ready at or below the item count, so a source that is stopped and then also reported as
  // ended gives one notice: with one item, the second call sees 1 < 1 and does nothing.
  if (p.ready < p.items.size()) {
    p.items.back().wasStopped = 1;
    p.ready++;
    m_ready.push_back(name);
  }
}

void PlaybackEndQueue::ScheduleEnded(std::vector<uint32_t>& names) {
  if (names.empty()) return;
  {
    ScopedLock lock(m_mutex);
    for (uint32_t name : names) {
      Pending& p = m_pending[name];
      if (p.ready < p.items.size()) {
        p.ready++;
        m_ready.push_back(name);
      }
    }
  }
  // Emptied so that the caller can refill the vector without reporting these names twice.
  names.clear();
}

void PlaybackEndQueue::Drain() {
  ScopedLock lock(m_mutex);
  for (uint32_t name : m_ready) {
    Pending& p = m_pending[name];
    if (p.items.empty()) continue;
    m_output.push_back(p.items.front());
    p.items.pop_front();
    p.ready--;
  }
  m_ready.clear();
}

void PlaybackEndQueue::FlushAll() {
  ScopedLock lock(m_mutex);
  // Items that are not ready yet are reported too, and as stopped.
  for (auto& [name, p] : m_pending) {
    for (ZRAL_EndedRecord r : p.items) {
      r.wasStopped = 1;
      m_output.push_back(r);
    }
  }
  m_pending.clear();
  m_ready.clear();
}

bool PlaybackEndQueue::Pop(ZRAL_EndedRecord* out) {
  if (m_output.empty()) return false;
  *out = m_output.front();
  m_output.pop_front();
  return true;
}

}  // namespace zral
