#include "DU_Vodire/Files/Graphics/Graphics_Video.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sound/Audio_Interface.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Win32/Clock.h"
#include "drivers/video/video.h"

namespace {

constexpr uint32_t kCanSeek = 2;  // the characteristics bit of a source that seeks
// Containers keep times in milliseconds: a frame counts as due when its end is
// within this much of the video clock, so that rounding neither shows a frame
// twice nor skips the next.
constexpr int64_t kDueSlack = 10000;
// The most sound that waits for the ring, in seconds of the video's sound.
constexpr size_t kPendingSecondsMax = 30;
// The longest an ended video waits for its sound to play out.
constexpr int64_t kDrainLimitMicros = 5000000;

// The video's sound: a play queue fed from a ring of engine buffers.
struct VideoAudio {
  int32_t queue = -1;
  int32_t instance = -1;
  double volume = 1.0;
  int32_t buffers[kVideoAudioBuffers] = {};
  IBuffer* objects[kVideoAudioBuffers] = {};
  int32_t next = 0;
  int32_t freeCount = kVideoAudioBuffers;
  // Sound read while every buffer of the ring was queued: it waits here for the
  // next free buffer instead of being lost. Bytes before `pendingStart` are sent.
  std::vector<uint8_t> pending;
  size_t pendingStart = 0;
  // The audio layer would not make a queue (sound off or not started): the rest
  // of this video plays silently, and says so once.
  bool refused = false;
  bool overflowed = false;  // sound was left out once (said once)
};

struct VideoPlayer {
  std::atomic<uint32_t> state{kVideoNone};
  int64_t duration = 0;
  bool loop = false;
  double appliedVolume = -1.0;
  double requestedVolume = 1.0;
  int32_t frameHeight = 720;
  int32_t frameWidth = 1280;
  int32_t stride = 0;
  uint32_t characteristics = 0;
  int32_t audioStream = -1;
  int32_t videoStream = -1;
  int64_t startTime = 0;
  int64_t position = 0;
  int64_t target = 0;
  int64_t targetRemainder = 0;  // what the whole steps of the clock left over, in 1/n units
  std::unique_ptr<videodrv::Reader> reader;
  videodrv::AudioFormat audioFormat;
  std::unique_ptr<VideoAudio> audio;
  // A video sample read and not yet copied (its picture stays the reader's until
  // the next video sample), and the size of its 32-bit RGB form.
  bool kept = false;
  size_t keptSize = 0;
  // The media reached its end (not a close): the end waits for the sound already
  // read to be heard, up to the time given here (microseconds).
  bool draining = false;
  int64_t drainUntil = 0;
};

std::unique_ptr<VideoPlayer> g_Player;
int32_t g_DecoderThreads = 0;

void LogCode(const char* message, int32_t code) {
  g_MainConsole->Output("%s", message);
  g_MainConsole->Output(" Error: %.2X.\n", static_cast<uint32_t>(code));
}

void PostEvent(const char* type) {
  const DsMapTriple pair = {"type", 0.0, type};
  Async_PostMapEvent(DsMap_CreateFromPairs(1, &pair), kAsyncVideo);
}

std::unique_ptr<VideoAudio> MakeAudio() {
  auto a = std::make_unique<VideoAudio>();
  for (int32_t i = 0; i < kVideoAudioBuffers; ++i) {
    a->buffers[i] = Buffer_Create(kVideoAudioBlock, 3, 2);
    a->objects[i] = Buffer_Get(a->buffers[i]);
  }
  a->pending.reserve(size_t(kVideoAudioBlock) * 4);
  return a;
}

void FreeAudio(std::unique_ptr<VideoAudio>& a) {
  if (a == nullptr) return;
  // At shutdown the audio layer may have stopped first, taking the queue with it.
  if (g_AudioInitialised && !g_AudioDisabled) {
    if (a->instance >= 0 && Audio_SoundIsPlaying(a->instance)) Audio_SoundStop(a->instance);
    // The queue goes before the buffers whose bytes it plays from.
    if (a->queue >= 0) Audio_QueueFree(a->queue);
  }
  for (int32_t i = 0; i < kVideoAudioBuffers; ++i)
    if (a->buffers[i] >= 0) Buffer_Free(a->buffers[i]);
  a.reset();
}

// Moves waiting sound into the free buffers of the ring, 4096 bytes a buffer, and
// starts the queue's sound when it is not playing.
void FeedAudio(VideoPlayer& p) {
  VideoAudio& a = *p.audio;
  size_t left = a.pending.size() - a.pendingStart;
  if (left == 0 || a.refused) return;
  if (a.queue >= 0) a.freeCount = std::max(0, kVideoAudioBuffers - Audio_QueueGetNumBuffers(a.queue));
  while (left > 0 && a.freeCount > 0) {
    if (a.queue < 0) {
      a.queue = Audio_QueueCreate(4, int32_t(p.audioFormat.sampleRate), p.audioFormat.channels == 1 ? 0 : 1, false);
      if (a.queue < 0) {
        g_MainConsole->Output("Video sound could not be played: no audio queue\n");
        a.refused = true;
        break;
      }
    }
    IBuffer* b = a.objects[a.next];
    const int32_t n = int32_t(std::min<size_t>(left, kVideoAudioBlock));
    if (b == nullptr || b->m_pData == nullptr) break;
    std::memcpy(b->m_pData, a.pending.data() + a.pendingStart, size_t(n));
    b->m_UsedSize = n;
    Audio_QueueBuffer(a.queue, a.buffers[a.next], 0, n);
    a.pendingStart += size_t(n);
    left -= size_t(n);
    --a.freeCount;
    a.next = (a.next + 1) % kVideoAudioBuffers;
    if (a.instance < 0 || !Audio_SoundIsPlaying(a.instance)) {
      AudioPlayParams params;
      params.sound = uint32_t(a.queue);
      params.priority = 100;
      params.gain = a.volume;
      a.instance = Audio_SoundPlay(params);
    }
  }
  if (a.refused || a.pendingStart == a.pending.size()) {
    a.pending.clear();
    a.pendingStart = 0;
  } else if (a.pendingStart >= size_t(kVideoAudioBlock) * 4) {
    a.pending.erase(a.pending.begin(), a.pending.begin() + ptrdiff_t(a.pendingStart));
    a.pendingStart = 0;
  }
}

void QueueAudio(VideoPlayer& p, const uint8_t* data, size_t size) {
  VideoAudio& a = *p.audio;
  if (a.refused || size == 0) return;
  // A file whose sound runs far ahead of its pictures cannot make the wait grow
  // without end: past this much waiting sound the rest is left out.
  const size_t limit = size_t(p.audioFormat.avgBytesPerSec) * kPendingSecondsMax;
  const size_t waiting = a.pending.size() - a.pendingStart;
  if (waiting + size > limit) {
    if (!a.overflowed) g_MainConsole->Output("Video sound is too far ahead of the pictures: some is left out\n");
    a.overflowed = true;
    size = waiting < limit ? limit - waiting : 0;
    size -= size % std::max<size_t>(p.audioFormat.blockAlign, 1);
    if (size == 0) return;
  }
  a.pending.insert(a.pending.end(), data, data + size);
  FeedAudio(p);
}

void DropPendingAudio(VideoPlayer& p) {
  if (p.audio == nullptr) return;
  p.audio->pending.clear();
  p.audio->pendingStart = 0;
}

int32_t OpenPlayer(VideoPlayer& p, const char* path) {
  int32_t code = 0;
  videodrv::ReaderOptions options;
  options.videoThreads = g_DecoderThreads;
  // Only the frame that is shown is converted, straight into the draw buffer's
  // order; frames a slow game passes over are not.
  options.deferVideoConversion = true;
  p.reader = videodrv::OpenReader(path, &code, options);
  if (p.reader == nullptr) {
    LogCode("Failed to create media source resolver for file.", code);
    LogCode("Failed to get file video source.", code);
    return code != 0 ? code : videodrv::kErrNoReader;
  }
  videodrv::VideoFormat vf;
  if (!p.reader->GetVideoFormat(&vf)) {
    LogCode("Error retrieving current media type from first video stream.", videodrv::kErrNoVideo);
    p.reader.reset();
    return videodrv::kErrNoVideo;
  }
  p.frameWidth = vf.width;
  p.frameHeight = vf.height;
  videodrv::AudioFormat af;
  if (p.reader->GetAudioFormat(&af)) p.audioFormat = af;
  p.state.exchange(kVideoOpening);
  p.duration = p.reader->Duration();
  p.characteristics = p.reader->CanSeek() ? kCanSeek : 0;
  // The reader delivers the first video and the first audio stream only.
  p.audioStream = p.reader->FirstAudioStream();
  p.videoStream = p.reader->FirstVideoStream();
  p.stride = 0;
  if (p.audioStream >= 0 && p.audio == nullptr) p.audio = MakeAudio();
  PostEvent("video_start");
  p.startTime = Clock_NowMicros();
  p.position = p.target = p.targetRemainder = 0;
  p.kept = false;
  p.draining = false;
  p.state.exchange(kVideoPlaying);
  return 0;
}

// The end of a video: its sound and reader go, "video_end" goes to scripts.
void EndVideo(VideoPlayer& p, bool postEvent) {
  p.state.exchange(kVideoClosed);
  p.draining = false;
  FreeAudio(p.audio);
  p.kept = false;
  p.reader.reset();
  if (postEvent) PostEvent("video_end");
}

// Sound read from the media that has not been heard yet, and a voice to hear it.
bool SoundStillPlaying(VideoPlayer& p) {
  if (p.audio == nullptr || p.audio->refused) return false;
  const VideoAudio& a = *p.audio;
  if (a.instance < 0 || !Audio_SoundIsPlaying(a.instance)) return false;
  return a.pending.size() > a.pendingStart || (a.queue >= 0 && Audio_QueueGetNumBuffers(a.queue) > 0);
}

void ApplyVolume(VideoPlayer& p) {
  if (p.requestedVolume == p.appliedVolume || p.audio == nullptr) return;
  p.audio->volume = p.requestedVolume;
  if (p.audio->instance >= 0 && Audio_SoundIsPlaying(p.audio->instance))
    Audio_SoundSetGain(p.audio->instance, float(p.requestedVolume), 0);
}

// Pixels of 32-bit RGB (blue, green, red, unused) into red, green, blue, opaque,
// for a destination that takes a corner of the frame: rows of width pixels read
// at a step of the stride rounded down to whole pixels.
void CopyRows(const uint8_t* src, int32_t stride, uint8_t* dst, int32_t width, int32_t height) {
  const size_t step = size_t(stride) & ~size_t(3);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + step * size_t(y);
    uint8_t* d = dst + size_t(y) * size_t(width) * 4;
    for (int32_t x = 0; x < width; ++x) {
      uint32_t v;
      std::memcpy(&v, s + size_t(x) * 4, 4);
      // Little-endian words: 0xXXRRGGBB becomes 0xFFBBGGRR.
      v = ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF) | 0xFF000000u;
      std::memcpy(d + size_t(x) * 4, &v, 4);
    }
  }
}

}  // namespace

