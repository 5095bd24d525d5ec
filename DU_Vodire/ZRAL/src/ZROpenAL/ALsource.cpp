// Sources: the state machine (with the starting and stopping states), the
// buffer queue, the properties, sync sets and the per-period update that pulls
// decoded blocks in.
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"

#include <algorithm>
#include <cmath>

using namespace zral;

namespace {

// Holds the context's mutex for one scope, so each early return in the functions below still
// unlocks it. A null context makes both ends a no-op.
struct Locked {
  ALCcontext* c;
  explicit Locked(ALCcontext* ctx) : c(ctx) { if (c) c->mutex.Lock(); }
  ~Locked() { if (c) c->mutex.Unlock(); }
};

// A first play or a replay doesn't reach the playing list here. It parks the source in AL_PENDING
// with AL_PLAYING as the target, and BufferNewData or zralStartSyncSet completes the start once a
// current buffer exists. A paused source rejoins the list at once.
void PlayOne(ALCcontext* c, ALsource* s) {
  switch (s->state) {
    case AL_INITIAL:
    case AL_STOPPED:
      s->state = AL_PENDING;
      s->pendingState = AL_PLAYING;
      break;
    case AL_PAUSED:
      s->state = AL_PLAYING;
      c->AddPlaying(s);
      break;
    // The start is already set up, so just the target changes. This undoes a pause made before the
    // first buffer arrived, and the return keeps the mask and start time of the earlier play.
    case AL_PENDING:
      s->pendingState = AL_PLAYING;
      return;
    // Play is ignored for a source that is playing or fading out, so it can't cancel a fade.
    default:
      return;
  }
  // Copied from the context on each start or resume, so a mask set through zralSourceListenerMask
  // has to be set again after the play call.
  s->listenerMask = c->playListenerMask;
  s->startTime = g_libraryTickTime.load(std::memory_order_relaxed);
  s->resetGains = 1;
  s->framesToMix = 0;
}

// A pending source stays pending and only its target changes: when its buffer arrives it goes
// straight to AL_PAUSED and isn't added to the playing list.
void PauseOne(ALCcontext* c, ALsource* s) {
  c->RemovePlaying(s);
  if (s->state == AL_PLAYING) s->state = AL_PAUSED;
  else if (s->state == AL_PENDING) s->pendingState = AL_PAUSED;
}

// Includes AL_STOPPING, so a stop cuts a running fade short. Initial and stopped sources keep
// their state.
void StopOne(ALCcontext* c, ALsource* s) {
  c->RemovePlaying(s);
  if (s->state == AL_PLAYING || s->state == AL_PAUSED || s->state == AL_PENDING || s->state == AL_STOPPING)
    ALCcontext_StopSource(c, s);
}

// Returns true when the source stopped at once; leaves the flag alone for
// states that neither fade nor stop.
int FadeOne(ALCcontext* c, ALsource* s) {
  // An audible source keeps its place on the playing list, its buffers and its sync links while it
  // fades. Setting the state to AL_STOPPING also makes zralSourcef ignore gain writes, which would
  // otherwise replace the zero target.
  if (s->state == AL_PLAYING && s->gain != 0) {
    s->state = AL_STOPPING;
    s->targetGain = 0;
    return 0;
  }
  // Reached when there is nothing to fade: the source is paused, still pending, or playing at gain
  // 0.
  if (s->state == AL_PLAYING || s->state == AL_PAUSED || s->state == AL_PENDING) {
    ALCcontext_StopSource(c, s);
    return 1;
  }
  // Negative tells zralSourceFadev to leave the caller's flag as it was.
  return -1;
}

// The member's syncLink and the leader's syncSet describe the same relation, so both are updated
// together. The set that s itself leads isn't touched.
void LeaveSyncSet(ALsource* s) {
  if (!s->syncLink) return;
  auto& set = s->syncLink->syncSet;
  set.erase(std::remove(set.begin(), set.end(), s), set.end());
  s->syncLink = nullptr;
}

// Appends to a list whose links live in the buffer itself, so a buffer can sit in one source's
// queue at a time.
void QueueOne(ALsource* s, ALbuffer* b) {
  b->queueNext = nullptr;
  b->queuePrevious = s->queueTail;
  if (s->queueTail) s->queueTail->queueNext = b;
  else s->queueHead = b;
  s->queueTail = b;
  s->buffersQueued++;
  // Playback moves to the oldest queued buffer, not to b, and just when nothing is current.
  // Appending to a source with a current buffer doesn't disturb its position.
  if (!s->currentBuffer) s->currentBuffer = s->queueHead;
}

}  // namespace

