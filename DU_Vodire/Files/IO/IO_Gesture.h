// Gestures: taps, double taps, drags and flicks from the contacts of devices
// 0..9, and pinches and rotations from pairs of touch tracks, delivered as
// Gesture events (type 13) with a ds_map of details in event_data.
//
// Distances are in inches (pixels divided by the screen's DPI), times in
// microseconds of the runner clock. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct GestureSettings {
  int64_t dragTime = 160000;
  float dragDistance = 0.1f;
  float flickSpeed = 2.0f;
  int64_t doubleTapTime = 100000;
  float doubleTapDistance = 0.1f;
  float pinchDistance = 0.1f;
  float pinchAngleTowards = 45.0f;
  float pinchAngleAway = 45.0f;
  float oppositeAngle = 45.0f;
  float rotateAngle = 5.0f;
  int64_t rotateTime = 160000;
  bool tapCount = true;
};
extern GestureSettings g_GestureSettings;

// Gesture kinds of the events: the local event k, the global event 64 + k.
enum GestureEventKind : int32_t {
  GESTURE_TAP = 0, GESTURE_DOUBLE_TAP, GESTURE_DRAG_START, GESTURE_DRAGGING, GESTURE_DRAG_END, GESTURE_FLICK,
  GESTURE_PINCH_START, GESTURE_PINCH_IN, GESTURE_PINCH_OUT, GESTURE_PINCH_END,
  GESTURE_ROTATE_START, GESTURE_ROTATING, GESTURE_ROTATE_END,
};
constexpr int32_t GESTURE_EVENT_TYPE = 13;
// The local sub-type of a kind 0..12; -1 for others.
int32_t Gesture_EventSubtype(int32_t kind);

// What gestures need of the instances and their events.
struct GestureInstances {
  // Number of objects with any of the Gesture events 0..12 and 64..76.
  int32_t (*countObjectsWithGestureEvents)() = nullptr;
  // Appends the ids of instances with local Gesture event `subtype` whose shape
  // holds the point (room coordinates, or GUI coordinates for instances on GUI
  // layers); with keep, ids already in the list are not added again.
  void (*collectTargets)(int32_t subtype, float roomX, float roomY, float guiX, float guiY,
                         std::vector<int32_t>* ids, bool keep) = nullptr;
  // Sets event_data to the map, runs the local event at each listed instance that
  // still exists and has it, then the global event 64 + kind at every instance,
  // then sets event_data back to -1.
  void (*dispatch)(int32_t kind, int32_t map, const std::vector<int32_t>& ids) = nullptr;
};
extern GestureInstances g_GestureInstances;

struct TouchSample {
  int64_t time;
  int32_t rawX, rawY;
  float x, y;          // inches
  float speedX, speedY;  // inches per second
};

struct TouchTrack {
  int32_t device = 0;
  int32_t id = 0;
  TouchSample start{};
  TouchSample ring[64]{};
  uint32_t head = 0, tail = 0;
  bool ended = false;
  int64_t endTime = -1;
  void AddSample(int64_t time, int32_t rawX, int32_t rawY);
  const TouchSample* Latest() const;
  const TouchSample* Previous() const;  // the sample before the newest
  int32_t Count() const { return static_cast<int32_t>((head - tail) & 63u); }
  const TouchSample& At(int32_t back) const { return ring[(head - 1 - back) & 63u]; }  // 0 = newest
};

class CGesture {
 public:
  virtual ~CGesture() = default;
  virtual void Update(int64_t now) = 0;
  virtual bool UsesDevice(int32_t device) const = 0;
  virtual bool UsesTrack(int32_t track) const = 0;
  virtual int32_t TouchCount() const = 0;
  int32_t id = 0;
  int32_t kind = 0;  // 0 unknown, 1 tap, 2 double tap, 3 drag, 4 pinch, 5 rotate
  std::vector<int32_t> targets;
  int32_t state = -2;
  int64_t startTime = 0;
  int64_t lastUpdateTime = 0;
};

// The queued events of this step: kind, map and the targets at queue time.
struct GestureEventRecord {
  int32_t kind;
  int32_t map;
  std::vector<int32_t> targets;
};

// Once a game step, from the mouse-event phase (Clock_NowMicros).
void Gesture_Update();
// The same with the clock's reading given (tests).
void Gesture_Update(int64_t now);
void Gesture_Shutdown();
// Forgets the cached count of objects with Gesture events (new game data).
void Gesture_ResetEventCount();

// Horizontal pixels over the horizontal DPI, vertical over the vertical one.
float Gesture_DistanceInches(float dx, float dy);
// The screen's DPI as read at the start of the step (96 when it cannot be asked).
float Gesture_DpiX();
float Gesture_DpiY();
// Fixes the DPI (tests); 0, 0 asks the screen again.
void Gesture_FixDpi(float x, float y);

// Read-only views for tests and the debug overlay.
const std::vector<std::unique_ptr<CGesture>>& Gesture_Active();
const std::vector<std::unique_ptr<TouchTrack>>& Gesture_Tracks();
const std::vector<GestureEventRecord>& Gesture_Queued();

void Gesture_TrackTouches(int64_t now);
void Gesture_DetectPinch(int64_t now);
void Gesture_DetectRotate(int64_t now);

// The settings built-ins (eleven setters, then eleven getters).
void Gesture_RegisterFunctions();
