/*
 * Holds keyboard, text, mouse, wheel and touch state in g_IOState and carries it from the
 * window-message handlers to the queries. A key goes through the key map in its handler, waits on
 * the message side, and becomes visible to the queries when IO_UpdateState merges it.
 * IO_ClearFrameEdges has to run before that merge, because key edges are ORed in and old ones
 * would stay set. Touch contacts live in IO_TouchPointerTable, where the mouse takes a record with
 * pointer id 0 and so shares device numbers with fingers.
 */
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/IO/IO_VirtualKeys.h"

#include <cstdlib>
#include <cstring>

#include "drivers/window/window.h"

// IO_ResetState clears this with one memset, so a new member has to be plain data for which
// all-zero bytes are a valid start, or be set again after the wipe.
IOState g_IOState;
TouchSlot IO_TouchPointerTable[kTouchPointerCount];
TouchSlot IO_TouchPointerFrameCopy[kTouchPointerCount];

namespace {

// Free touch records have pointer id -1 from the start; the key map starts as identity.
struct InputStateInit {
  // IO_ResetState empties the frame copy but not the live table, so that is done here. Pointer id
  // 0 stands for the mouse, which is why a free record needs -1 and not zero.
  InputStateInit() {
    for (auto& t : IO_TouchPointerTable) t = {0, 0, 0, 0, -1};
    IO_ResetState();
  }
} s_inputStateInit;

// Shorthands for the two halves: F is the frame side, M the message side.
IOFrameState& F() { return g_IOState.frame; }
IOMessageState& M() { return g_IOState.msg; }

// The cast turns a negative key into a huge unsigned one, so a single comparison rejects both
// ends: -1 becomes 4294967295, which is not below 256.
bool KeyInRange(int32_t key) { return static_cast<uint32_t>(key) < static_cast<uint32_t>(IO_KEY_COUNT); }
bool DeviceInRange(int32_t device) { return device >= 0 && device < IO_DEVICE_COUNT; }
bool ButtonInRange(int32_t button) { return button >= 1 && button <= IO_BUTTON_COUNT; }
// Buttons count from 1 and devices from 0: button 2 of device 3 is entry 3 * 5 + 2 - 1 = 16.
// Callers check both ranges first.
int32_t ButtonIndex(int32_t button, int32_t device) { return device * IO_BUTTON_COUNT + button - 1; }

// The first of touch records 0..9 with the mouse's pointer id that is down; -1 when none.
int32_t MouseContactSlot() {
  for (int32_t i = 0; i < kTouchDeviceCount; ++i) {
    const TouchSlot& t = IO_TouchPointerTable[i];
    // Both tests are needed: IO_OnMouseUp leaves pointer id 0 in the record and resets the state
    // alone, so the id by itself would also match a contact that has ended.
    if (t.state < 0 && t.pointerId == 0) return i;
  }
  return -1;
}

// Both sides have to go: a key left held on the message side would be copied back into the frame
// by the next roll-over.
void ClearKeysBothSides() {
  std::memset(F().keyHeld, 0, sizeof F().keyHeld);
  std::memset(F().keyPressed, 0, sizeof F().keyPressed);
  std::memset(F().keyReleased, 0, sizeof F().keyReleased);
  std::memset(M().keyHeld, 0, sizeof M().keyHeld);
  std::memset(M().keyPressed, 0, sizeof M().keyPressed);
  std::memset(M().keyReleased, 0, sizeof M().keyReleased);
}

// previousKey exists on the message side alone. It is cleared too, so that a later key-up cannot
// bring back a key from before the clear.
void ClearKeyValues() {
  F().currentKey = F().lastKey = F().lastChar = 0;
  M().currentKey = M().lastKey = M().lastChar = M().previousKey = 0;
  F().anyKeyPressed = F().anyKeyHeld = F().anyKeyReleased = 0;
}

// Writes one to four bytes without a terminator and returns how many. For example 0xE9 gives 0xC3
// 0xA9 and returns 2. The caller provides the room.
size_t AppendUtf8(char* out, uint32_t c) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | ((c >> 18) & 0x07));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// One code point of UTF-8 text; malformed bytes count as one code point each.
uint32_t NextUtf8(const unsigned char*& p) {
  unsigned char b = *p++;
  if (b < 0x80) return b;
  // The lead byte tells how many bytes follow. For E2 82 AC that is two: the value starts as 2,
  // becomes 130 and ends as 0x20AC. A stray byte from 0x80 to 0xBF has none and is returned as its
  // own value.
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  uint32_t c = extra == 3 ? (b & 0x07u) : extra == 2 ? (b & 0x0Fu) : extra == 1 ? (b & 0x1Fu) : b;
  for (int i = 0; i < extra; ++i) {
    // The pointer is not moved past the offending byte, which starts the next code point. The
    // text's terminating zero fails this test as well, so a sequence cut off at the end does not
    // run past it.
    if ((*p & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (*p++ & 0x3Fu);
  }
  return c;
}

}  // namespace

void IO_CopyTouchPointersForFrame() {
  std::memcpy(IO_TouchPointerFrameCopy, IO_TouchPointerTable, sizeof IO_TouchPointerFrameCopy);
}

void IO_ResetState() {
  // The wipe comes first because it also zeroes the key map and the first-update flag, which are
  // set after it. With a zeroed map the handlers would turn each key of the table into key 0.
  std::memset(&g_IOState, 0, sizeof g_IOState);
  for (int32_t i = 0; i < IO_KEY_COUNT; ++i) F().keyMap[i] = static_cast<uint32_t>(i);
  M().firstUpdate = true;
  for (auto& t : IO_TouchPointerFrameCopy) t = {0, 0, 0, 0, -1};
}

// ---------------------------------------------------------------- queries

bool IO_Key_Down(int32_t key) { return KeyInRange(key) && F().keyHeld[key] != 0; }
bool IO_Key_Pressed(int32_t key) { return KeyInRange(key) && F().keyPressed[key] != 0; }
bool IO_Key_Released(int32_t key) { return KeyInRange(key) && F().keyReleased[key] != 0; }

// The range tests stand before the array access, so a bad button or device gives false without an
// index being formed.
bool IO_Button_Down(int32_t button, int32_t device) {
  return ButtonInRange(button) && DeviceInRange(device) && F().buttonHeld[ButtonIndex(button, device)] != 0;
}
bool IO_Button_Pressed(int32_t button, int32_t device) {
  return ButtonInRange(button) && DeviceInRange(device) && F().buttonPressed[ButtonIndex(button, device)] != 0;
}
bool IO_Button_Released(int32_t button, int32_t device) {
  return ButtonInRange(button) && DeviceInRange(device) && F().buttonReleased[ButtonIndex(button, device)] != 0;
}
bool IO_Wheel_Up(int32_t device) { return DeviceInRange(device) && F().wheelUp[device] != 0; }
bool IO_Wheel_Down(int32_t device) { return DeviceInRange(device) && F().wheelDown[device] != 0; }
float IO_GetWheelAmountX(int32_t device) { return DeviceInRange(device) ? F().wheelAmountX[device] : 0.0f; }
float IO_GetWheelAmountY(int32_t device) { return DeviceInRange(device) ? F().wheelAmountY[device] : 0.0f; }
int32_t IO_GetMouseButton(int32_t device) { return DeviceInRange(device) ? F().mouseButton[device] : 0; }
int32_t IO_GetMouseLastButton(int32_t device) { return DeviceInRange(device) ? F().mouseLastButton[device] : 0; }
int32_t IO_GetKey() { return F().currentKey; }
int32_t IO_GetLastKey() { return F().lastKey; }
int32_t IO_GetLastChar() { return F().lastChar; }
int32_t IO_GetDeviceMouseX(int32_t device) { return DeviceInRange(device) ? F().deviceRawX[device] : 0; }
int32_t IO_GetDeviceMouseY(int32_t device) { return DeviceInRange(device) ? F().deviceRawY[device] : 0; }

char* IO_GetKeyboardString() {
  // Room for four bytes per code point and the terminator: 1025 * 4 + 1 = 4101 bytes. The result
  // is null when the allocation fails, and empty text gives a one-character string holding just
  // the terminator.
  char* out = static_cast<char*>(std::malloc(IO_TEXT_CAPACITY * 4 + 1));
  if (out == nullptr) return nullptr;
  size_t n = 0;
  for (int32_t i = 0; i < IO_TEXT_CAPACITY && F().text[i] != 0; ++i) n += AppendUtf8(out + n, F().text[i]);
  out[n] = '\0';
  return out;
}

// A key outside the table comes back unchanged, and a stored entry may itself be out of range, so
// the handlers check the result again.
int64_t IO_GetMappedKey(int64_t key) {
  return key >= 0 && key < IO_KEY_COUNT ? static_cast<int64_t>(F().keyMap[key]) : key;
}

// ---------------------------------------------------------------- setters

void IO_SetKey(int32_t key) {
  // Written to the frame side alone, so it lasts until the next IO_UpdateState copies the message
  // side's current key over it.
  if (KeyInRange(key)) F().currentKey = key;
}
void IO_SetLastKey(int32_t key) {
  // The frame's current key is left as it is for now; it becomes 0 at the next roll-over, through
  // the message side.
  F().lastKey = key;
  M().lastKey = key;
  M().currentKey = 0;
}
void IO_SetLastChar(int32_t byte) {
  // Keeps the low byte: 0x20AC is stored as 0xAC. Characters that arrive through IO_OnChar are
  // stored whole.
  F().lastChar = byte & 0xFF;
  M().lastChar = byte & 0xFF;
}
void IO_SetKeyboardString(const char* text) {
  // A null text counts as empty. At most 1024 code points are taken, which leaves the last entry
  // for the terminator.
  int32_t n = 0;
  if (text != nullptr) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0 && n < IO_TEXT_CAPACITY - 1) F().text[n++] = NextUtf8(p);
  }
  F().text[n] = 0;
  // IO_OnChar appends at this index on the message side, so the length and both copies of the text
  // have to change together.
  g_IOState.textLength = n;
  std::memcpy(M().text, F().text, sizeof M().text);
}
void IO_SetMouseButton(int32_t button, int32_t device) {
  // IO_UpdateState replaces entry 0 from the message side; entries of devices 1 to 9 keep what is
  // set here. Button 0 is refused, so resetting to no button is left to the clear functions.
  if (ButtonInRange(button) && DeviceInRange(device)) F().mouseButton[device] = button;
}
void IO_SetMouseLastButton(int32_t button, int32_t device) {
  if (ButtonInRange(button) && DeviceInRange(device)) F().mouseLastButton[device] = button;
}
void IO_SetMappedKey(int32_t key, int32_t value) {
  // The value is not checked. Mapping key 65 to -1 stores 4294967295, which the key handlers
  // reject as out of range, so the key is muted.
  if (KeyInRange(key)) F().keyMap[key] = static_cast<uint32_t>(value);
}
void IO_ResetKeyMap() {
  for (int32_t i = 0; i < IO_KEY_COUNT; ++i) F().keyMap[i] = static_cast<uint32_t>(i);
}

