/*
 * Turns the held state and positions of the input devices into tap, double tap, drag, flick, pinch
 * and rotate events. Gesture_Update runs one step: it refreshes the touch tracks, lets the active
 * gestures update and queue events, dispatches the queue, drops finished gestures and then starts
 * new ones. A single finger begins as an undecided gesture that hands over to a tap or a drag by
 * spawning it. Two-finger gestures are found by comparing pairs of tracks and refer to those
 * tracks by id. Gestures, tracks and queued events live in file-wide lists, so the order within a
 * step matters.
 */
#include "DU_Vodire/Files/IO/IO_Gesture.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics/Graphics_WindowM.h"
#include "DU_Vodire/Files/IO/IO_InputMain.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Win32/Clock.h"
#include "drivers/window/window.h"

GestureSettings g_GestureSettings;
// The callbacks in here may be null and are checked before use: with no counter the object count
// is 0, and with no collector or dispatcher that part of the work is skipped.
GestureInstances g_GestureInstances;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Owns the running gestures. They are held by pointer so that a gesture can append a successor
// from inside its own Update without being moved in memory when the vector grows.
std::vector<std::unique_ptr<CGesture>> s_active;
std::vector<std::unique_ptr<TouchTrack>> s_tracks;
std::vector<GestureEventRecord> s_queue;
// Cached number of objects with gesture events; -1 means not counted yet.
int32_t s_objectCount = -1;
int32_t s_nextGestureId = 0;
int32_t s_nextTrackId = 0;
// The screen's DPI, read once a step; a test may fix it (0: ask the screen).
float s_dpiX = 96.0f, s_dpiY = 96.0f;
float s_fixedDpiX = 0.0f, s_fixedDpiY = 0.0f;

void ReadDpi() {
  if (s_fixedDpiX > 0.0f && s_fixedDpiY > 0.0f) {
    s_dpiX = s_fixedDpiX;
    s_dpiY = s_fixedDpiY;
    return;
  }
  s_dpiX = static_cast<float>(wnd::DisplayDpi(true));
  s_dpiY = static_cast<float>(wnd::DisplayDpi(false));
}

// A window point in room coordinates: through the given view, or through the
// views when there is none.
void ToRoom(int32_t view, float wx, float wy, float* rx, float* ry) {
  // The view functions work on whole pixels, so the fraction is dropped here: 10.75 becomes 10,
  // and a midpoint between two fingers loses its half pixel.
  int32_t x = static_cast<int32_t>(wx), y = static_cast<int32_t>(wy);
  if (view >= 0)
    GR_View_WindowToRoom(view, x, y, &x, &y);
  else
    GR_Window_ToRoomPos(x, y, &x, &y);
  *rx = static_cast<float>(x);
  *ry = static_cast<float>(y);
}

bool Held(int32_t device) { return IO_Button_Down(1, device); }
float Seconds(int64_t micros) { return static_cast<float>(micros) / 1e6f; }

// Finds the instances under a window point that take this event kind. With `keep` false the list
// starts afresh; with `keep` true the finds join those already there, which is how one list comes
// to serve several kinds.
void Collect(CGesture* g, int32_t kind, float x, float y, bool keep) {
  if (!keep) g->targets.clear();
  if (g_GestureInstances.collectTargets == nullptr) return;
  float rx = 0, ry = 0;
  ToRoom(-1, x, y, &rx, &ry);
  g_GestureInstances.collectTargets(kind, rx, ry, IO_DeviceToRoomX(x, y), IO_DeviceToRoomY(x, y), &g->targets, keep);
}

struct MapBuilder {
  std::vector<std::string> keys;
  std::vector<double> values;
  void Add(const char* k, double v) {
    keys.emplace_back(k);
    values.push_back(v);
  }
  void Point(const char* base, const char* suffix, float x, float y) {
    const std::string b(base);
    Add((b + "X" + suffix).c_str(), x);
    Add((b + "Y" + suffix).c_str(), y);
  }
  // The triples borrow their key pointers from `keys`, so they are valid only inside this call.
  // The map it returns belongs to the queue record and is destroyed by FreeQueue.
  int32_t Make() const {
    std::vector<DsMapTriple> t;
    for (size_t i = 0; i < keys.size(); ++i) t.push_back({keys[i].c_str(), values[i], nullptr});
    return DsMap_CreateFromPairs(static_cast<int32_t>(t.size()), t.data());
  }
};

void Queue(CGesture* g, int32_t kind, const MapBuilder& m) {
  s_queue.push_back({kind, m.Make(), g->targets});
}

// ---------------------------------------------------------------- single finger

class CSingleFingerGesture : public CGesture {
 public:
  bool UsesDevice(int32_t d) const override { return d == device; }
  bool UsesTrack(int32_t) const override { return false; }
  int32_t TouchCount() const override { return 1; }

