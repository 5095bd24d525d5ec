// What the interpreter's source files share: the handlers, the frame and call
// routines and the entry conversions.
#pragma once

#include <cstdint>
#include <cstring>

#include "DU_Vodire/Files/Code/Code_VM.h"

struct CScript;
struct RefCountedString;

// The inline forms of the dispatch loop (VM_FastOpFor).
enum VMFastOp : uint8_t {
  VMF_NONE = 0,
  VMF_PUSHI,          // pushi
  VMF_PUSH_I32,       // push.i
  VMF_PUSH_DOUBLE,    // push.d
  VMF_CONV_I_V,       // conv.i.v
  VMF_CONV_D_V,       // conv.d.v
  VMF_CONV_V_I,       // conv.v.i of a number
  VMF_PUSH_LOCAL,     // push.l of a set local
  VMF_POP_LOCAL,      // pop.v.v into a local, neither value counted
  VMF_PUSH_ARGUMENT,  // push.v of an argument of the running call
  VMF_ARITH_V_V,      // add, sub, mul, div of two numbers
  VMF_CMP_V_V,        // comparison of two finite-difference numbers
  VMF_BRANCH,
  VMF_BRANCH_TRUE,
  VMF_BRANCH_FALSE,
  VMF_PUSH_LOCAL_ELEMENT,  // push.v of a plain element of a local array
  // Two instructions in one (VM_FuseFastOps).
  VMF_PUSHK_IMM_V,       // pushi, conv.i.v
  VMF_PUSHK_I32_V,       // push.i, conv.i.v
  VMF_PUSHK_D_V,         // push.d, conv.d.v
  VMF_CMP_BRANCH_TRUE,   // a comparison of two numbers, bt
  VMF_CMP_BRANCH_FALSE,  // a comparison of two numbers, bf
  VMF_ARITH_POP_LOCAL,   // add, sub, mul, div of two numbers, the result stored into a local
  VMF_POP_LOCAL_ELEMENT,  // pop.v.v of a number into an element of a local array (or one past its end)
  VMF_LOCAL_INDEX_READ,   // pushl, conv.v.i of a number, then an element of a local array read
  VMF_LOCAL_INDEX_WRITE,  // pushl, conv.v.i of a number, then an element of a local array written
  VMF_CALL_SCRIPT,       // call of a script by its id (the handler, called directly)
  VMF_RET_VARIABLE,      // ret.v from a called script with nothing below its result
  VMF_STORE_AT_LOCAL_INDEX,  // pushl v, pushl i, conv.v.i, pop.v.v local.a[]
  VMF_ACC_ELEMENT_POP,       // pushl t, pushl i, conv.v.i, push.v local.a[], an operator into a local
  VMF_END,                   // the end of the code (the entry after the last instruction)
  // A local or an argument, then a local or a constant, and the operator on
  // them, in one: VMF_SRC2 + 8 * kind (VMSrc2Kind) + shape (VM_Src2Shape), a
  // form for each, so that none decodes its operands' instructions.
  VMF_SRC2,
  VMF_COUNT = VMF_SRC2 + 40
};

// What follows the two operands of a VMF_SRC2 form.
enum VMSrc2Kind : uint8_t {
  VMS2_ARITH,         // add, sub, mul, div
  VMS2_ARITH_POP,     // add, sub, mul, div, the result stored into a local
  VMS2_BRANCH_TRUE,   // a comparison, bt
  VMS2_BRANCH_FALSE,  // a comparison, bf
  // A local pushed before the two operands, an operator on the two and one on
  // the local and that result, stored into a local (t = t op (x op y)).
  VMS2_ACC,
};
// The shape of the operands: the first a local (0) or an argument (1); the
// second a local (0), pushi (1), push.i (2) or push.d (3) made a variable.
constexpr uint8_t VM_Src2Shape(bool argument, uint8_t second) { return static_cast<uint8_t>((argument ? 4 : 0) + second); }

namespace vm {
void FreeLocals(ZRObjectBase* locals);
void Stop(VMContext* ctx);
uint8_t* EnsureStack(uint8_t* sp, VMContext* ctx, uint32_t need);
uint8_t* PushUndefined(uint8_t* sp);
void ReleaseArguments(RValue* args, uint32_t count);

template <class T>
inline T Load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
inline void Store(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}
inline RValue* RV(uint8_t* p) { return reinterpret_cast<RValue*>(p); }
// Copies a value with the reference its kind needs; plain kinds bit for bit.
inline void CopyValue(RValue* dst, const RValue* src) {
  if (!RValue_IsCountedKind(src->kind & KIND_MASK) && (src->kind & KIND_MASK) != VALUE_PTR) {
    *dst = *src;
    return;
  }
  RValue_Copy(dst, src);
}
}  // namespace vm

// Pushes a frame for a bytecode script call (the arguments are the n variables
// at sp) and switches the run to it; returns the callee's stack pointer.
uint8_t* VM_CallScript(CScript* script, int32_t n, uint8_t* sp, VMContext* ctx, ZRObjectBase* locals);
uint8_t* VM_PopFrame(uint8_t* sp, VMContext* ctx);
void VM_Jump(VMContext* ctx, uint32_t word);

// A stack entry of a type as a value (a string entry's reference moves into it).
void VM_EntryToValue(uint32_t type, const uint8_t* entry, RValue* out);
// A new string record with a copy of the text (count 1).
RefCountedString* VM_NewString(const char* text);
RefCountedString* VM_NewStringRecord();

// Handlers.
uint8_t* DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoPushLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoPushGlobal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoPushBuiltin(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoPushImmediate(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoPop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoBinary(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoBranch(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoBranchTrue(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoBranchFalse(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoExit(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* VM_PopToLocal(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* VM_ConvIntToVariable(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* VM_CallBuiltinDirect(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
uint8_t* VM_CallScriptDirect(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* ctx);
