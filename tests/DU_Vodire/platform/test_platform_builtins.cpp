// The platform family's registration, its stubs, and the system, URL, digest and
// base64 built-ins.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Function/Function_DS.h"
#include "DU_Vodire/Files/Function/Function_Platform.h"
#include "DU_Vodire/Files/Function/Function_Platform_Stubs.h"
#include "DU_Vodire/Files/Function/Function_System.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "drivers/window/window.h"
#include "tests/common/builtin_calls.h"
#include "tests/common/recording_console.h"

namespace {

using test_common::Call;
using test_common::Num;
using test_common::Str;
using test_common::Text;

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The global console is swapped for one that keeps its text, so tests can compare exactly what
    // was printed.
    saveMain_ = g_MainConsole;
    g_MainConsole = &main_;
    // The function table is global and other tests fill it too. Counts and indices checked here
    // only hold when it starts empty.
    Function_Clear();
  }
  void TearDown() override {
    Function_Clear();
    g_MainConsole = saveMain_;
    // Undoes what single tests change, the wallpaper flag and the opener program, so neither leaks
    // into the next test.
    g_CommandLine.wallpaper = false;
    OpenURL_SetProgram(nullptr);
  }
  // The script error a call raises ("" when none).
  std::string ErrorOf(const char* name, std::vector<RValue> args) {
    // The result is freed only when the call returns; a script error skips that line and goes to
    // the catch. An exception of any other type passes through and fails the test.
    try {
      RValue r = Call(name, std::move(args));
      RValue_Free(&r);
    } catch (const ZRKVLException& e) {
      // The exception may carry no info, and this text keeps that case apart from "no error".
      return e.info != nullptr ? e.info->message : std::string("(no message)");
    }
    return std::string();
  }

  test_common::TextConsole main_;
  tagIConsole* saveMain_ = nullptr;
};

TEST_F(PlatformTest, EveryNameIsRegisteredOnceInItsListsOrder) {
  // The order of the two calls matters: the first fills indices 0 to 517, the second 518 to 571,
  // and the checks on positions below rely on it.
  Platform_RegisterFunctions();
  Win8_RegisterFunctions();
  // Stub list sizes.
  EXPECT_EQ(kPush.size(), 6u);
  EXPECT_EQ(kAchievements.size() + kAchievementLoginStatus.size(), 20u);
  EXPECT_EQ(kClickable.size(), 7u);
  EXPECT_EQ(kWinPhone.size(), 17u);
  EXPECT_EQ(kMinusOneA.size() + kMinusOneB.size(), 238u);
  EXPECT_EQ(kSwitch.size(), 163u);
  EXPECT_EQ(kWin8.size(), 33u);
  EXPECT_EQ(kUwp.size(), 21u);
  EXPECT_EQ(Platform_RegisteredCount(), kPlatformBuiltinCount);
  EXPECT_EQ(Win8_RegisteredCount(), kWin8BuiltinCount);
  // The totals are spelled out as well, so that a constant and a list changed together still show
  // up here. 33 and 21 make the 54, and 518 with 54 makes the 572.
  EXPECT_EQ(kPlatformBuiltinCount, 518);
  EXPECT_EQ(kWin8BuiltinCount, 54);
  EXPECT_EQ(main_.text, "");  // no count mismatch reported
  EXPECT_EQ(Function_Count(), 572);
  // Every name once (psn_account_id_for_pad too, which one list repeats).
  std::set<std::string> seen;
  // Repeated names are collected rather than counted, so a failure prints which ones they are.
  std::vector<std::string> twice;
  for (int32_t i = 0; i < Function_Count(); ++i)
    if (!seen.insert(Function_Get(i)->name).second) twice.push_back(Function_Get(i)->name);
  EXPECT_EQ(twice, std::vector<std::string>{});
  // Spots of the order: the first stub, the cloud trio after the achievements, the
  // last switch stub, the win8 and uwp blocks.
  EXPECT_STREQ(Function_Get(0)->name, "push_local_notification");
  EXPECT_STREQ(Function_Get(25)->name, "cloud_file_save");
  EXPECT_STREQ(Function_Get(517)->name, "switch_mask_profanity");
  EXPECT_STREQ(Function_Get(518)->name, "win8_livetile_tile_notification");
  EXPECT_STREQ(Function_Get(571)->name, "uwp_device_touchscreen_available");
  int32_t index = -1;
  ASSERT_TRUE(Function_Find("xboxlive_gamertag_for_user", &index));
  EXPECT_EQ(Function_Get(index)->argumentCount, -1);
}

