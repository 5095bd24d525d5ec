// Scancode table, UTF-8 decoding, frame arithmetic, cursor table and parameter packing.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <set>

#include "drivers/window/window.h"

using namespace wnd;

// vk is the general key, ext the extended-key flag, and sided the left or right form of Shift,
// Ctrl and Alt, equal to vk for the other rows. Some rows differ in the flag alone: Return and
// keypad Enter are both VK_RETURN, and ext tells them apart. Right Ctrl and right Alt are extended
// but right Shift is not, as on Windows.
TEST(WindowScancodes, StandardKeyboardSpotChecks) {
  struct Case {
    int sc;
    int vk;
    bool ext;
    int sided;
  } cases[] = {
      {SDL_SCANCODE_A, 'A', false, 'A'},          {SDL_SCANCODE_Z, 'Z', false, 'Z'},
      {SDL_SCANCODE_1, '1', false, '1'},          {SDL_SCANCODE_0, '0', false, '0'},
      {SDL_SCANCODE_F1, 0x70, false, 0x70},       {SDL_SCANCODE_F12, 0x7B, false, 0x7B},
      {SDL_SCANCODE_F13, 0x7C, false, 0x7C},      {SDL_SCANCODE_F24, 0x87, false, 0x87},
      {SDL_SCANCODE_UP, VK_UP, true, VK_UP},      {SDL_SCANCODE_LEFT, VK_LEFT, true, VK_LEFT},
      {SDL_SCANCODE_RETURN, VK_RETURN, false, VK_RETURN},
      {SDL_SCANCODE_KP_ENTER, VK_RETURN, true, VK_RETURN},
      {SDL_SCANCODE_ESCAPE, VK_ESCAPE, false, VK_ESCAPE},
      {SDL_SCANCODE_BACKSPACE, VK_BACK, false, VK_BACK},
      {SDL_SCANCODE_SPACE, VK_SPACE, false, VK_SPACE},
      {SDL_SCANCODE_LSHIFT, VK_SHIFT, false, VK_LSHIFT},
      {SDL_SCANCODE_RSHIFT, VK_SHIFT, false, VK_RSHIFT},
      {SDL_SCANCODE_LCTRL, VK_CONTROL, false, VK_LCONTROL},
      {SDL_SCANCODE_RCTRL, VK_CONTROL, true, VK_RCONTROL},
      {SDL_SCANCODE_LALT, VK_MENU, false, VK_LMENU},
      {SDL_SCANCODE_RALT, VK_MENU, true, VK_RMENU},
      {SDL_SCANCODE_LGUI, VK_LWIN, true, VK_LWIN},
      {SDL_SCANCODE_SEMICOLON, 0xBA, false, 0xBA}, {SDL_SCANCODE_EQUALS, 0xBB, false, 0xBB},
      {SDL_SCANCODE_COMMA, 0xBC, false, 0xBC},     {SDL_SCANCODE_MINUS, 0xBD, false, 0xBD},
      {SDL_SCANCODE_PERIOD, 0xBE, false, 0xBE},    {SDL_SCANCODE_SLASH, 0xBF, false, 0xBF},
      {SDL_SCANCODE_GRAVE, 0xC0, false, 0xC0},     {SDL_SCANCODE_LEFTBRACKET, 0xDB, false, 0xDB},
      {SDL_SCANCODE_BACKSLASH, 0xDC, false, 0xDC}, {SDL_SCANCODE_RIGHTBRACKET, 0xDD, false, 0xDD},
      {SDL_SCANCODE_APOSTROPHE, 0xDE, false, 0xDE}, {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, false, 0xE2},
      {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, true, VK_DIVIDE},
      {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, false, VK_MULTIPLY},
      {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, true, VK_NUMLOCK},
      {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, false, VK_CAPITAL},
      {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, true, VK_SNAPSHOT},
      {SDL_SCANCODE_DELETE, VK_DELETE, true, VK_DELETE},
      {SDL_SCANCODE_APPLICATION, VK_APPS, true, VK_APPS},
  };
  for (const auto& c : cases) {
    KeyMapping k = ScancodeToKey(c.sc, true);
    EXPECT_EQ(k.vk, c.vk) << "scancode " << c.sc;
    EXPECT_EQ(k.extended, c.ext) << "scancode " << c.sc;
    EXPECT_EQ(k.sidedVk, c.sided) << "scancode " << c.sc;
  }
}

