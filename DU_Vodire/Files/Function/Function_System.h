// The system side of the platform built-ins: what the machine, its locale, its
// network and its display say; the GUI-layer and application-surface settings
// scripts change; URL opening with xdg-open; the clipboard through the window
// layer; MD5, SHA-1 and base64 of texts and files.
#pragma once

#include <cstdint>
#include <string>

#include "DU_Vodire/Platform/RValue.h"

struct CInstance;

// GUI layer settings (the GUI transform reads them).
constexpr float kGuiOffsetUnset = 2147483648.0f;
struct GuiSettings {
  int32_t width = -1, height = -1;  // -1: unset
  float xScale = 1.0f, yScale = 1.0f;
  float xOffset = kGuiOffsetUnset, yOffset = kGuiOffsetUnset;
  bool maximise = false;
};
extern GuiSettings g_GuiSettings;
// The GUI size in GUI pixels, truncated (the window's client size stands in for
// an application surface).
double GUI_Width();
double GUI_Height();

struct AppSurfaceFlags {
  bool enabled = true;
  bool drawAutomatically = true;
};
extern AppSurfaceFlags g_AppSurface;
// SEAM: where the application surface is drawn in the window (the room draw's
// letterbox, GR_Window_GetAppSurfaceRect), for application_get_position. Null: the
// whole client area.
extern void (*g_pAppSurfaceRect)(float* left, float* top, float* right, float* bottom);
// SEAM: the application surface's size while it exists (false when there is none),
// for the GUI size of a game that set none.
extern bool (*g_pAppSurfaceSize)(int32_t* width, int32_t* height);
// Release mode (off at start): on means ds_grid_get and ds_grid_set run their
// forms without argument checks (Runner_SetReleaseMode).
extern bool g_ReleaseMode;

bool System_FileInSaveOrBundle(const char* name);
// The id the next asynchronous request will take.
int32_t System_NextRequestId();
// Two-letter language and region of the user's locale (LC_ALL, LC_MESSAGES, LANG);
// "en" and "" when none is set.
std::string System_Language();
std::string System_Region();
std::string System_LocaleFrom(const char* locale, bool region);
// A ds_map with "udid" (the machine id, when readable) and "is64bit" 1.
int32_t System_NewInfoMap();
// True when a network interface other than the loopback is up.
bool System_NetworkConnected();
bool System_PausedThisFrame();
bool System_WindowHasFocus();
double System_DisplayDpi(bool horizontal);

// Digests: lower-case hex of the UTF-8 bytes; of 16-bit units (low 16 bits of
// each code point, then its high 16 bits above U+FFFF); of a file (save area
// first, then the game's files), "" when missing.
std::string System_Md5Text(const char* text, bool unicode);
std::string System_Sha1Text(const char* text, bool unicode);
std::string System_Md5File(const char* name);
std::string System_Sha1File(const char* name);

#define SPD_SYSTEM_BUILTIN(fn) void fn(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
SPD_SYSTEM_BUILTIN(F_UrlOpen);
SPD_SYSTEM_BUILTIN(F_UrlOpenExt);
SPD_SYSTEM_BUILTIN(F_UrlOpenFull);
SPD_SYSTEM_BUILTIN(F_Base64Encode);
SPD_SYSTEM_BUILTIN(F_Base64Decode);
SPD_SYSTEM_BUILTIN(F_Md5StringUnicode);
SPD_SYSTEM_BUILTIN(F_Md5StringUtf8);
SPD_SYSTEM_BUILTIN(F_Md5File);
SPD_SYSTEM_BUILTIN(F_Sha1StringUnicode);
SPD_SYSTEM_BUILTIN(F_Sha1StringUtf8);
SPD_SYSTEM_BUILTIN(F_Sha1File);
SPD_SYSTEM_BUILTIN(F_ClipboardGetText);
SPD_SYSTEM_BUILTIN(F_ClipboardHasText);
SPD_SYSTEM_BUILTIN(F_ClipboardSetText);
#undef SPD_SYSTEM_BUILTIN

// The clipboard built-ins of the miscellaneous family ("Misc..").
void System_RegisterMiscFunctions();
// Built-ins that came after the table's indices were fixed: registered once every
// family and the interpreter's own are in, so that compiled code and saved data,
// which name built-ins by index, keep theirs (window_device).
void System_RegisterLateFunctions();
