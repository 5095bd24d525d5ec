/*
 * Fires the keyboard, mouse and gesture events of a step from the frame's input state. Keys and
 * global mouse events go through PerformEvent_Walk, while events under the cursor test each
 * instance's shape first. IO_DispatchMouseEvents fills the shared test points before it fires any
 * of those, since UnderMouse has no other source for the position. Gestures come in the other way
 * round: the gesture code calls back through the functions placed in g_GestureInstances, bringing
 * its own points and instance ids.
 */
#include "DU_Vodire/Files/IO/IO_InputEvents.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "DU_Vodire/Files/Graphics/Graphics_WindowM.h"
#include "DU_Vodire/Files/IO/IO_Gesture.h"
#include "DU_Vodire/Files/IO/IO_InputMain.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_Dispatch.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/Instance.h"

namespace {

// The test points of this step: device 0's mouse in room coordinates, and in
// GUI coordinates for instances on GUI-space layers.
float s_roomX = 0, s_roomY = 0, s_guiX = 0, s_guiY = 0;

bool UnderMouse(CInstance* i) {
  const bool gui = i->HasFlag(INSTANCE_FLAG_GUI_SPACE);
  return Collision_InstancePoint(i, gui ? s_guiX : s_roomX, gui ? s_guiY : s_roomY, true);
}

}  // namespace

void IO_FireKeyboardEvent(int32_t key) { PerformEvent_Walk(kEventKeyboard, key); }
void IO_FireKeyPressEvent(int32_t key) { PerformEvent_Walk(kEventKeyPress, key); }
void IO_FireKeyReleaseEvent(int32_t key) { PerformEvent_Walk(kEventKeyRelease, key); }
void IO_FireGlobalMouseEvent(int32_t subtype) { PerformEvent_Walk(kEventMouse, subtype); }
void IO_DispatchJoystickEvents(int32_t subtype) { PerformEvent_Walk(kEventMouse, subtype); }

// Takes its pass number before the check for an empty list, so g_EventPass advances even when
// nothing listens.
void IO_FireMouseEventUnderCursor(int32_t subtype) {
  const uint64_t pass = g_EventPass++;
  if (ObjectLists_Get(kEventMouse, subtype).count == 0) return;
  ObjectLists_ForEachLive(kEventMouse, subtype, pass, [&](CInstance* i) {
    if (UnderMouse(i)) Instance_PerformEvent(i, i, kEventMouse, subtype);
  });
}

// Works in three passes: the first settles the mouse-over bits of all listeners, then enters fire,
// then leaves. As no handler runs during the first, a handler that moves or changes instances
// cannot alter which edges the others see this step.
void IO_FireMouseEnterLeave() {
  const uint64_t s = g_EventPass++;
  for (int32_t sub : {10, 11}) {
    const ObjectEventList& list = ObjectLists_Get(kEventMouse, sub);
    for (int32_t k = 0; k < list.count; ++k) {
      CObject* object = ObjectTable_Find(list.objects[static_cast<size_t>(k)]);
      if (object == nullptr) continue;
      for (ObjectInstanceNode* n = object->instances.head; n != nullptr; n = n->next) {
        CInstance* i = n->instance;
        // An instance with both events is in both lists. A second visit would compare the new
        // state with itself, turning an enter's 13 into 1 and losing the edge.
        if (!Instance_IsLive(i) || i->m_eventPassStamp >= s) continue;  // skipped or already visited
        i->m_eventPassStamp = s;
        // Bits 0 and 1 hold the current state (1 over, 2 outside), bits 2 and 3 what changed.
        // Moving in from outside gives ((2 ^ 1) << 2) | 1 = 13, and 13 & 5 is 5, an enter. Moving
        // out gives 14, and 14 & 10 is 10, a leave. Staying over gives 1, which is neither.
        const uint8_t now = UnderMouse(i) ? 1 : 2;
        const int32_t bits = i->m_mouseOver;
        i->m_mouseOver = static_cast<int16_t>((((bits & 3) ^ now) << 2) | now);
      }
    }
  }
  const uint64_t s2 = g_EventPass++;
  ObjectLists_ForEachLive(kEventMouse, 10, s2, [&](CInstance* i) {
    if ((i->m_mouseOver & 5) == 5) Instance_PerformEvent(i, i, kEventMouse, 10);
  });
  const uint64_t s3 = g_EventPass++;
  ObjectLists_ForEachLive(kEventMouse, 11, s3, [&](CInstance* i) {
    if ((i->m_mouseOver & 10) == 10) Instance_PerformEvent(i, i, kEventMouse, 11);
  });
}

