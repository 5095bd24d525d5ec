// What the built-in variables read and write of the current room: its size,
// persistence and caption and its eight views (Object_World.h).
#include <cmath>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// Drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2. The value must fit in 32 bits.
int32_t Whole(double value) { return static_cast<int32_t>(value); }

// Null stands for three cases alike: no current room, an index outside 0 to kRoomViewCount - 1,
// and a slot without a view. The readers and the writer below therefore need a single test.
RoomView* ViewOf(int32_t view) {
  CRoom* room = World_CurrentRoom();
  if (room == nullptr || view < 0 || view >= kRoomViewCount) return nullptr;
  return room->m_views[view];
}

}  // namespace

// Without a current room the answer is -1 even for the two switches, so a caller can tell "no
// room" from "off" (0). An unknown field reads as 0.
double World_RoomField(int32_t field) {
  const CRoom* room = World_CurrentRoom();
  if (room == nullptr) return -1.0;
  switch (field) {
    case ROOM_FIELD_WIDTH: return room->m_width;
    case ROOM_FIELD_HEIGHT: return room->m_height;
    case ROOM_FIELD_PERSISTENT: return room->m_persistent ? 1.0 : 0.0;
    case ROOM_FIELD_VIEWS_ENABLED: return room->m_enableViews ? 1.0 : 0.0;
    default: return 0.0;
  }
}

// Without a current room, or with an unknown field, the write is dropped silently. Sizes lose
// their fraction: 640.7 is stored as 640.
void World_SetRoomField(int32_t field, double value) {
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return;
  switch (field) {
    case ROOM_FIELD_WIDTH: room->m_width = Whole(value); break;
    case ROOM_FIELD_HEIGHT: room->m_height = Whole(value); break;
    // Anything but zero switches it on, 0.5 and -1 included.
    case ROOM_FIELD_PERSISTENT: room->m_persistent = value != 0.0; break;
    case ROOM_FIELD_VIEWS_ENABLED: room->m_enableViews = value != 0.0; break;
    default: break;
  }
}

// The pointer is the room's own string, not a copy: the caller must not free it, and it goes stale
// at the next World_SetRoomCaption.
const char* World_RoomCaption() {
  const CRoom* room = World_CurrentRoom();
  return room != nullptr ? room->m_caption : nullptr;
}

void World_SetRoomCaption(const char* text) {
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return;
  // The old caption is freed before the new text is copied, so text must not point into the
  // caption being replaced.
  MM_FREE(room->m_caption);
  room->m_caption = ZRStrDup(text);
}

// A missing view reads as 0, while a view that exists gives its stored id, which is -1 when its
// camera could not be copied on entering the room.
double World_ViewCamera(int32_t view) {
  const RoomView* v = ViewOf(view);
  return v == nullptr ? 0.0 : v->m_cameraId;
}

double World_ViewField(int32_t view, int32_t field) {
  const RoomView* v = ViewOf(view);
  // The camera field answers 0 here to agree with World_ViewCamera; the other fields report a
  // missing view as -1.
  if (v == nullptr) return field == VIEW_FIELD_CAMERA ? 0.0 : -1.0;
  switch (field) {
    case VIEW_FIELD_VISIBLE: return v->m_visible ? 1.0 : 0.0;
    case VIEW_FIELD_XVIEW: return v->m_viewX;
    case VIEW_FIELD_YVIEW: return v->m_viewY;
    case VIEW_FIELD_WVIEW: return v->m_viewWidth;
    case VIEW_FIELD_HVIEW: return v->m_viewHeight;
    case VIEW_FIELD_ANGLE: return v->m_angle;
    case VIEW_FIELD_XPORT: return v->m_portX;
    case VIEW_FIELD_YPORT: return v->m_portY;
    case VIEW_FIELD_WPORT: return v->m_portWidth;
    case VIEW_FIELD_HPORT: return v->m_portHeight;
    case VIEW_FIELD_HBORDER: return v->m_borderH;
    case VIEW_FIELD_VBORDER: return v->m_borderV;
    case VIEW_FIELD_HSPEED: return v->m_speedH;
    case VIEW_FIELD_VSPEED: return v->m_speedV;
    case VIEW_FIELD_OBJECT: return v->m_followObject;
    case VIEW_FIELD_CAMERA: return v->m_cameraId;
    case VIEW_FIELD_SURFACE: return v->m_surfaceId;
    default: return 0.0;
  }
}

// The value arrives converted for its field (a switch, single precision or a
// rounded whole number).
void World_SetViewField(int32_t view, int32_t field, double value) {
  RoomView* v = ViewOf(view);
  if (v == nullptr) return;
  // Used for the view's position, size and angle, which are kept in single precision: 16777217
  // would be stored as 16777216. The port, border, speed and id fields start from the double and
  // go through Whole, so they do not lose digits this way.
  const auto f = static_cast<float>(value);
  switch (field) {
    case VIEW_FIELD_VISIBLE: v->m_visible = value != 0.0; break;
    case VIEW_FIELD_XVIEW: v->m_viewX = f; break;
    case VIEW_FIELD_YVIEW: v->m_viewY = f; break;
    case VIEW_FIELD_WVIEW: v->m_viewWidth = f; break;
    case VIEW_FIELD_HVIEW: v->m_viewHeight = f; break;
    case VIEW_FIELD_ANGLE: v->m_angle = f; break;
    case VIEW_FIELD_XPORT: v->m_portX = Whole(value); break;
    case VIEW_FIELD_YPORT: v->m_portY = Whole(value); break;
    case VIEW_FIELD_WPORT: v->m_portWidth = Whole(value); break;
    case VIEW_FIELD_HPORT: v->m_portHeight = Whole(value); break;
    case VIEW_FIELD_HBORDER: v->m_borderH = Whole(value); break;
    case VIEW_FIELD_VBORDER: v->m_borderV = Whole(value); break;
    case VIEW_FIELD_HSPEED: v->m_speedH = Whole(value); break;
    case VIEW_FIELD_VSPEED: v->m_speedV = Whole(value); break;
    case VIEW_FIELD_OBJECT: v->m_followObject = Whole(value); break;
    // Only the id is stored. World_LeaveRoom looks the camera up by this id to decide whether it
    // stays with a persistent room.
    case VIEW_FIELD_CAMERA: v->m_cameraId = Whole(value); break;
    case VIEW_FIELD_SURFACE: v->m_surfaceId = Whole(value); break;
    default: break;
  }
}
