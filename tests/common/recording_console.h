// Consoles for tests that keep the text written to them. TextConsole only
// records (the test puts it where it wants it); RecordingConsole also takes the
// place of one console slot (the main console unless told otherwise) while
// alive and puts the old one back when it goes.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "DU_Vodire/Files/Runner/Console.h"

namespace test_common {

// Appends one formatted line (cut at 8 KiB) to the text.
inline void AppendFormatted(std::string* text, const char* format, va_list args) {
  char buf[8192];
  std::vsnprintf(buf, sizeof buf, format, args);
  *text += buf;
}

struct TextConsole : tagIConsole {
  std::string text;
  bool Flush() override { return true; }
  void Output(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    AppendFormatted(&text, format, args);
    va_end(args);
  }
};

class RecordingConsole : public tagIConsole {
 public:
  explicit RecordingConsole(tagIConsole** slot = &g_MainConsole) : m_slot(slot), m_saved(*slot) { *slot = this; }
  ~RecordingConsole() override { *m_slot = m_saved; }
  RecordingConsole(const RecordingConsole&) = delete;
  RecordingConsole& operator=(const RecordingConsole&) = delete;

  bool Flush() override { return true; }
  void Output(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    AppendFormatted(&m_text, format, args);
    va_end(args);
  }
  const std::string& Text() const { return m_text; }

 private:
  tagIConsole** m_slot;
  tagIConsole* m_saved;
  std::string m_text;
};

}  // namespace test_common
