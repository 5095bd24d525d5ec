// The interpreter's operators: arithmetic, bitwise, shifts, conversions and
// comparisons over typed stack entries. Variable entries are looked into and
// replaced by the type of what they hold; the pair of resolved types chooses
// the operation, the declared pair the result slot.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_VMInternal.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Platform/ValueOps.h"

using namespace vm;

// An empty string record (count 0) for the operators that fill their own buffer.
RefCountedString* VM_NewStringRecord() { return RefCountedString_NewRecord(); }

// The temporary value is not freed here, so the one reference it holds passes to the caller, who
// must release the record or store it in an entry that owns it.
RefCountedString* VM_NewString(const char* text) {
  RValue v;
  RValue_SetNewString(&v, text);
  return v.pRefString;
}

// String and variable entries are moved, not copied: no count is raised, so the caller must drop
// the entry afterwards without releasing it. Small numbers widen to a real (int32 7 becomes 7.0),
// while an int64 keeps its own kind, because a double cannot hold every integer beyond 2^53.
void VM_EntryToValue(uint32_t type, const uint8_t* entry, RValue* out) {
  out->flags = 0;
  switch (type) {
    case VMT_DOUBLE: out->val = Load<double>(entry); out->kind = VALUE_REAL; break;
    case VMT_FLOAT: out->val = static_cast<double>(Load<float>(entry)); out->kind = VALUE_REAL; break;
    case VMT_INT32: case VMT_IMMEDIATE:
      out->val = static_cast<double>(Load<int32_t>(entry)); out->kind = VALUE_REAL; break;
    case VMT_INT64: out->v64 = Load<int64_t>(entry); out->kind = VALUE_INT64; break;
    case VMT_BOOL: out->val = Load<int32_t>(entry) != 0 ? 1.0 : 0.0; out->kind = VALUE_BOOL; break;
    case VMT_STRING: case VMT_DEBUG_STRING:
      out->pRefString = Load<RefCountedString*>(entry);
      out->kind = VALUE_STRING;
      // A string entry may hold a null record (WriteResult leaves one when an operator fails). It
      // turns into an empty text here, so that a string value made by this function has a record
      // behind it.
      if (out->pRefString == nullptr) out->pRefString = VM_NewString("");
      break;
    // The whole 16 bytes are taken over, which also replaces the flags cleared at the top.
    case VMT_VARIABLE: std::memcpy(out, entry, 16); break;
    default: RValue_SetUndefined(out); break;
  }
}

// ---------------------------------------------------------------- text conversions

bool String_ToBool(const char* text, bool raise, bool* failed) {
  *failed = false;
  // The numeric reading comes first and uses a threshold, not a test against zero: a text parsed
  // as 0.5 gives false, 0.51 gives true, and a negative number gives false. The words are tried
  // after that, in either case.
  double d;
  if (String_ParseReal(text != nullptr ? text : "", &d)) return d > 0.5;
  if (text != nullptr && strcasecmp(text, "true") == 0) return true;
  if (text != nullptr && strcasecmp(text, "false") == 0) return false;
  *failed = true;
  // The failure flag is set before the error is raised, so a caller sees it also where the error
  // call returns.
  if (raise) ZRError("unable to convert string \"%s\" to bool", text != nullptr ? text : "");
  return false;
}

// 0 comes back for a failed parse as well as for a text that says zero; callers must look at the
// failure flag to tell them apart. A null text is parsed as an empty one.
double String_ToReal(const char* text, bool raise, bool* failed) {
  *failed = false;
  double d = 0;
  if (String_ParseReal(text != nullptr ? text : "", &d)) return d;
  *failed = true;
  if (raise) ZRError("unable to convert string \"%s\" to float", text != nullptr ? text : "");
  return 0;
}

// Same contract as String_ToReal, but through the integer parser, so the value does not pass
// through a double in this function.
int64_t String_ToInt64(const char* text, bool raise, bool* failed) {
  *failed = false;
  int64_t v = 0;
  if (String_ParseInt64(text != nullptr ? text : "", &v)) return v;
  *failed = true;
  if (raise) ZRError("unable to convert string \"%s\" to int64", text != nullptr ? text : "");
  return 0;
}