// Returns the source to a state from which it can be played again: buffers given back, position
// zeroed, type undetermined, and sync links cut. StopOne and FadeOne reach it with the context
// lock held.
void ALCcontext_StopSource(ALCcontext* c, ALsource* s, bool mixerEnd) {
  if (s->sourceType == AL_STREAMING) {
    // Declaring the whole queue processed makes the next call drain it: with 3 queued and 1
    // processed, the count becomes 3 and all three are popped. The drain must come before the
    // release, because it reports each buffer through s->bufferQueue.
    s->buffersProcessed = s->buffersQueued;
    zralUnqueueProcessed(c, s);
    zralReleaseBufferQueue(s);
    // Queued buffers of a play queue stay counted until unqueued above; nothing is
    // left current.
    s->currentBuffer = nullptr;
  } else {
    s->currentBuffer = nullptr;
  }
  s->state = AL_STOPPED;
  s->pendingState = 0;
  s->offset = 0;
  s->offsetFraction = 0;
  // Reset after the branch above, which still needs the old type to decide how buffers are given
  // back.
  s->sourceType = AL_UNDETERMINED;
  s->bus = nullptr;
  // The source may be a member, a leader or both. Followers lose their link too, otherwise they
  // would keep waiting on a leader that has stopped; without it BufferNewData starts them on their
  // own.
  LeaveSyncSet(s);
  for (ALsource* f : s->syncSet) f->syncLink = nullptr;
  s->syncSet.clear();
  c->RemovePlaying(s);
  // Only the mixer's releases list the name as ended: every stop made through the
  // voices has already made its sound's end record ready (MarkStopped), and the
  // end queue would find nothing left to make ready for it.
  if (mixerEnd) c->endedSourceNames.push_back(s->name);
}

void zralReleaseBufferQueue(ALsource* s) {
  if (s->bufferQueue) {
    BufferQueue* q = s->bufferQueue;
    // The field is cleared before Release, so the source doesn't point at a queue whose last
    // reference may just have gone. This Release balances the AddRef in zralSourcep.
    s->bufferQueue = nullptr;
    q->Release();
  }
}

// Processed buffers are counted from the head of the queue, so popping the head that many times
// removes exactly those. With 3 queued and 2 processed, two are popped and one stays. Each popped
// name goes back to the play queue, if there is one, and to the processed list if notification is
// on.
void zralUnqueueProcessed(ALCcontext* c, ALsource* s) {
  while (s->buffersProcessed > 0 && s->queueHead) {
    ALbuffer* b = s->queueHead;
    s->queueHead = b->queueNext;
    if (s->queueHead) s->queueHead->queuePrevious = nullptr;
    else s->queueTail = nullptr;
    b->queueNext = b->queuePrevious = nullptr;
    // A popped buffer must not remain current. With the field null, the next QueueOne picks the
    // new head.
    if (s->currentBuffer == b) s->currentBuffer = nullptr;
    s->buffersQueued--;
    s->buffersProcessed--;
    if (s->bufferQueue) s->bufferQueue->BufferDone(b->name);
    if (s->notify) c->ProcessedList(s->name).push_back(b->name);
  }
  // A count larger than the list is dropped, so buffers queued later aren't taken for processed
  // ones.
  if (s->buffersProcessed > 0 && !s->queueHead) s->buffersProcessed = 0;
}

