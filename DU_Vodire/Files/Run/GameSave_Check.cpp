// The check of a save before it is loaded: the whole save is read over its
// bytes, every count and size compared with what is left of them before
// anything would be made, every index compared with the running game, and
// nothing changed. A save that passes loads without a failure part-way.
#include <cstdio>
#include <cstring>
#include <set>

#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/IO/IO_VirtualKeys.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/GameSave.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectMaps.h"
#include "DU_Vodire/Platform/RValue.h"

namespace {

// The default ceiling of Count, 16777216 records. It applies on top of the test against the bytes
// left.
constexpr int32_t kMaxCount = 0x01000000;
constexpr uint64_t kMaxTileCells = uint64_t{1} << 24;  // as the layer reader
// Value calls itself for each element, so this also bounds the stack. The outermost array is at
// depth 0, so 128 nested arrays pass and one more fails.
constexpr int32_t kMaxArrayDepth = 128;
constexpr size_t kCameraRecordSize = 448;  // with its present word, 452
constexpr size_t kViewRecordSize = 17 * 4;
// The id, an unnamed word and the object, 41 skipped words, the path flag, one more word and the
// member count make 47. It must follow any change to Instance, because Room divides the bytes left
// by it in effect.
constexpr size_t kInstanceRecordMin = 47 * 4;
constexpr size_t kLayerRecordMin = (1 + 11 + 4) * 4 + 1;  // a layer without elements
// These must stay equal to the constants of the same names in Run_Control.h.
constexpr int32_t kRoomCodeEnd = -100, kRoomCodeRestart = -200;

// A cursor over the save's bytes. The section methods Header, Globals, Cameras, Rooms and
// VirtualKeys must run in that order, since each starts where the one before stopped. A method
// returns false at the first failure, and its callers stop there too, so a count or an index is
// used only after it has passed. pos never goes beyond size, which keeps the subtraction in Left
// from wrapping.
struct Scan {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  std::string why;

  bool Fail(const char* what) {
    // Only the first reason is kept. The result is false so that a caller can fail and return in
    // one statement.
    if (why.empty()) why = what;
    return false;
  }
  size_t Left() const { return size - pos; }
  bool Skip(size_t n, const char* what = "the save ends early") {
    // Comparing with Left avoids computing pos + n, which could wrap for a huge n.
    if (n > Left()) return Fail(what);
    pos += n;
    return true;
  }
  bool S32(int32_t* out = nullptr) {
    if (Left() < 4) return Fail("the save ends early");
    int32_t v;
    // Texts of any length come before the words, so pos may be unaligned and the word has to be
    // copied out.
    std::memcpy(&v, data + pos, 4);
    pos += 4;
    if (out != nullptr) *out = v;
    return true;
  }
  bool Text() {
    // The search is bounded by the bytes left, so a text without a terminator fails instead of
    // running past the data.
    const void* end = Left() > 0 ? std::memchr(data + pos, 0, Left()) : nullptr;
    if (end == nullptr) return Fail("a text of the save has no end");
    pos = static_cast<size_t>(static_cast<const uint8_t*>(end) - data) + 1;
    return true;
  }
  // A count of records of at least `each` bytes: never more than the bytes left hold.
  bool Count(int32_t* n, size_t each, int32_t limit = kMaxCount) {
    if (!S32(n)) return false;
    // The sign is tested before the cast, where -1 would become a huge number, and the product is
    // taken in 64 bits. For example, 100 instances of at least 188 bytes need 18800 bytes left.
    // The loops that follow are therefore bounded by the size of the save.
    if (*n < 0 || *n > limit || static_cast<uint64_t>(*n) * each > Left()) return Fail("a count does not fit the save");
    return true;
  }

  // A script value in its saved form.
  bool Value(int32_t depth) {
    int32_t word;
    if (!S32(&word)) return false;
    const auto kind = static_cast<uint32_t>(word);
    switch (kind) {
      case VALUE_REAL:
      case VALUE_BOOL: return Skip(8);
      case VALUE_STRING: return Text();
      case VALUE_ARRAY: {
        if (depth >= kMaxArrayDepth) return Fail("arrays nested too deep");
        int32_t n;
        // The smallest element is a bare kind word, hence 4 bytes each.
        if (!Count(&n, 4)) return false;
        for (int32_t i = 0; i < n; ++i)
          if (!Value(depth + 1)) return false;
        return true;
      }
      // An address means nothing outside the process that wrote it.
      case VALUE_PTR: return Fail("a raw pointer value");
      case VALUE_INT64:
      case VALUE_REF: return Skip(8);
      case VALUE_INT32: return Skip(4);
      // These kinds are saved as the kind word alone, so nothing more is skipped.
      case VALUE_VEC3:
      case VALUE_UNDEFINED:
      case VALUE_OBJECT:
      case VALUE_VEC4:
      case VALUE_VEC44:
      case VALUE_ACCESSOR:
      case VALUE_NULL:
      case VALUE_ITERATOR:
      case VALUE_UNSET: return true;
      default: return Fail("a value of no known kind");
    }
  }

