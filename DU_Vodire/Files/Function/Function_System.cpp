// System queries, URL opening, the clipboard, digests and base64 for the
// platform built-ins.
#include "DU_Vodire/Files/Function/Function_System.h"

#include <SDL.h>
#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "DU_Vodire/Files/Buffer/Base64.h"
#include "DU_Vodire/Files/Buffer/Digest.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Function/Function_Platform.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Support/UTF8.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/Win32/Window.h"
#include "drivers/window/window.h"

// Answers script requests that need the host system: opening URLs, locale, network and adapter
// queries, digests, base64, the clipboard and window or device pointers. The F_ functions turn
// script arguments into text, call a System_ function, a codec or the window driver, and mostly
// store the answer through SetText or SetReal. URL requests pass through UrlOpenChecked, which
// tells files from addresses before OpenURL starts an external program and waits for it. The GUI
// size is worked out from the shared g_GuiSettings, a hook for the application surface and the
// window. Two registration functions add the window and clipboard built-ins, the late one only if
// its name is still free.
extern char** environ;

GuiSettings g_GuiSettings;
AppSurfaceFlags g_AppSurface;
void (*g_pAppSurfaceRect)(float* left, float* top, float* right, float* bottom) = nullptr;
// While this is null, or when it returns false, GuiBase uses the window's size.
bool (*g_pAppSurfaceSize)(int32_t* width, int32_t* height) = nullptr;
bool g_ReleaseMode = false;

