// The overlay's parts that need no device: the log's trimming, the console's
// word splitting and completion candidates, drop-down specifiers, timing
// markers, the key map, window open states and the texture window's image width.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_VM.h"
#include "DU_Vodire/Files/DebugOverlay/DebugOverlay.h"
#include "DU_Vodire/Files/DebugOverlay/DebugViews.h"
#include "DU_Vodire/Files/DebugOverlay/DebugWindows.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Function/Function_Debug.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureGroups.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "tests/common/builtin_calls.h"
#include "tests/common/script_errors.h"

namespace {

// Runs the overlay's device-free routines against tables of inputs with their expected results.
// The code under test works on process-wide state: the log, g_DebugOverlay, the function and
// script tables, the VM's strings and the main console pointer. The fixture resets the log and the
// overlay state around each of its tests, while a test that swaps a table or pointer saves it and
// puts it back itself. The TextureView tests do without the fixture, since they touch nothing of
// the overlay's state.
struct OverlayCore : ::testing::Test {
  void SetUp() override {
    DebugOverlay_ClearLog();
    g_DebugOverlay = DebugOverlayState();
  }
  // SetUp does not set the log limit, so it is put back here: the log test lowers it to 8, and a
  // later test would otherwise trim its log to that size.
  void TearDown() override {
    DebugOverlay_Shutdown();
    DebugOverlay_ClearLog();
    g_DebugOverlay = DebugOverlayState();
    g_DebugLogLimit = 10240;
  }
};

TEST_F(OverlayCore, LogKeepsWholeLinesWithinItsLimit) {
  // The lines add up to 18890 bytes (10 of 7, 90 of 8, 900 of 9 and 1000 of 10), well past the
  // limit of 10240, so the oldest ones have to go.
  for (int i = 0; i < 2000; ++i) DebugOverlay_LogSink(("line " + std::to_string(i) + "\n").c_str());
  const std::string text = DebugOverlay_LogText();
  EXPECT_LE(text.size(), 10240u);
  // The lower bound shows that trimming drops only what it must. The longest line is 10 bytes, so
  // a log cut line by line stays close under the limit; one emptied on overflow would fail here.
  EXPECT_GT(text.size(), 10000u);
  // The last line is 10 bytes with its break, so finding it at size - 10 means that the newest
  // text ends the log.
  EXPECT_EQ(text.rfind("line 1999\n"), text.size() - 10);
  EXPECT_EQ(text.compare(0, 5, "line "), 0) << "it starts at a line start";
  // Every kind of break ends a line; a single line longer than the limit stays.
  DebugOverlay_ClearLog();
  // The 15 bytes are trimmed to 8 or fewer: without "ab\r\n" 11 are left, without "cd\n\r" 7. A
  // two-character break has to count as one, since with "\n" alone ending the second line the rest
  // "\refgh\rij" would be 8 bytes, fit the limit and start with a stray break.
  g_DebugLogLimit = 8;
  DebugOverlay_LogSink("ab\r\ncd\n\refgh\rij");
  EXPECT_EQ(DebugOverlay_LogText(), "efgh\rij");
  DebugOverlay_ClearLog();
  const std::string longLine(50, 'x');
  // Fifty characters without a break against a limit of 8: there is no line end to cut at, so the
  // text is kept whole.
  DebugOverlay_LogSink(longLine.c_str());
  EXPECT_EQ(DebugOverlay_LogText(), longLine);
}

// Blanks and tabs separate words, and blanks at either end give no empty words. Quotes keep their
// spaces and stay part of the word; a closing quote does not end it, so the d in "b c"d belongs to
// the same word.
TEST_F(OverlayCore, ConsoleLinesSplitIntoWordsWithQuotedSpaces) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"show_debug_message \"hi there\" 3", {"show_debug_message", "\"hi there\"", "3"}},
      {"   room_speed   ", {"room_speed"}},
      {"", {}},
      {"a\t\"b c\"d e", {"a", "\"b c\"d", "e"}},
  };
  for (const Case& c : cases) {
    // The splitter takes a writable buffer, so it gets a copy and not the literal.
    std::string copy = c.line;
    char** words = nullptr;
    const int32_t n = Console_SplitWords(copy.data(), &words);
    std::vector<std::string> got(words, words + n);
    EXPECT_EQ(got, c.words) << c.line;
    // The word array belongs to the caller and is freed with delete[].
    delete[] words;
  }
}

