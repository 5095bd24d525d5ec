/*
 * Implements two backends for play without a network, both answering through the SessionListener.
 * Poll announces the running state; after that each frame adds local input, fetches it with
 * SyncInput and ends with AdvanceFrame. The single-player backend just hands the collected bits
 * back, while the sync test also saves the frames, runs them a second time from the saved state
 * with the same inputs and compares checksums. During that second run m_rollingBack is set and
 * changes what SyncInput and AdvanceFrame do.
 */
#include "DU_Vodire/multiplayer/rollback_backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Chat text beyond this is cut; the copy is always terminated.
constexpr int32_t kChatMax = 128;

void SendRunning(SessionListener* listener) {
  SessionEvent e;
  e.code = kEventRunning;
  listener->OnEvent(e);
}

void SendChatEvent(SessionListener* listener, const char* text, int32_t recipient) {
  SessionEvent e;
  e.code = kEventChat;
  e.u.fields.a = 0;
  e.u.fields.b = recipient;
  // The limit of 129 includes the terminator, so 128 characters fit; null text is sent as an empty
  // string. The event lives on the stack, so the listener must copy what it keeps.
  std::snprintf(e.Tail(), kChatMax + 1, "%s", text != nullptr ? text : "");
  listener->OnEvent(e);
}

// Does not check the size itself: both callers first refuse anything below 0 or above
// kRollbackMaxPrefs.
void SendPrefs(SessionListener* listener, const uint8_t* bytes, int32_t size, int32_t player) {
  SessionEvent e;
  e.code = kEventPreferences;
  e.u.fields.a = player;
  e.u.fields.b = size;
  if (size > 0) std::memcpy(e.Tail(), bytes, static_cast<size_t>(size));
  listener->OnEvent(e);
}

}  // namespace

// ---------------------------------------------------------------- one player

int32_t SinglePlayerBackend::Poll() {
  if (m_running) return kRollbackOk;
  if ((m_manualStart || m_usesPrefs) && !m_startRequested) return kRollbackOk;
  // m_running is set after the event, so input added from inside the handler is still refused.
  SendRunning(m_listener);
  m_running = true;
  return kRollbackOk;
}

int32_t SinglePlayerBackend::AddPlayer(const PlayerDesc& player, int32_t* handle) {
  if (player.number != 1) return kRollbackInvalidPlayer;
  *handle = 0;
  return kRollbackOk;
}

int32_t SinglePlayerBackend::AddLocalInput(int32_t, const uint8_t* bytes, int32_t size) {
  if (!m_running) return kRollbackNotRunning;
  if (size < 0 || size > kGameInputCapacity) return kRollbackWrongState;
  // Several calls in one frame combine: 0x01 and then 0x04 leave 0x05. AdvanceFrame clears the
  // bits for the next frame.
  for (int32_t k = 0; k < size; ++k) m_input[k] |= bytes[k];
  return kRollbackOk;
}

int32_t SinglePlayerBackend::SyncInput(uint8_t* out, int32_t size, int32_t* disconnectFlags) {
  if (size < 0 || size > kGameInputCapacity) return kRollbackWrongState;
  if (size > 0) std::memcpy(out, m_input, static_cast<size_t>(size));
  if (disconnectFlags != nullptr) *disconnectFlags = 0;
  return kRollbackOk;
}

int32_t SinglePlayerBackend::AdvanceFrame() {
  ++m_frame;
  std::memset(m_input, 0, sizeof m_input);
  return kRollbackOk;
}

// Only records the request; the running event comes with the next Poll.
int32_t SinglePlayerBackend::StartGame() {
  if (m_usesPrefs && !m_prefsSent) return kRollbackWrongState;
  m_startRequested = true;
  return kRollbackOk;
}

int32_t SinglePlayerBackend::SendChat(const char* text, int32_t recipient) {
  SendChatEvent(m_listener, text, recipient);
  return kRollbackOk;
}