TEST_F(PlatformTest, CloudCallsAnswerTheIdTheNextRequestWillTake) {
  Platform_RegisterFunctions();
  auto id = [&](const char* name, std::vector<RValue> args) {
    RValue r = Call(name, std::move(args));
    const double d = r.val;
    RValue_Free(&r);
    return d;
  };
  // Peeking does not use the id up, which is why the calls below can all answer the same number.
  const double next = static_cast<double>(Async_PeekNextId());
  // No request is made between them: the same number each time.
  EXPECT_EQ(id("cloud_string_save", {Str("data"), Str("desc")}), next);
  EXPECT_EQ(id("cloud_string_save", {Str("data"), Str("desc")}), next);
  EXPECT_EQ(id("cloud_synchronise", {}), next);
  // A request taken in between moves it on.
  Async_PostMapEvent(-1, kAsyncSystem);
  EXPECT_EQ(id("cloud_synchronise", {}), next + 1);
  // Drops the posted request but does not turn the id counter back: the save further down still
  // answers next + 1.
  Async_FreeAll();
  // A file in neither area: a console line and 0.
  EXPECT_EQ(id("cloud_file_save", {Str("no_such_file.sav"), Str("desc")}), 0.0);
  EXPECT_EQ(main_.text, "ERROR!!! :: Failed to open file: no_such_file.sav\n");

  // A file in the save area is read whole and answers the id; a pipe in place of
  // a file is no file (and never waits for a writer).
  const std::string folder = ::testing::TempDir() + "cloud_save_area/";
  // The folder name is fixed, so leftovers of an earlier run are removed first; mkfifo would fail
  // on a pipe that already exists.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  LoadSave_SetSaveDirectory(folder.c_str());
  // The unnamed stream is destroyed at the end of this statement, which writes and closes the file
  // before the built-in reads it.
  std::ofstream(folder + "slot.sav") << "saved game";
  // The earlier failure is still in the text, and the comparisons below are for the whole text.
  main_.text.clear();
  EXPECT_EQ(id("cloud_file_save", {Str("slot.sav"), Str("desc")}), next + 1);
  EXPECT_EQ(main_.text, "");
  ASSERT_EQ(mkfifo((folder + "pipe.sav").c_str(), 0600), 0);
  EXPECT_EQ(id("cloud_file_save", {Str("pipe.sav"), Str("desc")}), 0.0);
  EXPECT_EQ(main_.text, "ERROR!!! :: Failed to open file: pipe.sav\n");
  // The save directory is global, so it is reset before the folder it points to disappears.
  LoadSave_Reset();
  std::filesystem::remove_all(folder);
}