namespace {

// A resolved operand.
enum : uint8_t { R_DOUBLE = 0, R_INT32 = 2, R_INT64 = 3, R_BOOL = 4, R_STRING = 6, R_PTR = 10, R_UNDEF = 11, R_BAD = 0xFF };

// The tag says which field counts: d for R_DOUBLE, l for the two integer types and R_BOOL, s for
// R_STRING. As s is borrowed, the entry copy it was read from must outlive the operand.
struct Operand {
  uint8_t t;
  double d;
  int64_t l;
  RefCountedString* s;  // borrowed from the entry
};

// Indexed by the low five bits of the opcode. The empty names at the front keep the positions in
// step with the opcode numbers, so a name may not be inserted or dropped without shifting the
// others.
const char* kOpName[] = {"", "", "", "", "", "", "", "", "DoMul", "DoDiv", "DoRem", "DoMod", "DoAdd", "DoSub",
                         "DoAnd", "DoOr", "DoXor", "DoNeg", "DoNot", "DoShl", "DoShr", "DoSet"};

// Reports an operand that the operator cannot take: "DoAdd :1: what" (":1:"
// the right operand, ":2:" the left one). The multiplication's messages carry
// no prefix and call a left array malformed; the shift left names its right
// operand "DoShl :: ".
void OperandError(VMContext* ctx, uint32_t op, int which, const char* what) {
  // The choice rests on comparing message texts, so the wording that Read passes in is part of the
  // contract: rewording "Malformed variable" or "illegal array use" there changes what is reported
  // here.
  const bool malformed = std::strcmp(what, "Malformed variable") == 0;
  if ((op & 31) == VMOP_MUL) {
    if (malformed || (which == 2 && std::strcmp(what, "illegal array use") == 0)) what = "Variable is malformed";
    VM_Error(ctx, "%s", what);
  } else if ((op & 31) == VMOP_SHL && which == 1) {
    VM_Error(ctx, "DoShl :: %s", what);
  } else {
    VM_Error(ctx, "%s :%d: %s", kOpName[op & 31], which, what);
  }
}

// Reads an entry of a declared type. keepStrings: add and mul see strings,
// the other operators parse them as numbers.
Operand Read(uint32_t type, const uint8_t* p, bool keepStrings, uint32_t op, int which, VMContext* ctx) {
  // The operand starts as R_BAD and gets another tag when a value was really read. An error path
  // can thus simply return it, and DoBinary then skips the computation.
  Operand o{R_BAD, 0, 0, nullptr};
  const char* name = kOpName[op & 31];
  switch (type) {
    case VMT_DOUBLE: o.t = R_DOUBLE; o.d = Load<double>(p); return o;
    case VMT_FLOAT: o.t = R_DOUBLE; o.d = Load<float>(p); return o;
    case VMT_INT32: case VMT_IMMEDIATE: o.t = R_INT32; o.l = Load<int32_t>(p); return o;
    case VMT_INT64: o.t = R_INT64; o.l = Load<int64_t>(p); return o;
    case VMT_BOOL: o.t = R_BOOL; o.l = Load<int32_t>(p) != 0 ? 1 : 0; return o;
    case VMT_STRING: case VMT_DEBUG_STRING: o.t = R_STRING; o.s = Load<RefCountedString*>(p); break;
    case VMT_VARIABLE: {
      const RValue* v = reinterpret_cast<const RValue*>(p);
      switch (RValue_Kind(*v)) {
        // A bool held in a variable is stored as a real and is read as one, unlike a declared bool
        // entry, which keeps R_BOOL. So "and" of two declared bools yields a bool, while the same
        // on two bool variables goes through the numeric path.
        case VALUE_REAL: case VALUE_BOOL: o.t = R_DOUBLE; o.d = v->val; return o;
        case VALUE_INT32: o.t = R_INT32; o.l = v->v32; return o;
        case VALUE_INT64: o.t = R_INT64; o.l = v->v64; return o;
        case VALUE_STRING: o.t = R_STRING; o.s = v->pRefString; break;
        case VALUE_ARRAY: OperandError(ctx, op, which, "illegal array use"); return o;
        case VALUE_PTR: OperandError(ctx, op, which, "illegal pointer use"); return o;
        case VALUE_UNDEFINED: OperandError(ctx, op, which, "undefined value"); return o;
        default: OperandError(ctx, op, which, "Malformed variable"); return o;
      }
      break;
    }
    default: return o;
  }
  // Numbers have returned by now; what arrives here is a string.
  if (!keepStrings) {
    bool failed = false;
    // The parse is asked to raise its own error first. The operator's message further down follows
    // only where that call returns.
    const double d = String_ToReal(RefCountedString_Text(o.s), true, &failed);
    if (failed) {
      // Division and integer division name a right operand held in a variable.
      const bool named = which == 1 && type == VMT_VARIABLE && ((op & 31) == VMOP_DIV || (op & 31) == VMOP_REM);
      VM_Error(ctx, "%s :%s: Execution Engine - Cannot operate on string type", name, named ? "1" : "");
      return o;
    }
    o.t = R_DOUBLE;
    o.d = d;
    // The operand is a number from here on. The record itself still belongs to the entry copy and
    // is released with it.
    o.s = nullptr;
  }
  return o;
}

// Releases what an entry owns.
void ReleaseEntry(uint32_t type, uint8_t* p) {
  // Numeric entries own nothing, so strings and variables are the types that need work here.
  if (type == VMT_STRING || type == VMT_DEBUG_STRING) {
    RefCountedString_Release(Load<RefCountedString*>(p));
  } else if (type == VMT_VARIABLE) {
    RValue_Free(RV(p));
  }
}

// Releases an entry copy however the operator ends (an error may throw).
struct EntryRelease {
  // The pointer must lead to a copy of the entry, not to its place on the stack, since by the time
  // the destructor runs the result may have been written there.
  uint32_t type;
  uint8_t* entry;
  ~EntryRelease() { ReleaseEntry(type, entry); }
};

struct Result {
  // A default Result is the "no value" answer: WriteResult turns it into undefined in a variable
  // slot and into zero bits in the other slots. A string in s is owned by the Result until
  // WriteResult takes it.
  uint8_t t = R_BAD;  // R_DOUBLE, R_INT32, R_INT64, R_BOOL, R_STRING
  double d = 0;
  int64_t l = 0;
  RefCountedString* s = nullptr;
};

inline int64_t Trunc64(double d) { return Real_TruncInt64(d); }
// Meant for numbers and bools; for a string operand l is just 0. A double goes through the integer
// conversion, the integer types are passed on as they are.
inline int64_t AsInt(const Operand& o) { return o.t == R_DOUBLE ? Trunc64(o.d) : o.l; }
// Integers beyond 2^53 may be rounded here, so an int64 mixed with a double can lose its low
// digits.
inline double AsReal(const Operand& o) { return o.t == R_DOUBLE ? o.d : static_cast<double>(o.l); }
// Bools are left out, which is why Compute has to turn them into numbers before it applies this
// test.
inline bool IsNum(uint8_t t) { return t == R_DOUBLE || t == R_INT32 || t == R_INT64; }

// Works in three stages: pairs with a string on the right, then pairs with a bool, then plain
// numbers. Each error path returns a Result still tagged R_BAD. A string result is a new reference
// that the caller must hand to WriteResult.
Result Compute(uint32_t op, const Operand& L, const Operand& R, uint32_t word, VMContext* ctx) {
  Result r;
  const char* name = kOpName[op & 31];
  const uint32_t pair = (static_cast<uint32_t>(L.t) << 4) | R.t;
  // Extra pairs.
  if (op == VMOP_ADD && L.t == R_STRING && R.t == R_STRING) {
    // Record and text in one block.
    if (RefCountedString* joined = RefCountedString_Concat(L.s, R.s)) {
      r.t = R_STRING;
      r.s = joined;
      return r;
    }
    // Taken when the joined record could not be made in one block: the text gets a buffer of its
    // own. For "ab" + "c" the lengths are 2 and 1, the second copy starts at index 2 and the
    // terminator goes to index 3, one past the length asked for.
    const uint32_t a = RefCountedString_Length(L.s), b = RefCountedString_Length(R.s);
    RefCountedString* s = VM_NewStringRecord();
    RefCountedString_NewBuffer(s, a + b);
    if (a != 0) std::memcpy(s->text, RefCountedString_Text(L.s), a);
    if (b != 0) std::memcpy(s->text + a, RefCountedString_Text(R.s), b);
    s->text[a + b] = '\0';
    r.t = R_STRING;
    r.s = s;
    return r;
  }
  // The number on the left decides how the text is parsed: 3 + "4" gives 7. The mirrored order is
  // not accepted: "4" + 3 passes this test by and ends in the "Execution Error" below.
  if (op == VMOP_ADD && IsNum(L.t) && R.t == R_STRING) {
    bool failed = false;
    if (L.t == R_DOUBLE) {
      r.t = R_DOUBLE;
      r.d = L.d + String_ToReal(RefCountedString_Text(R.s), true, &failed);
    } else {
      const int64_t v = String_ToInt64(RefCountedString_Text(R.s), true, &failed);
      r.t = L.t;
      // The sum is formed unsigned because signed overflow is undefined in C++. An int32 wraps at
      // 32 bits: 2147483647 + "1" gives -2147483648.
      r.l = L.t == R_INT32 ? static_cast<int32_t>(static_cast<uint32_t>(L.l) + static_cast<uint32_t>(v))
                           : static_cast<int64_t>(static_cast<uint64_t>(L.l) + static_cast<uint64_t>(v));
    }
    return r;
  }
  // Number times text repeats the text: 3 * "ab" gives "ababab", and a double count loses its
  // fraction first, so 2.9 repeats twice. An int64 count, or the text on the left, is refused
  // further down.
  if (op == VMOP_MUL && IsNum(L.t) && L.t != R_INT64 && R.t == R_STRING) {
    const int64_t count = AsInt(L);
    const uint32_t len = RefCountedString_Length(R.s);
    // A zero or negative count is no error: the total is 0 and the result an empty string.
    const uint64_t total = count > 0 ? static_cast<uint64_t>(count) * len : 0;
    if (total > 0x7FFFFFFu) {
      VM_Error(ctx, "DoMul :: Execution Error");
      return r;
    }
    RefCountedString* s = VM_NewStringRecord();
    RefCountedString_NewBuffer(s, static_cast<uint32_t>(total));
    // The length test also ends the loop at once for an empty text; without it, a huge count would
    // spin through as many empty copies.
    for (int64_t i = 0; len != 0 && i < count; ++i) std::memcpy(s->text + i * len, RefCountedString_Text(R.s), len);
    s->text[total] = '\0';
    r.t = R_STRING;
    r.s = s;
    return r;
  }
  // Working copies: the bool rules below retag them, while L and R keep the types that were read,
  // which the integer division still needs.
  Operand l = L, rr = R;
  // Two bools combine logically and stay a bool. With "and" and "or", a bool may also meet a
  // double; a bool with an integer, or "xor" with a single bool, is an error.
  if ((op == VMOP_AND || op == VMOP_OR || op == VMOP_XOR) && (L.t == R_BOOL || R.t == R_BOOL)) {
    if (L.t == R_BOOL && R.t == R_BOOL) {
      r.t = R_BOOL;
      if (op == VMOP_AND) r.l = (L.l != 0 && R.l != 0);
      if (op == VMOP_OR) r.l = (L.l != 0 || R.l != 0);
      if (op == VMOP_XOR) r.l = ((L.l != 0) != (R.l != 0));
      return r;
    }
    if (op == VMOP_XOR || !((L.t == R_BOOL && R.t == R_DOUBLE) || (L.t == R_DOUBLE && R.t == R_BOOL))) {
      VM_Error(ctx, "%s :: Execution Error", name);
      return r;
    }
    // Changing the tag is enough, as l already holds 0 or 1. The other operand is a double here,
    // so the result is one too: true "and" 3.0 computes 1 & 3 and gives 1.0.
    if (l.t == R_BOOL) l.t = R_INT32;
    if (rr.t == R_BOOL) rr.t = R_INT32;
  }
  // For the remaining operators a bool counts as 0.0 or 1.0, so true + 2 is computed as 3.0.
  if (l.t == R_BOOL) { l.t = R_DOUBLE; l.d = static_cast<double>(l.l); }
  if (rr.t == R_BOOL) { rr.t = R_DOUBLE; rr.d = static_cast<double>(rr.l); }
  if (!IsNum(l.t) || !IsNum(rr.t)) {
    if (op == VMOP_SUB) VM_Error(ctx, "DoSub:: Execution Error");
    else VM_Error(ctx, "%s :: Execution Error", name);
    (void)pair;
    return r;
  }
  // When neither flag is set, the pair is an int64 with an int32 or another int64, and is computed
  // in 64 bits.
  const bool dbl = l.t == R_DOUBLE || rr.t == R_DOUBLE;
  const bool i32 = l.t == R_INT32 && rr.t == R_INT32;
  switch (op) {
    case VMOP_ADD: case VMOP_SUB: case VMOP_MUL: {
      if (dbl) {
        const double a = AsReal(l), b = AsReal(rr);
        r.t = R_DOUBLE;
        r.d = op == VMOP_ADD ? a + b : op == VMOP_SUB ? a - b : a * b;
      } else {
        // Unsigned arithmetic gives defined wrap-around. An int32 pair keeps the low 32 bits:
        // 2147483647 * 2 is 4294967294, which is stored as -2.
        const uint64_t a = static_cast<uint64_t>(l.l), b = static_cast<uint64_t>(rr.l);
        const uint64_t v = op == VMOP_ADD ? a + b : op == VMOP_SUB ? a - b : a * b;
        r.t = i32 ? R_INT32 : R_INT64;
        r.l = i32 ? static_cast<int32_t>(static_cast<uint32_t>(v)) : static_cast<int64_t>(v);
      }
      return r;
    }
    case VMOP_DIV: {
      if (dbl) {
        r.t = R_DOUBLE;
        // A zero divisor is not an error among doubles: the result is an infinity or NaN. The
        // integer division below has no such values and must test for zero itself.
        r.d = AsReal(l) / AsReal(rr);
        return r;
      }
      if (rr.l == 0) {
        VM_Error(ctx, "DoDiv :: Divide by zero");
        return r;
      }
      r.t = i32 ? R_INT32 : R_INT64;
      // Dividing the smallest int64 by -1 overflows, which is undefined and traps on common
      // processors, so -1 is done as an unsigned negation. For int32 the next line cuts the result
      // back: -2147483648 / -1 gives -2147483648.
      r.l = (rr.l == -1) ? static_cast<int64_t>(0 - static_cast<uint64_t>(l.l)) : l.l / rr.l;
      if (i32) r.l = static_cast<int32_t>(static_cast<uint32_t>(r.l));
      return r;
    }
    case VMOP_REM: {
      // Despite its name this operator yields the integer quotient, not the remainder: 7.9 by 2.0
      // becomes 7 / 2 = 3. The divisor is converted before the zero test, so 0.5 counts as a
      // division by zero.
      int64_t a = AsInt(l), b = AsInt(rr);
      if (b == 0) {
        VM_Error(ctx, "DoRem :: Divide by zero");
        return r;
      }
      const int64_t q = b == -1 ? static_cast<int64_t>(0 - static_cast<uint64_t>(a)) : a / b;
      // The pair is built from the types as read: 0x03 is a double on the left and an int64 on the
      // right. That one mixed pair yields an int64, in line with the slot DeclaredResult gives it;
      // other pairs with a double yield a double.
      const uint32_t p = (static_cast<uint32_t>(L.t) << 4) | R.t;
      if (p == 0x03 || !dbl) {
        r.t = i32 ? R_INT32 : R_INT64;
        r.l = i32 ? static_cast<int32_t>(static_cast<uint32_t>(q)) : q;
      } else {
        r.t = R_DOUBLE;
        r.d = static_cast<double>(q);
      }
      return r;
    }
    case VMOP_MOD: {
      if (dbl) {
        const double b = AsReal(rr);
        // Divisors closer to zero than 1e-10 count as zero. For the rest, fmod gives the result
        // the sign of the left operand: -7.0 by 3.0 is -1.0.
        if (std::fabs(b) < 1e-10) {
          VM_Error(ctx, "DoMod :: Divide by zero");
          return r;
        }
        r.t = R_DOUBLE;
        r.d = std::fmod(AsReal(l), b);
        return r;
      }
      if (rr.l == 0) {
        VM_Error(ctx, "DoMod :: Divide by zero");
        return r;
      }
      r.t = i32 ? R_INT32 : R_INT64;
      // The remainder by -1 is 0 for every integer, and computing it with % would overflow for the
      // smallest int64.
      r.l = rr.l == -1 ? 0 : l.l % rr.l;
      return r;
    }
    case VMOP_AND: case VMOP_OR: case VMOP_XOR: {
      // Doubles lose their fraction, are combined as 64-bit integers and come back as a double:
      // 6.7 "and" 3.0 is 6 & 3, so 2.0.
      const int64_t a = AsInt(l), b = AsInt(rr);
      const int64_t v = op == VMOP_AND ? (a & b) : op == VMOP_OR ? (a | b) : (a ^ b);
      if (dbl) {
        r.t = R_DOUBLE;
        r.d = static_cast<double>(v);
      } else {
        r.t = i32 ? R_INT32 : R_INT64;
        r.l = i32 ? static_cast<int32_t>(v) : v;
      }
      return r;
    }
    case VMOP_SHL: case VMOP_SHR: {
      // The width follows both types: an int32 shifted by an int32 or a double stays in 32 bits,
      // while an int64 count widens the shift to 64. A double on the left is shifted as a 64-bit
      // integer.
      const bool narrow = l.t == R_INT32 && (rr.t == R_INT32 || rr.t == R_DOUBLE);
      const int64_t a = AsInt(l);
      int64_t count = rr.t == R_DOUBLE ? Trunc64(rr.d) : rr.l;
      if (l.t == R_INT64 && rr.t == R_INT32) count &= 0xFF;
      // Right shifts copy the sign bit in. Bit 15 of the instruction asks for the top bit to be
      // cleared afterwards: -8 >> 1 is 0xFFFFFFFC in 32 bits, and 0x7FFFFFFC with the bit set.
      const bool clearTop = op == VMOP_SHR && (word & 0x8000) != 0;
      uint64_t bits;
      if (narrow) {
        // The count wraps at the width, because a shift by 32 or more is undefined in C++: 33
        // shifts by 1, and -1 shifts by 31.
        const uint32_t c = static_cast<uint32_t>(count) & 31;
        const int32_t x = static_cast<int32_t>(a);
        uint32_t v = op == VMOP_SHL ? (static_cast<uint32_t>(x) << c) : static_cast<uint32_t>(x >> c);
        if (clearTop) v &= 0x7FFFFFFFu;
        bits = v;
        if (dbl) {
          r.t = R_DOUBLE;
          r.d = op == VMOP_SHR ? static_cast<double>(v) : static_cast<double>(static_cast<int32_t>(v));
        } else {
          r.t = R_INT32;
          r.l = static_cast<int32_t>(v);
        }
        (void)bits;
        return r;
      }
      // As in the 32-bit case, with the count taken modulo 64.
      const uint32_t c = static_cast<uint32_t>(count) & 63;
      uint64_t v = op == VMOP_SHL ? (static_cast<uint64_t>(a) << c) : static_cast<uint64_t>(a >> c);
      if (clearTop) v &= 0x7FFFFFFFFFFFFFFFull;
      if (dbl) {
        r.t = R_DOUBLE;
        r.d = op == VMOP_SHR ? static_cast<double>(v) : static_cast<double>(static_cast<int64_t>(v));
      } else {
        r.t = R_INT64;
        r.l = static_cast<int64_t>(v);
      }
      return r;
    }
    default:
      VM_Error(ctx, "%s :: Execution Error", name);
      return r;
  }
}

// Writes a result into a slot of a declared type.
void WriteResult(uint32_t slotType, uint8_t* slot, const Result& r) {
  // Overwrites the slot without releasing what was there, so the old entry must already have been
  // copied out or own nothing. The string reference in r moves into the slot.
  if (slotType == VMT_VARIABLE) {
    RValue* v = RV(slot);
    v->flags = 0;
    switch (r.t) {
      case R_DOUBLE: v->val = r.d; v->kind = VALUE_REAL; break;
      // The full eight bytes are cleared first, so that the half beside the 32-bit value holds no
      // leftovers of the earlier entry.
      case R_INT32: v->v64 = 0; v->v32 = static_cast<int32_t>(r.l); v->kind = VALUE_INT32; break;
      case R_INT64: v->v64 = r.l; v->kind = VALUE_INT64; break;
      case R_BOOL: v->val = r.l != 0 ? 1.0 : 0.0; v->kind = VALUE_BOOL; break;
      case R_STRING: v->pRefString = r.s; v->kind = VALUE_STRING; break;
      default: RValue_SetUndefined(v); break;
    }
    return;
  }
  // Clears the whole entry: the 32-bit stores below fill half of it, and slot types without a case
  // keep zero.
  Store<uint64_t>(slot, 0);
  if (r.t == R_STRING && slotType != VMT_STRING) {
    // A text in a slot of another type (a pair the checks would have refused):
    // the slot keeps 0 and the text is released.
    if (r.s != nullptr) RefCountedString_Release(r.s);
    return;
  }
  switch (slotType) {
    case VMT_DOUBLE: Store<double>(slot, r.t == R_DOUBLE ? r.d : static_cast<double>(r.l)); break;
    // A double result in an integer slot is converted, which happens when variables or strings
    // resolve to other types than the declared pair suggests.
    case VMT_INT64: Store<int64_t>(slot, r.t == R_DOUBLE ? Trunc64(r.d) : r.l); break;
    case VMT_INT32: case VMT_BOOL:
      Store<int32_t>(slot, static_cast<int32_t>(r.t == R_DOUBLE ? Trunc64(r.d) : r.l));
      break;
    case VMT_STRING:
      // A failed operation leaves a null record, which VM_EntryToValue later reads as an empty
      // text.
      Store<RefCountedString*>(slot, r.t == R_STRING ? r.s : nullptr);
      if (r.t != R_STRING && r.s != nullptr) RefCountedString_Release(r.s);
      break;
    default: break;
  }
}

// The declared result types (by operator low bits and type byte).
struct ResultTable {
  // Indexed by the low five opcode bits and the pair byte, so that DoBinary finds the slot type
  // with one read instead of walking the lists below.
  uint8_t types[32][256];
  ResultTable();
};

uint8_t DeclaredResult(uint32_t op, uint32_t pair);
const ResultTable& Results() {
  // Built on the first call and shared afterwards; C++ initialises a local static once.
  static const ResultTable t;
  return t;
}

}  // namespace