  // Does nothing once the finger is up, so the last held position and the last movement survive
  // the release. Taps take their position from that and the drag works out its flick speed from
  // it.
  void UpdateTouch(int64_t now) {
    if (!Held(device)) return;
    prevX = curX;
    prevY = curY;
    curX = IO_GetDeviceMouseX(device);
    curY = IO_GetDeviceMouseY(device);
    deltaX = curX - prevX;
    deltaY = curY - prevY;
    if (now > lastUpdateTime)
      speed = Gesture_DistanceInches(static_cast<float>(deltaX), static_cast<float>(deltaY)) / Seconds(now - lastUpdateTime);
    // The view is looked up until one is found and then stays fixed, so that a finger crossing
    // into another view does not make the room positions jump.
    if (view == -1) view = GR_View_FindAtWindowPos(curX, curY);
  }
  float StepDistance() const { return Gesture_DistanceInches(static_cast<float>(deltaX), static_cast<float>(deltaY)); }
  // A finger held this long, or moved this far in one step, is dragging.
  bool PastDragThreshold(int64_t now) const {
    // The time is counted in microseconds from startTime, but the distance covers a single step,
    // not the way from the start. At 96 DPI a move of 24 pixels in one step is 0.25 inches, while
    // the same way spread over ten steps counts as 0.025 each.
    return now - startTime > g_GestureSettings.dragTime || StepDistance() > g_GestureSettings.dragDistance;
  }

  // Gives each position in three forms: room (through this gesture's view), raw window pixels, and
  // GUI. The diff values run from (px, py) to (x, y), so passing the same point twice, as drag
  // start does, gives zeros.
  MapBuilder BuildEventMap(int32_t x, int32_t y, int32_t px, int32_t py) const {
    MapBuilder m;
    m.Add("gesture", id);
    m.Add("touch", device);
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y), fpx = static_cast<float>(px),
               fpy = static_cast<float>(py), fsx = static_cast<float>(startX), fsy = static_cast<float>(startY);
    float rx = 0, ry = 0, rpx = 0, rpy = 0, rsx = 0, rsy = 0;
    ToRoom(view, fx, fy, &rx, &ry);
    ToRoom(view, fpx, fpy, &rpx, &rpy);
    ToRoom(view, fsx, fsy, &rsx, &rsy);
    m.Add("posX", rx);
    m.Add("posY", ry);
    m.Add("rawposX", fx);
    m.Add("rawposY", fy);
    m.Add("guiposX", IO_DeviceToRoomX(fx, fy));
    m.Add("guiposY", IO_DeviceToRoomY(fx, fy));
    m.Add("diffX", rx - rpx);
    m.Add("diffY", ry - rpy);
    m.Add("rawdiffX", fx - fpx);
    m.Add("rawdiffY", fy - fpy);
    m.Add("guidiffX", IO_DeviceToRoomX(fx, fy) - IO_DeviceToRoomX(fpx, fpy));
    m.Add("guidiffY", IO_DeviceToRoomY(fx, fy) - IO_DeviceToRoomY(fpx, fpy));
    m.Add("rawstartposX", fsx);
    m.Add("rawstartposY", fsy);
    m.Add("guistartposX", IO_DeviceToRoomX(fsx, fsy));
    m.Add("guistartposY", IO_DeviceToRoomY(fsx, fsy));
    m.Add("viewstartposX", rsx);
    m.Add("viewstartposY", rsy);
    return m;
  }

  // Starts the gesture that takes over from this one, on the same device. It goes to the end of
  // s_active, which Gesture_Update walks by index, so it gets its first Update in the same step.
  // The view and the targets are not handed on; the new gesture finds its own.
  template <class T>
  T* Spawn(int64_t now, int32_t x, int32_t y, int32_t sx, int32_t sy) {
    auto g = std::make_unique<T>();
    g->id = s_nextGestureId++;
    g->device = device;
    g->curX = g->prevX = x;
    g->curY = g->prevY = y;
    g->startX = sx;
    g->startY = sy;
    g->state = 0;
    g->startTime = g->lastUpdateTime = now;
    T* raw = g.get();
    s_active.push_back(std::move(g));
    return raw;
  }

  // Positions are window pixels; `prev` is the position one held step earlier and `start` the one
  // handed over when the gesture was made.
  int32_t device = 0;
  int32_t view = -1;
  int32_t curX = 0, curY = 0, prevX = 0, prevY = 0, startX = 0, startY = 0;
  int32_t deltaX = 0, deltaY = 0;
  float speed = 0.0f;
};

class CGestureDrag final : public CSingleFingerGesture {
 public:
  CGestureDrag() { kind = 3; }
  void Update(int64_t now) override {
    UpdateTouch(now);
    // The targets for all four drag kinds are collected once, at the start position. The drag
    // therefore keeps reporting to the instances it began on, even after the finger has left them.
    if (state == 0) {
      Collect(this, GESTURE_DRAG_START, static_cast<float>(startX), static_cast<float>(startY), false);
      for (int32_t k : {GESTURE_DRAGGING, GESTURE_DRAG_END, GESTURE_FLICK})
        Collect(this, k, static_cast<float>(startX), static_cast<float>(startY), true);
      Queue(this, GESTURE_DRAG_START, BuildEventMap(startX, startY, startX, startY));
      state = 1;
      return;
    }
    if (Held(device)) {
      // A finger that rests sends no dragging events, but the drag stays active until the release.
      if (deltaX != 0 || deltaY != 0) Queue(this, GESTURE_DRAGGING, BuildEventMap(curX, curY, prevX, prevY));
      return;
    }
    // Reached on release. The delta is still that of the last held step, divided by the time since
    // that step: 48 pixels across and 20 ms give 2400 pixels a second, which at 96 DPI is 25
    // inches a second. A finger that rested for its last step has a delta of 0 and cannot flick.
    const float secs = now > lastUpdateTime ? Seconds(now - lastUpdateTime) : 0.0f;
    float flick = 0.0f;
    if (secs > 0.0f)
      flick = Gesture_DistanceInches(static_cast<float>(static_cast<int32_t>(deltaX / secs)),
                                     static_cast<float>(static_cast<int32_t>(deltaY / secs)));
    const bool isFlick = flick > g_GestureSettings.flickSpeed;
    // Drag end and flick share the target list, so the instances under the
    // finger that take the flick are given drag end too.
    if (isFlick) Collect(this, GESTURE_FLICK, static_cast<float>(curX), static_cast<float>(curY), true);
    MapBuilder end = BuildEventMap(curX, curY, prevX, prevY);
    // Lets a drag end handler know that a flick follows; the flick is queued second and so is
    // dispatched second.
    end.Add("isflick", isFlick ? 1 : 0);
    Queue(this, GESTURE_DRAG_END, end);
    if (isFlick) Queue(this, GESTURE_FLICK, BuildEventMap(curX, curY, prevX, prevY));
    state = -1;
  }
};

