// Game controllers on Linux: a small layer over SDL2's joystick and
// game-controller API, with a null back end for builds and runs without SDL's
// joystick support.
//
// A device is either a game controller (SDL knows its layout; it is read in the
// standard layout below) or a plain joystick (read raw: buttons, axes, hats).
// Everything runs on the main thread.
#pragma once

#include <cstdint>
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

struct DeviceInfo {
  int32_t id = -1;          // stays the same while the device is attached
  uint8_t guid[16] = {};    // as the device reports it
  std::string name;
  bool controller = false;  // read in the standard layout
  int32_t buttons = 0, axes = 0, hats = 0;  // raw counts
};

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
  // Reads a game controller in the standard layout; false when it is gone.
  virtual bool ReadController(int32_t id, float buttons[kControllerButtons], float axes[kControllerAxes]) = 0;
  // Motor speeds 0..1; devices without motors ignore it.
  virtual void Rumble(int32_t id, float left, float right) = 0;
};

std::unique_ptr<Backend> MakeSdlBackend();
std::unique_ptr<Backend> MakeNullBackend();

// The process's back end: SDL's unless Set installed another (null: SDL's again).
Backend& Get();
Backend& Set(std::unique_ptr<Backend> backend);

}  // namespace gpad
