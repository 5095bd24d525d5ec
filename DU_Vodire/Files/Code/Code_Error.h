// Script errors: every misuse a built-in or the runtime detects is raised through
// ZRError and becomes a script exception.
#pragma once

#include "DU_Vodire/Platform/RValue.h"

// The native exception that carries a script exception value.
struct ZRKVLException {
  RValue value;
};

void ZRError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ZRErrorText(const char* message);

// Error switches.
extern bool g_ErrorsSuppressed;  // while set, ZRError records the error and returns
extern bool g_ErrorSeen;
