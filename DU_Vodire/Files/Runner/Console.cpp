/*
 * Formats printf-style text and passes it to the hooks, a log file and standard output. TConsole
 * and a switched-on DummyConsole both end in WriteLine, which reads g_ConsoleSettings for each
 * line, so a changed setting applies from the next one. TErrStreamConsole instead gathers its text
 * in a growing heap buffer. The Console_PrintStdout functions go straight to standard output, past
 * hooks and log files.
 */
#include "DU_Vodire/Files/Runner/Console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "DU_Vodire/Platform/MemoryManager.h"

ConsoleSettings g_ConsoleSettings;

namespace {
constexpr size_t kLineSize = 4096;

TConsole s_mainConsole(1);
TConsole s_releaseConsole(0);
DummyConsole s_verboseConsole;

void WriteLine(uint8_t selector, const char* line) {
  ConsoleSettings& s = g_ConsoleSettings;
  if (s.logListener) s.logListener(line);
  if (s.debuggerHook) s.debuggerHook(line);
  if (s.overlayHook) s.overlayHook(line);
  if (s.outputDebugString && s.debugStringSink) s.debugStringSink(line);
  // Stays null when the selector's switch is off; the line then still reaches the hooks and
  // standard output.
  const std::string* file = nullptr;
  if (selector == 0 && s.output) file = &s.outputFile;
  if (selector == 1 && s.debugOutput) file = &s.debugOutputFile;
  if (file && !file->empty()) {
    // Opened and closed for every line, so the log survives a crash.
    if (FILE* f = std::fopen(file->c_str(), "a+")) {
      std::fprintf(f, "%s", line);
      std::fclose(f);
    }
  }
  char clean[kLineSize];
  // Only standard output gets normalised newlines; the hooks and the file receive the line as
  // formatted.
  Console_NormaliseNewlines(line, clean, sizeof clean);
  std::fputs(clean, stdout);
  std::fflush(stdout);
}
}  // namespace

tagIConsole* g_MainConsole = &s_mainConsole;
tagIConsole* g_ReleaseConsole = &s_releaseConsole;
tagIConsole* g_VerboseConsole = &s_verboseConsole;

// Writes at most outSize - 1 characters plus the terminator. "a\r\n\r\nb" becomes "a\n\nb" and
// returns 4.
size_t Console_NormaliseNewlines(const char* in, char* out, size_t outSize) {
  if (outSize == 0) return 0;
  size_t o = 0;
  for (size_t i = 0; in[i] != '\0' && o + 1 < outSize; ++i) {
    char c = in[i];
    // Reading in[i + 1] stays in bounds: in[i] is not the terminator, so at worst the next
    // character is.
    if ((c == '\r' && in[i + 1] == '\n') || (c == '\n' && in[i + 1] == '\r')) {
      out[o++] = '\n';
      ++i;
      continue;
    }
    out[o++] = c;
  }
  out[o] = '\0';
  return o;
}

bool TConsole::Flush() { return true; }

void TConsole::OutputV(const char* format, va_list args) {
  if (format == nullptr) return;
  char line[kLineSize];
  std::vsnprintf(line, sizeof line, format, args);  // longer text is cut at 4095 bytes
  WriteLine(m_fileSelector, line);
}

void TConsole::Output(const char* format, ...) {
  va_list args;
  va_start(args, format);
  OutputV(format, args);
  va_end(args);
}

void DummyConsole::Output(const char* format, ...) {
  if (!m_actAsConsole || format == nullptr) return;
  char line[kLineSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  WriteLine(0, line);
}

void Console_EnableVerbose(bool on) { s_verboseConsole.m_actAsConsole = on; }

TErrStreamConsole::TErrStreamConsole() : m_capacity(kInitialCapacity) {
  m_buffer = static_cast<char*>(MemoryManager::Alloc(m_capacity, __FILE__, __LINE__, true));
}

TErrStreamConsole::~TErrStreamConsole() { MemoryManager::Free(m_buffer); }

// Keeps the grown buffer, so the next report can reuse it.
void TErrStreamConsole::Reset() {
  m_length = 0;
  if (m_buffer) m_buffer[0] = '\0';
}

void TErrStreamConsole::Output(const char* format, ...) {
  if (format == nullptr) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up args, so formatting again into a larger buffer needs its own copy.
  va_copy(copy, args);
  char small[16384];
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(copy);
    return;
  }
  const char* text = small;
  char* big = nullptr;
  // n leaves out the terminator: 16383 characters still fit, 16384 do not.
  if (static_cast<size_t>(n) >= sizeof small) {
    // Text longer than the shared buffer is kept whole rather than cut.
    big = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(n) + 1, __FILE__, __LINE__, false));
    if (big == nullptr) {
      va_end(copy);
      return;
    }
    std::vsnprintf(big, static_cast<size_t>(n) + 1, format, copy);
    text = big;
  }
  va_end(copy);
  uint32_t len = static_cast<uint32_t>(n);
  // With capacity 102400, length 102000 and 500 new bytes, 102502 is over the limit, and the
  // buffer grows to 103924.
  if (m_length + 2 + len >= m_capacity) {
    uint32_t cap = m_capacity + 1024 + len;
    char* grown = static_cast<char*>(MemoryManager::ReAlloc(m_buffer, cap, __FILE__, __LINE__));
    // m_buffer is replaced only on success, so a failed growth loses the new text but keeps what
    // was collected.
    if (grown == nullptr) {
      MemoryManager::Free(big);
      return;
    }
    m_buffer = grown;
    m_capacity = cap;
  }
  std::memcpy(m_buffer + m_length, text, len);
  m_length += len;
  m_buffer[m_length] = '\0';
  MemoryManager::Free(big);
}

void Console_PrintStdout(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

void Console_PrintStdoutWide(const wchar_t* format, ...) {
  // Standard output is byte oriented: format wide, print as UTF-8.
  wchar_t wide[kLineSize];
  va_list args;
  va_start(args, format);
  int n = std::vswprintf(wide, kLineSize, format, args);
  va_end(args);
  // Unlike vsnprintf, vswprintf reports text that does not fit as a negative result, so the end is
  // set by hand.
  if (n < 0) wide[kLineSize - 1] = L'\0';
  char narrow[kLineSize * 4];
  std::mbstate_t state{};
  const wchar_t* src = wide;
  // One byte is held back because wcsrtombs writes no terminator when it fills the limit. A
  // character it cannot convert gives -1, and nothing is printed.
  size_t len = std::wcsrtombs(narrow, &src, sizeof narrow - 1, &state);
  if (len == static_cast<size_t>(-1)) return;
  narrow[len] = '\0';
  std::fputs(narrow, stdout);
  std::fflush(stdout);
}