int32_t SinglePlayerBackend::SetLocalPrefs(const uint8_t* bytes, int32_t size) {
  if (!m_usesPrefs || m_running) return kRollbackWrongState;
  if (size > kRollbackMaxPrefs || size < 0) return kRollbackPrefsTooLarge;
  SendPrefs(m_listener, bytes, size, 0);
  m_prefsSent = true;
  return kRollbackOk;
}

// ---------------------------------------------------------------- the sync test

SyncTestBackend::SyncTestBackend(SessionListener* listener, int32_t players, int32_t inputSize, bool manualStart,
                                 bool usesPrefs)
    : m_listener(listener), m_players(players), m_inputSize(inputSize), m_manualStart(manualStart),
      m_usesPrefs(usesPrefs) {
  // config.players stays 0, so Sync makes no input queues. The inputs live in three vectors here:
  // m_current collects them, m_last holds what SyncInput handed out, and m_saved keeps that for
  // the second run.
  SyncConfig config;
  config.listener = listener;
  m_sync.Init(config);
  m_current.resize(static_cast<size_t>(players));
  m_last.resize(static_cast<size_t>(players));
  m_saved.resize(static_cast<size_t>(players));
  for (GameInput& g : m_current) g.size = inputSize;
}

SyncTestBackend::~SyncTestBackend() = default;

int32_t SyncTestBackend::Poll() {
  if (m_running) return kRollbackOk;
  if ((m_manualStart || m_usesPrefs) && !m_startRequested) return kRollbackOk;
  SendRunning(m_listener);
  m_running = true;
  return kRollbackOk;
}

int32_t SyncTestBackend::StartGame() {
  if (m_usesPrefs && !m_prefsSent) return kRollbackWrongState;
  m_startRequested = true;
  return kRollbackOk;
}

int32_t SyncTestBackend::SendChat(const char* text, int32_t recipient) {
  SendChatEvent(m_listener, text, recipient);
  return kRollbackOk;
}

int32_t SyncTestBackend::SetPlayerPrefs(const uint8_t* bytes, int32_t size, int32_t player) {
  if (!m_usesPrefs || m_running) return kRollbackWrongState;
  if (size > kRollbackMaxPrefs || size < 0) return kRollbackPrefsTooLarge;
  SendPrefs(m_listener, bytes, size, player);
  m_prefsSent = true;
  return kRollbackOk;
}

int32_t SyncTestBackend::AddPlayer(const PlayerDesc& player, int32_t* handle) {
  // Player numbers count from 1, handles from 0.
  if (player.number < 1 || player.number > m_players) return kRollbackInvalidPlayer;
  *handle = player.number - 1;
  return kRollbackOk;
}

int32_t SyncTestBackend::AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) {
  if (!m_running) return kRollbackNotRunning;
  if (handle < 0 || handle >= m_players) return kRollbackInvalidPlayer;
  if (size < 0 || size > kGameInputCapacity) return kRollbackWrongState;
  GameInput& g = m_current[static_cast<size_t>(handle)];
  for (int32_t k = 0; k < size; ++k) g.bits[k] |= bytes[k];
  return kRollbackOk;
}

int32_t SyncTestBackend::SyncInput(uint8_t* out, int32_t size, int32_t* disconnectFlags) {
  // The output takes all players in a row: with 4 bytes each and 2 players it needs 8, the second
  // player starting at byte 4.
  if (m_inputSize < 0 || m_inputSize > kGameInputCapacity || size < m_inputSize * m_players)
    return kRollbackWrongState;
  const std::vector<GameInput>* source = &m_saved;
  if (!m_rollingBack) {
    // AdvanceFrame saves from frame 1 on, so frame 0 is saved here before it is simulated;
    // otherwise a rollback to it would find an empty slot.
    if (m_sync.FrameCount() == 0) m_sync.SaveCurrentFrame();
    // Overwrites the bits of every player but the first. The second run skips this and reads
    // m_saved, since fresh random bytes could make the checksums differ.
    if (m_randomInput && m_players >= 2)
      for (int32_t p = 1; p < m_players; ++p)
        for (int32_t k = 0; k < m_inputSize; ++k)
          m_current[static_cast<size_t>(p)].bits[k] = static_cast<uint8_t>(std::rand() & 0xFF);
    source = &m_current;
  }
  m_last = *source;
  if (m_inputSize > 0)
    for (int32_t p = 0; p < m_players; ++p)
      std::memcpy(out + p * m_inputSize, m_last[static_cast<size_t>(p)].bits, static_cast<size_t>(m_inputSize));
  if (disconnectFlags != nullptr) *disconnectFlags = 0;
  return kRollbackOk;
}