// Collects the targets anew at the tap position, so successive taps may reach different instances.
// `count` is used for GESTURE_TAP only.
void QueueTap(CSingleFingerGesture* g, int32_t kind, int32_t x, int32_t y, int32_t px, int32_t py, int32_t count) {
  Collect(g, kind, static_cast<float>(x), static_cast<float>(y), false);
  MapBuilder m = g->BuildEventMap(x, y, px, py);
  if (kind == GESTURE_TAP) m.Add("tapcount", count);
  Queue(g, kind, m);
}

class CGestureDoubleTap;

class CGestureTap : public CSingleFingerGesture {
 public:
  CGestureTap() { kind = 1; }
  // Defined below CGestureDoubleTap, because it spawns one and needs the complete type, while that
  // class in turn derives from this one.
  void Update(int64_t now) override;
  int32_t tapCount = 0;
};

// Made when the second press begins and decided when it ends: a release gives the double tap, a
// hold or a quick move turns it into a drag.
class CGestureDoubleTap final : public CGestureTap {
 public:
  CGestureDoubleTap() { kind = 2; }
  void Update(int64_t now) override {
    UpdateTouch(now);
    if (Held(device)) {
      if (PastDragThreshold(now)) {
        // With tap counting off, the first tap has been held back so far and is reported here, as
        // no double tap will come. With it on, the CGestureTap is still running, has already
        // reported that tap and spawns the drag itself, so doing it here too would give two drags.
        if (!g_GestureSettings.tapCount) {
          Spawn<CGestureDrag>(now, startX, startY, startX, startY);
          QueueTap(this, GESTURE_TAP, startX, startY, prevX, prevY, 1);
        }
        state = -1;
      }
      return;
    }
    QueueTap(this, GESTURE_DOUBLE_TAP, curX, curY, prevX, prevY, 0);
    state = -1;
  }
};

// Begins after the first release. It keeps its device claimed while the finger is up, so the next
// press comes to this gesture and does not start an undecided one.
void CGestureTap::Update(int64_t now) {
  UpdateTouch(now);
  const GestureSettings& s = g_GestureSettings;
  const bool held = Held(device);
  // If the finger is down again, UpdateTouch has just moved cur to the new press, so this measures
  // how far the second press lies from the start of the first.
  const bool near = Gesture_DistanceInches(static_cast<float>(curX - startX), static_cast<float>(curY - startY)) <
                    s.doubleTapDistance;
  // Without tap counting a tap and a double tap exclude each other, so the tap is reported only
  // once the double tap is ruled out: by doubleTapTime running out or by a new press too far away.
  // A press in time and near enough passes the decision to CGestureDoubleTap.
  if (!s.tapCount) {
    if (now - startTime > s.doubleTapTime) {
      QueueTap(this, GESTURE_TAP, curX, curY, prevX, prevY, 1);
      state = -1;
    } else if (held && near) {
      Spawn<CGestureDoubleTap>(now, curX, curY, curX, curY);
      state = -1;
    } else if (held) {
      QueueTap(this, GESTURE_TAP, curX, curY, prevX, prevY, 1);
      state = -1;
    }
    return;
  }
  // With tap counting each release is reported at once. State 0 reports the first tap, state 1
  // waits for the next press and state 2 waits for that press to end. Three quick taps give tap
  // events with counts 1, 2 and 3.
  switch (state) {
    case 0:
      tapCount = 1;
      QueueTap(this, GESTURE_TAP, curX, curY, prevX, prevY, 1);
      startTime = now;
      state = 1;
      break;
    case 1:
      if (now - startTime > s.doubleTapTime) {
        state = -1;
      } else if (held && near) {
        state = 2;
        // Restarts the clock for the drag threshold of this press; in state 1 the same field holds
        // the time of the last release.
        startTime = now;
        // Only the second press may become a double tap. From the third on tapCount is 2 or more,
        // so a run of quick taps gives one double tap event.
        if (tapCount == 1) Spawn<CGestureDoubleTap>(now, curX, curY, curX, curY);
      } else if (held) {
        state = -1;
      }
      break;
    case 2:
      if (held) {
        if (PastDragThreshold(now)) {
          Spawn<CGestureDrag>(now, startX, startY, startX, startY);
          state = -1;
        }
      } else {
        ++tapCount;
        QueueTap(this, GESTURE_TAP, curX, curY, prevX, prevY, tapCount);
        startTime = now;
        state = 1;
      }
      break;
    default:
      break;
  }
}

// A finger that is down but not yet decided. It queues no events itself; it ends by spawning a
// drag while held past the threshold, or a tap on release. Its successor is already in s_active
// when it is removed, so the device stays claimed without a gap.
class CGestureUnknown final : public CSingleFingerGesture {
 public:
  CGestureUnknown() { kind = 0; }
  void Update(int64_t now) override {
    UpdateTouch(now);
    if (Held(device)) {
      if (PastDragThreshold(now)) {
        Spawn<CGestureDrag>(now, startX, startY, startX, startY);
        state = -1;
      }
      return;
    }
    Spawn<CGestureTap>(now, curX, curY, startX, startY);
    state = -1;
  }
};

