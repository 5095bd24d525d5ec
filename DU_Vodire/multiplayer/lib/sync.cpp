/*
 * Keeps recent game states in a ring so that a session can return to an earlier frame, and writes
 * the session log. IncrementFrame counts up and saves the state under the new number; LoadFrame
 * finds a saved number, hands its state to the listener and sets the count back to it. The state
 * blocks come from the listener and return to it when a slot is reused or the ring is destroyed,
 * so Init must supply a listener before the first save.
 */
#include "DU_Vodire/multiplayer/lib/sync.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/Clock.h"

// ---------------------------------------------------------------- the ring

Sync::~Sync() {
  // Destruction still calls the listener, which must therefore outlive this object; without a
  // listener nothing can have been saved.
  for (SavedFrame& e : m_ring) {
    if (m_listener == nullptr) break;
    if (e.state != nullptr) m_listener->FreeState(e.state);
    if (e.ids != nullptr) m_listener->FreeState(e.ids);
    e = SavedFrame();
  }
}

void Sync::Init(const SyncConfig& config) {
  m_config = config;
  m_frameCount = 0;
  m_listener = config.listener;
  m_queues.assign(static_cast<size_t>(std::max(config.players, 0)), InputQueue());
  for (size_t i = 0; i < m_queues.size(); ++i) m_queues[i].Init(static_cast<int32_t>(i), config.inputSize);
}

void InputQueue::Init(int32_t player, int32_t inputSize) {
  m_player = player;
  for (GameInput& g : m_inputs) g.Init(nullptr, inputSize);
  m_prediction.Init(nullptr, inputSize);
}

void Sync::SaveCurrentFrame() {
  // Frame 22 lands in slot 0 again and replaces frame 0, whose blocks must be freed before the
  // entry is overwritten.
  SavedFrame& e = m_ring[static_cast<size_t>(m_frameCount % kRingSize)];
  if (e.state != nullptr) m_listener->FreeState(e.state);
  if (e.ids != nullptr) m_listener->FreeState(e.ids);
  e = SavedFrame();
  e.frame = m_frameCount;
  m_listener->SaveGameState(&e.state, &e.stateSize, &e.ids, &e.idsSize);
  // A null state is summed as length 0, which gives ffffffff.
  e.checksum = Sync_Fletcher32(e.state, e.state != nullptr ? static_cast<size_t>(e.stateSize) : 0);
  Rollback_Log("=== Saved frame info %d (size: %d  checksum: %08x).\n", e.frame, e.stateSize, e.checksum);
  m_lastSaved = m_frameCount;
}

bool Sync::LoadFrame(int32_t frame) {
  if (frame < 0) {
    Rollback_AssertFailed("state->frame == frame", "DU_Vodire/multiplayer/lib/sync", 273);
    return false;
  }
  const SavedFrame& e = m_ring[static_cast<size_t>(frame % kRingSize)];
  // The slot may hold a newer frame: once frame 30 is saved, slot 8 no longer answers for frame 8.
  if (e.frame != frame) {
    Rollback_AssertFailed("state->frame == frame", "DU_Vodire/multiplayer/lib/sync", 273);
    return false;
  }
  Rollback_Log("=== Loading frame info %d (size: %d  checksum: %08x).\n", frame, e.stateSize, e.checksum);
  // An unused slot carries frame 0 by default, so asking for frame 0 before any save passes the
  // number check and is caught here.
  if (e.state == nullptr || e.stateSize == 0) {
    Rollback_AssertFailed("state->state && state->state_size", "DU_Vodire/multiplayer/lib/sync", 277);
    return false;
  }
  m_listener->LoadGameState(e.state, e.stateSize, e.ids, e.idsSize);
  // The count follows the load, so the next IncrementFrame saves frame + 1 again over its earlier
  // entry.
  m_frameCount = frame;
  m_lastSaved = frame;
  return true;
}

void Sync::IncrementFrame() {
  ++m_frameCount;
  SaveCurrentFrame();
}

const SavedFrame& Sync::GetLastSavedFrame() const {
  const int32_t f = m_lastSaved < 0 ? 0 : m_lastSaved;
  return m_ring[static_cast<size_t>(f % kRingSize)];
}

// ---------------------------------------------------------------- checksum

