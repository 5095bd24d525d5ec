// The buffer built-ins and their registration.
//
// Buffer arguments are buffer references (or numbers taken as the index), read with
// the reference reader against the table's slot count; a slot without a buffer
// raises "Illegal Buffer Index %d". The asynchronous save and load built-ins are
// in Buffer_Async.cpp, the surface transfers in Buffer_Surface.cpp.
#include "DU_Vodire/Files/Buffer/Buffer_Functions.h"

#include <cstring>
#include <string>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Async.h"
#include "DU_Vodire/Files/Buffer/Buffer_Surface.h"
#include "DU_Vodire/Files/Buffer/Buffer_Copy.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Buffer/Buffer_Value.h"
#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBufferM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexFormatM.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// Packs the buffer type tag into the upper 32 bits and the slot index into the lower 32, so slot 5
// reads back as REFTYPE_BUFFER above the number 5. The kind is set last, once the payload is in
// place.
void SetRef(RValue& r, int32_t index) {
  BufferValue_SetUndefined(&r);
  // The index goes through uint32_t so that it is zero-extended. Sign extension of a negative
  // index would set all the upper bits and overwrite the type tag.
  r.v64 = static_cast<int64_t>((static_cast<uint64_t>(REFTYPE_BUFFER) << 32) | static_cast<uint32_t>(index));
  r.kind = VALUE_REF;
}

void SetPtr(RValue& r, void* p) {
  BufferValue_SetUndefined(&r);
  r.ptr = p;
  r.kind = VALUE_PTR;
}

// A boolean is held as the double 1.0 or 0.0 in val and differs from a real only by its kind.
void SetBool(RValue& r, bool b) {
  BufferValue_SetUndefined(&r);
  r.val = b ? 1.0 : 0.0;
  r.kind = VALUE_BOOL;
}

// True when there are at least n arguments; compiled calls always pass the
// registered count, so this only guards against a malformed call.
bool Args(int argc, int n) {
  if (argc >= n) return true;
  // The message names the running built-in, so one helper serves them all. After a false return
  // the callers leave the result as it stands, which is why those with a default result set it
  // before this check.
  ZRError("%s: expected %d arguments, got %d", Function_CurrentName(), n, argc);
  return false;
}

// Gives only a slot number and does not say whether a buffer lives there. Callers pass it to
// Buffer_Get and test for null.
int32_t ArgIndex(RValue* args, int i) {
  return ZRGetRefIndex(args, i, REFTYPE_BUFFER, Buffer_SlotCount(), nullptr, false, false);
}

// The buffer of argument i; raises "Illegal Buffer Index %d" for an empty slot.
IBuffer* ArgBuffer(RValue* args, int i) {
  // The index is kept in a local because the error message needs it after the lookup has failed.
  int32_t index = ArgIndex(args, i);
  IBuffer* b = Buffer_Get(index);
  if (b == nullptr) ZRError("Illegal Buffer Index %d", index);
  return b;
}

// The value kinds that the reference reader is asked to turn into an index. The query built-ins
// test this first, so that undefined or another kind gets their plain default answer and never
// reaches the reader.
bool IsIndexKind(const RValue* v) {
  uint32_t k = RValue_Kind(*v);
  return k == VALUE_REAL || k == VALUE_STRING || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL ||
         k == VALUE_REF;
}

// ---- Create, inspect, delete -----------------------------------------------------

void F_BufferCreate(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  // The result is set to -1 before any check, so each early return below leaves -1 for the script.
  BufferValue_SetReal(&r, -1.0);
  if (!Args(argc, 3)) return;
  int32_t size = ZRGetInt32(args, 0);
  int32_t kind = ZRGetInt32(args, 1);
  int32_t alignment = ZRGetInt32(args, 2);
  // Zero is a valid size here; only negative sizes are refused.
  if (size < 0) {
    ZRError("buffer_create: Illegal size %d", size);
    return;
  }
  // Both ends are allowed, and the value need not be a power of two: 1, 3 and 1024 pass, 0 and
  // 1025 do not.
  if (alignment < 1 || alignment > 1024) {
    ZRError("buffer_create: Illegal alignment size %d", alignment);
    return;
  }
  // The kind is handed on unchecked. A negative index means that no buffer was made, and the
  // result then stays the plain number -1, not a reference.
  int32_t index = Buffer_Create(size, kind, alignment);
  if (index >= 0) SetRef(r, index);
}

