// Text values for the game code of the framework and progression. Value's own
// constructor from a text releases whatever its storage held before it was
// initialised, which may look like a counted value and crash; T() starts from
// undefined.
#pragma once

#include "DU_Vodire/Platform/RValue.h"
#include "game/link/Kvl.h"

namespace kvl {

inline Value T(const char* text) {
  Value v;
  RValue_SetStringCopy(&v.v, text != nullptr ? text : "");
  return v;
}

}  // namespace kvl
