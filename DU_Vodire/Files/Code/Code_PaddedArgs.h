// The arguments of a built-in call padded with undefined values up to the count
// the built-in reads, so that a call with fewer arguments (script_execute, a
// built-in registered with any count) never reads past the array: the argument
// reader raises its type error for the missing ones instead.
#pragma once

#include <cstring>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Platform/RValue.h"

class PaddedArgs {
 public:
  static constexpr int kMax = 16;
  PaddedArgs(RValue* args, int argc, int need) : args_(args), argc_(argc < 0 ? 0 : argc) {
    if (need > kMax) need = kMax;
    if (argc_ >= need && args != nullptr) return;
    for (int i = 0; i < kMax; ++i) {
      if (i < argc_ && args != nullptr)
        std::memcpy(&pad_[i], &args[i], sizeof(RValue));
      else
        RValue_SetUndefined(&pad_[i]);
    }
    args_ = pad_;
  }
  RValue* v() { return args_; }
  RValue& operator[](int i) { return args_[i]; }
  int argc() const { return argc_; }
  bool B(int i) { return ZRGetBool(args_, i); }
  float F(int i) { return ZRGetFloat(args_, i); }
  int32_t I(int i) { return ZRGetInt32(args_, i); }
  uint32_t C(int i) { return static_cast<uint32_t>(ZRGetInt32(args_, i)); }
  double R(int i) { return ZRGetReal(args_, i); }
  const char* S(int i) { return ZRGetString(args_, i); }

 private:
  RValue* args_;
  int argc_;
  RValue pad_[kMax];
};