// Whether the buffer may go is decided inside Buffer_TryDelete. When it refuses, the message
// prints the count from users, which starts at 0 so that it has a defined value in any case.
void F_BufferDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (!Args(argc, 1)) return;
  int32_t index = ArgIndex(args, 0);
  int32_t users = 0;
  if (!Buffer_TryDelete(index, &users)) ZRError("Cannot delete buffer, it's in use by %d others", users);
}

// Answers false without raising an error for a missing argument, a value of the wrong kind or an
// empty slot, so scripts can probe a handle they are unsure of.
void F_BufferExists(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetBool(r, false);
  if (argc < 1 || !IsIndexKind(&args[0])) return;
  int32_t index = ZRGetRefIndex(args, 0, REFTYPE_BUFFER, Buffer_SlotCount(), nullptr, true, true);
  SetBool(r, Buffer_Get(index) != nullptr);
}

// Looks the slot up with Buffer_Get and not ArgBuffer, so an empty slot gives -1 here, where
// buffer_get_size and buffer_tell raise an error.
void F_BufferGetType(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  BufferValue_SetReal(&r, -1.0);
  if (argc < 1 || !IsIndexKind(&args[0])) return;
  IBuffer* b = Buffer_Get(ArgIndex(args, 0));
  if (b != nullptr) BufferValue_SetReal(&r, b->m_Type);
}

void F_BufferGetAlignment(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  BufferValue_SetReal(&r, -1.0);
  if (argc < 1 || !IsIndexKind(&args[0])) return;
  IBuffer* b = Buffer_Get(ArgIndex(args, 0));
  if (b != nullptr) BufferValue_SetReal(&r, b->m_Alignment);
}

// Reports m_Size, the full size of the buffer, not m_UsedSize, which is what buffer_save writes.
// With an empty slot the error is raised and the result is left untouched.
void F_BufferGetSize(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (!Args(argc, 1)) return;
  if (IBuffer* b = ArgBuffer(args, 0)) BufferValue_SetReal(&r, b->m_Size);
}

void F_BufferTell(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (!Args(argc, 1)) return;
  if (IBuffer* b = ArgBuffer(args, 0)) BufferValue_SetReal(&r, b->m_Position);
}

// The script gets the buffer's own memory, not a copy. The buffer still owns it, so the pointer
// goes stale once the buffer is deleted or its memory is reallocated.
void F_BufferGetAddress(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (!Args(argc, 1)) return;
  if (IBuffer* b = ArgBuffer(args, 0)) SetPtr(r, b->m_pData);
}

// Takes a data type code, not a buffer, so no slot is looked up.
void F_BufferSizeof(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (!Args(argc, 1)) return;
  BufferValue_SetReal(&r, Buffer_SizeOfType(ZRGetInt32(args, 0)));
}

void F_BufferSetUsedSize(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (!Args(argc, 2)) return;
  IBuffer* b = ArgBuffer(args, 0);
  if (b == nullptr) return;
  int32_t size = ZRGetInt32(args, 1);
  if (size < 0) {
    ZRError("Illegal size passed to buffer_set_used_size %d", size);
    return;
  }
  // The used size can be raised but not lowered, and the cap at m_Size comes last so that it holds
  // for both inputs. With 40 bytes used in a buffer of 100, a request for 60 gives 60, a request
  // for 10 leaves 40, and a request for 150 gives 100.
  int32_t used = b->m_UsedSize > size ? b->m_UsedSize : size;
  b->m_UsedSize = used < b->m_Size ? used : b->m_Size;
}

// ---- Typed access ----------------------------------------------------------------

void F_BufferWrite(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (!Args(argc, 3)) return;
  IBuffer* b = ArgBuffer(args, 0);
  if (b == nullptr) return;
  int32_t type = ZRGetInt32(args, 1);
  // Only undefined is turned away here; other kinds go on to Write, which converts them for the
  // type. The message counts arguments from one, so its argument 3 is args[2]. On success the
  // script gets the status that Write returns.
  if (RValue_Kind(args[2]) == VALUE_UNDEFINED) {
    ZRError("%s: argument 3 incorrect type (%s) expecting a Number (ZRGR)", Function_CurrentName(),
            RValue_KindName(&args[2]));
    return;
  }
  BufferValue_SetReal(&r, b->Write(type, &args[2]));
}