TEST_F(PlatformTest, ReleaseModeRegistersTheGridAccessorsAgain) {
  // The grid functions have to be in the table first, as the test compares their entries before
  // and after the switch.
  DS_RegisterFunctions();
  Platform_RegisterFunctions();
  // Looks the function up afresh on every call, so it sees a replaced entry. EXPECT is used
  // because ASSERT needs a function that returns void.
  auto grid = [](const char* name) {
    int32_t index = -1;
    EXPECT_TRUE(Function_Find(name, &index));
    return Function_Get(index)->function;
  };
  const TBuiltinFunction checkedGet = grid("ds_grid_get"), checkedSet = grid("ds_grid_set");
  const int32_t count = Function_Count();
  RValue r = Call("kvl_release_mode", {Num(1)});
  EXPECT_TRUE(g_ReleaseMode);
  EXPECT_FALSE(g_DsGridAccessChecks);
  EXPECT_NE(grid("ds_grid_get"), checkedGet);
  EXPECT_NE(grid("ds_grid_set"), checkedSet);
  EXPECT_EQ(Function_Count(), count);  // replaced in place, not added
  // Switching back must restore the very same function pointers, and it also leaves both global
  // flags as later tests expect them.
  r = Call("kvl_release_mode", {Num(0)});
  EXPECT_FALSE(g_ReleaseMode);
  EXPECT_TRUE(g_DsGridAccessChecks);
  EXPECT_EQ(grid("ds_grid_get"), checkedGet);
  EXPECT_EQ(grid("ds_grid_set"), checkedSet);
  RValue_Free(&r);
}

TEST_F(PlatformTest, StubsAnswerAsTheirList) {
  Platform_RegisterFunctions();
  Win8_RegisterFunctions();
  EXPECT_EQ(Call("xboxone_get_user_count", {}).val, -1.0);
  // Stubs take arguments they have no use for: two here, none in the other calls.
  EXPECT_EQ(Call("switch_get_operation_mode", {Num(1), Str("x")}).val, -1.0);
  EXPECT_EQ(Call("push_local_notification", {}).val, 0.0);
  EXPECT_EQ(Call("extension_stubfunc_real", {}).val, 0.0);
  EXPECT_EQ(Text(Call("extension_stubfunc_string", {})), "");
  EXPECT_EQ(Call("win8_share_url", {}).val, 0.0);
  EXPECT_EQ(Call("uwp_appbar_enable", {}).val, 0.0);
  EXPECT_EQ(Call("uwp_suspend", {}).val, -1.0);  // the -1 list's uwp_ names
  // Only the win8 and uwp stubs that answer 0 print a line, one per call and in call order. The -1
  // stubs stay silent, uwp_suspend among them, and so did the registration.
  EXPECT_EQ(main_.text, "Windows8 functionality not supported\nWindows UWP functionality not supported\n");
}

