// Argument readers of built-ins and the nursery.
//
// Every built-in reads its arguments through these readers: each takes the
// argument array (contiguous values) and a 0-based index, converts the argument
// and, when it cannot, raises a script error naming the running built-in
// (Function_CurrentName, "Unknown Function" when none) and the argument as
// index + 1 ("%s argument %d incorrect type (%s) expecting a Number (ZRGI32)");
// ZRGetArray and ZRGetCallable print the 0-based index. While errors are
// suppressed the reader returns the fallback given beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

struct CInstance;
struct ZRObjectBase;

bool ZRGetBool(RValue* args, int index);           // ZRGB, false
float ZRGetFloat(RValue* args, int index);         // ZRGF, 0
int32_t ZRGetInt32(RValue* args, int index);       // ZRGI32, 0
uint32_t ZRGetUint32(RValue* args, int index);     // ZRGU32, 0
int64_t ZRGetInt64(RValue* args, int index);       // (no tag), 0
double ZRGetReal(RValue* args, int index);         // ZRGR, 0.0
void* ZRGetPtr(RValue* args, int index);           // "expecting a Pointer", null
int64_t ZRGetPtrOrInt(RValue* args, int index);    // "expecting a Number or Pointer", -1
// The text of a string argument (the empty text for a null record or text); the
// text of other values is made in the nursery and lives until the next pass of the
// main loop. ZRGS, "".
const char* ZRGetString(RValue* args, int index);
// A struct value (kind word exactly 6) whose object is not an instance; null object
// allowed. "needs to be a struct", null.
ZRObjectBase* ZRGetStruct(RValue* args, int index);
// An array value's record; with mustBeMutable the array must not be immutable.
// "%s :: argument %d is not an array" / "... cannot be an immutable array", null.
RefCountedArray* ZRGetArray(RValue* args, int index, bool mustBeMutable);
// A callable value: a method value as it is, or a built-in index or script id
// (number, int32, int64, bool or script reference) turned into its unbound
// method value (Method_MakeFromIndex) and kept in a 16-byte nursery block.
// "%s :: argument %d is neither a method or a function", null.
RValue* ZRGetCallable(RValue* args, int index, CInstance* self, CInstance* other);

// References. The type code is the high 32 bits of a reference payload.
int64_t ZRGetRefOfType(RValue* args, int index, uint32_t typeCode, bool quiet);
int32_t ZRGetRefIndex(RValue* args, int index, uint32_t typeCode, int32_t count, void* const* presence, bool quiet,
                      bool quietType);
// The validity test gets the reference's index (low 32 bits).
int64_t ZRGetRefChecked(RValue* args, int index, uint32_t typeCode, bool (*valid)(int32_t index), bool quiet,
                        bool quietType);

// "%s() must be called in an instance context" unless self is an instance (object
// kind 1). Returns whether it is.
bool ZRCheckInstanceContext(CInstance* self);

// ---------------------------------------------------------------- the nursery
// A scratch allocator for short-lived blocks (texts handed to built-ins, temporary
// values), guarded by "NurseryMutex", emptied once per pass of the main loop.
// Every block is zero-filled and aligned to 8 bytes (sizes are rounded up to a
// multiple of 8, so that a value stored in a block is properly aligned).

// A request beyond 1 GiB raises a script error and gives null.
void* Nursery_Alloc(size_t size);
// Gives the space of the latest allocation back; any other block is left alone.
void Nursery_Free(void* block);
// Frees every overflow block, resizes the base block to the capacity reached, and
// makes all of it free again (once per pass of the main loop).
void Nursery_Reset();
// Releases "NurseryMutex" once. The nursery's own operations release it however
// they leave (also by an exception), so this is only for code that locked it
// through the same mutex and lost track of it.
void Nursery_Unlock();
// Frees everything (game end, tests).
void Nursery_Shutdown();

struct NurseryStats {
  size_t baseSize;
  size_t capacity;
  size_t remaining;
  int32_t overflowBlocks;
};
NurseryStats Nursery_GetStats();