void F_BufferRead(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  BufferValue_SetReal(&r, 0.0);
  if (!Args(argc, 2)) return;
  IBuffer* b = ArgBuffer(args, 0);
  if (b == nullptr) return;
  int32_t type = ZRGetInt32(args, 1);
  int32_t status = b->Read(type, &r);
  // A nonzero status alone does not raise the error: the value must also be the outside marker, so
  // other results of a failed read reach the script as they are. The kind is tested before val,
  // since val is a plain number only for a real. The marker is replaced by 0 before the error is
  // raised, which keeps it out of the script.
  if (status != 0 && RValue_Kind(r) == VALUE_REAL && r.val == BUFFER_READ_OUTSIDE) {
    BufferValue_SetReal(&r, 0.0);
    ZRError("Attempting to read from outside the buffer, returning 0");
  }
}

// The result starts as undefined and is whatever Peek then stores. Unlike buffer_read, no status
// is looked at and no error about reading outside is raised here.
void F_BufferPeek(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  BufferValue_SetUndefined(&r);
  if (!Args(argc, 3)) return;
  IBuffer* b = ArgBuffer(args, 0);
  if (b == nullptr) return;
  int32_t offset = ZRGetInt32(args, 1);
  int32_t type = ZRGetInt32(args, 2);
  b->Peek(offset, type, &r);
}

// The value is the fourth argument, after offset and type, and is passed by address so that Poke
// can convert it by the type code.
void F_BufferPoke(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (!Args(argc, 4)) return;
  IBuffer* b = ArgBuffer(args, 0);
  if (b == nullptr) return;
  int32_t offset = ZRGetInt32(args, 1);
  int32_t type = ZRGetInt32(args, 2);
  b->Poke(offset, type, &args[3]);
}

// The value returned by Seek is the script's result; -1 is left when the buffer does not exist.
void F_BufferSeek(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  BufferValue_SetReal(&r, -1.0);
  if (!Args(argc, 3)) return;
  IBuffer* b = ArgBuffer(args, 0);
  if (b == nullptr) return;
  int32_t base = ZRGetInt32(args, 1);
  int32_t offset = ZRGetInt32(args, 2);
  BufferValue_SetReal(&r, b->Seek(base, offset));
}

void F_BufferResize(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (!Args(argc, 2)) return;
  IBuffer* b = ArgBuffer(args, 0);
  if (b == nullptr) return;
  b->Resize(ZRGetInt32(args, 1));
}

// ---- Encoding, compression, digests -----------------------------------------------

void F_BufferBase64Encode(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (!Args(argc, 3)) return;
  IBuffer* b = ArgBuffer(args, 0);
  if (b == nullptr) return;
  b->Base64Encode(&r, ZRGetInt32(args, 1), ZRGetInt32(args, 2));
}

// A text that cannot be decoded gives -1 and raises no error.
void F_BufferBase64Decode(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  BufferValue_SetReal(&r, -1.0);
  if (!Args(argc, 1)) return;
  const char* text = ZRGetString(args, 0);
  // The buffer is made and filled first, and takes a slot only when that worked.
  IBuffer* b = new Buffer_Standard();
  if (b->Base64Decode(text, 0, -1)) {
    SetRef(r, Buffer_AddToTable(b));
  } else {
    // The buffer was not yet in the table, so nothing else can refer to it and a plain delete is
    // enough.
    delete b;
  }
}

// Decodes into a buffer that must already exist, so no slot is taken and no reference is returned.
void F_BufferBase64DecodeExt(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (!Args(argc, 3)) return;
  IBuffer* b = ArgBuffer(args, 0);
  if (b == nullptr) return;
  const char* text = ZRGetString(args, 1);
  b->Base64Decode(text, ZRGetInt32(args, 2), -1);
}

// The digest built-ins share one shape: the method stores its answer straight into r, and an empty
// slot raises the error and leaves r alone.
void F_BufferMD5(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (!Args(argc, 3)) return;
  if (IBuffer* b = ArgBuffer(args, 0)) b->MD5(&r, ZRGetInt32(args, 1), ZRGetInt32(args, 2));
}

void F_BufferSHA1(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (!Args(argc, 3)) return;
  if (IBuffer* b = ArgBuffer(args, 0)) b->SHA1(&r, ZRGetInt32(args, 1), ZRGetInt32(args, 2));
}

