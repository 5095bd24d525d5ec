// Input definitions, the packing of this machine's devices into a bit block,
// the per-player blocks and the struct that rollback_get_input hands to scripts.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Graphics/Graphics_WindowM.h"
#include "DU_Vodire/Files/IO/IO_Gamepad.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/multiplayer/rollback_session.h"

namespace {

// Turns device input into a fixed bit layout and back, so that players can be simulated from byte
// blocks of equal size. The definition, sorted by code, fixes the layout; writer and reader walk
// it in the same order with widths from Rollback_InputBits. Rollback_ReadLocalInput packs the
// local devices, Rollback_AdvanceInputs moves the synced blocks into place for a frame, and
// Rollback_GetInput decodes one player's block against the one before it. They share g_Inputs. The
// definition has to be set before Rollback_InitInputs, which sizes the buffers from it, and the
// buffers must exist before a frame advances.
constexpr uint32_t kMember = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;

enum : int32_t {
  kMouseRoomX = 40960,
  kMouseRoomY = 40961,
  kMouseWindowX = 40962,
  kMouseWindowY = 40963,
  kWheelUp = 40964,
  kWheelDown = 40965,
};

struct Inputs {
  // Kept in rising order of code, which is also the order of the bits in a block.
  std::vector<InputEntry> definition;
  int32_t bytesPerPlayer = 0;
  // By player id. These entries are read live from the devices in Rollback_GetInput and take no
  // part in the packed blocks.
  std::unordered_map<int32_t, std::vector<InputEntry>> mock;
  int32_t players = 0;
  // Handed out by reference from Rollback_ReadLocalInput, so its contents last until the next
  // call.
  std::vector<uint8_t> scratch;
  // One block of bytesPerPlayer bytes for each player.
  std::vector<std::vector<uint8_t>> current, previous;
  // The blocks of the players end to end: player p starts at byte p * bytesPerPlayer.
  std::vector<uint8_t> lastSimulated, synced;
};
Inputs* g_Inputs = new Inputs();

// The gap between the two ranges, 32775 and 32776, belongs to the triggers.
bool IsGamepadButton(int32_t c) { return (c >= 32769 && c <= 32774) || (c >= 32777 && c <= 32784); }
bool IsTrigger(int32_t c) { return c == 32775 || c == 32776; }
bool IsAxis(int32_t c) { return c >= 32785 && c <= 32788; }
bool IsMouseButton(int32_t c) { return c >= 1 && c <= 5; }

Gamepad* Pad() { return Gamepad_Count() > 0 ? Gamepad_Get(0) : nullptr; }

// which selects the question: 0 for held, 1 for just pressed, other values for just released.
// Without a gamepad the answer is false.
bool PadButton(int32_t code, int which) {
  Gamepad* pad = Pad();
  if (pad == nullptr) return false;
  const int32_t index = Gamepad_ButtonState(0, code);
  if (which == 0) return pad->IsButtonDown(index);
  if (which == 1) return pad->IsButtonPressed(index);
  return pad->IsButtonReleased(index);
}

float PadTrigger(int32_t code) {
  Gamepad* pad = Pad();
  return pad != nullptr ? pad->GetButtonValue(Gamepad_ButtonState(0, code)) : 0.0f;
}

float PadAxis(int32_t code) {
  Gamepad* pad = Pad();
  if (pad == nullptr) return 0.0f;
  // The low 15 bits name the axis and the top bit asks for the reversed sign: 0x8002 reads axis 2
  // and negates it.
  const int32_t a = Gamepad_AxisValue(0, code);
  const float v = pad->GetAxisValue(a & 0x7FFF);
  return (a & 0x8000) != 0 ? -v : v;
}

bool KeyHeld(int32_t code) { return code >= 0 && code <= 255 && IO_Key_Down(code); }

// The value an entry packs from the local devices.
uint32_t LocalValue(int32_t code) {
  // Tested before the keyboard, so codes 1 to 5 mean mouse buttons and not keys.
  if (IsMouseButton(code)) return IO_Button_Down(code, 0) ? 1 : 0;
  if (code == kWheelUp) return IO_Wheel_Up(0) ? 1 : 0;
  if (code == kWheelDown) return IO_Wheel_Down(0) ? 1 : 0;
  if (IsGamepadButton(code)) return PadButton(code, 0) ? 1 : 0;
  // Scaled to steps of 1/250 to fit 8 bits: a trigger at 0.5 packs as 125.
  if (IsTrigger(code)) return Pad() != nullptr ? static_cast<uint32_t>(PadTrigger(code) * 250.0f) : 0;
  // Without a gamepad a stick is at rest (250 reads back as 0), not pushed fully to one side.
  if (IsAxis(code)) return static_cast<uint32_t>((PadAxis(code) + 1.0f) * 500.0f * 0.5f);
  if (code == kMouseRoomX) return static_cast<uint32_t>(GR_Window_ViewsMouseGetX(0));
  if (code == kMouseRoomY) return static_cast<uint32_t>(GR_Window_ViewsMouseGetY(0));
  if (code == kMouseWindowX) return static_cast<uint32_t>(IO_GetDeviceMouseX(0));
  if (code == kMouseWindowY) return static_cast<uint32_t>(IO_GetDeviceMouseY(0));
  return KeyHeld(code) ? 1 : 0;
}

void Append(std::vector<InputEntry>& list, const char* label, double number, int32_t* bits) {
  const auto code = static_cast<int32_t>(number);
  // A code may occur once in the whole definition, also across labels. This keeps the later sort
  // by code free of ties.
  for (const InputEntry& e : list)
    if (e.code == code) ZRError("Input definition contains constant %d twice which is not allowed.", code);
  *bits += Rollback_InputBits(code);
  Rollback_Print("Pushing '%s' with keycode '%d' to input definition, size %d bits.\n", label, code, *bits);
  list.push_back(InputEntry{label, code});
}

bool IsNumber(const RValue& v) { return RValue_IsNumericKind(RValue_Kind(v)); }

// The members of a struct in slot order: (name, value).
std::vector<std::pair<std::string, const RValue*>> Members(ZRObjectBase* o) {
  std::vector<std::pair<int32_t, const RValue*>> slots;
  if (o->m_members != nullptr)
    for (int32_t k = 0; k < o->m_members->capacity; ++k) {
      const MemberMapEntry& e = o->m_members->entries[k];
      if (e.hash != 0 && e.cell != nullptr && RValue_Kind(*e.cell) != VALUE_UNSET) slots.emplace_back(e.slot, e.cell);
    }
  // Storage order follows the hash table, so the entries are put in slot order to make the result
  // independent of it. The value pointers still lead into the struct, which must stay unchanged
  // while they are used.
  std::sort(slots.begin(), slots.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<std::string, const RValue*>> out;
  for (const auto& [slot, cell] : slots) out.emplace_back(Variable_GetName(slot), cell);
  return out;
}

void SetTriple(ZRObjectBase* s, const std::string& label, bool held, bool pressed, bool released) {
  ZRObjectBase::AddBool(s, label.c_str(), held, kMember);
  ZRObjectBase::AddBool(s, (label + "_pressed").c_str(), pressed, kMember);
  ZRObjectBase::AddBool(s, (label + "_released").c_str(), released, kMember);
}

}  // namespace

// Gives the width of an entry from its code alone. Writer and reader both ask here, so a changed
// width shifts the entries behind it in both alike.
int32_t Rollback_InputBits(int32_t code) {
  if (IsTrigger(code)) return 8;
  // An axis runs from 0 to 500, and 9 bits reach 511; 8 would stop at 255.
  if (IsAxis(code)) return 9;
  if (code == kMouseRoomX || code == kMouseRoomY) return 32;
  if (code == kMouseWindowX || code == kMouseWindowY) return 14;
  return 1;
}

void Rollback_DefineInput(ZRObjectBase* definition) {
  const auto members = Members(definition);
  if (members.empty()) ZRError("Empty input definition.");
  Inputs& in = *g_Inputs;
  in.definition.clear();
  int32_t bits = 0;
  for (const auto& [label, value] : members) {
    if (IsNumber(*value)) {
      Append(in.definition, label.c_str(), RValue_AsReal(value), &bits);
    } else if (RValue_Kind(*value) == VALUE_ARRAY && value->pRefArray != nullptr) {
      const RefCountedArray* a = value->pRefArray;
      // An array puts several codes under one label: left: [37, 65] becomes two entries named
      // left, which Rollback_GetInput merges again.
      for (int32_t k = 0; k < a->length; ++k) {
        if (!IsNumber(a->items[k]))
          ZRError("Input definition with label %s is not a real value or array of reals.", label.c_str());
        Append(in.definition, label.c_str(), RValue_AsReal(&a->items[k]), &bits);
      }
    } else {
      ZRError("Input definition with label %s is not a real value or array of reals.", label.c_str());
    }
  }
  // Makes the layout depend on the set of codes and not on the order of the labels, so two
  // machines with the same codes agree on the position of each bit.
  std::stable_sort(in.definition.begin(), in.definition.end(),
                   [](const InputEntry& a, const InputEntry& b) { return a.code < b.code; });
  // Rounds up to whole bytes: 17 bits take 3 bytes.
  const int32_t bytes = (bits + 7) / 8;
  // The oversized definition is dropped before the error is raised, so no layout beyond the
  // capacity stays behind.
  if (bytes > kGameInputCapacity) {
    in.definition.clear();
    in.bytesPerPlayer = 0;
    ZRError("Input definition takes %d bytes a frame, more than the %d a player's input holds.", bytes,
            kGameInputCapacity);
  }
  in.bytesPerPlayer = bytes;
}

// Replaces the whole mock list of this player. Order and repeated codes do not matter to a layout
// here, as mock entries are not packed.
void Rollback_DefineMockInput(int32_t player, ZRObjectBase* definition) {
  const auto members = Members(definition);
  if (members.empty()) ZRError("Empty mock input definition for player_id %d.", player);
  std::vector<InputEntry> list;
  for (const auto& [label, value] : members) {
    if (!IsNumber(*value)) ZRError("Mock definition contains non-real value.");
    const auto code = static_cast<int32_t>(RValue_AsReal(value));
    Rollback_Print("Pushing '%s' with keycode '%d' to mock input definition for player_id %d.\n",
                          label.c_str(), code, player);
    list.push_back(InputEntry{label, code});
  }
  g_Inputs->mock[player] = std::move(list);
}

void Rollback_DefaultInputDefinition() {
  Inputs& in = *g_Inputs;
  // A definition that is already set wins over the default.
  if (!in.definition.empty()) return;
  in.definition = {{"space", 32}, {"left", 37}, {"up", 38}, {"right", 39}, {"down", 40}, {"a", 65},
                   {"c", 67},     {"d", 68},    {"s", 83},  {"w", 87},     {"x", 88},    {"z", 90}};
  // The default holds keys alone, at one bit each, so the entry count is the bit count: 12 keys
  // give 2 bytes.
  in.bytesPerPlayer = (static_cast<int32_t>(in.definition.size()) + 7) / 8;
}

const std::vector<InputEntry>& Rollback_InputDefinition() { return g_Inputs->definition; }
int32_t Rollback_InputBytesPerPlayer() { return g_Inputs->bytesPerPlayer; }

// Brings the buffers to the size of the current definition and player count. A buffer that already
// fits keeps its contents; one that does not is zeroed.
void Rollback_InitInputs(int32_t players) {
  Inputs& in = *g_Inputs;
  const auto bytes = static_cast<size_t>(in.bytesPerPlayer);
  in.players = players;
  if (in.scratch.size() != bytes) in.scratch.assign(bytes, 0);
  in.current.resize(static_cast<size_t>(players));
  in.previous.resize(static_cast<size_t>(players));
  for (auto* list : {&in.current, &in.previous})
    for (std::vector<uint8_t>& b : *list)
      if (b.size() != bytes) b.assign(bytes, 0);
  const size_t all = bytes * static_cast<size_t>(players);
  if (in.lastSimulated.size() != all) in.lastSimulated.assign(all, 0);
  if (in.synced.size() != all) in.synced.assign(all, 0);
}

// Writes the highest bit of the value first, while each byte of the block fills from its lowest
// bit. A trigger value of 125, binary 01111101, at position 0 gives the byte 0xBE. Bits are set
// and not cleared, so the block has to be zeroed beforehand.
void Rollback_WriteInputBits(uint8_t* block, int32_t code, int32_t* position, uint32_t value) {
  const int32_t width = Rollback_InputBits(code);
  for (int32_t b = 0; b < width; ++b) {
    const int32_t p = *position + b;
    const bool bit = ((value >> (width - 1 - b)) & 1u) != 0;
    if (bit) block[p / 8] |= static_cast<uint8_t>(1u << (p % 8));
  }
  *position += width;
}

// The mirror of Rollback_WriteInputBits: the byte 0xBE at position 0 reads back as 125. It moves
// the position on by the same width, which keeps later entries aligned.
uint32_t Rollback_ReadInputBits(const uint8_t* block, int32_t code, int32_t* position) {
  const int32_t width = Rollback_InputBits(code);
  uint32_t value = 0;
  for (int32_t b = 0; b < width; ++b) {
    const int32_t p = *position + b;
    value = (value << 1) | ((block[p / 8] >> (p % 8)) & 1u);
  }
  *position += width;
  return value;
}

const std::vector<uint8_t>& Rollback_ReadLocalInput() {
  Inputs& in = *g_Inputs;
  // The writer sets bits without clearing them, so a key held last time would otherwise stay held.
  std::fill(in.scratch.begin(), in.scratch.end(), 0);
  int32_t position = 0;
  for (const InputEntry& e : in.definition) {
    uint32_t v = LocalValue(e.code);
    // Keeps the low 14 bits, 0 to 16383: a position of 16390 would come out as 6.
    if (e.code == kMouseWindowX || e.code == kMouseWindowY) v &= 0x3FFF;
    // Before Rollback_InitInputs, or after a release, there is no block to write into.
    if (in.scratch.empty()) break;
    Rollback_WriteInputBits(in.scratch.data(), e.code, &position, v);
  }
  return in.scratch;
}

void Rollback_GetInput(int32_t player, bool useMock, RValue* result) {
  Inputs& in = *g_Inputs;
  if (player < 0 || player >= in.players) ZRError("Input player_id %d is out of range.", player);
  Struct_New(result);
  ZRObjectBase* s = result->pObj;
  // The value stored so far for each label. With several codes on one label the first non-zero
  // value stays, and a later code replaces just a zero.
  std::unordered_map<std::string, double> written;
  const uint8_t* cur = in.current[static_cast<size_t>(player)].data();
  const uint8_t* prev = in.previous[static_cast<size_t>(player)].data();
  int32_t position = 0;
  for (const InputEntry& e : in.definition) {
    const int32_t start = position;
    // Read even when the label is skipped below, since the position has to pass over these bits to
    // reach the next entry.
    const uint32_t raw = Rollback_ReadInputBits(cur, e.code, &position);
    auto it = written.find(e.label);
    const bool skip = it != written.end() && it->second != 0.0;
    if (e.code == kMouseRoomX || e.code == kMouseRoomY) {
      // Restores the sign of the 32 bits: 0xFFFFFFFB becomes -5.
      const double v = static_cast<int32_t>(raw);
      if (!skip) ZRObjectBase::AddReal(s, e.label.c_str(), v, kMember);
      if (!skip) written[e.label] = v;
    } else if (e.code == kMouseWindowX || e.code == kMouseWindowY) {
      if (!skip) ZRObjectBase::AddReal(s, e.label.c_str(), raw, kMember);
      if (!skip) written[e.label] = raw;
    } else if (IsTrigger(e.code)) {
      const double v = raw / 250.0;
      if (!skip) ZRObjectBase::AddReal(s, e.label.c_str(), v, kMember);
      if (!skip) written[e.label] = v;
    } else if (IsAxis(e.code)) {
      // Maps 0 to 500 back onto -1 to 1: 250 gives 0 and 375 gives 0.5.
      const double v = raw / 500.0 * 2.0 - 1.0;
      if (!skip) ZRObjectBase::AddReal(s, e.label.c_str(), v, kMember);
      if (!skip) written[e.label] = v;
    } else {
      // Buttons need the same bits from the previous block, so that read begins where this entry
      // started.
      int32_t p = start;
      const bool was = Rollback_ReadInputBits(prev, e.code, &p) != 0;
      const bool held = raw != 0;
      if (!skip) {
        ZRObjectBase::AddReal(s, e.label.c_str(), held ? 1 : 0, kMember);
        // An edge is a change between the two blocks: 0 then 1 is pressed, 1 then 0 is released.
        ZRObjectBase::AddReal(s, (e.label + "_pressed").c_str(), held && !was ? 1 : 0, kMember);
        ZRObjectBase::AddReal(s, (e.label + "_released").c_str(), was && !held ? 1 : 0, kMember);
        written[e.label] = held ? 1 : 0;
      }
    }
  }
  // Mock entries follow the packed ones and use the devices of this machine, whichever player was
  // asked for.
  if (!useMock) return;
  auto mock = in.mock.find(player);
  if (mock == in.mock.end()) return;
  for (const InputEntry& e : mock->second) {
    const char* label = e.label.c_str();
    if (e.code == kMouseRoomX) ZRObjectBase::AddReal(s, label, GR_Window_ViewsMouseGetX(0), kMember);
    else if (e.code == kMouseRoomY) ZRObjectBase::AddReal(s, label, GR_Window_ViewsMouseGetY(0), kMember);
    else if (e.code == kMouseWindowX) ZRObjectBase::AddReal(s, label, IO_GetDeviceMouseX(0), kMember);
    else if (e.code == kMouseWindowY) ZRObjectBase::AddReal(s, label, IO_GetDeviceMouseY(0), kMember);
    else if (IsTrigger(e.code)) {
      // Without a gamepad the member is left as the packed input made it, as for the axes and
      // gamepad buttons below.
      if (Pad() != nullptr) ZRObjectBase::AddReal(s, label, PadTrigger(e.code), kMember);
    } else if (IsAxis(e.code)) {
      if (Pad() != nullptr) ZRObjectBase::AddReal(s, label, PadAxis(e.code), kMember);
    } else if (e.code >= 32768 && e.code < 40960) {
      if (Pad() != nullptr) SetTriple(s, e.label, PadButton(e.code, 0), PadButton(e.code, 1), PadButton(e.code, 2));
    } else if (IsMouseButton(e.code)) {
      SetTriple(s, e.label, IO_Button_Down(e.code, 0), IO_Button_Pressed(e.code, 0), IO_Button_Released(e.code, 0));
    } else {
      // Keeps the key functions to codes 0 to 255; another code gives false three times.
      const bool valid = e.code >= 0 && e.code <= 255;
      SetTriple(s, e.label, valid && IO_Key_Down(e.code), valid && IO_Key_Pressed(e.code),
                valid && IO_Key_Released(e.code));
    }
  }
}

void Rollback_AdvanceInputs() {
  Inputs& in = *g_Inputs;
  const auto bytes = static_cast<size_t>(in.bytesPerPlayer);
  for (int32_t p = 0; p < in.players; ++p) {
    const size_t at = bytes * static_cast<size_t>(p);
    if (bytes == 0) break;
    // The previous block comes from lastSimulated and not from current, so a caller that rewrites
    // it through Rollback_LastSimulatedInputs decides what the next edges are measured against.
    std::memcpy(in.previous[static_cast<size_t>(p)].data(), in.lastSimulated.data() + at, bytes);
    std::memcpy(in.current[static_cast<size_t>(p)].data(), in.synced.data() + at, bytes);
  }
  // Has to follow the loop: done earlier, previous and current would be equal and no press or
  // release would show.
  in.lastSimulated = in.synced;
}

// Open for writing. Rollback_AdvanceInputs copies by offset without checking, so the size must
// stay bytesPerPlayer times the players.
std::vector<uint8_t>& Rollback_LastSimulatedInputs() { return g_Inputs->lastSimulated; }
std::vector<uint8_t>& Rollback_SyncedInputs() { return g_Inputs->synced; }

// Drops buffers and mock lists but keeps the definition, so Rollback_InitInputs can build the
// buffers again. With players at 0, Rollback_GetInput rejects each id.
void Rollback_ReleaseInputs() {
  Inputs& in = *g_Inputs;
  in.players = 0;
  in.scratch.clear();
  in.current.clear();
  in.previous.clear();
  in.lastSimulated.clear();
  in.synced.clear();
  in.mock.clear();
}

// Leaves the definition empty, which lets Rollback_DefaultInputDefinition fill it again.
void Rollback_ClearInputDefinitions() {
  Rollback_ReleaseInputs();
  g_Inputs->definition.clear();
  g_Inputs->bytesPerPlayer = 0;
}
