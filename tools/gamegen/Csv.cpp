// The localisation table's text form (see Csv.h).
#include "tools/gamegen/Csv.h"

#include <cctype>

namespace gamegen {

// Walks the bytes once with two states, inside or outside quotes. On failure, the rows finished
// before the open quote stay in out.
bool Csv_Parse(const std::string& input, Csv* out, std::string* error) {
  out->clear();
  // Skips a UTF-8 byte order mark, which would otherwise become part of the first title and stop
  // Csv_FindColumn from matching it.
  size_t i = input.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  std::vector<std::string> row;
  std::string field;
  // any records that the row has begun, even if field is empty: a line holding only "" gives one
  // empty field, while a blank line gives no row.
  bool quoted = false, any = false;
  for (; i < input.size(); ++i) {
    const char c = input[i];
    if (quoted) {
      if (c == '"') {
        // A doubled quote inside quotes stands for one: "a""b" reads as a"b. Commas and line
        // breaks in here are plain text.
        if (i + 1 < input.size() && input[i + 1] == '"') {
          field.push_back('"');
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field.push_back(c);
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
      any = true;
    } else if (c == '\n' || c == '\r') {
      // Takes CR LF as one line break; a lone CR or LF also ends the row.
      if (c == '\r' && i + 1 < input.size() && input[i + 1] == '\n') ++i;
      if (any || !field.empty()) {
        row.push_back(field);
        out->push_back(row);
      }
      row.clear();
      field.clear();
      any = false;
    } else {
      field.push_back(c);
      any = true;
    }
  }
  if (quoted) {
    if (error) *error = "a quoted field is not closed (row " + std::to_string(out->size() + 1) + ")";
    return false;
  }
  // Keeps a last row that has no line break after it.
  if (any || !field.empty()) {
    row.push_back(field);
    out->push_back(row);
  }
  return true;
}

namespace {
std::string TrimLower(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  std::string out = s.substr(a, b - a);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

// Ignores case and outer spaces; the first matching title wins, and -1 means no match or an empty
// table.
int Csv_FindColumn(const Csv& csv, const std::string& title) {
  if (csv.empty()) return -1;
  const std::string want = TrimLower(title);
  for (size_t c = 0; c < csv[0].size(); ++c)
    if (TrimLower(csv[0][c]) == want) return static_cast<int>(c);
  return -1;
}

namespace {
// Decodes one code point at i (always advancing); false on a malformed sequence.
bool Next(const std::string& s, size_t* i, uint32_t* code) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(*i);
  // n is the number of continuation bytes, or -1 for a byte that cannot start a sequence.
  const int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  if (n < 0) {
    ++*i;
    return false;
  }
  uint32_t v = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k <= n; ++k) {
    // Steps over the lead byte only, so the byte that broke the sequence is read afresh: E2 41
    // fails once, then yields 41.
    if (*i + k >= s.size() || (b(*i + k) & 0xC0) != 0x80) {
      ++*i;
      return false;
    }
    // Each byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    v = v << 6 | (b(*i + k) & 0x3F);
  }
  static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  *i += static_cast<size_t>(n) + 1;
  // Refuses overlong forms (C0 80 gives 0, below 0x80), surrogates and values past 0x10FFFF. i has
  // already passed the whole sequence.
  if (v < kMinimum[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
  *code = v;
  return true;
}
}  // namespace

// Malformed bytes are skipped, and codes already in the set are kept.
void Utf8_Collect(const std::string& text, std::set<uint32_t>* codes) {
  for (size_t i = 0; i < text.size();) {
    uint32_t c = 0;
    if (Next(text, &i, &c)) codes->insert(c);
  }
}

bool Utf8_Valid(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    uint32_t c = 0;
    if (!Next(text, &i, &c)) return false;
  }
  return true;
}

void Utf8_Append(uint32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // The shift binds before the or: 0xE9 gives C3, then A9.
    out->push_back(static_cast<char>(0xC0 | c >> 6));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | c >> 12));
    out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | c >> 18));
    out->push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace gamegen