// ---------------------------------------------------------------- two fingers

TouchTrack* TrackById(int32_t id) {
  for (auto& t : s_tracks)
    if (t->id == id) return t.get();
  return nullptr;
}

// Direction from a to b in radians, 0 along +y and growing towards +x, below or at a full turn. An
// offset of (1, 0) gives pi/2, and (-1, 0) gives 2 pi - pi/2 = 3 pi/2. When both points coincide
// there is no direction: the result is 0 and the flag is set.
float AngleOf(const TouchSample& a, const TouchSample& b, bool* coincide) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  *coincide = len == 0.0f;
  if (*coincide) return 0.0f;
  // Rounding can push the quotient just past 1, where acos would return NaN.
  float angle = std::acos(std::clamp(dy / len, -1.0f, 1.0f));
  if (dx < 0.0f) angle = static_cast<float>(2 * kPi) - angle;
  return angle;
}

// Brings an angle difference to the short way round, within half a turn either way. Going from 350
// to 10 degrees gives -340, which becomes +20.
float Wrap(float d) {
  while (d > kPi) d -= static_cast<float>(2 * kPi);
  while (d < -kPi) d += static_cast<float>(2 * kPi);
  return d;
}

class CGestureTwoFinger : public CGesture {
 public:
  bool UsesDevice(int32_t device) const override {
    const TouchTrack* a = TrackById(trackA);
    const TouchTrack* b = TrackById(trackB);
    return (a != nullptr && a->device == device) || (b != nullptr && b->device == device);
  }
  bool UsesTrack(int32_t t) const override { return t == trackA || t == trackB; }
  int32_t TouchCount() const override { return 2; }

  // The first update: the gesture fails unless both fingers are still down;
  // else the point between them, whose view the gesture's room positions go
  // through from then on.
  bool Begin(bool live, const TouchSample* a, const TouchSample* b, float* x, float* y) {
    if (!live) {
      state = -1;
      return false;
    }
    *x = (a->rawX + b->rawX) / 2.0f;
    *y = (a->rawY + b->rawY) / 2.0f;
    view = GR_View_FindAtWindowPos(static_cast<int32_t>(*x), static_cast<int32_t>(*y));
    return true;
  }
  // Both tracks' newest samples; false when one is missing or ended.
  bool Fingers(const TouchSample** a, const TouchSample** b) const {
    const TouchTrack* ta = TrackById(trackA);
    const TouchTrack* tb = TrackById(trackB);
    // A lifted finger is marked as ended before the gestures update, so the gesture sees it in
    // that same step.
    if (ta == nullptr || tb == nullptr || ta->ended || tb->ended) return false;
    *a = ta->Latest();
    *b = tb->Latest();
    return *a != nullptr && *b != nullptr;
  }
  // Also used for the end events. An ended track stays in the list for the rest of its step, so
  // the lifted finger's last position can still be reported. A missing track gives device -1 and
  // position 0.
  MapBuilder BuildMap(const char* centre, float cx, float cy) const {
    MapBuilder m;
    const TouchTrack* ta = TrackById(trackA);
    const TouchTrack* tb = TrackById(trackB);
    m.Add("gesture", id);
    m.Add("touch1", ta != nullptr ? ta->device : -1);
    m.Add("touch2", tb != nullptr ? tb->device : -1);
    int n = 1;
    for (const TouchTrack* t : {ta, tb}) {
      const TouchSample* s = t != nullptr ? t->Latest() : nullptr;
      const float x = s != nullptr ? static_cast<float>(s->rawX) : 0.0f, y = s != nullptr ? static_cast<float>(s->rawY) : 0.0f;
      // The two fingers' keys end in 1 and 2, as in "posX1"; the shared point has none, as in
      // "midpointX", "rawmidpointX" and "guimidpointX".
      const std::string k = std::to_string(n++);
      float rx = 0, ry = 0;
      ToRoom(view, x, y, &rx, &ry);
      m.Add(("posX" + k).c_str(), rx);
      m.Add(("posY" + k).c_str(), ry);
      m.Add(("rawposX" + k).c_str(), x);
      m.Add(("rawposY" + k).c_str(), y);
      m.Add(("guiposX" + k).c_str(), IO_DeviceToRoomX(x, y));
      m.Add(("guiposY" + k).c_str(), IO_DeviceToRoomY(x, y));
    }
    const std::string c(centre);
    float rcx = 0, rcy = 0;
    ToRoom(view, cx, cy, &rcx, &rcy);
    m.Add((c + "X").c_str(), rcx);
    m.Add((c + "Y").c_str(), rcy);
    m.Add(("raw" + c + "X").c_str(), cx);
    m.Add(("raw" + c + "Y").c_str(), cy);
    m.Add(("gui" + c + "X").c_str(), IO_DeviceToRoomX(cx, cy));
    m.Add(("gui" + c + "Y").c_str(), IO_DeviceToRoomY(cx, cy));
    return m;
  }
  int32_t trackA = -1, trackB = -1;
  int32_t view = -1;
};

