// The engine's byte buffer: a block of bytes with a capacity, a
// read/write position, a used size, an alignment and a kind, plus typed reads and
// writes of script values by a data-type code. Bulk copies and fills are in
// Buffer_Copy.cpp, base64, compression and digests in
// Buffer_Encode.cpp, the file operations in Buffer_File.cpp
// and the table of buffers in Buffer_Table.h. The transfers between buffers and
// surfaces are Buffer_Surface.h (with the built-ins, above the renderer), the
// asynchronous save and load Buffer_Async.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

// The kind of a buffer (`BufferType`).
enum BufferType : int32_t {
  eBuffer_Fixed = 0,    // writes that do not fit fail
  eBuffer_Grow = 1,     // capacity grows when a write does not fit
  eBuffer_Wrap = 2,     // positions run round from the end to the start
  eBuffer_Fast = 3,     // Buffer_Fast: unsigned bytes only
  eBuffer_VBuffer = 4,  // behaves as buffer_fixed
};

// The data-type code shared by every serialiser (`BufferDataType`).
enum BufferDataType : int32_t {
  eBuffer_U8 = 1,
  eBuffer_S8 = 2,
  eBuffer_U16 = 3,
  eBuffer_S16 = 4,
  eBuffer_U32 = 5,
  eBuffer_S32 = 6,
  eBuffer_F16 = 7,
  eBuffer_F32 = 8,
  eBuffer_F64 = 9,
  eBuffer_Bool = 10,
  eBuffer_String = 11,  // zero-terminated text
  eBuffer_U64 = 12,
  eBuffer_Text = 13,  // text without terminator
};

// Status codes of the typed operations.
constexpr int32_t BUFFER_OK = 0;
constexpr int32_t BUFFER_ERR_TYPE = -1;     // unknown type, no text, or a read outside the buffer
constexpr int32_t BUFFER_ERR_NOROOM = -2;   // the write does not fit
constexpr int32_t BUFFER_ERR_UNSUPPORTED = -4;  // type not supported by this operation
// The value a read outside the buffer gives.
constexpr double BUFFER_READ_OUTSIDE = -3.0;

class IBuffer {
 public:
  // A zero-filled buffer of `size` bytes (IBuffer::IBuffer).
  IBuffer(int32_t size, int32_t type, int32_t alignment);
  // A buffer over memory that already exists (IBuffer::IBuffer_OverMemory).
  IBuffer(void* memory, int32_t size, int32_t type, int32_t alignment, bool owns);
  // A buffer with no memory: size 0, buffer_grow, alignment 1 (IBuffer::IBuffer_Empty).
  IBuffer();
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;

  // Slot 0 and up, in the order
  virtual ~IBuffer();
  virtual int32_t Write(int32_t type, const RValue* value);
  virtual int32_t WriteArray(int32_t type, const void* memory, int32_t count);
  virtual int32_t Read(int32_t type, RValue* out);
  virtual int32_t Seek(int32_t base, int32_t offset);
  virtual void Peek(int32_t offset, int32_t type, RValue* out);
  virtual void Poke(int32_t offset, int32_t type, const RValue* value);
  virtual bool Save(const char* name, int32_t offset, int32_t size);
  virtual bool Load(const char* name, int32_t srcOffset, int32_t srcSize, int32_t dstOffset);
  virtual void Base64Encode(RValue* out, int32_t offset, int32_t size);
  virtual bool Base64Decode(const char* text, int32_t offset, int32_t size);
  virtual void MD5(RValue* out, int32_t offset, int32_t size);
  virtual void SHA1(RValue* out, int32_t offset, int32_t size);
  virtual void CRC32(RValue* out, int32_t offset, int32_t size);
  virtual int32_t Resize(int32_t newSize);
  virtual void Copy(int32_t srcOffset, int32_t count, IBuffer* dest, int32_t destOffset);
  virtual void Fill(int32_t offset, int32_t size, int32_t type, const RValue* value, int32_t stride,
                    bool clearGaps);
  virtual uint8_t* Compress(int32_t offset, int32_t size, int32_t* outSize);
  virtual uint8_t* Decompress(int32_t* outSize);

