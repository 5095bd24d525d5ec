// The session listener (state blocks and session events) and the rollback
// frame that the run loop calls through its frame hook.
#include "DU_Vodire/multiplayer/rollback_session.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_Math.h"
#include "DU_Vodire/Files/Graphics/Graphics_Bitmap32.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/multiplayer/rollback_state.h"

namespace {

// Used for the members of event structs and for the variables given to player instances.
constexpr uint32_t kMember = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;
// This and the next number are subevents of kEventOther: the start event has its own, and session
// events share the other and are told apart by their id.
constexpr int32_t kEventRollbackStart = 77;
constexpr int32_t kEventRollback = 78;

// Held by pointer, so it is not destroyed along with the static objects at exit.
RollbackState* g_State = new RollbackState();


// ---------------------------------------------------------------- the state block

// The checked layout of a block: where its parts start.
struct BlockLayout {
  uint64_t frame = 0;
  int32_t room = 0;
  // Byte offset of the instance records. The frame takes 8 bytes and the room 4, so they start at
  // 12.
  size_t instances = 0;
  // Byte offset just past the instance records. The inputs start here and the random state follows
  // them.
  size_t inputs = 0;
};

// A null list is accepted and gives an empty vector; callers tell the two cases apart by the
// pointer. Otherwise the bytes are a count followed by that many 32-bit ids.
bool ParseIds(const uint8_t* ids, int32_t size, std::vector<int32_t>* out, std::string* error) {
  out->clear();
  if (ids == nullptr) return true;
  uint32_t count = 0;
  // Three ids need exactly 16 bytes. The product is taken in 64 bits: in 32 bits a count of
  // 0x40000000 would wrap to 0 and pass with a size of 4. The size test comes first, so the count
  // is read only when its four bytes exist.
  if (size < 4 || (std::memcpy(&count, ids, 4), static_cast<uint64_t>(size) != 4 + 4ull * count)) {
    *error = "Rollback instance id list is malformed.";
    return false;
  }
  // Reached only once the count agrees with the size, so a false count cannot cause a huge
  // allocation.
  out->resize(count);
  if (count > 0) std::memcpy(out->data(), ids + 4, 4ull * count);
  return true;
}

// Walks the whole block without applying it and records where its parts start, so that
// Rollback_LoadGameState can turn down bad input before it touches the game.
bool CheckBlock(const uint8_t* block, int32_t size, const std::vector<int32_t>* ids, BlockLayout* layout,
                std::string* error) {
  // Twelve bytes are the frame and the room. The test also stops negative sizes before they are
  // cast to size_t.
  if (block == nullptr || size < 12) {
    *error = "Rollback state is cut short (malformed input?).";
    return false;
  }
  rollback::StateReader check(block, static_cast<size_t>(size), false);
  // The list is lent to the reader (no copy) and taken back on every way out.
  std::vector<int32_t>* lent = const_cast<std::vector<int32_t>*>(ids);
  // Swaps the caller's list with the reader's and swaps them again in the destructor, which covers
  // the early returns. It must be declared after the reader: it is then destroyed first, while the
  // reader's list still exists.
  struct Lend {
    std::vector<int32_t>* list;
    std::vector<int32_t>& into;
    Lend(std::vector<int32_t>* l, std::vector<int32_t>& i) : list(l), into(i) {
      if (list != nullptr) into.swap(*list);
    }
    ~Lend() {
      if (list != nullptr) into.swap(*list);
    }
  } lend(lent, check.ids);
  check.U64(&layout->frame);
  check.S32(&layout->room);
  layout->instances = check.Position();
  // Only a block without ids makes the loader switch rooms, so only then must the room exist.
  if (ids == nullptr && Room_Find(layout->room) == nullptr) {
    *error = "Rollback state names room " + std::to_string(layout->room) + ", which does not exist (malformed input?).";
    return false;
  }
  if (!rollback::CheckInstances(check)) {
    *error = check.Error();
    return false;
  }
  layout->inputs = check.Position();
  const size_t inputs = Rollback_LastSimulatedInputs().size();
  // The size must match exactly, not merely suffice: with 24 input bytes, 24 plus the size of
  // RandomState must remain. The loader relies on this when it copies both parts out by offset.
  if (check.Remaining() != inputs + sizeof(RandomState)) {
    *error = "Rollback state does not end with its inputs and random state (malformed input?).";
    return false;
  }
  return true;
}

// Connects the session's callbacks to the rollback functions and manages the state blocks passed
// between them. A block from TakeBlock must come back through FreeState, because its pointer lies
// kHeader bytes inside the real allocation and cannot be deleted directly.
class KVSessionListener final : public SessionListener {
 public:
  bool SaveGameState(uint8_t** state, int32_t* size, uint8_t** ids, int32_t* idsSize) override {
    std::vector<uint8_t>& block = m_block;
    std::vector<uint8_t>& list = m_ids;
    // On failure the output pointers and sizes are left untouched. The two member vectors keep
    // their capacity from save to save.
    if (!Rollback_SaveGameState(&block, &list)) return false;
    *state = TakeBlock(block.size());
    std::memcpy(*state, block.data(), block.size());
    *size = static_cast<int32_t>(block.size());
    *ids = TakeBlock(list.size());
    std::memcpy(*ids, list.data(), list.size());
    *idsSize = static_cast<int32_t>(list.size());
    return true;
  }
  bool CompressState(const uint8_t* state, int32_t size, uint8_t** out, int32_t* outSize) override {
    return Deflated(state, size, true, out, outSize);
  }
  bool DecompressState(const uint8_t* state, int32_t size, uint8_t** out, int32_t* outSize) override {
    return Deflated(state, size, false, out, outSize);
  }
  // A refusal is reported on the console with its reason and returned as false.
  bool LoadGameState(const uint8_t* state, int32_t size, const uint8_t* ids, int32_t idsSize) override {
    std::string error;
    if (Rollback_LoadGameState(state, size, ids, idsSize, &error)) return true;
    Rollback_Print("Rollback state refused: %s\n", error.c_str());
    return false;
  }
  bool LogGameState(const char*, const uint8_t* state, int32_t size) override {
    Rollback_Print("--------------------------\n");
    Rollback_PrintStateSummary(state, size);
    Rollback_Print("\n");
    std::string line;
    // Two digits, a space and the terminator fill the four characters exactly.
    char hex[4];
    for (int32_t k = 0; k < size; ++k) {
      std::snprintf(hex, sizeof hex, "%02x ", state[k]);
      line += hex;
      // A row ends after every 32 bytes, first at k = 31. A block of 40 bytes prints one full row
      // here and its last 8 bytes after the loop.
      if ((k + 1) % 32 == 0) {
        Rollback_Print("%s\n", line.c_str());
        line.clear();
      }
    }
    if (!line.empty()) Rollback_Print("%s", line.c_str());
    Rollback_Print("\n--------------------------\n");
    return false;
  }
  bool CompareStates(const uint8_t* a, int32_t sizeA, const uint8_t* b, int32_t sizeB) override {
    Rollback_DiffStates(a, sizeA, b, sizeB);
    return true;
  }
  // Asks for at least one byte, so a zero or negative size still gives a usable block.
  uint8_t* AllocState(int32_t size) override { return TakeBlock(static_cast<size_t>(size > 0 ? size : 1)); }
  // Freed blocks are kept for the next saves: the ring of saved frames reuses
  // the same few blocks frame after frame instead of allocating.
  void FreeState(uint8_t* block) override {
    if (block == nullptr) return;
    // At most kKeptBlocks blocks are kept; further ones are deleted from their true start, the
    // header.
    if (m_free.size() < kKeptBlocks) {
      m_free.push_back(block);
    } else {
      delete[] (block - kHeader);
    }
  }
  // Frees only the blocks on the free list. Those still handed out belong to their holders.
  ~KVSessionListener() override {
    for (uint8_t* b : m_free) delete[] (b - kHeader);
  }
  bool OnAdvanceFrame() override { return Rollback_AdvanceStep(); }
  bool OnEvent(const SessionEvent& e) override;
  // The bytes deflated (or inflated) by a buffer holding them, in a new block;
  // false when the buffer gives nothing back.
  bool Deflated(const uint8_t* state, int32_t size, bool compress, uint8_t** out, int32_t* outSize) {
    *out = nullptr;
    *outSize = 0;
    // Null or empty input fails with the outputs already cleared to null and 0.
    if (state == nullptr || size < 1) return false;
    IBuffer* buffer = Buffer_NewCopy(state, size);
    int32_t n = 0;
    // The result comes from the memory manager and outlives the buffer. It is copied into a block
    // of this class because FreeState releases with delete[], not MM_FREE.
    uint8_t* result = compress ? buffer->Compress(0, size, &n) : buffer->Decompress(&n);
    delete buffer;
    if (result == nullptr || n < 1) {
      if (result != nullptr) MM_FREE(result);
      return false;
    }
    *out = TakeBlock(static_cast<size_t>(n));
    std::memcpy(*out, result, static_cast<size_t>(n));
    *outSize = n;
    MM_FREE(result);
    return true;
  }
  // A block with its capacity in a header before it.
  uint8_t* TakeBlock(size_t size) {
    // Takes kept blocks from the end and deletes those that are too small. With capacities 400 and
    // 100 kept and 300 wanted, the 100 is deleted and the 400 returned.
    while (!m_free.empty()) {
      uint8_t* b = m_free.back();
      m_free.pop_back();
      size_t capacity;
      std::memcpy(&capacity, b - kHeader, sizeof capacity);
      if (capacity >= size) return b;
      delete[] (b - kHeader);
    }
    // The slack lets a block serve later states that are somewhat larger: a request for 1000 bytes
    // gets a capacity of 1314, in an allocation of 1330 with the header.
    const size_t capacity = size + size / 4 + 64;
    auto* raw = new uint8_t[capacity + kHeader];
    std::memcpy(raw, &capacity, sizeof capacity);
    return raw + kHeader;
  }
  // Once the game runs the answer is yes without a look at the sprites. Before that, each
  // registered player needs an info record and an existing avatar sprite.
  bool AvatarsReady() override {
    RollbackState& s = *g_State;
    if (s.running) return true;
    for (const auto& [player, id] : s.playerInstances) {
      auto info = s.playerInfo.find(player);
      if (info == s.playerInfo.end()) return false;
      const CSprite* avatar = Sprite_Exists(info->second.avatarSprite) ? Sprite_Get(info->second.avatarSprite) : nullptr;
      // A sprite of 1 by 1 pixel does not count as an avatar.
      if (avatar == nullptr || (avatar->width == 1 && avatar->height == 1)) return false;
    }
    return true;
  }

