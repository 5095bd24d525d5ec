// Audio inputs: the capture device list, active inputs by handle, and reading
// what they recorded (16-bit mono at 16000 Hz).
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"

#include <cstring>
#include <deque>

namespace zral {
namespace {
// A record stays in g_inputs only while its device records: ZRAL_InputStart inserts it once the
// device is open, and ZRAL_InputStop or Inputs_Clear drops it. The struct has no destructor that
// closes the device, so Destroy must run before a record is erased.
struct Input {
  std::string device;
  ALCdevice_struct* capture = nullptr;
  bool capturing = false;
};
std::vector<std::string> g_deviceNames;
std::unordered_map<uint32_t, Input> g_inputs;
std::deque<uint32_t> g_releasedHandles;
uint32_t g_handleCounter = 0;

void Refresh() {
  const char* list = zralcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  std::vector<std::string> names;
  // The list is a run of zero-terminated names closed by an empty one: two names and then an extra
  // zero byte give two entries. A null list gives none.
  for (const char* p = list; p && *p; p += strlen(p) + 1) names.emplace_back(p);
  // The vector is replaced only when the list has changed, because ZRAL_InputGetInfo hands out
  // pointers into its strings. They stay valid until a refresh finds a different list.
  if (names != g_deviceNames) g_deviceNames = std::move(names);
}

// Released handles are reused oldest first, before the counter grows. With 0, 1 and 2 active,
// stopping 1 and then 0 makes the next three starts return 1, 0 and 3.
uint32_t NewHandle() {
  if (!g_releasedHandles.empty()) {
    uint32_t h = g_releasedHandles.front();
    g_releasedHandles.pop_front();
    return h;
  }
  return g_handleCounter++;
}

void Destroy(Input& in) {
  if (in.capture) {
    zralcCaptureCloseDevice(in.capture);
    delete in.capture;
    in.capture = nullptr;
  }
}

// The sign test matters because the lookup casts: -1 would become 4294967295 as a key. The
// returned pointer ends with the record, so it must not be used after an erase.
Input* Active(int32_t handle) {
  auto it = g_inputs.find(uint32_t(handle));
  return (handle >= 0 && it != g_inputs.end() && it->second.capturing) ? &it->second : nullptr;
}
}  // namespace

void Inputs_Clear() {
  for (auto& [h, in] : g_inputs) Destroy(in);
  g_inputs.clear();
  g_releasedHandles.clear();
  g_handleCounter = 0;
}

}  // namespace zral

using namespace zral;

namespace {
int32_t Null() { return SetError(3, "A given parameter was nullptr\n"); }
int32_t NoActive() { return SetError(5, "Handle did not map to an active audio input\n"); }
}  // namespace

int32_t ZRAL_InputGetCount(uint32_t* out) {
  if (!out) return Null();
  Refresh();
  *out = uint32_t(g_deviceNames.size());
  return 0;
}

int32_t ZRAL_InputGetInfo(int32_t index, const char** out) {
  if (!out) return Null();
  Refresh();
  if (index < 0 || size_t(index) >= g_deviceNames.size())
    return SetError(5, "Index did not map to an existing audio input device\n");
  *out = g_deviceNames[index].c_str();
  return 0;
}

int32_t ZRAL_InputGetActiveCount(uint32_t* out) {
  if (!out) return Null();
  *out = uint32_t(g_inputs.size());
  return 0;
}

int32_t ZRAL_InputStart(int32_t index, uint32_t* outHandle) {
  if (!outHandle) return Null();
  Refresh();
  if (index < 0 || size_t(index) >= g_deviceNames.size())
    return SetError(5, "Index does not map to an existing audio input device\n");
  const std::string& name = g_deviceNames[index];
  uint32_t handle = 0;
  Input* found = nullptr;
  // Devices are matched by name, since a refresh can move a device to another index while it is
  // still recording.
  for (auto& [h, in] : g_inputs)
    if (in.device == name) {
      found = &in;
      handle = h;
    }
  if (!found) {
    handle = NewHandle();
    Input in;
    in.device = name;
    // The 32000 sample frames give the device room for two seconds at 16000 Hz.
    in.capture = zralcCaptureOpenDevice(name.c_str(), 16000, AL_FORMAT_MONO16, 32000);
    if (!in.capture) {
      ZRAL_LOG(2, "Error: Unable to open audio input device '%s'\n", name.c_str());
      // The handle goes back to the head of the queue: the next start is given
      // it as if this failed one had never taken it.
      g_releasedHandles.push_front(handle);
      return SetError(1, "Failed to open audio input device\n");
    }
    found = &g_inputs.emplace(handle, std::move(in)).first->second;
  }
  if (found->capturing) return SetError(4, "Audio input device is already active\n");
  zralcCaptureStart(found->capture);
  found->capturing = true;
  *outHandle = handle;
  return 0;
}

int32_t ZRAL_InputGetAvailable(int32_t handle, uint32_t* out) {
  if (!out) return Null();
  Input* in = Active(handle);
  if (!in) return NoActive();
  int32_t samples = 0;
  // The device counts samples but callers count bytes: 800 waiting samples are reported as 1600
  // bytes, a size ZRAL_InputReadData takes as it is.
  zralcGetIntegerv(in->capture, ALC_CAPTURE_SAMPLES, 1, &samples);
  *out = uint32_t(samples) * 2;
  return 0;
}

int32_t ZRAL_InputReadData(int32_t handle, void* buffer, int32_t bytes) {
  if (!buffer) return Null();
  if (bytes < 0) return SetError(7, "Requested audio input data size cannot be less than 0\n");
  if (bytes % 2) return SetError(7, "Requested audio input data size must be a multiple of 2\n");
  Input* in = Active(handle);
  if (!in) return NoActive();
  zralcCaptureSamples(in->capture, buffer, uint32_t(bytes / 2));
  return 0;
}

int32_t ZRAL_InputStop(int32_t handle) {
  Input* in = Active(handle);
  if (!in) return NoActive();
  Destroy(*in);
  in->capturing = false;
  g_releasedHandles.push_back(uint32_t(handle));
  g_inputs.erase(uint32_t(handle));
  return 0;
}