void F_BufferCRC32(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  if (!Args(argc, 3)) return;
  if (IBuffer* b = ArgBuffer(args, 0)) b->CRC32(&r, ZRGetInt32(args, 1), ZRGetInt32(args, 2));
}

// A new buffer of the source's kind and alignment over a block from Compress or
// Decompress (a fast buffer copies it and the block is freed).
void NewBufferFromBlock(RValue& r, IBuffer* source, uint8_t* block, int32_t size) {
  // There is nothing to free for a null block, and the caller's -1 stays as the result. A block
  // without bytes is still owned here, so it is freed before returning.
  if (block == nullptr) return;
  if (size <= 0) {
    MM_FREE(block);
    return;
  }
  int32_t index = Buffer_CreateFromMemory(block, size, true, source->m_Type, source->m_Alignment);
  // For the other kinds the new buffer now uses the block as its own memory, so freeing it here
  // for them would leave that buffer pointing at released memory.
  if (source->m_Type == eBuffer_Fast) MM_FREE(block);
  SetRef(r, index);
}

void F_BufferCompress(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  BufferValue_SetReal(&r, -1.0);
  if (!Args(argc, 3)) return;
  IBuffer* b = Buffer_Get(ArgIndex(args, 0));
  if (b == nullptr) {
    ZRError("Error in buffer_compress(): Illegal Buffer Index");
    return;
  }
  int32_t size = 0;
  // The block belongs to the caller once Compress returns. NewBufferFromBlock takes over that duty
  // and either hands the block to the new buffer or frees it.
  uint8_t* block = b->Compress(ZRGetInt32(args, 1), ZRGetInt32(args, 2), &size);
  NewBufferFromBlock(r, b, block, size);
}

void F_BufferDecompress(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  BufferValue_SetReal(&r, -1.0);
  if (!Args(argc, 1)) return;
  IBuffer* b = Buffer_Get(ArgIndex(args, 0));
  if (b == nullptr) {
    ZRError("Error in buffer_decompress(): Illegal Buffer Index");
    return;
  }
  int32_t size = 0;
  // Decompress takes no range, so it works on the buffer as a whole. Its block follows the same
  // ownership path as in buffer_compress.
  uint8_t* block = b->Decompress(&size);
  NewBufferFromBlock(r, b, block, size);
}

// ---- Files ----------------------------------------------------------------------

void F_BufferSave(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  BufferValue_SetReal(&r, 0.0);
  if (!Args(argc, 2)) return;
  IBuffer* b = ArgBuffer(args, 0);
  if (b == nullptr) return;
  // The result stays 0 either way; a failed save is reported on the console.
  const char* name = ZRGetString(args, 1);
  // Offset 0 with size -1 makes Save write all the used bytes, so a buffer of 1000 bytes with 100
  // used gives a file of 100.
  if (!b->Save(name, 0, -1)) g_MainConsole->Output("Error: failed to save buffer to %s\n", name);
}

void F_BufferSaveExt(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (!Args(argc, 4)) return;
  IBuffer* b = ArgBuffer(args, 0);
  if (b == nullptr) return;
  const char* name = ZRGetString(args, 1);
  // Save fits the range to the used bytes and does not reject it. With 100 bytes used, offset 90
  // and size 50 write 10 bytes, and offset 200 is pulled back to 99 and writes 1.
  if (!b->Save(name, ZRGetInt32(args, 2), ZRGetInt32(args, 3))) {
    g_MainConsole->Output("Error: failed to save buffer to %s\n", name);
  }
}

void F_BufferLoad(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  BufferValue_SetReal(&r, -1.0);
  if (!Args(argc, 1)) return;
  const char* name = ZRGetString(args, 0);
  IBuffer* b = new Buffer_Standard();
  // Load is false for a web address or a file that cannot be read. A file that is read but holds
  // no bytes still counts as loaded, and its buffer gets a slot. The slot is taken only after the
  // load, so a failure leaves no trace in the table.
  if (b->Load(name, 0, -1, 0)) {
    SetRef(r, Buffer_AddToTable(b));
  } else {
    delete b;
    // A missing file is reported on the console and not raised as an error, so the script goes on
    // and can test for -1.
    g_MainConsole->Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name != nullptr ? name : "");
  }
}