class CGesturePinch final : public CGestureTwoFinger {
 public:
  CGesturePinch() { kind = 4; }
  void Update(int64_t) override {
    const TouchSample *a = nullptr, *b = nullptr;
    const bool live = Fingers(&a, &b);
    if (state == 0) {
      if (!Begin(live, a, b, &midX, &midY)) return;
      // The first call clears the list and the others add to it, so all pinch kinds go to the
      // instances under the starting midpoint. That midpoint is not moved later and is the one
      // given in each event.
      Collect(this, GESTURE_PINCH_IN, midX, midY, false);
      for (int32_t k : {GESTURE_PINCH_OUT, GESTURE_PINCH_START, GESTURE_PINCH_END}) Collect(this, k, midX, midY, true);
      startDistance = previousDistance = Distance(*a, *b);
      Queue(this, GESTURE_PINCH_START, Scales(1, 1));
      state = 1;
      return;
    }
    if (!live) {
      Queue(this, GESTURE_PINCH_END, Scales(1, 1));
      state = -1;
      return;
    }
    // Each held track gets a sample every step, moved or not, so the last two samples are compared
    // to keep resting fingers from sending events.
    if (!Moved(trackA) && !Moved(trackB)) return;
    const float d = Distance(*a, *b);
    const float absolute = startDistance != 0.0f ? d / startDistance : 1.0f;
    if (previousDistance == 0.0f) return;
    // Relative compares with the last reported step, absolute with the start. Fingers that started
    // 2 inches apart, were at 3 and are now at 4 give 4/3 and 2, a pinch out. A relative scale of
    // exactly 1 queues nothing.
    const float relative = d / previousDistance;
    previousDistance = d;
    if (relative > 1.0f) Queue(this, GESTURE_PINCH_OUT, Scales(relative, absolute));
    else if (relative < 1.0f) Queue(this, GESTURE_PINCH_IN, Scales(relative, absolute));
  }

 private:
  static float Distance(const TouchSample& a, const TouchSample& b) {
    return Gesture_DistanceInches(static_cast<float>(b.rawX - a.rawX), static_cast<float>(b.rawY - a.rawY));
  }
  static bool Moved(int32_t track) {
    const TouchTrack* t = TrackById(track);
    const TouchSample* n = t != nullptr ? t->Latest() : nullptr;
    const TouchSample* p = t != nullptr ? t->Previous() : nullptr;
    return n != nullptr && p != nullptr && (n->rawX != p->rawX || n->rawY != p->rawY);
  }
  MapBuilder Scales(float relative, float absolute) const {
    MapBuilder m = BuildMap("midpoint", midX, midY);
    m.Add("relativescale", relative);
    m.Add("absolutescale", absolute);
    return m;
  }
  float midX = 0, midY = 0, startDistance = 0, previousDistance = 0;
};

class CGestureRotate final : public CGestureTwoFinger {
 public:
  CGestureRotate() { kind = 5; }
  void Update(int64_t) override {
    const TouchSample *a = nullptr, *b = nullptr;
    const bool live = Fingers(&a, &b);
    if (state == 0) {
      if (!Begin(live, a, b, &pivotX, &pivotY)) return;
      Collect(this, GESTURE_ROTATING, pivotX, pivotY, false);
      for (int32_t k : {GESTURE_ROTATE_START, GESTURE_ROTATE_END}) Collect(this, k, pivotX, pivotY, true);
      bool coincide = false;
      startAngle = previousAngle = AngleOf(*a, *b, &coincide);
      accumulated = 0;
      Queue(this, GESTURE_ROTATE_START, Angles(0, 0));
      state = 1;
      return;
    }
    if (!live) {
      // The end event has no movement of its own, so its relative angle is 0 and its absolute
      // angle is the total turned.
      Queue(this, GESTURE_ROTATE_END, Angles(0, accumulated));
      state = -1;
      return;
    }
    bool coincide = false;
    const float angle = AngleOf(*a, *b, &coincide);
    // Coinciding fingers have no angle. previousAngle is left alone, so the next real angle is
    // measured from the last real one and no turn is lost.
    if (coincide || angle == previousAngle) return;
    const float delta = Wrap(angle - previousAngle);
    // Summing the wrapped steps lets the total pass a full turn; the difference from the starting
    // angle could not.
    accumulated += delta;
    previousAngle = angle;
    Queue(this, GESTURE_ROTATING, Angles(delta, accumulated));
  }

 private:
  // Angles are kept in radians and become degrees only here, for the event map.
  MapBuilder Angles(float relative, float absolute) const {
    MapBuilder m = BuildMap("pivot", pivotX, pivotY);
    m.Add("relativeangle", relative * 180.0 / kPi);
    m.Add("absoluteangle", absolute * 180.0 / kPi);
    return m;
  }
  float pivotX = 0, pivotY = 0, startAngle = 0, previousAngle = 0, accumulated = 0;
};

// Whether a running two-finger gesture rules out a new T on this pair. A finger cannot belong to
// two different pairs, but a pinch and a rotate may share one. With a pinch on tracks 1 and 2, the
// pairs 1-3 and 2-3 are refused, and 1-2 can still get a rotate but no second pinch.
template <class T>
bool ExcludedPair(const TouchTrack& a, const TouchTrack& b) {
  for (const auto& g : s_active) {
    if (g->TouchCount() != 2) continue;
    const bool ua = g->UsesTrack(a.id), ub = g->UsesTrack(b.id);
    if (ua != ub) return true;
    if (ua && ub && dynamic_cast<T*>(g.get()) != nullptr) return true;
  }
  return false;
}