 private:
  // Room for the size_t capacity that TakeBlock stores ahead of the bytes it returns.
  static constexpr size_t kHeader = 16;
  static constexpr size_t kKeptBlocks = 64;
  std::vector<uint8_t> m_block, m_ids;
  std::vector<uint8_t*> m_free;
};

KVSessionListener g_Listener;

// Only sets flags. The session delivers the events that lead here, so destroying it now would
// remove it in the middle of its own call. Rollback_Frame sees the ended flag at its next start
// and calls Rollback_Reset.
void EndSession() {
  g_State->ended = true;
  g_State->running = false;
}

// Updates the rollback state for a session event, fills a struct with the event's data and passes
// it to the game through Rollback_FireEvent. Cases that clear the fire flag are handled internally
// and raise no game event.
bool KVSessionListener::OnEvent(const SessionEvent& e) {
  RollbackState& s = *g_State;
  // What these three numbers mean depends on the event code.
  const int32_t a = e.u.fields.a, b = e.u.fields.b, c = e.u.fields.c;
  ZRObjectBase* param = Rollback_NewEventStruct();
  bool fire = true;
  switch (e.code) {
    case kEventConnected:
      Rollback_Print("Connected to player %d.\n", a);
      // -1 registers the player without an instance; Rollback_CreatePlayerObject later puts the
      // real id here.
      s.playerInstances[a] = -1;
      ZRObjectBase::AddReal(param, "player_id", a, kMember);
      break;
    case kEventSynchronizing:
      // Printed for the first step only, where the progress is 100 / c: five steps give 20%. A
      // total of zero would divide by zero, hence the test.
      if (b == 1) Rollback_Print("Synchronizing with player %d, progress: %d%%\n", a, c != 0 ? 100 / c : 0);
      ZRObjectBase::AddReal(param, "player_id", a, kMember);
      ZRObjectBase::AddReal(param, "count", b, kMember);
      ZRObjectBase::AddReal(param, "total", c, kMember);
      break;
    case kEventSynchronized:
      Rollback_Print("Synchronized with player %d.\n", a);
      ZRObjectBase::AddReal(param, "player_id", a, kMember);
      break;
    case kEventRunning: {
      Rollback_Print("Game is running! You are player %u.\n", static_cast<uint32_t>(s.localPlayer));
      if (!s.lateJoin) {
        // A sync test registers every player, since no connection events are counted on for them;
        // other sessions add only the local one here.
        if (s.sessionType == kSessionSyncTest) {
          for (int32_t p = 0; p < s.players; ++p) s.playerInstances[p] = -1;
        } else {
          s.playerInstances[s.localPlayer] = -1;
        }
      }
      // For these two session types the inputs are set up here. The server-assigned event does the
      // same with the player count it receives.
      if (s.sessionType == kSessionSinglePlayer || s.sessionType == kSessionSyncTest) Rollback_InitInputs(s.players);
      s.running = true;
      Rollback_SetFrame(s.frame);
      // The room has been updating while it waited for the start, so the seed and the animation
      // frames are put back to a common starting point. A late joiner enters a game already under
      // way and skips this.
      if (!s.lateJoin) {
        Random_SetSeed(s.seed);
        if (CRoom* room = World_CurrentRoom())
          for (CInstance* i = room->m_active.m_first; i != nullptr; i = i->m_roomNext)
            if (rollback::IsSavedInstance(i)) i->m_imageIndex = 0.0f;
      }
      // The game hears of the start through FireStartEvent, which Rollback_Frame calls once
      // running is set.
      fire = false;
      break;
    }
    case kEventDisconnected: {
      Rollback_Print("Disconnected from player %u.\n", static_cast<uint32_t>(a));
      auto it = s.playerInstances.find(a);
      if (it != s.playerInstances.end()) {
        // The player may have left before an instance was made, or the instance may already be
        // gone; the entry is erased in either case.
        if (it->second != -1)
          if (CInstance* i = Instance_Find(it->second)) Instance_Destroy(i, true);
        s.playerInstances.erase(it);
      }
      ZRObjectBase::AddReal(param, "player_id", a, kMember);
      break;
    }
    case kEventTimeSync: {
      const double fps = g_GameClock.GetFPS();
      // Turns a number of frames into a point in time: 3 frames at 60 fps are 50,000 microseconds
      // from now. A rate that is not positive counts as 60. Rollback_Frame holds the simulation
      // until then.
      s.waitUntil = Clock_NowMicros() + static_cast<int64_t>(a * 1000000.0 / (fps > 0 ? fps : 60.0));
      fire = false;
      break;
    }
    case kEventInterrupted:
      Rollback_Print("Connection to player %u interrupted, timeout: %d\n", static_cast<uint32_t>(a), b);
      ZRObjectBase::AddReal(param, "player_id", a, kMember);
      ZRObjectBase::AddReal(param, "timeout", b, kMember);
      break;
    case kEventResumed:
      Rollback_Print("Connection to player %u resumed.\n", static_cast<uint32_t>(a));
      ZRObjectBase::AddReal(param, "player_id", a, kMember);
      break;
    case kEventGameFull:
      Rollback_Print("Game is full!\n");
      EndSession();
      break;
    case kEventServerAssigned:
      Rollback_Print("Server says you are player %d of total %d players.\n", a, b);
      Random_SetSeed(s.seed);
      s.frame = 0;
      // A value other than -1 is the frame at which a late joiner enters: 240 sets the frame to
      // 240 and marks the join as late.
      if (c != -1) {
        s.frame = c;
        s.lateJoin = true;
      }
      s.localPlayer = a;
      s.players = b;
      s.connected = true;
      if (s.session) {
        s.session->SetFrameDelay(s.frameDelay);
        s.session->SetExtraLatency(s.extraLatency);
        // Preferences set before the player number was known have been held back and are sent now.
        if (s.usesPrefs && s.pendingPrefs.set)
          s.session->SetLocalPrefs(s.pendingPrefs.bytes, static_cast<int32_t>(s.pendingPrefs.count));
      }
      Rollback_InitInputs(b);
      ZRObjectBase::AddReal(param, "player_id", a, kMember);
      ZRObjectBase::AddReal(param, "num_players", b, kMember);
      break;
    case kEventClientVersion:
      Rollback_Print("Client version unsupported\n");
      EndSession();
      break;
    case kEventProtocolVersion:
      // The precision limits how much is read, so the text needs no terminator within that length.
      // The first byte is not part of the printed text.
      Rollback_Print("Unsupported protocol version. Error: %.*s\n", 790, e.u.bytes + 1);
      EndSession();
      break;
    case kEventServerEnded:
      Rollback_Print("The game has ended. Error: %.*s\n", 800, e.u.bytes);
      Rollback_SetMultiplayerMode(false);
      EndSession();
      break;
    case kEventChat: {
      // Longer messages are cut to 128 characters plus the terminator.
      char text[129];
      std::snprintf(text, sizeof text, "%s", e.Tail());
      if (b == -1)
        Rollback_Print("Received chat message from player %d to everyone: \"%s\".\n", a, text);
      else
        Rollback_Print("Received chat message from player %d to %d: \"%s\".\n", a, b, text);
      ZRObjectBase::AddString(param, "message", text, kMember);
      ZRObjectBase::AddReal(param, "from", a, kMember);
      ZRObjectBase::AddReal(param, "to", b, kMember);
      break;
    }
    case kEventPreferences: {
      Rollback_Print("Preferences set for player %d.\n", a);
      PrefsRecord& r = s.prefs[a];
      // Clamped to 0 and kRollbackMaxPrefs before it becomes a copy length; a negative count would
      // otherwise turn into a huge size_t.
      const int32_t count = b < 0 ? 0 : (b > kRollbackMaxPrefs ? kRollbackMaxPrefs : b);
      r.count = static_cast<uint32_t>(count);
      r.set = 1;
      std::memcpy(r.bytes, e.Tail(), static_cast<size_t>(count));
      RValue v;
      Rollback_PrefsToValue(r, &v);
      ZRObjectBase::AddValue(param, "preferences", &v, kMember);
      RValue_Free(&v);
      ZRObjectBase::AddReal(param, "player_id", a, kMember);
      break;
    }
    case kEventLatency:
      Rollback_Print("Latency too high, not allowed to join game.\n");
      EndSession();
      break;
    case kEventJoined: {
      Rollback_Print("Player %d joined the game.\n", a);
      CRoom* room = World_CurrentRoom();
      CLayer* layer =
          room != nullptr ? Layer_FindByName(room, s.playerLayer.empty() ? "Instances" : s.playerLayer.c_str()) : nullptr;
      // Without a layer the event still counts as handled, but neither the player object nor the
      // game event is produced.
      if (layer == nullptr) {
        ZRError(
            "Could not get the layer to create players. You should pass layer name to the rollback_define_player "
            "function or create Instances layer.");
        return true;
      }
      Rollback_CreatePlayerObject(layer, a);
      break;
    }
    default: break;
  }
  // The session's event code becomes the event id, by which handlers of the shared subevent tell
  // the cases apart.
  if (fire) Rollback_FireEvent(e.code, param, kEventRollback);
  return true;
}

// Runs with the rollback random state installed and the seed read-only.
struct RandomSwap {
  RandomState game;
  // Sets the game's own random state aside for the lifetime of the object.
  RandomSwap() {
    Random_GetState(&game);
    Random_SetState(&g_State->random);
    g_RandomSeedReadOnly = true;
  }
  // Numbers drawn inside the scope advance the rollback state, while the game's state returns as
  // it was. The read-only flag is cleared outright rather than restored, so two of these must not
  // overlap; Rollback_Frame closes the first before it opens the second.
  ~RandomSwap() {
    Random_GetState(&g_State->random);
    Random_SetState(&game);
    g_RandomSeedReadOnly = false;
  }
};

// Raises the lock depth and sets the reason for the current scope. The previous reason is restored
// on exit, so these locks may nest.
struct ManagedLock {
  explicit ManagedLock(const char* reason) {
    ++g_ManagedChangeLock.depth;
    m_reason = g_ManagedChangeLock.reason;
    g_ManagedChangeLock.reason = reason;
  }
  ~ManagedLock() {
    --g_ManagedChangeLock.depth;
    g_ManagedChangeLock.reason = m_reason;
  }
  const char* m_reason;
};

// Sent once when the session starts and again after each room change made by Rollback_AdvanceStep.
// late_join can be true only the first time.
void FireStartEvent(bool first) {
  RollbackState& s = *g_State;
  ZRObjectBase* param = Rollback_NewEventStruct();
  ZRObjectBase::AddReal(param, "num_players", s.players, kMember);
  ZRObjectBase::AddReal(param, "player_id", s.localPlayer, kMember);
  ZRObjectBase::AddBool(param, "first_start", first, kMember);
  ZRObjectBase::AddBool(param, "late_join", first && s.lateJoin, kMember);
  Rollback_FireEvent(0, param, kEventRollbackStart);
}

}  // namespace

