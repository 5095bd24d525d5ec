// A player who presses anything: seeded random keys, mouse moves, clicks and
// wheel turns, pad buttons, sticks and triggers on the harness's virtual pad,
// typed text, pads pulled out and put back, window resizes and focus changes.
// Held keys and buttons are let go after a random number of frames, as hands do.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/game/e2e/E2eFixture.h"

namespace e2e_test {

class RandomPlayer {
 public:
  RandomPlayer(GameHarness& h, uint32_t seed) : h_(h), rng_(seed) {}

  // The input of one frame; called before each Step.
  void Frame() {
    ++frame_;
    Release();
    const int w = std::max(1, static_cast<int>(h_.Call("window_get_width").Real()));
    const int hgt = std::max(1, static_cast<int>(h_.Call("window_get_height").Real()));
    if (Chance(0.08)) {
      mx_ = Uniform(-20, w + 20);  // now and then just outside the window
      my_ = Uniform(-20, hgt + 20);
      h_.MouseMove(mx_, my_);
    } else if (Chance(0.3)) {
      mx_ = std::clamp(mx_ + Uniform(-25, 25), 0, w - 1);
      my_ = std::clamp(my_ + Uniform(-25, 25), 0, hgt - 1);
      h_.MouseMove(mx_, my_);
    }
    if (Chance(0.012)) AimAtAButton(w, hgt);
    if (Chance(0.03)) Hold(kMouse, Uniform(1, 3), Uniform(1, 25));
    if (Chance(0.004)) h_.Wheel(Chance(0.5));
    if (Chance(0.025)) {
      static const int keys[] = {27, 13, 32, 37, 38, 39, 40, 'W', 'A', 'S', 'D', 'E', 'Q', 'R', 'P', 'M',
                                 9,  8,  16, 17, 18, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123};
      Hold(kKey, keys[Uniform(0, static_cast<int>(std::size(keys)) - 1)], Uniform(1, 40));
    }
    if (Chance(0.002)) {
      static const char* texts[] = {"a", "Spindrel", "日本語", "ß", "\t", "1234567890", "ёжик"};
      h_.Type(texts[Uniform(0, static_cast<int>(std::size(texts)) - 1)]);
    }
    if (padIn_) {
      if (Chance(0.03)) Hold(kPad, Uniform(0, SDL_CONTROLLER_BUTTON_MAX - 1), Uniform(1, 30));
      if (Chance(0.05)) {
        const int axis = Uniform(0, SDL_CONTROLLER_AXIS_MAX - 1);
        const bool trigger = axis >= SDL_CONTROLLER_AXIS_TRIGGERLEFT;
        const double v = Chance(0.3) ? 0.0 : trigger ? Real(0, 1) : Real(-1, 1);
        h_.PadAxis(axis, v);
      }
      if (Chance(0.0008)) {
        LetGoOfPad();
        h_.PadDisconnect();
        padIn_ = false;
      }
    } else if (Chance(0.01)) {
      h_.PadConnect();
      padIn_ = true;
    }
    if (Chance(0.0025)) Resize();
    if (focusBack_ > 0 && frame_ >= focusBack_) {
      Focus(true);
      focusBack_ = 0;
    } else if (focusBack_ == 0 && Chance(0.0015)) {
      Focus(false);
      focusBack_ = frame_ + Uniform(2, 90);
    }
  }

  // Everything held is let go (and the focus given back), for a clean hand-over.
  void LetGoOfAll() {
    for (const Held& k : held_) Up(k);
    held_.clear();
    if (focusBack_ > 0) Focus(true);
    focusBack_ = 0;
  }

  int resizes = 0, focusChanges = 0;

 private:
  enum Kind { kKey, kMouse, kPad };
  struct Held {
    Kind kind;
    int code;
    int64_t until;
  };

  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  double Real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

  void Hold(Kind kind, int code, int frames) {
    for (const Held& k : held_)
      if (k.kind == kind && k.code == code) return;
    if (kind == kKey) h_.Key(code, true);
    if (kind == kMouse) h_.MouseButton(code, true);
    if (kind == kPad) h_.Pad(code, true);
    held_.push_back({kind, code, frame_ + frames});
  }
  void Up(const Held& k) {
    if (k.kind == kKey) h_.Key(k.code, false);
    if (k.kind == kMouse) h_.MouseButton(k.code, false);
    if (k.kind == kPad && padIn_) h_.Pad(k.code, false);
  }
  void Release() {
    for (size_t i = 0; i < held_.size();) {
      if (held_[i].until <= frame_) {
        Up(held_[i]);
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
  void LetGoOfPad() {
    held_.erase(std::remove_if(held_.begin(), held_.end(), [](const Held& k) { return k.kind == kPad; }),
                held_.end());
  }

  // The mouse onto a menu button (where a player's hand goes), so that the run
  // moves between pages as often as a player would; the GUI is 1920x1080.
  void AimAtAButton(int w, int hgt) {
    const std::vector<CInstance*> buttons = h_.All(h_.Object("objMENUButtonParent"));
    if (buttons.empty()) return;
    CInstance* b = buttons[static_cast<size_t>(Uniform(0, static_cast<int>(buttons.size()) - 1))];
    const double gx = h_.VarReal(b, "x") - h_.VarReal(b, "xx"), gy = h_.VarReal(b, "y") - h_.VarReal(b, "yy");
    mx_ = static_cast<int>(gx * w / 1920);
    my_ = static_cast<int>(gy * hgt / 1080);
    h_.MouseMove(mx_, my_);
  }

  SDL_Window* Window() {
    for (uint32_t id = 1; id < 64; ++id)
      if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
    return nullptr;
  }
  void Resize() {
    static const int sizes[][2] = {{1920, 1080}, {1280, 720}, {1024, 737}, {640, 360}, {800, 1200},
                                   {333, 211},   {2560, 1080}, {64, 64},   {1366, 768}};
    const auto& s = sizes[Uniform(0, static_cast<int>(std::size(sizes)) - 1)];
    if (Chance(0.5)) {
      h_.Call("window_set_size", {s[0], s[1]});  // as the game's settings do
    } else if (SDL_Window* w = Window()) {
      SDL_SetWindowSize(w, s[0], s[1]);  // as the user's window manager does
    }
    ++resizes;
  }
  void Focus(bool gained) {
    SDL_Window* w = Window();
    if (w == nullptr) return;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(w);
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    ++focusChanges;
  }

  GameHarness& h_;
  std::mt19937 rng_;
  int64_t frame_ = 0;
  int mx_ = 500, my_ = 350;
  bool padIn_ = false;
  int64_t focusBack_ = 0;
  std::vector<Held> held_;
};

}  // namespace e2e_test