// The result of a two-operand operator for a declared pair, shared with the checks.
namespace {
// Each half of the pair byte is a declared type: 0 double, 2 int32, 3 int64, 4 bool, 5 variable, 6
// string. The answer fixes how many bytes the result takes, and so where the stack pointer lands,
// whatever the operands turn out to hold at run time.
uint8_t DeclaredResult(uint32_t op, uint32_t pair) {
  // Same table as the checks: the slot is what the declared pair reserves.
  static const uint8_t k16Arith[] = {0x05, 0x25, 0x35, 0x50, 0x52, 0x53, 0x55, 0x56, 0x65};
  static const uint8_t k16Div[] = {0x05, 0x25, 0x35, 0x50, 0x52, 0x53, 0x55};
  static const uint8_t k16AndOr[] = {0x05, 0x25, 0x35, 0x45, 0x50, 0x52, 0x53, 0x54, 0x55};
  static const uint8_t k16Shift[] = {0x05, 0x25, 0x50, 0x52, 0x55};
  auto in = [pair](const uint8_t* list, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (list[i] == pair) return true;
    return false;
  };
  bool v = false;
  switch (op) {
    case VMOP_ADD: case VMOP_SUB: case VMOP_MUL: v = in(k16Arith, sizeof k16Arith); break;
    case VMOP_DIV: case VMOP_REM: case VMOP_MOD: case VMOP_XOR: v = in(k16Div, sizeof k16Div); break;
    case VMOP_AND: case VMOP_OR: v = in(k16AndOr, sizeof k16AndOr); break;
    case VMOP_SHL: case VMOP_SHR: v = in(k16Shift, sizeof k16Shift); break;
    default: break;
  }
  // The lists are consulted first: a listed pair involves a variable, whose real type is unknown
  // until the code runs, so the result needs a full 16-byte entry.
  if (v) return VMT_VARIABLE;
  if (pair == 0x22 || pair == 0x26) return VMT_INT32;
  if (pair == 0x44) return VMT_BOOL;
  if (pair == 0x66) return VMT_STRING;
  if (pair == 0x06) return VMT_DOUBLE;
  if (pair == 0x36) return VMT_INT64;
  // Must stand before the next test, which would give this pair a double slot, while Compute
  // yields an int64 for it.
  if (op == VMOP_REM && pair == 0x03) return VMT_INT64;
  if (pair == 0x00 || pair == 0x02 || pair == 0x20 || pair == 0x03 || pair == 0x30) return VMT_DOUBLE;
  // Pairs not named above share an 8-byte int64 slot.
  return VMT_INT64;
}
ResultTable::ResultTable() {
  for (uint32_t op = 0; op < 32; ++op)
    for (uint32_t pair = 0; pair < 256; ++pair) types[op][pair] = DeclaredResult(op, pair);
}
}  // namespace

