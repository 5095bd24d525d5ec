// The rollback session and its two local backends: one player without
// rollback, and the sync test that simulates every frame twice and compares
// the states' checksums. Networked play has no backend in this program.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DU_Vodire/multiplayer/lib/sync.h"

// Result codes of the session operations.
enum RollbackResult : int32_t {
  kRollbackOk = 0,
  // The RollbackSession wrappers return this code as a bare 1 when there is no backend, so its
  // value must stay 1.
  kRollbackNoBackend = 1,
  kRollbackInvalidPlayer = 3,
  kRollbackNotSupported = 5,
  kRollbackNotRunning = 6,
  kRollbackWrongState = 11,
  kRollbackPrefsTooLarge = 14,
};

constexpr int32_t kRollbackMaxPrefs = 800;

struct PlayerDesc {
  int32_t remote = 0;
  int32_t number = 1;  // counted from 1
};

struct RollbackStatus {
  int32_t words[8] = {};
};

// The session calls a backend only through this interface. Adding players, feeding input and
// reading input back have no default and must be implemented. The optional operations answer
// kRollbackNotSupported unless overridden, so a caller can try any of them without knowing which
// backend is running.
class Backend {
 public:
  // Virtual because RollbackSession deletes the backend through a unique_ptr to this base.
  virtual ~Backend() = default;
  virtual int32_t Poll() { return kRollbackOk; }
  virtual int32_t AddPlayer(const PlayerDesc& player, int32_t* handle) = 0;
  virtual int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) = 0;
  virtual int32_t SyncInput(uint8_t* out, int32_t size, int32_t* disconnectFlags) = 0;
  virtual int32_t AdvanceFrame() { return kRollbackOk; }
  virtual int32_t SetFrameDelay(int32_t) { return kRollbackNotSupported; }
  virtual int32_t SetRandomInput(bool) { return kRollbackNotSupported; }
  virtual int32_t SyncOnFrame(int32_t) { return kRollbackNotSupported; }
  virtual int32_t StartGame() { return kRollbackNotSupported; }
  virtual int32_t SendChat(const char*, int32_t) { return kRollbackNotSupported; }
  virtual int32_t SetPlayerPrefs(const uint8_t*, int32_t, int32_t) { return kRollbackNotSupported; }
  virtual int32_t SetLocalPrefs(const uint8_t*, int32_t) { return kRollbackNotSupported; }
  virtual int32_t SetExtraLatency(int32_t) { return kRollbackNotSupported; }
  // Frames are counted from 0, so -1 stands for "nothing confirmed yet".
  virtual int32_t GetConfirmedFrame() { return -1; }
  // By default the caller's status is left as it was.
  virtual void QueryStatus(RollbackStatus*) {}
};

// Keeps one input buffer and a frame counter of its own and has no Sync member, so there are no
// saved states to go back to.
class SinglePlayerBackend final : public Backend {
 public:
  // The listener is stored as a plain pointer and is not deleted here, so it must outlive the
  // backend.
  SinglePlayerBackend(SessionListener* listener, bool manualStart, bool usesPrefs)
      : m_listener(listener), m_manualStart(manualStart), m_usesPrefs(usesPrefs) {}
  int32_t Poll() override;
  int32_t AddPlayer(const PlayerDesc& player, int32_t* handle) override;
  int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) override;
  int32_t SyncInput(uint8_t* out, int32_t size, int32_t* disconnectFlags) override;
  int32_t AdvanceFrame() override;
  // Accepted with no effect: without rollback there is no earlier state that the frame would have
  // to agree with.
  int32_t SyncOnFrame(int32_t) override { return kRollbackOk; }
  int32_t StartGame() override;
  int32_t SendChat(const char* text, int32_t recipient) override;
  int32_t SetLocalPrefs(const uint8_t* bytes, int32_t size) override;
  // With no remote player and no rollback, the frame last reached is also the confirmed one. It is
  // -1 until the counter first moves.
  int32_t GetConfirmedFrame() override { return m_frame; }
  bool Running() const { return m_running; }

 private:
  SessionListener* m_listener;
  bool m_running = false;
  int32_t m_frame = -1;
  uint8_t m_input[kGameInputCapacity] = {};
  bool m_manualStart, m_usesPrefs;
  bool m_prefsSent = false, m_startRequested = false;
};

