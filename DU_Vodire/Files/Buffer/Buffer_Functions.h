// The buffer built-ins: Buffer_RegisterFunctions makes the buffer module's two locks
// and adds the built-ins to the built-in table (once, at start-up).
#pragma once

#include <cstdint>

void Buffer_RegisterFunctions();
// The number of built-ins Buffer_RegisterFunctions adds.
int32_t Buffer_RegisteredCount();