void F_BufferLoadExt(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (!Args(argc, 3)) return;
  IBuffer* b = ArgBuffer(args, 0);
  if (b == nullptr) return;
  const char* name = ZRGetString(args, 1);
  // The whole file is copied to the given offset of the buffer. Load asks for growth only when the
  // buffer is a grow buffer or has size 0, and for wrapping only when it is a wrap buffer. When
  // the file cannot be read the buffer is left unchanged.
  b->Load(name, 0, -1, ZRGetInt32(args, 2));
}

void F_BufferLoadPartial(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (!Args(argc, 5)) return;
  IBuffer* b = ArgBuffer(args, 0);
  if (b == nullptr) return;
  const char* name = ZRGetString(args, 1);
  // The arguments are the offset in the file, the byte count and the offset in the buffer, in that
  // order. Load reads the complete file into memory before it copies the part, so a small part of
  // a large file still costs the memory of the whole.
  b->Load(name, ZRGetInt32(args, 2), ZRGetInt32(args, 3), ZRGetInt32(args, 4));
}

// ---- Copies and fills ---------------------------------------------------------------

void F_BufferFill(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (!Args(argc, 5)) return;
  IBuffer* b = ArgBuffer(args, 0);
  if (b == nullptr) return;
  int32_t offset = ZRGetInt32(args, 1);
  int32_t type = ZRGetInt32(args, 2);
  int32_t size = ZRGetInt32(args, 4);
  // The script passes offset, type, value, size, while Fill takes offset, size, type, value; keep
  // this reordering in mind when changing either side.
  b->Fill(offset, size, type, &args[3], -1, true);
}

void F_BufferCopy(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  BufferValue_SetReal(&r, 0.0);
  if (!Args(argc, 5)) return;
  // Source and destination are looked up here and not through ArgBuffer, so that the error can
  // tell which of the two is wrong.
  int32_t si = ArgIndex(args, 0);
  IBuffer* src = Buffer_Get(si);
  if (src == nullptr) {
    ZRError("Illegal Source Buffer Index %d", si);
    return;
  }
  int32_t di = ArgIndex(args, 3);
  IBuffer* dst = Buffer_Get(di);
  if (dst == nullptr) {
    ZRError("Illegal Destination Buffer Index %d", di);
    return;
  }
  // The pointers are compared, so two arguments that name the same slot are caught however they
  // were written.
  if (src == dst) {
    ZRError("Source and Destination buffers can't be the same");
    return;
  }
  src->Copy(ZRGetInt32(args, 1), ZRGetInt32(args, 2), dst, ZRGetInt32(args, 4));
}

void F_BufferCopyStride(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  BufferValue_SetReal(&r, 0.0);
  if (!Args(argc, 8)) return;
  int32_t si = ZRGetInt32(args, 0);
  int32_t srcOffset = ZRGetInt32(args, 1);
  int32_t size = ZRGetInt32(args, 2);
  int32_t srcStride = ZRGetInt32(args, 3);
  int32_t count = ZRGetInt32(args, 4);
  int32_t di = ZRGetInt32(args, 5);
  int32_t dstOffset = ZRGetInt32(args, 6);
  int32_t dstStride = ZRGetInt32(args, 7);
  IBuffer* src = Buffer_Get(si);
  if (src == nullptr) {
    ZRError("Illegal Source Buffer Index %d", si);
    return;
  }
  // Zero passes for both size and count; only negative values are refused. The strides and offsets
  // get no check here and reach Buffer_CopyStride as given. The order of these tests decides which
  // message a call with several bad arguments raises.
  if (size < 0) {
    ZRError("Size cannot be a negative number");
    return;
  }
  if (count < 0) {
    ZRError("Count cannot be a negative number");
    return;
  }
  IBuffer* dst = Buffer_Get(di);
  if (dst == nullptr) {
    ZRError("Illegal Destination Buffer Index %d", di);
    return;
  }
  if (src == dst) {
    ZRError("Source and Destination buffers can't be the same");
    return;
  }
  Buffer_CopyStride(src, srcOffset, size, srcStride, count, dst, dstOffset, dstStride);
}

// ---- Surfaces ------------------------------------------------------------------------

constexpr uint32_t kRefTypeSurface = 0x08000004u;

