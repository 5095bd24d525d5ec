// Decoding tasks and the four decoder threads: each playing streamed or
// compressed sound has one task that decodes ahead into its buffer queue; the
// tasks go to the least-loaded worker, messages (loop changes, seeks, close)
// follow them, and finished tasks wait for the tick to collect them.
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"

#include <condition_variable>
#include <mutex>

namespace zral {

// Decodes on worker threads so that playback finds blocks ready. A task enters a worker's incoming
// list, moves to its active list, opens its stream, fills free blocks on each pass and lands in
// the finished list, from which the tick collects it. The lists and messages are guarded by the
// worker's mutex, while a task's own state belongs to the worker thread. Because tasks hold
// references to pooled queues, the workers have to be gone before the pool is resized or deleted.
ZRAL_EngineState* g_engineState = nullptr;

// Needs the engine state for its pool and a fully initialised voice. The opening settings are
// queued as messages, because the stream is not open yet and the worker applies them once it is.
DecodingTask::DecodingTask(ZRAL_AudioAsset* asset, ZRAL_Voice* voice) {
  queue = g_engineState->pool->Acquire();
  queue->AddRef();
  instanceId = voice->instanceId;
  queue->LabelBuffers(asset);
  if (asset->streamed) stream = MakeVorbisFileStream(asset->streamPath);
  else stream = MakeVorbisMemoryStream(asset->compressedData, asset->compressedSize);
  zralSourcep(Audio_VoiceSource(voice), AL_SOURCE_BUFFER_QUEUE, queue);
  ZRAL_CHECK("Setting source buffer queue", "DecodingTask");
  DecoderMessage m{};
  m.kind = 0;
  m.payload.flag = voice->loop;
  messages.push_back(m);
  m = {};
  m.kind = 1;
  m.payload.seconds = voice->loopStart;
  messages.push_back(m);
  m.kind = 2;
  m.payload.seconds = voice->loopEnd;
  messages.push_back(m);
  // The seek goes last, so the loop flag and loop points are in place when the start position is
  // applied.
  m.kind = 3;
  m.payload.seconds = voice->startOffset == -1.0f ? double(asset->startPosition) : double(voice->startOffset);
  messages.push_back(m);
}

DecodingTask::DecodingTask(DecodingTask&& o) noexcept
    : state(o.state), instanceId(o.instanceId), stream(std::move(o.stream)), queue(o.queue),
      messages(std::move(o.messages)) {
  // Clearing the source's pointer leaves one owner of the reference; otherwise both destructors
  // would release it.
  o.queue = nullptr;
}

DecodingTask& DecodingTask::operator=(DecodingTask&& o) noexcept {
  if (this == &o) return *this;
  // Gives up the queue held so far before taking over the other one, or its reference would be
  // lost.
  if (queue) queue->Release();
  state = o.state;
  instanceId = o.instanceId;
  stream = std::move(o.stream);
  queue = o.queue;
  o.queue = nullptr;
  messages = std::move(o.messages);
  return *this;
}

DecodingTask::~DecodingTask() {
  if (queue) queue->Release();
}

void DecodingTask::Start() {
  state = 1;
  stream->Open();
}

// Leaves the task at 1 while the stream is still opening, so the worker asks again on its next
// pass.
void DecodingTask::Poll() {
  if (stream->State() == 2) state = 2;
  else if (stream->State() == 4) state = 4;
}

// One pass applies waiting messages, then decodes until no block is free. It ends in state 3 when
// the stream has closed, in 4 on failure, and otherwise stays at 2 for the next pass.
void DecodingTask::Run() {
  while (stream->IsOpen() && !messages.empty()) {
    DecoderMessage m = messages.front();
    messages.pop_front();
    switch (m.kind) {
      case 0: stream->SetLooping(m.payload.flag != 0); break;
      case 1: stream->SetLoopStart(m.payload.seconds); break;
      case 2: stream->SetLoopEnd(m.payload.seconds); break;
      case 3: stream->Seek(m.payload.seconds); break;
      case 4: stream->Close(); break;
      default: break;
    }
  }
  // Fewer than two references means that the task alone still holds the queue, so further decoding
  // would go unheard.
  if (stream->IsOpen() && queue->References() < 2) stream->Close();
  // Whatever way this pass ends, the queue learns whether more blocks will come
  // (after the blocks of this pass are queued).
  struct MarkDone {
    DecodingTask* t;
    ~MarkDone() {
      uint32_t s = t->stream->State();
      t->queue->SetDecoderDone(s == 0 || s == 3 || s == 4);
    }
  } markDone{this};
  switch (stream->State()) {
    case 0: state = 3; return;
    case 4: state = 4; return;
    case 2:
      for (;;) {
        StreamBuffer* b = queue->GetFree();
        // Both blocks are filled or playing; the task stays at 2 and goes on when one is free.
        if (!b) return;
        stream->Decode(b);
        uint32_t s = stream->State();
        if (s == 2) {
          queue->QueueFilled(b);
          continue;
        }
        if (s == 3) {
          // The last block is usually partly filled and must still be played; an empty one goes
          // back unused.
          if (b->used > 0) queue->QueueFilled(b);
          else queue->GiveBack(b);
          return;
        }
        queue->GiveBack(b);
        state = 4;
        return;
      }
    default: return;
  }
}

// ---------------------------------------------------------------------------
namespace {

// The condition variable the workers wait on between passes; it is never
// signalled, a stop takes at most one 16 ms wait. Both live for the whole
// process and are never destroyed: a program that exits while workers still
// wait (a script error ends the game at once) would otherwise block in the
// condition variable's destructor.
std::mutex& WaitMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::condition_variable& WaitCondition() {
  static std::condition_variable* c = new std::condition_variable;
  return *c;
}

void WorkerThread(void* arg) {
  auto* w = static_cast<DecoderWorker*>(arg);
  void* self = w->thread.Handle();
  if (StopRequested(self)) return;
  for (;;) {
    // Taken before the work, so decoding time counts towards the 16 ms: a step of 5 ms leaves a
    // wait of 11 ms.
    int64_t deadline = MonotonicNanoseconds() + 16000000;
    w->Step();
    w->manager->WaitUntil(deadline, w);
    if (StopRequested(self)) return;
  }
}

}  // namespace

void DecoderManager::WaitUntil(int64_t deadline, DecoderWorker* w) {
  std::unique_lock<std::mutex> lock(WaitMutex());
  while (!StopRequested(w->thread.Handle())) {
    int64_t left = deadline - MonotonicNanoseconds();
    if (left <= 0) break;
    // Waits in slices of at most 2 ms, so a stop request is noticed soon and an early wake-up does
    // no harm.
    WaitCondition().wait_for(lock, std::chrono::nanoseconds(std::min<int64_t>(left, 2000000)));
  }
}

DecoderWorker::DecoderWorker(DecoderManager* m) : manager(m) { thread.Start(WorkerThread, this); }
DecoderWorker::~DecoderWorker() { thread.Clear(); }

size_t DecoderWorker::Load() {
  ScopedLock lock(mutex);
  return active.size() + incoming.size();
}

void DecoderWorker::Step() {
  {
    ScopedLock lock(mutex);
    // New tasks move in before messages are handed out, so a message posted right after AddTask
    // finds its task.
    while (!incoming.empty()) {
      active.push_back(std::move(incoming.front()));
      incoming.pop_front();
    }
    for (auto& [id, m] : messages)
      for (DecodingTask& t : active)
        if (t.instanceId == id) {
          t.messages.push_back(m);
          break;
        }
    messages.clear();
  }
  // Only this thread touches the active tasks; the list's structure is changed
  // under the mutex.
  size_t count;
  {
    ScopedLock lock(mutex);
    count = active.size();
  }
  for (size_t i = 0; i < count;) {
    DecodingTask* t;
    {
      ScopedLock lock(mutex);
      t = &active[i];
    }
    if (t->state == 0) t->Start();
    if (t->state == 1) t->Poll();
    if (t->state == 2) t->Run();
    if (t->Finished()) {
      ScopedLock lock(mutex);
      // The next task slides into this position, so i stays and count drops: with 3 tasks and i at
      // 1, the third is handled next at index 1.
      finished.push_back(std::move(active[i]));
      active.erase(active.begin() + i);
      --count;
    } else {
      ++i;
    }
  }
}

DecoderManager::DecoderManager() { StartWorkers(); }
DecoderManager::~DecoderManager() { StopWorkers(); }

void DecoderManager::StartWorkers() {
  while (workers.size() < 4) workers.push_back(std::make_unique<DecoderWorker>(this));
}

void DecoderManager::StopWorkers() {
  // The threads are ended before the workers are destroyed, because a running step still uses its
  // worker's lists. Unfinished tasks go with the workers.
  for (auto& w : workers) w->thread.Clear();
  workers.clear();
}

// Picks the worker with the fewest active and incoming tasks, the first one on a tie: loads of 2,
// 1, 1 and 3 choose the second.
void DecoderManager::AddTask(DecodingTask&& task) {
  DecoderWorker* best = nullptr;
  size_t bestLoad = 0;
  for (auto& w : workers) {
    size_t load = w->Load();
    if (!best || load < bestLoad) {
      best = w.get();
      bestLoad = load;
    }
  }
  if (!best) return;
  ScopedLock lock(best->mutex);
  best->incoming.push_back(std::move(task));
}

// The message is left with the worker rather than put into the task, since an active task's own
// list is used by its thread without a lock.
void DecoderManager::PostMessage(uint32_t id, const DecoderMessage& m) {
  for (auto& w : workers) {
    ScopedLock lock(w->mutex);
    for (DecodingTask& t : w->active)
      if (t.instanceId == id) {
        w->messages.emplace_back(id, m);
        return;
      }
    for (DecodingTask& t : w->incoming)
      if (t.instanceId == id) {
        w->messages.emplace_back(id, m);
        return;
      }
    for (DecodingTask& t : w->finished)
      if (t.instanceId == id) {
        ZRAL_LOG(3, "Warning: Message for sound with id %d was rejected as it has finished and is waiting to "
                    "deinitialise\n", int(id));
        return;
      }
  }
  ZRAL_LOG(2, "Error: Could not find decoding task for sound with id %d\n", int(id));
}

// Moves the tasks out under each worker's lock, so the caller can handle them without holding any
// of these locks.
void DecoderManager::CollectFinished(std::vector<DecodingTask>* out) {
  for (auto& w : workers) {
    ScopedLock lock(w->mutex);
    while (!w->finished.empty()) {
      out->push_back(std::move(w->finished.front()));
      w->finished.pop_front();
    }
  }
}

void ZRAL_EngineState::SetVoiceCount(uint64_t n) {
  manager->StopWorkers();
  // Counts below 32 get one queue per voice, 32 to 63 get 32, and larger counts get half: 20 gives
  // 20, 40 gives 32 and 128 gives 64.
  pool->Resize(n < 32 ? n : n < 64 ? 32 : n / 2);
  manager->StartWorkers();
  voiceCount = n;
}

// The pool and the global pointer are set before the manager starts its threads. A second call
// keeps the existing state.
void EngineState_Create() {
  if (g_engineState) return;
  auto* s = new ZRAL_EngineState;
  s->pool = new BufferQueuePool;
  g_engineState = s;
  s->manager = new DecoderManager;
}

void EngineState_Destroy() {
  ZRAL_EngineState* s = g_engineState;
  if (!s) return;
  for (SyncGroup* g : s->syncGroups) delete g;
  s->syncGroups.clear();
  // Deleting the manager destroys remaining tasks, which release their queues into the pool, so
  // the pool has to be deleted after it.
  delete s->manager;
  g_engineState = nullptr;
  delete s->pool;
  delete s;
}

}  // namespace zral
