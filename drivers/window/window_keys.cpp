// Scancode table, UTF-8 decoding, frame arithmetic and the cursor table.
#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_scancode.h>

#include "drivers/window/window.h"

namespace wnd {
namespace {

// What one physical key produces: the code sent in messages, whether the extended bit goes with
// it, and the code that tells left from right. Codes are kept in a byte, and vk 0 marks a scancode
// without a mapping.
struct Entry {
  uint8_t vk;
  uint8_t extended;
  uint8_t sided;
};

// Physical key -> virtual key, by the positions of a US keyboard. Shift, Ctrl and
// Alt send the generic code; the left/right code is what the key state keeps.
struct ScancodeTable {
  // Zero-initialised before the constructor body fills it, so a scancode not listed below keeps vk
  // 0, which ScancodeToKey reports as an empty mapping.
  Entry e[SDL_NUM_SCANCODES] = {};
  // Leaving sided at 0 repeats vk there. Tab becomes {VK_TAB, 0, VK_TAB}, while right Ctrl becomes
  // {VK_CONTROL, 1, VK_RCONTROL}. The scancode is used as an index unchecked, so it must be below
  // SDL_NUM_SCANCODES.
  void Set(int sc, int vk, bool ext = false, int sided = 0) {
    e[sc] = {static_cast<uint8_t>(vk), static_cast<uint8_t>(ext ? 1 : 0), static_cast<uint8_t>(sided ? sided : vk)};
  }
  ScancodeTable() {
    for (int i = 0; i < 26; ++i) Set(SDL_SCANCODE_A + i, VK_A + i);
    // SDL orders the digit row 1 to 9 and then 0, while the virtual keys are the character codes
    // '0' to '9'. The loop therefore covers 1 to 9 (i = 4 pairs SDL_SCANCODE_5 with '5') and 0 is
    // set on its own.
    for (int i = 0; i < 9; ++i) Set(SDL_SCANCODE_1 + i, '1' + i);
    Set(SDL_SCANCODE_0, '0');
    Set(SDL_SCANCODE_RETURN, VK_RETURN);
    Set(SDL_SCANCODE_ESCAPE, VK_ESCAPE);
    Set(SDL_SCANCODE_BACKSPACE, VK_BACK);
    Set(SDL_SCANCODE_TAB, VK_TAB);
    Set(SDL_SCANCODE_SPACE, VK_SPACE);
    Set(SDL_SCANCODE_MINUS, VK_OEM_MINUS);
    Set(SDL_SCANCODE_EQUALS, VK_OEM_PLUS);
    Set(SDL_SCANCODE_LEFTBRACKET, VK_OEM_4);
    Set(SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6);
    Set(SDL_SCANCODE_BACKSLASH, VK_OEM_5);
    // Several physical keys may share one virtual key; this one, the backslash key and
    // INTERNATIONAL3 all give VK_OEM_5, so the virtual key alone does not identify the scancode.
    Set(SDL_SCANCODE_NONUSHASH, VK_OEM_5);
    Set(SDL_SCANCODE_SEMICOLON, VK_OEM_1);
    Set(SDL_SCANCODE_APOSTROPHE, VK_OEM_7);
    Set(SDL_SCANCODE_GRAVE, VK_OEM_3);
    Set(SDL_SCANCODE_COMMA, VK_OEM_COMMA);
    Set(SDL_SCANCODE_PERIOD, VK_OEM_PERIOD);
    Set(SDL_SCANCODE_SLASH, VK_OEM_2);
    Set(SDL_SCANCODE_CAPSLOCK, VK_CAPITAL);
    for (int i = 0; i < 12; ++i) Set(SDL_SCANCODE_F1 + i, VK_F1 + i);
    // SDL numbers F13 to F24 in a block apart from F1 to F12, so one loop of 24 would run into
    // unrelated keys.
    for (int i = 0; i < 12; ++i) Set(SDL_SCANCODE_F13 + i, VK_F13 + i);
    Set(SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, true);
    Set(SDL_SCANCODE_SCROLLLOCK, VK_SCROLL);
    Set(SDL_SCANCODE_PAUSE, VK_PAUSE);
    Set(SDL_SCANCODE_INSERT, VK_INSERT, true);
    Set(SDL_SCANCODE_HOME, VK_HOME, true);
    Set(SDL_SCANCODE_PAGEUP, VK_PRIOR, true);
    Set(SDL_SCANCODE_DELETE, VK_DELETE, true);
    Set(SDL_SCANCODE_END, VK_END, true);
    Set(SDL_SCANCODE_PAGEDOWN, VK_NEXT, true);
    Set(SDL_SCANCODE_RIGHT, VK_RIGHT, true);
    Set(SDL_SCANCODE_LEFT, VK_LEFT, true);
    Set(SDL_SCANCODE_DOWN, VK_DOWN, true);
    Set(SDL_SCANCODE_UP, VK_UP, true);
    Set(SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, true);
    Set(SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, true);
    Set(SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY);
    Set(SDL_SCANCODE_KP_MINUS, VK_SUBTRACT);
    Set(SDL_SCANCODE_KP_PLUS, VK_ADD);
    // Same code as the main Return key; the extended bit is the only thing in the mapping that
    // tells the two apart.
    Set(SDL_SCANCODE_KP_ENTER, VK_RETURN, true);
    // Keypad digits and the decimal key: the NumLock-on codes; see ScancodeToKey.
    for (int i = 0; i < 9; ++i) Set(SDL_SCANCODE_KP_1 + i, VK_NUMPAD0 + 1 + i);
    // The keypad follows the digit row's order in SDL, with 0 after 9, so it too is set outside
    // the loop.
    Set(SDL_SCANCODE_KP_0, VK_NUMPAD0);
    Set(SDL_SCANCODE_KP_PERIOD, VK_DECIMAL);
    Set(SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102);
    Set(SDL_SCANCODE_APPLICATION, VK_APPS, true);
    Set(SDL_SCANCODE_MENU, VK_APPS, true);
    Set(SDL_SCANCODE_KP_EQUALS, VK_OEM_NEC_EQUAL);
    Set(SDL_SCANCODE_KP_COMMA, VK_SEPARATOR);
    Set(SDL_SCANCODE_EXECUTE, VK_EXECUTE);
    Set(SDL_SCANCODE_HELP, VK_HELP);
    Set(SDL_SCANCODE_SELECT, VK_SELECT);
    Set(SDL_SCANCODE_STOP, VK_BROWSER_STOP, true);
    Set(SDL_SCANCODE_MUTE, VK_VOLUME_MUTE, true);
    Set(SDL_SCANCODE_VOLUMEUP, VK_VOLUME_UP, true);
    Set(SDL_SCANCODE_VOLUMEDOWN, VK_VOLUME_DOWN, true);
    Set(SDL_SCANCODE_INTERNATIONAL1, VK_ABNT_C1);
    Set(SDL_SCANCODE_INTERNATIONAL2, VK_KANA);
    Set(SDL_SCANCODE_INTERNATIONAL3, VK_OEM_5);
    Set(SDL_SCANCODE_INTERNATIONAL4, VK_CONVERT);
    Set(SDL_SCANCODE_INTERNATIONAL5, VK_NONCONVERT);
    Set(SDL_SCANCODE_LANG1, VK_KANA);
    Set(SDL_SCANCODE_LANG2, VK_HANJA);
    Set(SDL_SCANCODE_CANCEL, VK_CANCEL);
    Set(SDL_SCANCODE_CLEAR, VK_CLEAR);
    Set(SDL_SCANCODE_PRIOR, VK_PRIOR);
    Set(SDL_SCANCODE_RETURN2, VK_RETURN);
    Set(SDL_SCANCODE_SEPARATOR, VK_SEPARATOR);
    // The modifiers pass a fourth argument: messages carry the generic code, and the sided one is
    // returned beside it.
    Set(SDL_SCANCODE_LCTRL, VK_CONTROL, false, VK_LCONTROL);
    Set(SDL_SCANCODE_LSHIFT, VK_SHIFT, false, VK_LSHIFT);
    Set(SDL_SCANCODE_LALT, VK_MENU, false, VK_LMENU);
    Set(SDL_SCANCODE_LGUI, VK_LWIN, true);
    Set(SDL_SCANCODE_RCTRL, VK_CONTROL, true, VK_RCONTROL);
    // Unlike right Ctrl and right Alt, right Shift is not extended. NoteKeyMessage relies on the
    // scancode in lParam to recognise it, so that must be filled in for Shift messages.
    Set(SDL_SCANCODE_RSHIFT, VK_SHIFT, false, VK_RSHIFT);
    Set(SDL_SCANCODE_RALT, VK_MENU, true, VK_RMENU);
    Set(SDL_SCANCODE_RGUI, VK_RWIN, true);
    Set(SDL_SCANCODE_AUDIONEXT, VK_MEDIA_NEXT_TRACK, true);
    Set(SDL_SCANCODE_AUDIOPREV, VK_MEDIA_PREV_TRACK, true);
    Set(SDL_SCANCODE_AUDIOSTOP, VK_MEDIA_STOP, true);
    Set(SDL_SCANCODE_AUDIOPLAY, VK_MEDIA_PLAY_PAUSE, true);
    Set(SDL_SCANCODE_AUDIOMUTE, VK_VOLUME_MUTE, true);
    Set(SDL_SCANCODE_MEDIASELECT, VK_LAUNCH_MEDIA_SELECT, true);
    Set(SDL_SCANCODE_WWW, VK_BROWSER_HOME, true);
    Set(SDL_SCANCODE_MAIL, VK_LAUNCH_MAIL, true);
    Set(SDL_SCANCODE_CALCULATOR, VK_LAUNCH_APP2, true);
    Set(SDL_SCANCODE_COMPUTER, VK_LAUNCH_APP1, true);
    Set(SDL_SCANCODE_AC_SEARCH, VK_BROWSER_SEARCH, true);
    Set(SDL_SCANCODE_AC_HOME, VK_BROWSER_HOME, true);
    Set(SDL_SCANCODE_AC_BACK, VK_BROWSER_BACK, true);
    Set(SDL_SCANCODE_AC_FORWARD, VK_BROWSER_FORWARD, true);
    Set(SDL_SCANCODE_AC_STOP, VK_BROWSER_STOP, true);
    Set(SDL_SCANCODE_AC_REFRESH, VK_BROWSER_REFRESH, true);
    Set(SDL_SCANCODE_AC_BOOKMARKS, VK_BROWSER_FAVORITES, true);
    Set(SDL_SCANCODE_SLEEP, VK_SLEEP, true);
  }
};

const ScancodeTable& Table() {
  // Built once, on first use, and only read afterwards.
  static const ScancodeTable table;
  return table;
}

// Keypad keys with NumLock off act as the navigation keys (without the extended bit).
int KeypadWithoutNumLock(int sc) {
  // A result of 0 means NumLock does not affect the key. Keypad Enter and the operator keys take
  // that path and keep their table entry.
  switch (sc) {
    case SDL_SCANCODE_KP_0: return VK_INSERT;
    case SDL_SCANCODE_KP_1: return VK_END;
    case SDL_SCANCODE_KP_2: return VK_DOWN;
    case SDL_SCANCODE_KP_3: return VK_NEXT;
    case SDL_SCANCODE_KP_4: return VK_LEFT;
    case SDL_SCANCODE_KP_5: return VK_CLEAR;
    case SDL_SCANCODE_KP_6: return VK_RIGHT;
    case SDL_SCANCODE_KP_7: return VK_HOME;
    case SDL_SCANCODE_KP_8: return VK_UP;
    case SDL_SCANCODE_KP_9: return VK_PRIOR;
    case SDL_SCANCODE_KP_PERIOD: return VK_DELETE;
    default: return 0;
  }
}

}  // namespace

KeyMapping ScancodeToKey(int32_t scancode, bool numLock) {
  // Scancode 0 is SDL's unknown key. It and anything outside the table give an empty mapping, and
  // the test has to come before the table is indexed.
  if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return {};
  const Entry& e = Table().e[scancode];
  if (e.vk == 0) return {};
  // NumLock matters only for the keypad digits and the decimal key. Keypad 7 gives VK_NUMPAD7 with
  // it on and VK_HOME with it off; the second has extended false, whereas the separate Home key
  // gives VK_HOME with extended true.
  if (!numLock) {
    int nav = KeypadWithoutNumLock(scancode);
    if (nav) return {nav, false, nav};
  }
  return {e.vk, e.extended != 0, e.sided};
}

// Turns bytes into code points, putting U+FFFD in place of malformed input instead of failing. The
// length alone decides where the text ends, so a zero byte inside it comes out as code point 0.
// Null text gives an empty result.
std::vector<uint32_t> DecodeUtf8(const char* text, size_t length) {
  std::vector<uint32_t> out;
  if (!text) return out;
  // Plain char may be signed, which would make bytes from 0x80 up negative and break the
  // comparisons below.
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    unsigned c = s[i];
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int need;
    uint32_t cp, min;
    // The lead byte gives the number of continuation bytes, its own payload bits, and the smallest
    // value that needs this length. The minimum exposes overlong forms: C0 80 decodes to 0, below
    // 0x80, and is rejected.
    if ((c & 0xE0) == 0xC0) { need = 1; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { need = 2; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { need = 3; cp = c & 0x07; min = 0x10000; }
    else { out.push_back(0xFFFD); ++i; continue; }
    bool ok = true;
    for (int k = 1; k <= need; ++k) {
      // The length is tested before the byte is read, so a sequence cut off at the end of the text
      // is malformed and nothing past the end is touched.
      if (i + k >= length || (s[i + k] & 0xC0) != 0x80) { ok = false; break; }
      // Each continuation byte adds six bits. For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC,
      // the euro sign.
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      // Only the lead byte is skipped, so valid text right after a broken sequence survives: E2 82
      // 41 gives U+FFFD, U+FFFD and then 'A', the stray 82 being replaced on its own.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += need + 1;
  }
  return out;
}

// Grows a client rectangle to the outer window rectangle. With a caption and a sizing frame,
// sizingFrame 8 and caption 23, {100, 100, 500, 400} becomes {92, 69, 508, 408}: the frame goes on
// all four sides and the caption on top only.
Rect AdjustWindowRect(Rect r, uint32_t style, const FrameMetrics& m) {
  // Compared with the whole mask, so a style that has only some of the WS_CAPTION bits does not
  // count as having a caption.
  bool caption = (style & WS_CAPTION) == WS_CAPTION;
  if (!caption && !(style & WS_THICKFRAME)) return r;
  int frame = (style & WS_THICKFRAME) ? m.sizingFrame : m.fixedFrame;
  r.left -= frame;
  r.right += frame;
  r.bottom += frame;
  r.top -= frame + (caption ? m.caption : 0);
  return r;
}

int32_t CursorCodeToSystemCursor(int32_t code) {
  // Indexed by cursor code, so the order of the entries matters: code 2 gives the crosshair and
  // code 6 SIZENWSE. A new code needs its entry at the matching position.
  static const int32_t kTable[kCursorCount] = {
      SDL_SYSTEM_CURSOR_ARROW,    -1,
      SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
      SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,
      SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZEWE,
      SDL_SYSTEM_CURSOR_ARROW,    // up arrow: SDL has none; the arrow stands in
      SDL_SYSTEM_CURSOR_WAIT,     SDL_SYSTEM_CURSOR_HAND,
      SDL_SYSTEM_CURSOR_NO,       SDL_SYSTEM_CURSOR_WAITARROW,
      SDL_SYSTEM_CURSOR_ARROW,    // help: SDL has none; the arrow stands in
      SDL_SYSTEM_CURSOR_SIZEALL,  -1,
  };
  // An unknown code gives the same -1 as the two table entries without a system cursor, so callers
  // must check for -1 before handing the result to SDL.
  if (code < 0 || code >= kCursorCount) return -1;
  return kTable[code];
}

}  // namespace wnd
