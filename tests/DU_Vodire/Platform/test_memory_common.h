// Helpers shared by the memory-manager tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "DU_Vodire/Platform/MemoryManager.h"

namespace memtest {

// Turns the pools on (EnableBuckets) and, for the scope, off the bypass that
// AddressSanitizer builds use by default, so that requests really come from the
// pools; restores the bypass and thread-cache switches afterwards.
class PoolsOn {
 public:
  PoolsOn() : m_bypass(MemoryManager::PoolBypass()), m_cache(MemoryManager::ThreadCacheEnabled()) {
    MemoryManager::EnableBuckets();
    MemoryManager::SetPoolBypass(false);
    // Every pool gets its first page now, so that a test's own requests do not
    // make pages (which are large blocks and would move the totals).
    for (size_t size : {8, 16, 32, 64, 128, 256, 512, 16384})
      MemoryManager::Free(MemoryManager::Alloc(size, "test", 0, false));
  }
  ~PoolsOn() {
    MemoryManager::SetPoolBypass(m_bypass);
    MemoryManager::SetThreadCacheEnabled(m_cache);
  }
  PoolsOn(const PoolsOn&) = delete;
  PoolsOn& operator=(const PoolsOn&) = delete;

 private:
  bool m_bypass;
  bool m_cache;
};

// While alive, collects every line written to a console.
class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  std::string Text() const;
};

}  // namespace memtest
