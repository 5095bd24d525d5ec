// What the layer effects' constructors use beyond the game helpers: the struct
// being made (self) as a value, the prologue that only `new` may pass with the
// constructor's static struct, and methods bound to the struct.
#pragma once

#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "game/link/Kvl.h"

namespace kvl::effect {

inline ZRObjectBase* SelfObject() { return reinterpret_cast<ZRObjectBase*>(Self()); }

// The constructor's prologue: a direct call is the runtime's error; the new
// struct takes the constructor's static struct as its prototype, which is
// returned (undefined when the script table does not know the constructor).
inline Value Prologue(ScriptFn constructor) {
  CScript* script = Script_FindByFunction(reinterpret_cast<const void*>(constructor));
  ZRObjectBase* statics = script != nullptr ? script->m_staticStruct : nullptr;
  ZRKVL_CheckConstructorCall(SelfObject(), statics);
  Value out;
  if (statics != nullptr) {
    RValue_FromObject(&out.v, statics);
    out.v.flags = 0;
  }
  return out;
}

// Whether the struct in `target` has the member itself (statics are set once per
// run: the first construction finds them missing).
inline bool HasOwn(const Value& target, const LinkSymbol& member) {
  const ZRObjectBase* o = RValue_ObjectOf(target.get());
  const RValue* cell = o != nullptr ? o->FindMemberInMap(member.id) : nullptr;
  return cell != nullptr && RValue_Kind(*cell) != VALUE_UNSET;
}

// A method of the struct being made: self is the struct whoever calls it.
inline Value BoundMethod(ScriptFn script) {
  Value out;
  ZRKVL_MakeMethod(&out.v, script, SelfObject());
  return out;
}

}  // namespace kvl::effect
