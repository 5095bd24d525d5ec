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
  // A number or a bool is read in line, as the reader reads it; any other value
  // goes to the reader, which converts it or raises its error.
  float F(int i) {
    const uint32_t kind = args_[i].kind & KIND_MASK;
    return kind == VALUE_REAL || kind == VALUE_BOOL ? static_cast<float>(args_[i].val) : ZRGetFloat(args_, i);
  }
  int32_t I(int i) { return ZRGetInt32(args_, i); }
  // A colour: a number inside the int range is cut toward zero in line (the
  // reader's low 32 bits of the same cut).
  uint32_t C(int i) {
    const RValue& r = args_[i];
    if ((r.kind & KIND_MASK) == VALUE_REAL && r.val > -2147483648.0 && r.val < 2147483648.0)
      return static_cast<uint32_t>(static_cast<int32_t>(r.val));
    return static_cast<uint32_t>(ZRGetInt32(args_, i));
  }
  double R(int i) { return ZRGetReal(args_, i); }
  const char* S(int i) { return ZRGetString(args_, i); }

 private:
  RValue* args_;
  int argc_;
  RValue pad_[kMax];
};