RollbackState& Rollback_State() { return *g_State; }

void Rollback_SetMultiplayerMode(bool on) {
  // Repeated calls with the same value do nothing, so entering and leaving the mode stay paired.
  if (on == Collision_RollbackMode()) return;
  if (on)
    Collision_EnterRollbackMode();
  else
    Collision_LeaveRollbackMode();
  ManagedChangeLock_GuardWrites(on);
}

// Prints nothing without a console, and cuts a message to 2047 characters.
void Rollback_Print(const char* format, ...) {
  if (g_MainConsole == nullptr) return;
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The finished text goes through "%s", so a percent sign in a chat message or a name is not
  // taken as a format.
  g_MainConsole->Output("%s", text);
}
SessionListener* Rollback_GetListener() { return &g_Listener; }

// Nothing here keeps the new struct alive; Rollback_FireEvent registers it with the garbage
// collector.
ZRObjectBase* Rollback_NewEventStruct() {
  RValue v;
  Struct_New(&v);
  return v.pObj;
}

void Rollback_FireEvent(int64_t id, ZRObjectBase* param, int32_t otherEvent) {
  RollbackState& s = *g_State;
  // One event struct at a time is kept as a garbage collector root: the previous one is released
  // when the next event fires. Id and struct are set before the event runs, so handlers already
  // see them.
  if (s.eventParam != nullptr) GC_RemoveGlobalObject(s.eventParam);
  s.eventId = id;
  s.eventParam = param;
  if (param != nullptr) GC_AddGlobalObject(param);
  PerformEvent_AllInstances(kEventOther, otherEvent);
}

