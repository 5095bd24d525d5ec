// String built-ins: lengths, bytes, characters, searching, case, filters,
// placeholders and the text of values; and (Function_StringPieces.cpp) the
// splitting, joining, trimming, replacing and per-character walks.
//
// Positions scripts see are 1-based counts of UTF-8 characters; the walks
// follow the lead-byte rule of UTF8.h and never step past the terminator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Platform/RValue.h"

struct CoreLibEntry;

// The extended range of string_delete, string_foreach and the array forms of
// string_concat_ext and string_join_ext: start s and count c against a length
// n, in double precision. False for an empty range; otherwise the first index,
// the number of elements and the step (+1 or -1).
bool String_ExtendedRange(double s, double c, double n, int64_t* first, int64_t* count, int* step);

// Replaces "{0}", "{1}", ... in the format by the texts (count of them).
// Placeholders at or beyond the count, and other braces, stay.
std::string String_SubstitutePlaceholders(const char* format, int32_t count, const char* const* texts);

// Search helpers (byte comparison at character starts); positions are 1-based
// characters, 0 when not found.
int32_t String_Pos(const char* sub, const char* text);
int32_t String_Count(const char* sub, const char* text);

// The tables: the conversions' string and string_format; the string family
// from string_length to string_hash_to_newline; the pieces (replace .. foreach).
extern const CoreLibEntry g_StringConversionEntries[];  // string, string_format
extern const size_t g_StringConversionEntryCount;
extern const CoreLibEntry g_StringEntries[];
extern const size_t g_StringEntryCount;
extern const CoreLibEntry g_StringPieceEntries[];
extern const size_t g_StringPieceEntryCount;

void F_String(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringFormat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
