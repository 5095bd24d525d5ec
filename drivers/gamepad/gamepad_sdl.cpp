// The SDL back end: SDL_Joystick for every device, SDL_GameController on top for
// the devices SDL has a layout for.
#include <SDL2/SDL.h>

#include <algorithm>
#include <map>

#include "drivers/gamepad/gamepad.h"

namespace gpad {
namespace {

// Lists the attached joysticks through SDL, reads their buttons, axes and hats, and drives their
// motors. Devices opens and closes the handles: it fills open_, keyed by SDL's instance id, and
// the reads, ReadFailure and Rumble look ids up there, so an id is unknown to them until Devices
// has run. Init must succeed before that, and Shutdown closes the handles before SDL's subsystems
// stop. Plain joystick axes are divided by 32767 and clamped, so -32768 gives -1; game controller
// sticks go through PadAxis instead.
float AxisValue(Sint16 v) { return std::max(-1.0f, static_cast<float>(v) / 32767.0f); }

// A standard-layout axis as the pad's 16-bit value v: ((v + 32768) / 65535 - 0.5) * 2
// in double precision, so -32768 reads -1 and 32767 reads 1. `flip` turns SDL's
// down-positive y into the pad's up-positive one.
float PadAxis(Sint16 sdl, bool flip) {
  // Negating -32768 gives 32768, one more than 16 bits hold, so it is cut to 32767 and a stick
  // pushed fully up reads exactly 1. A centred stick (v = 0) comes out as 1/65535, about 0.000015,
  // not as 0.
  const int32_t v = flip ? std::min(32767, -static_cast<int32_t>(sdl)) : sdl;
  return static_cast<float>(((v + 32768.0) / 65535.0 - 0.5) * 2.0);
}

int32_t SubtypeOf(SDL_JoystickType t) {
  switch (t) {
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER: return kSubtypeGamepad;
    case SDL_JOYSTICK_TYPE_WHEEL: return kSubtypeWheel;
    case SDL_JOYSTICK_TYPE_ARCADE_STICK: return kSubtypeArcadeStick;
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK: return kSubtypeFlightStick;
    case SDL_JOYSTICK_TYPE_DANCE_PAD: return kSubtypeDancePad;
    case SDL_JOYSTICK_TYPE_GUITAR: return kSubtypeGuitar;
    case SDL_JOYSTICK_TYPE_DRUM_KIT: return kSubtypeDrumKit;
    case SDL_JOYSTICK_TYPE_ARCADE_PAD: return kSubtypeArcadePad;
    default: return 0;
  }
}

class SdlBackend final : public Backend {
 public:
  ~SdlBackend() override { Shutdown(); }
  const char* Name() const override { return "sdl"; }

  bool Init() override {
    // A repeated call does nothing, so SDL counts one user of the subsystems and the single quit
    // in Shutdown balances it.
    if (running_) return true;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return false;
    running_ = true;
    return true;
  }

  // May run twice, as when the destructor follows an explicit call: the second finds running_
  // false and returns. Init can start the back end again afterwards, with open_ empty.
  void Shutdown() override {
    if (!running_) return;
    for (auto& [id, d] : open_) Close(d);
    open_.clear();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    running_ = false;
  }

  bool Running() const override { return running_; }
  bool ControllersSupported() const override { return running_; }

  std::string BuiltinMappings() override {
    std::string text;
    if (!running_) return text;
    const int n = SDL_GameControllerNumMappings();
    for (int i = 0; i < n; ++i) {
      // SDL allocates this string for the caller, hence the SDL_free once it is copied.
      char* line = SDL_GameControllerMappingForIndex(i);
      if (line == nullptr) continue;
      text += line;
      text += '\n';
      SDL_free(line);
    }
    return text;
  }

  void Devices(std::vector<DeviceInfo>* out) override {
    out->clear();
    if (!running_) return;
    // Brings SDL's device list and input state up to date; the read methods do not do this
    // themselves. The indexes below belong to this list, while an instance id outlives changes to
    // it, which is why handles are kept by id.
    SDL_JoystickUpdate();
    std::map<int32_t, bool> seen;
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
      const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
      if (id < 0) continue;
      Open* d = OpenDevice(i, id);
      // A device that cannot be opened is left out of the list, so each id handed out has a handle
      // in open_.
      if (d == nullptr) continue;
      seen[id] = true;
      DeviceInfo info;
      info.id = id;
      const SDL_JoystickGUID g = SDL_JoystickGetGUID(d->joystick);
      std::copy(g.data, g.data + 16, info.guid);
      const char* name = SDL_JoystickName(d->joystick);
      // SDL may have no name for the device, and a std::string must not be built from null.
      info.name = name != nullptr ? name : "";
      info.controller = d->controller != nullptr;
      if (d->controller != nullptr) {
        const SDL_GameControllerType type = SDL_GameControllerGetType(d->controller);
        info.xinput = type == SDL_CONTROLLER_TYPE_XBOX360 || type == SDL_CONTROLLER_TYPE_XBOXONE;
        info.subtype = SubtypeOf(SDL_JoystickGetType(d->joystick));
      }
      // SDL answers a negative number on error; that becomes a count of 0.
      info.buttons = std::max(0, SDL_JoystickNumButtons(d->joystick));
      info.axes = std::max(0, SDL_JoystickNumAxes(d->joystick));
      info.hats = std::max(0, SDL_JoystickNumHats(d->joystick));
      out->push_back(std::move(info));
    }
    // Closes handles whose device was not listed this time, such as an unplugged one. erase
    // returns the next element, so the iterator is advanced in just one of the two branches.
    for (auto it = open_.begin(); it != open_.end();) {
      if (seen.count(it->first) == 0) {
        Close(it->second);
        it = open_.erase(it);
      } else {
        ++it;
      }
    }
  }