// ---------------------------------------------------------------- state blocks

bool Rollback_SaveGameState(std::vector<uint8_t>* block, std::vector<uint8_t>* ids) {
  // The writer and the id list are static so that their memory is reused from save to save. A save
  // must therefore not start inside another.
  static rollback::StateWriter out;
  static std::vector<int32_t> saved;
  out.Clear();
  // The order is frame, room, instances, inputs, random state. CheckBlock walks the same order, so
  // the two must change together.
  out.U64(static_cast<uint64_t>(g_State->frame));
  out.S32(g_RunRoomIndex);
  // On failure the caller's two vectors keep their old contents.
  if (!rollback::SaveInstances(out, &saved)) return false;
  const std::vector<uint8_t>& inputs = Rollback_LastSimulatedInputs();
  out.Raw(inputs.data(), inputs.size());
  RandomState random;
  // Takes the state currently installed. During Rollback_Frame's simulation that is the rollback
  // state put there by RandomSwap.
  Random_GetState(&random);
  out.Raw(&random, sizeof random);
  block->assign(out.Data(), out.Data() + out.Size());
  // A 4-byte count and then the ids, as ParseIds expects: three saved instances give 16 bytes.
  ids->resize(4 + 4 * saved.size());
  const auto count = static_cast<uint32_t>(saved.size());
  std::memcpy(ids->data(), &count, 4);
  if (!saved.empty()) std::memcpy(ids->data() + 4, saved.data(), 4 * saved.size());
  return true;
}

