// Buffer copies and fills: ranged copies from raw memory into a
// buffer and between raw blocks, byte runs at the position, buffer-to-buffer copies
// (plain and strided) and fills with repeated values. The surface and vertex-buffer
// transfers wait for the renderer.
#include <climits>
#include <cstring>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Copy.h"
#include "DU_Vodire/Files/Buffer/Buffer_Internal.h"

namespace {

// C++'s % keeps the sign of the dividend, so a negative remainder is moved up by m: Mod(-3, 10) is
// 7 where -3 % 10 is -3. m must be above 0; callers check the size first, since a zero would
// divide by zero.
inline int64_t Mod(int64_t a, int64_t m) {
  int64_t r = a % m;
  return r < 0 ? r + m : r;
}

// The source side of a ranged copy (step 2). False when nothing can be copied.
struct SourceRange {
  int64_t offset;
  int64_t n;
  // True when the range runs past the last source byte, so one contiguous move cannot serve it and
  // the copy has to go piece by piece.
  bool wraps;
};

// Needs srcSize of at least 1. With wrapping, a count above srcSize stays as it is and repeats the
// source. Without it, the offset is clamped onto the last byte rather than refused: size 10,
// offset 20, count 5 gives offset 9 and n = 1.
SourceRange TakeSource(int32_t srcSize, int32_t srcOffset, int32_t count, bool srcWraps) {
  SourceRange r;
  if (srcWraps) {
    r.offset = Mod(srcOffset, srcSize);
    r.n = count < 0 ? srcSize : count;
    r.wraps = r.offset + r.n > srcSize;
  } else {
    int64_t o = srcOffset;
    if (o > srcSize - 1) o = srcSize - 1;
    if (o < 0) o = 0;
    r.offset = o;
    r.n = count < 0 ? srcSize : count;
    if (r.n > srcSize - o) r.n = srcSize - o;
    r.wraps = false;
  }
  return r;
}

// Copies n bytes between two blocks with either side running round its end.
// `raise` is called with each piece's end in the destination. Returns the final
// destination offset.
template <typename Raise>
int64_t CopyPieces(uint8_t* dest, int64_t destSize, int64_t destOffset, const uint8_t* src, int64_t srcSize,
                   int64_t srcOffset, int64_t n, Raise raise) {
  // Each pass stops at whichever block ends first. With destSize 8, destOffset 6, srcSize 5,
  // srcOffset 0 and n = 5, it moves 2 bytes to offset 6, then 3 bytes to offset 0, and returns 3.
  // Both offsets must start inside their blocks, or a piece would not be positive.
  while (n > 0) {
    int64_t piece = n;
    if (piece > destSize - destOffset) piece = destSize - destOffset;
    if (piece > srcSize - srcOffset) piece = srcSize - srcOffset;
    std::memmove(dest + destOffset, src + srcOffset, static_cast<size_t>(piece));
    raise(destOffset + piece);
    n -= piece;
    destOffset = (destOffset + piece) % destSize;
    srcOffset = (srcOffset + piece) % srcSize;
  }
  return destOffset;
}

}  // namespace

// Settles the source range first, then fits the destination to it by growing, wrapping or cutting
// short. Returns the offset after the last byte written, or -1 when nothing was copied.
int32_t IBuffer::CopyMemoryToBuffer(IBuffer* buffer, const void* src, int32_t srcSize, int32_t srcOffset,
                                    int32_t count, int32_t destOffset, bool mayGrow, bool destWraps,
                                    bool srcWraps) {
  if (buffer == nullptr || src == nullptr || srcSize < 1) return -1;
  SourceRange s = TakeSource(srcSize, srcOffset, count, srcWraps);
  int64_t n = s.n;
  int64_t d;
  bool destMustWrap = false;
  // Both the caller's permission and the grow type are needed; any other buffer keeps its size and
  // takes the branch below.
  if (mayGrow && buffer->m_Type == eBuffer_Grow) {
    d = destOffset < 0 ? 0 : destOffset;
    if (d + n > buffer->m_Size) {
      // The end is worked out in 64 bits and checked before the cast, so a large offset plus count
      // cannot overflow into a small or negative size.
      if (d + n > INT32_MAX - 512) return -1;
      buffer->Resize(static_cast<int32_t>(d + n));
    }
  } else {
    if (buffer->m_Size <= 0) return -1;
    if (destWraps) {
      d = Mod(destOffset, buffer->m_Size);
      destMustWrap = d + n > buffer->m_Size;
    } else {
      d = destOffset < 0 ? 0 : destOffset;
      if (d >= buffer->m_Size) return -1;
      if (n > buffer->m_Size - d) n = buffer->m_Size - d;
    }
  }
  const uint8_t* from = static_cast<const uint8_t*>(src);
  if (!destMustWrap && !s.wraps) {
    if (n > 0) std::memmove(buffer->m_pData + d, from + s.offset, static_cast<size_t>(n));
    buffer->RaiseUsedSize(d + n);
    return static_cast<int32_t>(d + n);
  }
  int64_t end = CopyPieces(buffer->m_pData, buffer->m_Size, d, from, srcSize, s.offset, n,
                           [buffer](int64_t e) { buffer->RaiseUsedSize(e); });
  return static_cast<int32_t>(end);
}