namespace {

std::string g_OpenProgram = "xdg-open";

// The old value is freed before the new one is stored, so text must not refer to storage owned by
// r. It is handed on as a C string and therefore ends at its first zero byte.
void SetText(RValue& r, const std::string& text) {
  RValue_Free(&r);
  RValue_SetStringCopy(&r, text.c_str());
}

void SetReal(RValue& r, double d) {
  RValue_Free(&r);
  RValue_FromReal(&r, d);
}

// Null means the argument is absent or not a string, which UrlOpenChecked reports as a type error.
// A string value without text gives "" instead, so the two cases stay apart.
const char* ArgText(int argc, RValue* args, int i) {
  if (i >= argc || RValue_Kind(args[i]) != VALUE_STRING) return nullptr;
  const char* t = RValue_StringText(&args[i]);
  return t != nullptr ? t : "";
}

// The text form of any argument (numbers as the runtime writes them).
std::string ArgAsText(int argc, RValue* args, int i) {
  if (i >= argc) return std::string();
  if (const char* t = ArgText(argc, args, i)) return t;
  // This call returns a new buffer that belongs to the caller; it is copied and then released with
  // ZRFree. A missing argument has already returned as empty text.
  char* text = RValue_ToNewText(&args[i]);
  std::string s = text != nullptr ? text : "";
  ZRFree(text);
  return s;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// The 16-bit units of the "unicode" digests.
std::vector<uint8_t> UnicodeUnits(const char* text) {
  std::vector<uint8_t> bytes;
  const char* p = text;
  while (*p != 0) {
    const uint32_t c = UTF8_GetChar(&p);
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
    if (c > 0xFFFF) {
      bytes.push_back(static_cast<uint8_t>((c >> 16) & 0xFF));
      bytes.push_back(static_cast<uint8_t>((c >> 24) & 0xFF));
    }
  }
  return bytes;
}

// A 16-byte digest makes 32 hex digits, plus the terminator. The length is narrowed to 32 bits, so
// n must fit in a uint32_t.
std::string Md5Of(const void* bytes, size_t n) {
  MD5Context ctx;
  MD5_Init(&ctx);
  MD5_Update(&ctx, bytes, static_cast<uint32_t>(n));
  MD5_Final(&ctx);
  char hex[33];
  MD5_ToHex(&ctx, hex);
  return hex;
}

std::string Sha1Of(const void* bytes, size_t n) {
  SHA1Context ctx;
  SHA1_Reset(&ctx);
  SHA1_Input(&ctx, bytes, static_cast<uint32_t>(n));
  SHA1_Result(&ctx);
  // 20 digest bytes make 40 hex digits, plus the terminator.
  char hex[41];
  SHA1_ToHex(&ctx, hex);
  return hex;
}

// The whole file of the save area (first) or the game's files; false when in neither.
bool ReadGameFile(const char* name, std::vector<uint8_t>* out) {
  uint32_t size = 0;
  uint8_t* data = nullptr;
  // A saved file hides one of the same name among the game's files. If it exists but cannot be
  // read, the result is false; the game's copy is not tried.
  if (LoadSave_SaveFileExists(name)) {
    data = LoadSave_ReadSaveFile(name, &size);
  } else if (LoadSave_FileExists(name)) {
    data = LoadSave_ReadBundleFile(name, &size);
  }
  if (data == nullptr) return false;
  out->assign(data, data + size);
  // The loaded buffer is owned here and must be released after the copy.
  MemoryManager::Free(data, false);
  return true;
}

void UrlOpenChecked(RValue& result, int argc, RValue* args, const char* name) {
  if (g_CommandLine.wallpaper) {
    ZRError("Error :: %s invalid in a Live Wallpaper\n", name);
    return;
  }
  // The error returns below leave 0 as the result; the wallpaper error above leaves the result
  // untouched.
  SetReal(result, 0.0);
  if (argc < 1) {
    ZRError("Illegal argument count");
    return;
  }
  const char* url = ArgText(argc, args, 0);
  if (url == nullptr) {
    ZRError("Illegal argument type");
    return;
  }
  const char* colon = std::strchr(url, ':');
  // A colon at index 1, as in "C:", counts as a drive letter, so a scheme needs at least two
  // letters to be seen as one.
  if (colon == nullptr || colon == url + 1) {
    // A file name (or a drive letter): the file of the save area, else of the game's files.
    std::string path;
    if (LoadSave_SaveFileExists(url)) {
      path = LoadSave_SavePath(url);
    } else if (LoadSave_FileExists(url)) {
      path = LoadSave_BundlePath(url);
    }
    if (path.empty()) {
      ZRError("Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
              "included file.");
      return;
    }
    // "file:/" and the path: an absolute path's own first '/' would make "file://",
    // whose next part is read as a host name.
    SetReal(result, OpenURL(("file:/" + path.substr(path[0] == '/' ? 1 : 0)).c_str()));
    return;
  }
  if (!OpenURL_SchemeAllowed(url)) {
    ZRError("Requested URI protocol is not supported.");
    return;
  }
  SetReal(result, OpenURL(url));
}

}  // namespace

namespace {
// The window's client width (0) or height (1); only a GUI size the game has not
// set follows it.
int32_t ClientExtent(int axis) {
  int32_t size[2] = {0, 0};
  wnd::Get().GetClientSize(&size[0], &size[1]);
  return size[axis];
}
}  // namespace

namespace {
// The GUI extent before its scale: the size the game set; else the window's when
// the GUI follows the window; else the application surface's while there is one
// (the GUI layer is drawn over it), else the window's.
double GuiBase(int axis) {
  const int32_t set = axis == 0 ? g_GuiSettings.width : g_GuiSettings.height;
  // A negative size means the game has set none; 0 counts as a set size.
  if (set >= 0) return set;
  int32_t size[2] = {0, 0};
  if (!g_GuiSettings.maximise && g_pAppSurfaceSize != nullptr && g_pAppSurfaceSize(&size[0], &size[1])) return size[axis];
  return ClientExtent(axis);
}
}  // namespace

// Divides the base width by the scale and drops the fraction: 1280 at scale 1.5 gives 853. A scale
// of 0 leaves the base as it is, which avoids dividing by zero.
double GUI_Width() {
  const double base = GuiBase(0);
  const double scaled = g_GuiSettings.xScale != 0.0f ? base / g_GuiSettings.xScale : base;
  return static_cast<double>(static_cast<int64_t>(scaled));
}

double GUI_Height() {
  const double base = GuiBase(1);
  const double scaled = g_GuiSettings.yScale != 0.0f ? base / g_GuiSettings.yScale : base;
  return static_cast<double>(static_cast<int64_t>(scaled));
}

bool System_FileInSaveOrBundle(const char* name) {
  return name != nullptr && (LoadSave_SaveFileExists(name) || LoadSave_FileExists(name));
}

int32_t System_NextRequestId() { return Async_PeekNextId(); }

std::string System_LocaleFrom(const char* locale, bool region) {
  // No locale, or the plain "C" and "POSIX" ones, name no language, so English without a region is
  // reported.
  if (locale == nullptr || locale[0] == 0 || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)
    return region ? "" : "en";
  const std::string l = locale;
  // Takes the text before the first '_', '.' or '@', at most two characters, so "de_DE.UTF-8"
  // gives "de". When none of these occurs, the limit of two still applies.
  if (!region) return l.substr(0, std::min<size_t>(l.find_first_of("_.@"), 2));
  const size_t u = l.find('_');
  if (u == std::string::npos) return "";
  // Takes at most two characters after the '_' and stops before an encoding or modifier. In
  // "pt_BR.UTF-8" the '_' is at 2 and the '.' at 5, which leaves "BR".
  return l.substr(u + 1, std::min<size_t>(l.find_first_of(".@", u + 1), u + 3) - u - 1);
}

namespace {
// Follows the usual precedence: LC_ALL overrides LC_MESSAGES, which overrides LANG. A variable
// that is set but empty counts as unset.
const char* UserLocale() {
  for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* l = std::getenv(v);
    if (l != nullptr && l[0] != 0) return l;
  }
  return nullptr;
}
}  // namespace

