// The localisation table's text form: comma-separated rows, fields in double
// quotes may hold commas, line breaks and doubled quotes; a UTF-8 byte-order
// mark is skipped. Also the UTF-8 helpers the font lines need.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace gamegen {

using Csv = std::vector<std::vector<std::string>>;

// False with the reason on an unterminated quote.
bool Csv_Parse(const std::string& text, Csv* out, std::string* error);
// The column whose header matches `title` (trimmed, ignoring ASCII case), -1 if none.
int Csv_FindColumn(const Csv& csv, const std::string& title);
// Adds the code points of a UTF-8 text (bad bytes are skipped).
void Utf8_Collect(const std::string& text, std::set<uint32_t>* codes);
void Utf8_Append(uint32_t code, std::string* out);
// True when the text is well-formed UTF-8.
bool Utf8_Valid(const std::string& text);

}  // namespace gamegen