  // Raw byte runs at the position.
  int32_t ReadBytes(void* dest, int32_t elementSize, int32_t count);
  int32_t WriteBytes(const void* src, int32_t elementSize, int32_t count);
  // Ranged copies with clipping or wrapping.
  static int32_t CopyMemoryToBuffer(IBuffer* buffer, const void* src, int32_t srcSize, int32_t srcOffset,
                                    int32_t count, int32_t destOffset, bool mayGrow, bool destWraps,
                                    bool srcWraps);
  static int32_t CopyMemoryToMemory(void* dest, int32_t destSize, const void* src, int32_t srcSize,
                                    int32_t srcOffset, int32_t count, int32_t destOffset, bool destWraps,
                                    bool srcWraps);
  // String helpers: write a text with code 11 (null writes "\x04"), and read
  // one back as a new memory-manager text (the caller frees it) or null.
  int32_t WriteString(const char* text);
  char* ReadString();

  // Raises the used size to `end` (clipped to the capacity).
  void RaiseUsedSize(int64_t end) {
    if (end > m_UsedSize) m_UsedSize = end < m_Size ? static_cast<int32_t>(end) : m_Size;
  }
  bool IsWrap() const { return m_Type == eBuffer_Wrap; }

  void* m_pRawMemory = nullptr;
  int32_t m_AllocSize = 0;
  uint8_t* m_pData = nullptr;
  int32_t m_Size = 0;
  int32_t m_Alignment = 1;
  int32_t m_Type = eBuffer_Grow;
  int32_t m_Position = 0;
  int32_t m_UsedSize = 0;
  int32_t m_WrapOffset = 0;
  RValue m_Scratch;
  bool m_OwnsMemory = true;
  // The size class of a block from the spare data blocks (see Buffer_NewCopy), or -1
  // for a plain memory-manager block; the block goes back where it came from.
  int8_t m_BlockClass = -1;
  int32_t m_RefCount = 0;

 protected:
  // Position helpers shared by the typed operations.
  void AlignPosition();
  // The general roads of Write and Read (texts, wrapping, growth, errors).
  [[gnu::noinline]] int32_t WriteSlow(int32_t type, const RValue* value);
  [[gnu::noinline]] int32_t ReadSlow(int32_t type, RValue* out);
  void ApplyLaps();  // wrap buffers: bring the position into [0, m_Size) by whole laps
  void ReleaseMemory();  // lets go of the owned block (a spare one goes back to its class)
};

// `buffer_fixed`, `buffer_grow`, `buffer_wrap`, `buffer_vbuffer`.
class Buffer_Standard final : public IBuffer {
 public:
  using IBuffer::IBuffer;
  Buffer_Standard() = default;
  ~Buffer_Standard() override = default;
  // Records come from a per-thread store of spare ones.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);
};

// A new buffer_fixed of `size` bytes (alignment 1) holding a copy of `bytes`, its
// used size `size`: the buffers of received packets. Its block comes from the
// spare blocks of its size class and goes back there when the buffer is freed, so
// a stream of packets of like sizes reuses a few blocks; nothing is zero-filled
// that the copy writes anyway.
IBuffer* Buffer_NewCopy(const void* bytes, int32_t size);

// `buffer_fast`: unsigned bytes only, no alignment, no wrapping, no growth.
class Buffer_Fast final : public IBuffer {
 public:
  using IBuffer::IBuffer;
  ~Buffer_Fast() override = default;
  int32_t Write(int32_t type, const RValue* value) override;
  int32_t Read(int32_t type, RValue* out) override;
  void Peek(int32_t offset, int32_t type, RValue* out) override;
  void Poke(int32_t offset, int32_t type, const RValue* value) override;
};

// The effective alignment of a requested one: the smallest power of two not below
// (A AND 511), 1 for 0 and 1.
int32_t Buffer_EffectiveAlignment(int32_t requested);
// Bytes of codes 1 to 10 and 12; 0 for 11, 13 and every other code.
int32_t Buffer_SizeOfType(int32_t type);
uint16_t Buffer_FloatToHalf(double x);
float Buffer_HalfToFloat(uint16_t h);
