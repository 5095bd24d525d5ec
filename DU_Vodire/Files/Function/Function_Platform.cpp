// The platform family: registration in its fixed order, the shared stubs, and
// the system, display, cloud and analytics built-ins as this system answers them;
// the video built-ins are the video player's (Function_Video).
#include "DU_Vodire/Files/Function/Function_Platform.h"

#include <SDL.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_DS.h"
#include "DU_Vodire/Files/Function/Function_Platform_Stubs.h"
#include "DU_Vodire/Files/Function/Function_System.h"
#include "DU_Vodire/Files/Function/Function_Video.h"
#include "DU_Vodire/Files/Graphics/Graphics_FrameState.h"
#include "DU_Vodire/Files/Graphics/Graphics_VertexBuiltins.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Win32/Clock.h"
#include "drivers/window/window.h"

namespace {

// Answers script calls about the system, the display, the cloud and analytics, and enters these
// built-ins by name in the runner's function table. Platform_RegisterFunctions and
// Win8_RegisterFunctions pass each name through Add, which also counts it, and then compare the
// total with the number the header expects. A built-in reads argc and args and leaves its answer
// in result, usually through SetReal or SetText. The GUI and application-surface built-ins work by
// changing g_GuiSettings and g_AppSurface, shared with the drawing code, while
// Runner_SetReleaseMode switches the checked and unchecked data built-ins.
int32_t g_PlatformCount = 0;
int32_t g_Win8Count = 0;

// The counter goes up once for each name handed over, whatever Function_Add does with it, so the
// totals check the lists below and not the function table.
void Add(const char* name, TBuiltinFunction fn, int32_t argc, int32_t* counter) {
  Function_Add(name, fn, argc, false);
  ++*counter;
}

// Each name in a table shares the one function but brings its own argument count, so a single stub
// can stand behind names that take different numbers of arguments.
void AddStubs(std::span<const PlatformStubName> names, TBuiltinFunction fn, int32_t* counter) {
  for (const PlatformStubName& s : names) Add(s.name, fn, s.argumentCount, counter);
}

// The two CInstance pointers are left unnamed, so a built-in written with this macro cannot depend
// on the calling instances. Parameters a body doesn't use are cast to void to keep the compiler
// quiet.
#define BUILTIN(fn) void fn(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

// Releases what the result held before writing over it; otherwise a string or other owned value in
// it would be lost.
void SetReal(RValue& r, double d) {
  RValue_Free(&r);
  RValue_FromReal(&r, d);
}

// A null text becomes an empty string, so the script gets a string in either case.
void SetText(RValue& r, const char* text) {
  RValue_Free(&r);
  RValue_SetStringCopy(&r, text != nullptr ? text : "");
}

// ---- Stubs

BUILTIN(Stub_ReturnMinusOne) {
  (void)argc, (void)args;
  SetReal(result, -1.0);
}
BUILTIN(Stub_ReturnZeroValue) {
  (void)argc, (void)args;
  SetReal(result, 0.0);
}
BUILTIN(Stub_Windows8) {
  (void)argc, (void)args;
  // Printed on each call and not just the first; the script still gets 0 and carries on.
  g_MainConsole->Output("Windows8 functionality not supported\n");
  SetReal(result, 0.0);
}
BUILTIN(Stub_Uwp) {
  (void)argc, (void)args;
  g_MainConsole->Output("Windows UWP functionality not supported\n");
  SetReal(result, 0.0);
}
BUILTIN(F_ExtensionStubString) {
  (void)argc, (void)args;
  SetText(result, "");
}
// Unlike the stubs above, this writes no result at all: the script sees whatever the caller had
// put there beforehand.
BUILTIN(F_Nothing) { (void)result, (void)argc, (void)args; }

// ---- Cloud and analytics: the platform steps are empty here.

// The two arguments of a cloud save, one of them a string; false after the error.
bool CloudSaveArgs(int argc, RValue* args) {
  if (argc != 2) {
    // Reporting the error does not by itself leave the built-in; the false does, and the callers
    // then return with the 0.0 they have already set.
    ZRError("Illegal argument count");
    return false;
  }
  if (RValue_Kind(args[0]) != VALUE_STRING && RValue_Kind(args[1]) != VALUE_STRING) {
    ZRError("Illegal argument type");
    return false;
  }
  return true;
}

BUILTIN(F_CloudFileSave) {
  // Set first so that each early return below answers 0. Only a file that was found and read
  // through gets a request id.
  SetReal(result, 0.0);
  if (!CloudSaveArgs(argc, args)) return;
  const char* name = RValue_Kind(args[0]) == VALUE_STRING ? RValue_StringText(&args[0]) : "";
  if (!System_FileInSaveOrBundle(name)) {
    g_MainConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
    return;
  }
  // The whole file is read, as a cloud save would send it; one that exists but
  // cannot be read is reported with its full path.
  const bool inSave = LoadSave_SaveFileExists(name);
  // The save area wins when the name exists there; otherwise the path is the bundle's. The check
  // above has already established that one of the two has it.
  const std::string path = inSave ? LoadSave_SavePath(name) : LoadSave_BundlePath(name);
  uint32_t size = 0;
  uint8_t* text = LoadSave_ReadWholeFile(path.c_str(), &size);
  if (text == nullptr) {
    g_MainConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return;
  }
  // No cloud request is made on this system, so the id is not taken: the next
  // request gets the same one; the platform's cloud-save step does nothing here.
  SetReal(result, static_cast<double>(System_NextRequestId()));
  // The buffer from LoadSave_ReadWholeFile is this function's to release. The failure return above
  // needs no release because the pointer is null there.
  MemoryManager::Free(text);
}
BUILTIN(F_CloudStringSave) {
  SetReal(result, 0.0);
  if (!CloudSaveArgs(argc, args)) return;
  // As in F_CloudFileSave the id is only looked at and not taken, so two saves in a row can answer
  // the same number.
  SetReal(result, static_cast<double>(System_NextRequestId()));
}
BUILTIN(F_CloudSynchronise) {
  (void)argc, (void)args;
  SetReal(result, static_cast<double>(System_NextRequestId()));
}
BUILTIN(F_AnalyticsEvent) { (void)result, (void)argc, (void)args; }
BUILTIN(F_AnalyticsEventExt) {
  (void)result;
  // Argument 0 is not checked; the pairs start at 1. With argc 5 the pairs are (1, 2) and (3, 4).
  // The test on i + 1 keeps the second read of a pair inside args.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (RValue_Kind(args[i]) != VALUE_STRING || args[i + 1].kind != VALUE_REAL) {
      ZRError("malformed analytics parameter must be string, number pair");
      return;
    }
  }
}

