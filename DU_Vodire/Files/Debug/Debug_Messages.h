// The debugger's message log: typed texts that any part of the runner adds (the
// output of show_debug_message and debug_event, game events, graphics
// resources) and that a debugger's status request takes. At most 4096 are kept;
// further ones are dropped and the overflow noted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum DebugMessageType : uint32_t { kDebugMsgOutput = 1, kDebugMsgGame = 2, kDebugMsgGraphics = 4 };
constexpr size_t kDebugMaxMessages = 4096;

struct DebugMessage {
  uint32_t type;
  std::string text;
};

// Formats into at most 511 characters.
void Debug_AddMessage(uint32_t type, const char* format, ...) __attribute__((format(printf, 2, 3)));
const std::vector<DebugMessage>& Debug_Messages();
bool Debug_MessageOverflow();
// Empties the log and clears the overflow.
void Debug_ClearMessages();
inline size_t Debug_MessageCount() { return Debug_Messages().size(); }