// The buffer and the surface of a transfer; raises "Illegal Buffer Index %d" or
// "surface does not exist %d".
bool TransferArgs(RValue* args, IBuffer** buffer, int32_t* surface) {
  *buffer = ArgBuffer(args, 0);
  // ArgBuffer has already raised the error, so this only stops the transfer. A bad buffer is
  // therefore reported before a bad surface.
  if (*buffer == nullptr) return false;
  *surface = static_cast<int32_t>(ZRGetRefChecked(args, 1, kRefTypeSurface, nullptr, true, false));
  if (!GR_Surface_Exists(*surface)) {
    ZRError("surface does not exist %d", *surface);
    return false;
  }
  return true;
}

void F_BufferGetSurface(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  IBuffer* b = nullptr;
  int32_t surface = -1;
  // The count test must come first: the short circuit keeps TransferArgs from reading arguments
  // that were not passed.
  if (!Args(argc, 3) || !TransferArgs(args, &b, &surface)) return;
  // Buffer_GetSurface writes at the buffer's current position, so the offset is applied by a seek
  // beforehand, and the position the script had is not restored. A surface of 64 by 32 pixels with
  // 4 bytes each arrives as 32 writes of 256 bytes.
  b->Seek(0, ZRGetInt32(args, 2));
  Buffer_GetSurface(b, surface);
}

void F_BufferGetSurfaceDepth(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetBool(r, false);
  IBuffer* b = nullptr;
  int32_t surface = -1;
  if (!Args(argc, 3) || !TransferArgs(args, &b, &surface)) return;
  // As with the colour pixels, the offset becomes the buffer's position. The result stays false
  // when the surface has no depth texture or its depth cannot be read.
  b->Seek(0, ZRGetInt32(args, 2));
  SetBool(r, Buffer_GetSurfaceDepth(b, surface));
}

void F_BufferSetSurface(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  IBuffer* b = nullptr;
  int32_t surface = -1;
  if (!Args(argc, 3) || !TransferArgs(args, &b, &surface)) return;
  // No seek here: the offset is used directly and the buffer's position does not move. The surface
  // is left alone for a negative offset or when its pixels would run past m_Size. A 64 by 32
  // surface with 4 bytes a pixel needs 8192 bytes, so a buffer of that size works at offset 0 but
  // not at 4.
  Buffer_SetSurface(b, surface, ZRGetInt32(args, 2));
}

void F_BufferSetSurfaceDepth(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  SetBool(r, false);
  IBuffer* b = nullptr;
  int32_t surface = -1;
  if (!Args(argc, 3) || !TransferArgs(args, &b, &surface)) return;
  // Needs 4 bytes for each pixel of the depth texture from the offset on; when they do not fit in
  // the buffer, or the offset is negative, the result is false.
  SetBool(r, Buffer_SetSurfaceDepth(b, surface, ZRGetInt32(args, 2)));
}

// ---- Vertex buffers --------------------------------------------------------------------

// The vertex data of a buffer that is not frozen, with its vertex size; the
// messages name the built-in. Null (with the error raised) when it cannot be read.
struct VertexSource {
  // Borrowed from the vertex buffer and not to be freed; it must be copied before that vertex
  // buffer changes.
  const uint8_t* data = nullptr;
  int32_t vertexCount = 0;
  int32_t vertexSize = 0;  // 0 when the format id names no format
  int32_t bytes = 0;       // vertexCount x vertexSize, never past the data's capacity
};

// Reads only the first argument, so both argument layouts can use it. The caller supplies the
// three messages, and out is filled in only when every check has passed.
bool ReadVertexSource(RValue* args, const char* missing, const char* frozen, const char* empty, VertexSource* out) {
  VertexBuffer* vb =
      VertexBuffer_Get(static_cast<int32_t>(ZRGetRefChecked(args, 0, kRefTypeVertexBuffer, nullptr, true, false)));
  if (vb == nullptr) {
    ZRError("%s", missing);
    return false;
  }
  if (vb->frozen) {
    ZRError("%s", frozen);
    return false;
  }
  // One message covers three cases: no vertices, no format set, or no data block.
  if (vb->vertexCount <= 0 || vb->contentsFormat == -1 || vb->data == nullptr) {
    ZRError("%s", empty);
    return false;
  }
  out->data = vb->data;
  out->vertexCount = vb->vertexCount;
  out->vertexSize = static_cast<int32_t>(VertexFormat_Stride(static_cast<uint32_t>(vb->contentsFormat)));
  // The product is taken in 64 bits because it can pass the 32-bit range: 100,000,000 vertices of
  // 36 bytes are 3,600,000,000 bytes. Cutting it to the capacity then keeps reads inside the
  // block, so 100 vertices of 24 bytes in a block of 2000 give 2000, not 2400.
  const int64_t bytes = static_cast<int64_t>(out->vertexCount) * out->vertexSize;
  out->bytes = static_cast<int32_t>(bytes < vb->capacity ? bytes : vb->capacity);
  return true;
}