// The stack grows downwards: the right operand lies at sp and the left one above it. The handler
// returns the address of the result as the new stack pointer, and so drops both operands.
uint8_t* DoBinary(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* ctx) {
  const uint32_t op = VM_Opcode(word);
  const uint32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
  const uint32_t pair = (word >> 16) & 0xFF;
  uint8_t* rp = sp;
  uint8_t* lp = sp + VM_EntryBytes(t1);
  uint8_t* end = lp + VM_EntryBytes(t2);
  const uint32_t slotType = Results().types[op & 31][pair];
  // The result ends where the left operand ended. Two variables at offset 0 and 16 end at 32, so a
  // variable result goes to 16; two int32 entries at 0 and 8 end at 16, and the result goes to 8.
  uint8_t* slot = end - VM_EntryBytes(slotType);
  // Fast paths of the common numeric pairs.
  if (pair == 0x00) {
    const double a = Load<double>(lp), b = Load<double>(rp);
    double v;
    switch (op) {
      case VMOP_ADD: v = a + b; break;
      case VMOP_SUB: v = a - b; break;
      case VMOP_MUL: v = a * b; break;
      case VMOP_DIV: v = a / b; break;
      // Operators that need a zero test or integer conversion leave the fast path before anything
      // was written, so the general path still finds both operands intact.
      default: goto general;
    }
    Store<double>(slot, v);
    return slot;
  }
  if (pair == 0x22) {
    const uint32_t a = static_cast<uint32_t>(Load<int32_t>(lp)), b = static_cast<uint32_t>(Load<int32_t>(rp));
    uint32_t v;
    switch (op) {
      case VMOP_ADD: v = a + b; break;
      case VMOP_SUB: v = a - b; break;
      case VMOP_MUL: v = a * b; break;
      case VMOP_AND: v = a & b; break;
      case VMOP_OR: v = a | b; break;
      case VMOP_XOR: v = a ^ b; break;
      default: goto general;
    }
    // The int32 is widened with its sign, so the upper half of the entry is defined as well.
    Store<int64_t>(slot, static_cast<int32_t>(v));
    return slot;
  }
  if (pair == 0x55) {
    const RValue* a = reinterpret_cast<const RValue*>(lp);
    const RValue* b = reinterpret_cast<const RValue*>(rp);
    // The kinds are compared whole, without masking, so a value with extra bits in its kind takes
    // the general path. Two reals own nothing, so overwriting them needs no release.
    if (a->kind == VALUE_REAL && b->kind == VALUE_REAL) {
      double v;
      switch (op) {
        case VMOP_ADD: v = a->val + b->val; break;
        case VMOP_SUB: v = a->val - b->val; break;
        case VMOP_MUL: v = a->val * b->val; break;
        case VMOP_DIV: v = a->val / b->val; break;
        default: goto general;
      }
      RValue* r = RV(slot);
      r->val = v;
      r->flags = 0;
      r->kind = VALUE_REAL;
      return slot;
    }
  }
general : {
  const bool keepStrings = op == VMOP_ADD || op == VMOP_MUL;
  // Copies of the operands: the result slot overlaps them.
  uint8_t right[16], left[16];
  std::memcpy(right, rp, VM_EntryBytes(t1));
  std::memcpy(left, lp, VM_EntryBytes(t2));
  // The slot holds a valid result before anything can raise an error.
  WriteResult(slotType, slot, Result());
  EntryRelease releaseRight{t1, right}, releaseLeft{t2, left};
  // The right operand is read first, so when both are unusable its error is the first to be
  // reported.
  const Operand R = Read(t1, right, keepStrings, op, 1, ctx);
  const Operand L = Read(t2, left, keepStrings, op, 2, ctx);
  Result r;
  // VM_Error may return with the run merely stopped. The operation is skipped then, and the empty
  // result is written.
  if (R.t != R_BAD && L.t != R_BAD && !ctx->stopped) r = Compute(op, L, R, word, ctx);
  WriteResult(slotType, slot, r);
  return slot;
}
}

uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* ctx) {
  const uint32_t t = VM_Type1(word);
  switch (t) {
    case VMT_DOUBLE: Store<double>(sp, -Load<double>(sp)); return sp;
    case VMT_FLOAT: Store<float>(sp, -Load<float>(sp)); return sp;
    case VMT_INT32: case VMT_BOOL:
      // Negated as unsigned, so -2147483648 stays what it is instead of overflowing, then stored
      // over the whole entry with its sign.
      Store<int64_t>(sp, static_cast<int32_t>(0u - static_cast<uint32_t>(Load<int32_t>(sp))));
      return sp;
    case VMT_INT64: Store<int64_t>(sp, static_cast<int64_t>(0 - static_cast<uint64_t>(Load<int64_t>(sp)))); return sp;
    case VMT_VARIABLE: {
      RValue* v = RV(sp);
      switch (RValue_Kind(*v)) {
        case VALUE_REAL: case VALUE_BOOL: v->val = -v->val; return sp;
        case VALUE_INT32: v->v32 = static_cast<int32_t>(0u - static_cast<uint32_t>(v->v32)); return sp;
        case VALUE_INT64: v->v64 = static_cast<int64_t>(0 - static_cast<uint64_t>(v->v64)); return sp;
        case VALUE_STRING: {
          bool failed = false;
          // The text belongs to the value being replaced, so it is parsed before the value is
          // freed; on failure the value is left as it was.
          const double d = String_ToReal(RValue_StringText(v), true, &failed);
          if (failed) {
            VM_Error(ctx, "DoNeg :: Execution Engine - Cannot operate on string type");
            return sp;
          }
          RValue_Free(v);
          v->val = -d;
          v->flags = 0;
          v->kind = VALUE_REAL;
          return sp;
        }
        case VALUE_ARRAY: VM_Error(ctx, "DoNeg :1: illegal array use"); return sp;
        case VALUE_PTR: VM_Error(ctx, "DoNeg :1: illegal pointer use"); return sp;
        case VALUE_UNDEFINED: VM_Error(ctx, "DoNeg :1: undefined value"); return sp;
        case VALUE_REF: VM_Error(ctx, "DoNeg :1: illegal reference use"); return sp;
        default: VM_Error(ctx, "DoNeg :1: Malformed variable"); return sp;
      }
    }
    case VMT_STRING: {  // types above 6 leave the stack untouched
      RefCountedString* s = Load<RefCountedString*>(sp);
      bool failed = false;
      // The text is copied because the release on the next line may free the record before it is
      // parsed.
      const std::string text = RefCountedString_Text(s);
      RefCountedString_Release(s);
      // The 8-byte string entry becomes a 16-byte variable, so the stack grows by 8. The handler
      // thus changes the type of the entry, not just its content.
      sp -= 8;
      RValue* v = RV(sp);
      // The new entry is made a valid 0.0 before the parse, which can raise an error while this
      // entry is on top of the stack.
      RValue_FromReal(v, 0.0);
      v->flags = 0;
      const double d = String_ToReal(text.c_str(), true, &failed);
      v->val = failed ? 0.0 : -d;
      v->flags = 0;
      v->kind = VALUE_REAL;
      if (failed) VM_Error(ctx, "DoNeg :: Execution Engine - Cannot operate on string type");
      return sp;
    }
    default: return sp;
  }
}

uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* ctx) {
  const uint32_t t = VM_Type1(word);
  switch (t) {
    // Bitwise on the converted integer: 5.7 becomes 5, and ~5 gives -6.0.
    case VMT_DOUBLE: Store<double>(sp, static_cast<double>(~Real_TruncInt64(Load<double>(sp)))); return sp;
    case VMT_FLOAT: Store<float>(sp, static_cast<float>(~Real_TruncInt32(Load<float>(sp)))); return sp;
    case VMT_INT32: Store<int64_t>(sp, ~Load<int32_t>(sp)); return sp;
    case VMT_INT64: Store<int64_t>(sp, ~Load<int64_t>(sp)); return sp;
    // The one logical case: a declared bool flips between 0 and 1, where the number types are
    // inverted bit by bit.
    case VMT_BOOL: Store<int64_t>(sp, Load<int32_t>(sp) == 0 ? 1 : 0); return sp;
    case VMT_VARIABLE: {
      RValue* v = RV(sp);
      switch (RValue_Kind(*v)) {
        case VALUE_REAL: case VALUE_BOOL:
          // A bool in a variable takes the bitwise route as well and turns into a real: 1.0 gives
          // ~1, so -2.0.
          v->val = static_cast<double>(~Real_TruncInt64(v->val));
          v->kind = VALUE_REAL;
          return sp;
        case VALUE_INT32: v->v32 = ~v->v32; return sp;
        case VALUE_INT64: v->v64 = ~v->v64; return sp;
        case VALUE_STRING: {
          bool failed = false;
          const double d = String_ToReal(RValue_StringText(v), true, &failed);
          if (failed) {
            VM_Error(ctx, "DoNot :: Execution Engine - Cannot operate on string type");
            return sp;
          }
          RValue_Free(v);
          v->val = static_cast<double>(~Real_TruncInt64(d));
          v->flags = 0;
          v->kind = VALUE_REAL;
          return sp;
        }
        case VALUE_ARRAY: VM_Error(ctx, "DoNot :: illegal array use"); return sp;
        default: VM_Error(ctx, "DoNot :: Malformed variable"); return sp;
      }
    }
    case VMT_STRING: {  // types above 6 leave the stack untouched
      RefCountedString* s = Load<RefCountedString*>(sp);
      bool failed = false;
      // Same order as in DoNeg: copy the text, release the record, make the grown entry valid, and
      // parse last.
      const std::string text = RefCountedString_Text(s);
      RefCountedString_Release(s);
      sp -= 8;
      RValue* v = RV(sp);
      RValue_FromReal(v, 0.0);
      v->flags = 0;
      const double d = String_ToReal(text.c_str(), true, &failed);
      v->val = failed ? 0.0 : static_cast<double>(~Real_TruncInt64(d));
      v->flags = 0;
      v->kind = VALUE_REAL;
      if (failed) VM_Error(ctx, "DoNot :: Execution Engine - Cannot operate on string type");
      return sp;
    }
    default: return sp;
  }
}

// ---------------------------------------------------------------- conversions

uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* ctx) {
  // Works in two steps: the source is reduced to a plain type in kind, with its value in d, l or
  // s, and that type and the target then choose the conversion.
  uint32_t from = VM_Type1(word);
  const uint32_t to = VM_Type2(word);
  if (from == VMT_DOUBLE && to == VMT_VARIABLE) {
    // A number constant becoming a variable: the most frequent conversion.
    const double d = Load<double>(sp);
    // The entry grows from 8 to 16 bytes and overlaps the old one, so the double had to be read
    // before.
    RValue* v = RV(sp - 8);
    v->val = d;
    v->flags = 0;
    v->kind = VALUE_REAL;
    return sp - 8;
  }
  uint8_t entry[16];
  std::memcpy(entry, sp, VM_EntryBytes(from));
  uint8_t* end = sp + VM_EntryBytes(from);
  // The upper end stays fixed: an int32 entry at 0 to 8 becomes a variable at -8 to 8, and a
  // variable at 0 to 16 becomes a double at 8 to 16.
  uint8_t* slot = end - VM_EntryBytes(to);
  // Resolve a variable source to a plain type.
  double d = 0;
  int64_t l = 0;
  RefCountedString* s = nullptr;
  uint32_t kind = from;
  bool ownsString = false;
  switch (from) {
    case VMT_DOUBLE: d = Load<double>(entry); break;
    case VMT_FLOAT: d = Load<float>(entry); kind = VMT_FLOAT; break;
    case VMT_INT32: case VMT_IMMEDIATE: l = Load<int32_t>(entry); kind = VMT_INT32; break;
    case VMT_INT64: l = Load<int64_t>(entry); break;
    case VMT_BOOL: l = Load<int32_t>(entry) != 0; break;
    case VMT_STRING: case VMT_DEBUG_STRING: s = Load<RefCountedString*>(entry); kind = VMT_STRING; ownsString = true; break;
    case VMT_VARIABLE: {
      RValue* v = RV(entry);
      switch (RValue_Kind(*v)) {
        case VALUE_REAL: d = v->val; kind = VMT_DOUBLE; break;
        case VALUE_BOOL: d = v->val; kind = to == VMT_VARIABLE ? VMT_VARIABLE : VMT_DOUBLE; break;
        case VALUE_STRING: s = v->pRefString; kind = VMT_STRING; ownsString = true; break;
        case VALUE_PTR: case VALUE_OBJECT: case VALUE_INT64: l = v->v64; kind = VMT_INT64; break;
        case VALUE_INT32: case VALUE_REF: l = v->v32; kind = VMT_INT32; break;
        case VALUE_UNDEFINED: case VALUE_NULL:
          // Testing an undefined value as a condition is allowed and gives false; the other
          // targets report an error.
          if (to == VMT_BOOL) {
            l = 0;
            kind = VMT_BOOL;
          } else {
            VM_Error(ctx, "DoConv :1: illegal undefined/null use");
            kind = 0xFF;
          }
          break;
        case VALUE_ARRAY: VM_Error(ctx, "DoConv :1: illegal array use"); kind = 0xFF; break;
        case VALUE_UNSET: VM_Error(ctx, "DoConv :1: Could not find variable"); kind = 0xFF; break;
        default: VM_Error(ctx, "DoConv :1: Malformed variable"); kind = 0xFF; break;
      }
      // The bits move as they are, so a string keeps its reference without counting. Pointers and
      // objects are held back: they go on and end as an int64 value with the raw v64.
      if (to == VMT_VARIABLE && kind != 0xFF && RValue_Kind(*v) != VALUE_PTR && RValue_Kind(*v) != VALUE_OBJECT) {
        // A variable stays what it is.
        std::memcpy(slot, entry, 16);
        return slot;
      }
      // The number was already taken out. A string is left alone here, since its record is still
      // to be parsed and is released by the string case below.
      if (kind != VMT_STRING && kind != 0xFF) RValue_Free(v);
      break;
    }
    default: kind = 0xFF; break;
  }
  if (kind == 0xFF) {
    // After an error the target entry still gets a valid empty result, so that later code can
    // release it.
    WriteResult(to, slot, Result());
    return slot;
  }
  char text[64];
  bool failed = false;
  auto newText = [&](const char* t) { return VM_NewString(t); };
  Result r;
  switch (kind) {
    case VMT_DOUBLE: case VMT_FLOAT:
      switch (to) {
        case VMT_DOUBLE: case VMT_VARIABLE: r.t = R_DOUBLE; r.d = d; break;
        // Result has no float type, so float targets are written here directly, with the unused
        // half of the entry cleared.
        case VMT_FLOAT: Store<uint64_t>(slot, 0); Store<float>(slot, static_cast<float>(d)); return slot;
        case VMT_INT32: r.t = R_INT32; r.l = Real_TruncInt32(d); break;
        case VMT_INT64: r.t = R_INT64; r.l = Real_TruncInt64(d); break;
        // Reals become true above 0.5, while the integer sources below use "greater than 0";
        // negative numbers are false in both.
        case VMT_BOOL: r.t = R_BOOL; r.l = d > 0.5; break;
        // "%g" keeps six significant digits: 1234567.0 becomes "1.23457e+06".
        case VMT_STRING: std::snprintf(text, sizeof text, "%g", d); r.t = R_STRING; r.s = newText(text); break;
      }
      break;
    case VMT_INT32:
      switch (to) {
        // An int32 becomes a real in a variable, the same as VM_ConvIntToVariable does, while an
        // int64 keeps its integer kind.
        case VMT_DOUBLE: case VMT_VARIABLE: r.t = R_DOUBLE; r.d = static_cast<double>(l); break;
        case VMT_FLOAT: Store<uint64_t>(slot, 0); Store<float>(slot, static_cast<float>(l)); return slot;
        case VMT_INT32: r.t = R_INT32; r.l = l; break;
        case VMT_INT64: r.t = R_INT64; r.l = l; break;
        case VMT_BOOL: r.t = R_BOOL; r.l = l > 0; break;
        case VMT_STRING: std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(l)); r.t = R_STRING; r.s = newText(text); break;
      }
      break;
    case VMT_INT64:
      switch (to) {
        case VMT_DOUBLE: r.t = R_DOUBLE; r.d = static_cast<double>(l); break;
        case VMT_VARIABLE: r.t = R_INT64; r.l = l; break;
        case VMT_FLOAT: Store<uint64_t>(slot, 0); Store<float>(slot, static_cast<float>(l)); return slot;
        case VMT_INT32: r.t = R_INT32; r.l = static_cast<int32_t>(l); break;
        case VMT_INT64: r.t = R_INT64; r.l = l; break;
        case VMT_BOOL: r.t = R_BOOL; r.l = l > 0; break;
        case VMT_STRING: std::snprintf(text, sizeof text, "%lld", static_cast<long long>(l)); r.t = R_STRING; r.s = newText(text); break;
      }
      break;
    case VMT_BOOL:
      switch (to) {
        case VMT_DOUBLE: r.t = R_DOUBLE; r.d = l ? 1.0 : 0.0; break;
        case VMT_VARIABLE: r.t = R_BOOL; r.l = l; break;
        case VMT_FLOAT: Store<uint64_t>(slot, 0); Store<float>(slot, l ? 1.0f : 0.0f); return slot;
        case VMT_INT32: case VMT_BOOL: r.t = R_INT32; r.l = l ? 1 : 0; break;
        case VMT_INT64: r.t = R_INT64; r.l = l ? 1 : 0; break;
        case VMT_STRING: r.t = R_STRING; r.s = newText(l ? "true" : "false"); break;
      }
      break;
    case VMT_STRING: {
      const char* t = RefCountedString_Text(s);
      // The source's reference is released however the parse ends (a failed
      // parse raises a script error); the result slot is valid before it.
      struct StringRelease {
        RefCountedString** s;
        bool* owns;
        ~StringRelease() {
          // The flag is read when the destructor runs, so the case that moves the reference into
          // the result can cancel the release by clearing it.
          if (*owns) RefCountedString_Release(*s);
          *owns = false;
        }
      } release{&s, &ownsString};
      if (to != VMT_VARIABLE && to != VMT_STRING) WriteResult(to, slot, Result());
      switch (to) {
        case VMT_DOUBLE: r.t = R_DOUBLE; r.d = String_ToReal(t, true, &failed); break;
        case VMT_FLOAT: {
          const double v = String_ToReal(t, true, &failed);
          Store<uint64_t>(slot, 0);
          Store<float>(slot, static_cast<float>(v));
          return slot;
        }
        // Parsed with 64 bits and then cut to the low 32: a parsed 4294967297 becomes 1.
        case VMT_INT32: r.t = R_INT32; r.l = static_cast<int32_t>(String_ToInt64(t, true, &failed)); break;
        case VMT_INT64: r.t = R_INT64; r.l = String_ToInt64(t, true, &failed); break;
        case VMT_BOOL: r.t = R_BOOL; r.l = String_ToBool(t, true, &failed); break;
        case VMT_VARIABLE: case VMT_STRING:
          // The reference moves into the target.
          if (s == nullptr) s = VM_NewString("");
          r.t = R_STRING;
          r.s = s;
          ownsString = false;
          break;
      }
      break;
    }
    case VMT_VARIABLE:  // a bool variable converted to a variable
      r.t = R_BOOL;
      r.l = d > 0.5;
      break;
  }
  WriteResult(to, slot, r);
  return slot;
}