TEST_F(PlatformTest, DigestsAndBase64) {
  Platform_RegisterFunctions();
  // The widely published MD5 and SHA-1 results for "abc", so they do not depend on this program's
  // own code.
  EXPECT_EQ(Text(Call("md5_string_utf8", {Str("abc")})), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Text(Call("sha1_string_utf8", {Str("abc")})), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // The unicode forms hash each letter followed by a zero byte.
  EXPECT_EQ(Text(Call("md5_string_unicode", {Str("ab")})), "aa3a791e273bce9cf4a2a7caa9028b36");  // the MD5 of a\0b\0
  // A file that cannot be found gives an empty string, not a script error.
  EXPECT_EQ(Text(Call("md5_file", {Str("no such file")})), "");
  // Two bytes fill three letters, and one '=' pads the group of four.
  EXPECT_EQ(Text(Call("base64_encode", {Str("ab")})), "YWI=");
  EXPECT_EQ(Text(Call("base64_decode", {Str("YWJj")})), "abc");
  // "YW" carries 12 bits: eight make 'a' and the remaining four are dropped. The letters after the
  // '=' are not read.
  EXPECT_EQ(Text(Call("base64_decode", {Str("YW=Jj")})), "a");  // stops at the first '='
}

TEST_F(PlatformTest, SystemQueries) {
  Platform_RegisterFunctions();
  EXPECT_EQ(Text(Call("url_get_domain", {})), "localhost");
  EXPECT_EQ(Call("code_is_compiled", {}).val, 1.0);
  EXPECT_EQ(Text(Call("os_get_config", {})), "Default");
  EXPECT_NE(ErrorOf("os_is_network_connected", {Num(4)})
                .find("os_is_network_connected called with unsupported attempt_connection parameter (4)"),
            std::string::npos);
  RValue info = Call("os_get_info", {});
  ASSERT_EQ(RValue_Kind(info), VALUE_REF);
  // A reference packs its type into the upper 32 bits and the map's number into the lower 32.
  EXPECT_EQ(static_cast<uint32_t>(info.v64 >> 32), REFTYPE_DS_MAP);
  CDS_Map* map = DS_GetMap(static_cast<int32_t>(info.v64 & 0xFFFFFFFF));
  ASSERT_NE(map, nullptr);
  RValue key = Str("is64bit");
  DsMapPair* is64 = map->Find(&key);
  // The pair belongs to the map, so the search key can be freed before the pair is used.
  RValue_Free(&key);
  ASSERT_NE(is64, nullptr);
  EXPECT_EQ(is64->value.val, 1.0);
  // The adapter's record and the device objects come first, each under its key.
  const struct {
    const char* key;
    uint32_t kind;
  } keys[] = {{"video_adapter_description", VALUE_STRING},       {"video_adapter_vendorid", VALUE_REAL},
              {"video_adapter_deviceid", VALUE_REAL},            {"video_adapter_subsysid", VALUE_REAL},
              {"video_adapter_revision", VALUE_REAL},            {"video_adapter_dedicatedvideomemory", VALUE_REAL},
              {"video_adapter_dedicatedsystemmemory", VALUE_REAL}, {"video_adapter_sharedsystemmemory", VALUE_REAL},
              {"video_d3d11_device", VALUE_PTR},                 {"video_d3d11_context", VALUE_PTR},
              {"video_d3d11_swapchain", VALUE_PTR}};
  for (const auto& k : keys) {
    RValue name = Str(k.key);
    DsMapPair* pair = map->Find(&name);
    RValue_Free(&name);
    ASSERT_NE(pair, nullptr) << k.key;
    // Only the kind is checked, since the values depend on the machine the test runs on.
    EXPECT_EQ(RValue_Kind(pair->value), k.kind) << k.key;
  }
  // The script that asks for the map owns it, so the test destroys it. Pairs found above must not
  // be used after this.
  DsMap_Destroy(static_cast<int32_t>(info.v64 & 0xFFFFFFFF));
  // The graphics device as a pointer value (none without a renderer).
  System_RegisterLateFunctions();
  RValue device = Call("window_device", {});
  EXPECT_EQ(RValue_Kind(device), static_cast<uint32_t>(VALUE_PTR));
  EXPECT_EQ(device.ptr, nullptr);
  // The language is the part before '_' and the region the part between '_' and '.'. "C" names no
  // language and falls back to "en"; a locale without a region gives an empty one.
  EXPECT_EQ(System_LocaleFrom("de_AT.UTF-8", false), "de");
  EXPECT_EQ(System_LocaleFrom("de_AT.UTF-8", true), "AT");
  EXPECT_EQ(System_LocaleFrom("C", false), "en");
  EXPECT_EQ(System_LocaleFrom("fr", true), "");
  Call("display_set_gui_size", {Num(640), Num(360)});
  EXPECT_EQ(Call("display_get_gui_width", {}).val, 640.0);
  EXPECT_EQ(Call("display_get_gui_height", {}).val, 360.0);
  // Negative scales mean no scale of their own: the factor becomes 1 and the GUI follows the
  // window.
  Call("display_set_gui_maximise", {Num(-1), Num(-1)});
  EXPECT_EQ(g_GuiSettings.xScale, 1.0f);
  EXPECT_TRUE(g_GuiSettings.maximise);
  Call("display_set_gui_maximise", {Num(2), Num(4)});
  EXPECT_EQ(g_GuiSettings.xScale, 2.0f);
  EXPECT_EQ(g_GuiSettings.yScale, 4.0f);
  // Analytics pairs: a lone trailing string is ignored; a number before a string is not a pair.
  EXPECT_EQ(ErrorOf("analytics_event_ext", {Str("e"), Str("k"), Num(1), Str("tail")}), "");
  EXPECT_NE(ErrorOf("analytics_event_ext", {Str("e"), Num(1), Str("k")}).find("malformed analytics parameter"),
            std::string::npos);
}

// The GUI size of a game that set none is the application surface's while there
// is one (the GUI is laid over it), the window's otherwise and while the GUI
// follows the window; the scale divides it.
TEST_F(PlatformTest, TheGuiSizeIsTheApplicationSurfacesUnlessSetOrMaximised) {
  Platform_RegisterFunctions();
  // The settings are global; the copy is put back at the end.
  const GuiSettings saved = g_GuiSettings;
  // Static, because the lambda below becomes a plain function pointer and therefore cannot capture
  // a local variable.
  static bool surface = false;
  g_pAppSurfaceSize = [](int32_t* w, int32_t* h) {
    if (!surface) return false;
    *w = 320, *h = 180;
    return true;
  };
  int32_t cw = 0, ch = 0;
  // The window's real size is asked for, not assumed, and serves as the expected answer where the
  // window decides.
  wnd::Get().GetClientSize(&cw, &ch);
  // Width and height of -1 mean that the game set none. In the scaled row the 320 x 180 surface at
  // scale 2 gives 160 x 90; in the row that follows the window, the surface is there but is passed
  // over.
  const struct {
    const char* what;
    bool surface;
    int32_t width, height;
    bool maximise;
    float scale;
    double gw, gh;
  } cases[] = {
      {"unset, with a surface", true, -1, -1, false, 1.0f, 320, 180},
      {"unset, with a surface, scaled", true, -1, -1, false, 2.0f, 160, 90},
      {"unset, without a surface", false, -1, -1, false, 1.0f, double(cw), double(ch)},
      {"following the window", true, -1, -1, true, 1.0f, double(cw), double(ch)},
      {"set", true, 640, 360, false, 1.0f, 640, 360},
  };
  for (const auto& c : cases) {
    surface = c.surface;
    // Every row starts from default settings, so nothing carries over from the row before.
    g_GuiSettings = GuiSettings();
    g_GuiSettings.width = c.width;
    g_GuiSettings.height = c.height;
    g_GuiSettings.maximise = c.maximise;
    g_GuiSettings.xScale = g_GuiSettings.yScale = c.scale;
    EXPECT_EQ(Call("display_get_gui_width", {}).val, c.gw) << c.what;
    EXPECT_EQ(Call("display_get_gui_height", {}).val, c.gh) << c.what;
  }
  // The hook is taken out again so that later tests see no application surface.
  g_pAppSurfaceSize = nullptr;
  g_GuiSettings = saved;
}

// A fake opener that records its arguments, one per line.
class UrlOpenTest : public PlatformTest {
 protected:
  void SetUp() override {
    // The base goes first, because it clears the function table that is filled at the end of this
    // method.
    PlatformTest::SetUp();
    // The process id keeps test programs that run at the same time out of each other's folders.
    folder_ = std::filesystem::temp_directory_path() / ("spd_url_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_ / "bundle");
    record_ = folder_ / "args.txt";
    opener_ = folder_ / "fake-open";
    // The script quotes "$@", so an argument with spaces stays on one line and the line count
    // equals the argument count. It appends, so several calls would all show.
    std::ofstream(opener_) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record_.string()
                           << "'; done\n";
    // A newly written file has no execute permission, and the opener has to be started as a
    // program.
    chmod(opener_.c_str(), 0755);
    OpenURL_SetProgram(opener_.c_str());
    LoadSave_SetBundleDirectory((folder_ / "bundle/").c_str());
    Platform_RegisterFunctions();
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    PlatformTest::TearDown();
  }
  // Reads the record and deletes it, so each call reports only what arrived since the last one. No
  // record means the opener never ran and gives "". Tests call it straight after url_open, so the
  // opener must have finished by the time that returns.
  std::string Recorded() {
    std::ifstream in(record_);
    // The extra parentheses make this a variable; without them it would be read as a function
    // declaration.
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(record_);
    return all;
  }
  std::filesystem::path folder_, record_, opener_;
};

TEST_F(UrlOpenTest, UrlsReachTheOpenerAsOneArgumentWithoutAShell) {
  EXPECT_EQ(Call("url_open", {Str("https://example.com//a\\b.html?q=1;$(touch x)")}).val, 0.0);
  // The doubled slash in the path becomes one and the backslash becomes a slash, while the "//"
  // after the scheme stays. The "$(touch x)" arrives as plain text, and its space does not split
  // the argument.
  EXPECT_EQ(Recorded(), "https://example.com/a/b.html?q=1;$(touch x)\n");
  EXPECT_EQ(Call("url_open_ext", {Str("mailto:a@b.c"), Str("_blank")}).val, 0.0);
  // The target "_blank" is accepted but not handed on: only the address is recorded.
  EXPECT_EQ(Recorded(), "mailto:a@b.c\n");
}

TEST_F(UrlOpenTest, RefusedSchemesAndMissingFiles) {
  // Schemes are compared without regard to case, so each refused one appears in two spellings.
  for (const char* url : {"javascript:alert(1)", "JavaScript:x", "file:///etc/passwd", "FILE:/x"}) {
    EXPECT_NE(ErrorOf("url_open", {Str(url)}).find("Requested URI protocol is not supported."), std::string::npos)
        << url;
  }
  // Without a protocol the text is tried as an included file, and none of this name exists in the
  // bundle.
  EXPECT_NE(ErrorOf("url_open", {Str("nothing.html")}).find("Protocol missing from URL. Should start with http"),
            std::string::npos);
  // A single letter before the colon, like a drive letter, does not count as a protocol.
  EXPECT_NE(ErrorOf("url_open", {Str("c:nothing.html")}).find("Protocol missing from URL."), std::string::npos);
  EXPECT_NE(ErrorOf("url_open", {Str("a"), Str("b")}).find("Illegal argument count"), std::string::npos);
  EXPECT_NE(ErrorOf("url_open", {Num(3)}).find("Illegal argument type"), std::string::npos);
  // None of the refused calls above may have started the opener.
  EXPECT_EQ(Recorded(), "");
  // The address itself would be accepted; the wallpaper flag alone causes this error. TearDown
  // clears it.
  g_CommandLine.wallpaper = true;
  EXPECT_NE(ErrorOf("url_open_full", {Str("https://x"), Str(""), Str("")})
                .find("Error :: url_open_full invalid in a Live Wallpaper"),
            std::string::npos);
}

TEST_F(UrlOpenTest, AnIncludedFileOpensAsAFileUrl) {
  std::ofstream(folder_ / "bundle" / "help.html") << "<p>";
  EXPECT_EQ(Call("url_open", {Str("help.html")}).val, 0.0);
  // "file:/tmp/...": one slash, so that no part of the path is read as a host.
  const std::string path = (folder_ / "bundle" / "help.html").string();
  // The expected text below has a single slash after "file:" only if the path is absolute.
  ASSERT_EQ(path[0], '/');
  EXPECT_EQ(Recorded(), "file:" + path + "\n");
}

TEST_F(UrlOpenTest, AnOpenerThatCannotStartGivesOne) {
  OpenURL_SetProgram((folder_ / "missing-opener").c_str());
  // A failed start is not a script error: the call answers 1 in place of 0 and leaves a line on
  // the console.
  EXPECT_EQ(Call("url_open", {Str("https://x")}).val, 1.0);
  EXPECT_NE(main_.text.find("OpenURL: ShellExecute failed."), std::string::npos);
}

}  // namespace
