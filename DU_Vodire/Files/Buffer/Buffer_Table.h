// The buffer table: the buffers that scripts and other subsystems
// share, known by their index, and the two locks of the buffer module.
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Buffer/Buffer.h"

struct Mutex;

// The reference type of buffers in script values (high 32 bits of a reference).
constexpr uint32_t REFTYPE_BUFFER = 0x08000001u;

// The frame lock: the main loop holds it around each frame's work and the extension
// interface takes it before touching a buffer's contents for an extension thread.
// Made by Buffer_InitLocks (null before).
extern Mutex* g_pBufferMutex;

// Makes the table lock "Buffer_Alloc" and g_pBufferMutex once (Buffer_RegisterFunctions
// calls it; the table functions call it on first use too). Thread-safe.
void Buffer_InitLocks();

// Reserves the first empty slot (growing the table to twice its count, 32 when it
// has none) under the table lock and returns its index.
int32_t Buffer_AllocSlot();
// Stores a buffer into a slot reserved by Buffer_AllocSlot (under the table lock).
void Buffer_SetSlot(int32_t index, IBuffer* buffer);
// Makes a buffer of the kind (0, 1, 2, 4 Buffer_Standard; 3 Buffer_Fast) in a new
// slot and returns its index. Any other kind raises "Unknown buffer type, should be
// one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer" and
// gives -1 (when errors are suppressed).
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// Kinds other than 3: a Buffer_Standard over the memory (owning it when `owns`);
// kind 3: a new Buffer_Fast into which the memory is copied (the memory stays the
// caller's). The used size is set to `size`.
int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns, int32_t kind, int32_t alignment);
// Places an already made buffer into a newly reserved slot and returns its index.
int32_t Buffer_AddToTable(IBuffer* buffer);
// Null for an index outside the table, an empty slot or a reserved slot. No lock.
IBuffer* Buffer_Get(int32_t index);
// Under the table lock deletes the buffer in the slot, if any, and empties the slot.
void Buffer_Free(int32_t index);
// buffer_delete's core: under the table lock, a buffer whose reference count is above
// 0 is kept and its count returned through `inUseBy` (result false); otherwise it is
// deleted (result true). An empty slot or an index outside the table gives true.
bool Buffer_TryDelete(int32_t index, int32_t* inUseBy);
// Deletes every buffer; the table keeps its size.
void Buffer_FreeAll();
// Number of slots holding a buffer, the highest such index (-1 when none) and the
// slot count.
int32_t Buffer_CountInUse(int32_t* highestIndex, int32_t* slotCount);
// The table's slot count.
int32_t Buffer_SlotCount();
// IBuffer::Write / IBuffer::WriteArray(1, ...) on the buffer of an index; a bad index
// raises "Illegal Buffer Index %d" and gives -1.
int32_t Buffer_WriteByIndex(int32_t index, int32_t type, const RValue* value);
int32_t Buffer_WriteArrayByIndex(int32_t index, const void* memory, int32_t size);
// Raises or lowers a buffer's reference count (asynchronous loads, zip work, audio).
void Buffer_AddRef(IBuffer* buffer);
void Buffer_Release(IBuffer* buffer);