bool Rollback_LoadGameState(const uint8_t* block, int32_t size, const uint8_t* idBytes, int32_t idsSize,
                            std::string* error) {
  static std::vector<int32_t> ids;
  if (!ParseIds(idBytes, idsSize, &ids, error)) return false;
  BlockLayout layout;
  // A null list and an empty one are different requests, so the pointer is passed on rather than
  // the empty vector.
  if (!CheckBlock(block, size, idBytes != nullptr ? &ids : nullptr, &layout, error)) return false;
  // Checked whole: from here on nothing is refused.
  g_State->frame = static_cast<int64_t>(layout.frame);
  Rollback_SetFrame(g_State->frame);
  // Without ids the state replaces what is there: the game moves to the saved room if it is in
  // another, and the managed instances are cleared before the saved ones are built.
  if (idBytes == nullptr) {
    if (layout.room != g_RunRoomIndex) Room_Switch(layout.room);
    if (CRoom* room = World_CurrentRoom()) room->ClearManagedInstances();
  }
  // The reader sees only the instance records, cut out with the offsets that CheckBlock found.
  rollback::StateReader in(block + layout.instances, layout.inputs - layout.instances, true);
  // The ids are lent to the reader by a swap and taken back after the load, so the static list
  // keeps its memory.
  in.ids.swap(ids);
  const bool loaded = rollback::LoadInstances(in, idBytes != nullptr ? &in.ids : nullptr);
  in.ids.swap(ids);
  if (!loaded) {
    *error = in.Error();
    return false;
  }
  std::vector<uint8_t>& inputs = Rollback_LastSimulatedInputs();
  // The block holds exactly as many input bytes as this vector, which CheckBlock has compared.
  if (!inputs.empty()) std::memcpy(inputs.data(), block + layout.inputs, inputs.size());
  RandomState random;
  std::memcpy(&random, block + layout.inputs + inputs.size(), sizeof random);
  Random_SetState(&random);
  return true;
}

