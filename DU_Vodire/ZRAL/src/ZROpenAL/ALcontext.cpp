// The audio context (listener, source and buffer lists, the playing set, the
// ended names) and the sample buffers with their formats and loop points.
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace zral;

// Keeps the current context pointer and the last error code, and implements the calls that change
// the context's listener, device and buffers. Most entry points fetch the current context, stop if
// there is none, lock its mutex and only then look up or change state. The Find, playing-set and
// processed-list methods take no lock of their own. Buffers sit in a doubly linked list and refer
// to sample memory without copying it; ownsData decides whether that memory is freed with them.
std::atomic<int64_t> g_libraryTickTime{0};

namespace {
std::atomic<ALCcontext*> g_currentContext{nullptr};
std::atomic<int32_t> g_lastCoreError{0};
}  // namespace

ALCcontext* zralcGetCurrentContext() { return g_currentContext.load(std::memory_order_acquire); }

void ALCcontext::SetError(int32_t code) {
  lastError = code;
  g_lastCoreError.store(code, std::memory_order_relaxed);
}

// Works without a context too: the global code is still stored, so zralGenBuffers can report that
// no context is current.
void zralSetError(int32_t code) {
  if (ALCcontext* c = zralcGetCurrentContext()) c->lastError = code;
  g_lastCoreError.store(code, std::memory_order_relaxed);
}

// Reads and clears in one atomic step, so a code is handed out once. Only the newest code is kept;
// the context's lastError is not touched.
int32_t zralGetError() { return g_lastCoreError.exchange(0, std::memory_order_relaxed); }

ALsource* ALCcontext::FindSource(uint32_t name) const {
  for (ALsource* s : sources)
    if (s->name == name) return s;
  return nullptr;
}

ALbuffer* ALCcontext::FindBuffer(uint32_t name) const {
  // 0 stands for no buffer and never matches.
  if (name == 0) return nullptr;
  for (ALbuffer* b = buffersHead; b; b = b->next)
    if (b->name == name) return b;
  return nullptr;
}

void ALCcontext::AddPlaying(ALsource* s) {
  // The flag mirrors membership in the list, so a second add cannot create a duplicate and a
  // remove can skip the search.
  if (s->inPlayingSet) return;
  s->inPlayingSet = true;
  playing.push_back(s);
}

void ALCcontext::RemovePlaying(ALsource* s) {
  if (!s->inPlayingSet) return;
  s->inPlayingSet = false;
  auto it = std::find(playing.begin(), playing.end(), s);
  if (it != playing.end()) playing.erase(it);
}

// Creates an empty list the first time a source name is asked for. The result refers to the stored
// list, so changes made by the caller stay in the context.
std::vector<uint32_t>& ALCcontext::ProcessedList(uint32_t sourceName) {
  for (auto& p : processedQueueBuffers)
    if (p.first == sourceName) return p.second;
  processedQueueBuffers.emplace_back(sourceName, std::vector<uint32_t>{});
  return processedQueueBuffers.back().second;
}

// Acts on the current context and does nothing when there is none.
void ALCcontext::SetPlayListenerMask(uint32_t mask) {
  if (ALCcontext* c = zralcGetCurrentContext()) {
    ScopedLock lock(c->mutex);
    c->playListenerMask = mask;
  }
}

void ALCcontext::ReleaseSource(ALsource* s) { ALCcontext_StopSource(this, s); }

ALCcontext* zralcCreateContext(ALCdevice_struct* device) {
  auto* c = new ALCcontext;
  c->device = device;
  return c;
}

void zralcDestroyContext(ALCcontext* c) {
  if (!c) return;
  // Cleared before anything is deleted, so that later calls find no context rather than one being
  // torn down.
  if (zralcGetCurrentContext() == c) g_currentContext.store(nullptr);
  for (ALsource* s : c->sources) delete s;
  while (c->freeSources) {
    // The link is read before the delete, as it lives inside the source being freed.
    ALsource* n = c->freeSources->nextFree;
    delete c->freeSources;
    c->freeSources = n;
  }
  for (ALbuffer* b = c->buffersHead; b;) {
    ALbuffer* n = b->next;
    if (b->ownsData) g_alloc.free(const_cast<uint8_t*>(b->data));
    delete b;
    b = n;
  }
  delete c;
}

