// Buffer queues: the hand-over of decoded blocks between one decoder task and
// one source, two 16 KB blocks per queue, recycled through one pool.
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"

namespace zral {

// Passes blocks round a cycle: the decoder takes one with GetFree and fills it, QueueFilled offers
// it, the source side takes it with PopFilled, and BufferDone makes it free again. A reference
// count tells whether both sides still hold the queue; below two, no further blocks are handed out
// for decoding. The last Release clears the queue and returns it to its pool, which keeps
// ownership throughout and lends out plain pointers.
BufferQueue::BufferQueue(BufferQueuePool* pool) : m_pool(pool) {
  m_block = static_cast<uint8_t*>(g_alloc.allocate(kBlockBytes));
  uint32_t names[2] = {0, 0};
  zralGenBuffers(2, names);
  ZRAL_CHECK("Generating buffers", "BufferQueue");
  m_buffers.reserve(2);
  m_buffers.emplace_back(m_block, kBlockBytes / 2, names[0]);
  m_buffers.emplace_back(m_block + kBlockBytes / 2, kBlockBytes / 2, names[1]);
  // The free list stores addresses of vector elements, so they are taken once both buffers are in
  // place; the vector must not grow after this.
  for (auto& b : m_buffers) {
    b.markers.reserve(8);
    m_free.push_back(&b);
  }
}

BufferQueue::~BufferQueue() {
  uint32_t names[2] = {m_buffers[0].bufferName, m_buffers[1].bufferName};
  zralDeleteBuffers(2, names);
  ZRAL_CHECK("Deleting buffers", "~BufferQueue");
  g_alloc.free(m_block);
}

void BufferQueue::ResetAll() {
  m_decoderDone.store(false, std::memory_order_release);
  m_free.clear();
  m_filled.clear();
  for (auto& b : m_buffers) {
    b.Reset();
    m_free.push_back(&b);
  }
}

void BufferQueue::Release() {
  // fetch_sub returns the count before the decrement, so 1 means that this was the last reference.
  if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    {
      ScopedLock lock(m_mutex);
      ResetAll();
    }
    // Called after the lock is dropped and the lists are reset, because another thread may acquire
    // the queue at once.
    m_pool->MakeAvailable(this);
  }
}

// Null means either that both blocks are in use or that the other side has let go; the decoder
// ends its pass in both cases.
StreamBuffer* BufferQueue::GetFree() {
  ScopedLock lock(m_mutex);
  if (m_refs.load(std::memory_order_acquire) < 2 || m_free.empty()) return nullptr;
  StreamBuffer* b = m_free.front();
  m_free.pop_front();
  return b;
}

void BufferQueue::QueueFilled(StreamBuffer* b) {
  ScopedLock lock(m_mutex);
  // With the other side gone nobody would play the block, so it goes back to the free list.
  if (m_refs.load(std::memory_order_acquire) < 2) {
    b->Reset();
    m_free.push_back(b);
  } else {
    m_filled.push_back(b);
  }
}

StreamBuffer* BufferQueue::PopFilled() {
  ScopedLock lock(m_mutex);
  if (m_filled.empty()) return nullptr;
  StreamBuffer* b = m_filled.front();
  m_filled.pop_front();
  return b;
}

// A name that belongs to neither block is ignored.
void BufferQueue::BufferDone(uint32_t name) {
  ScopedLock lock(m_mutex);
  for (auto& b : m_buffers) {
    if (b.bufferName == name) {
      b.Reset();
      m_free.push_back(&b);
      return;
    }
  }
}

// Reset needs no lock, as the caller alone holds the block until it is back in the list.
void BufferQueue::GiveBack(StreamBuffer* b) {
  b->Reset();
  ScopedLock lock(m_mutex);
  m_free.push_back(b);
}

void BufferQueue::LabelBuffers(const ZRAL_AudioAsset* a) {
  for (auto& b : m_buffers) zralBufferSetName(b.bufferName, a->name.c_str());
}

size_t BufferQueue::FreeCount() {
  ScopedLock lock(m_mutex);
  return m_free.size();
}

size_t BufferQueue::FilledCount() {
  ScopedLock lock(m_mutex);
  return m_filled.size();
}

BufferQueuePool::BufferQueuePool() {
  for (int i = 0; i < 64; ++i) {
    m_all.push_back(std::make_unique<BufferQueue>(this));
    m_available.push_back(m_all.back().get());
  }
}

BufferQueuePool::~BufferQueuePool() {
  m_available.clear();
  m_all.clear();
}

BufferQueue* BufferQueuePool::Acquire() {
  ScopedLock lock(m_mutex);
  if (!m_available.empty()) {
    BufferQueue* q = m_available.front();
    m_available.pop_front();
    return q;
  }
  // The pool grows when it runs out. The new queue joins the available list later, through its
  // last Release.
  m_all.push_back(std::make_unique<BufferQueue>(this));
  return m_all.back().get();
}

// Lists every remaining queue as available and destroys the surplus, so none may be in use;
// SetVoiceCount stops the workers beforehand.
void BufferQueuePool::Resize(size_t n) {
  ScopedLock lock(m_mutex);
  m_available.clear();
  while (m_all.size() < n) m_all.push_back(std::make_unique<BufferQueue>(this));
  while (m_all.size() > n) m_all.pop_back();
  for (auto& q : m_all) m_available.push_back(q.get());
}

void BufferQueuePool::MakeAvailable(BufferQueue* q) {
  ScopedLock lock(m_mutex);
  m_available.push_back(q);
}

size_t BufferQueuePool::AvailableCount() {
  ScopedLock lock(m_mutex);
  return m_available.size();
}

size_t BufferQueuePool::TotalCount() {
  ScopedLock lock(m_mutex);
  return m_all.size();
}

}  // namespace zral