// ---------------------------------------------------------------- clearing

void IO_Clear() {
  // The length and the first entry of each copy are enough to empty the text, since readers stop
  // at the first zero. Besides text and keys this covers device 0 only; the key map, positions and
  // wheel amounts stay.
  g_IOState.textLength = 0;
  F().text[0] = 0;
  M().text[0] = 0;
  ClearKeyValues();
  ClearKeysBothSides();
  F().mouseButton[0] = F().mouseLastButton[0] = 0;
  M().mouseButton = M().mouseLastButton = 0;
  for (int32_t b = 0; b < IO_BUTTON_COUNT; ++b) {
    F().buttonHeld[b] = F().buttonPressed[b] = F().buttonReleased[b] = 0;
    M().buttonHeld[b] = M().buttonPressed[b] = M().buttonReleased[b] = 0;
  }
  F().wheelUp[0] = F().wheelDown[0] = 0;
  M().wheelUp = M().wheelDown = 0;
  M().contactDown[0] = 0;
}

// The typed text is kept, unlike in IO_Clear.
void IO_ClearKeyboard() {
  ClearKeyValues();
  ClearKeysBothSides();
}

void IO_ClearKey(int32_t key) {
  // Only the three flags are dropped; the current and last key values may still name this key.
  if (!KeyInRange(key)) return;
  F().keyHeld[key] = F().keyPressed[key] = F().keyReleased[key] = 0;
  M().keyHeld[key] = M().keyPressed[key] = M().keyReleased[key] = 0;
}