// Called after the active gestures have been updated, so the new one gets its first Update, and
// queues its start event, in the next step. If a finger lifts before then it ends without any
// event.
template <class T>
void Create(const TouchTrack& a, const TouchTrack& b, int64_t now) {
  auto g = std::make_unique<T>();
  g->id = s_nextGestureId++;
  g->trackA = a.id;
  g->trackB = b.id;
  g->state = 0;
  g->startTime = g->lastUpdateTime = now;
  s_active.push_back(std::move(g));
}

}  // namespace

// ---------------------------------------------------------------- touch tracks

void TouchTrack::AddSample(int64_t time, int32_t rawX, int32_t rawY) {
  TouchSample s{};
  s.time = time;
  s.rawX = rawX;
  s.rawY = rawY;
  // Samples hold inches as well as pixels, so the detectors' distances do not depend on the
  // screen. The DPI must be current and not zero here.
  s.x = static_cast<float>(rawX) / s_dpiX;
  s.y = static_cast<float>(rawY) / s_dpiY;
  // The speed stays 0 for a first sample or when the time has not advanced. Latest must be asked
  // before head moves on.
  if (const TouchSample* prev = Latest(); prev != nullptr && time > prev->time) {
    const float secs = Seconds(time - prev->time);
    s.speedX = (s.x - prev->x) / secs;
    s.speedY = (s.y - prev->y) / secs;
  }
  // head is the next place to write and tail the oldest sample; equal means empty. When head
  // catches up, tail moves on and the oldest sample is dropped, so the ring holds at most 63.
  ring[head & 63u] = s;
  head = (head + 1) & 63u;
  if (head == tail) tail = (tail + 1) & 63u;
}

// The mask also handles the wrap: with head at 0, head - 1 becomes index 63.
const TouchSample* TouchTrack::Latest() const { return head == tail ? nullptr : &ring[(head - 1) & 63u]; }
const TouchSample* TouchTrack::Previous() const { return Count() < 2 ? nullptr : &ring[(head - 2) & 63u]; }

// Brings the tracks up to date with the held devices. It must run before the gestures update and
// the detectors look, since both read the newest samples.
void Gesture_TrackTouches(int64_t now) {
  // Tracks that ended in the previous step go now.
  s_tracks.erase(std::remove_if(s_tracks.begin(), s_tracks.end(), [](const auto& t) { return t->ended; }),
                 s_tracks.end());
  for (auto& t : s_tracks) {
    if (!Held(t->device)) {
      t->ended = true;
      t->endTime = now;
    } else {
      t->AddSample(now, IO_GetDeviceMouseX(t->device), IO_GetDeviceMouseY(t->device));
    }
  }
  for (int32_t d = 0; d < IO_DEVICE_COUNT; ++d) {
    if (!Held(d)) continue;
    const bool tracked = std::any_of(s_tracks.begin(), s_tracks.end(), [&](const auto& t) { return t->device == d && !t->ended; });
    if (tracked) continue;
    auto t = std::make_unique<TouchTrack>();
    t->device = d;
    t->id = s_nextTrackId++;
    t->AddSample(now, IO_GetDeviceMouseX(d), IO_GetDeviceMouseY(d));
    // Kept apart from the ring, which overwrites its oldest samples during a long touch; the pinch
    // detector measures movement from here.
    t->start = *t->Latest();
    s_tracks.push_back(std::move(t));
  }
}

// Starts a pinch on each free pair whose fingers moved along the line between them. For example, A
// going from (0, 0) to (0.2, 0) and B from (2, 0) to (1.8, 0) have opposite directions, and both
// cosines towards the other finger are 1.
void Gesture_DetectPinch(int64_t now) {
  const GestureSettings& s = g_GestureSettings;
  const auto deg = [](float d) { return static_cast<float>(d * kPi / 180.0); };
  for (size_t i = 0; i < s_tracks.size(); ++i) {
    for (size_t j = i + 1; j < s_tracks.size(); ++j) {
      const TouchTrack& a = *s_tracks[i];
      const TouchTrack& b = *s_tracks[j];
      if (a.ended || b.ended || ExcludedPair<CGesturePinch>(a, b)) continue;
      // Not null: a track gets its first sample when it is made, and ended tracks are skipped
      // above.
      const TouchSample* la = a.Latest();
      const TouchSample* lb = b.Latest();
      const float dax = la->x - a.start.x, day = la->y - a.start.y;
      const float dbx = lb->x - b.start.x, dby = lb->y - b.start.y;
      const float la2 = dax * dax + day * day, lb2 = dbx * dbx + dby * dby;
      const float min2 = s.pinchDistance * s.pinchDistance;
      // One finger past the distance is enough, so a pinch with one resting finger is found too.
      if (!(la2 > min2 || lb2 > min2)) continue;
      float nx = lb->x - la->x, ny = lb->y - la->y;
      const float nl = std::sqrt(nx * nx + ny * ny);
      if (nl > 0) nx /= nl, ny /= nl;
      else nx = ny = 0;
      const float lenA = std::sqrt(la2), lenB = std::sqrt(lb2);
      const float uax = lenA > 0 ? dax / lenA : 0, uay = lenA > 0 ? day / lenA : 0;
      const float ubx = lenB > 0 ? dbx / lenB : 0, uby = lenB > 0 ? dby / lenB : 0;
      // The sign of cosB is turned because n points from A to B. For both fingers 1 now means
      // straight towards the other one and -1 straight away.
      const float cosA = uax * nx + uay * ny, cosB = -(ubx * nx + uby * ny);
      auto passes = [&](float c) {
        // Each angle is a tolerance around the line between the fingers. With 45 degrees the limit
        // is about 0.707, so a cosine of 0.8 counts as towards and -0.8 as away, while 0.5 is too
        // far sideways.
        return c > std::cos(deg(s.pinchAngleTowards)) || c < -std::cos(deg(s.pinchAngleAway));
      };
      const bool movedA = lenA >= 0.001f, movedB = lenB >= 0.001f;
      bool ok = false;
      // When both moved, their directions must also be nearly opposite. Two fingers swiping side
      // by side have a product near 1 and are refused.
      if (movedA && movedB) ok = uax * ubx + uay * uby < -std::cos(deg(s.oppositeAngle)) && (passes(cosA) || passes(cosB));
      else if (movedA) ok = passes(cosA);
      else if (movedB) ok = passes(cosB);
      if (ok) Create<CGesturePinch>(a, b, now);
    }
  }
}