// ---- System

BUILTIN(F_UrlGetDomain) {
  (void)argc, (void)args;
  SetText(result, "localhost");
}
BUILTIN(F_GetTimer) {
  (void)argc, (void)args;
  // A double holds whole microseconds exactly up to 2^53, which is about 285 years, so the
  // conversion loses nothing in practice.
  SetReal(result, static_cast<double>(Clock_NowMicros()));
}
BUILTIN(F_CodeIsCompiled) {
  (void)argc, (void)args;
  SetReal(result, 1.0);
}
BUILTIN(F_OsGetConfig) {
  (void)argc, (void)args;
  // HasHeader is asked before Header is touched. No loaded game, a null name and an empty name all
  // end in "Default".
  const char* config = g_GameData.HasHeader() ? g_GameData.Header().configName : nullptr;
  SetText(result, config != nullptr && config[0] != 0 ? config : "Default");
}
BUILTIN(F_OsGetLanguage) {
  (void)argc, (void)args;
  SetText(result, System_Language().c_str());
}
BUILTIN(F_OsGetRegion) {
  (void)argc, (void)args;
  SetText(result, System_Region().c_str());
}
BUILTIN(F_OsGetInfo) {
  (void)argc, (void)args;
  // The fields are written directly below instead of through a setter, so the old value has to be
  // released here.
  RValue_Free(&result);
  const int32_t map = System_NewInfoMap();
  // The reference type goes in the upper 32 bits and the map's index in the lower 32: map 5 gives
  // REFTYPE_DS_MAP above and 5 below. The index passes through uint32_t first, because a negative
  // one would otherwise be sign-extended and overwrite the type.
  result.v64 = (static_cast<int64_t>(REFTYPE_DS_MAP) << 32) | static_cast<uint32_t>(map);
  result.flags = 0;
  result.kind = VALUE_REF;
}
BUILTIN(F_OsIsNetworkConnected) {
  // The mode defaults to 1 and must lie in 0 to 3. Beyond that check it has no effect: modes 0 and
  // 3 get the same answer.
  const int32_t mode = argc > 0 ? RValue_AsInt32(&args[0]) : 1;
  if (mode < 0 || mode > 3) {
    ZRError("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n", mode);
    return;
  }
  RValue_Free(&result);
  // The answer is a boolean value, unlike os_is_paused and window_has_focus, which answer with the
  // reals 1.0 and 0.0.
  RValue_FromBool(&result, System_NetworkConnected() ? 1 : 0);
}
BUILTIN(F_OsIsPaused) {
  (void)argc, (void)args;
  SetReal(result, System_PausedThisFrame() ? 1.0 : 0.0);
}
BUILTIN(F_WindowHasFocus) {
  (void)argc, (void)args;
  SetReal(result, System_WindowHasFocus() ? 1.0 : 0.0);
}
BUILTIN(F_DisplayDpiX) {
  (void)argc, (void)args;
  SetReal(result, System_DisplayDpi(true));
}
BUILTIN(F_DisplayDpiY) {
  (void)argc, (void)args;
  SetReal(result, System_DisplayDpi(false));
}
// Called during the GUI pass, the new settings hold for the rest of it.
void GuiSettingsChanged() {
  // Outside the GUI pass nothing is called and the values simply wait in g_GuiSettings. The
  // callback can be null, so it is tested before use.
  if (g_RoomDraw.guiPass && g_RoomDraw.guiSettingsChanged != nullptr) g_RoomDraw.guiSettingsChanged();
}