void IO_Button_Clear(int32_t button, int32_t device) {
  if (!ButtonInRange(button) || !DeviceInRange(device)) return;
  const int32_t i = ButtonIndex(button, device);
  F().buttonHeld[i] = F().buttonPressed[i] = F().buttonReleased[i] = 0;
  // The message side has a single row of buttons, the one for device 0, hence no device offset
  // here.
  if (device == 0) M().buttonHeld[button - 1] = M().buttonPressed[button - 1] = M().buttonReleased[button - 1] = 0;
  // Button 1 clears bit 0, the bit that step 8 of the roll-over reads as the device's contact.
  M().contactDown[device] &= ~(1u << (button - 1));
}

void IO_ClearMouse(int32_t device) {
  if (!DeviceInRange(device)) return;
  for (int32_t b = 1; b <= IO_BUTTON_COUNT; ++b) IO_Button_Clear(b, device);
  F().mouseButton[device] = F().mouseLastButton[device] = 0;
  F().wheelUp[device] = F().wheelDown[device] = 0;
  M().contactDown[device] = 0;
  if (device == 0) {
    M().mouseButton = M().mouseLastButton = 0;
    M().wheelUp = M().wheelDown = 0;
  }
}

// ---------------------------------------------------------------- virtual key slots

VirtualKey* g_VirtualKeys = nullptr;
int32_t g_VirtualKeyCount = 0;

