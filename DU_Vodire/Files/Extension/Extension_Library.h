// Loading the native libraries that extension packages and external_define name.
//
// A name is looked for in the game's folder, else (a bare name only) on the
// system's library path; the save area is never searched, since scripts write
// there. A Windows name ("x.dll") is tried as itself, then as "x.so" and
// "libx.so" and their "_x64" forms. Names are handed to dlopen only, never to a
// shell. When nothing loads, one line on the release console says why, with a
// diagnosis of the file made once per path.
#pragma once

#include <cstdint>
#include <string>

// Null when nothing loads (and in live-wallpaper mode). `resolved` receives the
// resolved path of the name itself.
void* DLL_Load(const char* fileName, std::string* resolved);
// The path a name is loaded from: its full path in the game's folder when it is
// there, else the name as written (the system's search finds a bare name). Empty
// for a name that is neither in the game's folder nor a bare name.
std::string DLL_ResolvePath(const char* fileName);
// Why a file did not load ("" when it looks like a library for this machine).
std::string DLL_DiagnoseFile(const std::string& path);
// Forgets the diagnosis cache (tests).
void DLL_ResetDiagnosis();
int32_t DLL_DiagnosisCount();  // diagnoses made so far (tests)

// The start-up hook of the options file: the first existing file of the '|'
// list gets `function` called with the argument text.
void Extension_PreGraphicsInit(const char* fileList, const char* function, const char* argument);
int32_t DLL_CallByName(const char* fileName, const char* function, const char* argument);
