// Runner consoles: every diagnostic line of the runner goes through one of the
// three global consoles. Where a line ends up (standard output, a log file, a log
// listener) is chosen by the command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct tagIConsole {
  virtual ~tagIConsole() = default;
  virtual bool Flush() = 0;
  virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// A console that writes each line to the log listener, the debug-string sink, the
// selected log file and standard output.
struct TConsole : tagIConsole {
  explicit TConsole(uint8_t fileSelector) : m_fileSelector(fileSelector) {}
  bool Flush() override;
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  void OutputV(const char* format, va_list args);
  uint8_t m_fileSelector;  // 0 = the "-output" file, 1 = the "-debugoutput" file
};

// A console that drops everything. With "-debugoutput" it behaves as a TConsole
// with file selector 0.
struct DummyConsole : tagIConsole {
  bool Flush() override { return true; }
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  bool m_actAsConsole = false;
};

// A console that collects text in memory (error reports).
struct TErrStreamConsole : tagIConsole {
  static constexpr uint32_t kInitialCapacity = 102400;
  TErrStreamConsole();
  ~TErrStreamConsole() override;
  TErrStreamConsole(const TErrStreamConsole&) = delete;
  TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;
  bool Flush() override { return true; }
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  const char* Text() const { return m_buffer; }
  uint32_t Capacity() const { return m_capacity; }
  void Reset();
  uint32_t m_capacity;
  char* m_buffer;
  uint32_t m_length = 0;
};

// Runner-wide console switches, set from the command line.
struct ConsoleSettings {
  bool output = false;            // "-output <file>"
  std::string outputFile;
  bool debugOutput = false;       // "-debugoutput <file>"
  std::string debugOutputFile;
  bool outputDebugString = false; // "-outputdebugstring"
  void (*logListener)(const char* line) = nullptr;
  void (*debugStringSink)(const char* line) = nullptr;  // stands in for the debugger output
  // The remote debugger's console capture, then the debug overlay's log window:
  // every line the consoles write (any thread).
  void (*debuggerHook)(const char* line) = nullptr;
  void (*overlayHook)(const char* line) = nullptr;
};

extern ConsoleSettings g_ConsoleSettings;

extern tagIConsole* g_MainConsole;     // most runner messages (file selector 1)
extern tagIConsole* g_ReleaseConsole;  // start-up steps, "ERROR!!! :: %s\n" (file selector 0)
extern tagIConsole* g_VerboseConsole;  // step-by-step start-up lines; silent without "-debugoutput"

// Switches the verbose console to printing; called when "-debugoutput" is given.
void Console_EnableVerbose(bool on);

// Turns "\r\n" and "\n\r" into "\n"; other characters unchanged. Returns the length written.
size_t Console_NormaliseNewlines(const char* in, char* out, size_t outSize);

void Console_PrintStdout(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Console_PrintStdoutWide(const wchar_t* format, ...);