// A slot with zero flags is free. Finding one does not reserve it: until the caller sets its
// flags, the next call returns the same slot. Null means no table or no free slot.
VirtualKey* IO_VirtualKey_FindFree() {
  if (g_VirtualKeys == nullptr) return nullptr;
  for (int32_t i = 0; i < g_VirtualKeyCount; ++i)
    if (g_VirtualKeys[i].flags == 0) return &g_VirtualKeys[i];
  return nullptr;
}

void IO_VirtualKey_Delete(int32_t index) {
  // The slot is freed in place and the others do not move, so their indices stay valid.
  if (g_VirtualKeys != nullptr && index >= 0 && index < g_VirtualKeyCount) g_VirtualKeys[index].flags = 0;
}

void IO_VirtualKey_DeleteAll() {
  if (g_VirtualKeys == nullptr) return;
  for (int32_t i = 0; i < g_VirtualKeyCount; ++i) g_VirtualKeys[i].flags = 0;
}

// ---------------------------------------------------------------- handlers

void IO_OnKeyDown(int32_t key, int32_t modifiers, bool repeat) {
  const int64_t mapped = IO_GetMappedKey(key);
  if (mapped < 0 || mapped >= IO_KEY_COUNT) return;
  const auto k = static_cast<int32_t>(mapped);
  // One earlier key is remembered, so that IO_OnKeyUp can fall back to it when the newer key is
  // let go.
  M().previousKey = M().currentKey;
  M().currentKey = k;
  M().lastKey = k;
  // Auto-repeat must not count as a new press. The held test covers a repeat that is not flagged,
  // and the flag covers a repeat that arrives after the held state was cleared.
  if (!M().keyHeld[k] && !repeat) M().keyPressed[k] = 1;
  M().keyHeld[k] = 1;
}