// Deleted sources are reused first and keep the name they had; a new number is drawn when the free
// list is empty. Without a current context names is left unwritten.
void zralGenSources(int32_t count, uint32_t* names) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return zralSetError(AL_INVALID_OPERATION);
  Locked l(c);
  for (int32_t i = 0; i < count; ++i) {
    ALsource* s;
    if (c->freeSources) {
      s = c->freeSources;
      c->freeSources = s->nextFree;
      s->nextFree = nullptr;
    } else {
      s = new ALsource;
      s->name = c->nextSourceName++;
    }
    c->sources.push_back(s);
    names[i] = s->name;
  }
}

// Sources are moved to the free list, not destroyed, so their names can come back from
// zralGenSources. Unknown names are ignored, and a name given twice removes one source.
void zralDeleteSources(int32_t count, const uint32_t* names) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return;
  Locked l(c);
  int32_t removed = 0;
  for (size_t i = 0; i < c->sources.size() && removed < count;) {
    ALsource* s = c->sources[i];
    if (std::find(names, names + count, s->name) != names + count) {
      c->RemovePlaying(s);
      // Erasing shifts the next source into slot i, which is why i advances only in the other
      // branch.
      c->sources.erase(c->sources.begin() + i);
      s->nextFree = c->freeSources;
      c->freeSources = s;
      ++removed;
    } else {
      ++i;
    }
  }
}

namespace {
// Runs op(context, source) on each named source of the current context, under its lock.
template <class Op>
void ForEachNamedSource(int32_t n, const uint32_t* names, Op op) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return;
  // One hold of the lock covers the whole batch, so another thread that takes the lock can't see
  // half of the named sources started or stopped. Unknown names are skipped without an error.
  Locked l(c);
  for (int32_t i = 0; i < n; ++i)
    if (ALsource* s = c->FindSource(names[i])) op(c, s);
}
}  // namespace

void zralSourcePlay(uint32_t name) { zralSourcePlayv(1, &name); }
void zralSourcePlayv(int32_t n, const uint32_t* names) { ForEachNamedSource(n, names, PlayOne); }

void zralSourcePause(uint32_t name) { zralSourcePausev(1, &name); }
void zralSourcePausev(int32_t n, const uint32_t* names) { ForEachNamedSource(n, names, PauseOne); }

void zralSourceStop(uint32_t name) { zralSourceStopv(1, &name); }
void zralSourceStopv(int32_t n, const uint32_t* names) { ForEachNamedSource(n, names, StopOne); }

void zralSourceFade(uint32_t name, bool* stoppedNow) {
  // Seeded with the caller's value, so an unknown name, or a source that neither fades nor stops,
  // hands the same value back.
  uint8_t flag = stoppedNow ? uint8_t(*stoppedNow) : 0;
  zralSourceFadev(1, &name, &flag);
  if (stoppedNow) *stoppedNow = flag != 0;
}

// Writes flags[i] as 1 for a source stopped at once and 0 for one now fading; other entries aren't
// written. It has its own loop because ForEachNamedSource doesn't pass the index on.
void zralSourceFadev(int32_t n, const uint32_t* names, uint8_t* flags) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return;
  Locked l(c);
  for (int32_t i = 0; i < n; ++i) {
    if (ALsource* s = c->FindSource(names[i])) {
      int r = FadeOne(c, s);
      if (r >= 0) flags[i] = uint8_t(r);
    }
  }
}

// Queueing doesn't start anything by itself: a pending source waits for the next BufferNewData.
// Unknown buffer names are skipped and the rest are still queued.
void zralSourceQueueBuffers(uint32_t name, int32_t count, const uint32_t* buffers) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return;
  Locked l(c);
  ALsource* s = c->FindSource(name);
  if (!s) return;
  for (int32_t i = 0; i < count; ++i) {
    ALbuffer* b = c->FindBuffer(buffers[i]);
    if (b) QueueOne(s, b);
  }
}

void zralSourceListenerMask(uint32_t name, uint32_t mask) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return;
  Locked l(c);
  if (ALsource* s = c->FindSource(name)) s->listenerMask = mask;
}

