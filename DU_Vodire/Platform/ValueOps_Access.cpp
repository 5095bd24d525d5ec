// Value operators for compiled scripts: element access, argument packs and the
// member lookups by slot id.
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/Platform/ValueOps.h"

namespace {

// Where reads that found nothing and stores that go nowhere land. Main thread
// only, like every value operator; each use starts from a released cell.
RValue* ScratchCell(uint32_t kind) {
  // One static cell serves every miss in these functions, so a pointer handed out earlier refers
  // to the same storage and its content is replaced by the next call. Use or copy the value before
  // another lookup can miss.
  static RValue cell = {};
  RValue_Free(&cell);
  // The payload is zeroed along with the flags, so the new null or undefined cell carries no bits
  // of the value last stored in it.
  cell.v64 = 0;
  cell.flags = 0;
  cell.kind = kind;
  return &cell;
}

}  // namespace

RValue* Array_GetElement(RValue* value, int32_t index) {
  if (RValue_Kind(*value) != VALUE_ARRAY || value->pRefArray == nullptr) {
    ZRError("trying to index variable that is not an array");
    return value;
  }
  RefCountedArray* rec = value->pRefArray;
  // With length 3, indices 0 to 2 pass, while -1 and 3 raise the error. A read never grows the
  // array.
  if (index < 0 || index >= rec->length) {
    ZRError("index out of bounds request %d maximum size is %d", index, rec->length);
    return ScratchCell(VALUE_NULL);
  }
  return &rec->items[index];
}

RValue* Array_BeginElementWrite(RValue* value, int32_t index) {
  // This has to come before the holder is read: it may create the array or replace a shared one
  // with a copy, and the holder pushed below must be that of the array really written to.
  RValue* element = Array_GetWritableElement(value, index);
  ZRObjectBase* holder = nullptr;
  if (RValue_Kind(*value) == VALUE_ARRAY && value->pRefArray != nullptr) holder = value->pRefArray->holder;
  GC_PushContainer(holder);
  return element != nullptr ? element : ScratchCell(VALUE_UNDEFINED);
}

void ArgumentPack_Init(ArgumentPack* pack, int32_t given, int32_t required, RValue* const* values) {
  if (given < 0) given = 0;
  if (required < 0) required = 0;
  // With given 2 and required 4 the pack has four values, and the last two are undefined.
  const int32_t count = given > required ? given : required;
  pack->count = count;
  pack->block = nullptr;
  if (count == 0) return;
  // One allocation carries both parts: for three values, three pointers come first and the three
  // cells start right behind them, so a single free returns everything.
  const size_t bytes = (sizeof(RValue*) + sizeof(RValue)) * static_cast<size_t>(count);
  auto** pointers = static_cast<RValue**>(ZRAlloc(bytes));
  auto* cells = reinterpret_cast<RValue*>(pointers + count);
  for (int32_t i = 0; i < count; ++i) {
    pointers[i] = &cells[i];
    // A missing list or a null entry counts as an argument not given and becomes undefined.
    if (i < given && values != nullptr && values[i] != nullptr) {
      RValue_Copy(&cells[i], values[i]);
    } else {
      RValue_SetUndefined(&cells[i]);
    }
  }
  pack->block = pointers;
}

void ArgumentPack_Free(ArgumentPack* pack) {
  if (pack->block != nullptr) {
    auto** pointers = static_cast<RValue**>(pack->block);
    // The cells are found from the count, so it must not change between Init and Free.
    auto* cells = reinterpret_cast<RValue*>(pointers + pack->count);
    for (int32_t i = 0; i < pack->count; ++i) {
      RValue_Free(&cells[i]);
      RValue_SetUndefined(&cells[i]);
    }
    ZRFree(pack->block);
  }
  // Clearing both fields makes a second Free do nothing.
  pack->block = nullptr;
  pack->count = 0;
}

void ScratchBuffer_Free(ScratchBuffer* buffer) {
  if (buffer->block != nullptr) ZRFree(buffer->block);
  buffer->block = nullptr;
}

RValue* ZRObjectBase_MemberForRead(ZRObjectBase* object, int32_t slot) {
  if (object == nullptr) return ScratchCell(VALUE_UNDEFINED);
  return object->GetMemberForRead(slot);
}

RValue* ZRObjectBase_MemberForWrite(ZRObjectBase* object, int32_t slot) {
  if (object == nullptr) return ScratchCell(VALUE_UNDEFINED);
  return object->GetMemberForWrite(slot);
}
