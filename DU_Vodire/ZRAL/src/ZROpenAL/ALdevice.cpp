// Output devices: the device base with its speaker layout and panning table, the
// opening with its fall-back to the null device, the SDL render device (our own
// render thread feeding SDL's queue), the null device (real-time periods into a
// scratch buffer), the manual device (periods mixed on demand), the device-change
// signal and the catch-up after a change.
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"
#include "drivers/audio/audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using namespace zral;

ZRAL_OutputBackend g_outputBackend = ZRAL_OUTPUT_SDL;
uint32_t g_outputFormat = AL_FORMAT_STEREO16;
uint32_t g_outputRate = 48000;

// ---------------------------------------------------------------------------
// Device-change signal and catch-up timing.
namespace {
std::atomic<int32_t> g_deviceCurrent{1};
std::atomic<uint8_t> g_neverChanged{1};
std::atomic<int64_t> g_mixClockBase{0};
double g_carry = 0;  // render thread of the device in use only
}  // namespace

void Audio_SignalDeviceChange() {
  g_deviceCurrent.exchange(0);
  g_neverChanged.store(0);
}
bool Audio_TakeDeviceChange() { return g_deviceCurrent.exchange(1) == 0; }
bool Audio_DeviceNeverChanged() { return g_neverChanged.load() != 0; }
void Audio_ResetDeviceChangeState() {
  g_deviceCurrent = 1;
  g_neverChanged = 1;
  g_mixClockBase = 0;
  g_carry = 0;
}

void Audio_SetCatchUpBase(int64_t now, int frames, int rate) {
  int64_t seconds = rate > 0 ? frames / rate : 0;
  g_mixClockBase.store(now + seconds * 1000000000LL, std::memory_order_relaxed);
}

int Audio_WaitCatchUpFrames(int minFrames, int rate) {
  auto compute = [&](double* t) {
    *t = double(Now() - g_mixClockBase.load(std::memory_order_relaxed)) / 1e9 * rate + g_carry;
    return int64_t(*t);
  };
  double t;
  int64_t n = compute(&t);
  while (n < minFrames) {
    g_threads.sleep(1);
    n = compute(&t);
  }
  g_carry = t - double(n);
  return int(n - minFrames);
}

void ZRAL_SignalDeviceChange() { Audio_SignalDeviceChange(); }

// ---------------------------------------------------------------------------
// Device base and speaker layout.
ALCdevice_struct::ALCdevice_struct() {
  static std::atomic<uint32_t> s_serial{0};
  serial = ++s_serial;
  catchUpPending = !Audio_DeviceNeverChanged();
}
ALCdevice_struct::~ALCdevice_struct() {}

namespace {
enum Speaker : uint32_t { FL = 0, FR = 1, FC = 2, LFE = 3, BL = 4, BR = 5, BC = 6, SL = 7, SR = 8 };

struct Layout {
  int channels;
  std::vector<std::pair<uint32_t, float>> panned;  // speaker, degrees
  std::vector<uint32_t> order;
};

Layout LayoutFor(uint32_t format) {
  switch (Format_Channels(format)) {
    case 1: return {1, {{FC, 0}}, {FC}};
    case 4: return {4, {{BL, -135}, {FL, -45}, {FR, 45}, {BR, 135}}, {FL, FR, BL, BR}};
    case 6: return {6, {{BL, -110}, {FL, -30}, {FC, 0}, {FR, 30}, {BR, 110}}, {FL, FR, FC, LFE, BL, BR}};
    case 7: return {7, {{SL, -90}, {FL, -30}, {FC, 0}, {FR, 30}, {SR, 90}, {BC, 180}}, {FL, FR, FC, LFE, BC, SL, SR}};
    case 8:
      return {8, {{BL, -150}, {SL, -90}, {FL, -30}, {FC, 0}, {FR, 30}, {SR, 90}, {BR, 150}},
              {FL, FR, FC, LFE, BL, BR, SL, SR}};
    default: return {2, {{FL, -90}, {FR, 90}}, {FL, FR}};
  }
}
}  // namespace

void ALCdevice_struct::SetChannelOrder() {
  Layout l = LayoutFor(format);
  if (l.channels <= 2) return;
  for (size_t i = 0; i < 9; ++i) channelOrder[i] = i < l.order.size() ? l.order[i] : 0;
}

