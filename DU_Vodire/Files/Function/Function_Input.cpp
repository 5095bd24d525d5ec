/*
 * Gives scripts their keyboard, mouse, virtual-key and input-recording functions, together with
 * the built-in variables for the same state. Most handlers read their arguments, ask the IO layer
 * and turn the answer into 1 or 0; keyboard_check_direct asks the window driver instead. Simulated
 * key presses go the other way, into the driver's key state and the window's message queue, and
 * are remembered so that IO_ReleaseSimulatedKeys can lift them later. Input_RegisterFunctions has
 * to run before scripts can use any of this, and it binds the variables as well.
 */
#include "DU_Vodire/Files/Function/Function_Input.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics/Graphics_WindowM.h"
#include "DU_Vodire/Files/IO/IO_InputMain.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/IO/IO_Record.h"
#include "DU_Vodire/Files/IO/IO_VirtualKeys.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/BuiltinVars_Common.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Win32/WinMain.h"
#include "DU_Vodire/Win32/Window.h"
#include "drivers/window/window.h"

namespace {

using Builtin = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

void SetReal(RValue& r, double d) { RValue_FromReal(&r, d); }

// Indexed by key code. The handlers admit 1 to 254, so 255 entries are enough and entry 0 stays
// unused.
uint8_t s_simulated[255];   // keys keyboard_key_press holds down
bool s_virtualKeyboardShown = true;
bool s_virtualContextDetached = false;
bool s_doubleClick = true;

using StateTest = bool (*)(int32_t button, int32_t device);
// Answers for one button or a group: -1 asks whether any button passes the test, 0 whether none
// does, and a number outside the range gives 0. With only button 2 down, -1 gives 1, 0 gives 0, 2
// gives 1 and 1 gives 0. The test passed in decides between down, pressed and released.
void CheckButton(RValue& r, int32_t button, int32_t device, StateTest test) {
  bool any = false;
  for (int32_t b = 1; b <= IO_BUTTON_COUNT; ++b) any = any || test(b, device);
  if (button == -1) SetReal(r, any ? 1 : 0);
  else if (button == 0) SetReal(r, any ? 0 : 1);
  else if (button >= 1 && button <= IO_BUTTON_COUNT) SetReal(r, test(button, device) ? 1 : 0);
  else SetReal(r, 0);
}

using KeyTest = bool (*)(int32_t key);
// Codes 0 and 1 are questions, not keys: 1 asks whether any key passes the test, 0 whether none
// does.
void CheckKey(RValue& r, int32_t key, KeyTest test) {
  if (key == 0 || key == 1) {
    bool any = false;
    for (int32_t k = 0; k < IO_KEY_COUNT && !any; ++k) any = test(k);
    // One comparison serves both questions. With nothing down, any is false, so key 0 gives 1 and
    // key 1 gives 0; with a key down the two answers swap.
    SetReal(r, (key == 1) == any ? 1 : 0);
  } else {
    // The range is checked before the test runs, so a negative or too large code from a script
    // never reaches it.
    SetReal(r, key >= 2 && key < IO_KEY_COUNT && test(key) ? 1 : 0);
  }
}

// Does both halves of a key event. The driver's state is what keyboard_check_direct polls, and the
// posted message is what the window receives. The state is set first, so it is already right when
// the message is handled.
void SystemKey(int32_t key, bool down) {
  wnd::Driver& d = wnd::Get();
  d.SetKeyDown(key, down);
  // The last argument follows the Win32 key message layout: a repeat count of 1 and, for a
  // release, the two top bits set for "was down" and "going up". The unsigned constant is widened,
  // so it stays positive in 64 bits.
  d.PostMessage(g_Window.mainWindow, down ? wnd::WM_KEYDOWN : wnd::WM_KEYUP, static_cast<uint64_t>(key),
                down ? 1 : static_cast<int64_t>(0xC0000001u));
}

void F_KeyboardCheck(RValue& r, CInstance*, CInstance*, int, RValue* a) { CheckKey(r, ZRGetInt32(a, 0), IO_Key_Down); }
void F_KeyboardCheckPressed(RValue& r, CInstance*, CInstance*, int, RValue* a) { CheckKey(r, ZRGetInt32(a, 0), IO_Key_Pressed); }
void F_KeyboardCheckReleased(RValue& r, CInstance*, CInstance*, int, RValue* a) { CheckKey(r, ZRGetInt32(a, 0), IO_Key_Released); }
// Reads the driver's current state and not the IO layer's record. Only code 1 is special here,
// meaning any key; 0 is passed on like an ordinary code.
void F_KeyboardCheckDirect(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  const int32_t key = ZRGetInt32(a, 0);
  const wnd::Driver& d = wnd::Get();
  bool down = false;
  if (key == 1) {
    // Starts at 8 because the lower Win32 virtual-key codes belong to the mouse buttons, which
    // must not count as a key.
    for (int32_t k = 8; k <= 254 && !down; ++k) down = d.KeyDown(k);
  } else {
    down = d.KeyDown(key);
  }
  SetReal(r, down ? 1 : 0);
}
// Device 0 stands for the mouse in the functions that take no device; the device_mouse_ forms
// share the same helpers.
void F_MouseCheckButton(RValue& r, CInstance*, CInstance*, int, RValue* a) { Mouse_CheckButton(r, ZRGetInt32(a, 0), 0); }
void F_MouseCheckButtonPressed(RValue& r, CInstance*, CInstance*, int, RValue* a) { Mouse_CheckButtonPressed(r, ZRGetInt32(a, 0), 0); }
void F_MouseCheckButtonReleased(RValue& r, CInstance*, CInstance*, int, RValue* a) { Mouse_CheckButtonReleased(r, ZRGetInt32(a, 0), 0); }
void F_MouseWheelUp(RValue& r, CInstance*, CInstance*, int, RValue*) { SetReal(r, IO_Wheel_Up(0) ? 1 : 0); }
void F_MouseWheelDown(RValue& r, CInstance*, CInstance*, int, RValue*) { SetReal(r, IO_Wheel_Down(0) ? 1 : 0); }
void F_IoClear(RValue&, CInstance*, CInstance*, int, RValue*) {
  // Input still waiting in the queue is taken in first. Clearing before that would let an earlier
  // press show up again afterwards.
  ProcessMessages();
  IO_Clear();
}
void F_KeyboardClear(RValue&, CInstance*, CInstance*, int, RValue* a) {
  const int32_t key = ZRGetInt32(a, 0);
  // Same order as in io_clear: pending messages first, then the one key.
  ProcessMessages();
  IO_ClearKey(key);
}
void F_MouseClear(RValue&, CInstance*, CInstance*, int, RValue* a) {
  const int32_t button = ZRGetInt32(a, 0);
  ProcessMessages();
  // Here -1 means every button, as in the checks. Any other number goes to IO_Button_Clear
  // unchanged, so 0 does not stand for a group.
  if (button == -1) {
    for (int32_t b = 1; b <= IO_BUTTON_COUNT; ++b) IO_Button_Clear(b, 0);
  } else {
    IO_Button_Clear(button, 0);
  }
}
void F_KeyboardGetMap(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  SetReal(r, static_cast<double>(IO_GetMappedKey(ZRGetInt32(a, 0))));
}
void F_KeyboardSetMap(RValue&, CInstance*, CInstance*, int, RValue* a) { IO_SetMappedKey(ZRGetInt32(a, 0), ZRGetInt32(a, 1)); }
void F_KeyboardUnsetMap(RValue&, CInstance*, CInstance*, int, RValue*) { IO_ResetKeyMap(); }
void F_KeyboardGetNumlock(RValue& r, CInstance*, CInstance*, int, RValue*) {
  SetReal(r, (SDL_GetModState() & KMOD_NUM) != 0 ? 1 : 0);
}
void F_KeyboardSetNumlock(RValue&, CInstance*, CInstance*, int, RValue* a) {
  const bool on = ZRGetBool(a, 0);
  const SDL_Keymod mod = SDL_GetModState();
  if (((mod & KMOD_NUM) != 0) == on) return;
  // Changes only the Num Lock bit and keeps the other modifiers. This is SDL's own record of the
  // modifiers, the one keyboard_get_numlock reads; the lock on the physical keyboard is not
  // switched.
  SDL_SetModState(static_cast<SDL_Keymod>(on ? (mod | KMOD_NUM) : (mod & ~KMOD_NUM)));
}
void F_KeyboardKeyPress(RValue&, CInstance*, CInstance*, int, RValue* a) {
  const int32_t key = ZRGetInt32(a, 0);
  // Keeps the index inside s_simulated as well as refusing codes that are no key; the call then
  // does nothing.
  if (key < 1 || key > 254) return;
  SystemKey(key, true);
  // Marks the key as held by the script, so that IO_ReleaseSimulatedKeys can let go of it if the
  // script never does.
  s_simulated[key] = 1;
}
void F_KeyboardKeyRelease(RValue&, CInstance*, CInstance*, int, RValue* a) {
  const int32_t key = ZRGetInt32(a, 0);
  if (key < 1 || key > 254) return;
  // Sent whether or not the script pressed the key before, so a key held by the player is reported
  // as released too.
  SystemKey(key, false);
  s_simulated[key] = 0;
}
void F_KeyboardVirtualShow(RValue&, CInstance*, CInstance*, int, RValue*) {
  // No keyboard is opened here. Show and hide only move flags, and keyboard_virtual_status answers
  // from them.
  s_virtualContextDetached = false;
  s_virtualKeyboardShown = true;
}
void F_KeyboardVirtualHide(RValue&, CInstance*, CInstance*, int, RValue*) {
  s_virtualContextDetached = true;
  s_virtualKeyboardShown = false;
}
void F_KeyboardVirtualStatus(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_FromBool(&r, s_virtualKeyboardShown ? 1 : 0);
}
void F_KeyboardVirtualHeight(RValue& r, CInstance*, CInstance*, int, RValue*) { SetReal(r, 0); }
void F_DeviceMouseDbclickEnable(RValue&, CInstance*, CInstance*, int argc, RValue* a) {
  // Registered without arguments; a call without one leaves the flag as it is.
  if (argc >= 1) s_doubleClick = ZRGetBool(a, 0);
}
void F_BrowserInputCapture(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_LoadInfo(RValue& r, CInstance*, CInstance*, int, RValue*) {
  if (g_MainConsole != nullptr) g_MainConsole->Output("load_info(str) not supported\n");
  SetReal(r, 0);
}

// ---- device mouse, virtual keys and recording (the shell's interaction family) ----
void F_DeviceMouseCheckButton(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  // Scripts pass the device first and the button second, while the helper takes the button first,
  // hence the crossed indexes.
  Mouse_CheckButton(r, ZRGetInt32(a, 1), ZRGetInt32(a, 0));
}
void F_DeviceMouseCheckButtonPressed(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Mouse_CheckButtonPressed(r, ZRGetInt32(a, 1), ZRGetInt32(a, 0));
}
void F_DeviceMouseCheckButtonReleased(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  Mouse_CheckButtonReleased(r, ZRGetInt32(a, 1), ZRGetInt32(a, 0));
}
void F_DeviceMouseRawX(RValue& r, CInstance*, CInstance*, int, RValue* a) { SetReal(r, IO_GetDeviceMouseX(ZRGetInt32(a, 0))); }
void F_DeviceMouseRawY(RValue& r, CInstance*, CInstance*, int, RValue* a) { SetReal(r, IO_GetDeviceMouseY(ZRGetInt32(a, 0))); }
// The device's position in the room through the views (the raw position without a room).
void F_DeviceMouseX(RValue& r, CInstance*, CInstance*, int, RValue* a) { SetReal(r, GR_Window_ViewsMouseGetX(ZRGetInt32(a, 0))); }
void F_DeviceMouseY(RValue& r, CInstance*, CInstance*, int, RValue* a) { SetReal(r, GR_Window_ViewsMouseGetY(ZRGetInt32(a, 0))); }
// The device's position through the window-to-GUI transform, rounded down; a
// device outside 0-9 has none (undefined).
void DeviceToGui(RValue& r, RValue* a, bool y) {
  const int32_t device = ZRGetInt32(a, 0);
  // Tested before the position is read, so a device number outside the range is never used for a
  // lookup.
  if (device < 0 || device > 9) {
    RValue_SetUndefined(&r);
    return;
  }
  // Both coordinates are read even though one is returned, because each transform takes the pair.
  const float wx = static_cast<float>(IO_GetDeviceMouseX(device));
  const float wy = static_cast<float>(IO_GetDeviceMouseY(device));
  // Floor, not truncation, so positions left of or above the origin round away from zero: 10.7
  // gives 10 and -0.5 gives -1.
  SetReal(r, std::floor(y ? IO_DeviceToRoomY(wx, wy) : IO_DeviceToRoomX(wx, wy)));
}
void F_DeviceMouseXToGui(RValue& r, CInstance*, CInstance*, int, RValue* a) { DeviceToGui(r, a, false); }
void F_DeviceMouseYToGui(RValue& r, CInstance*, CInstance*, int, RValue* a) { DeviceToGui(r, a, true); }

// Handles count from 1, entries from 0: handle 3 is entry 2, and 0 is not a handle. A bad handle,
// or no table at all, raises the script error and gives null, which each caller tests before going
// on.
VirtualKey* VirtualKeyOf(RValue* a) {
  const int32_t handle = ZRGetInt32(a, 0);
  if (g_VirtualKeys == nullptr || handle < 1 || handle > g_VirtualKeyCount) {
    ZRError("Illegal virtual key handle");
    return nullptr;
  }
  return &g_VirtualKeys[handle - 1];
}
void F_VirtualKeyAdd(RValue& r, CInstance*, CInstance*, int, RValue* a) {
  SetReal(r, IO_AddVirtualKey(ZRGetInt32(a, 0), ZRGetInt32(a, 1), ZRGetInt32(a, 2), ZRGetInt32(a, 3), ZRGetInt32(a, 4)));
}
void F_VirtualKeyDelete(RValue&, CInstance*, CInstance*, int, RValue* a) {
  // The lookup serves only as the check here; the delete call wants the entry's index, hence the
  // minus one.
  if (VirtualKeyOf(a) != nullptr) IO_VirtualKey_Delete(ZRGetInt32(a, 0) - 1);
}
void F_VirtualKeyShow(RValue&, CInstance*, CInstance*, int, RValue* a) {
  if (VirtualKey* k = VirtualKeyOf(a)) k->flags |= IO_VKEY_SHOWN;
}
void F_VirtualKeyHide(RValue&, CInstance*, CInstance*, int, RValue* a) {
  // The complement is computed as an int, so it is cast back to the 16 bits of the flags. The
  // other flags are kept.
  if (VirtualKey* k = VirtualKeyOf(a)) k->flags &= static_cast<uint16_t>(~IO_VKEY_SHOWN);
}
void F_InputPlayback(RValue&, CInstance*, CInstance*, int, RValue* a) {
  // Two steps in this order: the named recording is given to the IO layer first, then playback
  // begins.
  IO_StartPlayback(ZRGetString(a, 0));
  IO_BeginPlayback();
}
void F_RecordInputPlayback(RValue&, CInstance*, CInstance*, int, RValue* a) { IO_StartRecording(ZRGetInt32(a, 0)); }
void F_SaveInputPlayback(RValue&, CInstance*, CInstance*, int, RValue* a) { IO_SaveRecording(ZRGetString(a, 0)); }

struct Entry {
  const char* name;
  Builtin function;
  int32_t argumentCount;
};

// Most handlers do not look at argc, so the count in a row must cover the highest argument its
// handler reads; virtual_key_add reads index 4 and needs 5. device_mouse_dbclick_enable has 0 and
// therefore tests argc itself.
const Entry kEntries[] = {
    {"keyboard_check", F_KeyboardCheck, 1},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"mouse_check_button", F_MouseCheckButton, 1},
    {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
    {"mouse_wheel_up", F_MouseWheelUp, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0},
    {"io_clear", F_IoClear, 0},
    {"keyboard_clear", F_KeyboardClear, 1},
    {"mouse_clear", F_MouseClear, 1},
    {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
    {"keyboard_key_press", F_KeyboardKeyPress, 1},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1},
    {"keyboard_virtual_show", F_KeyboardVirtualShow, 4},
    {"keyboard_virtual_hide", F_KeyboardVirtualHide, 0},
    {"keyboard_virtual_status", F_KeyboardVirtualStatus, 0},
    {"keyboard_virtual_height", F_KeyboardVirtualHeight, 0},
    {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 0},
    {"browser_input_capture", F_BrowserInputCapture, 1},
    {"load_info", F_LoadInfo, 1},
    // The shell's device-mouse, virtual-key and recording built-ins over this state.
    {"device_mouse_check_button", F_DeviceMouseCheckButton, 2},
    {"device_mouse_check_button_pressed", F_DeviceMouseCheckButtonPressed, 2},
    {"device_mouse_check_button_released", F_DeviceMouseCheckButtonReleased, 2},
    {"device_mouse_x", F_DeviceMouseX, 1},
    {"device_mouse_y", F_DeviceMouseY, 1},
    {"device_mouse_raw_x", F_DeviceMouseRawX, 1},
    {"device_mouse_raw_y", F_DeviceMouseRawY, 1},
    {"device_mouse_x_to_gui", F_DeviceMouseXToGui, 1},
    {"device_mouse_y_to_gui", F_DeviceMouseYToGui, 1},
    {"virtual_key_add", F_VirtualKeyAdd, 5},
    {"virtual_key_delete", F_VirtualKeyDelete, 1},
    {"virtual_key_show", F_VirtualKeyShow, 1},
    {"virtual_key_hide", F_VirtualKeyHide, 1},
    {"pxc_input_playback", F_InputPlayback, 1},
    {"pxc_record_input_playback", F_RecordInputPlayback, 1},
    {"pxc_save_input_playback", F_SaveInputPlayback, 1},
};

// ---- built-in variables ----
// The fields behind mouse_x .. keyboard_lastchar.
enum InputField : int32_t {
  // These numbers only choose a case in InputGet and InputSet and serve as template arguments
  // below. A new field needs its case there and its own binding.
  INPUT_FIELD_MOUSE_X = 0,       // through the views (read only)
  INPUT_FIELD_MOUSE_Y,           // (read only)
  INPUT_FIELD_MOUSE_BUTTON,
  INPUT_FIELD_MOUSE_LASTBUTTON,
  INPUT_FIELD_KEYBOARD_KEY,
  INPUT_FIELD_KEYBOARD_LASTKEY,  // written also into the per-frame copy
  INPUT_FIELD_KEYBOARD_LASTCHAR, // a character code; written also into the per-frame copy
};
double InputGet(int32_t field) {
  switch (field) {
    // The mouse through the room's views (the raw position without a room).
    case INPUT_FIELD_MOUSE_X: return GR_Window_ViewsMouseGetX(0);
    case INPUT_FIELD_MOUSE_Y: return GR_Window_ViewsMouseGetY(0);
    case INPUT_FIELD_MOUSE_BUTTON: return IO_GetMouseButton(0);
    case INPUT_FIELD_MOUSE_LASTBUTTON: return IO_GetMouseLastButton(0);
    case INPUT_FIELD_KEYBOARD_KEY: return IO_GetKey();
    case INPUT_FIELD_KEYBOARD_LASTKEY: return IO_GetLastKey();
    case INPUT_FIELD_KEYBOARD_LASTCHAR: return IO_GetLastChar();
    default: return 0;
  }
}
// The two position fields have no case, so a write to them falls through to the default and
// changes nothing.
void InputSet(int32_t field, int32_t value) {
  switch (field) {
    case INPUT_FIELD_MOUSE_BUTTON: IO_SetMouseButton(value, 0); break;
    case INPUT_FIELD_MOUSE_LASTBUTTON: IO_SetMouseLastButton(value, 0); break;
    case INPUT_FIELD_KEYBOARD_KEY: IO_SetKey(value); break;
    case INPUT_FIELD_KEYBOARD_LASTKEY: IO_SetLastKey(value); break;
    case INPUT_FIELD_KEYBOARD_LASTCHAR: IO_SetLastChar(value); break;
    default: break;
  }
}

// The getter signature has no room for a field, so the field is a template argument and each
// variable gets its own instance.
template <int Field>
bool GV_Input(CInstance*, int32_t, RValue* r) {
  builtinvars::SetReal(r, InputGet(Field));
  return true;
}
template <int Field>
bool SV_MouseButton(CInstance*, int32_t, RValue* v) {
  // Only 1 to 5 are stored. Another value, such as 0 or -1, leaves the button as it was, and the
  // write still counts as handled.
  const int32_t button = builtinvars::Rounded(v);
  if (button >= 1 && button <= 5) InputSet(Field, button);
  return true;
}
bool SV_KeyboardKey(CInstance*, int32_t, RValue* v) {
  const int32_t key = builtinvars::Rounded(v);
  // Codes of 256 and more are dropped without an error.
  if (key < 256) InputSet(INPUT_FIELD_KEYBOARD_KEY, key);
  return true;
}
bool SV_KeyboardLastkey(CInstance*, int32_t, RValue* v) {
  // Stored as rounded, with no range test, unlike keyboard_key above.
  InputSet(INPUT_FIELD_KEYBOARD_LASTKEY, builtinvars::Rounded(v));
  return true;
}
// The character code as UTF-8 text ("" for 0 and codes past U+10FFFF).
bool GV_KeyboardLastchar(CInstance*, int32_t, RValue* r) {
  const auto code = static_cast<uint32_t>(InputGet(INPUT_FIELD_KEYBOARD_LASTCHAR));
  // Room for the longest UTF-8 sequence, four bytes, and the closing zero. It starts as zeros, so
  // every branch leaves a terminated text and a code outside all of them leaves an empty one.
  char text[5] = {0, 0, 0, 0, 0};
  if (code < 0x80) {
    text[0] = static_cast<char>(code);
  } else if (code < 0x800) {
    // The lead byte takes the high bits and the next byte the low six: code 0xE9 becomes C3 A9.
    text[0] = static_cast<char>(0xC0 | (code >> 6));
    text[1] = static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // Three bytes with 4, 6 and 6 bits: code 0x20AC becomes E2 82 AC.
    text[0] = static_cast<char>(0xE0 | (code >> 12));
    text[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text[2] = static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x110000) {
    // Four bytes with 3, 6, 6 and 6 bits: code 0x1F600 becomes F0 9F 98 80.
    text[0] = static_cast<char>(0xF0 | (code >> 18));
    text[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text[3] = static_cast<char>(0x80 | (code & 0x3F));
  }
  builtinvars::SetString(r, text);
  return true;
}
// The first byte of a string; other values are ignored.
bool SV_KeyboardLastchar(CInstance*, int32_t, RValue* v) {
  if (RValue_Kind(*v) != VALUE_STRING) return true;
  const char* text = RValue_StringText(v);
  // An empty string leaves the stored character alone. The cast to an unsigned byte keeps bytes
  // from 0x80 up positive, 128 to 255.
  if (text[0] != '\0') InputSet(INPUT_FIELD_KEYBOARD_LASTCHAR, static_cast<uint8_t>(text[0]));
  return true;
}
bool GV_KeyboardString(CInstance*, int32_t, RValue* r) {
  // The text belongs to this function and is released with std::free once the value has been set
  // from it. Null is read as an empty text, and freeing null does nothing.
  char* text = IO_GetKeyboardString();
  builtinvars::SetString(r, text != nullptr ? text : "");
  std::free(text);
  return true;
}
// A value that is not a string empties the text.
bool SV_KeyboardString(CInstance*, int32_t, RValue* v) {
  // Numbers are not converted to text here; assigning 5 clears the string and does not store "5".
  if (RValue_Kind(*v) != VALUE_STRING) {
    IO_SetKeyboardString("");
    return true;
  }
  // At most 1024 characters (UTF-8 sequences are kept whole).
  const char* text = RValue_StringText(v);
  size_t bytes = 0;
  int32_t characters = 0;
  // Counts characters, not bytes. Each round takes one byte and then the continuation bytes
  // (10xxxxxx) after it. For 61 C3 A9 the first round ends at byte 1 and the second at byte 3,
  // giving two characters. The closing zero is no continuation byte, so the inner loop cannot run
  // past the end.
  while (text[bytes] != '\0' && characters < BUILTIN_KEYBOARD_STRING_MAX) {
    ++bytes;
    while ((static_cast<uint8_t>(text[bytes]) & 0xC0) == 0x80) ++bytes;
    ++characters;
  }
  // Copies just the counted bytes, which gives the shortened text its own terminator without
  // touching the script's string.
  IO_SetKeyboardString(std::string(text, bytes).c_str());
  return true;
}

}  // namespace

int32_t Input_FunctionCount() { return static_cast<int32_t>(sizeof kEntries / sizeof kEntries[0]); }
// An index outside the table gives null, so a caller may walk the names without knowing the count.
const char* Input_FunctionName(int32_t i) { return i >= 0 && i < Input_FunctionCount() ? kEntries[i].name : nullptr; }

// The three public forms differ only in the IO test they hand to CheckButton, so the rules for -1,
// 0 and out-of-range buttons are the same in each.
void Mouse_CheckButton(RValue& r, int32_t button, int32_t device) { CheckButton(r, button, device, IO_Button_Down); }
void Mouse_CheckButtonPressed(RValue& r, int32_t button, int32_t device) { CheckButton(r, button, device, IO_Button_Pressed); }
void Mouse_CheckButtonReleased(RValue& r, int32_t button, int32_t device) { CheckButton(r, button, device, IO_Button_Released); }

void Input_RegisterFunctions() {
  for (const Entry& e : kEntries) Function_Add(e.name, e.function, e.argumentCount, false);
  // The variables are bound from here, so a caller that registers the functions does not have to
  // call it as well.
  Input_RegisterVariables();
}

void Input_RegisterVariables() {
  // A null setter goes with the read-only fields. keyboard_lastchar has its own getter and setter
  // because scripts see it as text, while the field behind it is a number.
  Variable_BindBuiltin("mouse_x", GV_Input<INPUT_FIELD_MOUSE_X>, nullptr);
  Variable_BindBuiltin("mouse_y", GV_Input<INPUT_FIELD_MOUSE_Y>, nullptr);
  Variable_BindBuiltin("mouse_button", GV_Input<INPUT_FIELD_MOUSE_BUTTON>, SV_MouseButton<INPUT_FIELD_MOUSE_BUTTON>);
  Variable_BindBuiltin("mouse_lastbutton", GV_Input<INPUT_FIELD_MOUSE_LASTBUTTON>,
                       SV_MouseButton<INPUT_FIELD_MOUSE_LASTBUTTON>);
  Variable_BindBuiltin("keyboard_key", GV_Input<INPUT_FIELD_KEYBOARD_KEY>, SV_KeyboardKey);
  Variable_BindBuiltin("keyboard_lastkey", GV_Input<INPUT_FIELD_KEYBOARD_LASTKEY>, SV_KeyboardLastkey);
  Variable_BindBuiltin("keyboard_lastchar", GV_KeyboardLastchar, SV_KeyboardLastchar);
  Variable_BindBuiltin("keyboard_string", GV_KeyboardString, SV_KeyboardString);
}

// Sends a release for each key that keyboard_key_press left down and touches no other key. The
// mark is cleared each time, so a second call finds nothing to do, and a key pressed several times
// is released once.
void IO_ReleaseSimulatedKeys() {
  for (int32_t k = 1; k <= 254; ++k) {
    if (!s_simulated[k]) continue;
    SystemKey(k, false);
    s_simulated[k] = 0;
  }
}
