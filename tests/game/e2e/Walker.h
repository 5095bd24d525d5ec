// A player's hands on the game under the harness (GUI points are turned into
// window pixels for the mouse; in a 1920x1080 window they are the same): the
// mouse onto a button and clicked, keys, and the cursor steered by the virtual
// pad's left stick with the pad's confirm button; the hub's nodes found on screen
// through the game's own world-to-screen conversion. Every room the walk passes
// is noted in order.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/e2e/E2eFixture.h"

namespace e2e_test {

constexpr int kPadA = 0, kPadStart = 6, kPadLeftShoulder = 9, kAxisLeftX = 0, kAxisLeftY = 1;
constexpr int kVkEscape = 27;

class Walker {
 public:
  explicit Walker(GameHarness& h, bool pad) : h_(h), pad_(pad) {}

  // Steps one frame, noting the room.
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      h_.Step(1);
      Note();
    }
  }
  bool Until(int room, int frames) {
    for (int i = 0; i < frames && h_.Room() != room && !h_.GameEnded(); ++i) Frame();
    return h_.Room() == room;
  }
  void Note() {
    if (h_.Room() >= 0 && (rooms.empty() || rooms.back() != h_.Room())) rooms.push_back(h_.Room());
  }

  // The confirm of the hand in use: a mouse click where the mouse is, or the
  // pad's A.
  void Confirm() {
    if (pad_) {
      h_.Pad(kPadA, true);
      Frame();
      h_.Pad(kPadA, false);
      Frame();
    } else {
      h_.MouseButton(1, true);
      Frame();
      h_.MouseButton(1, false);
      Frame();
    }
  }
  // Held for half a second (the cutscene slides advance on a held confirm).
  void HoldConfirm() {
    if (pad_) h_.Pad(kPadA, true);
    else h_.MouseButton(1, true);
    Frame(31);
    if (pad_) h_.Pad(kPadA, false);
    else h_.MouseButton(1, false);
    Frame(2);
  }

  double DrawnX(CInstance* b) { return h_.VarReal(b, "x") - h_.VarReal(b, "xx"); }
  double DrawnY(CInstance* b) { return h_.VarReal(b, "y") - h_.VarReal(b, "yy"); }

  // The hand onto a GUI point: the mouse moved there, or the cursor steered
  // there by the stick until `there` holds.
  bool Reach(double x, double y, const std::function<bool()>& there) {
    return Reach([&] { return std::pair{x, y}; }, there);
  }
  // The same towards a point that moves (a button's parallax follows the cursor).
  bool Reach(const std::function<std::pair<double, double>()>& point, const std::function<bool()>& there) {
    if (!pad_) {
      // A hand settles on the button before it clicks.
      // GUI pixels to window pixels (the same in a window of the GUI's size).
      const double sx = h_.Call("window_get_width").Real() / h_.Call("display_get_gui_width").Real();
      const double sy = h_.Call("window_get_height").Real() / h_.Call("display_get_gui_height").Real();
      for (int i = 0; i < 6; ++i) {
        const auto [x, y] = point();
        h_.MouseMove(static_cast<int>(x * sx), static_cast<int>(y * sy));
        Frame(2);
      }
      return there();
    }
    for (int i = 0; i < 500; ++i) {
      const auto [x, y] = point();
      CInstance* cursor = h_.Find("objGUIMouseClone");
      if (cursor == nullptr) return false;
      const double dx = x - h_.VarReal(cursor, "x"), dy = y - h_.VarReal(cursor, "y");
      if (dx * dx + dy * dy < 900 && there()) {
        h_.PadAxis(kAxisLeftX, 0);
        h_.PadAxis(kAxisLeftY, 0);
        Frame(4);
        return there();
      }
      if (std::getenv("SPD_E2E_TRACE_STICK") != nullptr && i % 25 == 0)
        std::printf("stick %d: cursor %.0f,%.0f to %.0f,%.0f there %d\n", i, h_.VarReal(cursor, "x"),
                    h_.VarReal(cursor, "y"), x, y, there() ? 1 : 0);
      auto axis = [](double d) { return d > 150 ? 1.0 : d < -150 ? -1.0 : d > 4 ? 0.35 : d < -4 ? -0.35 : 0.0; };
      h_.PadAxis(kAxisLeftX, axis(dx));
      h_.PadAxis(kAxisLeftY, axis(dy));
      Frame();
    }
    return false;
  }

  // A menu button (by object, the n-th) pressed with the hand in use.
  bool Press(const char* object, int n = 0) {
    CInstance* b = h_.Find(object, n);
    if (b == nullptr) return Fail(std::string(object) + " is not in " + RoomName(h_.Room()));
    if (!Reach([&] { return std::pair{DrawnX(b), DrawnY(b)}; }, [&] { return h_.VarReal(b, "hover") == 1; }))
      return Fail(std::string(object) + " never came under the cursor");
    Confirm();
    return true;
  }

  // A hub node clicked where it is drawn, once it stands well inside the
  // screen: then the hand onto it.
  bool PressNode(const char* object) {
    CInstance* n = h_.Find(object);
    if (n == nullptr) return Fail(std::string(object) + " is not on the map");
    // The view keeps moving (the camera eases after the walker): the point is
    // taken again each frame.
    auto point = [&] {
      const Value p = h_.Call("world_to_gui_space", {h_.VarReal(n, "x"), h_.VarReal(n, "y"), View()});
      return std::pair{h_.Call("variable_struct_get", {p, Value("x")}).Real(),
                       h_.Call("variable_struct_get", {p, Value("y")}).Real()};
    };
    // In play and well inside the screen (a node off its side may be in play).
    auto inView = [&] {
      const auto [gx, gy] = point();
      return h_.VarReal(n, "active") == 1 && gx > 160 && gx < 1760 && gy > 160 && gy < 920;
    };
    // Behind the view: turned to (cursor at the left edge, or the left shoulder
    // held). In front but off the screen: the figure walks towards it (it
    // follows the cursor), and the camera after the figure.
    bool turning = false;
    for (int i = 0; i < 1200 && !inView(); ++i) {
      const bool front = h_.VarReal(n, "active") == 1;
      if (pad_) {
        if (front != !turning) {
          h_.Pad(kPadLeftShoulder, !front);
          turning = !front;
        }
        if (front) {
          CInstance* cursor = h_.Find("objGUIMouseClone");
          const auto [gx, gy] = point();
          const double tx = std::clamp(gx, 300.0, 1620.0), ty = std::clamp(gy, 300.0, 780.0);
          const double dx = cursor ? tx - h_.VarReal(cursor, "x") : 0, dy = cursor ? ty - h_.VarReal(cursor, "y") : 0;
          h_.PadAxis(kAxisLeftX, std::clamp(dx / 200, -1.0, 1.0));
          h_.PadAxis(kAxisLeftY, std::clamp(dy / 200, -1.0, 1.0));
        }
      } else if (front) {
        const auto [gx, gy] = point();
        const double sx = h_.Call("window_get_width").Real() / h_.Call("display_get_gui_width").Real();
        const double sy = h_.Call("window_get_height").Real() / h_.Call("display_get_gui_height").Real();
        h_.MouseMove(static_cast<int>(std::clamp(gx, 300.0, 1620.0) * sx),
                     static_cast<int>(std::clamp(gy, 300.0, 780.0) * sy));
      } else {
        h_.MouseMove(20, 540);
      }
      Frame();
    }
    if (pad_) {
      if (turning) h_.Pad(kPadLeftShoulder, false);
      h_.PadAxis(kAxisLeftX, 0);
      h_.PadAxis(kAxisLeftY, 0);
      Frame();
    }
    if (!inView()) return Fail(std::string(object) + " never came into view");
    for (int tries = 0; tries < 40; ++tries) {
      if (std::getenv("SPD_E2E_TRACE_NODE") != nullptr) {
        CInstance* m = h_.Find("objMouse");
        const auto [gx, gy] = point();
        std::printf("node %.0f,%.0f gui %.0f,%.0f mouse %.0f,%.0f active %g hover %g alpha %g\n", h_.VarReal(n, "x"),
                    h_.VarReal(n, "y"), gx, gy, m ? h_.VarReal(m, "x") : -1, m ? h_.VarReal(m, "y") : -1,
                    h_.VarReal(n, "active"), h_.VarReal(n, "hover"), h_.VarReal(n, "image_alpha"));
      }
      if (Reach(point, [&] { return h_.VarReal(n, "hover") == 1; })) {
        Confirm();
        return true;
      }
    }
    return Fail(std::string(object) + " never came under the cursor");
  }

  Value View() { return h_.Call("view_get_camera", {0}); }

  void Key(int vk) {
    h_.Key(vk, true);
    Frame();
    h_.Key(vk, false);
    Frame();
  }
  void PadButton(int button) {
    h_.Pad(button, true);
    Frame();
    h_.Pad(button, false);
    Frame();
  }

  // Both logo screens skipped by the confirm of the hand in use, up to the main
  // menu with its buttons in place.
  bool ThroughTheLogos() {
    if (!Until(rmSplash2, 90)) return Fail("the first logo screen never came");
    Frame(5);
    Confirm();
    if (!Until(rmSplash3, 10)) return Fail("the confirm did not skip the first logo");
    Frame(5);
    Confirm();
    if (!Until(rmMainMenu, 10)) return Fail("the confirm did not skip the second logo");
    Frame(12);
    return true;
  }

  bool Fail(const std::string& why) {
    failure = why;
    return false;
  }

  std::vector<int> rooms;
  std::string failure;

 private:
  GameHarness& h_;
  bool pad_;
};

inline std::string RoomList(const std::vector<int>& rooms) {
  std::string s;
  for (int r : rooms) s += std::string(s.empty() ? "" : " ") + RoomName(r);
  return s;
}

}  // namespace e2e_test
