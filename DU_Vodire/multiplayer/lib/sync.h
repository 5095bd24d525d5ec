// The synchroniser: a ring of the last 22 saved frames with their checksums,
// the listener interface through which a session reaches the game, the input
// record of one player and frame, and the session's log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DU_Vodire/multiplayer/lib/game_input.h"

// A session event (connected, running, chat, preferences ...): a code and a
// payload whose layout depends on the code.
struct SessionEvent {
  int32_t code = 0;
  union {
    struct {
      int32_t a, b, c;
    } fields;
    char bytes[812];
  } u{};
  // The payload of the chat and preference events after the three fields.
  char* Tail() { return u.bytes + 12; }
  const char* Tail() const { return u.bytes + 12; }
};

enum SessionEventCode : int32_t {
  kEventConnected = 1000,
  kEventSynchronizing = 1001,
  kEventSynchronized = 1002,
  kEventRunning = 1003,
  kEventDisconnected = 1004,
  kEventTimeSync = 1005,
  kEventInterrupted = 1006,
  kEventResumed = 1007,
  kEventGameFull = 1008,
  kEventServerAssigned = 1009,
  kEventClientVersion = 1010,
  kEventProtocolVersion = 1011,
  kEventServerEnded = 1012,
  kEventChat = 1013,
  kEventPreferences = 1014,
  kEventLatency = 1015,
  kEventJoined = 1016,
};

// What a backend and the synchroniser ask of the game.
class SessionListener {
 public:
  // A new state block of the current game (the listener owns it until
  // FreeState), with the managed-instance id list that belongs to it.
  virtual bool SaveGameState(uint8_t** state, int32_t* size, uint8_t** ids, int32_t* idsSize) = 0;
  virtual bool CompressState(const uint8_t* state, int32_t size, uint8_t** out, int32_t* outSize) = 0;
  virtual bool LoadGameState(const uint8_t* state, int32_t size, const uint8_t* ids, int32_t idsSize) = 0;
  virtual bool DecompressState(const uint8_t* state, int32_t size, uint8_t** out, int32_t* outSize) = 0;
  virtual bool LogGameState(const char* name, const uint8_t* state, int32_t size) = 0;
  virtual bool CompareStates(const uint8_t* a, int32_t sizeA, const uint8_t* b, int32_t sizeB) = 0;
  virtual uint8_t* AllocState(int32_t size) = 0;
  virtual void FreeState(uint8_t* block) = 0;
  virtual bool OnAdvanceFrame() = 0;
  virtual bool OnEvent(const SessionEvent& event) = 0;
  virtual bool AvatarsReady() = 0;
  virtual ~SessionListener() = default;
};

struct SavedFrame {
  uint8_t* state = nullptr;
  int32_t stateSize = 0;
  uint8_t* ids = nullptr;
  int32_t idsSize = 0;
  int32_t frame = 0;
  uint32_t checksum = 0;
};

// The inputs of one player: the frames received and the prediction for those
// not received yet. Sessions with networked players fill it; the local backends
// of this program configure no players, so none exists there.
class InputQueue {
 public:
  static constexpr int32_t kLength = 128;

  InputQueue() { Init(-1, 4); }
  // The player's id; every record (the 128 and the prediction) emptied for the size.
  void Init(int32_t player, int32_t inputSize);

  int32_t Player() const { return m_player; }
  bool FirstFrame() const { return m_firstFrame; }
  const GameInput& Entry(int32_t i) const { return m_inputs[static_cast<size_t>(i)]; }
  const GameInput& Prediction() const { return m_prediction; }
  // Its seven frame markers (-1 until set) and two counters (0 at first).
  int32_t Marker(int32_t i) const { return m_markers[static_cast<size_t>(i)]; }
  int32_t Counter(int32_t i) const { return m_counters[static_cast<size_t>(i)]; }

 private:
  int32_t m_player = -1;
  bool m_firstFrame = true;
  int32_t m_markers[7] = {-1, -1, -1, -1, -1, -1, -1};
  int32_t m_counters[2] = {0, 0};
  GameInput m_inputs[kLength];
  GameInput m_prediction;
};

struct SyncConfig {
  SessionListener* listener = nullptr;
  int32_t players = 0;
  int32_t inputSize = 0;
};

class Sync {
 public:
  static constexpr int32_t kRingSize = 22;

  Sync() = default;
  virtual ~Sync();
  Sync(const Sync&) = delete;
  Sync& operator=(const Sync&) = delete;

  void Init(const SyncConfig& config);
  void SaveCurrentFrame();
  // False (with the failed assertion logged) when the ring no longer holds
  // that frame or holds no state for it; nothing is loaded then.
  bool LoadFrame(int32_t frame);
  void IncrementFrame();
  const SavedFrame& GetLastSavedFrame() const;
  int32_t FrameCount() const { return m_frameCount; }
  int32_t LastSavedFrame() const { return m_lastSaved; }
  const SavedFrame& Entry(int32_t frame) const { return m_ring[static_cast<size_t>(frame % kRingSize)]; }
  const std::vector<InputQueue>& Queues() const { return m_queues; }

 private:
  SyncConfig m_config;
  SessionListener* m_listener = nullptr;
  SavedFrame m_ring[kRingSize];
  int32_t m_lastSaved = -1;
  int32_t m_frameCount = 0;
  std::vector<InputQueue> m_queues;  // one per configured player
};

// The checksum of every saved state: Fletcher-32 over sign-extended 16-bit
// words with the runner's own final folding.
uint32_t Sync_Fletcher32(const uint8_t* data, size_t length);

// The session log: on when the environment variable "ggpo_log" is "true" (any
// case) or a non-zero number, to "log-<pid>.log" when "ggpo_log_file" is also set.
void Rollback_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool Rollback_EnvFlag(const char* name);
// Logs a failed internal check and reports it on the runner console.
void Rollback_AssertFailed(const char* expression, const char* file, int32_t line);
// Tests: the log's one-time decisions are taken again on the next line.
void Rollback_ResetLogForTest();