void Video_Open(const char* path) {
  if (g_Player != nullptr && g_Player->state.load() != kVideoClosed) {
    g_MainConsole->Output("Please close video player before attempting to play a new one\n");
    return;
  }
  if (g_Player == nullptr) g_Player = std::make_unique<VideoPlayer>();
  g_Player->appliedVolume = -1.0;
  g_Player->requestedVolume = 1.0;
  if (OpenPlayer(*g_Player, path != nullptr ? path : "") != 0) {
    g_MainConsole->Output("Video player being freed\n");
    FreeAudio(g_Player->audio);
    g_Player.reset();
  }
}

void Video_Close() {
  if (g_Player == nullptr) return;
  // A video that has ended stays ended: closing it again would report a second
  // end of the same video.
  if (g_Player->state.load() == kVideoClosed) return;
  g_Player->state.exchange(kVideoEnding);
  g_Player->draining = false;  // a close stops the sound at once
}

void Video_Pause() {
  if (g_Player == nullptr) return;
  uint32_t expected = kVideoPlaying;
  g_Player->state.compare_exchange_strong(expected, kVideoPaused);
}

void Video_Resume() {
  if (g_Player == nullptr) return;
  uint32_t expected = kVideoPaused;
  g_Player->state.compare_exchange_strong(expected, kVideoPlaying);
}

