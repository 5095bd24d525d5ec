// Buffer object and typed access.
#include "DU_Vodire/Files/Buffer/Buffer.h"

#include <climits>
#include <cstring>

#include "DU_Vodire/Files/Buffer/Buffer_Half.h"
#include "DU_Vodire/Files/Buffer/Buffer_Internal.h"
#include "DU_Vodire/Files/Buffer/Buffer_Value.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace buffer_internal {

// Stores typed values in a block of memory and reads them back, at a moving position or at a given
// offset. Write and Read each try a path for plain numbers first and leave the rest to WriteSlow
// and ReadSlow, which handle growing, wrapping and text. Position, size, used size and the wrap
// offset are shared by these calls, and Resize may replace the memory, so a data pointer must not
// be kept across a write. Freed blocks and buffer records are kept per thread for Buffer_NewCopy
// to use again.
inline int64_t FloorMod(int64_t a, int64_t m) {
  int64_t r = a % m;
  return r < 0 ? r + m : r;
}

// Converts a value by the data-type table False for a type outside
// 1..13 or a text argument without text.
bool ConvertValue(int32_t type, const RValue* value, ValueImage* img) {
  uint8_t* s = img->small;
  // For numbers the image points into its own small array, and for text at the characters of the
  // value. The image must therefore not be copied, and the value has to live until the bytes are
  // written.
  img->bytes = s;
  switch (type) {
    case eBuffer_U8:
    case eBuffer_S8: {
      // One conversion serves both signs because only the low byte is kept: -1 is stored as 255,
      // and the type used for reading decides the sign.
      s[0] = static_cast<uint8_t>(BufferValue_Int32(value));
      img->size = 1;
      return true;
    }
    case eBuffer_U16: {
      uint16_t u = static_cast<uint16_t>(BufferValue_Uint32(value));
      std::memcpy(s, &u, 2);
      img->size = 2;
      return true;
    }
    case eBuffer_S16: {
      uint16_t u = static_cast<uint16_t>(BufferValue_Int32(value));
      std::memcpy(s, &u, 2);
      img->size = 2;
      return true;
    }
    case eBuffer_U32: {
      uint32_t u = BufferValue_Uint32(value);
      std::memcpy(s, &u, 4);
      img->size = 4;
      return true;
    }
    case eBuffer_S32: {
      int32_t i = BufferValue_Int32(value);
      std::memcpy(s, &i, 4);
      img->size = 4;
      return true;
    }
    case eBuffer_F16: {
      uint16_t h = Buffer_FloatToHalf(BufferValue_Real(value));
      std::memcpy(s, &h, 2);
      img->size = 2;
      return true;
    }
    case eBuffer_F32: {
      float f = BufferValue_Float(value);
      std::memcpy(s, &f, 4);
      img->size = 4;
      return true;
    }
    case eBuffer_F64: {
      double d = BufferValue_Real(value);
      std::memcpy(s, &d, 8);
      img->size = 8;
      return true;
    }
    case eBuffer_Bool: {
      s[0] = BufferValue_Bool(value) ? 1 : 0;
      img->size = 1;
      return true;
    }
    case eBuffer_U64: {
      int64_t i = BufferValue_Int64(value);
      std::memcpy(s, &i, 8);
      img->size = 8;
      return true;
    }
    case eBuffer_String:
    case eBuffer_Text: {
      const char* text = BufferValue_String(value);
      if (text == nullptr) return false;
      size_t len = std::strlen(text);
      // The limit leaves room in an int32 for the terminator added below.
      if (len > static_cast<size_t>(INT32_MAX - 1)) return false;
      img->bytes = reinterpret_cast<const uint8_t*>(text);
      // Code 11 takes the terminator too.
      img->size = static_cast<int32_t>(len) + (type == eBuffer_String ? 1 : 0);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace buffer_internal

using namespace buffer_internal;

namespace {

// Turns n bytes read from a buffer into the value the type reads back as.
inline void ConvertBytes(int32_t type, const uint8_t* b, RValue* out) {
  switch (type) {
    case eBuffer_U8: BufferValue_SetInt32(out, b[0]); return;
    // The signed cast is what tells the types apart: byte 0xFF reads as -1 here and as 255 for
    // eBuffer_U8.
    case eBuffer_S8: BufferValue_SetInt32(out, static_cast<int8_t>(b[0])); return;
    case eBuffer_U16: {
      uint16_t u;
      std::memcpy(&u, b, 2);
      BufferValue_SetInt32(out, u);
      return;
    }
    case eBuffer_S16: {
      int16_t i;
      std::memcpy(&i, b, 2);
      BufferValue_SetInt32(out, i);
      return;
    }
    case eBuffer_U32: {
      uint32_t u;
      std::memcpy(&u, b, 4);
      // Values above 2147483647 do not fit an int32, so this type reads back as a 64-bit integer.
      BufferValue_SetInt64(out, u);
      return;
    }
    case eBuffer_S32: {
      int32_t i;
      std::memcpy(&i, b, 4);
      BufferValue_SetInt32(out, i);
      return;
    }
    case eBuffer_F16: {
      uint16_t h;
      std::memcpy(&h, b, 2);
      BufferValue_SetReal(out, Buffer_HalfToFloat(h));
      return;
    }
    case eBuffer_F32: {
      float f;
      std::memcpy(&f, b, 4);
      BufferValue_SetReal(out, f);
      return;
    }
    case eBuffer_F64: {
      double d;
      std::memcpy(&d, b, 8);
      BufferValue_SetReal(out, d);
      return;
    }
    case eBuffer_Bool: BufferValue_SetInt32(out, b[0]); return;
    case eBuffer_U64: {
      int64_t i;
      std::memcpy(&i, b, 8);
      // The bits are taken as signed, so a stored value with the top bit set reads back negative.
      BufferValue_SetInt64(out, i);
      return;
    }
    default: BufferValue_SetReal(out, 0.0); return;
  }
}

// The text at [start, end) up to its first zero byte, as a new string value.
int32_t SetStringFrom(RValue* out, const uint8_t* start, const uint8_t* end) {
  if (start >= end) {
    BufferValue_SetStringBytes(out, "", 0);
    return 0;
  }
  // Without a zero byte the text runs to the end given, so the search cannot leave the buffer.
  const void* z = std::memchr(start, 0, static_cast<size_t>(end - start));
  int32_t len = static_cast<int32_t>((z ? static_cast<const uint8_t*>(z) : end) - start);
  BufferValue_SetStringBytes(out, reinterpret_cast<const char*>(start), len);
  return len;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Sizes, alignment and half precision

int32_t Buffer_EffectiveAlignment(int32_t requested) {
  // Only the low 9 bits count, and the result is the next power of two: 5 gives 8, 300 gives 512,
  // and both 0 and 512 give 1. The mask arithmetic used for alignment works only with powers of
  // two.
  int32_t a = requested & 511;
  int32_t p = 1;
  while (p < a) p <<= 1;
  return p;
}

int32_t Buffer_SizeOfType(int32_t type) {
  switch (type) {
    case eBuffer_U8:
    case eBuffer_S8:
    case eBuffer_Bool: return 1;
    case eBuffer_U16:
    case eBuffer_S16:
    case eBuffer_F16: return 2;
    case eBuffer_U32:
    case eBuffer_S32:
    case eBuffer_F32: return 4;
    case eBuffer_F64:
    case eBuffer_U64: return 8;
    // Text has no fixed size and gives 0, as unknown types do, so callers must deal with text
    // before they rely on this number.
    default: return 0;
  }
}

uint16_t Buffer_FloatToHalf(double x) { return Buffer_FloatToHalfInline(x); }

float Buffer_HalfToFloat(uint16_t h) { return Buffer_HalfToFloatInline(h); }

// ---------------------------------------------------------------------------------
// Construction

IBuffer::IBuffer(int32_t size, int32_t type, int32_t alignment) {
  if (size < 0) size = 0;
  m_Alignment = Buffer_EffectiveAlignment(alignment);
  m_Type = type;
  // The extra bytes pay for rounding the start up, which skips at most alignment - 1 of them, so
  // at least one zero byte remains past the end.
  m_AllocSize = size + m_Alignment;
  m_pRawMemory = MM_ALLOC_ZERO(static_cast<size_t>(m_AllocSize));
  uintptr_t p = reinterpret_cast<uintptr_t>(m_pRawMemory);
  uintptr_t a = static_cast<uintptr_t>(m_Alignment);
  // Rounds the address up to the alignment: with 8, an address ending in 0x1003 becomes 0x1008.
  // The raw pointer is kept apart because that is the one to free.
  m_pData = reinterpret_cast<uint8_t*>((p + a - 1) & ~(a - 1));
  m_Size = size;
  RValue_FromReal(&m_Scratch, 0.0);
}

IBuffer::IBuffer(void* memory, int32_t size, int32_t type, int32_t alignment, bool owns) {
  if (size < 0) size = 0;
  m_Alignment = Buffer_EffectiveAlignment(alignment);
  m_Type = type;
  m_pRawMemory = memory;
  // Memory handed in is used from its first byte without rounding, and the owns flag decides
  // whether ReleaseMemory gives it back.
  m_pData = static_cast<uint8_t*>(memory);
  m_AllocSize = size + m_Alignment;
  m_Size = size;
  m_OwnsMemory = owns;
  RValue_FromReal(&m_Scratch, 0.0);
}

IBuffer::IBuffer() { RValue_FromReal(&m_Scratch, 0.0); }

// ---------------------------------------------------------------------------------
// Spare blocks and records

namespace {

// Data blocks by size class (64 bytes << class, up to 64 KB) and buffer records,
// kept per thread when a buffer is freed, for the next buffer made there.
constexpr int32_t kBlockClasses = 11;
// Classes double from here, so the eleventh holds 64 << 10 = 65536 bytes.
constexpr int32_t kSmallestBlock = 64;
constexpr uint32_t kSparePerClass = 16;
constexpr uint32_t kSpareRecords = 64;

// Each list is a stack in which only the entries below its count are valid; the arrays themselves
// start uninitialized.
struct SpareBuffers {
  void* blocks[kBlockClasses][kSparePerClass];
  uint32_t blockCount[kBlockClasses] = {};
  void* records[kSpareRecords];
  uint32_t recordCount = 0;
  bool gone = false;  // the thread is ending: everything goes straight back
  ~SpareBuffers() {
    for (int32_t c = 0; c < kBlockClasses; ++c) {
      for (uint32_t i = 0; i < blockCount[c]; ++i) MM_FREE(blocks[c][i]);
      // With the counts at zero, a buffer made later while the thread ends finds nothing here and
      // goes to the allocator.
      blockCount[c] = 0;
    }
    // Records came from the global operator new (Buffer_Standard::operator new):
    // they go back the same way, whoever provides it.
    for (uint32_t i = 0; i < recordCount; ++i) ::operator delete(records[i]);
    recordCount = 0;
    gone = true;
  }
};
thread_local SpareBuffers t_spare;

// The class of a block of at least `bytes`, or -1 beyond the largest.
int32_t BlockClassOf(int32_t bytes) {
  // Picks the smallest class that fits: 64 bytes give class 0, 65 to 128 give class 1, and 65537
  // gives -1.
  int32_t c = 0;
  while (c < kBlockClasses && (kSmallestBlock << c) < bytes) ++c;
  return c < kBlockClasses ? c : -1;
}

}  // namespace

void* Buffer_Standard::operator new(size_t size) {
  SpareBuffers& s = t_spare;
  // The size test keeps a derived class of another size from getting a record that does not fit
  // it; operator delete makes the same test.
  if (size == sizeof(Buffer_Standard) && s.recordCount != 0) return s.records[--s.recordCount];
  return ::operator new(size);
}

void Buffer_Standard::operator delete(void* p, size_t size) {
  if (p == nullptr) return;
  SpareBuffers& s = t_spare;
  if (size == sizeof(Buffer_Standard) && !s.gone && s.recordCount < kSpareRecords) {
    s.records[s.recordCount++] = p;
    return;
  }
  ::operator delete(p);
}

// Memory that is not owned is only forgotten. An owned block with a class goes to the spare list
// of the thread that frees it, which need not be the one that made it, and goes to MM_FREE when
// that list is full or gone.
void IBuffer::ReleaseMemory() {
  if (m_OwnsMemory && m_pRawMemory != nullptr) {
    SpareBuffers& s = t_spare;
    const int32_t c = m_BlockClass;
    if (c >= 0 && c < kBlockClasses && !s.gone && s.blockCount[c] < kSparePerClass)
      s.blocks[c][s.blockCount[c]++] = m_pRawMemory;
    else
      MM_FREE(m_pRawMemory);
  }
  m_pRawMemory = nullptr;
  // The class must be cleared because Resize puts in a block of arbitrary size next, which must
  // not enter a spare list later.
  m_BlockClass = -1;
}

IBuffer* Buffer_NewCopy(const void* bytes, int32_t size) {
  if (size < 0) size = 0;
  auto* b = new Buffer_Standard();
  b->m_Type = eBuffer_Fixed;
  b->m_Alignment = 1;
  // One byte more than asked for holds the closing zero, so a copy of 64 bytes needs 65 and takes
  // a block of 128.
  b->m_AllocSize = size + 1;
  const int32_t c = BlockClassOf(b->m_AllocSize);
  SpareBuffers& s = t_spare;
  if (c >= 0 && s.blockCount[c] != 0) {
    b->m_pRawMemory = s.blocks[c][--s.blockCount[c]];
    b->m_BlockClass = static_cast<int8_t>(c);
  } else if (c >= 0) {
    // The whole class size is allocated and not just what is needed now, because the block may
    // later serve any request of its class.
    b->m_pRawMemory = MM_ALLOC(static_cast<size_t>(kSmallestBlock) << c);
    b->m_BlockClass = static_cast<int8_t>(c);
  } else {
    b->m_pRawMemory = MM_ALLOC(static_cast<size_t>(b->m_AllocSize));
  }
  b->m_pData = static_cast<uint8_t*>(b->m_pRawMemory);
  if (size > 0 && bytes != nullptr) std::memcpy(b->m_pData, bytes, static_cast<size_t>(size));
  else if (size > 0) std::memset(b->m_pData, 0, static_cast<size_t>(size));
  b->m_pData[size] = 0;  // the byte past the end, as a zero-filled buffer has it
  b->m_Size = size;
  b->m_UsedSize = size;
  return b;
}

IBuffer::~IBuffer() {
  ReleaseMemory();
  m_pData = nullptr;
  m_AllocSize = 0;
  m_Size = 0;
  m_UsedSize = 0;
  BufferValue_SetUndefined(&m_Scratch);
}

// ---------------------------------------------------------------------------------
// Position rules

void IBuffer::AlignPosition() {
  int64_t a = m_Alignment;
  if (a <= 1) return;
  // Rounds up in the stream rather than in the buffer, by adding the offset left over from
  // finished laps. With alignment 4, position 5 moves to 8 at offset 0, but to 6 at offset 2,
  // since 6 + 2 is a multiple of 4.
  int64_t p = (static_cast<int64_t>(m_Position) + m_WrapOffset + a - 1) & ~(a - 1);
  p -= m_WrapOffset;
  m_Position = p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p);
}

void IBuffer::ApplyLaps() {
  // An empty buffer returns here, before the division by its size.
  if (m_Size <= 0 || m_Position < m_Size) return;
  int64_t laps = m_Position / m_Size;
  m_Position = static_cast<int32_t>(m_Position - laps * m_Size);
  // Keeps the bytes of the finished laps modulo the alignment. With size 10 and alignment 4,
  // position 13 becomes 3 and the offset grows from 0 to 2.
  m_WrapOffset = static_cast<int32_t>(FloorMod(m_WrapOffset + laps * m_Size, m_Alignment));
}

int32_t IBuffer::Seek(int32_t base, int32_t offset) {
  switch (base) {
    case 0:
      m_WrapOffset = 0;
      // There is no upper limit: a position past the end is accepted here and judged by the next
      // read or write.
      m_Position = offset < 0 ? 0 : offset;
      break;
    case 1: {
      int64_t p = static_cast<int64_t>(m_Position) + offset;
      if (m_Type == eBuffer_Wrap && m_Size > 0) {
        int64_t a = m_Alignment;
        if (p < 0) {
          // Adds as many laps as bring the position back to 0 or above. With size 10 and alignment
          // 4, going 5 back from position 3 gives -2, so one lap makes it 8.
          int64_t laps = (-p + m_Size - 1) / m_Size;
          p += laps * m_Size;
          // Going back a lap takes m_Size off the offset, written as adding its complement: for
          // size 10 and alignment 4 that is 4 - 2 = 2, the same as -10 modulo 4.
          m_WrapOffset = static_cast<int32_t>(FloorMod(m_WrapOffset + laps * (a - (m_Size % a)), a));
        }
        if (p >= m_Size) {
          int64_t laps = p / m_Size;
          p -= laps * m_Size;
          m_WrapOffset = static_cast<int32_t>(FloorMod(m_WrapOffset + laps * m_Size, a));
        }
      } else {
        if (p < 0) p = 0;
        if (p > INT32_MAX) p = INT32_MAX;
      }
      m_Position = static_cast<int32_t>(p);
      break;
    }
    case 2: {
      m_WrapOffset = 0;
      // From the end the offset counts backwards: 30 in a buffer of 100 gives position 70. A
      // negative offset means the end itself, and one past the size gives 0.
      int32_t back = offset < 0 ? 0 : offset;
      if (back > m_Size) back = m_Size;
      m_Position = m_Size - back;
      break;
    }
    // An unknown base changes nothing and the present position is returned.
    default: break;
  }
  return m_Position;
}

// ---------------------------------------------------------------------------------
// Typed write and read

namespace {

// Buffer_SizeOfType as a table the typed operations can inline.
inline int32_t TypeSize(int32_t type) {
  // Indexed by the type code, and must stay in step with Buffer_SizeOfType. The unsigned
  // comparison below turns a negative code into a large one, so one test covers both ends.
  static constexpr int8_t kSizes[16] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0, 0, 0};
  return static_cast<uint32_t>(type) < 16u ? kSizes[type] : 0;
}

}  // namespace

int32_t IBuffer::Write(int32_t type, const RValue* value) {
  // Fast road, with no call in it: a number (or bool) of a fixed-size type that fits
  // at the aligned position of a buffer that does not wrap, and whose conversion needs
  // none of the argument readers' special cases. The steps are those of WriteSlow,
  // which takes every other case.
  uint32_t kind = value->kind & KIND_MASK;
  int32_t n = TypeSize(type);
  if ((kind == VALUE_REAL || kind == VALUE_BOOL) && n != 0 && m_Type != eBuffer_Wrap) {
    int64_t pos = m_Position;
    int64_t a = m_Alignment;
    // The same rounding as AlignPosition, but on a local, so WriteSlow still finds the old
    // position if this path gives up.
    if (a > 1) pos = ((pos + m_WrapOffset + a - 1) & ~(a - 1)) - m_WrapOffset;
    double d = value->val;
    // Integer codes want the truncation that every reader agrees on.
    bool plain = (d > -2147483649.0 && d < 9.2e18) || type == eBuffer_F16 || type == eBuffer_F32 ||
                 type == eBuffer_F64 || type == eBuffer_Bool;
    // The test asks for 8 bytes whatever the type, because 8 are loaded and stored. In a buffer of
    // 16, one byte at position 8 goes this way and one at 9 takes the switch below.
    if (plain && pos >= 0 && pos + 8 <= m_Size) {
      // At least 8 bytes of room: every conversion is made and the right one chosen
      // by type, then merged into the bytes at the position under a mask of the
      // value's size, so the road has no branch on the type (types in a stream are
      // mixed and would defeat prediction). Bytes past the value keep their contents.
      static constexpr uint8_t kClass[16] = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0};
      static constexpr uint64_t kMask[9] = {0, 0xFF, 0xFFFF, 0, 0xFFFFFFFFu, 0, 0, 0, ~0ull};
      // The integer candidate is computed for every type, and casting a double outside the int64
      // range is undefined. A huge number written as eBuffer_F64 therefore uses 0 here, and so
      // does NaN, which fails both comparisons.
      double di = (d > -9.2e18 && d < 9.2e18) ? d : 0.0;
      float f = static_cast<float>(d);
      uint32_t fbits;
      std::memcpy(&fbits, &f, 4);
      uint64_t dbits;
      std::memcpy(&dbits, &d, 8);
      uint64_t candidates[5] = {static_cast<uint64_t>(static_cast<int64_t>(di)), Buffer_FloatToHalfInline(d), fbits,
                                dbits, (kind == VALUE_REAL ? d > 0.5 : d != 0.0) ? 1u : 0u};
      // The type code is a valid index because a size other than 0 was found for it in a table of
      // the same length.
      uint64_t bits = candidates[kClass[type]];
      uint64_t mask = kMask[n];
      uint8_t* out = m_pData + pos;
      uint64_t old;
      std::memcpy(&old, out, 8);
      // The value replaces only the low bytes under the mask: for 2 bytes the upper 6 are written
      // back as they were. This relies on little-endian order, where the low bytes come first in
      // memory.
      old = (old & ~mask) | (bits & mask);
      std::memcpy(out, &old, 8);
      int32_t end = static_cast<int32_t>(pos + n);
      m_Position = end;
      m_UsedSize = end > m_UsedSize ? end : m_UsedSize;
      return BUFFER_OK;
    }
    // Fewer than 8 bytes remain, so exactly n bytes are written and nothing is read or stored past
    // the end.
    if (plain && pos >= 0 && pos + n <= m_Size) {
      uint8_t* out = m_pData + pos;
      switch (type) {
        case eBuffer_U8:
        // The cast goes through int64 and then keeps the low byte: 300 is stored as 44 and -1 as
        // 255.
        case eBuffer_S8: *out = static_cast<uint8_t>(static_cast<int64_t>(d)); break;
        case eBuffer_U16:
        case eBuffer_S16: {
          uint16_t u = static_cast<uint16_t>(static_cast<int64_t>(d));
          std::memcpy(out, &u, 2);
          break;
        }
        case eBuffer_U32:
        case eBuffer_S32: {
          uint32_t u = static_cast<uint32_t>(static_cast<int64_t>(d));
          std::memcpy(out, &u, 4);
          break;
        }
        case eBuffer_F16: {
          uint16_t h = Buffer_FloatToHalfInline(d);
          std::memcpy(out, &h, 2);
          break;
        }
        case eBuffer_F32: {
          float f = static_cast<float>(d);
          std::memcpy(out, &f, 4);
          break;
        }
        case eBuffer_F64: std::memcpy(out, &d, 8); break;
        // A real is true only above 0.5, so 0.5 itself is stored as 0, while a value of kind bool
        // is true for anything but 0.
        case eBuffer_Bool: *out = (kind == VALUE_REAL ? d > 0.5 : d != 0.0) ? 1 : 0; break;
        default: {  // eBuffer_U64
          int64_t i = static_cast<int64_t>(d);
          std::memcpy(out, &i, 8);
          break;
        }
      }
      int32_t end = static_cast<int32_t>(pos + n);
      m_Position = end;
      if (end > m_UsedSize) m_UsedSize = end;
      return BUFFER_OK;
    }
  }
  return WriteSlow(type, value);
}

int32_t IBuffer::WriteSlow(int32_t type, const RValue* value) {
  // Alignment is applied before the room and type tests, so a write that fails can still have
  // moved the position to the next aligned place.
  if (m_Alignment > 1) AlignPosition();
  bool wrap = m_Type == eBuffer_Wrap;
  // The position may already lie past the end after a seek or a text read. A wrapping buffer folds
  // it back, a growing one goes on to the resize below, and the others refuse.
  if (m_Position >= m_Size) {
    if (wrap) {
      if (m_Size <= 0) return BUFFER_ERR_NOROOM;
      ApplyLaps();
    } else if (m_Type != eBuffer_Grow) {
      return BUFFER_ERR_NOROOM;
    }
  }
  ValueImage img;
  // The value is converted before any growth, so a type or text that cannot be written leaves the
  // memory as it is.
  if (!ConvertValue(type, value, &img)) return BUFFER_ERR_TYPE;
  int32_t n = img.size;
  int64_t end = static_cast<int64_t>(m_Position) + n;
  if (end > m_Size) {
    if (m_Type == eBuffer_Grow) {
      // Doubles until the end fits: size 100 and end 250 give 200 and then 400. An empty buffer
      // starts from 4, since doubling 0 would loop forever.
      int64_t c = m_Size > 0 ? m_Size : 4;
      while (c < end) c *= 2;
      // The largest alignment is 512, so this cap keeps size plus alignment within an int32 in
      // Resize.
      if (c > INT32_MAX - 512) {
        if (end > INT32_MAX - 512) return BUFFER_ERR_NOROOM;
        c = INT32_MAX - 512;
      }
      Resize(static_cast<int32_t>(c));
    } else if (!wrap) {
      return BUFFER_ERR_NOROOM;
    }
  }
  if (wrap && end >= m_Size) {
    // Byte by byte in pieces, running round to byte 0 with the lap rule (applied
    // each time the position reaches the end, so a write that ends exactly at the
    // end leaves the position at 0).
    const uint8_t* src = img.bytes;
    int32_t left = n;
    while (left > 0) {
      // Each piece reaches at most to the end. With size 10, 4 bytes at position 8 go as 2 at the
      // end and 2 at the start, leaving the position at 2.
      int32_t piece = m_Size - m_Position;
      if (piece > left) piece = left;
      std::memcpy(m_pData + m_Position, src, static_cast<size_t>(piece));
      src += piece;
      left -= piece;
      m_Position += piece;
      if (m_Position >= m_Size) ApplyLaps();
    }
  } else if (n > 0) {
    std::memcpy(m_pData + m_Position, img.bytes, static_cast<size_t>(n));
    m_Position += n;
  }
  RaiseUsedSize(m_Position);
  return BUFFER_OK;
}

int32_t IBuffer::Read(int32_t type, RValue* out) {
  // Fast road, with no call in it: a fixed-size type inside a buffer that does not
  // wrap, read into a value that holds nothing counted. ReadSlow takes every other case.
  uint32_t outKind = out->kind & KIND_MASK;
  int32_t n = TypeSize(type);
  // A counted kind holds a reference that has to be released before it is overwritten, which the
  // direct stores below do not do. ReadSlow sets the value through BufferValue_SetReal first.
  if (n != 0 && m_Type != eBuffer_Wrap && !RValue_IsCountedKind(outKind)) {
    int64_t pos = m_Position;
    int64_t a = m_Alignment;
    if (a > 1) pos = ((pos + m_WrapOffset + a - 1) & ~(a - 1)) - m_WrapOffset;
    if (pos >= 0 && pos + 8 <= m_Size) {
      // At least 8 bytes of room: the bytes are read whole and every reading of them
      // made; the type picks the payload and the kind, with no branch on the type.
      // Classes: 0 int32 unsigned, 1 int32 signed, 2 int64 unsigned, 3 f16, 4 f32, 5 f64.
      static constexpr uint8_t kClass[16] = {0, 0, 1, 0, 1, 2, 1, 3, 4, 5, 0, 0, 2, 0, 0, 0};
      static constexpr uint32_t kKind[6] = {VALUE_INT32, VALUE_INT32, VALUE_INT64, VALUE_REAL, VALUE_REAL, VALUE_REAL};
      uint64_t raw;
      std::memcpy(&raw, m_pData + pos, 8);
      // The value is pushed to the top of the word and brought back down to drop the bytes after
      // it: n = 2 shifts by 48. The unsigned shift fills with zeros and the signed one with the
      // sign, so byte 0xFF gives 255 or -1.
      int shift = 64 - 8 * n;
      uint64_t zext = (raw << shift) >> shift;
      uint64_t sext = static_cast<uint64_t>(static_cast<int64_t>(raw << shift) >> shift);
      double h = Buffer_HalfToFloatInline(static_cast<uint16_t>(raw));
      uint32_t fb = static_cast<uint32_t>(raw);
      float f;
      std::memcpy(&f, &fb, 4);
      double fd = f;
      uint64_t hbits, fdbits;
      std::memcpy(&hbits, &h, 8);
      std::memcpy(&fdbits, &fd, 8);
      // The signed payload is cut to 32 bits so that the upper half of v64 is zero, as it is on
      // the path for short remainders below.
      uint64_t payloads[6] = {zext, static_cast<uint32_t>(sext), zext, hbits, fdbits, raw};
      int c = kClass[type];
      // Payload and kind come from the same class number, so the two tables must keep the same
      // order.
      out->v64 = static_cast<int64_t>(payloads[c]);
      out->flags = 0;
      out->kind = kKind[c];
      m_Position = static_cast<int32_t>(pos + n);
      return BUFFER_OK;
    }
    if (pos >= 0 && pos + n <= m_Size) {
      const uint8_t* b = m_pData + pos;
      out->flags = 0;
      switch (type) {
        case eBuffer_U8:
        case eBuffer_Bool:
          // The whole 64-bit field is cleared first because v32 covers only part of it, and old
          // bits would remain in the rest.
          out->v64 = 0;
          out->v32 = b[0];
          out->kind = VALUE_INT32;
          break;
        case eBuffer_S8:
          out->v64 = 0;
          out->v32 = static_cast<int8_t>(b[0]);
          out->kind = VALUE_INT32;
          break;
        case eBuffer_U16: {
          uint16_t u;
          std::memcpy(&u, b, 2);
          out->v64 = 0;
          out->v32 = u;
          out->kind = VALUE_INT32;
          break;
        }
        case eBuffer_S16: {
          int16_t i;
          std::memcpy(&i, b, 2);
          out->v64 = 0;
          out->v32 = i;
          out->kind = VALUE_INT32;
          break;
        }
        case eBuffer_U32: {
          uint32_t u;
          std::memcpy(&u, b, 4);
          out->v64 = u;
          out->kind = VALUE_INT64;
          break;
        }
        case eBuffer_S32: {
          int32_t i;
          std::memcpy(&i, b, 4);
          out->v64 = 0;
          out->v32 = i;
          out->kind = VALUE_INT32;
          break;
        }
        case eBuffer_F16: {
          uint16_t h;
          std::memcpy(&h, b, 2);
          out->val = Buffer_HalfToFloatInline(h);
          out->kind = VALUE_REAL;
          break;
        }
        case eBuffer_F32: {
          float f;
          std::memcpy(&f, b, 4);
          out->val = f;
          out->kind = VALUE_REAL;
          break;
        }
        case eBuffer_F64:
          std::memcpy(&out->val, b, 8);
          out->kind = VALUE_REAL;
          break;
        default: {  // eBuffer_U64
          int64_t i;
          std::memcpy(&i, b, 8);
          out->v64 = i;
          out->kind = VALUE_INT64;
          break;
        }
      }
      m_Position = static_cast<int32_t>(pos + n);
      return BUFFER_OK;
    }
  }
  return ReadSlow(type, out);
}

int32_t IBuffer::ReadSlow(int32_t type, RValue* out) {
  // Gives the result a defined value before anything can fail, so an unsupported type returns an
  // error together with 0.
  BufferValue_SetReal(out, 0.0);
  if (m_Alignment > 1) AlignPosition();
  bool wrap = m_Type == eBuffer_Wrap;
  if (m_Position >= m_Size) {
    if (wrap && m_Size > 0) {
      ApplyLaps();
    } else {
      BufferValue_SetReal(out, BUFFER_READ_OUTSIDE);
      return BUFFER_ERR_TYPE;
    }
  }
  if (type == eBuffer_String || type == eBuffer_Text) {
    int32_t len = SetStringFrom(out, m_pData + m_Position, m_pData + m_Size);
    // Steps over the text and its terminator. The extra 1 is added even if the buffer ended first,
    // so 5 characters filling a buffer of 5 leave the position at 6, and the next read counts as
    // outside.
    int64_t p = static_cast<int64_t>(m_Position) + len + 1;
    m_Position = p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p);
    return BUFFER_OK;
  }
  if (type < eBuffer_U8 || type > eBuffer_Text) return BUFFER_ERR_TYPE;
  int32_t n = Buffer_SizeOfType(type);
  uint8_t bytes[8];
  if (wrap) {
    // A value may straddle the end, so it is gathered byte by byte: with size 10, 4 bytes from
    // position 8 come from 8, 9, 0 and 1, and the position ends at 2.
    for (int32_t i = 0; i < n; ++i) {
      bytes[i] = m_pData[m_Position++];
      if (m_Position >= m_Size) ApplyLaps();
    }
    ConvertBytes(type, bytes, out);
  } else {
    // A value that fits only in part is not read at all; the position stays at its aligned place
    // and the result is the outside marker.
    if (static_cast<int64_t>(m_Position) + n > m_Size) {
      BufferValue_SetReal(out, BUFFER_READ_OUTSIDE);
      return BUFFER_ERR_TYPE;
    }
    ConvertBytes(type, m_pData + m_Position, out);
    m_Position += n;
  }
  return BUFFER_OK;
}

// ---------------------------------------------------------------------------------
// Peek and poke

void IBuffer::Peek(int32_t offset, int32_t type, RValue* out) {
  // Looks at a given offset without using or moving the position, and without alignment. An offset
  // outside the buffer leaves the result as the caller had it.
  if (offset < 0) return;
  bool wrap = m_Type == eBuffer_Wrap;
  int32_t n = Buffer_SizeOfType(type);
  if (wrap) {
    if (m_Size <= 0) return;
    if (offset >= m_Size) offset %= m_Size;
  } else if (static_cast<int64_t>(offset) > static_cast<int64_t>(m_Size) - n) {
    return;
  }
  if (type == eBuffer_String || type == eBuffer_Text) {
    // For text n is 0, so an offset equal to the size passes the test above and gives an empty
    // string here.
    SetStringFrom(out, m_pData + offset, m_pData + m_Size);
    return;
  }
  if (n == 0) {
    BufferValue_SetReal(out, 0.0);
    return;
  }
  uint8_t bytes[8];
  for (int32_t i = 0, o = offset; i < n; ++i) {
    bytes[i] = m_pData[o++];
    // In a buffer that does not wrap, the range test above lets this happen only after the last
    // byte has been taken.
    if (o >= m_Size) o = 0;
  }
  ConvertBytes(type, bytes, out);
}

void IBuffer::Poke(int32_t offset, int32_t type, const RValue* value) {
  // Writes at the given offset without moving the position, and does not enlarge a growing buffer:
  // a value that does not fit is dropped without an error.
  if (offset < 0 || type < eBuffer_U8 || type > eBuffer_Text) return;
  bool wrap = m_Type == eBuffer_Wrap;
  if (type == eBuffer_U8 || type == eBuffer_S8) {
    if (wrap) {
      if (m_Size <= 0) return;
      offset %= m_Size;
    } else if (offset >= m_Size) {
      return;
    }
    m_pData[offset] = static_cast<uint8_t>(BufferValue_Int32(value));
    RaiseUsedSize(static_cast<int64_t>(offset) + 1);
    return;
  }
  ValueImage img;
  // The conversion comes before the range test because the size of a text is known only
  // afterwards.
  if (!ConvertValue(type, value, &img)) return;
  int32_t n = img.size;
  if (wrap) {
    if (m_Size <= 0) return;
    offset %= m_Size;
  } else if (static_cast<int64_t>(offset) > static_cast<int64_t>(m_Size) - n) {
    return;
  }
  RaiseUsedSize(static_cast<int64_t>(offset) + n);
  if (wrap) {
    for (int32_t i = 0, o = offset; i < n; ++i) {
      m_pData[o++] = img.bytes[i];
      if (o >= m_Size) o = 0;
    }
  } else {
    std::memcpy(m_pData + offset, img.bytes, static_cast<size_t>(n));
  }
}

// ---------------------------------------------------------------------------------
// Byte arrays and capacity

int32_t IBuffer::WriteArray(int32_t type, const void* memory, int32_t count) {
  if (type != eBuffer_U8) return BUFFER_ERR_UNSUPPORTED;
  if (count <= 0 || memory == nullptr) return BUFFER_OK;
  // Starts at the position as it stands, without alignment. A wrapping buffer does not run round
  // here: bytes that pass the end are refused as a whole.
  int64_t end = static_cast<int64_t>(m_Position) + count;
  if (end > m_Size) {
    if (m_Type != eBuffer_Grow) return BUFFER_ERR_NOROOM;
    int64_t c = static_cast<int64_t>(m_Size) * 2;
    // Doubles once or takes the exact end, whichever is larger: size 100 with 300 bytes at
    // position 90 needs 390, so 390 is used and not 200.
    if (c < end) c = end;
    if (c > INT32_MAX - 512) {
      if (end > INT32_MAX - 512) return BUFFER_ERR_NOROOM;
      c = INT32_MAX - 512;
    }
    Resize(static_cast<int32_t>(c));
  }
  std::memcpy(m_pData + m_Position, memory, static_cast<size_t>(count));
  m_Position += count;
  RaiseUsedSize(m_Position);
  return BUFFER_OK;
}

int32_t IBuffer::Resize(int32_t n) {
  // A negative size (buffer_resize does not check it) is taken as 0.
  if (n < 0) n = 0;
  if (n > INT32_MAX - 512) n = INT32_MAX - 512;
  int32_t alloc = n + m_Alignment;
  void* raw = MM_ALLOC(static_cast<size_t>(alloc));
  uintptr_t p = reinterpret_cast<uintptr_t>(raw);
  uintptr_t a = static_cast<uintptr_t>(m_Alignment);
  uint8_t* data = reinterpret_cast<uint8_t*>((p + a - 1) & ~(a - 1));
  int32_t keep = m_Size < n ? m_Size : n;
  if (keep > 0 && m_pData != nullptr) std::memcpy(data, m_pData, static_cast<size_t>(keep));
  // MM_ALLOC is not asked for zeroed memory, so the bytes beyond the kept ones are cleared, and a
  // grown buffer reads as 0 there.
  std::memset(data + (keep > 0 ? keep : 0), 0, static_cast<size_t>(n - (keep > 0 ? keep : 0)));
  // The old block may be released only now, since the copy above reads from it.
  ReleaseMemory();
  m_pRawMemory = raw;
  m_pData = data;
  // The new block belongs to the buffer even when the old memory was only borrowed, which is then
  // left untouched.
  m_OwnsMemory = true;
  m_Size = n;
  m_AllocSize = alloc;
  // A position equal to the new size counts as outside too: shrinking to 10 with the position at
  // 10 sends it back to 0.
  if (m_Position >= n) {
    m_Position = 0;
    m_WrapOffset = 0;
  }
  // The used size covers at least the position and at most the new size: 80 used bytes shrunk to
  // 50 give 50.
  int32_t used = m_UsedSize > m_Position ? m_UsedSize : m_Position;
  m_UsedSize = used < n ? used : n;
  return m_UsedSize;
}

// ---------------------------------------------------------------------------------
// String helpers

int32_t IBuffer::WriteString(const char* text) {
  static const char kNullText[2] = {4, 0};
  // The scratch value carries the text into the normal typed write, so alignment, growth and
  // wrapping apply as for any other value. A null text is written as one byte of value 4 and the
  // terminator.
  BufferValue_SetString(&m_Scratch, text != nullptr ? text : kNullText);
  int32_t status = Write(eBuffer_String, &m_Scratch);
  BufferValue_SetUndefined(&m_Scratch);
  return status;
}

char* IBuffer::ReadString() {
  Read(eBuffer_String, &m_Scratch);
  char* copy = nullptr;
  // A read outside the buffer leaves a number in the scratch value instead of a string, and the
  // result is then null. Otherwise the caller owns the copy, which comes from MM_ALLOC.
  if (RValue_Kind(m_Scratch) == VALUE_STRING) {
    const char* text = BufferValue_String(&m_Scratch);
    if (text != nullptr) {
      size_t len = std::strlen(text);
      copy = static_cast<char*>(MM_ALLOC(len + 1));
      std::memcpy(copy, text, len + 1);
    }
  }
  BufferValue_SetUndefined(&m_Scratch);
  return copy;
}

// ---------------------------------------------------------------------------------
// Buffer_Fast

int32_t Buffer_Fast::Write(int32_t type, const RValue* value) {
  // This kind of buffer takes single unsigned bytes only, and skips alignment, wrapping and
  // growth: at the end it reports no room.
  if (type != eBuffer_U8) return BUFFER_ERR_UNSUPPORTED;
  if (m_Position < 0 || m_Position >= m_Size) return BUFFER_ERR_NOROOM;
  // The used size is raised before the position moves on, so a byte written at position 7 makes it
  // at least 8.
  if (m_Position >= m_UsedSize) m_UsedSize = m_Position + 1;
  m_pData[m_Position++] = static_cast<uint8_t>(BufferValue_Int32(value));
  return BUFFER_OK;
}

int32_t Buffer_Fast::Read(int32_t type, RValue* out) {
  BufferValue_SetReal(out, 0.0);
  if (type != eBuffer_U8) return BUFFER_ERR_UNSUPPORTED;
  if (m_Position < 0 || m_Position >= m_Size) return BUFFER_ERR_NOROOM;
  // The kind was set to real by the call at the top, so storing the byte in val is enough.
  out->val = m_pData[m_Position++];
  return BUFFER_OK;
}

void Buffer_Fast::Peek(int32_t offset, int32_t type, RValue* out) {
  // An outside offset or another type gives 0, whereas IBuffer::Peek leaves the result untouched
  // for an outside offset.
  BufferValue_SetReal(out, 0.0);
  if (type == eBuffer_U8 && offset >= 0 && offset < m_Size) out->val = m_pData[offset];
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, const RValue* value) {
  if (type != eBuffer_U8 || offset < 0 || offset >= m_Size) return;
  // The offset was tested against m_Size above, so adding 1 cannot overflow and the used size
  // cannot pass the size.
  if (offset + 1 > m_UsedSize) m_UsedSize = offset + 1;
  m_pData[offset] = static_cast<uint8_t>(BufferValue_Int32(value));
}
