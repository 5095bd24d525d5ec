/*
 * Gathers console text into one heap string through a plain function installed as the log
 * listener, with a single mutex covering the string's creation, appends, copying and deletion.
 */
#include "test_memory_common.h"

#include <mutex>

#include "DU_Vodire/Files/Runner/Console.h"

namespace memtest {
namespace {
std::mutex s_captureMutex;
// Null while no capture is alive, so CaptureLine then drops its line.
std::string* s_captured = nullptr;

void CaptureLine(const char* line) {
  std::lock_guard<std::mutex> lock(s_captureMutex);
  if (s_captured) s_captured->append(line);
}
}  // namespace

ConsoleCapture::ConsoleCapture() {
  std::lock_guard<std::mutex> lock(s_captureMutex);
  s_captured = new std::string;
  g_ConsoleSettings.logListener = &CaptureLine;
}

ConsoleCapture::~ConsoleCapture() {
  std::lock_guard<std::mutex> lock(s_captureMutex);
  g_ConsoleSettings.logListener = nullptr;
  delete s_captured;
  s_captured = nullptr;
}

std::string ConsoleCapture::Text() const {
  std::lock_guard<std::mutex> lock(s_captureMutex);
  return s_captured ? *s_captured : std::string();
}

}  // namespace memtest