void Video_SetLoop(double loop) {
  if (g_Player != nullptr) g_Player->loop = loop > 0.5;
}

double Video_IsLooping() { return g_Player != nullptr && g_Player->loop ? 1.0 : 0.0; }

void Video_Seek(double milliseconds) {
  if (g_Player == nullptr) return;
  VideoPlayer& p = *g_Player;
  if (!(p.characteristics & kCanSeek) || p.reader == nullptr) {
    g_MainConsole->Output("Error seeking video (No capability)\n");
    return;
  }
  // Times before the start go to the start.
  const double t = milliseconds * 10000.0;
  const int64_t time = t > 0.0 ? (t < 9.2e18 ? int64_t(t) : INT64_MAX) : 0;
  const int32_t code = p.reader->SetPosition(time);
  if (code != 0) {
    LogCode("Error seeking video", code);
    return;
  }
  p.position = p.target = time;
  p.targetRemainder = 0;
  p.kept = false;
  // Sound of the old place that has not reached the queue is not played.
  DropPendingAudio(p);
}

void Video_SetVolume(double volume) {
  if (g_Player == nullptr || volume == g_Player->appliedVolume) return;
  VideoPlayer& p = *g_Player;
  p.requestedVolume = volume;
  if (p.audio == nullptr) return;
  p.audio->volume = volume;
  if (p.audio->instance >= 0 && Audio_SoundIsPlaying(p.audio->instance))
    Audio_SoundSetGain(p.audio->instance, float(volume), 0);
}

