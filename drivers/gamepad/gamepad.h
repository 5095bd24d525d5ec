// Game controllers on Linux: a small layer over SDL2's joystick and
// game-controller API, with a null back end for builds and runs without SDL's
// joystick support.
//
// A device is either a game controller (SDL knows its layout; it is read in the
// standard layout below) or a plain joystick (read raw: buttons, axes, hats).
// Everything runs on the main thread.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace gpad {

// The standard layout of a game controller, in the order the runner's first four
// pad slots use: d-pad up, down, left, right, start, back, left stick, right
// stick, left shoulder, right shoulder, left trigger, right trigger, A, B, X, Y.
constexpr int kControllerButtons = 16;
// Left x, left y, right x, right y; y is positive when the stick is pushed up.
constexpr int kControllerAxes = 4;

// Hat direction bits (the same as SDL's).
constexpr int32_t kHatUp = 1, kHatRight = 2, kHatDown = 4, kHatLeft = 8;

// The kinds of standard-layout pad, numbered as the pads report them: 1 gamepad,
// 2 wheel, 3 arcade stick, 4 flight stick, 5 dance pad, 6 guitar, 8 drum kit,
// 19 arcade pad; 0 any other.
constexpr int32_t kSubtypeGamepad = 1, kSubtypeWheel = 2, kSubtypeArcadeStick = 3, kSubtypeFlightStick = 4,
                  kSubtypeDancePad = 5, kSubtypeGuitar = 6, kSubtypeDrumKit = 8, kSubtypeArcadePad = 19;

struct DeviceInfo {
  int32_t id = -1;          // stays the same while the device is attached
  uint8_t guid[16] = {};    // as the device reports it
  std::string name;
  bool controller = false;  // read in the standard layout
  // An Xbox-protocol pad (the Xbox 360 and Xbox One pads and what presents itself
  // as one): the runner gives these its first four slots and vibrates them.
  bool xinput = false;
  int32_t subtype = 0;      // kSubtype*, for the pads marked xinput
  int32_t buttons = 0, axes = 0, hats = 0;  // raw counts
};

// Why a read failed, in the codes the runner's console reports.
constexpr uint32_t kReadUnplugged = 0x80040209u;  // the device is no longer attached
constexpr uint32_t kReadFailed = 0x80004005u;     // attached, but its state could not be read

struct RawState {
  std::vector<float> buttons;   // 0 or 1
  std::vector<float> axes;      // -1..1
  std::vector<int32_t> hats;    // direction bits
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  // Starts the back end; false when it cannot (the runner then has no pads).
  virtual bool Init() = 0;
  virtual void Shutdown() = 0;
  virtual bool Running() const = 0;
  // Whether the standard-layout reading is available (game controllers).
  virtual bool ControllersSupported() const = 0;
  // The mapping lines the back end knows at start-up, one a line.
  virtual std::string BuiltinMappings() = 0;
  // The devices attached now, in the back end's order.
  virtual void Devices(std::vector<DeviceInfo>* out) = 0;
  // Reads a plain joystick; false when the device is gone or cannot be read.
  virtual bool ReadRaw(int32_t id, RawState* state) = 0;
  // The reason the last failed read of the device failed (kRead*).
  virtual uint32_t ReadFailure(int32_t /*id*/) { return kReadFailed; }
  // Reads a game controller in the standard layout; false when it is gone. Each
  // axis is ((v + 32768) / 65535 - 0.5) * 2 of its 16-bit value v, y up positive.
  virtual bool ReadController(int32_t id, float buttons[kControllerButtons], float axes[kControllerAxes]) = 0;
  // Motor speeds 0..1; devices without motors ignore it.
  virtual void Rumble(int32_t id, float left, float right) = 0;
};

std::unique_ptr<Backend> MakeSdlBackend();
std::unique_ptr<Backend> MakeNullBackend();

// The null back end: no devices, unless a test attaches some and sets their state.
class NullBackend final : public Backend {
 public:
  const char* Name() const override { return "null"; }
  bool Init() override { return true; }
  void Shutdown() override {}
  bool Running() const override { return false; }
  bool ControllersSupported() const override { return supported; }
  std::string BuiltinMappings() override { return {}; }
  void Devices(std::vector<DeviceInfo>* out) override;
  bool ReadRaw(int32_t id, RawState* state) override;
  uint32_t ReadFailure(int32_t id) override;
  bool ReadController(int32_t id, float buttons[kControllerButtons], float axes[kControllerAxes]) override;
  void Rumble(int32_t id, float left, float right) override;

  struct Device {
    DeviceInfo info;
    RawState raw;
    float buttons[kControllerButtons] = {}, axes[kControllerAxes] = {};
    uint32_t failure = 0;  // not 0: every read fails with this code
    int32_t reads = 0;
    float rumbleLeft = 0.0f, rumbleRight = 0.0f;
    int32_t rumbles = 0;
  };
  // Attaches a device (its id is info.id) and returns it to be driven.
  Device& Attach(const DeviceInfo& info);
  void Detach(int32_t id);
  Device* Find(int32_t id);

  bool supported = false;  // what ControllersSupported answers
  std::list<Device> devices;  // a list: Attach's references stay valid
};

// The process's back end: SDL's unless Set installed another (null: SDL's again).
Backend& Get();
Backend& Set(std::unique_ptr<Backend> backend);

}  // namespace gpad
