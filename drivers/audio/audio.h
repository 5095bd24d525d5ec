// drivers/audio: the sound output and capture layer the audio library stands on.
//
// The library runs its own render thread; this layer only hands it a place to
// put finished periods and tells it how much is still waiting to be played, the
// way a shared-mode endpoint buffer does:
//
//   * SDL back end: the system's default output through SDL2 audio in queue mode
//     (SDL_QueueAudio), in the format SDL reports for the device (32-bit float;
//     1, 2, 4, 6, 7 or 8 channels in the usual speaker order); capture devices
//     through SDL2 audio capture, converted by SDL to 16-bit mono at the rate asked.
//     Under SDL_AUDIODRIVER=dummy the output plays in real time into nothing.
//   * Null back end: by default no output can be opened (the library then uses
//     its silent null device); tests can make it open a fake output that plays
//     into nothing in real time and can be made to disappear, as an unplugged
//     device does. Capture devices are a list set by the caller, each of which
//     delivers a known signal (a 16-bit ramp) at its rate in real time.
//
// Threading: an Output or Capture is used by one thread at a time (the library's
// render or capture thread); opening and closing happen on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audiodrv {

enum class Backend { Sdl, Null };

struct OutputFormat {
  uint32_t rate = 0;
  uint32_t channels = 0;
  uint32_t bitsPerSample = 0;  // 32 for float, 16 for integer
  bool isFloat = false;
  uint32_t bufferFrames = 0;  // how many frames the layer keeps queued ahead
};

class Output {
 public:
  virtual ~Output() = default;
  const OutputFormat& Format() const { return m_format; }
  // Frames queued and not yet played.
  virtual uint32_t QueuedFrames() = 0;
  // Queues frames in the output's format; false when the device is gone.
  virtual bool Write(const void* data, uint32_t frames) = 0;
  // True once the device stopped for good (unplugged, server gone).
  virtual bool Lost() = 0;

 protected:
  OutputFormat m_format;
};

// Opens the default output, asking for `rate` frames per second (the device may
// choose another). Null and a text in `error` when no output can be opened.
std::unique_ptr<Output> OpenOutput(Backend backend, uint32_t rate, std::string* error);

class Capture {
 public:
  virtual ~Capture() = default;
  // Reads up to maxSamples recorded 16-bit mono samples; returns how many.
  virtual uint32_t Read(int16_t* out, uint32_t maxSamples) = 0;
};

std::vector<std::string> ListCaptureDevices(Backend backend);
std::unique_ptr<Capture> OpenCapture(Backend backend, const std::string& name, uint32_t rate);

// Null back end: whether OpenOutput gives a fake output (false at start), and
// the loss of every fake output open now.
void SetNullOutputAvailable(bool available);
void LoseNullOutputs();

// Null back end: the capture devices it lists (empty at start).
void SetNullCaptureDevices(const std::vector<std::string>& names);
// The sample the null capture device delivers as its n-th sample.
int16_t NullCaptureSample(uint64_t n);

}  // namespace audiodrv