int32_t SyncTestBackend::AdvanceFrame() {
  const int32_t f0 = m_sync.FrameCount();
  m_sync.IncrementFrame();
  for (GameInput& g : m_current) g.Clear();
  if (m_rollingBack) return kRollbackOk;
  const int32_t f1 = m_sync.FrameCount();
  m_savedFrame = f1;
  m_saved = m_last;
  const SavedFrame& kept = m_sync.GetLastSavedFrame();
  // Copied because the second run saves this frame again and frees the block that kept points to.
  m_savedState.assign(kept.state, kept.state + (kept.state != nullptr ? kept.stateSize : 0));
  m_savedChecksum = kept.checksum;
  // No check around a sync point (a room change): the frame before it is not reloadable.
  if (f0 == m_syncPoint || f0 == m_syncPoint + 1) {
    m_lastVerified = f1;
    return kRollbackOk;
  }
  if (f1 <= m_lastVerified) return kRollbackOk;
  // With m_lastVerified at 4 and f1 at 5, frame 4 is loaded and run again with its kept inputs,
  // which saves frame 5 anew for the comparison. A failed load skips the check and moves the
  // starting point to f1.
  if (!m_sync.LoadFrame(m_lastVerified)) {
    m_lastVerified = f1;
    return kRollbackOk;
  }
  m_rollingBack = true;
  // The listener is expected to run one frame through SyncInput and AdvanceFrame. That nested
  // AdvanceFrame saves the frame and returns at the m_rollingBack test, which keeps the check from
  // starting another one.
  m_listener->OnAdvanceFrame();
  // The second run ends in this same frame.
  m_rollingBack = false;
  if (m_savedFrame != m_sync.FrameCount())
    std::fprintf(stderr, "Frame number %d does not match saved frame number %d\n", m_sync.FrameCount(), m_savedFrame);
  const SavedFrame& again = m_sync.GetLastSavedFrame();
  // A mismatch is only reported: both states go to the listener, and play goes on from the result
  // of the second run.
  if (again.checksum != m_savedChecksum) {
    const int32_t size = static_cast<int32_t>(m_savedState.size());
    m_listener->LogGameState("state-original.log", m_savedState.data(), size);
    m_listener->LogGameState("state-rollback.log", again.state, again.stateSize);
    m_listener->CompareStates(m_savedState.data(), size, again.state, again.stateSize);
    std::fprintf(stderr, "Checksum for frame %d does not match saved (%u != %u)\n", f1, again.checksum,
                 m_savedChecksum);
  }
  m_lastVerified = f1;
  return kRollbackOk;
}

int32_t SyncTestBackend::GetConfirmedFrame() {
  // At count 5 this gives 4 normally and 5 during the second run; count 0 would give -1 and is
  // raised to 0.
  const int32_t f = m_sync.FrameCount() - (m_rollingBack ? 0 : 1);
  return f < 0 ? 0 : f;
}

// ---------------------------------------------------------------- installing a backend

int32_t Rollback_StartSinglePlayer(RollbackSession* session, SessionListener* listener, bool manualStart,
                                   bool usesPrefs) {
  // The new backend is built before the assignment destroys the previous one, and it does not
  // report running until it is polled.
  session->backend = std::make_unique<SinglePlayerBackend>(listener, manualStart, usesPrefs);
  return kRollbackOk;
}

int32_t Rollback_StartSyncTest(RollbackSession* session, SessionListener* listener, int32_t players,
                               int32_t inputSize, bool manualStart, bool usesPrefs) {
  session->backend = std::make_unique<SyncTestBackend>(listener, players, inputSize, manualStart, usesPrefs);
  return kRollbackOk;
}
