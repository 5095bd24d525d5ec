// The debugger's message log.
#include "DU_Vodire/Files/Debug/Debug_Messages.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {
// Console output may come from other threads; the log is only touched under this.
std::mutex g_Lock;
std::vector<DebugMessage> g_Log;
bool g_Overflow = false;
}  // namespace

void Debug_AddMessage(uint32_t type, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::lock_guard<std::mutex> guard(g_Lock);
  if (g_Log.size() >= kDebugMaxMessages) {
    g_Overflow = true;
    return;
  }
  g_Log.push_back(DebugMessage{type, text});
}

const std::vector<DebugMessage>& Debug_Messages() { return g_Log; }
bool Debug_MessageOverflow() { return g_Overflow; }

void Debug_ClearMessages() {
  std::lock_guard<std::mutex> guard(g_Lock);
  g_Log.clear();
  g_Overflow = false;
}