bool zralcMakeContextCurrent(ALCcontext* c) {
  // The release store pairs with the acquire load in zralcGetCurrentContext: a thread that sees
  // the pointer also sees the setup done before it. Null is accepted and leaves no context
  // current.
  g_currentContext.store(c, std::memory_order_release);
  return true;
}

ALCdevice_struct* zralcGetContextsDevice(ALCcontext* c) {
  if (!c) return nullptr;
  ScopedLock lock(c->mutex);
  return c->device;
}

void zralcSetContextsDevice(ALCcontext* c, ALCdevice_struct* d) {
  if (!c) return;
  ScopedLock lock(c->mutex);
  c->device = d;
}

void zralDistanceModel(uint32_t model) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return;
  ScopedLock lock(c->mutex);
  // The range test relies on the distance model constants being consecutive. A refused value
  // leaves the present model in place.
  if (model == 0 || (model >= AL_INVERSE_DISTANCE && model <= AL_EXPONENT_DISTANCE_SCALED))
    c->distanceModel = model;
  else
    c->SetError(AL_INVALID_VALUE);
}

void zralListener3f(uint32_t p, float x, float y, float z) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return;
  ScopedLock lock(c->mutex);
  float* dst = p == AL_POSITION ? c->listenerPosition : p == AL_VELOCITY ? c->listenerVelocity : nullptr;
  if (!dst) return c->SetError(AL_INVALID_ENUM);
  dst[0] = x, dst[1] = y, dst[2] = z;
}

void zralListenerf(uint32_t p, float v) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return;
  ScopedLock lock(c->mutex);
  if (p != AL_GAIN) return c->SetError(AL_INVALID_ENUM);
  // Written as a negated comparison so that NaN is refused along with negative gains.
  if (!(v >= 0)) return c->SetError(AL_INVALID_VALUE);
  c->listenerGain = v;
}

void zralListenerfv(uint32_t p, const float* v) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return;
  ScopedLock lock(c->mutex);
  // The delegated calls lock the same mutex again while it is held here, so it has to be
  // recursive. The caller must supply three floats for a position or velocity, one for the gain
  // and six for the orientation, "at" before "up".
  if (p == AL_POSITION || p == AL_VELOCITY) return zralListener3f(p, v[0], v[1], v[2]);
  if (p == AL_GAIN) return zralListenerf(p, v[0]);
  if (p != AL_ORIENTATION) return c->SetError(AL_INVALID_ENUM);
  memcpy(c->listenerAt, v, 3 * sizeof(float));
  memcpy(c->listenerUp, v + 3, 3 * sizeof(float));
}

// ---------------------------------------------------------------------------
// Formats.
uint32_t Format_Channels(uint32_t f) {
  // An unknown code gives 0, which makes the frame size 0 in Buffer_SetFrames and so refuses the
  // data.
  switch (f) {
    case 0x1100: case 0x1101: case 0x10010: case 0x10012: return 1;
    case 0x1102: case 0x1103: case 0x10011: case 0x10013: return 2;
    case 0x1204: case 0x1205: case 0x1206: case 0x10004: case 0x10005: return 4;
    case 0x120A: case 0x120B: case 0x120C: return 6;
    case 0x120D: case 0x120E: case 0x120F: return 7;
    case 0x1210: case 0x1211: case 0x1212: return 8;
    default: return 0;
  }
}

uint32_t Format_BytesPerSample(uint32_t f) {
  // Bytes for one sample of one channel. Format 0x1103 has 2 channels of 2 bytes, so a frame takes
  // 4 bytes.
  switch (f) {
    case 0x1100: case 0x1102: case 0x1204: case 0x120A: case 0x120D: case 0x1210: case 0x10004: return 1;
    case 0x1101: case 0x1103: case 0x1205: case 0x120B: case 0x120E: case 0x1211: case 0x10005: return 2;
    case 0x1206: case 0x120C: case 0x120F: case 0x1212: case 0x10010: case 0x10011: return 4;
    case 0x10012: case 0x10013: return 8;
    default: return 0;
  }
}