BUILTIN(F_DisplaySetGuiSize) {
  GuiSettings& g = g_GuiSettings;
  // A missing argument becomes -1, the same value F_DisplaySetGuiMaximise stores for a size that
  // is not given.
  g.width = argc > 0 ? RValue_AsInt32(&args[0]) : -1;
  g.height = argc > 1 ? RValue_AsInt32(&args[1]) : -1;
  // Setting a size cancels an earlier maximise, together with its offsets and scales; left in
  // place they would still apply to the new size.
  g.maximise = false;
  g.xOffset = g.yOffset = kGuiOffsetUnset;
  g.xScale = g.yScale = 1.0f;
  GuiSettingsChanged();
  SetReal(result, 0.0);
}
BUILTIN(F_DisplaySetGuiMaximise) {
  (void)result;
  GuiSettings& g = g_GuiSettings;
  g.maximise = true;
  g.xOffset = g.yOffset = kGuiOffsetUnset;
  g.xScale = g.yScale = 1.0f;
  // Maximising drops any size set earlier by display_set_gui_size, so the two modes never hold at
  // once.
  g.width = g.height = -1;
  // Exactly two arguments, both -1, mean the defaults just stored: the scale stays 1 and is not
  // set to -1. A call with (2, 3) stores xScale 2 and yScale 3 and leaves the offsets unset.
  const bool keep = argc == 2 && RValue_AsReal(&args[0]) == -1.0 && RValue_AsReal(&args[1]) == -1.0;
  if (!keep) {
    if (argc >= 1) g.xScale = static_cast<float>(RValue_AsReal(&args[0]));
    if (argc >= 2) g.yScale = static_cast<float>(RValue_AsReal(&args[1]));
    if (argc >= 3) g.xOffset = static_cast<float>(RValue_AsReal(&args[2]));
    if (argc >= 4) g.yOffset = static_cast<float>(RValue_AsReal(&args[3]));
  }
  // Comes last, since the callback has to find all the fields in their final state.
  GuiSettingsChanged();
}
BUILTIN(F_DisplayGetGuiWidth) {
  (void)argc, (void)args;
  SetReal(result, GUI_Width());
}
BUILTIN(F_DisplayGetGuiHeight) {
  (void)argc, (void)args;
  SetReal(result, GUI_Height());
}
// An argument of 1 passes the 0.5 test, is negated to false and turns the checks off; 0 or no
// argument turns them on.
BUILTIN(F_ReleaseMode) {
  // Release mode means no checks.
  Runner_SetReleaseMode(!(argc > 0 && RValue_AsReal(&args[0]) >= 0.5));
  (void)result;
}
BUILTIN(F_AppSurfaceDrawEnable) {
  // Strictly greater than 0.5, so exactly 0.5 switches the drawing off, whereas kvl_release_mode
  // counts 0.5 as on.
  g_AppSurface.drawAutomatically = argc > 0 && RValue_AsReal(&args[0]) > 0.5;
  (void)result;
}
// Only the flag: the room draw itself keeps the surface's size when the surface
// goes off and gives it back when it comes on again, as it sees the flag change.
BUILTIN(F_AppSurfaceEnable) {
  g_AppSurface.enabled = argc > 0 && RValue_AsReal(&args[0]) > 0.5;
  (void)result;
}
BUILTIN(F_AppSurfaceIsEnabled) {
  (void)argc, (void)args;
  SetReal(result, g_AppSurface.enabled ? 1.0 : 0.0);
}
BUILTIN(F_AppGetPosition) {
  (void)argc, (void)args;
  // Left, top, right and bottom, in that order. Without a rectangle callback the whole client area
  // is the answer: a 1280 by 720 window gives 0, 0, 1280, 720.
  float l = 0, t = 0, r = 0, b = 0;
  if (g_pAppSurfaceRect != nullptr) {
    g_pAppSurfaceRect(&l, &t, &r, &b);
  } else {
    int32_t w = 0, h = 0;
    wnd::Get().GetClientSize(&w, &h);
    r = static_cast<float>(w);
    b = static_cast<float>(h);
  }
  const double values[4] = {l, t, r, b};
  corelib::SetReals(result, values, 4);
}

