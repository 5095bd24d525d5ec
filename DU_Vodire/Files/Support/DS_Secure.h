// Protected map files: the map's JSON text, Base64-encoded, behind an
// 80-character key text that the program builds at run time from the machine's
// identity. The content is bound to the machine (a file from another machine is
// refused) but it is protected, not encrypted: anyone can decode the Base64.
#pragma once

#include <cstdint>
#include <string>

#include "DU_Vodire/Platform/RValue.h"

// The constants the key text is derived with. They are a setting so that a
// build can change them; the defaults are the values files were written with.
struct DsSecureKeySettings {
  uint8_t evenConstant = 0x5A;  // mixed into the number when the insertion position is even
  uint8_t oddConstant = 0xC3;   // ... when it is odd
};
extern DsSecureKeySettings g_DsSecureKeySettings;

// The machine identity text. Default: the first line of /etc/machine-id
// (white space trimmed; "" when unreadable). Tests install their own source.
extern std::string (*g_pDsMachineIdentity)();
std::string DsSecure_DefaultMachineIdentity();

constexpr int32_t kDsSecureKeyLength = 80;
// The 80 lower-case hexadecimal digits of the key text, and a terminator.
void DsSecure_BuildKey(char out[kDsSecureKeyLength + 1]);
// Whether 80 bytes equal the run-time key text (compared in 16-character steps).
bool DsSecure_CheckKey(const char* bytes);

// The protected content of a map: key text + Base64 of the JSON text with its
// terminating zero. "{ }" stands for a missing map.
std::string DsSecure_Content(int32_t mapIndex);
// Decodes protected content into a new map: the new index, -1 when the body does
// not parse; -2 when the key differs (or the content is shorter than the key).
int32_t DsSecure_Decode(const uint8_t* bytes, size_t size);

// Writes the content to a file of the save area (temporary file, then rename).
// False when any byte did not reach the file.
bool DsSecure_SaveFile(int32_t mapIndex, const char* name);
// A new map from a protected file: the index; -1 for a body that does not parse;
// -2 when the file cannot be read or its key differs.
int32_t DsSecure_LoadFile(const char* name);

// JSON of a map (nested marked lists and maps followed, each once per path;
// values plain JSON cannot hold as the engine's tagged strings). "{ }" for an
// empty or missing map.
std::string DsJson_MapToString(int32_t mapIndex);
// A new map from JSON text whose top level is an object (nested objects become
// marked maps, arrays marked lists); -1 when the text does not parse.
int32_t DsJson_DecodeToMap(const char* text);