namespace {

// The keys are looked at eight at a time, one word of each state.
constexpr int32_t kKeyGroup = 8;
// Keys below 8 have no events of their own: 0 and 1 number the no-key and
// any-key events.
constexpr int32_t kFirstEventKey = 8;
// The key loop steps from 8 by whole groups, so a key count that is no multiple of 8 would make
// the last group read past the arrays.
static_assert(kKeyGroup == sizeof(uint64_t) && kFirstEventKey % kKeyGroup == 0 && IO_KEY_COUNT % kKeyGroup == 0);
// A group is one word only while each key's state is one byte.
static_assert(sizeof(IOFrameState::keyHeld[0]) == 1 && sizeof(IOFrameState::keyPressed[0]) == 1 &&
              sizeof(IOFrameState::keyReleased[0]) == 1);

// Whether any of the group's keys from `first` on is held, pressed or released.
// The keys' events read the state again key by key, as their handlers may
// change it; a group with nothing to fire is passed over whole.
bool AnyKeyInGroup(const IOFrameState& f, int32_t first) {
  // The words are only compared with zero, so byte order does not matter, and memcpy avoids an
  // aliased or misaligned read.
  uint64_t held, pressed, released;
  std::memcpy(&held, f.keyHeld + first, sizeof held);
  std::memcpy(&pressed, f.keyPressed + first, sizeof pressed);
  std::memcpy(&released, f.keyReleased + first, sizeof released);
  return (held | pressed | released) != 0;
}

}  // namespace

void IO_DispatchKeyboardEvents() {
  // A reference, not a copy: state that a handler sets for a later key still fires in this loop,
  // for an earlier key it does not.
  const IOFrameState& f = g_IOState.frame;
  // Seeded from the frame's flags, so the closing events can report any key even when no key from
  // 8 up fires.
  bool anyHeld = f.anyKeyHeld || f.anyKeyPressed;
  bool anyPressed = f.anyKeyPressed != 0;
  bool anyReleased = f.anyKeyReleased != 0;
  for (int32_t group = kFirstEventKey; group < IO_KEY_COUNT; group += kKeyGroup) {
    if (!AnyKeyInGroup(f, group)) continue;
    for (int32_t key = group; key < group + kKeyGroup; ++key) {
      // A key pressed and let go within one step may no longer be held, yet still gets its
      // keyboard event. For one key the order is keyboard, press, release.
      if (f.keyHeld[key] || f.keyPressed[key]) {
        anyHeld = true;
        IO_FireKeyboardEvent(key);
        if (f.keyPressed[key]) {
          anyPressed = true;
          IO_FireKeyPressEvent(key);
        }
      }
      if (f.keyReleased[key]) {
        IO_FireKeyReleaseEvent(key);
        anyReleased = true;
      }
    }
  }
  // Each kind ends with exactly one of its two summary events. If key 65 goes down with nothing
  // released, keyboard 1, press 1 and release 0 follow its own events.
  IO_FireKeyboardEvent(anyHeld ? 1 : 0);
  IO_FireKeyPressEvent(anyPressed ? 1 : 0);
  IO_FireKeyReleaseEvent(anyReleased ? 1 : 0);
}