std::string System_Language() { return System_LocaleFrom(UserLocale(), false); }
std::string System_Region() { return System_LocaleFrom(UserLocale(), true); }

// The graphics adapter as the renderer read it (its description, ids and video
// memory; the rest of the record is not known on this system and reads 0), the
// three device objects as pointer values, then the machine id when it can be
// read, and "is64bit".
int32_t System_NewInfoMap() {
  const gpu::AdapterDesc& a = GR_D3D_AdapterDesc();
  // strnlen stops at the size of the field, so a description that fills it without a terminator is
  // still read within bounds. The string must live until the map has been built from the pointer
  // to it.
  const std::string description(a.description, strnlen(a.description, sizeof a.description));
  const DsMapTriple adapter[] = {
      {"video_adapter_description", 0.0, description.c_str()},
      {"video_adapter_vendorid", static_cast<double>(a.vendorId), nullptr},
      {"video_adapter_deviceid", static_cast<double>(a.deviceId), nullptr},
      {"video_adapter_subsysid", 0.0, nullptr},
      {"video_adapter_revision", 0.0, nullptr},
      {"video_adapter_dedicatedvideomemory", static_cast<double>(a.dedicatedVideoMemory), nullptr},
      {"video_adapter_dedicatedsystemmemory", 0.0, nullptr},
      {"video_adapter_sharedsystemmemory", 0.0, nullptr},
  };
  const int32_t map = DsMap_CreateFromPairs(static_cast<int32_t>(std::size(adapter)), adapter);
  if (CDS_Map* m = DS_GetMap(map)) {
    // The pairs above carry only numbers or texts, so the pointer values are added one by one.
    const std::pair<const char*, void*> objects[] = {{"video_d3d11_device", GR_D3D_Device},
                                                     {"video_d3d11_context", GR_D3D_Context},
                                                     {"video_d3d11_swapchain", GR_D3D_SwapChain}};
    for (const auto& [name, pointer] : objects) {
      RValue key{}, value{};
      RValue_SetStringCopy(&key, name);
      value.v64 = 0;
      value.ptr = pointer;
      value.flags = 0;
      value.kind = VALUE_PTR;
      m->Add(&key, &value);
      // Only the key owns a string and needs freeing; the value is a bare pointer.
      RValue_Free(&key);
    }
  }
  std::string id;
  std::ifstream in("/etc/machine-id");
  // Only the first line is read, cut to 2047 bytes. If the file cannot be read or the line is
  // empty, the map has no "udid" key at all.
  if (in) std::getline(in, id);
  if (id.size() > 2047) id.resize(2047);
  if (!id.empty()) DsMap_AddString(map, "udid", id.c_str());
  DsMap_AddReal(map, "is64bit", 1.0);
  return map;
}

