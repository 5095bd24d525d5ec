// Helpers shared by the files of the buffer module; not for other subsystems.
#pragma once

#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

namespace buffer_internal {

// The bytes of one converted value: numbers in a small image, texts by pointer.
struct ValueImage {
  uint8_t small[8];
  const uint8_t* bytes = nullptr;
  int32_t size = 0;
};

// Converts a value by the data-type table (text codes: the text and,
// for code 11, its terminator). False for a type outside 1..13 or a text argument
// without text.
bool ConvertValue(int32_t type, const RValue* value, ValueImage* img);

}  // namespace buffer_internal