  // Only the mark is judged here. The current room is tested later by Rooms and the pending room
  // code by Game_CheckSave; the other fields are read just to move past them.
  bool Header(int32_t* currentRoom, int32_t* roomCode) {
    int32_t mark;
    if (!S32(&mark)) return false;
    if (mark != kGameSaveMark) return Fail("it is not a saved game");
    if (!S32() || !S32(currentRoom) || !S32(roomCode)) return false;
    for (int i = 0; i < 4; ++i)
      if (!S32()) return false;  // transition kind, score, show score, score display set
    if (!Text() || !S32() || !S32() || !Text() || !Skip(8) || !S32() || !Text()) return false;
    return S32() && S32() && S32();  // cursor sprite, frame counter, draw events
  }

  // A count that differs from the running game's sets formatChanged, which lets the caller tell a
  // save of another format from a damaged one.
  bool Globals(bool* formatChanged) {
    ZRObjectBase* global = g_GlobalStruct;
    int32_t count;
    if (!S32(&count)) return false;
    if (global == nullptr || count != g_VariableGlobalCount) {
      *formatChanged = true;
      return Fail("Save game format has changed");
    }
    if (static_cast<uint64_t>(count) * 4 > Left()) return Fail("a count does not fit the save");
    for (int32_t i = 0; i < count; ++i)
      if (!Value(0)) return false;
    int32_t flags;
    if (!Count(&flags, 4) || !Skip(static_cast<size_t>(flags) * 4)) return false;
    // The member count the global struct will have, as the globals reader works it out.
    int32_t expected = global->m_members != nullptr ? global->m_members->count : 0;
    for (int32_t id = 0; id < count; ++id)
      if (global->FindMemberInMap(id) == nullptr) ++expected;
    int32_t members;
    if (!S32(&members)) return false;
    if (members != expected) {
      *formatChanged = true;
      return Fail("Save game format has changed");
    }
    // A member takes at least 8 bytes, its slot and the kind word of its value.
    if (members < 0 || static_cast<uint64_t>(members) * 8 > Left()) return Fail("a count does not fit the save");
    return Members(members);
  }

  // n variables: each a slot the game knows and its value.
  bool Members(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      int32_t slot;
      if (!S32(&slot)) return false;
      if (slot < 0 || MemberMap_Hash(slot) == 0) return Fail("a variable slot out of range");
      if (!Value(0)) return false;
    }
    return true;
  }

  bool Cameras() {
    int32_t count;
    if (!S32(&count)) return false;
    // A count below 1 means no cameras, and no records follow it.
    if (count < 1) return true;
    if (static_cast<uint64_t>(count) * 4 > Left()) return Fail("a count does not fit the save");
    std::set<int32_t> ids;
    for (int32_t i = 0; i < count; ++i) {
      int32_t present;
      if (!S32(&present)) return false;
      if (present == 0) continue;
      int32_t id;
      if (Left() < kCameraRecordSize) return Fail("the save ends early");
      // The id is the first word of the 448 bytes, so it is read without moving pos and the whole
      // record is skipped afterwards.
      std::memcpy(&id, data + pos, 4);
      if (id < 0 || id > (1 << 20) || !ids.insert(id).second) return Fail("a camera id out of range");
      pos += kCameraRecordSize;
    }
    return true;
  }

  // Layer ids must be unique within a room only, while maxLayerId gathers the highest one over all
  // rooms for the layout.
  bool Layer(std::set<int32_t>* layerIds, int32_t* maxLayerId) {
    int32_t id;
    if (!S32(&id) || !Text()) return false;
    if (!layerIds->insert(id).second) return Fail("two layers of a room have one id");
    if (id > *maxLayerId) *maxLayerId = id;
    if (!Skip(11 * 4)) return false;  // depth, offsets and speeds, switches, scripts, effect, shader
    int32_t n;
    if (!Count(&n, 13 * 4) || !Skip(static_cast<size_t>(n) * 13 * 4)) return false;  // backgrounds
    if (!Count(&n, 7 * 4 + 1)) return false;  // tilemaps
    for (int32_t i = 0; i < n; ++i) {
      int32_t w, h;
      if (!S32() || !Text() || !Skip(8) || !S32(&w) || !S32(&h) || !Skip(4)) return false;
      // The casts to unsigned keep a negative size from being sign-extended, and two 32-bit
      // factors cannot overflow 64 bits. A map of 64 by 32 has 2048 cells, so it needs 8192 bytes
      // and the 4 of the word after them.
      const uint64_t cells = static_cast<uint64_t>(static_cast<uint32_t>(w)) * static_cast<uint32_t>(h);
      if (w < 0 || h < 0 || cells > kMaxTileCells || cells * 4 + 4 > Left()) return Fail("a tilemap does not fit the save");
      pos += static_cast<size_t>(cells) * 4 + 4;
    }
    if (!Count(&n, 10 * 4) || !Skip(static_cast<size_t>(n) * 10 * 4)) return false;  // sprites
    return Count(&n, 13 * 4) && Skip(static_cast<size_t>(n) * 13 * 4);              // tiles
  }