// Holds the arguments of the last recorded call. It is cleared before each command, so an empty
// list means that nothing was executed.
std::vector<double> g_ExecutedWith;
// Registered below under the name script_execute. It notes its arguments as numbers and returns 7,
// which the console then prints as "7".
void F_RecordExecute(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  g_ExecutedWith.clear();
  for (int i = 0; i < argc; ++i) g_ExecutedWith.push_back(RValue_AsReal(&args[i]));
  RValue_FromReal(&result, 7);
}
// Supplies an address for the compiled script table. The registered script_execute only records
// its call, so the body is not what the test observes.
RValue& Script_Nothing(CInstance*, CInstance*, RValue& result, int, RValue**) { return result; }

// The first word names a built-in or a script; a script is also found by the
// name without the prefix its compiled code's name carries.
TEST_F(OverlayCore, ConsoleCommandsNameFunctionsAndScripts) {
  // Static because g_CompiledScripts keeps a pointer to it until the end of the test. The data
  // entry below carries the same name, so both describe one script.
  static const CompiledScriptEntry kCompiled[1] = {{"kvl_Script_spin", reinterpret_cast<void*>(&Script_Nothing), nullptr}};
  g_CompiledScripts = kCompiled;
  g_CompiledScriptCount = 1;
  Script_Init();
  std::vector<GameDataScript> entries(1);
  entries[0].offset = 16;
  entries[0].name = "kvl_Script_spin";
  ASSERT_TRUE(Script_LoadEntries(entries));
  Function_Clear();
  Function_Add("script_execute", F_RecordExecute, -1, false);
  TErrStreamConsole console;
  tagIConsole* saved = g_MainConsole;
  // The console's output goes to a local stream, so the previous pointer has to come back before
  // that stream goes out of scope.
  g_MainConsole = &console;
  struct Case {
    std::string line;
    std::string output;
    std::vector<double> args;
  } cases[] = {
      {"spin 3", "7\n", {static_cast<double>(Script_Find("spin")), 3}},
      {"kvl_Script_spin", "7\n", {static_cast<double>(Script_Find("spin"))}},
      {"spun", "ERROR : unknown command \"spun\"\n", {}},
  };
  // A script command becomes a call of script_execute with the script's index first and the typed
  // words after it: "spin 3" arrives as the index of spin and 3. The unknown word prints an error
  // and calls nothing.
  for (const Case& c : cases) {
    console.Reset();
    g_ExecutedWith.clear();
    std::string copy = c.line;
    char** words = nullptr;
    const int32_t n = Console_SplitWords(copy.data(), &words);
    Console_Execute(n, words, false);
    delete[] words;
    // Text() can be null, which std::string must not be built from.
    EXPECT_EQ(std::string(console.Text() != nullptr ? console.Text() : ""), c.output) << c.line;
    EXPECT_EQ(g_ExecutedWith, c.args) << c.line;
  }
  g_MainConsole = saved;
  Function_Clear();
  Script_Free();
  g_CompiledScripts = nullptr;
  g_CompiledScriptCount = 0;
}

