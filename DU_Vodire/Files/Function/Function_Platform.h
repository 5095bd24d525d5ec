// The platform family of built-ins ("Zerrin.."): what scripts ask of the system,
// the display and the device, URLs, the clipboard, digests and base64, cloud,
// analytics and video, with the other platforms' names registered as stubs; and
// the "Interaction" family's dialogs, messages and high-score table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct RValue;
struct CInstance;

// Registers the platform family in its order (Platform_RegisterFunctions), then
// the Windows 8 and UWP names (Win8_RegisterFunctions).
void Platform_RegisterFunctions();
void Win8_RegisterFunctions();
// The dialog, message and high-score built-ins of the "Interaction" family
// (before the input family's keyboard and mouse built-ins).
void Interaction_RegisterFunctions();

// What each registration adds; a registration that adds another number says so
// on the main console (a list edited out of step with its count).
constexpr int32_t kPlatformBuiltinCount = 518;
constexpr int32_t kWin8BuiltinCount = 54;
constexpr int32_t kInteractionBuiltinCount = 20;
// Counts of what each registration added.
int32_t Platform_RegisteredCount();
int32_t Win8_RegisteredCount();
int32_t Interaction_RegisteredCount();

// kvl_release_mode's switch (with the negation of its argument): stores the mode
// and registers ds_grid_get and ds_grid_set again, checked when `checks` is on.
void Runner_SetReleaseMode(bool checks);

// Opens a URL with xdg-open (an argument vector, no shell): 0.0 started, 1.0 not.
double OpenURL(const char* url);
// The program that opens URLs ("xdg-open" unless a test replaces it).
void OpenURL_SetProgram(const char* program);
// Normalises a URL as the opener gets it: backslashes to '/', "//" collapsed
// except right after a ':'.
std::string OpenURL_Normalise(const char* url);
// True when url_open may hand the text to the opener: a scheme other than "file:"
// and "javascript:" (checked without regard to case).
bool OpenURL_SchemeAllowed(const char* url);
