// The buffer table.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "DU_Vodire/Files/Buffer/BufferTestSupport.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/Mutex.h"
#include <cstring>

using buffer_test::Val;

class BufferTable : public ::testing::Test {
 protected:
  void SetUp() override { Buffer_FreeAll(); }
  void TearDown() override { Buffer_FreeAll(); }
};

TEST_F(BufferTable, IndicesAreReusedAndTheTableDoubles) {
  EXPECT_EQ(Buffer_Create(8, eBuffer_Grow, 1), 0);
  int32_t slots = Buffer_SlotCount();
  EXPECT_GE(slots, 32);
  for (int32_t i = 1; i < slots; ++i) EXPECT_EQ(Buffer_Create(4, eBuffer_Fixed, 1), i);
  EXPECT_EQ(Buffer_SlotCount(), slots);
  EXPECT_EQ(Buffer_Create(4, eBuffer_Fixed, 1), slots);
  EXPECT_EQ(Buffer_SlotCount(), slots * 2);
  Buffer_Free(5);
  EXPECT_EQ(Buffer_Get(5), nullptr);
  EXPECT_EQ(Buffer_Create(4, eBuffer_Wrap, 1), 5);
  int32_t highest = 0, count = 0;
  EXPECT_EQ(Buffer_CountInUse(&highest, &count), slots + 1);
  EXPECT_EQ(highest, slots);
  EXPECT_EQ(count, slots * 2);
}

// A new buffer takes the lowest free index, whatever order the others were freed in.
TEST_F(BufferTable, TheLowestFreeIndexIsTakenFirst) {
  for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(Buffer_Create(4, eBuffer_Fixed, 1), i);
  for (int32_t i : {70, 12, 45, 12, 99}) Buffer_Free(i);
  EXPECT_TRUE(Buffer_TryDelete(3, nullptr));
  for (int32_t want : {3, 12, 45, 70, 99, 100, 101}) EXPECT_EQ(Buffer_Create(4, eBuffer_Fixed, 1), want);
  const int32_t reserved = Buffer_AllocSlot();
  EXPECT_EQ(reserved, 102);
  Buffer_SetSlot(reserved, nullptr);  // a reservation given back
  EXPECT_EQ(Buffer_Create(4, eBuffer_Fixed, 1), 102);
  Buffer_FreeAll();
  EXPECT_EQ(Buffer_Create(4, eBuffer_Fixed, 1), 0);
}

TEST_F(BufferTable, KindsMakeTheirClasses) {
  int32_t fast = Buffer_Create(4, eBuffer_Fast, 1);
  int32_t vb = Buffer_Create(4, eBuffer_VBuffer, 1);
  EXPECT_NE(dynamic_cast<Buffer_Fast*>(Buffer_Get(fast)), nullptr);
  EXPECT_NE(dynamic_cast<Buffer_Standard*>(Buffer_Get(vb)), nullptr);
  EXPECT_THROW(Buffer_Create(4, 7, 1), ZRKVLException);
  int32_t highest = 0;
  EXPECT_EQ(Buffer_CountInUse(&highest, nullptr), 2);
}

TEST_F(BufferTable, GetRefusesEmptyAndOutsideSlots) {
  EXPECT_EQ(Buffer_Get(-1), nullptr);
  EXPECT_EQ(Buffer_Get(1 << 20), nullptr);
  int32_t i = Buffer_AllocSlot();
  EXPECT_EQ(Buffer_Get(i), nullptr);  // reserved, not a buffer yet
  Buffer_SetSlot(i, new Buffer_Standard(4, eBuffer_Grow, 1));
  EXPECT_NE(Buffer_Get(i), nullptr);
  Buffer_Free(1 << 20);  // nothing
}

TEST_F(BufferTable, DeleteRefusesWhileReferenced) {
  int32_t i = Buffer_Create(4, eBuffer_Grow, 1);
  Buffer_AddRef(Buffer_Get(i));
  int32_t users = 0;
  EXPECT_FALSE(Buffer_TryDelete(i, &users));
  EXPECT_EQ(users, 1);
  EXPECT_NE(Buffer_Get(i), nullptr);
  Buffer_Release(Buffer_Get(i));
  EXPECT_TRUE(Buffer_TryDelete(i, &users));
  EXPECT_EQ(Buffer_Get(i), nullptr);
  EXPECT_TRUE(Buffer_TryDelete(i, &users));  // an empty slot does nothing
}

TEST_F(BufferTable, CreateFromMemory) {
  uint8_t* block = static_cast<uint8_t*>(MemoryManager::Alloc(6, __FILE__, __LINE__, false));
  std::memcpy(block, "abcdef", 6);
  int32_t i = Buffer_CreateFromMemory(block, 6, true, eBuffer_Wrap, 4);
  IBuffer* b = Buffer_Get(i);
  EXPECT_EQ(b->m_pData, block);
  EXPECT_EQ(b->m_UsedSize, 6);
  EXPECT_EQ(b->m_Alignment, 4);
  uint8_t stack[3] = {1, 2, 3};
  int32_t f = Buffer_CreateFromMemory(stack, 3, false, eBuffer_Fast, 1);
  IBuffer* fb = Buffer_Get(f);
  EXPECT_NE(fb->m_pData, stack);
  EXPECT_EQ(fb->m_Position, 3);
  EXPECT_EQ(fb->m_UsedSize, 3);
  EXPECT_EQ(fb->m_pData[2], 3);
}