#undef BUILTIN

}  // namespace

// The count starts again from zero here, so it covers this call alone. A name added or removed
// below, or in one of the stub tables, needs kPlatformBuiltinCount changed to match.
void Platform_RegisterFunctions() {
  int32_t* n = &g_PlatformCount;
  *n = 0;
  // virtual_key_add, _delete, _show and _hide: registered with the input family.
  AddStubs(kPush, Stub_ReturnZeroValue, n);
  AddStubs(kAchievements, Stub_ReturnZeroValue, n);
  Add("cloud_file_save", F_CloudFileSave, 2, n);
  Add("cloud_string_save", F_CloudStringSave, 2, n);
  Add("cloud_synchronise", F_CloudSynchronise, 0, n);
  Add("url_open", F_UrlOpen, 1, n);
  Add("url_open_ext", F_UrlOpenExt, 2, n);
  Add("url_open_full", F_UrlOpenFull, 3, n);
  Add("url_get_domain", F_UrlGetDomain, 1, n);
  AddStubs(kClickable, Stub_ReturnZeroValue, n);
  Add("shop_leave_rating", F_Nothing, 4, n);
  Add("get_timer", F_GetTimer, 0, n);
  Add("os_get_config", F_OsGetConfig, 0, n);
  Add("os_get_info", F_OsGetInfo, 0, n);
  Add("os_get_language", F_OsGetLanguage, 0, n);
  Add("os_get_region", F_OsGetRegion, 0, n);
  Add("os_request_permission", Stub_ReturnZeroValue, 1, n);
  Add("os_check_permission", Stub_ReturnZeroValue, 1, n);
  Add("code_is_compiled", F_CodeIsCompiled, 0, n);
  Add("display_get_dpi_x", F_DisplayDpiX, 0, n);
  Add("display_get_dpi_y", F_DisplayDpiY, 0, n);
  Add("display_set_gui_size", F_DisplaySetGuiSize, 2, n);
  Add("display_get_gui_width", F_DisplayGetGuiWidth, 0, n);
  Add("display_get_gui_height", F_DisplayGetGuiHeight, 0, n);
  Add("display_set_gui_maximise", F_DisplaySetGuiMaximise, 2, n);
  // Both spellings lead to the same function, and each counts as a name of its own.
  Add("display_set_gui_maximize", F_DisplaySetGuiMaximise, 2, n);
  AddStubs(kAchievementLoginStatus, Stub_ReturnZeroValue, n);
  // The device_mouse_ built-ins: with the input family.
  Add("Zerrin_IsKeypadOpen", Stub_ReturnZeroValue, 0, n);
  Add("device_get_tilt_x", Stub_ReturnZeroValue, 0, n);
  Add("device_get_tilt_y", Stub_ReturnZeroValue, 0, n);
  Add("device_get_tilt_z", Stub_ReturnZeroValue, 0, n);
  Add("device_is_keypad_open", Stub_ReturnZeroValue, 0, n);
  Add("os_is_paused", F_OsIsPaused, 0, n);
  Add("window_has_focus", F_WindowHasFocus, 0, n);
  Add("base64_encode", F_Base64Encode, 1, n);
  Add("base64_decode", F_Base64Decode, 1, n);
  Add("md5_string_unicode", F_Md5StringUnicode, 1, n);
  Add("md5_string_utf8", F_Md5StringUtf8, 1, n);
  Add("md5_file", F_Md5File, 1, n);
  Add("sha1_string_unicode", F_Sha1StringUnicode, 1, n);
  Add("sha1_string_utf8", F_Sha1StringUtf8, 1, n);
  Add("sha1_file", F_Sha1File, 1, n);
  Add("os_is_network_connected", F_OsIsNetworkConnected, 0, n);
  Add("os_powersave_enable", F_Nothing, 1, n);
  Add("os_lock_orientation", Stub_ReturnZeroValue, 1, n);
  Add("os_set_orientation_lock", Stub_ReturnZeroValue, 2, n);
  Add("analytics_event", F_AnalyticsEvent, 1, n);
  // Registered with -1 in place of a fixed count, as the number of pairs varies; the function goes
  // by argc.
  Add("analytics_event_ext", F_AnalyticsEventExt, -1, n);
  AddStubs(kWinPhone, Stub_ReturnZeroValue, n);
  Add("kvl_release_mode", F_ReleaseMode, 1, n);
  Add("application_surface_draw_enable", F_AppSurfaceDrawEnable, 1, n);
  Add("application_get_position", F_AppGetPosition, 0, n);
  Add("application_surface_enable", F_AppSurfaceEnable, 1, n);
  Add("application_surface_is_enabled", F_AppSurfaceIsEnabled, 0, n);
  Add("extension_stubfunc_real", Stub_ReturnZeroValue, 0, n);
  Add("extension_stubfunc_string", F_ExtensionStubString, 0, n);
  AddStubs(kMinusOneA, Stub_ReturnMinusOne, n);
  AddStubs(kPxcZero, Stub_ReturnZeroValue, n);
  // pxc_record_input_playback, pxc_save_input_playback, pxc_input_playback: with the input family.
  AddStubs(kMinusOneB, Stub_ReturnMinusOne, n);
  Add("video_open", F_VideoOpen, 1, n);
  Add("video_close", F_VideoClose, 0, n);
  Add("video_draw", F_VideoDraw, 0, n);
  Add("video_set_volume", F_VideoSetVolume, 1, n);
  Add("video_pause", F_VideoPause, 0, n);
  Add("video_resume", F_VideoResume, 0, n);
  Add("video_enable_loop", F_VideoEnableLoop, 1, n);
  Add("video_seek_to", F_VideoSeekTo, 1, n);
  Add("video_get_duration", F_VideoGetDuration, 0, n);
  Add("video_get_position", F_VideoGetPosition, 0, n);
  Add("video_get_status", F_VideoGetStatus, 0, n);
  Add("video_get_format", F_VideoGetFormat, 0, n);
  Add("video_is_looping", F_VideoIsLooping, 0, n);
  Add("video_get_volume", F_VideoGetVolume, 0, n);
  AddStubs(kSwitch, Stub_ReturnMinusOne, n);
  // A mismatch is only reported: the names already added stay registered.
  if (*n != kPlatformBuiltinCount)
    g_MainConsole->Output("Platform built-ins: registered %d, expected %d\n", *n, kPlatformBuiltinCount);
}