void Rollback_PrintStateSummary(const uint8_t* block, int32_t size) {
  std::string error;
  Rollback_Print("** state summary **\n");
  rollback::StateReader check(block, static_cast<size_t>(size > 0 ? size : 0), false);
  // No id list comes with a block that is only printed, so there is nothing to check ids against.
  check.checkInstanceIds = false;
  uint64_t frame = 0;
  int32_t room = 0;
  if (!check.U64(&frame) || !check.S32(&room)) {
    Rollback_Print("(cut short)\n");
    return;
  }
  Rollback_Print("current frame: %d, current room: %d\n", static_cast<int32_t>(frame), room);
  Rollback_Print("size: %d bytes\n\n", size);
  const size_t start = check.Position();
  if (!rollback::CheckInstances(check)) {
    Rollback_Print("(%s)\n", check.Error().c_str());
    return;
  }
  const size_t end = check.Position();
  rollback::StateReader in(block + start, end - start, true);
  std::vector<CInstance*> list;
  // The instances are built outside the room, read for their names and positions, and deleted
  // again, so printing does not disturb the game.
  rollback::ReadDetachedInstances(in, &list);
  Rollback_Print("number of instances: %d\n", static_cast<int32_t>(list.size()));
  for (CInstance* i : list)
    Rollback_Print("- %s, x: %4f, y: %4f\n", Object_GetName(i->m_objectIndex), static_cast<double>(i->m_x),
          static_cast<double>(i->m_y));
  Rollback_Print("\n");
  rollback::DeleteDetached(&list);
  Rollback_Print("\ninput data:\n");
  const size_t rest = static_cast<size_t>(size) - end;
  // The input size is derived from what is left after the instances, less the random state; a
  // shorter remainder counts as no input.
  const size_t inputs = rest >= sizeof(RandomState) ? rest - sizeof(RandomState) : 0;
  std::string line;
  char hex[8];
  for (size_t k = 0; k < inputs; ++k) {
    std::snprintf(hex, sizeof hex, "%02x ", block[end + k]);
    line += hex;
  }
  Rollback_Print("%s\n", line.c_str());
  if (rest < sizeof(RandomState)) return;
  RandomState random;
  std::memcpy(&random, block + end + inputs, sizeof random);
  Rollback_Print("random state:\n");
  Rollback_Print("seed: %d\n", static_cast<int32_t>(random.seed));
  Rollback_Print("index: %d\n", static_cast<int32_t>(random.index));
  line = "state: ";
  for (uint32_t w : random.words) {
    std::snprintf(hex, sizeof hex, "%04x ", w);
    line += hex;
  }
  Rollback_Print("%s\n", line.c_str());
}

// ---------------------------------------------------------------- players

int32_t Rollback_MakeAvatarPlaceholder() {
  // A white disc of radius 32 filling a 64 x 64 image; a pixel belongs to it
  // when its centre does.
  auto* image = new CBitmap32(64, 64, 0);
  uint32_t* pixels = image->Pixels();
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      // The half moves from the pixel's corner to its centre. Pixel (0, 31) gives -31.5 and -0.5,
      // a squared distance of 992.5, which is within 1024 and white; pixel (0, 0) gives 1984.5 and
      // stays clear.
      const float dx = static_cast<float>(x) + 0.5f - 32.0f, dy = static_cast<float>(y) + 0.5f - 32.0f;
      pixels[y * 64 + x] = dx * dx + dy * dy <= 32.0f * 32.0f ? 0xFFFFFFFFu : 0u;
    }
  return Sprite_CreateFromBitmaps({image}, 0, 0, false, false);
}

void Rollback_FreeAvatars() {
  for (auto& [player, info] : g_State->playerInfo) {
    if (Sprite_Exists(info.avatarSprite)) Sprite_Delete(info.avatarSprite);
    // Clearing the index lets Rollback_AddPlayerInfo see that a new disc is needed if the record
    // is filled again.
    info.avatarSprite = -1;
  }
}

void Rollback_AddPlayerInfo(int32_t player, bool guest) {
  // Creates the record if there is none, otherwise overwrites the one that exists.
  PlayerInfo& info = g_State->playerInfo[player];
  info.name = "player " + std::to_string(player);
  info.avatarUrl.clear();
  info.userId.clear();
  info.guest = guest;
  // Avatars come from the platform's accounts; without one a player shows a
  // disc. A record filled again keeps the disc it has.
  if (!Sprite_Exists(info.avatarSprite)) info.avatarSprite = Rollback_MakeAvatarPlaceholder();
}