// Starts a rotate on each free pair that turned far enough within the last rotateTime. It follows
// the samples of both tracks back in time and adds up the changes in angle between them.
void Gesture_DetectRotate(int64_t now) {
  const GestureSettings& s = g_GestureSettings;
  const int64_t back = now - s.rotateTime;
  for (size_t i = 0; i < s_tracks.size(); ++i) {
    for (size_t j = i + 1; j < s_tracks.size(); ++j) {
      const TouchTrack& a = *s_tracks[i];
      const TouchTrack& b = *s_tracks[j];
      if (a.ended || b.ended || ExcludedPair<CGestureRotate>(a, b)) continue;
      int32_t ia = 0, ib = 0;
      float accumulated = 0, previous = 0;
      bool havePrevious = false, reachedBack = false;
      while (ia < a.Count() && ib < b.Count()) {
        const TouchSample& sa = a.At(ia);
        const TouchSample& sb = b.At(ib);
        bool coincide = false;
        const float angle = AngleOf(sa, sb, &coincide);
        if (!coincide) {
          if (havePrevious) {
            // Going back in time turns the sign of the sum around, which does not matter because
            // only its size is tested at the end.
            const float next = accumulated + Wrap(angle - previous);
            // The turn must keep to one side. If the sum goes from 0.1 to -0.2 the walk stops with
            // reachedBack still false, and no rotate starts; a small reversal that does not cross
            // zero is allowed.
            if ((accumulated > 0 && next < 0) || (accumulated < 0 && next > 0)) break;
            accumulated = next;
          }
          previous = angle;
          havePrevious = true;
        }
        if (sa.time <= back && sb.time <= back) {
          reachedBack = true;
          break;
        }
        // Steps back on the track whose sample is newer, or on both when equal, so that fingers
        // put down at different times are still compared at matching moments.
        if (sa.time > sb.time) ++ia;
        else if (sb.time > sa.time) ++ib;
        else ++ia, ++ib;
      }
      // Both tracks must reach back the whole rotateTime. A ring of 63 samples limits this: at 60
      // steps a second it covers about 1.03 seconds, and with a longer rotateTime the test cannot
      // be met.
      if (reachedBack && std::fabs(accumulated) > s.rotateAngle * kPi / 180.0) Create<CGestureRotate>(a, b, now);
    }
  }
}

// ---------------------------------------------------------------- framework

int32_t Gesture_EventSubtype(int32_t kind) { return kind >= 0 && kind <= 12 ? kind : -1; }

float Gesture_DpiX() { return s_dpiX; }
float Gesture_DpiY() { return s_dpiY; }
// Takes effect only when both values are positive; otherwise the screen's DPI is used again. It is
// applied at once, without waiting for the next step.
void Gesture_FixDpi(float x, float y) {
  s_fixedDpiX = x;
  s_fixedDpiY = y;
  ReadDpi();
}

// Each axis is scaled by its own DPI before the length is taken. At 96 DPI (48, 36) becomes (0.5,
// 0.375), a distance of 0.625 inches.
float Gesture_DistanceInches(float dx, float dy) {
  const float x = dx / s_dpiX, y = dy / s_dpiY;
  return std::sqrt(x * x + y * y);
}

namespace {
// Destroys the maps made for the queued events. Clearing the list alone would leak them, as a
// record holds just the map's id.
void FreeQueue() {
  for (auto& r : s_queue) DsMap_Destroy(r.map);
  s_queue.clear();
}
}  // namespace

void Gesture_Update() { Gesture_Update(Clock_NowMicros()); }