// An unknown source name is ignored silently here, while the getters report AL_INVALID_NAME. A
// rejected value leaves the property unchanged.
void zralSourcef(uint32_t name, uint32_t p, float v) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return;
  Locked l(c);
  ALsource* s = c->FindSource(name);
  if (!s) return;
  // The checks ask whether the value is good, as does !(v >= 0) below, because a NaN fails each
  // comparison and is then rejected.
  auto range = [&](float lo, float hi) { return v >= lo && v <= hi; };
  auto bad = [&] { c->SetError(AL_INVALID_VALUE); };
  switch (p) {
    case AL_CONE_INNER_ANGLE: if (!range(0, 360)) return bad(); s->coneInnerAngle = v; return;
    case AL_CONE_OUTER_ANGLE: if (!range(0, 360)) return bad(); s->coneOuterAngle = v; return;
    case AL_PITCH: if (!(v >= 0)) return bad(); s->pitch = v; return;
    case AL_GAIN:
      if (!(v >= 0)) return bad();
      // Writes the target, whereas the getter reads s->gain, so a value read back can differ from
      // the one just set. During a fade-out the write is dropped without an error.
      if (s->state != AL_STOPPING) s->targetGain = v;
      return;
    case AL_MIN_GAIN: if (!range(0, 1)) return bad(); s->minGain = v; return;
    case AL_MAX_GAIN: if (!range(0, 1)) return bad(); s->maxGain = v; return;
    case AL_REFERENCE_DISTANCE: if (!(v >= 0)) return bad(); s->referenceDistance = v; return;
    case AL_ROLLOFF_FACTOR: if (!(v >= 0)) return bad(); s->rolloffFactor = v; return;
    case AL_CONE_OUTER_GAIN: if (!range(0, 1)) return bad(); s->coneOuterGain = v; return;
    case AL_MAX_DISTANCE: if (!(v >= 0)) return bad(); s->maxDistance = v; return;
    case AL_SEC_OFFSET:
      if (!(v >= 0)) return bad();
      if (s->currentBuffer) {
        // Seconds become frames, capped at the buffer's length: 1.5 s at 44100 Hz is frame 66150,
        // but in a buffer of 50000 frames it becomes 50000. With no current buffer the request is
        // dropped.
        double f = double(v) * s->currentBuffer->frequency;
        s->offset = uint32_t(std::min<double>(s->currentBuffer->frames, f));
        s->offsetFraction = 0;
      }
      return;
    case AL_SAMPLE_OFFSET:
      if (!(v >= 0)) return bad();
      if (s->currentBuffer) {
        s->offset = uint32_t(std::min<double>(s->currentBuffer->frames, v));
        s->offsetFraction = 0;
      }
      return;
    // The value is range-checked but not applied; the getters answer 0 for this property.
    case AL_BYTE_OFFSET: if (!(v >= 0)) return bad(); return;
    case AL_DOPPLER_FACTOR: if (!range(0, 1)) return bad(); s->dopplerFactor = v; return;
    default: c->SetError(AL_INVALID_ENUM);
  }
}

// Takes no lock, so the caller must hold the context's; both getters do.
float zralGetSecOffset(const ALsource* s) {
  const ALbuffer* b = s->currentBuffer;
  // A streaming source that has run out of buffers has no offset to convert, so it reports the
  // time kept in starvedSeconds.
  if (!b && s->bufferQueue && (s->state == AL_PLAYING || s->state == AL_PAUSED)) return s->starvedSeconds;
  if (!b || b->frequency == 0) return 0;
  // A pending source isn't listed, so an offset set before it starts is reported.
  if (s->state == AL_INITIAL || s->state == AL_STOPPED || s->state == AL_STOPPING) return 0;
  if (s->sourceType != AL_STATIC && b->hasBlock && !b->markers.empty()) {
    uint32_t frameSize = Format_Channels(b->format) * Format_BytesPerSample(b->format);
    // Markers hold byte offsets in the block; the table pairs are in frames. A
    // pair's stream position counts from the pair's own place in the block, so a
    // block that loops back within itself still reads the true position.
    const StreamMarker* pick = &b->markers.front();
    // The last marker at or before the offset wins, which relies on markers being in ascending
    // byte order. The first one serves when the offset lies before them all.
    for (const StreamMarker& m : b->markers)
      if (frameSize && m.byteOffset / frameSize <= s->offset) pick = &m;
    // Example with 4-byte frames: a marker at byte 4000 is frame 1000. If its stream position is
    // 0, offset 1500 gives 1500 - 1000 + 0 = 500 frames, about 0.0104 s at 48000 Hz. The signed
    // 64-bit type keeps the difference right when the offset is smaller than the marker's frame.
    int64_t blockFrame = frameSize ? int64_t(pick->byteOffset / frameSize) : 0;
    return float(double(int64_t(s->offset) - blockFrame + pick->streamPosition) / b->frequency);
  }
  return float(double(s->offset) / b->frequency);
}