void F_BufferCopyFromVertexBuffer(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (!Args(argc, 5)) return;
  VertexSource v;
  if (!ReadVertexSource(args, "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index",
                        "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer.",
                        "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer.", &v))
    return;
  int32_t start = ZRGetInt32(args, 1);
  int32_t count = ZRGetInt32(args, 2);
  if (count <= 0) {
    ZRError("buffer_copy_from_vertex_buffer: Specified number of verts invalid.");
    return;
  }
  // A start equal to the vertex count is refused too, since no vertex follows it. This also
  // guarantees that at least one vertex is left when the count is cut below.
  if (start < 0 || start >= v.vertexCount) {
    ZRError("buffer_copy_from_vertex_buffer: Specified start vertex out of range.");
    return;
  }
  if (v.vertexSize <= 0) {
    ZRError("buffer_copy_from_vertex_buffer: vertex format is invalid.");
    return;
  }
  IBuffer* dst = Buffer_Get(ArgIndex(args, 3));
  if (dst == nullptr) {
    ZRError("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
    return;
  }
  // Compared by subtraction, because start + count could overflow for a huge count. With 100
  // vertices, start 90 and count 50, 10 are copied.
  if (count > v.vertexCount - start) count = v.vertexCount - start;
  // The vertex range becomes a byte range: with 24-byte vertices, start 90 and count 10 mean 240
  // bytes from offset 2160. Growth and wrapping are chosen from the destination's kind and size,
  // by the same rule as in Load.
  IBuffer::CopyMemoryToBuffer(dst, v.data, v.bytes, v.vertexSize * start, v.vertexSize * count, ZRGetInt32(args, 4),
                              dst->m_Type == eBuffer_Grow || dst->m_Size == 0, dst->m_Type == eBuffer_Wrap, false);
}

// buffer_create_from_vertex_buffer and its _ext form: a new buffer holding the
// vertices (all of them, or count from start).
void CreateFromVertexBuffer(RValue& r, RValue* args, bool ext) {
  const char* name = ext ? "buffer_create_from_vertex_buffer_ext" : "buffer_create_from_vertex_buffer";
  const std::string prefix = std::string(name) + ": ";
  VertexSource v;
  // The joined strings are temporaries that live until the full expression ends, so the pointers
  // stay valid for the whole call but must not be kept after it.
  if (!ReadVertexSource(args, (prefix + "Specified vertex buffer doesn't exist.").c_str(),
                        (prefix + "Can't create buffer from frozen vertex buffer.").c_str(),
                        (prefix + "Can't create buffer from empty vertex buffer.").c_str(), &v))
    return;
  const int32_t kind = ZRGetInt32(args, 1);
  const int32_t alignment = ZRGetInt32(args, 2);
  if (alignment < 1 || alignment > 1024) {
    ZRError("%sIllegal alignment size", prefix.c_str());
    return;
  }
  int32_t start = 0, count = v.vertexCount;
  // Arguments 3 and 4 exist only in the ranged form, so they must not be read for the other one,
  // which keeps start 0 and the full count.
  if (ext) {
    start = ZRGetInt32(args, 3);
    count = ZRGetInt32(args, 4);
    if (count <= 0) {
      ZRError("%sSpecified number of verts invalid.", prefix.c_str());
      return;
    }
    if (start < 0 || start >= v.vertexCount) {
      ZRError("%sSpecified start vertex out of range.", prefix.c_str());
      return;
    }
    if (count > v.vertexCount - start) count = v.vertexCount - start;
  }
  // A format id that names no format leaves no vertex size: the ranged form
  // reports it; the whole form makes a buffer of no bytes.
  if (ext && v.vertexSize <= 0) {
    ZRError("%svertex format is invalid.", prefix.c_str());
    return;
  }
  const int32_t index = Buffer_Create(v.vertexSize * count, kind, alignment);
  IBuffer* b = Buffer_Get(index);
  // The lookup also catches a failed creation, as no buffer is then found, and the result stays
  // -1.
  if (b == nullptr) {
    ZRError("buffer_create_from_vertex_buffer: Error occurred created buffer");
    return;
  }
  // The buffer was just made with exactly this many bytes, so neither growth nor wrapping is asked
  // for, whatever its kind.
  IBuffer::CopyMemoryToBuffer(b, v.data, v.bytes, v.vertexSize * start, v.vertexSize * count, 0, false, false, false);
  SetRef(r, index);
}

void F_BufferCreateFromVertexBuffer(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  BufferValue_SetReal(&r, -1.0);
  if (Args(argc, 3)) CreateFromVertexBuffer(r, args, false);
}

void F_BufferCreateFromVertexBufferExt(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
  BufferValue_SetReal(&r, -1.0);
  if (Args(argc, 5)) CreateFromVertexBuffer(r, args, true);
}

// Script names with their functions and argument counts. Each count has to cover what the function
// reads: buffer_copy_stride reads args[0] to args[7] and is listed with 8. A new built-in needs
// only an entry here to be registered and counted.
const BuiltinFunction kBuiltins[] = {
    {"buffer_create", F_BufferCreate, 3},
    {"buffer_delete", F_BufferDelete, 1},
    {"buffer_write", F_BufferWrite, 3},
    {"buffer_read", F_BufferRead, 2},
    {"buffer_poke", F_BufferPoke, 4},
    {"buffer_peek", F_BufferPeek, 3},
    {"buffer_seek", F_BufferSeek, 3},
    {"buffer_save", F_BufferSave, 2},
    {"buffer_save_ext", F_BufferSaveExt, 4},
    {"buffer_load", F_BufferLoad, 1},
    {"buffer_load_ext", F_BufferLoadExt, 3},
    {"buffer_load_partial", F_BufferLoadPartial, 5},
    {"buffer_save_async", F_BufferSaveAsync, 4},
    {"buffer_load_async", F_BufferLoadAsync, 4},
    {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1},
    {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0},
    {"buffer_async_group_option", F_BufferAsyncGroupOption, 2},
    {"buffer_copy", F_BufferCopy, 5},
    {"buffer_copy_stride", F_BufferCopyStride, 8},
    {"buffer_exists", F_BufferExists, 1},
    {"buffer_get_type", F_BufferGetType, 1},
    {"buffer_get_alignment", F_BufferGetAlignment, 1},
    {"buffer_fill", F_BufferFill, 5},
    {"buffer_get_size", F_BufferGetSize, 1},
    {"buffer_tell", F_BufferTell, 1},
    {"buffer_resize", F_BufferResize, 2},
    {"buffer_md5", F_BufferMD5, 3},
    {"buffer_sha1", F_BufferSHA1, 3},
    {"buffer_crc32", F_BufferCRC32, 3},
    {"buffer_base64_encode", F_BufferBase64Encode, 3},
    {"buffer_base64_decode", F_BufferBase64Decode, 1},
    {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3},
    {"buffer_sizeof", F_BufferSizeof, 1},
    {"buffer_get_address", F_BufferGetAddress, 1},
    {"buffer_get_surface", F_BufferGetSurface, 3},
    {"buffer_get_surface_depth", F_BufferGetSurfaceDepth, 3},
    {"buffer_set_surface", F_BufferSetSurface, 3},
    {"buffer_set_surface_depth", F_BufferSetSurfaceDepth, 3},
    {"buffer_set_used_size", F_BufferSetUsedSize, 2},
    {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3},
    {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5},
    {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5},
    {"buffer_compress", F_BufferCompress, 3},
    {"buffer_decompress", F_BufferDecompress, 1},
};

}  // namespace

void Buffer_RegisterFunctions() {
  // The locks are made before the first built-in is added, so no script can reach a buffer
  // function while they do not exist.
  Buffer_InitLocks();
  for (const BuiltinFunction& e : kBuiltins) Function_Add(e.name, e.function, e.argumentCount, false);
}

// Worked out from the size of the table, so it stays equal to the number of entries the loop above
// adds.
int32_t Buffer_RegisteredCount() { return static_cast<int32_t>(sizeof kBuiltins / sizeof kBuiltins[0]); }