// Digits and the decimal point turn into navigation keys when the second argument, NumLock, is
// false; plus and minus stay as they are. Keypad 1, for example, is 0x61 with NumLock and VK_END
// without.
TEST(WindowScancodes, KeypadFollowsNumLock) {
  struct Case {
    int sc;
    int withNumLock;
    int without;
  } cases[] = {
      {SDL_SCANCODE_KP_0, VK_NUMPAD0, VK_INSERT}, {SDL_SCANCODE_KP_1, 0x61, VK_END},
      {SDL_SCANCODE_KP_2, 0x62, VK_DOWN},         {SDL_SCANCODE_KP_5, 0x65, VK_CLEAR},
      {SDL_SCANCODE_KP_8, 0x68, VK_UP},           {SDL_SCANCODE_KP_9, VK_NUMPAD9, VK_PRIOR},
      {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DELETE},
      {SDL_SCANCODE_KP_PLUS, VK_ADD, VK_ADD},     {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, VK_SUBTRACT},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScancodeToKey(c.sc, true).vk, c.withNumLock) << c.sc;
    KeyMapping off = ScancodeToKey(c.sc, false);
    EXPECT_EQ(off.vk, c.without) << c.sc;
    // The flag is what separates the two sources of a navigation key: SDL_SCANCODE_UP gives VK_UP
    // with it, keypad 8 gives VK_UP without it.
    EXPECT_FALSE(off.extended) << "keypad navigation keys are not extended";
  }
}

TEST(WindowScancodes, EveryLetterDigitAndFunctionKeyIsMappedOnce) {
  // The set drops duplicates, so two scancodes sharing a key would leave fewer than 60 entries.
  std::set<int> seen;
  for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_Z; ++sc) seen.insert(ScancodeToKey(sc, true).vk);
  // SDL numbers the digit row 1 to 9 and then 0, so this range runs upwards over ten keys.
  for (int sc = SDL_SCANCODE_1; sc <= SDL_SCANCODE_0; ++sc) seen.insert(ScancodeToKey(sc, true).vk);
  for (int sc = SDL_SCANCODE_F1; sc <= SDL_SCANCODE_F12; ++sc) seen.insert(ScancodeToKey(sc, true).vk);
  // A loop of its own, because SDL's scancodes for F13 to F24 do not follow on from F12.
  for (int sc = SDL_SCANCODE_F13; sc <= SDL_SCANCODE_F24; ++sc) seen.insert(ScancodeToKey(sc, true).vk);
  EXPECT_EQ(seen.size(), 26u + 10u + 24u);
  // The size alone would miss one unmapped key: 59 real keys and a 0 also make 60.
  EXPECT_EQ(seen.count(0), 0u);
}

// A vk of 0 means there is no key to send. The values cover a negative number, SDL's unknown
// scancode 0, a real scancode without a mapping, the first number past SDL's range and two far
// beyond it, so the lookup must check its bounds at both ends.
TEST(WindowScancodes, UnknownAndOutOfRangeScancodesSendNothing) {
  for (int sc : {-1, 0, int{SDL_SCANCODE_POWER}, int{SDL_NUM_SCANCODES}, int{SDL_NUM_SCANCODES} + 100, 1 << 30}) {
    EXPECT_EQ(ScancodeToKey(sc, true).vk, 0) << sc;
    EXPECT_EQ(ScancodeToKey(sc, false).vk, 0) << sc;
  }
}