void ConfigureSpeakerLayout(ALCdevice_struct* d) {
  Layout l = LayoutFor(d->format);
  d->channelCount = l.channels;
  size_t n = l.panned.size();
  for (size_t i = 0; i < 9; ++i) d->channelOrder[i] = i < n ? l.panned[i].first : 0;
  const float pi = 3.1415927f, halfPi = 1.5707964f, twoPi = 6.2831855f;
  std::vector<float> angle(n);
  for (size_t i = 0; i < n; ++i) angle[i] = l.panned[i].second * pi / 180.0f;
  for (int r = 0; r < 512; ++r) {
    float* row = d->panning[r];
    for (int i = 0; i < 9; ++i) row[i] = 0;
    if (n == 1) {
      row[l.panned[0].first] = 1;
      continue;
    }
    float theta;
    if (r < 128) theta = std::atan(float(r) / float(128 - r));
    else if (r < 256) theta = halfPi + std::atan(float(r - 128) / float(256 - r));
    else if (r < 384) theta = std::atan(float(r - 256) / float(384 - r)) - pi;
    else theta = std::atan(float(r - 384) / float(512 - r)) - halfPi;
    bool done = false;
    for (size_t s = 0; s + 1 < n; ++s) {
      if (angle[s] <= theta && theta < angle[s + 1]) {
        float a = (theta - angle[s]) * halfPi / (angle[s + 1] - angle[s]);
        row[l.panned[s].first] = std::cos(a);
        row[l.panned[s + 1].first] = std::sin(a);
        done = true;
        break;
      }
    }
    if (!done) {
      if (theta < angle[0]) theta += twoPi;
      float a = (theta - angle[n - 1]) * halfPi / (angle[0] + twoPi - angle[n - 1]);
      row[l.panned[n - 1].first] = std::cos(a);
      row[l.panned[0].first] = std::sin(a);
    }
  }
  d->SetChannelOrder();
}

void CatchUpAfterDeviceChange(ALCdevice_struct* d, uint32_t frames) {
  if (!d->catchUpPending) return;
  int n = Audio_WaitCatchUpFrames(int(frames), int(d->sampleRate));
  if (n > 0) AdvanceSources(d, uint32_t(n));
  d->catchUpPending = false;
}

namespace {

// ---------------------------------------------------------------------------
// Null device: whole periods by a steady clock, mixed into a scratch buffer.
struct ALCdevice_null : ALCdevice_struct {
  ALCdevice_null() { isNull = true; }
  ~ALCdevice_null() override {
    Stop();
    if (scratch) g_alloc.free(scratch);
  }
  void Start() override { worker.Start(&ALCdevice_null::Run, this); }
  void Stop() override { worker.Clear(); }

  static void Run(void* arg) {
    auto* d = static_cast<ALCdevice_null*>(arg);
    size_t bytes = size_t(Format_BytesPerSample(d->format)) * d->channelCount * d->periodSize;
    if (!d->scratch) d->scratch = g_alloc.allocate(bytes);
    if (!d->scratch) return;
    int64_t t0 = MonotonicNanoseconds();
    int64_t periodNs = int64_t(double(d->periodSize) / d->sampleRate * 1e6) * 1000;
    void* self = d->worker.Handle();
    while (!StopRequested(self)) {
      int64_t due = int64_t(double(MonotonicNanoseconds() - t0) / 1e9 * d->sampleRate);
      if (due >= int64_t(d->periodSize)) {
        while (due >= int64_t(d->periodSize)) {
          // A null device that replaces another after a change catches up as a
          // real one does, so the sources skip the gap of the switch here too.
          CatchUpAfterDeviceChange(d, d->periodSize);
          MixOutput(d, d->scratch, d->periodSize, true);
          AdvanceSources(d, d->periodSize);
          t0 += periodNs;
          due -= d->periodSize;
        }
      } else {
        g_threads.sleep(1);
      }
    }
  }
};

// ---------------------------------------------------------------------------
// Manual device: no thread; each period is mixed when the caller asks.
struct ALCdevice_manual : ALCdevice_struct {
  bool RenderManual(void* out, uint32_t frames) override {
    CatchUpAfterDeviceChange(this, frames);
    MixOutput(this, out, frames, true);
    AdvanceSources(this, frames);
    return true;
  }
};

// ---------------------------------------------------------------------------
// Device on the audio layer (SDL, or the layer's null back end): the render
// thread tops the layer's queue up to its buffer size.
struct ALCdevice_sdl : ALCdevice_struct {
  audiodrv::Backend backend = audiodrv::Backend::Sdl;
  std::unique_ptr<audiodrv::Output> output;
  std::string openError;  // the audio layer's reason when the output did not open
  ~ALCdevice_sdl() override {
    Stop();
    output.reset();
    if (scratch) g_alloc.free(scratch);
  }
  void Open(const char*) override {
    output = audiodrv::OpenOutput(backend, g_outputRate, &openError);
    if (!output) return zralSetError(AL_INVALID_VALUE);
    const audiodrv::OutputFormat& desc = output->Format();
    static constexpr struct { uint32_t c, f; } kFormats[] = {
        {1, 0x10010}, {2, 0x10011}, {4, 0x1206}, {6, 0x120C}, {7, 0x120F}, {8, 0x1212}};
    format = 0x10010;
    for (auto& f : kFormats)
      if (f.c == desc.channels) format = f.f;
    sampleRate = desc.rate;
    channelCount = int32_t(desc.channels);
    periodSize = std::max<uint32_t>(desc.bufferFrames, 256);
  }
  void Start() override {
    if (!output) return;
    scratch = g_alloc.allocate(size_t(4) * channelCount * periodSize);
    if (!scratch) return zralSetError(AL_INVALID_VALUE);
    worker.Start(&ALCdevice_sdl::Run, this);
  }
  void Stop() override { worker.Clear(); }