// Does what DoConv does for an int32 and a variable target, without the type switches. It cannot
// fail. The integer is read first because the 16-byte value written from sp - 8 covers it.
uint8_t* VM_ConvIntToVariable(uint32_t, uint8_t* sp, const uint8_t*, VMContext*) {
  const int32_t i = Load<int32_t>(sp);
  RValue* v = RV(sp - 8);
  v->val = static_cast<double>(i);
  v->flags = 0;
  v->kind = VALUE_REAL;
  return sp - 8;
}

// ---------------------------------------------------------------- comparisons

namespace {
enum : uint8_t { C_NUM, C_STR, C_PTR, C_UNDEF, C_BAD };
// c chooses the kind of comparison. Numbers use d for a double or a float (numType 1) and l for
// the rest; s points into a record it does not own, so the entry copy must stay alive until the
// comparison is done.
struct CmpOperand {
  uint8_t c = C_BAD;
  uint8_t numType = R_DOUBLE;  // for C_NUM: R_DOUBLE, R_INT32, R_INT64, R_BOOL
  double d = 0;
  int64_t l = 0;
  const char* s = nullptr;
  bool isArray = false;
};

CmpOperand ReadCmp(uint32_t type, const uint8_t* p, int which, VMContext* ctx) {
  CmpOperand o;
  switch (type) {
    case VMT_DOUBLE: o.c = C_NUM; o.d = Load<double>(p); return o;
    // A float takes part as the number it holds, as a double does: kept apart
    // from the numbers, a float would compare unequal to every number, itself
    // included.
    case VMT_FLOAT: o.c = C_NUM; o.numType = 1; o.d = Load<float>(p); return o;
    case VMT_INT32: case VMT_IMMEDIATE: o.c = C_NUM; o.numType = R_INT32; o.l = Load<int32_t>(p); return o;
    case VMT_INT64: o.c = C_NUM; o.numType = R_INT64; o.l = Load<int64_t>(p); return o;
    case VMT_BOOL: o.c = C_NUM; o.numType = R_BOOL; o.l = Load<int32_t>(p) != 0; return o;
    case VMT_STRING: case VMT_DEBUG_STRING: o.c = C_STR; o.s = RefCountedString_Text(Load<RefCountedString*>(p)); return o;
    case VMT_VARIABLE: {
      const RValue* v = reinterpret_cast<const RValue*>(p);
      switch (RValue_Kind(*v)) {
        case VALUE_REAL: case VALUE_BOOL: o.c = C_NUM; o.d = v->val; return o;
        case VALUE_STRING: o.c = C_STR; o.s = RValue_StringText(v); return o;
        case VALUE_INT32: case VALUE_REF: o.c = C_NUM; o.numType = R_INT32; o.l = v->v32; return o;
        case VALUE_INT64: o.c = C_NUM; o.numType = R_INT64; o.l = v->v64; return o;
        case VALUE_ARRAY: case VALUE_PTR: case VALUE_OBJECT:
          o.c = C_PTR;
          // Arrays, pointers and objects are compared by their address, not by their contents. The
          // array flag is kept apart because ordering an array can be an error.
          o.l = v->v64;
          o.isArray = RValue_Kind(*v) == VALUE_ARRAY;
          return o;
        case VALUE_UNDEFINED: o.c = C_UNDEF; return o;
        // The operand stays C_BAD, on which DoSet gives up and leaves the result false.
        default: VM_Error(ctx, "DoSet :%d: Malformed variable", which); return o;
      }
    }
    default: return o;
  }
}

// The kinds are 1 less, 2 less or equal, 3 equal, 4 not equal, 5 greater or equal, 6 greater.
// Differences within the epsilon count as equal: with 0.001, a difference of 0.0005 satisfies 2, 3
// and 5, but not 1, 4 or 6.
bool CompareDiff(int kind, double d) {
  const double e = g_MathEpsilon;
  switch (kind) {
    case 1: return d < -e;
    case 2: return d <= e;
    case 3: return d >= -e && d <= e;
    // Written as the negation of kind 3, so the two stay opposites even for a NaN difference.
    case 4: return !(d >= -e && d <= e);
    case 5: return d >= -e;
    case 6: return d > e;
    default: return false;
  }
}

bool CompareNumbers(int kind, const CmpOperand& L, const CmpOperand& R) {
  const bool dl = L.numType == R_DOUBLE || L.numType == 1, dr = R.numType == R_DOUBLE || R.numType == 1;
  double d;
  if (dl || dr) {
    const double a = dl ? L.d : static_cast<double>(L.l), b = dr ? R.d : static_cast<double>(R.l);
    if (std::isnan(a) || std::isnan(b)) {
      if (std::isnan(a) && std::isnan(b)) {
        // Two NaNs are given a difference just beyond the epsilon, so they compare as not equal
        // and as greater.
        d = 2 * g_MathEpsilon;
      } else {
        // With one NaN, each kind of comparison is false, kind 4 included.
        return false;
      }
    } else if (std::isinf(a) && std::isinf(b) && a == b) {
      // Subtracting equal infinities would give NaN, and an infinity would then differ from
      // itself.
      d = 0;
    } else {
      d = a - b;
    }
  } else {
    d = static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(L.l) - static_cast<uint64_t>(R.l)));
  }
  return CompareDiff(kind, d);
}