// Reports whether some interface other than loopback has its link up; it does not show that any
// host can be reached. A directory that cannot be opened counts as not connected.
bool System_NetworkConnected() {
  DIR* dir = opendir("/sys/class/net");
  if (dir == nullptr) return false;
  bool up = false;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || name == "lo") continue;
    std::ifstream state("/sys/class/net/" + name + "/operstate");
    std::string s;
    // Only the exact word "up" counts, so an interface whose state reads "unknown" is not taken as
    // connected.
    if (state && std::getline(state, s) && s == "up") up = true;
  }
  closedir(dir);
  return up;
}

bool System_PausedThisFrame() { return g_Window.pauseRequested; }

// Without the shared block the window counts as not focused.
bool System_WindowHasFocus() { return g_pSharedRunnerBlock != nullptr && g_pSharedRunnerBlock->hasFocus != 0; }

double System_DisplayDpi(bool horizontal) { return wnd::DisplayDpi(horizontal); }

// The same text gives different digests by mode: "A" is hashed as the byte 41, or as 41 00 with
// unicode set.
std::string System_Md5Text(const char* text, bool unicode) {
  if (!unicode) return Md5Of(text, std::strlen(text));
  const std::vector<uint8_t> units = UnicodeUnits(text);
  return Md5Of(units.data(), units.size());
}

std::string System_Sha1Text(const char* text, bool unicode) {
  if (!unicode) return Sha1Of(text, std::strlen(text));
  const std::vector<uint8_t> units = UnicodeUnits(text);
  return Sha1Of(units.data(), units.size());
}

// An unreadable file gives an empty string, which no real digest can equal; an empty file that was
// read still gets a digest of 32 digits.
std::string System_Md5File(const char* name) {
  std::vector<uint8_t> bytes;
  return ReadGameFile(name, &bytes) ? Md5Of(bytes.data(), bytes.size()) : std::string();
}

std::string System_Sha1File(const char* name) {
  std::vector<uint8_t> bytes;
  return ReadGameFile(name, &bytes) ? Sha1Of(bytes.data(), bytes.size()) : std::string();
}

// ---- URL opening

std::string OpenURL_Normalise(const char* url) {
  std::string out;
  for (const char* p = url; *p != 0; ++p) {
    const char c = *p == '\\' ? '/' : *p;
    if (c == '/' && !out.empty() && out.back() == '/') {
      // Keep the "//" that follows a ':'.
      if (!(out.size() >= 2 && out[out.size() - 2] == ':')) continue;
    }
    out += c;
  }
  return out;
}

// Compares prefixes without regard to case, so "JavaScript:" is refused as well. Every other
// scheme passes.
bool OpenURL_SchemeAllowed(const char* url) {
  return !StartsWithNoCase(url, "file:/") && !StartsWithNoCase(url, "javascript:");
}

// Sets the program OpenURL starts; null brings back the default.
void OpenURL_SetProgram(const char* program) { g_OpenProgram = program != nullptr ? program : "xdg-open"; }

// Returns 0 on success and 1 on failure, the value scripts receive. It blocks until the started
// program has ended.
double OpenURL(const char* url) {
  const std::string target = OpenURL_Normalise(url != nullptr ? url : "");
  // The URL is one argument of its own: nothing in it reaches a shell.
  std::vector<char*> argv = {const_cast<char*>(g_OpenProgram.c_str()), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, g_OpenProgram.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    g_MainConsole->Output("OpenURL: ShellExecute failed.\n");
    return 1.0;
  }
  int status = 0;
  // xdg-open hands the URL to the desktop's opener and ends.
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    g_MainConsole->Output("OpenURL: ShellExecute failed.\n");
    return 1.0;
  }
  return 0.0;
}

// ---- Built-ins

void F_UrlOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // In a wallpaper the count check is skipped, so that UrlOpenChecked reports the wallpaper error
  // instead.
  if (argc != 1 && !g_CommandLine.wallpaper) {
    ZRError("Illegal argument count");
    return;
  }
  UrlOpenChecked(result, argc, args, "url_open");
}
void F_UrlOpenExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  // Extra arguments are ignored: the count is cut to 1, and with none UrlOpenChecked reports the
  // count error.
  UrlOpenChecked(result, argc > 0 ? 1 : 0, args, "url_open_ext");
}
void F_UrlOpenFull(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  UrlOpenChecked(result, argc > 0 ? 1 : 0, args, "url_open_full");
}