// An entry without a number takes the previous entry's value plus one, and the first starts at 0.
// In "a:5,b,c:10" b is 6, and after "x:-3" y is -2.
TEST_F(OverlayCore, DropDownSpecifiersNumberTheirEntries) {
  using Items = std::vector<std::pair<std::string, int64_t>>;
  struct Case {
    const char* text;
    Items items;
  } cases[] = {
      {"low,mid,high", {{"low", 0}, {"mid", 1}, {"high", 2}}},
      {"a:5,b,c:10", {{"a", 5}, {"b", 6}, {"c", 10}}},
      {"a,b:7,c", {{"a", 0}, {"b", 7}, {"c", 8}}},
      {"x:-3,y", {{"x", -3}, {"y", -2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(DebugViews_ParseSpecifier(c.text), c.items) << c.text;
}

TEST_F(OverlayCore, GlyphFilesComeFromTheSaveAreaThenTheGamesFiles) {
  // The process id in the name keeps test programs running at the same time out of each other's
  // folders.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("spd_glyphs_" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "save");
  std::filesystem::create_directories(root / "bundle");
  // The two files called both.ttf differ in content, so the queued bytes tell which folder was
  // read.
  std::ofstream(root / "save" / "both.ttf") << "from the save area";
  std::ofstream(root / "bundle" / "both.ttf") << "from the game";
  std::ofstream(root / "bundle" / "game.ttf") << "only the game's";
  LoadSave_SetSaveDirectory((root / "save/").c_str());
  LoadSave_SetBundleDirectory((root / "bundle/").c_str());
  Function_Clear();
  // The name is added without a routine; the calls below rely on DebugOverlay_RegisterBuiltins to
  // supply it.
  Function_Add("dbg_add_font_glyphs", nullptr, -1, false);
  DebugOverlay_RegisterBuiltins();
  for (const char* name : {"both.ttf", "game.ttf", "missing.ttf"}) {
    RValue r = test_common::Call("dbg_add_font_glyphs", {test_common::Str(name)});
    RValue_Free(&r);
  }
  // The queue holds file contents in the order of the calls, and the name found in neither folder
  // adds no entry.
  EXPECT_EQ(DebugOverlay_QueuedGlyphData(), (std::vector<std::string>{"from the save area", "only the game's"}));
  Function_Clear();
  LoadSave_Reset();
  std::filesystem::remove_all(root);
}

TEST_F(OverlayCore, RefCreateRefusesReferencesOfOtherTypesByTheirName) {
  auto saved = g_pErrorShowOrThrow;
  // Script errors are thrown while this handler is set, which lets ErrorOf below catch their text.
  g_pErrorShowOrThrow = test_common::ThrowScriptError;
  Function_Clear();
  Function_Add("ref_create", nullptr, -1, false);
  DebugOverlay_RegisterBuiltins();
  auto reference = [](uint32_t type, uint32_t index) {
    RValue v;
    // A reference packs its type into the upper 32 bits and its index into the lower: type
    // 0x1000001 with index 0 gives 0x0100000100000000. The type is widened first because a 32-bit
    // value cannot be shifted by 32.
    v.v64 = static_cast<int64_t>((static_cast<uint64_t>(type) << 32) | index);
    v.flags = 0;
    v.kind = VALUE_REF;
    return v;
  };
  RValue s;
  Struct_New(&s);
  // A struct and a member name make a valid reference. It serves as argument 0 of the last case,
  // so that the check there gets as far as argument 1.
  RValue parent = test_common::Call("ref_create", {s, test_common::Str("hp")});
  ASSERT_EQ(RValue_Kind(parent), VALUE_REF);
  struct Case {
    std::vector<RValue> args;
    const char* error;
  } cases[] = {
      {{reference(0x1000001u, 0), test_common::Str("hp")}, "argument 0 invalid handle, expecting dbgref got sprite"},
      {{reference(0x2000002u, 0), test_common::Str("hp")}, "argument 0 invalid handle, expecting dbgref got ds_map"},
      {{parent, reference(0x8000001u, 0)}, "argument 1 invalid handle, expecting dbgref got buffer"},
  };
  for (Case& c : cases)
    EXPECT_EQ(test_common::ErrorOf([&] { return test_common::Call("ref_create", c.args); }), c.error);
  g_pErrorShowOrThrow = saved;
  Function_Clear();
}

TEST_F(OverlayCore, CompletionTakesTheGameDatasNamesOnceAndPutsPrefixesFirst) {
  const std::vector<const char*> saved = VM_Strings();
  // "SPIN" is listed to show that the match respects case, and the second "spinner" that a name is
  // offered once.
  VM_SetStrings({"topspin", "spin", "spin up", "spin@2", "spinner", "line\nspin", "spinner", "SPIN"});
  std::vector<const char*> got;
  Console_Candidates("spin", &got);
  // "spinner" and "topspin" are both seven letters long, so only the rule that prefixes come first
  // decides their order.
  std::vector<std::string> names(got.begin(), got.end());
  // No built-in, variable or object of this fixture holds the word: the strings
  // without space, line break or "@", once each, those starting with it first,
  // then the shorter.
  EXPECT_EQ(names, (std::vector<std::string>{"spin", "spinner", "topspin"}));
  VM_SetStrings(saved);
}

TEST_F(OverlayCore, FrameMarkersStartAtTheFrameBeginAndStopAtTheirLimit) {
  // A marker before the frame's begin opens a provisional frame that the begin empties.
  DebugOverlay_PushTimingMarker(0xFF804040u, "TimingWait");
  DebugOverlay_PopTimingMarker();
  DebugOverlay_Init();
  // The count is 1 and not 2: the earlier marker is gone, and DebugOverlay_Init has opened "Total"
  // itself.
  ASSERT_EQ(DebugOverlay_MarkerCount(), 1);
  EXPECT_STREQ(DebugOverlay_Markers()[0].label, "Total");
  DebugOverlay_PushTimingMarker(0xFF0000FFu, "Update");
  DebugOverlay_PopTimingMarker();
  DebugOverlay_PopTimingMarker();  // "Total"
  DebugOverlay_PopTimingMarker();  // nothing open: nothing happens
  // Popping closes a marker but leaves it in the list, so "Total" and "Update" are both still
  // counted.
  EXPECT_EQ(DebugOverlay_MarkerCount(), 2);
  for (int i = 0; i < 3000; ++i) {
    DebugOverlay_PushTimingMarker(0xFFFFFFFFu, "many");
    DebugOverlay_PopTimingMarker();
  }
  // 3000 more pushes would make 3002 markers; the list stops growing at 1024.
  EXPECT_EQ(DebugOverlay_MarkerCount(), 1024);
  DebugOverlay_DrawMenu();
  EXPECT_GT(DebugOverlay_LastFrameRate(), 0.0f);
  // Hidden, Dear ImGui was never made and wants nothing.
  EXPECT_FALSE(DebugOverlay_Ready());
  EXPECT_FALSE(DebugOverlay_WantsKeyboard());
  EXPECT_FALSE(DebugOverlay_WantsMouse());
}

TEST_F(OverlayCore, VirtualKeysMapToTheKeysOfTheSameMeaning) {
  struct Case {
    int32_t vk;
    int key;
  } cases[] = {{8, kKeyBackspace},      {9, kKeyTab},           {13, kKeyEnter},         {19, kKeyPause},
               {27, kKeyEscape},        {32, kKeySpace},        {33, kKeyPageUp},        {36, kKeyHome},
               {37, kKeyLeftArrow},     {40, kKeyDownArrow},    {44, kKeyPrintScreen},   {46, kKeyDelete},
               {'0', kKey0},            {'9', kKey9},           {'A', kKeyA},            {'B', kKeyA + 1},
               {'Z', kKeyZ},            {91, kKeyLeftSuper},    {92, kKeyRightSuper},    {96, kKeyKeypad0},
               {105, kKeyKeypad9},      {106, kKeyKeypadMultiply}, {107, kKeyKeypadAdd}, {109, kKeyKeypadSubtract},
               {110, kKeyKeypadDecimal}, {111, kKeyKeypadDivide}, {112, kKeyF1},         {123, kKeyF12},
               {160, kKeyLeftShift},    {163, kKeyRightCtrl},   {165, kKeyRightAlt},     {186, kKeySemicolon},
               {187, kKeyEqual},        {188, kKeyComma},       {189, kKeyMinus},        {190, kKeyPeriod},
               {191, kKeySlash},        {192, kKeyGraveAccent}, {219, kKeyLeftBracket},  {220, kKeyBackslash},
               {221, kKeyRightBracket}, {222, kKeyApostrophe},
               // Not listed, below 8 or above 222: no key.
               {7, kKeyNone},           {16, kKeyNone},         {108, kKeyNone},         {124, kKeyNone},
               {226, kKeyNone},         {255, kKeyNone}};
  std::vector<int> seen;
  for (const Case& c : cases) {
    EXPECT_EQ(DebugOverlay_MapVirtualKey(c.vk), c.key) << c.vk;
    // kKeyNone is left out, as several codes share it and would look like duplicates below.
    if (c.key != kKeyNone) seen.push_back(c.key);
  }
  // Every key is its own place in the library's key state array.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  EXPECT_LT(kKeyLast, 512);
  int mapped = 0;
  for (int vk = 0; vk < 256; ++vk) mapped += DebugOverlay_MapVirtualKey(vk) != kKeyNone ? 1 : 0;
  // The cases name 42 mapped codes. The total over all 256 also notices a code outside the cases
  // that gains or loses its key.
  EXPECT_EQ(mapped, 99);
}

TEST_F(OverlayCore, WindowsFollowTheMaskAndKeepTheShownBit) {
  DebugOverlay_Init();
  DebugOverlay_DrawMenu();
  std::vector<std::string> names;
  for (KVDebugWindowBase* w : DebugOverlay_Windows()) names.push_back(w->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"FPS", "Log", "Audio", "Memory", "Texture", "FlexPanel", "DebugView"}));
  KVDebugWindowBase* fps = DebugOverlay_FindWindow(kWindowFps);
  ASSERT_NE(fps, nullptr);
  g_DebugOverlay.windowFlags = kOverlayShown | kWindowFps;
  // ReadOpenState takes m_open from the window's bit in the mask, and WriteOpenState stores it
  // back. Writing changes that one bit, so closing the window leaves kOverlayShown set.
  fps->ReadOpenState();
  EXPECT_TRUE(fps->m_open);
  fps->m_open = false;  // its close button
  fps->WriteOpenState();
  EXPECT_EQ(g_DebugOverlay.windowFlags, kOverlayShown);
  fps->m_open = true;  // ticked in the Debug menu
  fps->WriteOpenState();
  EXPECT_EQ(g_DebugOverlay.windowFlags, kOverlayShown | kWindowFps);
}

// The width is the largest power of two strictly below the content width: 513 gives 512, but 512
// itself gives 256.
TEST(TextureView, ImageWidthIsThePowerOfTwoBelowTheContentWidth) {
  struct Case {
    float width;
    int32_t image;
  } cases[] = {{512, 256}, {513, 512}, {100, 64}, {2, 1}};
  for (const Case& c : cases) EXPECT_EQ(TextureView_ImageWidth(c.width), c.image) << c.width;
}

TEST(TextureView, AGroupRowNamesThePagesGroup) {
  const std::vector<TextureGroup> saved = g_TextureGroups;
  // With two groups, index 2 is the first past the end; it and -1 must give the fallback name and
  // not read outside the list.
  g_TextureGroups.assign(2, TextureGroup{});
  g_TextureGroups[0].name = "Default";
  g_TextureGroups[1].name = "tops";
  EXPECT_STREQ(TextureView_GroupName(1), "tops");
  EXPECT_STREQ(TextureView_GroupName(0), "Default");
  EXPECT_STREQ(TextureView_GroupName(2), "<unknown>");
  EXPECT_STREQ(TextureView_GroupName(-1), "<unknown>");
  g_TextureGroups = saved;
}

}  // namespace
