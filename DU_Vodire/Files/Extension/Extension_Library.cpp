// Native library loading with dlopen: where a name is looked for, the other file
// names tried for it, and the one line that says why nothing loaded.
//
// This system's libraries are shared objects: the other names tried end in .so
// and name only the builds that can load here (no arm variants), the failure
// line carries the loader's own text with error code 0 (it has no numbers), and
// the diagnosis reads ELF headers where a library of the other system would be
// read for its PE headers.
#include "DU_Vodire/Files/Extension/Extension_Library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "DU_Vodire/Files/Extension/Extension.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/CommandLine.h"

namespace {

std::string g_DiagnosedPath;
std::string g_Diagnosis;
int32_t g_DiagnosisCount = 0;

bool IsBareName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name != "." && name != "..";
}

// The module for a resolved path: a record's live module, else a new load.
void* LoadResolved(const std::string& path, std::string* error) {
  if (path.empty()) {
    *error = "not in the game's folder and not a bare library name";
    return nullptr;
  }
  if (void* module = DLL_FindLoadedModule(path)) return module;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* e = dlerror();
    *error = e != nullptr ? e : "";
  }
  return module;
}

}  // namespace

std::string DLL_ResolvePath(const char* fileName) {
  const std::string name = fileName != nullptr ? fileName : "";
  if (name.empty()) return std::string();
  if (LoadSave_SaveFileExists(name.c_str())) {
    char path[kLoadSavePathSize];
    if (LoadSave_GetSaveFileName(path, sizeof path, name.c_str()) && path[0] != 0) return path;
  }
  if (LoadSave_FileExists(name.c_str())) {
    char path[1024];
    if (LoadSave_GetBundleFileName(path, sizeof path, name.c_str()) && path[0] != 0) return path;
  }
  // Not in the game's folder: only a bare name goes to the system's search.
  return IsBareName(name) ? name : std::string();
}

void* DLL_Load(const char* fileName, std::string* resolved) {
  const std::string name = fileName != nullptr ? fileName : "";
  if (g_CommandLine.wallpaper) {
    g_ReleaseConsole->Output("Unable to load DLL %s in Live Wallpaper\n", name.c_str());
    if (resolved != nullptr) resolved->clear();
    return nullptr;
  }
  const std::string path = DLL_ResolvePath(name.c_str());
  if (resolved != nullptr) *resolved = path;
  std::string error;
  void* module = LoadResolved(path, &error);
  const size_t dot = name.rfind('.');
  if (module == nullptr && dot != std::string::npos) {
    const std::string stem = name.substr(0, dot);
    for (const char* format : {"%s.so", "lib%s.so", "%s_x64.so", "lib%s_x64.so"}) {
      char candidate[1024];
      std::snprintf(candidate, sizeof candidate, format, stem.c_str());
      if (candidate == name) continue;
      std::string ignored;
      module = LoadResolved(DLL_ResolvePath(candidate), &ignored);
      if (module != nullptr) break;
    }
  }
  if (module != nullptr) return module;

  const std::string shown = path.empty() ? name : path;
  if (shown != g_DiagnosedPath) {
    g_DiagnosedPath = shown;
    g_Diagnosis = path.empty() ? std::string() : DLL_DiagnoseFile(path);
    ++g_DiagnosisCount;
  }
  const bool diagnosed = !g_Diagnosis.empty();
  g_ReleaseConsole->Output("LoadLibraryW(\"%s\") failed with error code %d (\"%s\")%s%s\n", shown.c_str(), 0,
                           error.empty() ? "?" : error.c_str(), diagnosed ? ". " : "",
                           diagnosed ? g_Diagnosis.c_str() : "");
  return nullptr;
}

std::string DLL_DiagnoseFile(const std::string& path) {
  struct stat st;
  // A bare name found nowhere in the game's folder is the system's to find.
  if (IsBareName(path) && stat(path.c_str(), &st) != 0) return std::string();
  if (stat(path.c_str(), &st) != 0) return "File doesn't exist.";
  if (S_ISDIR(st.st_mode)) return "Path points to a directory, not a file.";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "Couldn't open the file for inspection.";
  if (st.st_size == 0) return "The file is empty.";
  if (st.st_size <= 64) return "The file is too small to be a valid DLL.";
  unsigned char head[20] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return "Couldn't check the ELF signature for the file.";
  if (head[0] == 'M' && head[1] == 'Z') return "The file is a Windows DLL, not a shared library of this system.";
  if (!(head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "The file is not a valid shared library (expected an ELF signature, got 0x%02x%02x%02x%02x).",
                  head[0], head[1], head[2], head[3]);
    return text;
  }
  const int machine = head[18] | (head[19] << 8);
  constexpr int kOwnMachine = 62;  // x86-64
  if (head[4] == 2 && machine == kOwnMachine) return std::string();
  char text[160];
  std::snprintf(text, sizeof text, "Machine type mismatch - library is type %d (%s), game is type %d (x86-64).",
                machine, head[4] == 1 ? "32-bit" : "64-bit", kOwnMachine);
  return text;
}

void DLL_ResetDiagnosis() {
  g_DiagnosedPath.clear();
  g_Diagnosis.clear();
  g_DiagnosisCount = 0;
}

int32_t DLL_DiagnosisCount() { return g_DiagnosisCount; }

int32_t DLL_CallByName(const char* fileName, const char* function, const char* argument) {
  std::string resolved;
  void* module = DLL_Load(fileName, &resolved);
  if (module == nullptr || function == nullptr) return -1;
  int32_t form = 0;
  const int32_t types[1] = {1};
  void* entry = DLL_FindProc(module, function, 1, types, &form);
  if (entry == nullptr || form == 2) {
    g_ReleaseConsole->Output("Could not find function \"%s\" in \"%s\" with argument types [%s].\n", function,
                             resolved.c_str(), "1");
    return -1;
  }
  reinterpret_cast<void (*)(const char*)>(entry)(argument != nullptr ? argument : "");
  return 0;
}

void Extension_PreGraphicsInit(const char* fileList, const char* function, const char* argument) {
  const std::string list = fileList != nullptr ? fileList : "";
  size_t start = 0;
  while (start <= list.size()) {
    size_t bar = list.find('|', start);
    if (bar == std::string::npos) bar = list.size();
    const std::string piece = list.substr(start, bar - start);
    if (!piece.empty() && (LoadSave_SaveFileExists(piece.c_str()) || LoadSave_FileExists(piece.c_str()))) {
      DLL_CallByName(piece.c_str(), function, argument);
      return;
    }
    start = bar + 1;
  }
  g_MainConsole->Output("Failed to initialized extension, tried files: %s.\n", list.c_str());
}