void F_Base64Encode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const std::string text = ArgAsText(argc, args, 0);
  // Base64 turns each 3 bytes, or a last part of them, into 4 characters. The division rounds down
  // and the added 4 covers the partial group: 10 bytes need 16 characters and get 17. The buffer's
  // extra zero byte ends the text.
  const int32_t capacity = static_cast<int32_t>(text.size() * 4 / 3 + 4);
  std::vector<char> out(static_cast<size_t>(capacity) + 1, 0);
  Base64_EncodeInto(text.data(), static_cast<int32_t>(text.size()), out.data(), capacity);
  SetText(result, out.data());
}
void F_Base64Decode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  const std::string text = ArgAsText(argc, args, 0);
  // Four characters hold at most 3 bytes, so 16 characters give at most 12 bytes and get room for
  // 16.
  const int32_t capacity = static_cast<int32_t>(text.size() * 3 / 4 + 4);
  std::vector<char> out(static_cast<size_t>(capacity), 0);
  Base64_DecodeInto(text.c_str(), capacity, out.data(), true);
  // Forces an end to the text before it is read as a C string; decoded data with a zero byte is
  // cut there.
  out.back() = 0;
  SetText(result, out.data());
}
void F_Md5StringUnicode(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetText(r, System_Md5Text(ArgAsText(argc, args, 0).c_str(), true));
}
void F_Md5StringUtf8(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetText(r, System_Md5Text(ArgAsText(argc, args, 0).c_str(), false));
}
void F_Md5File(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetText(r, System_Md5File(ArgAsText(argc, args, 0).c_str()));
}
void F_Sha1StringUnicode(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetText(r, System_Sha1Text(ArgAsText(argc, args, 0).c_str(), true));
}
void F_Sha1StringUtf8(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetText(r, System_Sha1Text(ArgAsText(argc, args, 0).c_str(), false));
}
void F_Sha1File(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetText(r, System_Sha1File(ArgAsText(argc, args, 0).c_str()));
}

void F_ClipboardGetText(RValue& r, CInstance*, CInstance*, int, RValue*) {
  std::string text;
  // A failed read gives an empty string rather than an error.
  if (!wnd::Get().GetClipboardText(&text)) text.clear();
  SetText(r, text);
}
void F_ClipboardHasText(RValue& r, CInstance*, CInstance*, int, RValue*) {
  SetReal(r, wnd::Get().HasClipboardText() ? 1.0 : 0.0);
}
void F_ClipboardSetText(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  (void)r;
  wnd::Get().SetClipboardText(ArgAsText(argc, args, 0));
}

// The game window's handle: the SDL window itself, which a library loaded into
// the process can hand to SDL; on the null back end the window's number (nothing
// to hand anywhere); a null pointer without a window.
void F_WindowHandle(RValue& r, CInstance*, CInstance*, int, RValue*) {
  wnd::Driver& driver = wnd::Get();
  void* handle = driver.SdlWindow();
  if (handle == nullptr && driver.Window() != 0) handle = reinterpret_cast<void*>(static_cast<uintptr_t>(driver.Window()));
  RValue_Free(&r);
  r.v64 = 0;
  r.ptr = handle;
  r.flags = 0;
  r.kind = VALUE_PTR;
}

// The graphics device as a pointer value (null before the renderer starts).
void F_WindowDevice(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_Free(&r);
  r.v64 = 0;
  r.ptr = GR_D3D_Device;
  r.flags = 0;
  r.kind = VALUE_PTR;
}

void System_RegisterMiscFunctions() {
  Function_Add("window_handle", F_WindowHandle, 0, false);
  Function_Add("clipboard_has_text", F_ClipboardHasText, 0, false);
  Function_Add("clipboard_get_text", F_ClipboardGetText, 0, false);
  Function_Add("clipboard_set_text", F_ClipboardSetText, 1, false);
}

// Adds window_device only when no function of that name is registered yet, so an earlier
// registration stays in force. The id that the lookup fills in is not needed.
void System_RegisterLateFunctions() {
  int32_t id = -1;
  if (!Function_Find("window_device", &id)) Function_Add("window_device", F_WindowDevice, 0, false);
}