// Unlike the single player backend this one owns a Sync, and it keeps a saved input, state and
// checksum beside it for the comparison of the two simulations.
class SyncTestBackend final : public Backend {
 public:
  SyncTestBackend(SessionListener* listener, int32_t players, int32_t inputSize, bool manualStart, bool usesPrefs);
  ~SyncTestBackend() override;
  int32_t Poll() override;
  int32_t AddPlayer(const PlayerDesc& player, int32_t* handle) override;
  int32_t AddLocalInput(int32_t handle, const uint8_t* bytes, int32_t size) override;
  int32_t SyncInput(uint8_t* out, int32_t size, int32_t* disconnectFlags) override;
  int32_t AdvanceFrame() override;
  int32_t SetRandomInput(bool on) override {
    m_randomInput = on;
    return kRollbackOk;
  }
  // The argument is ignored and the sync's own frame count is recorded. A call with 100 while the
  // count is 42 sets the sync point to 42.
  int32_t SyncOnFrame(int32_t) override {
    m_syncPoint = m_sync.FrameCount();
    return kRollbackOk;
  }
  int32_t StartGame() override;
  int32_t SendChat(const char* text, int32_t recipient) override;
  int32_t SetPlayerPrefs(const uint8_t* bytes, int32_t size, int32_t player) override;
  // Local preferences go to player index 0, through the same path as those of any other player.
  int32_t SetLocalPrefs(const uint8_t* bytes, int32_t size) override { return SetPlayerPrefs(bytes, size, 0); }
  int32_t GetConfirmedFrame() override;
  const Sync& GetSync() const { return m_sync; }
  bool Running() const { return m_running; }

 private:
  SessionListener* m_listener;
  Sync m_sync;
  int32_t m_players, m_inputSize;
  int32_t m_lastVerified = 0;
  int32_t m_syncPoint = -1;
  bool m_rollingBack = false;
  bool m_running = false;
  // Random input is on from the start; a caller that wants the real input has to call
  // SetRandomInput(false).
  bool m_randomInput = true;
  bool m_manualStart, m_usesPrefs;
  bool m_startRequested = false, m_prefsSent = false;
  std::vector<GameInput> m_current, m_last, m_saved;
  int32_t m_savedFrame = 0;
  uint32_t m_savedChecksum = 0;
  std::vector<uint8_t> m_savedState;
};

// The one session: its backend (owned).
struct RollbackSession {
  // Null means that no session is running. Assigning another backend destroys the previous one, so
  // no pointer to the old backend may be kept across a start.
  std::unique_ptr<Backend> backend;
  RollbackStatus status;

  // Without a backend the result is 1, which is kRollbackNoBackend, and the output parameters of
  // this and the following wrappers are not written.
  int32_t AddPlayer(const PlayerDesc& p, int32_t* handle) { return backend ? backend->AddPlayer(p, handle) : 1; }
  int32_t AddLocalInput(int32_t h, const uint8_t* b, int32_t n) { return backend ? backend->AddLocalInput(h, b, n) : 1; }
  int32_t SyncInput(uint8_t* out, int32_t n, int32_t* flags) { return backend ? backend->SyncInput(out, n, flags) : 1; }
  int32_t AdvanceFrame() { return backend ? backend->AdvanceFrame() : 1; }
  // Returns -1 here and not the error code 1, which a caller would read as frame 1.
  int32_t GetConfirmedFrame() { return backend ? backend->GetConfirmedFrame() : -1; }
  int32_t PollStatus() {
    if (!backend) return 1;
    // The poll comes first so that the status describes the session after it. The status is
    // queried even when the poll fails, and the poll's result is what the caller gets.
    const int32_t r = backend->Poll();
    backend->QueryStatus(&status);
    return r;
  }
  int32_t SetExtraLatency(int32_t v) { return backend ? backend->SetExtraLatency(v) : 1; }
  int32_t SetFrameDelay(int32_t v) { return backend ? backend->SetFrameDelay(v) : 1; }
  int32_t SetLocalPrefs(const uint8_t* b, int32_t n) { return backend ? backend->SetLocalPrefs(b, n) : 1; }
  int32_t SetPlayerPrefs(const uint8_t* b, int32_t n, int32_t p) { return backend ? backend->SetPlayerPrefs(b, n, p) : 1; }
  int32_t StartGame() { return backend ? backend->StartGame() : 1; }
  int32_t SyncOnFrame(int32_t v) { return backend ? backend->SyncOnFrame(v) : 1; }
  int32_t SetRandomInput(bool v) { return backend ? backend->SetRandomInput(v) : 1; }
};

int32_t Rollback_StartSinglePlayer(RollbackSession* session, SessionListener* listener, bool manualStart,
                                   bool usesPrefs);
int32_t Rollback_StartSyncTest(RollbackSession* session, SessionListener* listener, int32_t players,
                               int32_t inputSize, bool manualStart, bool usesPrefs);