void zralGetSourcef(uint32_t name, uint32_t p, float* v) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return;
  Locked l(c);
  ALsource* s = c->FindSource(name);
  if (!s) return c->SetError(AL_INVALID_NAME);
  if (!v) return c->SetError(AL_INVALID_VALUE);
  switch (p) {
    case AL_CONE_INNER_ANGLE: *v = s->coneInnerAngle; return;
    case AL_CONE_OUTER_ANGLE: *v = s->coneOuterAngle; return;
    case AL_PITCH: *v = s->pitch; return;
    case AL_GAIN: *v = s->gain; return;
    case AL_MIN_GAIN: *v = s->minGain; return;
    case AL_MAX_GAIN: *v = s->maxGain; return;
    case AL_REFERENCE_DISTANCE: *v = s->referenceDistance; return;
    case AL_ROLLOFF_FACTOR: *v = s->rolloffFactor; return;
    case AL_CONE_OUTER_GAIN: *v = s->coneOuterGain; return;
    case AL_MAX_DISTANCE: *v = s->maxDistance; return;
    case AL_SEC_OFFSET: *v = zralGetSecOffset(s); return;
    // Narrower than AL_SEC_OFFSET: a pending source reads 0 here.
    case AL_SAMPLE_OFFSET: *v = (s->state == AL_PLAYING || s->state == AL_PAUSED) ? float(s->offset) : 0.0f; return;
    case AL_BYTE_OFFSET: *v = 0; return;
    case AL_DOPPLER_FACTOR: *v = s->dopplerFactor; return;
    default: c->SetError(AL_INVALID_ENUM);
  }
}

void zralSourcei(uint32_t name, uint32_t p, int32_t v) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return;
  Locked l(c);
  ALsource* s = c->FindSource(name);
  if (!s) return;
  // Accepts exactly 0 and 1; anything else sets an error and leaves the field alone.
  auto flag = [&](uint8_t* dst) {
    if (v != 0 && v != 1) return c->SetError(AL_INVALID_VALUE);
    *dst = uint8_t(v);
  };
  switch (p) {
    case AL_SOURCE_RELATIVE: return flag(&s->relative);
    case AL_LOOPING: return flag(&s->looping);
    case AL_BUFFER_NOTIFY: return flag(&s->notify);
    case AL_BUFFER: {
      // Replacing the buffer under a source that is playing, paused, pending or fading is refused.
      if (s->state != AL_STOPPED && s->state != AL_INITIAL) return c->SetError(AL_INVALID_VALUE);
      // Whatever was queued goes; the named buffer becomes the only one.
      while (s->queueHead) {
        ALbuffer* b = s->queueHead;
        s->queueHead = b->queueNext;
        // Links are cut so the buffer can join another queue. Unlike zralUnqueueProcessed, this
        // path reports nothing to the play queue or the processed list.
        b->queueNext = b->queuePrevious = nullptr;
      }
      s->queueTail = nullptr;
      s->buffersQueued = 0;
      // The buffer is attached as current without entering the list, so AL_BUFFERS_QUEUED reads 0
      // afterwards. An unknown name acts like 0 and detaches.
      s->currentBuffer = v ? c->FindBuffer(uint32_t(v)) : nullptr;
      s->offset = 0;
      s->offsetFraction = 0;
      if (!s->currentBuffer) s->buffersProcessed = 0;
      return;
    }
    case AL_SOURCE_TYPE:
      if (uint32_t(v) != AL_STATIC && uint32_t(v) != AL_STREAMING && uint32_t(v) != AL_UNDETERMINED)
        return c->SetError(AL_INVALID_VALUE);
      s->sourceType = uint32_t(v);
      return;
    case AL_SYNC_LINK: {
      // A source linked to its own name means no leader, so this is how a link is removed.
      if (uint32_t(v) == s->name) return LeaveSyncSet(s);
      ALsource* leader = c->FindSource(uint32_t(v));
      if (!leader) return c->SetError(AL_INVALID_VALUE);
      // Done after the leader has been found, so a bad name keeps the old link, and before the
      // push, so linking twice to the same leader doesn't list the source twice.
      LeaveSyncSet(s);
      s->syncLink = leader;
      leader->syncSet.push_back(s);
      return;
    }
    // Stored unchecked; Mixer_Attenuation gives 1, no attenuation, for a model it doesn't know.
    case AL_DISTANCE_MODEL: s->distanceModel = uint32_t(v); return;
    case AL_DIRECT: s->direct = v != 0; return;
    default: return c->SetError(AL_INVALID_ENUM);
  }
}

