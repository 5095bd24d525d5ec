// Capture devices: 16-bit mono samples at 16000 Hz delivered by a capture thread
// that polls the device layer every 10 ms into a byte ring, and the device list.
// On Linux the device layer opens the input in the delivery format itself (SDL
// converts and resamples), so the thread copies whole blocks of ready samples and
// has no per-format conversion of its own; an input of any layout is delivered.
// A device that cannot be opened is refused at the open without a line of its own:
// the input functions say "Error: Unable to open audio input device '%s'\n".
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"
#include "drivers/audio/audio.h"

#include <algorithm>
#include <cstring>

using namespace zral;

namespace {

audiodrv::Backend CaptureBackend() {
  return g_outputBackend == ZRAL_OUTPUT_SDL ? audiodrv::Backend::Sdl : audiodrv::Backend::Null;
}

// A byte ring that keeps one byte free so that full and empty differ.
struct CaptureRingBuffer {
  Mutex mutex;
  uint8_t* data;
  uint64_t size;
  uint32_t read = 0, write = 0;
  explicit CaptureRingBuffer(uint64_t n) : data(static_cast<uint8_t*>(g_alloc.allocate(n))), size(n) {}
  ~CaptureRingBuffer() { g_alloc.free(data); }
  uint64_t Available() {
    ScopedLock l(mutex);
    return (write + size - read) % size;
  }
  uint64_t Room() {
    ScopedLock l(mutex);
    return (read + size - write - 1) % size;
  }
  uint32_t Read(uint8_t* dst, uint64_t n) {
    n = std::min(n, Available());
    ScopedLock l(mutex);
    uint64_t first = std::min<uint64_t>(n, size - read);
    memcpy(dst, data + read, first);
    memcpy(dst + first, data, n - first);
    read = uint32_t((read + n) % size);
    return uint32_t(n);
  }
  uint32_t Write(const uint8_t* src, uint64_t n) {
    n = std::min(n, Room());
    ScopedLock l(mutex);
    uint64_t first = std::min<uint64_t>(n, size - write);
    memcpy(data + write, src, first);
    memcpy(data, src + first, n - first);
    write = uint32_t((write + n) % size);
    return uint32_t(n);
  }
};

struct ALCdevice_capture : ALCdevice_struct {
  std::unique_ptr<audiodrv::Capture> input;
  std::unique_ptr<CaptureRingBuffer> ring;
  std::atomic<bool> capturing{false};
  int16_t converted[2048];

  ~ALCdevice_capture() override { worker.Clear(); }
  bool CaptureOpen(uint32_t, uint32_t bytes) override {
    ring = std::make_unique<CaptureRingBuffer>(uint64_t(bytes) * 2);
    return worker.Start(&ALCdevice_capture::Run, this);
  }
  void CaptureClose() override {
    worker.Clear();
    input.reset();
  }
  void CaptureStart() override { capturing = true; }
  void CaptureStop() override { capturing = false; }
  uint32_t CaptureRead(void* buffer, uint32_t samples) override {
    return ring ? ring->Read(static_cast<uint8_t*>(buffer), uint64_t(samples) * 2) : 0;
  }
  uint32_t CaptureAvailable() override { return ring ? uint32_t(ring->Available() / 2) : 0; }

  static void Run(void* arg) {
    auto* d = static_cast<ALCdevice_capture*>(arg);
    void* self = d->worker.Handle();
    while (!StopRequested(self)) {
      for (;;) {
        uint32_t n = d->input ? d->input->Read(d->converted, 2048) : 0;
        if (n == 0) break;
        // Between the open and the start the device records silence.
        if (!d->capturing.load()) memset(d->converted, 0, n * 2);
        d->ring->Write(reinterpret_cast<const uint8_t*>(d->converted), uint64_t(n) * 2);
      }
      g_threads.sleep(10);
    }
  }
};

char g_captureList[1024];
std::vector<std::string> g_captureNames;

}  // namespace

const char* zralcGetString(ALCdevice_struct* d, uint32_t p) {
  if (p == ALC_CAPTURE_DEVICE_SPECIFIER) {
    if (d) {
      ZRAL_LOG(1, "ZROpenAl zralcGetString currently does not support getting the name of a device\n");
      return nullptr;
    }
    memset(g_captureList, 0, sizeof g_captureList);
    g_captureNames = audiodrv::ListCaptureDevices(CaptureBackend());
    size_t used = 0;
    for (size_t i = 0; i < g_captureNames.size(); ++i) {
      const std::string& n = g_captureNames[i];
      if (used + n.size() + 1 >= sizeof g_captureList - 1) {
        ZRAL_LOG(2, "out of space for device string %d\n", int(i));
        break;
      }
      memcpy(g_captureList + used, n.c_str(), n.size() + 1);
      used += n.size() + 1;
    }
    return g_captureList;
  }
  if (p == ALC_DEVICE_SPECIFIER) return d ? "ZROpenAL Device" : nullptr;
  ZRAL_LOG(1, "ZROpenAl zralcGetString currently does not support parameter %d\n", int(p));
  return nullptr;
}

ALCdevice_struct* zralcCaptureOpenDevice(const char* name, uint32_t, uint32_t, uint32_t) {
  bool listed = false;
  for (const char* p = g_captureList; *p; p += strlen(p) + 1)
    if (strcmp(p, name) == 0) listed = true;
  if (!listed) {
    ZRAL_LOG(2, "could not find device %s\n", name);
    return nullptr;
  }
  auto* d = new ALCdevice_capture;
  d->input = audiodrv::OpenCapture(CaptureBackend(), name, 16000);
  if (!d->input || !d->CaptureOpen(16000, 32000)) {
    delete d;
    return nullptr;
  }
  return d;
}

void zralcCaptureStart(ALCdevice_struct* d) {
  if (d) d->CaptureStart();
}

void zralcCaptureSamples(ALCdevice_struct* d, void* buffer, uint32_t samples) {
  if (d) d->CaptureRead(buffer, samples);
}

bool zralcCaptureCloseDevice(ALCdevice_struct* d) {
  if (!d) return true;
  d->CaptureStop();
  d->CaptureClose();
  return true;
}
