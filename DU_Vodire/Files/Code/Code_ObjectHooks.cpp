#include "DU_Vodire/Files/Code/Code_ObjectHooks.h"

#include "DU_Vodire/Platform/GC.h"

CodeObjectHooks g_CodeObjectHooks = {};

int32_t CodeObject_Kind(const ZRObjectBase* obj) { return obj == nullptr ? -1 : GCSeam_ObjectKind(obj); }

const char* CodeObject_ClassName(const ZRObjectBase* obj) {
  if (obj == nullptr || g_CodeObjectHooks.className == nullptr) return "";
  const char* name = g_CodeObjectHooks.className(obj);
  return name != nullptr ? name : "";
}

bool CodeObject_IsFunctionObject(const ZRObjectBase* obj) { return CodeObject_Kind(obj) == CODE_OBJECT_KIND_FUNCTION; }

bool CodeObject_IsCallable(const RValue* value) {
  if (g_CodeObjectHooks.isCallable != nullptr) return g_CodeObjectHooks.isCallable(value);
  return value->kind == VALUE_OBJECT && CodeObject_IsFunctionObject(value->pObj);
}