  bool ReadRaw(int32_t id, RawState* s) override {
    auto it = open_.find(id);
    // On failure the caller's state is left as it was.
    if (it == open_.end() || !SDL_JoystickGetAttached(it->second.joystick)) return false;
    SDL_Joystick* j = it->second.joystick;
    s->buttons.resize(std::max(0, SDL_JoystickNumButtons(j)));
    s->axes.resize(std::max(0, SDL_JoystickNumAxes(j)));
    s->hats.resize(std::max(0, SDL_JoystickNumHats(j)));
    for (size_t i = 0; i < s->buttons.size(); ++i) s->buttons[i] = SDL_JoystickGetButton(j, static_cast<int>(i)) ? 1.0f : 0.0f;
    for (size_t i = 0; i < s->axes.size(); ++i) s->axes[i] = AxisValue(SDL_JoystickGetAxis(j, static_cast<int>(i)));
    // Keeps the four direction bits: up and right together read 1 + 2 = 3.
    for (size_t i = 0; i < s->hats.size(); ++i) s->hats[i] = SDL_JoystickGetHat(j, static_cast<int>(i)) & 15;
    return true;
  }

  // Tells the two failures apart after a read. For example, ReadController refuses an attached
  // plain joystick, and this then answers kReadFailed, not kReadUnplugged.
  uint32_t ReadFailure(int32_t id) override {
    auto it = open_.find(id);
    return it == open_.end() || !SDL_JoystickGetAttached(it->second.joystick) ? kReadUnplugged : kReadFailed;
  }

  bool ReadController(int32_t id, float buttons[kControllerButtons], float axes[kControllerAxes]) override {
    auto it = open_.find(id);
    if (it == open_.end() || it->second.controller == nullptr ||
        !SDL_GameControllerGetAttached(it->second.controller))
      return false;
    SDL_GameController* c = it->second.controller;
    // Slot order of the standard layout. Slots 10 and 11 are the triggers, which SDL reports as
    // axes, so they hold INVALID here, read 0 in the loop and are filled in after it.
    static const SDL_GameControllerButton kOrder[kControllerButtons] = {
        SDL_CONTROLLER_BUTTON_DPAD_UP,       SDL_CONTROLLER_BUTTON_DPAD_DOWN,  SDL_CONTROLLER_BUTTON_DPAD_LEFT,
        SDL_CONTROLLER_BUTTON_DPAD_RIGHT,    SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_BACK,
        SDL_CONTROLLER_BUTTON_LEFTSTICK,     SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
        SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_INVALID,    SDL_CONTROLLER_BUTTON_INVALID,
        SDL_CONTROLLER_BUTTON_A,             SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y};
    for (int i = 0; i < kControllerButtons; ++i)
      buttons[i] = kOrder[i] == SDL_CONTROLLER_BUTTON_INVALID ? 0.0f
                                                               : (SDL_GameControllerGetButton(c, kOrder[i]) ? 1.0f : 0.0f);
    // Triggers are analogue: SDL's 0..32767 becomes 0..1, so 16384 reads about 0.5.
    buttons[10] = std::max(0.0f, SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) / 32767.0f);
    buttons[11] = std::max(0.0f, SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) / 32767.0f);
    axes[0] = PadAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX), false);
    axes[1] = PadAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY), true);
    axes[2] = PadAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX), false);
    axes[3] = PadAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY), true);
    return true;
  }

  void Rumble(int32_t id, float left, float right) override {
    auto it = open_.find(id);
    if (it == open_.end()) return;
    // Clamping first keeps the conversion within 16 bits; 0.5 becomes 32767, the fraction being
    // dropped.
    auto speed = [](float v) { return static_cast<Uint16>(std::clamp(v, 0.0f, 1.0f) * 65535.0f); };
    SDL_JoystickRumble(it->second.joystick, speed(left), speed(right), 0);
  }

 private:
  struct Open {
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;
  };

  // Returns the handle already open for the id, or opens one. If SDL has a layout but the
  // controller does not open, the device falls back to a plain joystick. The pointer stays valid
  // until the entry is erased, since map insertions do not move elements.
  Open* OpenDevice(int index, SDL_JoystickID id) {
    auto it = open_.find(id);
    if (it != open_.end()) return &it->second;
    Open d;
    if (SDL_IsGameController(index)) d.controller = SDL_GameControllerOpen(index);
    d.joystick = d.controller != nullptr ? SDL_GameControllerGetJoystick(d.controller) : SDL_JoystickOpen(index);
    if (d.joystick == nullptr) {
      if (d.controller != nullptr) SDL_GameControllerClose(d.controller);
      return nullptr;
    }
    return &open_.emplace(id, d).first->second;
  }

  // A controller owns the joystick obtained from it, so closing the controller is enough; closing
  // both would release the joystick twice.
  static void Close(Open& d) {
    if (d.controller != nullptr) SDL_GameControllerClose(d.controller);
    else if (d.joystick != nullptr) SDL_JoystickClose(d.joystick);
    d = Open{};
  }

  bool running_ = false;
  std::map<int32_t, Open> open_;
};

}  // namespace

std::unique_ptr<Backend> MakeSdlBackend() { return std::make_unique<SdlBackend>(); }

}  // namespace gpad
