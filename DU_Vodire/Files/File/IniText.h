// The reading rules of ini text, shared by every ini reader (IniFile here, the
// runner's options file). Header only and free of other dependencies, so that
// libraries below the files library can read ini text the same way.
//
// IniText_Parse walks one text and reports, in file order, each section header
// and each key with its value. Text before the first header is passed over; a
// key whose value would stand on a later line is dropped. What to do with a
// repeated section or key is left to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ini_text {

inline bool IsSkip(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == ';'; }

// The parse position over one text.
class Reader {
 public:
  // A leading UTF-8 byte order mark is passed over.
  Reader(const char* text, size_t length) : m_text(text), m_length(length) {
    if (m_length >= 3 && static_cast<uint8_t>(m_text[0]) == 0xEF && static_cast<uint8_t>(m_text[1]) == 0xBB &&
        static_cast<uint8_t>(m_text[2]) == 0xBF) {
      m_pos = 3;
    }
  }

  bool AtEnd() const { return m_pos >= m_length; }
  bool AtSectionStart() const { return m_pos < m_length && m_text[m_pos] == '['; }
  int32_t LineCount() const { return m_lineCount; }

  void SkipBlanks() {
    while (m_pos < m_length && IsSkip(m_text[m_pos])) {
      char c = m_text[m_pos];
      if (c == '#' || c == ';') {
        // A comment runs to the end of its line; the line break goes with it.
        while (m_pos < m_length && m_text[m_pos] != '\r' && m_text[m_pos] != '\n') ++m_pos;
        if (m_pos < m_length && m_text[m_pos] == '\r') ++m_pos;
        if (m_pos < m_length && m_text[m_pos] == '\n') ++m_pos;
        ++m_lineCount;
      } else {
        if (c == '\n') ++m_lineCount;
        ++m_pos;
      }
    }
  }

  // "[" name "]"; false (position at the end) when there is none.
  bool ParseSection(std::string* name) {
    SkipBlanks();
    while (m_pos < m_length && m_text[m_pos] != '[') ++m_pos;
    if (m_pos >= m_length) return false;
    size_t start = ++m_pos;
    while (m_pos < m_length && m_text[m_pos] != ']') ++m_pos;
    if (m_pos >= m_length) return false;
    name->assign(m_text + start, m_pos - start);
    ++m_pos;
    return true;
  }

  // name "=" value; false at a header, at the end, or when the value would stand
  // on a later line (then the key is dropped).
  bool ParseKey(std::string* name, std::string* value) {
    SkipBlanks();
    if (m_pos >= m_length || m_text[m_pos] == '[') return false;
    size_t start = m_pos;
    while (m_pos < m_length && m_text[m_pos] != '=') {
      if (m_text[m_pos] == '\n') ++m_lineCount;
      ++m_pos;
    }
    if (m_pos >= m_length) return false;
    size_t end = m_pos;
    while (end > start && IsSkip(m_text[end - 1])) --end;
    name->assign(m_text + start, end - start);
    ++m_pos;  // past '='
    int32_t lines = m_lineCount;
    SkipBlanks();
    if (m_lineCount != lines) return false;  // the value would stand on a later line
    value->clear();
    if (m_pos >= m_length) return true;
    char q = m_text[m_pos];
    if (q == '"' || q == '\'') {
      size_t vs = ++m_pos;
      while (m_pos < m_length && m_text[m_pos] != q && m_text[m_pos] != '\r' && m_text[m_pos] != '\n') ++m_pos;
      value->assign(m_text + vs, m_pos - vs);
      if (m_pos < m_length && m_text[m_pos] == q) {
        // The rest of the line after the closing quote is passed over.
        while (m_pos < m_length && m_text[m_pos] != '\r' && m_text[m_pos] != '\n') ++m_pos;
      }
      return true;
    }
    size_t vs = m_pos;
    while (m_pos < m_length) {
      char c = m_text[m_pos];
      if (c == '#' || c == ';' || c == '\r' || c == '\n') break;
      ++m_pos;
    }
    size_t ve = m_pos;
    while (ve > vs && (m_text[ve - 1] == ' ' || m_text[ve - 1] == '\t')) --ve;
    value->assign(m_text + vs, ve - vs);
    return true;
  }

 private:
  const char* m_text;
  size_t m_length;
  size_t m_pos = 0;
  int32_t m_lineCount = 0;
};

// Parses the text: onSection(const std::string& name) for each header, then
// onKey(const std::string& name, const std::string& value) for each key after
// it. Returns the number of lines read.
template <class OnSection, class OnKey>
int32_t Parse(const char* text, size_t length, OnSection&& onSection, OnKey&& onKey) {
  Reader r(text, length);
  std::string name, value;
  if (!r.ParseSection(&name)) return r.LineCount();
  onSection(name);
  while (!r.AtEnd()) {
    if (r.ParseKey(&name, &value)) {
      onKey(name, value);
    } else if (r.AtSectionStart()) {
      if (!r.ParseSection(&name)) break;
      onSection(name);
    }
  }
  return r.LineCount();
}

}  // namespace ini_text