// Malformed input gives one U+FFFD for each bad byte, and decoding resumes at the next byte: the
// cut-off E2 82 gives two, the encoded surrogate ED A0 80 three. A valid sequence joins its
// payload bits, so C3 A9 is (3 << 6) | 0x29 = 0xE9.
TEST(WindowUtf8, DecodesCodePointsAndReplacesMalformedBytes) {
  struct Case {
    const char* name;
    // The lone continuation input is written as two literals because a hex escape would otherwise
    // take the following a as another digit.
    std::string in;
    std::vector<uint32_t> out;
  } cases[] = {
      {"ascii", "Ab1", {'A', 'b', '1'}},
      {"two bytes", "\xC3\xA9", {0xE9}},
      {"three bytes", "\xE2\x82\xAC", {0x20AC}},
      {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
      {"lone continuation", "\x80" "a", {0xFFFD, 'a'}},
      {"cut-off tail", "a\xE2\x82", {'a', 0xFFFD, 0xFFFD}},
      {"overlong slash", "\xC0\xAF", {0xFFFD, 0xFFFD}},
      {"surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
      {"invalid lead", "\xFF\xFE", {0xFFFD, 0xFFFD}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.in.data(), c.in.size()), c.out) << c.name;
  // A null pointer yields nothing even with a length that is not zero.
  EXPECT_TRUE(DecodeUtf8(nullptr, 5).empty());
}

// Goes from the client area to the outer window. For the decorated styles the left edge is 100 - 8
// = 92, the top 100 - 8 - 23 = 69, the right 740 + 8 = 748 and the bottom 580 + 8 = 588; the
// popups come back unchanged.
TEST(WindowFrame, AdjustGrowsDecoratedWindowsOnly) {
  FrameMetrics m;  // 8 sizing, 8 fixed, 23 caption
  // Edges, not a size: left, top, right, bottom, so the client area is 640 by 480.
  Rect client{100, 100, 740, 580};
  struct Case {
    uint32_t style;
    Rect outer;
  } cases[] = {
      {0x00CF0000u, {92, 69, 748, 588}},   // sizeable: caption + sizing border
      {0x00CA0000u, {92, 69, 748, 588}},   // fixed: caption + fixed border
      {0x80080000u, {100, 100, 740, 580}}, // borderless popup
      {0x80000000u, {100, 100, 740, 580}}, // fullscreen popup
  };
  for (const auto& c : cases) EXPECT_EQ(AdjustWindowRect(client, c.style, m), c.outer) << std::hex << c.style;
}

// The result -1 stands both for the codes that show no cursor and for codes outside the table, so
// a caller cannot tell the two apart by it.
TEST(WindowCursorTable, SixteenCodesMapToSystemCursors) {
  EXPECT_EQ(CursorCodeToSystemCursor(kCursorArrow), SDL_SYSTEM_CURSOR_ARROW);
  EXPECT_EQ(CursorCodeToSystemCursor(kCursorNone), -1);
  EXPECT_EQ(CursorCodeToSystemCursor(kCursorIBeam), SDL_SYSTEM_CURSOR_IBEAM);
  EXPECT_EQ(CursorCodeToSystemCursor(kCursorSizeWE), SDL_SYSTEM_CURSOR_SIZEWE);
  EXPECT_EQ(CursorCodeToSystemCursor(kCursorHand), SDL_SYSTEM_CURSOR_HAND);
  EXPECT_EQ(CursorCodeToSystemCursor(kCursorSizeAll), SDL_SYSTEM_CURSOR_SIZEALL);
  EXPECT_EQ(CursorCodeToSystemCursor(kCursorNone2), -1);
  // 16 is the first code past the end.
  for (int bad : {-1, 16, 1000}) EXPECT_EQ(CursorCodeToSystemCursor(bad), -1);
}

// The low word comes first. -5 is stored as 0xFFFB and 300 as 0x012C, so the low 32 bits are
// 0x012CFFFB, and the signed readers must extend the sign of their 16 bits to get -5 back.
TEST(WindowParams, PackingKeepsSignedWords) {
  int64_t l = MakeLParam(-5, 300);
  EXPECT_EQ(SignedLoWord(static_cast<uint64_t>(l)), -5);
  EXPECT_EQ(SignedHiWord(static_cast<uint64_t>(l)), 300);
  // The cast gives 0xFFFFFF88, of which the high word keeps 0xFF88; read as signed that is -120
  // again. A reader without the sign would give 65416.
  uint64_t w = MakeWParam(0x10, static_cast<uint32_t>(-120));
  EXPECT_EQ(LoWord(w), 0x10u);
  EXPECT_EQ(SignedHiWord(w), -120);
}