// Follows the same range rules as CopyMemoryToBuffer, but the destination is a fixed block:
// without destWraps the run is cut at its end, and there is no used size to raise.
int32_t IBuffer::CopyMemoryToMemory(void* dest, int32_t destSize, const void* src, int32_t srcSize,
                                    int32_t srcOffset, int32_t count, int32_t destOffset, bool destWraps,
                                    bool srcWraps) {
  if (dest == nullptr || src == nullptr || destSize < 1 || srcSize < 1) return -1;
  SourceRange s = TakeSource(srcSize, srcOffset, count, srcWraps);
  int64_t n = s.n;
  int64_t d;
  bool destMustWrap = false;
  if (destWraps) {
    d = Mod(destOffset, destSize);
    destMustWrap = d + n > destSize;
  } else {
    d = destOffset < 0 ? 0 : destOffset;
    if (d >= destSize) return -1;
    if (n > destSize - d) n = destSize - d;
  }
  uint8_t* to = static_cast<uint8_t*>(dest);
  const uint8_t* from = static_cast<const uint8_t*>(src);
  if (!destMustWrap && !s.wraps) {
    if (n > 0) std::memmove(to + d, from + s.offset, static_cast<size_t>(n));
    return static_cast<int32_t>(d + n);
  }
  return static_cast<int32_t>(CopyPieces(to, destSize, d, from, srcSize, s.offset, n, [](int64_t) {}));
}

// Returns bytes, not elements, and moves the position by the same amount. Outside wrap buffers a
// read near the end comes back short: size 10, position 8 and a request for 4 gives 2, and the
// next call gives 0.
int32_t IBuffer::ReadBytes(void* dest, int32_t elementSize, int32_t count) {
  int64_t n = static_cast<int64_t>(elementSize) * count;
  if (dest == nullptr || n <= 0 || m_Size <= 0) return 0;
  uint8_t* to = static_cast<uint8_t*>(dest);
  if (m_Type != eBuffer_Wrap) {
    if (m_Position < 0) m_Position = 0;
    if (m_Position >= m_Size) return 0;
    if (n > m_Size - m_Position) n = m_Size - m_Position;
    std::memcpy(to, m_pData + m_Position, static_cast<size_t>(n));
    m_Position += static_cast<int32_t>(n);
    return static_cast<int32_t>(n);
  }
  // The position may sit at or past the end here, so it is reduced first; a position equal to the
  // size reads from byte 0.
  int64_t p = Mod(m_Position, m_Size);
  // Keeps the returned byte count within int32_t.
  if (n > INT32_MAX) n = INT32_MAX;
  int64_t left = n;
  while (left > 0) {
    int64_t piece = m_Size - p;
    if (piece > left) piece = left;
    std::memcpy(to, m_pData + p, static_cast<size_t>(piece));
    to += piece;
    left -= piece;
    p = (p + piece) % m_Size;
  }
  m_Position = static_cast<int32_t>(p);
  return static_cast<int32_t>(n);
}