void zralGetSourcei(uint32_t name, uint32_t p, int32_t* v) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return;
  Locked l(c);
  ALsource* s = c->FindSource(name);
  if (!s) return c->SetError(AL_INVALID_NAME);
  if (!v) return c->SetError(AL_INVALID_VALUE);
  switch (p) {
    case AL_SOURCE_RELATIVE: *v = s->relative; return;
    case AL_LOOPING: *v = s->looping; return;
    // Tells whether a buffer is current, not which one.
    case AL_BUFFER: *v = s->currentBuffer ? 1 : 0; return;
    case AL_SOURCE_STATE: *v = int32_t(s->state); return;
    case AL_BUFFERS_QUEUED: *v = s->buffersQueued; return;
    case AL_BUFFERS_PROCESSED: *v = s->buffersProcessed; return;
    case AL_PENDING_STATE: *v = int32_t(s->pendingState); return;
    case AL_SOURCE_TYPE: *v = int32_t(s->sourceType); return;
    case AL_SYNC_LINK: *v = s->syncLink ? int32_t(s->syncLink->name) : -1; return;
    case AL_BUFFER_NOTIFY: *v = s->notify; return;
    case AL_DISTANCE_MODEL: *v = int32_t(s->distanceModel); return;
    case AL_CONE_INNER_ANGLE: *v = int32_t(s->coneInnerAngle); return;
    case AL_CONE_OUTER_ANGLE: *v = int32_t(s->coneOuterAngle); return;
    case AL_REFERENCE_DISTANCE: *v = int32_t(s->referenceDistance); return;
    case AL_ROLLOFF_FACTOR: *v = int32_t(s->rolloffFactor); return;
    // The cap is the largest float below 2^31; converting a larger one to int32_t would be
    // undefined.
    case AL_MAX_DISTANCE: *v = int32_t(std::min(s->maxDistance, 2147483520.0f)); return;
    case AL_SEC_OFFSET: *v = int32_t(zralGetSecOffset(s)); return;
    case AL_SAMPLE_OFFSET: *v = (s->state == AL_PLAYING || s->state == AL_PAUSED) ? int32_t(s->offset) : 0; return;
    case AL_BYTE_OFFSET: *v = 0; return;
    case AL_DOPPLER_FACTOR: *v = int32_t(s->dopplerFactor); return;
    default: c->SetError(AL_INVALID_ENUM);
  }
}

void zralSource3f(uint32_t name, uint32_t p, float x, float y, float z) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return;
  Locked l(c);
  ALsource* s = c->FindSource(name);
  if (!s) return;
  float* dst = p == AL_POSITION ? s->position : p == AL_DIRECTION ? s->direction : p == AL_VELOCITY ? s->velocity : nullptr;
  if (!dst) return c->SetError(AL_INVALID_ENUM);
  dst[0] = x, dst[1] = y, dst[2] = z;
}