bool Format_AcceptedByBufferData(uint32_t f) {
  // Narrower than the two tables above: only the mono and stereo codes pass. 0x1205, with 4
  // channels, has a known frame size but is refused here.
  return (f >= 0x1100 && f <= 0x1103) || (f >= 0x10010 && f <= 0x10013);
}

int32_t LookupBufferFormat(uint32_t channels, uint32_t bytes) {
  struct Row { uint32_t c, b; int32_t f; };
  static constexpr Row kTable[] = {
      {1, 1, 0x1100}, {1, 2, 0x1101}, {1, 4, 0x10010}, {1, 8, 0x10012}, {2, 1, 0x1102}, {2, 2, 0x1103},
      {2, 4, 0x10011}, {2, 8, 0x10013}, {4, 1, 0x1204}, {4, 2, 0x1205}, {4, 4, 0x1206}, {6, 1, 0x120A},
      {6, 2, 0x120B}, {6, 4, 0x120C}, {7, 1, 0x120D}, {7, 2, 0x120E}, {7, 4, 0x120F}, {8, 1, 0x1210},
      {8, 2, 0x1211}, {8, 4, 0x1212}};
  // A pair without a row, such as 3 channels, gives -1, which zralBufferFromBlock rejects before
  // its cast to unsigned.
  for (const Row& r : kTable)
    if (r.c == channels && r.b == bytes) return r.f;
  return -1;
}

// ---------------------------------------------------------------------------
// Buffers.
void zralGenBuffers(int32_t count, uint32_t* names) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return zralSetError(AL_INVALID_OPERATION);
  ScopedLock lock(c->mutex);
  for (int32_t i = 0; i < count; ++i) {
    auto* b = new ALbuffer;
    b->name = c->nextBufferName++;
    b->previous = c->buffersTail;
    if (c->buffersTail) c->buffersTail->next = b;
    else c->buffersHead = b;
    c->buffersTail = b;
    names[i] = b->name;
  }
}

void zralDeleteBuffers(int32_t count, const uint32_t* names) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return;
  ScopedLock lock(c->mutex);
  for (int32_t i = 0; i < count; ++i) {
    ALbuffer* b = c->FindBuffer(names[i]);
    // Unknown names are skipped without an error, which also covers a name listed twice: the
    // second lookup finds nothing.
    if (!b) continue;
    if (b->previous) b->previous->next = b->next;
    else c->buffersHead = b->next;
    if (b->next) b->next->previous = b->previous;
    else c->buffersTail = b->previous;
    // A source still pointing at the buffer lets go of it.
    for (ALsource* s : c->sources) {
      if (s->currentBuffer == b) {
        // The source is stopped while the buffer still exists, and its pointer is cleared before
        // the delete below.
        if (s->state != AL_INITIAL && s->state != AL_STOPPED) ALCcontext_StopSource(c, s);
        s->currentBuffer = nullptr;
      }
    }
    if (b->ownsData) g_alloc.free(const_cast<uint8_t*>(b->data));
    delete b;
  }
}

bool zralIsBuffer(uint32_t name) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c || name == 0) return false;
  ScopedLock lock(c->mutex);
  return c->FindBuffer(name) != nullptr;
}

ALbuffer* zralGetBufferObject(uint32_t name) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return nullptr;
  ScopedLock lock(c->mutex);
  // The lock covers only the lookup. The returned pointer is valid until the buffer is deleted.
  return c->FindBuffer(name);
}