int32_t IBuffer::WriteBytes(const void* src, int32_t elementSize, int32_t count) {
  if (src == nullptr) return 0;
  int64_t n = static_cast<int64_t>(elementSize) * count;
  if (n <= 0) {
    // An empty write still reports the position as used, although no byte changes.
    RaiseUsedSize(m_Position);
    return 0;
  }
  const uint8_t* from = static_cast<const uint8_t*>(src);
  if (m_Type == eBuffer_Grow) {
    if (m_Position < 0) m_Position = 0;
    int64_t end = static_cast<int64_t>(m_Position) + n;
    if (end > INT32_MAX - 512) return 0;
    // Exactly to the end of the run (no doubling).
    if (end > m_Size) Resize(static_cast<int32_t>(end));
  } else {
    if (m_Size < 1) return 0;
    if (m_Type == eBuffer_Wrap) {
      // A run longer than the buffer goes round and overwrites its own earlier bytes. With size 8,
      // position 6 and n = 5, 2 bytes land at 6 and 3 at 0, the position ends at 3 and the used
      // size is raised for the piece that reached 8.
      int64_t p = Mod(m_Position, m_Size);
      if (n > INT32_MAX) n = INT32_MAX;
      int64_t left = n;
      while (left > 0) {
        int64_t piece = m_Size - p;
        if (piece > left) piece = left;
        std::memcpy(m_pData + p, from, static_cast<size_t>(piece));
        RaiseUsedSize(p + piece);
        from += piece;
        left -= piece;
        p = (p + piece) % m_Size;
      }
      m_Position = static_cast<int32_t>(p);
      return static_cast<int32_t>(n);
    }
    if (m_Position < 0) m_Position = 0;
    if (m_Position >= m_Size) return 0;
    if (n > m_Size - m_Position) n = m_Size - m_Position;
  }
  std::memcpy(m_pData + m_Position, from, static_cast<size_t>(n));
  m_Position += static_cast<int32_t>(n);
  RaiseUsedSize(m_Position);
  return static_cast<int32_t>(n);
}

void IBuffer::Copy(int32_t srcOffset, int32_t count, IBuffer* dest, int32_t destOffset) {
  if (dest == nullptr) return;
  int64_t used = m_UsedSize;
  int64_t avail = used - (srcOffset < used ? srcOffset : used);
  // This is only a gate: a positive count starting at or past the used bytes copies nothing. The
  // call below gets the original count, not c, so used 4, size 16, offset 2 and count 10 passes
  // with c = 2 and copies 10 bytes. A negative count passes too and stands for the whole capacity.
  int64_t c = count < avail ? count : avail;
  if (c == 0) return;
  if (m_pData == nullptr || m_Size < 1) return;
  // The range is measured against the whole capacity.
  CopyMemoryToBuffer(dest, m_pData, m_Size, srcOffset, count, destOffset,
                     dest->m_Type == eBuffer_Grow || dest->m_Size == 0, dest->m_Type == eBuffer_Wrap,
                     m_Type == eBuffer_Wrap);
}

