// Checksums, string hashes and the small shared utilities: the CRC-32
// that serves both as a checksum and as a string hash, MurmurHash3 for string-keyed
// hash maps, and a few helpers other subsystems share.
#pragma once

#include <cstdint>

// Kept for start-up code that calls it: the reflected CRC-32 tables of the polynomial
// 0xEDB88320 are made at compile time (Crc32.h), so there is nothing left to build.
void CRC32_InitTable();
// crc := 0xFFFFFFFF; per byte crc := (crc >> 8) ^ table[(crc ^ byte) & 0xFF]; no final
// inversion (so the value is the complement of the usual CRC-32). A length below 1 or
// null bytes give 0xFFFFFFFF.
uint32_t CRC32_Buffer(const void* bytes, int32_t length);
// The same over the text up to its terminator; a null or empty text gives 0xFFFFFFFF.
uint32_t CRC32_String(const char* text);

// The published MurmurHash3_x86_32.
uint32_t MurmurHash3_x86_32(const void* bytes, uint32_t length, uint32_t seed);
// MurmurHash3_x86_32 over the text's bytes with seed 0 (null hashes as empty text).
uint32_t HashString(const char* text);
// Byte-by-byte comparison; two nulls are equal, a null and a text are not.
bool StringEquals(const char* a, const char* b);

// v := n - 1; v |= v >> 1, 2, 4, 8, 16; v + 1 (0 gives 0; above 2^31 gives 0).
uint32_t NextPowerOfTwo(uint32_t n);

// The text before the last '\' or '/', plus the separator when `keepSeparator`; no
// separator (or an empty result) or a null path give a new empty text. The result is
// allocated with the memory manager: free it with MemoryManager::Free.
char* Filename_GetDirectory(const char* path, bool keepSeparator);
// A new UTF-8 copy of the environment variable (memory manager), or null when unset.
char* GetEnvUTF8(const char* name);
// A new 8-bit text keeping the low byte of each UTF-16 unit (memory manager); null
// for a null text.
char* Text_NarrowWide(const char16_t* text);
// Shared stub of several buffer and vertex-buffer queries: always false.
bool Stub_ReturnFalse();