uint32_t Sync_Fletcher32(const uint8_t* data, size_t length) {
  // Both sums start at 0xFFFF. For the bytes 01 00 the word is 1: s1 becomes 0x10000 and s2
  // 0x1FFFF, folding gives 1 and 0x10000, and the result is 00010001.
  int32_t s1 = 0xFFFF, s2 = 0xFFFF;
  size_t n = length / 2;
  const uint8_t* p = data;
  while (n > 0) {
    const size_t block = n < 360 ? n : 360;
    n -= block;
    for (size_t k = 0; k < block; ++k, p += 2) {
      const auto word = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
      // The sums wrap as the 32-bit registers they were computed in.
      s1 = static_cast<int32_t>(static_cast<uint32_t>(s1) + static_cast<uint32_t>(static_cast<int32_t>(word)));
      s2 = static_cast<int32_t>(static_cast<uint32_t>(s2) + static_cast<uint32_t>(s1));
    }
    s1 = (s1 & 0xFFFF) + (s1 >> 16);
    s2 = (s2 & 0xFFFF) + (s2 >> 16);
  }
  // An odd last byte is added unsigned, unlike the sign-extended words.
  if ((length & 1) != 0) {
    s1 = static_cast<int32_t>(static_cast<uint32_t>(s1) + data[length - 1]);
    s2 = static_cast<int32_t>(static_cast<uint32_t>(s2) + static_cast<uint32_t>(s1));
  }
  const uint32_t high = (static_cast<uint32_t>(s2) & 0xFFFF0000u) + (static_cast<uint32_t>(s2) << 16);
  const uint32_t low = static_cast<uint32_t>((s1 & 0xFFFF) + (s1 >> 16));
  return high | low;
}

// ---------------------------------------------------------------- the log

namespace {

// A once_flag cannot be rearmed, so a reset replaces the whole object.
struct LogState {
  std::once_flag decided;
  bool on = false;
  bool toFile = false;
  FILE* file = nullptr;
  int64_t startMs = 0;
};
LogState* g_Log = new LogState();

void Decide() {
  g_Log->on = Rollback_EnvFlag("ggpo_log");
  if (!g_Log->on) return;
  g_Log->toFile = Rollback_EnvFlag("ggpo_log_file");
  g_Log->startMs = Clock_NowMicros() / 1000;
}

}  // namespace

bool Rollback_EnvFlag(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return false;
  // The value is read as the first 1023 characters, as a fixed buffer would hold them.
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, "%s", value);
  if (std::atoi(buffer) != 0) return true;
  return strcasecmp(buffer, "true") == 0;
}

void Rollback_Log(const char* format, ...) {
  std::call_once(g_Log->decided, Decide);
  if (!g_Log->on) return;
  // Opened when the first line is written; if that fails, the line goes to stdout and the next
  // call tries again.
  if (g_Log->toFile && g_Log->file == nullptr) {
    char name[64];
    std::snprintf(name, sizeof name, "log-%d.log", static_cast<int>(getpid()));
    g_Log->file = std::fopen(name, "w");
  }
  const int64_t elapsed = Clock_NowMicros() / 1000 - g_Log->startMs;
  FILE* out = g_Log->file != nullptr ? g_Log->file : stdout;
  std::fprintf(out, "%d.%03d : ", static_cast<int>(elapsed / 1000), static_cast<int>(elapsed % 1000));
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  std::fflush(out);
}

void Rollback_ResetLogForTest() {
  // The same process reopens the same file name with "w", which empties the earlier log.
  if (g_Log->file != nullptr) std::fclose(g_Log->file);
  LogState* old = g_Log;
  g_Log = new LogState();
  delete old;
}

void Rollback_AssertFailed(const char* expression, const char* file, int32_t line) {
  char text[1024];
  std::snprintf(text, sizeof text, "Assertion: %s @ %s:%d (pid:%d)", expression, file, line, static_cast<int>(getpid()));
  // Written only when the log is on; the console, if there is one, gets the text either way.
  Rollback_Log("%s\n\n\n\n", text);
  // The program only stops in a debugger here; without one the session goes on
  // and the caller refuses the operation.
  if (g_MainConsole != nullptr) g_MainConsole->Output("%s\n", text);
}