// Both stub families share one counter, so kWin8BuiltinCount is the sum of the two tables. They
// differ only in the message printed on a call.
void Win8_RegisterFunctions() {
  g_Win8Count = 0;
  AddStubs(kWin8, Stub_Windows8, &g_Win8Count);
  AddStubs(kUwp, Stub_Uwp, &g_Win8Count);
  if (g_Win8Count != kWin8BuiltinCount)
    g_MainConsole->Output("Windows 8 built-ins: registered %d, expected %d\n", g_Win8Count, kWin8BuiltinCount);
}

// Zero until the matching registration has run.
int32_t Platform_RegisteredCount() { return g_PlatformCount; }
int32_t Win8_RegisteredCount() { return g_Win8Count; }

// The parameter is the opposite of the stored mode: kvl_release_mode(1) arrives as checks false
// and sets g_ReleaseMode to true. The flag and both sets of built-ins must change together, so
// switch modes through this function and not by writing the flag.
void Runner_SetReleaseMode(bool checks) {
  g_ReleaseMode = !checks;
  // ds_grid_get and ds_grid_set are registered again in the form that matches, and
  // so are the vertex_ writers, vertex_submit and vertex_freeze (the release-mode
  // writers skip the checks but still grow the data before they write).
  DS_SetGridAccessChecks(checks);
  VertexBuffer_SelectBuiltins(checks);
}
