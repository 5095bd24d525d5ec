// The typed direct forms of the camera's view getters, for compiled scripts:
// camera_get_view_x, _y, _width, _height and _angle of a camera id as the int
// reader reads it, each -1 for an id that names no camera (no error). The
// built-ins' entries (Graphics_CameraBuiltins.cpp) call them.
#pragma once

#include <cstdint>

#include "DU_Vodire/Files/Graphics/Graphics_Support.h"

// The manager's GetCamera with its first answer in line: the camera it found
// last, when that one has the id (one view's camera is asked for again and
// again).
inline CCamera* Camera_Find(int32_t id) {
  CCamera* last = g_CM.SlotCamera(g_CM.LastFound());
  return last != nullptr && last->cameraId == id ? last : g_CM.GetCamera(id);
}

#define DIRECT_CAMERA_GETTER(name, field)                     \
  inline double Direct_##name(int32_t camera) {               \
    const CCamera* c = Camera_Find(camera);                   \
    return c != nullptr ? static_cast<double>(c->field) : -1; \
  }
DIRECT_CAMERA_GETTER(camera_get_view_x, viewX)
DIRECT_CAMERA_GETTER(camera_get_view_y, viewY)
DIRECT_CAMERA_GETTER(camera_get_view_width, viewWidth)
DIRECT_CAMERA_GETTER(camera_get_view_height, viewHeight)
DIRECT_CAMERA_GETTER(camera_get_view_angle, viewAngle)
#undef DIRECT_CAMERA_GETTER