// A string compared with a number: parsed by the number's type.
bool StringAgainstNumber(int kind, const char* text, CmpOperand num, bool stringLeft) {
  CmpOperand parsed;
  parsed.c = C_NUM;
  bool failed = false;
  // Equality tests on unreadable text do not raise: "abc" == 3 is false and "abc" != 3 is true.
  // The ordering kinds have no sensible answer and raise the parse error.
  const bool quiet = kind == 3 || kind == 4;
  if (num.numType == R_DOUBLE || num.numType == 1) {
    parsed.d = String_ToReal(text, !quiet, &failed);
  } else if (num.numType == R_BOOL) {
    parsed.numType = R_BOOL;
    parsed.l = String_ToBool(text, !quiet, &failed);
  } else {
    // Parsed as int64 also against an int32, so a large number in the text is not cut down to a
    // false match.
    parsed.numType = R_INT64;
    parsed.l = String_ToInt64(text, !quiet, &failed);
  }
  if (failed && quiet) return kind == 4;
  // The sides keep their order, as the less and greater kinds depend on it.
  return stringLeft ? CompareNumbers(kind, parsed, num) : CompareNumbers(kind, num, parsed);
}
}  // namespace

uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* ctx) {
  const uint32_t t1 = VM_Type1(word), t2 = VM_Type2(word);
  // The comparison is held in bits 8 to 11 of the instruction.
  const int kind = static_cast<int>((word >> 8) & 0xF);
  uint8_t* rp = sp;
  uint8_t* lp = sp + VM_EntryBytes(t1);
  uint8_t* end = lp + VM_EntryBytes(t2);
  bool result = false;
  if (t1 == VMT_VARIABLE && t2 == VMT_VARIABLE) {
    // Two numbers: the common case of loops.
    const RValue* a = reinterpret_cast<const RValue*>(lp);
    const RValue* b = reinterpret_cast<const RValue*>(rp);
    if (a->kind == VALUE_REAL && b->kind == VALUE_REAL) {
      const double d = a->val - b->val;
      // A finite difference means both values were finite. Infinities and NaN fall through to the
      // general path, where CompareNumbers treats them apart.
      if (std::isfinite(d)) {
        // Two variables take 32 bytes and the bool 8, so the result goes to sp + 24, inside the
        // left operand, after both values were read.
        uint8_t* slot = end - 8;
        Store<int64_t>(slot, CompareDiff(kind, d) ? 1 : 0);
        return slot;
      }
    }
  }
  if (t1 == VMT_DOUBLE && t2 == VMT_DOUBLE) {
    result = CompareDiff(kind, Load<double>(lp) - Load<double>(rp));
    // Testing the left side for infinity is enough: a finite number minus an infinity already has
    // the right sign, and equal infinities include the left one.
    if (std::isnan(Load<double>(lp)) || std::isnan(Load<double>(rp)) || std::isinf(Load<double>(lp))) {
      CmpOperand a, b;
      a.c = b.c = C_NUM;
      a.d = Load<double>(lp);
      b.d = Load<double>(rp);
      result = CompareNumbers(kind, a, b);
    }
  } else if (t1 == VMT_INT32 && t2 == VMT_INT32) {
    // Widened before subtracting: 2147483647 - (-1) is 2147483648, which an int32 could not hold.
    result = CompareDiff(kind, static_cast<double>(static_cast<int64_t>(Load<int32_t>(lp)) - Load<int32_t>(rp)));
  } else {
    uint8_t right[16], left[16];
    std::memcpy(right, rp, VM_EntryBytes(t1));
    std::memcpy(left, lp, VM_EntryBytes(t2));
    // The slot is a valid false before reading an operand can raise an error.
    Store<int64_t>(end - 8, 0);
    EntryRelease releaseRight{t1, right}, releaseLeft{t2, left};
    const CmpOperand R = ReadCmp(t1, right, 1, ctx);
    const CmpOperand L = ReadCmp(t2, left, 2, ctx);
    bool done = ctx->stopped || R.c == C_BAD || L.c == C_BAD;
    // Ordering an array works against another array or undefined; against anything else it is an
    // error. Equality is exempt and simply finds the two different.
    if (!done && (L.isArray || R.isArray) && kind != 3 && kind != 4 && !((L.isArray || L.c == C_UNDEF) && (R.isArray || R.c == C_UNDEF))) {
      VM_Error(ctx, "illegal array use");
      done = true;
    }
    if (!done) {
      if (L.c == C_NUM && R.c == C_NUM) {
        result = CompareNumbers(kind, L, R);
      } else if (L.c == C_STR && R.c == C_NUM) {
        result = StringAgainstNumber(kind, L.s, R, true);
      } else if (L.c == C_NUM && R.c == C_STR) {
        result = StringAgainstNumber(kind, R.s, L, false);
      } else if (L.c == C_STR && R.c == C_STR) {
        // Compared byte by byte and with case: "B" sorts before "a", as 66 is less than 97.
        const int c = std::strcmp(L.s, R.s);
        switch (kind) {
          case 1: result = c < 0; break;
          case 2: result = c <= 0; break;
          case 3: result = c == 0; break;
          case 4: result = c != 0; break;
          case 5: result = c >= 0; break;
          case 6: result = c > 0; break;
        }
      } else if (L.c == C_PTR && R.c == C_PTR) {
        const int64_t a = L.l, b = R.l;
        switch (kind) {
          case 1: result = a < b; break;
          case 2: result = a <= b; break;
          case 3: result = a == b; break;
          case 4: result = a != b; break;
          case 5: result = a >= b; break;
          case 6: result = a > b; break;
        }
      } else if (L.c == C_UNDEF && R.c == C_UNDEF) {
        // Undefined equals itself, so the three kinds that include equality are true.
        result = kind == 2 || kind == 3 || kind == 5;
      } else {
        // What remains are unlike classes, such as undefined with a number or a pointer with a
        // string: these are "not equal", and the other kinds are false without an error.
        result = kind == 4;
      }
    }
  }
  uint8_t* slot = end - 8;
  Store<int64_t>(slot, result ? 1 : 0);
  return slot;
}