void zralSourced(uint32_t name, uint32_t p, double v) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return;
  Locked l(c);
  ALsource* s = c->FindSource(name);
  if (!s) return;
  if (p != AL_LOOP_START && p != AL_LOOP_END) return c->SetError(AL_INVALID_ENUM);
  // Loop points are kept with the buffer, so one has to be attached first; otherwise the value is
  // dropped without an error.
  if (!s->currentBuffer) return;
  if (p == AL_LOOP_START) Buffer_SetLoopStartSeconds(s->currentBuffer, v);
  else Buffer_SetLoopEndSeconds(s->currentBuffer, v);
}

void zralSourcep(uint32_t name, uint32_t p, void* v) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return;
  Locked l(c);
  ALsource* s = c->FindSource(name);
  if (!s) return c->SetError(AL_INVALID_NAME);
  if (p == AL_SOURCE_BUS) {
    // The bus is a plain pointer with no reference taken, and ALCcontext_StopSource clears it, so
    // it has to be set again for the next play.
    s->bus = static_cast<AudioBus*>(v);
  } else if (p == AL_SOURCE_BUFFER_QUEUE) {
    auto* q = static_cast<BufferQueue*>(v);
    // The old queue is released before the new one is referenced, so setting the same queue again
    // would briefly give up the source's own reference.
    if (q == s->bufferQueue) return;
    zralReleaseBufferQueue(s);
    if (q) q->AddRef();
    s->bufferQueue = q;
  } else {
    c->SetError(AL_INVALID_ENUM);
  }
}

// Appends to out without clearing it, then empties the list, so each entry is handed over once.
// zralUnqueueProcessed fills the list for sources with AL_BUFFER_NOTIFY on.
void zralTakeProcessedBuffers(uint32_t sourceName, std::vector<uint32_t>* out) {
  ALCcontext* c = zralcGetCurrentContext();
  if (!c) return;
  Locked l(c);
  auto& list = c->ProcessedList(sourceName);
  out->insert(out->end(), list.begin(), list.end());
  list.clear();
}

// All or nothing: if the owner or a single member isn't pending with a buffer, nobody starts, and
// a later BufferNewData tries again.
void zralStartSyncSet(ALCcontext* c, ALsource* owner) {
  if (owner->state != AL_PENDING || !owner->currentBuffer) return;
  for (ALsource* m : owner->syncSet)
    if (m->state != AL_PENDING || !m->currentBuffer) return;
  // Each source goes to its own target, so a member paused while pending ends up paused and off
  // the playing list while the others play.
  auto start = [c](ALsource* s) {
    s->state = s->pendingState;
    s->pendingState = 0;
    if (s->state == AL_PLAYING) c->AddPlaying(s);
  };
  start(owner);
  for (ALsource* m : owner->syncSet) start(m);
}

// First moves decoded blocks into the source's queue, then starts the source if it was waiting for
// data. The order matters: QueueOne sets the current buffer that the start conditions test.
void BufferNewData(ALCcontext* c, ALsource* s) {
  if (s->bufferQueue) {
    // Drains all blocks filled so far, so one call may queue several. A block whose buffer name
    // isn't found is popped but not queued.
    while (StreamBuffer* block = s->bufferQueue->PopFilled()) {
      zralBufferFromBlock(block);
      ZRAL_CHECK("Buffering data", "BufferNewData");
      if (ALbuffer* b = c->FindBuffer(block->bufferName)) QueueOne(s, b);
      ZRAL_CHECK("Queueing buffer", "BufferNewData");
    }
  }
  // A linked source doesn't start alone. Whichever of the set gets its buffer last triggers the
  // start of them all through the leader.
  if (s->syncLink || !s->syncSet.empty()) {
    if (s->state == AL_PENDING && s->currentBuffer) zralStartSyncSet(c, s->syncLink ? s->syncLink : s);
    return;
  }
  if (s->state == AL_PENDING && s->currentBuffer) {
    s->state = s->pendingState;
    s->pendingState = 0;
    if (s->state == AL_PLAYING) c->AddPlaying(s);
  }
}
