// The method built-in as the script runtime needs it: a built-in index or script
// id becomes a method value. The built-in lives in the core library, above the
// script runtime, and installs itself at start-up (Type_InstallHooks). While the
// pointer is null there are no method values and callers use the id itself (see
// ZRGetCallable and ZRKVL_CallMethod).
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

struct CodeObjectHooks {
  // result becomes a method value for a built-in index or script id.
  void (*makeMethod)(RValue* result, int32_t id);
};

extern CodeObjectHooks g_CodeObjectHooks;