  bool Instance(std::set<int32_t>* ids, int32_t idCounter) {
    int32_t id, object;
    if (!S32(&id) || !S32() || !S32(&object)) return false;
    if (!Object_Exists(object)) return Fail("an instance of an object the game does not have");
    // A negative id is exempt from both tests. The set spans both lists of all rooms, and an id
    // equal to the counter still passes.
    if (id >= 0 && (!ids->insert(id).second || id > idCounter)) return Fail("an instance id used twice or out of range");
    // Sprite to the alarms: 1 + 6 + 1 + 1 + 1 + 13 + 4 + 2 + 12 words.
    if (!Skip(41 * 4)) return false;
    int32_t path;
    if (!S32(&path)) return false;
    // The flag decides whether 13 more words follow, so any other value would leave the cursor in
    // the wrong place.
    if (path != 0 && path != 1) return Fail("an instance record is damaged");
    if (path == 1 && !Skip(13 * 4)) return false;
    int32_t members;
    if (!S32() || !Count(&members, 8)) return false;
    return Members(members);
  }

  bool Room(std::set<int32_t>* instanceIds, int32_t idCounter, int32_t* maxLayerId) {
    if (!Text() || !Skip(6 * 4) || !Text() || !Skip(4) || !Skip(8 * kViewRecordSize)) return false;
    int32_t layers;
    if (!Count(&layers, kLayerRecordMin)) return false;
    std::set<int32_t> layerIds;
    for (int32_t i = 0; i < layers; ++i)
      if (!Layer(&layerIds, maxLayerId)) return false;
    for (int list = 0; list < 2; ++list) {
      int32_t n;
      if (!Count(&n, kInstanceRecordMin)) return false;
      for (int32_t i = 0; i < n; ++i)
        if (!Instance(instanceIds, idCounter)) return false;
    }
    return true;
  }

  // The slot number is the room index, and an absent room takes only its present word.
  bool Rooms(int32_t currentRoom, int32_t* maxLayerId) {
    int32_t slots, idCounter;
    if (!Count(&slots, 4, 1 << 16) || !S32(&idCounter) || !S32()) return false;
    std::set<int32_t> instanceIds;
    bool currentPresent = false;
    for (int32_t i = 0; i < slots; ++i) {
      int32_t present;
      if (!S32(&present)) return false;
      if (present == 0) continue;
      if (present != 1) return Fail("a room record is damaged");
      if (i == currentRoom) currentPresent = true;
      if (!Room(&instanceIds, idCounter, maxLayerId)) return false;
    }
    // This also catches a current room that is negative or beyond the slots, as the loop never
    // meets it.
    if (!currentPresent) return Fail("the save has no current room");
    return true;
  }

  bool VirtualKeys() {
    int32_t mark, n;
    if (!S32(&mark)) return false;
    if (mark != IO_VIRTUAL_KEY_SAVE_MAGIC) return Fail("the virtual keys are damaged");
    return Count(&n, 44) && Skip(static_cast<size_t>(n) * 44);
  }
};

}  // namespace

// The layout is written only when the whole save passes; why and formatChanged are set on failure
// too. Each of the three may be null.
bool Game_CheckSave(const uint8_t* data, size_t size, GameSaveLayout* layout, std::string* why,
                    bool* formatChanged) {
  // Null data counts as empty, so the first read fails before touching it.
  Scan s{data, data != nullptr ? size : 0};
  bool changed = false;
  GameSaveLayout at;
  int32_t currentRoom = -1, roomCode = -1;
  bool ok = s.Header(&currentRoom, &roomCode);
  if (ok && roomCode != -1 && roomCode != kRoomCodeEnd && roomCode != kRoomCodeRestart && !Room_Exists(roomCode))
    ok = s.Fail("a pending room the game does not have");
  // The offsets are noted even after a failure, when pos is no section start, but then they are
  // not handed out.
  at.globals = s.pos;
  ok = ok && s.Globals(&changed);
  at.cameras = s.pos;
  ok = ok && s.Cameras();
  at.camerasEnd = at.rooms = s.pos;
  ok = ok && s.Rooms(currentRoom, &at.maxLayerId);
  at.virtualKeys = s.pos;
  ok = ok && s.VirtualKeys();
  if (formatChanged != nullptr) *formatChanged = changed;
  if (why != nullptr) *why = ok ? std::string() : s.why;
  if (ok && layout != nullptr) *layout = at;
  return ok;
}
