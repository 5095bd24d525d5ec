// path_start and path_end: an instance starts or stops following a path.
#include "DU_Vodire/Files/Function/Function_Path.h"

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Path/Path.h"
#include "DU_Vodire/Platform/Instance.h"

namespace {

// Both built-ins end in Path_StartInstance on the calling instance: path_start hands over a path
// index with the script's settings, and path_end hands over index -1 with zero speed. A caller
// that is not an instance gets an error and nothing is started or stopped. The result is undefined
// in each case.
constexpr uint32_t kPathRefType = 0x1000004;

bool IsInstance(const CInstance* i) { return i != nullptr && i->m_objectKind == OBJECT_KIND_INSTANCE; }

void F_PathStart(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  RValue_SetUndefined(&r);
  if (!IsInstance(self)) {
    ZRError("path_start :: function cannot be called from outside the scope of an instance");
    return;
  }
  const int32_t path = ZRGetRefIndex(a, 0, kPathRefType, Path_GetCount(), nullptr, false, false);
  const float speed = ZRGetFloat(a, 1);
  const int32_t endAction = ZRGetInt32(a, 2);
  const bool absolute = ZRGetBool(a, 3);
  // The script's flag says absolute while this parameter takes its inverse, so path_start(p, 4, 0,
  // true) passes false here.
  Path_StartInstance(self, path, speed, 1.0f, 0.0f, !absolute, endAction);
}

void F_PathEnd(RValue& r, CInstance* self, CInstance*, int, RValue*) {
  RValue_SetUndefined(&r);
  if (!IsInstance(self)) {
    ZRError("path_end :: function cannot be called from outside the scope of an instance");
    return;
  }
  Path_StartInstance(self, -1, 0.0f, 1.0f, 0.0f, true, 0);
}

}  // namespace

void Function_Path_RegisterGame() {
  Function_Add("path_start", F_PathStart, 4, false);
  Function_Add("path_end", F_PathEnd, 0, false);
}
