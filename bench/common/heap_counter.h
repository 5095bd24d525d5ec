// Counting calls into the C heap, where the memory manager's large blocks come
// from: malloc, calloc and realloc are wrapped for the whole program. Include it
// in one source file of a benchmark only (it defines the wrappers).
//
// g_HeapCalls counts the calls of every thread (a GL driver's threads among
// them); t_HeapCalls those of the thread reading it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace bench_common {
inline std::atomic<int64_t> g_HeapCalls{0};
inline thread_local int64_t t_HeapCalls = 0;
}  // namespace bench_common

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t n) {
  bench_common::g_HeapCalls.fetch_add(1, std::memory_order_relaxed);
  ++bench_common::t_HeapCalls;
  return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
  bench_common::g_HeapCalls.fetch_add(1, std::memory_order_relaxed);
  ++bench_common::t_HeapCalls;
  return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
  bench_common::g_HeapCalls.fetch_add(1, std::memory_order_relaxed);
  ++bench_common::t_HeapCalls;
  return __libc_realloc(p, n);
}
}