void IO_DispatchMouseEvents() {
  Gesture_Update();
  const auto rawX = static_cast<float>(IO_GetDeviceMouseX(0)), rawY = static_cast<float>(IO_GetDeviceMouseY(0));
  s_roomX = static_cast<float>(GR_Window_ViewsMouseGetX(0));
  s_roomY = static_cast<float>(GR_Window_ViewsMouseGetY(0));
  // The transform applied is g_IOWindowToGui, so the results are GUI coordinates in spite of the
  // function's name.
  s_guiX = IO_DeviceToRoomX(rawX, rawY);
  s_guiY = IO_DeviceToRoomY(rawX, rawY);
  // For button 1 the pairs of under-cursor and global subtypes are 4 and 53 for a press, 0 and 50
  // while down, 7 and 56 for a release.
  for (int32_t b = 1; b <= 3; ++b) {
    if (IO_Button_Pressed(b, 0)) {
      IO_FireMouseEventUnderCursor(3 + b);
      IO_FireGlobalMouseEvent(52 + b);
    }
  }
  bool any = false;
  for (int32_t b = 1; b <= 3; ++b) {
    if (IO_Button_Down(b, 0) || IO_Button_Pressed(b, 0)) {
      any = true;
      IO_FireMouseEventUnderCursor(b - 1);
      IO_FireGlobalMouseEvent(49 + b);
    }
  }
  // The no-button event depends on down and pressed alone, so a step with just a release fires
  // both this and the release events.
  if (!any) IO_FireMouseEventUnderCursor(3);
  for (int32_t b = 1; b <= 3; ++b) {
    if (IO_Button_Released(b, 0)) {
      IO_FireMouseEventUnderCursor(6 + b);
      IO_FireGlobalMouseEvent(55 + b);
    }
  }
  IO_FireMouseEnterLeave();
  if (IO_Wheel_Up(0)) IO_FireGlobalMouseEvent(60);
  if (IO_Wheel_Down(0)) IO_FireGlobalMouseEvent(61);
}

// ---------------------------------------------------------------- gestures

namespace {

// An object counts once for each gesture event it has, so the sum can exceed the number of
// objects; it is 0 when none listens.
int32_t CountGestureObjects() {
  int32_t n = 0;
  for (int32_t k = 0; k <= 12; ++k) n += ObjectLists_Get(kEventGesture, k).count + ObjectLists_Get(kEventGesture, 64 + k).count;
  return n;
}

void CollectTargets(int32_t subtype, float roomX, float roomY, float guiX, float guiY, std::vector<int32_t>* ids,
                    bool keep) {
  const uint64_t pass = g_EventPass++;
  ObjectLists_ForEachLive(kEventGesture, subtype, pass, [&](CInstance* i) {
    const bool gui = i->HasFlag(INSTANCE_FLAG_GUI_SPACE);
    if (!Collision_InstancePoint(i, gui ? guiX : roomX, gui ? guiY : roomY, true)) return;
    // Without keep, an id already in the list is added again.
    if (keep && std::find(ids->begin(), ids->end(), i->m_id) != ids->end()) return;
    ids->push_back(i->m_id);
  });
}

void DispatchGesture(int32_t kind, int32_t map, const std::vector<int32_t>& ids) {
  const uint64_t pass = g_EventPass++;
  g_BuiltinEventState.eventData = map;
  for (int32_t id : ids) {
    // Ids are looked up afresh because an earlier handler, even one in this loop, may have
    // destroyed the instance.
    CInstance* i = Instance_Find(id);
    if (i == nullptr || !Instance_IsLive(i) || i->m_eventPassStamp > pass) continue;
    if (i->m_object != nullptr && i->m_object->HasEvent(kEventGesture, kind)) Instance_PerformEvent(i, i, kEventGesture, kind);
  }
  // Runs even with an empty id list. Kind 0 becomes event 64, kind 12 event 76.
  PerformEvent_Walk(kEventGesture, 64 + kind);
  g_BuiltinEventState.eventData = -1;
}

}  // namespace

void IO_InstallGestureInstances() {
  GestureInstances& g = g_GestureInstances;
  g.countObjectsWithGestureEvents = CountGestureObjects;
  g.collectTargets = CollectTargets;
  g.dispatch = DispatchGesture;
  Gesture_ResetEventCount();
}