double Video_GetVolume() {
  if (g_Player == nullptr || g_Player->audio == nullptr) return 1.0;
  const VideoAudio& a = *g_Player->audio;
  return a.instance >= 0 && Audio_SoundIsPlaying(a.instance) ? a.volume : 0.0;
}

double Video_GetDuration() { return g_Player != nullptr ? double(g_Player->duration / 10000) : 0.0; }
double Video_GetPosition() { return g_Player != nullptr ? double(g_Player->position / 10000) : 0.0; }

double Video_GetStatus() {
  if (g_Player == nullptr) return 0.0;
  switch (g_Player->state.load()) {
    case kVideoOpening: return 1.0;
    case kVideoPlaying: return 2.0;
    case kVideoPaused: return 3.0;
    default: return 0.0;
  }
}

double Video_GetFormat() { return 0.0; }
double Video_GetWidth() { return g_Player != nullptr ? double(g_Player->frameWidth) : 0.0; }
double Video_GetHeight() { return g_Player != nullptr ? double(g_Player->frameHeight) : 0.0; }

double Video_GetDrawStatus() {
  return g_Player == nullptr || g_Player->state.load() == kVideoClosed ? -1.0 : 0.0;
}

static_assert(kVideoFrameSlack == videodrv::kPictureSlack);