  static void Run(void* arg) {
    auto* d = static_cast<ALCdevice_sdl*>(arg);
    void* self = d->worker.Handle();
    const uint32_t buffer = d->output->Format().bufferFrames;
    // Wake about four times per buffer to top the queue up.
    uint32_t waitMs = std::max<uint32_t>(1, buffer * 1000 / d->sampleRate / 4);
    while (!StopRequested(self)) {
      if (d->output->Lost()) {
        // The device went away: the tick opens the new default output.
        Audio_SignalDeviceChange();
        return;
      }
      uint32_t queued = d->output->QueuedFrames();
      if (queued < buffer) {
        uint32_t frames = std::min(buffer - queued, d->periodSize);
        CatchUpAfterDeviceChange(d, frames);
        MixOutput(d, d->scratch, frames, true);
        AdvanceSources(d, frames);
        if (!d->output->Write(d->scratch, frames)) {
          Audio_SignalDeviceChange();
          return;
        }
      } else {
        g_threads.sleep(waitMs);
      }
    }
  }
};

ALCdevice_struct* OpenNull() {
  auto* d = new ALCdevice_null;
  d->Open("null");
  ConfigureSpeakerLayout(d);
  d->Prepare();
  d->Start();
  return d;
}

}  // namespace

ALCdevice_struct* zralcOpenDevice() {
  if (g_outputBackend == ZRAL_OUTPUT_MANUAL) {
    auto* d = new ALCdevice_manual;
    d->format = Format_Channels(g_outputFormat) ? g_outputFormat : AL_FORMAT_STEREO16;
    d->sampleRate = g_outputRate ? g_outputRate : 48000;
    ConfigureSpeakerLayout(d);
    return d;
  }
  std::string reason;
  {
    auto* d = new ALCdevice_sdl;
    if (g_outputBackend == ZRAL_OUTPUT_NULL) d->backend = audiodrv::Backend::Null;
    zralGetError();
    d->Open("null");
    bool ok = zralGetError() == 0;
    if (ok) {
      ConfigureSpeakerLayout(d);
      ok = zralGetError() == 0;
    }
    if (ok) {
      d->Prepare();
      ok = zralGetError() == 0;
    }
    if (ok) {
      d->Start();
      ok = zralGetError() == 0;
    }
    if (ok) return d;
    reason = d->openError;
    delete d;
  }
  // The audio layer's reason first, where it gave one; then the warning and
  // what it means for the player.
  if (!reason.empty()) ZRAL_LOG(3, "Audio output device: %s\n", reason.c_str());
  ZRAL_LOG(3, "Warning: Could not initialize audio output device. Falling back to dummy device.\n");
  ZRAL_LOG(3, "Note: No audio will be heard.\n");
  return OpenNull();
}

bool zralcCloseDevice(ALCdevice_struct* d) {
  if (!d) return true;
  d->Stop();
  d->Close();
  delete d;
  return true;
}

void ZRAL_SetOutputBackend(ZRAL_OutputBackend backend, uint32_t format, uint32_t rate) {
  g_outputBackend = backend;
  if (format) g_outputFormat = format;
  if (rate) g_outputRate = rate;
}

bool ZRAL_DeviceRender(void* out, uint32_t frames) {
  ALCcontext* c = zralcGetCurrentContext();
  ALCdevice_struct* d = c ? zralcGetContextsDevice(c) : nullptr;
  return d && d->RenderManual(out, frames);
}

void zralcGetIntegerv(ALCdevice_struct* d, uint32_t p, int32_t size, int32_t* out) {
  if (p != ALC_CAPTURE_SAMPLES) {
    ZRAL_LOG(1, "ZROpenAl zralcGetIntegerv currently does not support parameter %d\n", int(p));
    return;
  }
  if (d && out && size >= 1) *out = int32_t(d->CaptureAvailable());
}