// Converts the value once, then alternates between placing its bytes and stepping over a gap. A
// stride below 1 puts elements on multiples of m_Alignment; otherwise they start stride bytes
// apart.
void IBuffer::Fill(int32_t offset, int32_t size, int32_t type, const RValue* value, int32_t stride,
                   bool clearGaps) {
  if (m_Size == 0 || type < eBuffer_U8 || type > eBuffer_Text) return;
  buffer_internal::ValueImage img;
  if (!buffer_internal::ConvertValue(type, value, &img)) return;
  int64_t n = img.size;
  int64_t sz = size < 0 ? m_Size : size;
  int64_t start;
  bool wrap = m_Type == eBuffer_Wrap;
  if (wrap) {
    start = Mod(offset, m_Size);
  } else {
    // Unlike the copies, an offset outside the buffer is refused, not clamped.
    if (offset < 0 || offset >= m_Size) return;
    start = offset;
    if (sz > m_Size - start) sz = m_Size - start;
  }
  bool aligned = stride < 1;
  int64_t a = m_Alignment;
  // A value wider than the stride is cut to its first stride bytes, so elements never overlap.
  if (!aligned && n > stride) n = stride;
  // An empty value in aligned mode would never move on.
  if (n <= 0 && aligned) return;
  int64_t end = start + sz;
  // cur and end keep counting past the size in a wrap buffer, and only memory access reduces them.
  // Alignment is therefore judged on the unreduced position: with size 10 and alignment 4, the
  // element after 8 is at 12, which is byte 2.
  auto physical = [&](int64_t at) { return wrap ? at % m_Size : at; };
  auto place = [&](int64_t at) {
    for (int64_t i = 0; i < n;) {
      int64_t p = physical(at + i);
      int64_t piece = m_Size - p;
      if (piece > n - i) piece = n - i;
      std::memcpy(m_pData + p, img.bytes + i, static_cast<size_t>(piece));
      RaiseUsedSize(p + piece);
      i += piece;
    }
  };
  auto clear = [&](int64_t from, int64_t to) {
    while (from < to) {
      int64_t p = physical(from);
      int64_t piece = m_Size - p;
      if (piece > to - from) piece = to - from;
      std::memset(m_pData + p, 0, static_cast<size_t>(piece));
      RaiseUsedSize(p + piece);
      from += piece;
    }
  };
  int64_t done = 0;
  int64_t cur = start;
  int64_t elementStart = start;
  bool placeNext = aligned ? ((start % a) == 0 && n <= sz) : n <= sz;
  // Alignment 4, offset 2, size 10 and a 2-byte value start with a gap to 4, then place at 4 and 8
  // and stop at 12. The gaps are 2-3, 6-7 and 10-11, zeroed only with clearGaps.
  while (n <= sz - done) {
    if (placeNext) {
      place(cur);
      cur += n;
      done += n;
      placeNext = false;
    } else {
      // A stride gap is measured from the element's start, not from the end of its value, so the
      // value's width does not shift the next element.
      int64_t gapEnd = aligned ? (cur + a - 1) / a * a : elementStart + stride;
      if (gapEnd > end) gapEnd = end;
      if (gapEnd < cur) gapEnd = cur;
      if (clearGaps) clear(cur, gapEnd);
      done += gapEnd - cur;
      cur = gapEnd;
      elementStart = cur;
      placeNext = n + done <= sz;
      if (!placeNext) break;
    }
  }
}

bool Buffer_CopyStride(IBuffer* src, int32_t srcOffset, int32_t size, int32_t srcStride, int32_t count,
                       IBuffer* dest, int32_t destOffset, int32_t destStride) {
  if (src == nullptr || dest == nullptr || size < 0 || count < 0) return false;
  int64_t so = srcOffset;
  int64_t dof = destOffset;
  if (so < 0) so = src->m_Size > 0 ? Mod(so, src->m_Size) : 0;
  if (dof < 0) dof = dest->m_Size > 0 ? Mod(dof, dest->m_Size) : 0;
  // Comes before the growth below, so an empty copy never resizes the destination.
  if (size == 0 || count == 0) return true;
  if (dest->m_Type == eBuffer_Grow) {
    int64_t first = dof;
    int64_t last = dof + static_cast<int64_t>(count - 1) * destStride;
    // With a negative stride the first element lies highest. Offset 12, size 4, count 3 and stride
    // -4 give last = 4, so need is 12 + 4 = 16.
    int64_t need = (first > last ? first : last) + size;
    if (need > dest->m_Size) {
      if (need > INT32_MAX - 512) return false;
      dest->Resize(static_cast<int32_t>(need));
    }
  }
  bool srcWrap = src->m_Type == eBuffer_Wrap;
  bool destWrap = dest->m_Type == eBuffer_Wrap;
  int64_t ss = src->m_Size;
  // Read after the resize, because the bounds test below must see the grown size.
  int64_t ds = dest->m_Size;
  for (int64_t i = 0; i < count; ++i) {
    for (int64_t j = 0; j < size; ++j) {
      // Bytes go one at a time in rising i and j, so when both buffers are the same and the ranges
      // overlap, later reads see bytes already written.
      int64_t s = so + i * srcStride + j;
      int64_t d = dof + i * destStride + j;
      if (s < 0 || s >= ss) {
        if (!srcWrap || ss <= 0) return true;
        s = Mod(s, ss);
      }
      if (d < 0 || d >= ds) {
        if (!destWrap || ds <= 0) return true;
        d = Mod(d, ds);
      }
      dest->m_pData[d] = src->m_pData[s];
      dest->RaiseUsedSize(d + 1);
    }
  }
  return true;
}