int32_t Video_ReadFrame(uint8_t* destination, size_t room, int32_t width, int32_t height) {
  if (g_Player == nullptr || g_Player->reader == nullptr) return 0;
  VideoPlayer& p = *g_Player;
  const uint32_t state = p.state.load();
  if (state == kVideoPaused || p.position > p.target + kDueSlack) return 2;
  // A looping media that gives no video at all would restart for ever: one
  // restart a call.
  bool restarted = false;
  for (;;) {
    videodrv::Sample s;
    if (p.reader->ReadSample(&s) < 0) break;
    if (s.flags & videodrv::kFlagEndOfStream) {
      int32_t code = 0;
      if (p.loop && !restarted) {
        code = p.reader->SetPosition(0);
        if (code == 0) {
          // Sound of the first pass still waiting for the ring plays on.
          p.position = p.target = p.targetRemainder = 0;
          restarted = true;
          continue;
        }
        LogCode("Failed to reset source reader position.", code);
      }
      if (!p.loop || code != 0) {
        p.state.exchange(kVideoEnding);
        p.draining = true;
        p.drainUntil = Clock_NowMicros() + kDrainLimitMicros;
      }
      break;
    }
    if (s.stream < 0) break;
    if (s.stream == p.videoStream) {
      if (p.stride == 0) {
        videodrv::VideoFormat vf;
        if (p.reader->GetVideoFormat(&vf)) p.stride = std::abs(vf.stride);
      }
      p.position = s.time + s.duration;
      p.kept = true;
      p.keptSize = s.size;
      if (p.position > p.target + kDueSlack) break;
    } else if (s.stream == p.audioStream && p.audio != nullptr) {
      QueueAudio(p, s.data, s.size);
    }
  }
  if (!p.kept) return 2;
  p.kept = false;
  // The destination must lie inside the decoded frame (no taller, and no row
  // wider than a source row) and inside its room.
  if (width <= 0 || height <= 0 || width > p.frameWidth || p.stride <= 0 ||
      int64_t(width) * 4 > int64_t(p.stride & ~3) || p.keptSize < size_t(height) * size_t(p.stride) ||
      size_t(width) * size_t(height) * 4 > room)
    return 0;
  if (width == p.frameWidth && height == p.frameHeight && p.reader->CopyVideoPictureRGBA(destination, room)) return 1;
  const uint8_t* frame = p.reader->VideoPicture();
  if (frame == nullptr) return 0;
  CopyRows(frame, p.stride, destination, width, height);
  return 1;
}

void Video_Update() {
  if (g_Player == nullptr) return;
  VideoPlayer& p = *g_Player;
  ApplyVolume(p);
  switch (p.state.load()) {
    case kVideoPlaying: {
      // One game frame: the smaller of the game's rate and the measured one (when
      // there is a measure yet).
      int64_t n = int64_t(g_GameClock.GetFPS());
      if (g_RunPacing.shownFps > 0) n = std::min<int64_t>(n, g_RunPacing.shownFps);
      n = std::max<int64_t>(n, 1);
      // Whole steps with the remainder carried, so that n frames make exactly one
      // second and the clock does not fall behind the video's own times.
      p.target += 10000000 / n;
      p.targetRemainder += 10000000 % n;
      if (p.targetRemainder >= n) {
        p.targetRemainder -= n;
        ++p.target;
      }
      // Sound that waited for a free buffer follows as the queue plays.
      if (p.audio != nullptr) FeedAudio(p);
      break;
    }
    case kVideoEnding:
      if (p.draining && SoundStillPlaying(p) && Clock_NowMicros() < p.drainUntil) {
        FeedAudio(p);
        break;
      }
      EndVideo(p, true);
      break;
    default: break;
  }
}

void Video_Shutdown() {
  if (g_Player == nullptr) return;
  EndVideo(*g_Player, false);
  g_Player.reset();
}

void Video_SetDecoderThreads(int32_t threads) { g_DecoderThreads = std::max(threads, 0); }

bool Video_Exists() { return g_Player != nullptr; }
uint32_t Video_State() { return g_Player != nullptr ? g_Player->state.load() : kVideoNone; }
int32_t Video_AudioQueue() { return g_Player != nullptr && g_Player->audio ? g_Player->audio->queue : -1; }
int32_t Video_AudioInstance() { return g_Player != nullptr && g_Player->audio ? g_Player->audio->instance : -1; }
int32_t Video_AudioPendingBytes() {
  if (g_Player == nullptr || g_Player->audio == nullptr) return 0;
  return int32_t(g_Player->audio->pending.size() - g_Player->audio->pendingStart);
}