TEST_F(BufferTable, WriteByIndex) {
  int32_t i = Buffer_Create(0, eBuffer_Grow, 1);
  Val v(5.0);
  EXPECT_EQ(Buffer_WriteByIndex(i, eBuffer_U8, v.p()), 0);
  uint8_t bytes[2] = {1, 2};
  EXPECT_EQ(Buffer_WriteArrayByIndex(i, bytes, 2), 0);
  EXPECT_EQ(Buffer_Get(i)->m_UsedSize, 3);
  EXPECT_THROW(Buffer_WriteByIndex(i + 1, eBuffer_U8, v.p()), ZRKVLException);
  EXPECT_THROW(Buffer_WriteArrayByIndex(-4, bytes, 2), ZRKVLException);
}

TEST_F(BufferTable, LocksExist) {
  Buffer_InitLocks();
  ASSERT_NE(g_pBufferMutex, nullptr);
  Mutex::Lock(g_pBufferMutex);
  Mutex::Unlock(g_pBufferMutex);
}

// Threads that create and free buffers never share a slot, and readers never see
// freed slot arrays while the table grows.
TEST_F(BufferTable, ConcurrentCreateAndFree) {
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop.load()) {
      for (int32_t i = 0; i < 256; ++i) (void)Buffer_Get(i);
    }
  });
  std::vector<std::thread> workers;
  std::atomic<int> bad{0};
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      std::vector<int32_t> mine;
      for (int k = 0; k < 200; ++k) {
        int32_t i = Buffer_Create(4, eBuffer_Fixed, 1);
        IBuffer* b = Buffer_Get(i);
        if (b == nullptr) {
          ++bad;
          continue;
        }
        b->m_pData[0] = static_cast<uint8_t>(t);
        mine.push_back(i);
        if (k % 3 == 0) {
          Buffer_Free(mine.back());
          mine.pop_back();
        }
      }
      for (int32_t i : mine) {
        IBuffer* b = Buffer_Get(i);
        if (b == nullptr || b->m_pData[0] != t) ++bad;
      }
    });
  }
  for (auto& w : workers) w.join();
  stop = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
}

// Buffers of received bytes take their blocks from spare ones of their size class
// and give them back when freed: each shows exactly its own bytes, grows and
// shrinks as any buffer, and a zero-filled buffer made later is still all zeros.
TEST_F(BufferTable, CopiesOfReceivedBytesReuseBlocksAndShowOnlyTheirOwnBytes) {
  for (int32_t size : {1, 63, 64, 1000, 1024, 65535, 65536, 70000}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(0xA0 ^ (i * 7));
    for (int round = 0; round < 3; ++round) {
      const int32_t index = Buffer_AddToTable(Buffer_NewCopy(bytes.data(), size));
      IBuffer* b = Buffer_Get(index);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->m_Type, eBuffer_Fixed);
      EXPECT_EQ(b->m_Alignment, 1);
      EXPECT_EQ(b->m_Size, size);
      EXPECT_EQ(b->m_UsedSize, size);
      EXPECT_EQ(b->m_Position, 0);
      EXPECT_EQ(std::memcmp(b->m_pData, bytes.data(), bytes.size()), 0);
      EXPECT_EQ(b->m_pData[size], 0);
      if (round == 1) {
        // Grown and shrunk: the bytes stay, the new room is zeros, the block is let go once.
        b->Resize(size * 2);
        ASSERT_EQ(b->m_Size, size * 2);
        EXPECT_EQ(std::memcmp(b->m_pData, bytes.data(), bytes.size()), 0);
        EXPECT_EQ(b->m_pData[size * 2 - 1], 0);
        b->Resize(size / 2);
        ASSERT_EQ(b->m_Size, size / 2);
        EXPECT_EQ(std::memcmp(b->m_pData, bytes.data(), static_cast<size_t>(size / 2)), 0);
      }
      Buffer_Free(index);
      // A zero-filled buffer of the same size after the block went back.
      const int32_t zeroed = Buffer_Create(size, eBuffer_Fixed, 1);
      IBuffer* z = Buffer_Get(zeroed);
      ASSERT_NE(z, nullptr);
      bool allZero = true;
      for (int32_t i = 0; i < size; ++i) allZero = allZero && z->m_pData[i] == 0;
      EXPECT_TRUE(allZero);
      Buffer_Free(zeroed);
    }
  }
  // A shorter copy in a reused block of the class does not show the longer one's tail.
  std::vector<uint8_t> longer(900, 0xEE), shorter(700, 0x11);
  Buffer_Free(Buffer_AddToTable(Buffer_NewCopy(longer.data(), 900)));
  const int32_t index = Buffer_AddToTable(Buffer_NewCopy(shorter.data(), 700));
  IBuffer* b = Buffer_Get(index);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->m_Size, 700);
  EXPECT_EQ(b->m_pData[699], 0x11);
  EXPECT_EQ(b->m_pData[700], 0);
  int32_t highest = 0, count = 0;
  EXPECT_EQ(Buffer_CountInUse(&highest, &count), 1);
}