void Rollback_CreatePlayers() {
  RollbackState& s = *g_State;
  Rollback_Print("Creating %d player objects in room.\n", static_cast<int32_t>(s.playerInstances.size()));
  CRoom* room = World_CurrentRoom();
  CLayer* layer =
      room != nullptr ? Layer_FindByName(room, s.playerLayer.empty() ? "Instances" : s.playerLayer.c_str()) : nullptr;
  if (layer == nullptr) {
    ZRError(
        "Could not get the layer to create players. You should pass layer name to the rollback_define_player function "
        "or create Instances layer.");
    return;
  }
  // The loop below walks a copy of the player numbers, because creating a player writes into the
  // map and runs game events.
  std::vector<int32_t> players;
  for (const auto& [player, id] : s.playerInstances) players.push_back(player);
  for (int32_t p : players) Rollback_CreatePlayerObject(layer, p);
}

// Creates the instance, gives it its player variables and only then runs its creation events, so
// that code in those events can read the variables.
void Rollback_CreatePlayerObject(CLayer* layer, int32_t player) {
  RollbackState& s = *g_State;
  Rollback_Print("Creating player object for player %d.\n", player);
  // -1 means that no player object was defined; the game is then expected to create its own.
  if (s.playerObject == -1) {
    Rollback_Print("If player objects are created manually, make sure they are managed or multiplayer may not work correctly.\n");
    return;
  }
  if (!Object_Exists(s.playerObject)) {
    Rollback_Print("Could not find the provided player object: %d.\n", s.playerObject);
    return;
  }
  CRoom* room = World_CurrentRoom();
  CInstance* i = room != nullptr ? room->CreateInstanceOnLayer(0, 0, layer, s.playerObject) : nullptr;
  if (i == nullptr) return;
  if (!i->HasFlag(INSTANCE_FLAG_MANAGED)) {
    ZRError("Player objects must be managed when running multiplayer games.");
    return;
  }
  // Recorded so that the disconnect event can find the instance and destroy it.
  s.playerInstances[player] = i->m_id;
  auto info = s.playerInfo.find(player);
  if (info != s.playerInfo.end()) {
    ZRObjectBase::AddString(i, "player_name", info->second.name.c_str(), kMember);
  } else if (s.players == 1 || s.sessionType == kSessionSyncTest) {
    ZRObjectBase::AddString(i, "player_name", ("local player " + std::to_string(player)).c_str(), kMember);
  } else {
    ZRError("Failed to get user info for player_id %d.", player);
    return;
  }
  const bool guest = info != s.playerInfo.end() && info->second.guest;
  ZRObjectBase::AddReal(i, "player_id", player, kMember);
  ZRObjectBase::AddBool(i, "player_local", player == s.localPlayer, kMember);
  ZRObjectBase::AddString(i, "player_avatar_url", info != s.playerInfo.end() ? info->second.avatarUrl.c_str() : "",
                          kMember);
  ZRObjectBase::AddReal(i, "player_avatar_sprite", info != s.playerInfo.end() ? info->second.avatarSprite : -1,
                        kMember);
  ZRObjectBase::AddString(i, "player_type", guest ? "Guest" : "User", kMember);
  ZRObjectBase::AddString(i, "player_user_id", info != s.playerInfo.end() ? info->second.userId.c_str() : "",
                          kMember);
  RValue prefs;
  // Starts as undefined, so the variable exists even for a player who has sent no preferences.
  RValue_SetUndefined(&prefs);
  auto pr = s.prefs.find(player);
  if (pr != s.prefs.end() && pr->second.set) Rollback_PrefsToValue(pr->second, &prefs);
  ZRObjectBase::AddValue(i, "player_prefs", &prefs, kMember);
  RValue_Free(&prefs);
  // The order matters: pre-create runs first, then the instance becomes active, then its create
  // event runs.
  Instance_PerformEvent(i, i, kEventPreCreate, 0);
  i->SetFlag(INSTANCE_FLAG_ACTIVE, true);
  Instance_PerformEvent(i, i, kEventCreate, 0);
}

// ---------------------------------------------------------------- the frame