void IO_OnKeyUp(int32_t key, int32_t modifiers) {
  const int64_t mapped = IO_GetMappedKey(key);
  if (mapped < 0 || mapped >= IO_KEY_COUNT) return;
  const auto k = static_cast<int32_t>(mapped);
  if (M().currentKey == k) {
    const int32_t prev = M().previousKey;
    // Hold 65, press 66 and release 66: the current key returns to 65 if it is still held. Had 66
    // repeated meanwhile, the previous key would be 66 itself, and the result is 0.
    M().currentKey = prev != k && KeyInRange(prev) && M().keyHeld[prev] ? prev : 0;
  }
  // A release counts only for a key known to be held, so a key-up after a clear gives no edge. The
  // pressed flag is left alone, so a quick tap shows as both pressed and released in one frame.
  if (M().keyHeld[k]) {
    M().keyHeld[k] = 0;
    M().keyReleased[k] = 1;
  }
}

void (*g_IOCharHook)(uint32_t code) = nullptr;

void IO_OnChar(uint32_t code) {
  if (g_IOCharHook != nullptr) g_IOCharHook(code);
  M().lastChar = static_cast<int32_t>(code);
  int32_t& n = g_IOState.textLength;
  // When the text is nearly full it starts over with its last character. At 1023 code points,
  // entry 1022 moves to entry 0 and the new character goes to entry 1; a backspace at that moment
  // still has a character to remove.
  if (n >= IO_TEXT_CAPACITY - 2) {
    M().text[0] = M().text[n - 1];
    n = 1;
  }
  // Code 8 is backspace. Other codes below 32 reach lastChar but not the text.
  if (code == 8) {
    if (n > 0) --n;
  } else if (code >= 32) {
    M().text[n++] = code;
  }
  M().text[n] = 0;
}

void IO_OnMouseDown(int32_t button, int32_t x, int32_t y) {
  if (!ButtonInRange(button)) return;
  M().mouseButton = button;
  M().mouseLastButton = button;
  if (!M().buttonHeld[button - 1]) M().buttonPressed[button - 1] = 1;
  M().buttonHeld[button - 1] = 1;
  // Only button 1 acts as a touch contact; the others are plain button state.
  if (button != 1) return;
  for (int32_t i = 0; i < kTouchDeviceCount; ++i) {
    TouchSlot& t = IO_TouchPointerTable[i];
    // A negative state marks a contact in use. With records 0 and 1 taken by fingers the mouse
    // becomes device 2; if all are taken it gets no contact.
    if (t.state < 0) continue;
    t.x = x;
    t.y = y;
    t.pointerId = 0;
    t.state = kTouchStateDown;
    M().contactDown[i] |= 1u;
    break;
  }
}

void IO_OnMouseUp(int32_t button, int32_t x, int32_t y) {
  if (!ButtonInRange(button)) return;  // a caller error; ignored
  M().mouseButton = 0;
  M().buttonHeld[button - 1] = 0;
  M().buttonPressed[button - 1] = 0;
  M().buttonReleased[button - 1] = 1;
  if (button != 1) return;
  const int32_t i = MouseContactSlot();
  if (i < 0) return;
  TouchSlot& t = IO_TouchPointerTable[i];
  t.x = x;
  t.y = y;
  t.pointerId = 0;
  t.state = 0;
  M().contactDown[i] &= ~1u;
}

bool IO_OnWheelUp(int32_t, int32_t, int32_t) {
  // A flag and not a count: several notches between two frames arrive as one.
  M().wheelUp = 1;
  return true;
}
bool IO_OnWheelDown(int32_t, int32_t, int32_t) {
  M().wheelDown = 1;
  return true;
}

void IO_SetMessageMousePosition(int32_t x, int32_t y) {
  M().mouseX = x;
  M().mouseY = y;
}
void IO_SetMessageWheelAmounts(float x, float y) {
  // Each call replaces the amounts; they are not summed. The roll-over zeroes them after use.
  M().wheelAmountX = x;
  M().wheelAmountY = y;
}

void IO_OnTouchSlot(int32_t slot, int32_t x, int32_t y, bool down) {
  if (!DeviceInRange(slot)) return;
  // The position goes straight to the frame side, while the contact bit waits for step 8 of the
  // roll-over to become held state and edges.
  F().deviceRawX[slot] = x;
  F().deviceRawY[slot] = y;
  if (down) M().contactDown[slot] |= 1u;
  else M().contactDown[slot] &= ~1u;
}

