// Helpers of the game's compiled code (see Kvl.h).
#include "game/link/Kvl.h"

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Win32/FatalError.h"

namespace kvl {

namespace {

constexpr int kMaxArgs = 16;

// The argument pointers of a call; the callee may not keep them. A call with
// more arguments than the list holds is a fault of the game's code: it stops
// the game rather than calling with some arguments missing.
struct ArgList {
  RValue* pointers[kMaxArgs] = {};
  int count = 0;
  explicit ArgList(std::initializer_list<const RValue*> args) {
    if (args.size() > static_cast<size_t>(kMaxArgs))
      FatalError_Report("Compiled game code called a function with more than 16 arguments", true);
    for (const RValue* a : args)
      if (count < kMaxArgs) pointers[count++] = const_cast<RValue*>(a);
  }
};

}  // namespace

Value Real(double d) {
  Value r;
  RValue_FromReal(&r.v, d);
  return r;
}

Value Text(const char* text) {
  Value r;
  RValue_SetStringCopy(&r.v, text != nullptr ? text : "");
  return r;
}

Value Text(const std::string& text) { return Text(text.c_str()); }

Value Bool(bool b) {
  Value r;
  RValue_FromBool(&r.v, b ? 1 : 0);
  return r;
}

double ToReal(const RValue& v) {
  if (RValue_Kind(v) == VALUE_STRING) {
    double d = 0;
    const char* text = RValue_StringText(&v);
    return text != nullptr && String_ParseReal(text, &d) ? d : 0;
  }
  if (!RValue_IsNumericKind(RValue_Kind(v))) return 0;
  return RValue_ToReal(&v);
}

std::string ToText(const RValue& v) {
  if (RValue_Kind(v) != VALUE_STRING || RValue_StringText(&v) == nullptr) return "";
  return RValue_StringText(&v);
}

int32_t ToInstanceId(const RValue& v) {
  if (RValue_Kind(v) == VALUE_REF) return static_cast<int32_t>(static_cast<uint32_t>(v.v64 & 0xFFFFFFFFu));
  if (RValue_IsNumericKind(RValue_Kind(v))) return static_cast<int32_t>(RValue_ToReal(&v));
  return -4;
}

Value Call(CInstance* self, const LinkSymbol& f, std::initializer_list<const RValue*> args) {
  ArgList list(args);
  Value r;
  if (f.id >= FUNCTION_EXTENSION_BASE) {
    ZRKVL_CallExtension(self, self, &r.v, list.count, f.id, list.pointers);
  } else if (f.id >= FUNCTION_SCRIPT_BASE) {
    RValue callee;
    RValue_FromReal(&callee, f.id);
    ZRKVL_CallMethod(self, self, &r.v, list.count, &callee, list.pointers);
  } else {
    ZRKVL_CallBuiltin(self, self, &r.v, list.count, f.id, list.pointers);
  }
  return r;
}

Value CallValue(CInstance* self, const RValue& callee, std::initializer_list<const RValue*> args) {
  ArgList list(args);
  Value r;
  ZRKVL_CallMethod(self, self, &r.v, list.count, &callee, list.pointers);
  return r;
}

Value CallScript(CInstance* self, RValue& (*script)(CInstance*, CInstance*, RValue&, int, RValue**),
                 std::initializer_list<const RValue*> args) {
  ArgList list(args);
  Value r;
  script(self, self, r.v, list.count, list.pointers);
  return r;
}

Value Global(const LinkSymbol& v, int32_t index) {
  Value r;
  Variable_GetGlobal(v.id, index, &r.v, false, false);
  return r;
}

void SetGlobal(const LinkSymbol& v, const RValue& value, int32_t index) { Variable_SetGlobal(v.id, index, &value); }

void SetGlobal(const LinkSymbol& v, double d, int32_t index) {
  Value value = Real(d);
  Variable_SetGlobal(v.id, index, &value.v);
}

Value Method(RValue& (*script)(CInstance*, CInstance*, RValue&, int, RValue**)) {
  Value method;
  ZRKVL_MakeMethod(&method.v, script, nullptr);
  return method;
}

void BindGlobalScript(const LinkSymbol& v, RValue& (*script)(CInstance*, CInstance*, RValue&, int, RValue**)) {
  SetGlobal(v, Method(script).v);
}

Value Own(CInstance* self, const LinkSymbol& v) {
  Value r;
  Variable_GetFromObject(reinterpret_cast<ZRObjectBase*>(self), v.id, VARIABLE_NO_INDEX, &r.v, false, false);
  return r;
}

void SetOwn(CInstance* self, const LinkSymbol& v, const RValue& value) {
  Variable_SetOnObject(reinterpret_cast<ZRObjectBase*>(self), v.id, VARIABLE_NO_INDEX, &value);
}

int32_t InstanceId(CInstance* self) { return self != nullptr ? self->m_id : -1; }

const RValue* Arg(int argc, RValue** args, int i) {
  static RValue undefined = [] {
    RValue u;
    RValue_SetUndefined(&u);
    return u;
  }();
  return i < argc && args != nullptr && args[i] != nullptr ? args[i] : &undefined;
}

RValue& Return(RValue& result, const RValue& value) {
  RValue_AssignCopy(&result, &value);
  return result;
}

}  // namespace kvl