void Gesture_Update(int64_t now) {
  // Counted once and remembered, also when the result is 0. Call Gesture_ResetEventCount after the
  // set of objects or the callbacks change, or the old count stays in force.
  if (s_objectCount < 0)
    s_objectCount = g_GestureInstances.countObjectsWithGestureEvents != nullptr
                        ? g_GestureInstances.countObjectsWithGestureEvents()
                        : 0;
  if (s_objectCount <= 0) return;
  // Last step's events and their maps live until here, so they can still be read through
  // Gesture_Queued between steps.
  FreeQueue();
  ReadDpi();
  Gesture_TrackTouches(now);
  std::vector<CGesture*> finished;
  // The index and the fresh size check are needed: Update may append successors, which would
  // invalidate iterators, and these must still be updated in this step.
  for (size_t i = 0; i < s_active.size(); ++i) {
    CGesture* g = s_active[i].get();
    g->Update(now);
    // Set after Update, which needs the previous time to work out speeds.
    g->lastUpdateTime = now;
    if (g->state == -1) finished.push_back(g);
  }
  // Events go out after all gestures have updated, in the order they were queued.
  for (const auto& r : s_queue)
    if (g_GestureInstances.dispatch != nullptr) g_GestureInstances.dispatch(r.kind, r.map, r.targets);
  s_active.erase(std::remove_if(s_active.begin(), s_active.end(),
                                [&](const auto& g) { return std::find(finished.begin(), finished.end(), g.get()) != finished.end(); }),
                 s_active.end());
  // Finished gestures are gone by now, so a finger still held after its gesture ended starts a new
  // undecided one in the same step.
  for (int32_t d = 0; d < IO_DEVICE_COUNT; ++d) {
    if (!Held(d)) continue;
    if (std::any_of(s_active.begin(), s_active.end(), [&](const auto& g) { return g->UsesDevice(d); })) continue;
    auto g = std::make_unique<CGestureUnknown>();
    g->id = s_nextGestureId++;
    g->device = d;
    g->curX = g->prevX = g->startX = IO_GetDeviceMouseX(d);
    g->curY = g->prevY = g->startY = IO_GetDeviceMouseY(d);
    g->state = 0;
    g->startTime = g->lastUpdateTime = now;
    s_active.push_back(std::move(g));
  }
  Gesture_DetectPinch(now);
  Gesture_DetectRotate(now);
}

void Gesture_Shutdown() {
  s_active.clear();
  s_tracks.clear();
  FreeQueue();
}

// Makes the next Gesture_Update count the objects again.
void Gesture_ResetEventCount() { s_objectCount = -1; }

const std::vector<std::unique_ptr<CGesture>>& Gesture_Active() { return s_active; }
const std::vector<std::unique_ptr<TouchTrack>>& Gesture_Tracks() { return s_tracks; }
const std::vector<GestureEventRecord>& Gesture_Queued() { return s_queue; }

// ---------------------------------------------------------------- built-ins

namespace {

using Builtin = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// One function per settings field, chosen by the member pointer. Scripts give seconds and the
// field holds microseconds: 0.25 is stored as 250000.
template <int64_t GestureSettings::*Field>
void SetTime(RValue&, CInstance*, CInstance*, int, RValue* a) {
  g_GestureSettings.*Field = static_cast<int64_t>(ZRGetReal(a, 0) * 1e6);
}
template <int64_t GestureSettings::*Field>
void GetTime(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_FromReal(&r, static_cast<double>(g_GestureSettings.*Field) / 1e6);
}
template <float GestureSettings::*Field>
void SetFloat(RValue&, CInstance*, CInstance*, int, RValue* a) {
  g_GestureSettings.*Field = static_cast<float>(ZRGetReal(a, 0));
}
// The field is a float, so a script that sets 0.1 reads back about 0.1000000015.
template <float GestureSettings::*Field>
void GetFloat(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_FromReal(&r, g_GestureSettings.*Field);
}
void SetTapCount(RValue&, CInstance*, CInstance*, int, RValue* a) { g_GestureSettings.tapCount = ZRGetBool(a, 0); }
void GetTapCount(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_FromReal(&r, g_GestureSettings.tapCount ? 1 : 0); }

struct Entry {
  const char* setter;
  Builtin set;
  const char* getter;
  Builtin get;
};
// One row for each setting, with its setter and getter; a new row is enough to register both.
const Entry kEntries[] = {
    {"gesture_drag_time", SetTime<&GestureSettings::dragTime>, "gesture_get_drag_time", GetTime<&GestureSettings::dragTime>},
    {"gesture_drag_distance", SetFloat<&GestureSettings::dragDistance>, "gesture_get_drag_distance",
     GetFloat<&GestureSettings::dragDistance>},
    {"gesture_flick_speed", SetFloat<&GestureSettings::flickSpeed>, "gesture_get_flick_speed",
     GetFloat<&GestureSettings::flickSpeed>},
    {"gesture_double_tap_time", SetTime<&GestureSettings::doubleTapTime>, "gesture_get_double_tap_time",
     GetTime<&GestureSettings::doubleTapTime>},
    {"gesture_double_tap_distance", SetFloat<&GestureSettings::doubleTapDistance>, "gesture_get_double_tap_distance",
     GetFloat<&GestureSettings::doubleTapDistance>},
    {"gesture_pinch_distance", SetFloat<&GestureSettings::pinchDistance>, "gesture_get_pinch_distance",
     GetFloat<&GestureSettings::pinchDistance>},
    {"gesture_pinch_angle_towards", SetFloat<&GestureSettings::pinchAngleTowards>, "gesture_get_pinch_angle_towards",
     GetFloat<&GestureSettings::pinchAngleTowards>},
    {"gesture_pinch_angle_away", SetFloat<&GestureSettings::pinchAngleAway>, "gesture_get_pinch_angle_away",
     GetFloat<&GestureSettings::pinchAngleAway>},
    {"gesture_rotate_time", SetTime<&GestureSettings::rotateTime>, "gesture_get_rotate_time",
     GetTime<&GestureSettings::rotateTime>},
    {"gesture_rotate_angle", SetFloat<&GestureSettings::rotateAngle>, "gesture_get_rotate_angle",
     GetFloat<&GestureSettings::rotateAngle>},
    {"gesture_tap_count", SetTapCount, "gesture_get_tap_count", GetTapCount},
};

}  // namespace

// Setters are registered with one argument and getters with none, matching what the functions
// above read.
void Gesture_RegisterFunctions() {
  for (const Entry& e : kEntries) Function_Add(e.setter, e.set, 1, false);
  for (const Entry& e : kEntries) Function_Add(e.getter, e.get, 0, false);
}