void IO_OnDeviceChange() { g_IOState.deviceChangePending = true; }

// ---------------------------------------------------------------- roll-over

void IO_ClearFrameEdges() {
  std::memset(F().keyPressed, 0, sizeof F().keyPressed);
  std::memset(F().keyReleased, 0, sizeof F().keyReleased);
  std::memset(F().buttonPressed, 0, sizeof F().buttonPressed);
  std::memset(F().buttonReleased, 0, sizeof F().buttonReleased);
  std::memset(F().wheelUp, 0, sizeof F().wheelUp);
  std::memset(F().wheelDown, 0, sizeof F().wheelDown);
}

void IO_UpdateState() {
  IOFrameState& f = F();
  IOMessageState& m = M();
  // 1. The first roll-over starts the message side from the frame side.
  if (m.firstUpdate) {
    // Later steps copy from the message side to the frame side, so without this seeding, values
    // set on the frame side before the first update would be overwritten with zeros.
    m.lastChar = f.lastChar;
    std::memcpy(m.text, f.text, sizeof m.text);
    m.lastKey = f.lastKey;
    m.currentKey = f.currentKey;
    std::memcpy(m.keyHeld, f.keyHeld, sizeof m.keyHeld);
    std::memcpy(m.keyPressed, f.keyPressed, sizeof m.keyPressed);
    std::memcpy(m.keyReleased, f.keyReleased, sizeof m.keyReleased);
    m.mouseButton = f.mouseButton[0];
    m.mouseLastButton = f.mouseLastButton[0];
    // Five bytes are device 0's row, the first of the frame side's ten.
    std::memcpy(m.buttonHeld, f.buttonHeld, IO_BUTTON_COUNT);
    std::memcpy(m.buttonPressed, f.buttonPressed, IO_BUTTON_COUNT);
    std::memcpy(m.buttonReleased, f.buttonReleased, IO_BUTTON_COUNT);
    m.wheelUp = f.wheelUp[0];
    m.wheelDown = f.wheelDown[0];
    m.wheelAmountX = f.wheelAmountX[0];
    m.wheelAmountY = f.wheelAmountY[0];
    m.firstUpdate = false;
  }
  // 2. Left and right Shift are polled.
  const wnd::Driver& d = wnd::Get();
  // Windows key messages carry the common Shift code 0x10 for either key, so each side is asked
  // for by its own code.
  for (int32_t vk : {0xA0, 0xA1}) {
    const bool down = d.KeyDown(vk);
    // The frame side still holds the previous frame's state here. After step 3 it would match the
    // new one and no edge would be found.
    const bool was = f.keyHeld[vk] != 0;
    if (down && m.keyHeld[0x10]) {
      m.keyHeld[vk] = 1;
      m.keyReleased[vk] = 0;
      m.keyPressed[vk] = down != was;
    } else {
      m.keyHeld[vk] = 0;
      m.keyPressed[vk] = 0;
      m.keyReleased[vk] = down != was;
    }
  }
  // 3. Keys and text.
  f.lastChar = m.lastChar;
  std::memcpy(f.text, m.text, sizeof f.text);
  f.lastKey = m.lastKey;
  f.currentKey = m.currentKey;
  std::memcpy(f.keyHeld, m.keyHeld, sizeof f.keyHeld);
  for (int32_t k = 0; k < IO_KEY_COUNT; ++k) {
    // ORed, so an edge already set in this frame is kept.
    f.keyPressed[k] |= m.keyPressed[k];
    f.keyReleased[k] |= m.keyReleased[k];
  }
  // 4. Device 0's buttons and wheel.
  f.mouseLastButton[0] = m.mouseLastButton;
  f.mouseButton[0] = m.mouseButton;
  std::memcpy(f.buttonHeld, m.buttonHeld, IO_BUTTON_COUNT);
  f.wheelUp[0] = m.wheelUp;
  f.wheelDown[0] = m.wheelDown;
  f.wheelAmountX[0] = m.wheelAmountX;
  f.wheelAmountY[0] = m.wheelAmountY;
  // 5. Cursor and mouse position.
  const wnd::Point origin = const_cast<wnd::Driver&>(d).ClientOrigin();
  f.cursorScreenX = origin.x + m.mouseX;
  f.cursorScreenY = origin.y + m.mouseY;
  f.mouseX = m.mouseX;
  f.mouseY = m.mouseY;
  // 6. The mouse's contact.
  int32_t mouseDevice = 0, firstContact = 1;
  // Three cases. A mouse contact makes the mouse that device. Without one, a finger on record 0
  // owns device 0 and the mouse writes no device (-1). Otherwise the mouse is device 0, and step 8
  // starts at 1 so that it does not overwrite the held flag step 4 copied.
  const int32_t slot = MouseContactSlot();
  if (slot >= 0) {
    TouchSlot& t = IO_TouchPointerTable[slot];
    t.x = f.mouseX;
    t.y = f.mouseY;
    t.state = kTouchStateMoved;
    mouseDevice = slot;
    firstContact = 0;
  } else if (IO_TouchPointerTable[0].state < 0) {
    mouseDevice = -1;
    firstContact = 0;
  }
  // 7. The mouse device's position and button edges.
  if (mouseDevice >= 0) {
    f.deviceRawX[mouseDevice] = f.mouseX;
    f.deviceRawY[mouseDevice] = f.mouseY;
    for (int32_t b = 0; b < IO_BUTTON_COUNT; ++b) {
      // Edges of all five buttons go to the mouse's device: as device 2, a press of button 2 lands
      // in entry 11. Held flags from step 4 stay in device 0's row.
      if (m.buttonPressed[b]) f.buttonPressed[mouseDevice * IO_BUTTON_COUNT + b] = 1;
      if (m.buttonReleased[b]) f.buttonReleased[mouseDevice * IO_BUTTON_COUNT + b] = 1;
    }
  }
  // 8. Contact edges.
  for (int32_t dev = firstContact; dev < IO_DEVICE_COUNT; ++dev) {
    const uint32_t now = m.contactDown[dev] & 1u;
    const int32_t i = dev * IO_BUTTON_COUNT;
    f.buttonHeld[i] = static_cast<uint8_t>(now);
    // Bit 0 against the last roll-over: 0 to 1 is a press, 1 to 0 a release, no change gives no
    // edge.
    if (now != (m.previousContactDown[dev] & 1u)) {
      if (now) f.buttonPressed[i] = 1;
      else f.buttonReleased[i] = 1;
    }
  }
  // Copied after the loop, which needs the old values, and for all devices, including a device 0
  // the loop passed over.
  std::memcpy(m.previousContactDown, m.contactDown, sizeof m.previousContactDown);
  // 9. The message side's one-frame values.
  std::memset(m.keyPressed, 0, sizeof m.keyPressed);
  std::memset(m.keyReleased, 0, sizeof m.keyReleased);
  std::memset(m.buttonPressed, 0, sizeof m.buttonPressed);
  std::memset(m.buttonReleased, 0, sizeof m.buttonReleased);
  m.wheelUp = m.wheelDown = 0;
  m.wheelAmountX = m.wheelAmountY = 0.0f;
}

void IO_UpdateMouseDelta() {
  IOFrameState& f = F();
  // Needs the new position in place, so it belongs after the roll-over. Moving from 100 to 130
  // gives 30; a second call in the same frame gives 0.
  f.mouseDeltaX = f.mouseX - f.previousMouseX;
  f.mouseDeltaY = f.mouseY - f.previousMouseY;
  f.previousMouseX = f.mouseX;
  f.previousMouseY = f.mouseY;
}

IOMouseLock g_IOMouseLock;

void IO_SetMouseLock(bool on) {
  constexpr int32_t kMouseLockSettleFrames = 10;
  g_IOMouseLock.on = on;
  // Restarted by each call, for switching off as well as on, and even when the state does not
  // change.
  g_IOMouseLock.settleFrames = kMouseLockSettleFrames;
}
