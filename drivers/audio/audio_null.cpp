// The null back end: no output, and capture devices that deliver a 16-bit ramp
// in real time.
#include "drivers/audio/audio.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace audiodrv {
namespace {

// Guards g_captureNames and g_outputAvailable. The loss counter is atomic instead, so an output
// can check it from its own thread without the lock.
std::mutex g_mutex;
std::vector<std::string> g_captureNames;
bool g_outputAvailable = false;
// An output keeps the value it was opened under and is lost once the two differ. One opened at 0
// is lost when the counter becomes 1, while one opened after that starts at 1 and works.
std::atomic<uint64_t> g_lossGeneration{0};

// Plays into nothing at the real-time rate; lost once LoseNullOutputs is called.
class NullOutput : public Output {
 public:
  NullOutput(uint32_t rate) : m_generation(g_lossGeneration.load()), m_last(std::chrono::steady_clock::now()) {
    m_format.rate = rate;
    m_format.channels = 2;
    m_format.bitsPerSample = 32;
    m_format.isFloat = true;
    m_format.bufferFrames = 2048;
  }
  uint32_t QueuedFrames() override {
    auto now = std::chrono::steady_clock::now();
    uint64_t played = uint64_t(std::chrono::duration<double>(now - m_last).count() * m_format.rate);
    // m_last moves only when at least one whole frame has passed. At 48000 frames per second,
    // polls 10 microseconds apart each see 0.48 frames; resetting the time on each would keep the
    // queue from ever draining.
    if (played > 0) {
      m_queued = played >= m_queued ? 0 : m_queued - played;
      m_last = now;
    }
    return uint32_t(m_queued);
  }
  bool Write(const void*, uint32_t frames) override {
    if (Lost()) return false;
    // Settles the time already passed first; otherwise an idle second would be counted against the
    // frames added next and they would vanish at once.
    QueuedFrames();
    m_queued += frames;
    return true;
  }
  bool Lost() override { return g_lossGeneration.load() != m_generation; }

 private:
  uint64_t m_generation;
  std::chrono::steady_clock::time_point m_last;
  uint64_t m_queued = 0;
};

class NullCapture : public Capture {
 public:
  explicit NullCapture(uint32_t rate) : m_rate(rate), m_start(std::chrono::steady_clock::now()) {}
  uint32_t Read(int16_t* out, uint32_t maxSamples) override {
    auto elapsed = std::chrono::steady_clock::now() - m_start;
    // Counted from the start rather than from the last read, so rounding does not add up. Samples
    // that do not fit in maxSamples stay due for the next call.
    uint64_t due = uint64_t(std::chrono::duration<double>(elapsed).count() * m_rate);
    uint32_t n = 0;
    while (m_sent < due && n < maxSamples) out[n++] = NullCaptureSample(m_sent++);
    return n;
  }

 private:
  uint32_t m_rate;
  std::chrono::steady_clock::time_point m_start;
  uint64_t m_sent = 0;
};

}  // namespace

// The mask keeps samples in 0 to 32767: sample 885 is 32745, and sample 886 wraps from 32782 to
// 14.
int16_t NullCaptureSample(uint64_t n) { return int16_t((n * 37) & 0x7FFF); }

void SetNullCaptureDevices(const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_captureNames = names;
}

void SetNullOutputAvailable(bool available) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_outputAvailable = available;
}

void LoseNullOutputs() { g_lossGeneration++; }

std::unique_ptr<Output> OpenNullOutput(uint32_t rate, std::string* error) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_outputAvailable) return std::make_unique<NullOutput>(rate ? rate : 48000);
  if (error) *error = "no audio output in the null back end";
  return nullptr;
}

std::vector<std::string> ListNullCaptureDevices() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_captureNames;
}

std::unique_ptr<Capture> OpenNullCapture(const std::string& name, uint32_t rate) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const std::string& n : g_captureNames)
    if (n == name) return std::make_unique<NullCapture>(rate);
  return nullptr;
}

}  // namespace audiodrv