int32_t Buffer_SetFrames(ALbuffer* b, const void* data, uint32_t size, uint32_t frequency, uint32_t format) {
  uint32_t frameSize = Format_Channels(format) * Format_BytesPerSample(format);
  // Checked before any field is written, so refused data leaves the buffer as it was. In format
  // 0x1103, 4000 bytes make 1000 frames and a loop of 0 to 1000, while 4002 bytes are refused.
  if (frameSize == 0 || size % frameSize != 0) return AL_INVALID_VALUE;
  // Only the pointer is stored, so the memory must outlive its use by the buffer.
  b->data = static_cast<const uint8_t*>(data);
  b->size = size;
  b->format = format;
  b->frequency = frequency;
  b->frames = size / frameSize;
  b->loopStart = 0;
  b->loopEnd = b->frames;
  return 0;
}

void zralBufferData(uint32_t name, uint32_t format, const void* data, int32_t size, uint32_t frequency) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return zralSetError(AL_INVALID_OPERATION);
  ScopedLock lock(c->mutex);
  ALbuffer* b = c->FindBuffer(name);
  // size is signed, so this stops zero and negative sizes before the cast to unsigned.
  if (!b || size < 1) return c->SetError(AL_INVALID_VALUE);
  if (!Format_AcceptedByBufferData(format)) return c->SetError(AL_INVALID_ENUM);
  if (int32_t e = Buffer_SetFrames(b, data, uint32_t(size), frequency, format)) c->SetError(e);
}

void zralBufferFromBlock(StreamBuffer* block) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return;
  ScopedLock lock(c->mutex);
  ALbuffer* b = c->FindBuffer(block->bufferName);
  if (!b || block->used < 1) return c->SetError(AL_INVALID_VALUE);
  if (block->format < 0 || !Format_AcceptedByBufferData(uint32_t(block->format))) return c->SetError(AL_INVALID_ENUM);
  if (int32_t e = Buffer_SetFrames(b, block->data, uint32_t(block->used), block->sampleRate, uint32_t(block->format)))
    return c->SetError(e);
  b->hasBlock = true;
  // The markers are copied because StreamBuffer::Reset clears the block's own. The samples are not
  // copied, so the block must not be refilled while this buffer is still being played.
  b->markers.assign(block->markers.begin(), block->markers.end());
}

void zralBufferFlagOwned(uint32_t name) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return;
  ScopedLock lock(c->mutex);
  // From here on the buffer frees its data through g_alloc when it is deleted or its context
  // destroyed, so the memory must come from g_alloc and the caller must not free it.
  if (ALbuffer* b = c->FindBuffer(name)) b->ownsData = 1;
}

void zralBufferSetName(uint32_t name, const char* text) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c || name == 0) return;
  ScopedLock lock(c->mutex);
  if (ALbuffer* b = c->FindBuffer(name)) b->debugName = text ? text : "";
}

// Length in frames; loopEnd is exclusive.
uint32_t Buffer_LoopLength(const ALbuffer* b) { return b->loopEnd - b->loopStart; }

void Buffer_SetLoopStartSeconds(ALbuffer* b, double seconds) {
  double v = seconds * b->frequency;
  // Clamped first, because converting a double outside the range of uint32_t is undefined.
  uint32_t value = v <= 0 ? 0 : v >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(v);
  uint32_t end = b->loopEnd ? b->loopEnd : b->frames;
  // The start stays at least one frame below the end: at 48000 Hz with the end at 48000, 1.5 s
  // gives 72000 and is cut to 47999. Since the present end is the limit, moving both points past
  // it requires setting the end first.
  uint32_t limit = end > 0 ? end - 1 : 0;
  b->loopStart = std::min(limit, value);
}

void Buffer_SetLoopEndSeconds(ALbuffer* b, double seconds) {
  double v = seconds * b->frequency;
  uint32_t value = v <= 0 ? 0 : v >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(v);
  // An end of 0, or one that rounds down to frame 0, means the end of the buffer.
  if (value == 0) value = b->frames;
  // Keeps at least one frame in the loop: with 48000 frames and the start at 24000, a requested
  // end of 12000 becomes 24001. The outer limit to frames makes an empty buffer end at 0.
  uint32_t low = std::min(b->frames, b->loopStart + 1);
  b->loopEnd = std::min(b->frames, std::max(low, value));
}
