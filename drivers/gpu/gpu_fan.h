// Triangle fans: the device has no fan topology, so the renderer's vertex batch
// writes a fan of n vertices as the triangle list (0, i, i + 1) for
// i = 1 .. n - 2 and draws it with Topology::TriangleList.
#pragma once

#include <cstdint>
#include <cstring>

namespace gpu {

// Vertices the list of a fan of n vertices has: (n - 2) x 3, or 0 below 3.
inline uint32_t FanListCount(uint32_t n) { return n < 3 ? 0 : (n - 2) * 3; }

// Writes the list of a fan of n vertices of `stride` bytes from src into dst
// (FanListCount(n) vertices; dst must not overlap src). Returns that count.
inline uint32_t FanToList(const void* src, uint32_t n, uint32_t stride, void* dst) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  uint8_t* d = static_cast<uint8_t*>(dst);
  for (uint32_t i = 1; i + 1 < n; ++i) {
    std::memcpy(d, s, stride);
    std::memcpy(d + stride, s + size_t(i) * stride, stride);
    std::memcpy(d + 2 * size_t(stride), s + size_t(i + 1) * stride, stride);
    d += 3 * size_t(stride);
  }
  return FanListCount(n);
}

}  // namespace gpu
