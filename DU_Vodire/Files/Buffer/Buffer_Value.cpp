// The out-of-line half of the buffer's value conversions: the argument readers of
// the script runtime (ZRGetInt32, ZRGetUint32, ZRGetReal, ZRGetFloat,
// ZRGetBool, ZRGetString on a single value with index 0, and RValue_AsInt64), which
// raise their type errors naming the running built-in.
#include "DU_Vodire/Files/Buffer/Buffer_Value.h"

#include <cstring>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/RefCountedString.h"

int32_t BufferValue_Int32Slow(const RValue* v) { return ZRGetInt32(const_cast<RValue*>(v), 0); }
uint32_t BufferValue_Uint32Slow(const RValue* v) { return ZRGetUint32(const_cast<RValue*>(v), 0); }
double BufferValue_RealSlow(const RValue* v) { return ZRGetReal(const_cast<RValue*>(v), 0); }
float BufferValue_FloatSlow(const RValue* v) { return ZRGetFloat(const_cast<RValue*>(v), 0); }
bool BufferValue_BoolSlow(const RValue* v) { return ZRGetBool(const_cast<RValue*>(v), 0); }
int64_t BufferValue_Int64Slow(const RValue* v) { return RValue_AsInt64(v); }

const char* BufferValue_String(const RValue* v) {
  if (RValue_Kind(*v) == VALUE_STRING) return RValue_StringText(v);
  return ZRGetString(const_cast<RValue*>(v), 0);
}

void BufferValue_SetUndefined(RValue* v) {
  bufval_detail::Release(v);
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNDEFINED;
}

void BufferValue_SetString(RValue* v, const char* text) {
  BufferValue_SetUndefined(v);
  RValue_SetStringCopy(v, text);
}

void BufferValue_SetStringBytes(RValue* v, const char* bytes, int32_t len) {
  if (len < 0) len = 0;
  char small[256];
  char* text = small;
  if (static_cast<size_t>(len) >= sizeof small) text = static_cast<char*>(MM_ALLOC(static_cast<size_t>(len) + 1));
  if (len > 0) std::memcpy(text, bytes, static_cast<size_t>(len));
  text[len] = '\0';
  BufferValue_SetString(v, text);
  if (text != small) MM_FREE(text);
}