bool Rollback_AdvanceStep() {
  // Simulates one frame. Both Rollback_Frame, for the normal step, and the listener's
  // OnAdvanceFrame, on the session's request, come through here, so the two run the same code.
  RollbackState& s = *g_State;
  if (!s.session) return false;
  std::vector<uint8_t>& synced = Rollback_SyncedInputs();
  int32_t flags = 0;
  // Fills the synced inputs for this frame; if the session cannot supply them, nothing is
  // simulated.
  if (s.session->SyncInput(synced.data(), static_cast<int32_t>(synced.size()), &flags) != kRollbackOk) return false;
  Rollback_AdvanceInputs();
  Run_UpdateOnce();
  // The update runs game code that may end the session, so the frame is not counted then.
  if (s.ended) return false;
  const bool roomChange = g_RunState.roomCode != kRoomCodeNone;
  if (roomChange) {
    // A room change goes ahead only if the session agrees to sync on this frame. Otherwise the
    // request is dropped and the step returns before the frame is counted, so the same frame can
    // run again.
    if (s.session->SyncOnFrame(1) != kRollbackOk) {
      Rollback_Print("Failed sync_on_frame: %ld, skip changing rooms to %d and rerun the frame.\n", static_cast<long>(s.frame),
            g_RunState.roomCode);
      g_RunState.roomCode = kRoomCodeNone;
      return false;
    }
    Rollback_Print("Success sync_on_frame: %ld, change room to %d.\n", static_cast<long>(s.frame), g_RunState.roomCode);
  }
  // Counted before the room change is carried out, so the new room's players and start event
  // already belong to the next frame.
  ++s.frame;
  Rollback_SetFrame(s.frame);
  Rollback_SetConfirmedFrame(s.session->GetConfirmedFrame());
  if (roomChange) {
    // A true result ends the step here, without new players and without telling the session.
    if (Run_HandleRoomChange()) return false;
    rollback::CheckReferences();
    Rollback_CreatePlayers();
    FireStartEvent(false);
  }
  // Comes last, so the session is told of the new frame only when the frame number and any new
  // room are in place.
  s.session->AdvanceFrame();
  return true;
}

void Rollback_Frame() {
  RollbackState& s = *g_State;
  // A session that ended is torn down here, at the start of a frame, when none of its calls is
  // still running.
  if (s.ended) {
    Rollback_Reset();
    return;
  }
  if (!s.session) return;
  {
    // The swap covers polling, input and simulation. It ends before drawing, so random numbers
    // used by the draw phase come from the game's own state.
    RandomSwap swap;
    Run_FrameStart();
    s.session->PollStatus();
    bool simulate = true;
    // Zero means no wait. A time-sync event sets a later moment, and frames are held back until
    // the clock reaches it.
    if (s.waitUntil != 0) {
      if (Clock_NowMicros() < s.waitUntil) {
        simulate = false;
      } else {
        s.waitUntil = 0;
      }
    }
    if (!simulate) {
      // Waiting for the other peers: neither input, simulation nor drawing.
      Run_GCPhase();
      return;
    }
    Run_InputPhase();
    if (!s.running) {
      // Before the start the room still updates, but managed objects are locked, since nothing
      // keeps them in step yet.
      ManagedLock lock("Managed object can't be changed before the game has started");
      Run_UpdateOnce();
    } else {
      bool advance = true;
      if (!s.startEventSent) {
        // Set before the event fires, so the start is announced once whatever the handlers do.
        s.startEventSent = true;
        FireStartEvent(true);
        // If a start handler asked for another room, this frame goes no further and the players
        // stay uncreated for now.
        if (g_RunState.roomCode != kRoomCodeNone) advance = false;
      }
      if (advance && s.playersNotCreated) {
        s.playersNotCreated = false;
        rollback::CheckReferences();
        if (!s.lateJoin) Rollback_CreatePlayers();
      }
      // The session is tested again because the game code run since the first test may have
      // changed it.
      if (advance && s.localPlayer != -1 && s.session) {
        const std::vector<uint8_t>& local = Rollback_ReadLocalInput();
        // The frame is simulated only if the session accepts the local input; otherwise the step
        // is skipped and a later frame tries again.
        if (s.session->AddLocalInput(s.localPlayer, local.data(), static_cast<int32_t>(local.size())) != kRollbackOk)
          advance = false;
      }
      if (advance && s.session) Rollback_AdvanceStep();
    }
  }
  {
    // Drawing is not part of the simulated steps, so a change to a managed object made here could
    // not be repeated when frames are run again.
    ManagedLock lock("Managed object can't be changed during the draw event");
    Run_DrawPhase();
  }
  // The garbage collection phase runs under the rollback random state, just as on the waiting path
  // above.
  RandomSwap swap;
  Run_GCPhase();
}

// Returns the state to what it was before a session and detaches Rollback_Frame from the run loop.
// The chosen player object and layer are not touched.
void Rollback_Reset() {
  RollbackState& s = *g_State;
  Rollback_Print("Resetting the game state\n");
  s.session.reset();
  // Set to true, not false: the flag means that the next session still has its players to create.
  s.playersNotCreated = true;
  s.startEventSent = false;
  s.locked = false;
  s.ended = false;
  s.connected = false;
  s.running = false;
  s.lateJoin = false;
  s.players = 0;
  s.playerInstances.clear();
  // Must come before the records are cleared, since they hold the sprite indices.
  Rollback_FreeAvatars();
  s.playerInfo.clear();
  s.prefs.clear();
  s.localPlayer = -1;
  s.seed = 0;
  s.sessionType = kSessionNone;
  s.frame = 0;
  s.eventId = 0;
  // The last event struct is still registered as a root and has to be released before the pointer
  // is dropped.
  if (s.eventParam != nullptr) GC_RemoveGlobalObject(s.eventParam);
  s.eventParam = nullptr;
  s.usesPrefs = false;
  s.pendingPrefs = PrefsRecord();
  s.waitUntil = 0;
  Rollback_SetFrame(0);
  // -1 stands for no confirmed frame, as 0 is a real frame number.
  Rollback_SetConfirmedFrame(-1);
  Run_SetFrameHook(nullptr);
  Run_SetFrameHookActive(false);
  Rollback_ReleaseInputs();
}
