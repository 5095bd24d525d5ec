// The null back end: no output, and capture devices that deliver a 16-bit ramp
// in real time.
#include "drivers/audio/audio.h"

#include <chrono>
#include <mutex>

namespace audiodrv {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_captureNames;

class NullCapture : public Capture {
 public:
  explicit NullCapture(uint32_t rate) : m_rate(rate), m_start(std::chrono::steady_clock::now()) {}
  uint32_t Read(int16_t* out, uint32_t maxSamples) override {
    auto elapsed = std::chrono::steady_clock::now() - m_start;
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

int16_t NullCaptureSample(uint64_t n) { return int16_t((n * 37) & 0x7FFF); }

void SetNullCaptureDevices(const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_captureNames = names;
}

std::unique_ptr<Output> OpenNullOutput(std::string* error) {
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
