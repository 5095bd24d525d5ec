// The instance phases of the game step (step events, alarms, outside-room and
// boundary events, the animation pass), the end-of-game code, and the wiring
// of the lower layers (the instance record, with-blocks, variables, built-in
// variables) to this world.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_With.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Object/Collision.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/TimeLine/TimeLine.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Win32/Clock.h"

// ---------------------------------------------------------------- phases

void HandleStep(int32_t subtype) { PerformEvent_Walk(kEventStep, subtype); }

void HandleAlarm() {
  const uint64_t pass = g_EventPass++;
  for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) {
    ObjectLists_ForEachLive(kEventAlarm, a, pass, [a](CInstance* i) {
      if (i->m_alarms[a] < 0) return;
      --i->m_alarms[a];
      if (i->m_alarms[a] == 0) Instance_PerformEvent(i, i, kEventAlarm, a);
    });
  }
}

namespace {

// Without sprite and mask the position decides; otherwise the bounding box.
bool HasShape(CInstance* i) {
  InstanceSpriteInfo info;
  return Sprite_InstanceInfo(i->m_spriteIndex, &info) || Sprite_InstanceInfo(i->m_maskIndex, &info);
}

template <class F>
void WalkOther(int32_t subtype, F&& test) {
  if (ObjectLists_Get(kEventOther, subtype).count == 0) return;
  const uint64_t pass = g_EventPass++;
  ObjectLists_ForEachLive(kEventOther, subtype, pass, [&](CInstance* i) {
    if (test(i)) Instance_PerformEvent(i, i, kEventOther, subtype);
  });
}

// A view's rectangle in room space as its camera holds it: centre, unit axes
// turned by the camera's angle, half extents, and the axis-aligned bounds of the
// corners (truncated). A view without a camera has bounds that are all 0.
struct ViewArea {
  bool camera = false;
  float cx = 0, cy = 0, ux = 1, uy = 0, vx = 0, vy = 1, hw = 0, hh = 0;
  float left = 0, top = 0, right = 0, bottom = 0;
};

ViewArea AreaOfView(const RoomView* view) {
  ViewArea a;
  const CCamera* camera = g_CM.GetCamera(view->m_cameraId);
  if (camera == nullptr) return a;
  a.camera = true;
  a.hw = camera->viewWidth * 0.5f;
  a.hh = camera->viewHeight * 0.5f;
  a.cx = camera->viewX + a.hw;
  a.cy = camera->viewY + a.hh;
  const float t = camera->viewAngle * 0.017453292f, c = std::cos(t), s = std::sin(t);
  a.ux = c, a.uy = -s, a.vx = s, a.vy = c;
  const float px = a.hw * a.ux, py = a.hw * a.uy, qx = a.hh * a.vx, qy = a.hh * a.vy;
  const float xs[4] = {a.cx + px + qx, a.cx - px - qx, a.cx + px - qx, a.cx - px + qx};
  const float ys[4] = {a.cy + py + qy, a.cy - py - qy, a.cy + py - qy, a.cy - py + qy};
  a.left = a.right = xs[0];
  a.top = a.bottom = ys[0];
  for (int k = 1; k < 4; ++k) {
    a.left = std::min(a.left, xs[k]), a.right = std::max(a.right, xs[k]);
    a.top = std::min(a.top, ys[k]), a.bottom = std::max(a.bottom, ys[k]);
  }
  a.left = std::trunc(a.left), a.top = std::trunc(a.top), a.right = std::trunc(a.right), a.bottom = std::trunc(a.bottom);
  return a;
}

// The edges of the rectangle a point lies outside of (bits 0-3); with onEdge, a
// point on an edge counts as outside it.
uint32_t EdgesOutside(const ViewArea& a, float x, float y, bool onEdge) {
  const float du = (x - a.cx) * a.ux + (y - a.cy) * a.uy, dv = (x - a.cx) * a.vx + (y - a.cy) * a.vy;
  if (onEdge) return (du >= a.hw ? 1u : 0u) | (du <= -a.hw ? 2u : 0u) | (dv >= a.hh ? 4u : 0u) | (dv <= -a.hh ? 8u : 0u);
  return (du > a.hw ? 1u : 0u) | (du < -a.hw ? 2u : 0u) | (dv > a.hh ? 4u : 0u) | (dv < -a.hh ? 8u : 0u);
}

// The edges all four corners of the instance's box lie outside of, and the edges
// any corner lies outside of.
void BoxEdges(const ViewArea& a, const CInstance* i, bool onEdge, uint32_t* all, uint32_t* any) {
  const float xs[4] = {i->m_bboxLeft, i->m_bboxRight, i->m_bboxLeft, i->m_bboxRight};
  const float ys[4] = {i->m_bboxTop, i->m_bboxTop, i->m_bboxBottom, i->m_bboxBottom};
  *all = 15u;
  *any = 0u;
  for (int k = 0; k < 4; ++k) {
    const uint32_t e = EdgesOutside(a, xs[k], ys[k], onEdge);
    *all &= e;
    *any |= e;
  }
}

bool BoxOutsideBounds(const ViewArea& a, const CInstance* i) {
  return i->m_bboxRight < a.left || i->m_bboxLeft > a.right || i->m_bboxBottom < a.top || i->m_bboxTop > a.bottom;
}

// Outside view v (7, 40 + v) and view boundary v (7, 50 + v) for the visible views.
void HandleViewEvents(CRoom* room) {
  if (!room->m_enableViews) return;
  for (int32_t v = 0; v < kRoomViewCount; ++v) {
    const RoomView* view = room->m_views[v];
    if (view == nullptr || !view->m_visible) continue;
    const ViewArea a = AreaOfView(view);
    WalkOther(kOtherOutsideView0 + v, [&](CInstance* i) {
      if (i->HasFlag(INSTANCE_FLAG_NOT_WORLD_LAYER)) return false;
      if (!HasShape(i)) {
        if (a.camera) return EdgesOutside(a, i->m_x, i->m_y, false) != 0;
        return i->m_x < a.left || i->m_x > a.right || i->m_y < a.top || i->m_y > a.bottom;
      }
      if (i->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) i->ComputeBoundingBox(false);
      if (!a.camera) return BoxOutsideBounds(a, i);
      uint32_t all, any;
      BoxEdges(a, i, false, &all, &any);
      return all != 0;
    });
    WalkOther(kOtherBoundaryView0 + v, [&](CInstance* i) {
      if (i->HasFlag(INSTANCE_FLAG_NOT_WORLD_LAYER) || !HasShape(i)) return false;
      if (i->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) i->ComputeBoundingBox(false);
      if (BoxOutsideBounds(a, i)) return false;
      if (!a.camera)
        return !(i->m_bboxLeft > a.left && i->m_bboxRight < a.right && i->m_bboxTop > a.top &&
                 i->m_bboxBottom < a.bottom);
      uint32_t allOn, anyOn, allStrict, anyStrict;
      BoxEdges(a, i, true, &allOn, &anyOn);
      BoxEdges(a, i, false, &allStrict, &anyStrict);
      return allOn == 0 && anyStrict != 0;
    });
  }
}

}  // namespace

void HandleOther() {
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return;
  const float w = static_cast<float>(room->m_width), h = static_cast<float>(room->m_height);
  WalkOther(kOtherOutsideRoom, [&](CInstance* i) {
    bool outside;
    if (!HasShape(i)) {
      outside = i->m_x < 0 || i->m_x > w || i->m_y < 0 || i->m_y > h;
    } else {
      if (i->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) i->ComputeBoundingBox(false);
      outside = i->m_bboxRight < 0 || i->m_bboxLeft > w || i->m_bboxBottom < 0 || i->m_bboxTop > h;
    }
    const bool fire = outside && !i->HasFlag(INSTANCE_FLAG_OUTSIDE_ROOM);
    i->SetFlag(INSTANCE_FLAG_OUTSIDE_ROOM, outside);
    return fire;
  });
  WalkOther(kOtherIntersectBoundary, [&](CInstance* i) {
    if (i->HasFlag(INSTANCE_FLAG_NOT_WORLD_LAYER)) return false;
    if (!HasShape(i)) return i->m_x < 0 || i->m_x > w || i->m_y < 0 || i->m_y > h;
    if (i->HasFlag(INSTANCE_FLAG_BBOX_DIRTY)) i->ComputeBoundingBox(false);
    return i->m_bboxLeft < 0 || i->m_bboxRight > w || i->m_bboxTop < 0 || i->m_bboxBottom > h;
  });
  HandleViewEvents(room);
}

namespace {

// std::fmod(std::fmod(index, frames) + frames, frames), the wrap of an image
// index that left [0, frames), for a frame count above 0. An index less than a
// whole turn out (one step past either end, nearly always) wraps without the
// library's remainder: the inner remainder is then index - frames or index
// itself, both exact (two floats within a factor of two of each other have an
// exact difference), and so is the outer one, the sum less frames or +0 where
// the sum rounded to the very end of its range. The bits are the same.
inline float WrapImageIndex(float index, float frames) {
  const float twice = frames * 2.0f;
  if (index >= frames && index < twice) {
    const float t = (index - frames) + frames;
    return t < twice ? t - frames : 0.0f;
  }
  if (index < 0.0f && index > -frames) {
    const float t = index + frames;
    return t < frames ? t : 0.0f;
  }
  return std::fmod(std::fmod(index, frames) + frames, frames);
}

}  // namespace

void World_StepAnimate() {
  g_TimeLineRunningAtStepStart = false;
  CRoom* room = World_CurrentRoom();
  if (room == nullptr) return;
  // The instances whose animation wrapped this step, by id: their Animation End
  // events run after the walk, since an event may create or destroy instances.
  // Until an instance whose object handles the event has wrapped, the list stays
  // empty: dispatching to one whose object (with its parents) has no handler
  // runs nothing, and nothing can change before the first handler runs. After
  // that one, every wrapped instance is listed, since a handler may change
  // another instance's object before its turn comes.
  static std::vector<int32_t> wrapped;
  wrapped.clear();
  int32_t lastObject = -1;
  bool lastHandles = false;
  const float fps = static_cast<float>(g_GameClock.GetFPS());
  // What the animation takes from a sprite (its frame count, and its playback
  // speed per game step or per second over the game speed) is looked up again
  // only where the walk comes to another sprite than the instance before: an
  // object's instances are mostly made, and so listed, in runs. Nothing run
  // during the walk changes a sprite.
  int64_t runSprite = INT64_MIN;
  const CSprite* sprite = nullptr;
  float frames = 0.0f;
  bool perStep = false;
  float rate = 0.0f;
  const auto NoteWrapped = [&](const CInstance* i) {
    if (wrapped.empty()) {
      if (i->m_objectIndex != lastObject || lastObject < 0) {
        lastObject = i->m_objectIndex;
        const CObject* object = ObjectTable_Find(lastObject);
        lastHandles = object != nullptr && object->HasEvent(kEventOther, kOtherAnimationEnd);
      }
      if (lastHandles) wrapped.push_back(i->m_id);
    } else {
      wrapped.push_back(i->m_id);
    }
  };
  // Only the walk below can say whether a time line runs: none can before one was started.
  uint32_t timeLines = 0;
  const uint32_t running = g_InstanceTimeLineStarted ? INSTANCE_FLAG_TIMELINE_RUNNING : 0;
  for (CInstance* i = room->m_active.m_first; i != nullptr; i = i->m_roomNext) {
    timeLines |= i->m_instanceFlags & running;
    i->m_xprevious = i->m_x;
    i->m_yprevious = i->m_y;
    if (i->m_pathState != nullptr) i->m_pathState->pathPositionPrevious = i->m_pathState->pathPosition;
    if (i->m_spriteIndex != runSprite) {
      runSprite = i->m_spriteIndex;
      sprite = Sprite_Get(i->m_spriteIndex);
      frames = sprite != nullptr ? static_cast<float>(sprite->frameCount) : 0.0f;
      if (sprite != nullptr) {
        perStep = sprite->playbackSpeedType != 0;
        rate = perStep ? sprite->playbackSpeed : sprite->playbackSpeed / fps;  // unused at a speed of 0
      }
    }
    // A sprite that plays by its own sequence moves the instance's head on it,
    // and the head gives the frame.
    if (sprite != nullptr && sprite->sequence != nullptr && g_LayerSequenceHooks.instanceStep != nullptr) {
      if (g_LayerSequenceHooks.instanceStep(i, sprite, fps)) NoteWrapped(i);
      continue;
    }
    // Image animation: the index advances by the image speed times the sprite's
    // own playback speed (frames per game step, or frames per second over the
    // game speed) and wraps at the frame count. Without a sprite the image speed
    // alone counts.
    float step = i->m_imageSpeed;
    if (sprite != nullptr) {
      if (perStep)
        step = i->m_imageSpeed * rate;
      else
        step = fps != 0.0f ? rate * i->m_imageSpeed : 0.0f;
    }
    float index = i->m_imageIndex + step;
    // A skeleton sprite's frames are the poses of the instance's animation: the
    // index wraps at the animation's own frame count (the sprite counts every
    // frame an index can reach), so the skeleton steps one frame from the last
    // to the first and the animation's end is the instance's.
    const float wrapAt =
        sprite != nullptr && sprite->kind == kSpriteKindSkeleton ? i->GetImageNumber() : frames;
    if (wrapAt > 0 && (index >= wrapAt || index < 0)) {
      const float unwrapped = index;
      index = WrapImageIndex(index, wrapAt);
      i->m_wrappedFrames += std::round((unwrapped - index) / wrapAt) * wrapAt;  // whole turns
      NoteWrapped(i);
    }
    i->m_imageIndex = index;
  }
  g_TimeLineRunningAtStepStart = timeLines != 0;
  for (int32_t id : wrapped) {
    CInstance* i = Instance_Find(id);
    if (i != nullptr && Instance_IsLive(i)) Instance_PerformEvent(i, i, kEventOther, kOtherAnimationEnd);
  }
}

// ---------------------------------------------------------------- end of the game

namespace {
std::vector<uint32_t> g_GameEndCodes;
bool g_GameEndRun = false;
}  // namespace

void World_SetGameEndCodes(std::vector<uint32_t> codes) {
  g_GameEndCodes = std::move(codes);
  g_GameEndRun = false;
}

void Command_GameEnd() {
  g_RunState.gameEnding = true;
  if (!g_GameEndRun) {
    g_GameEndRun = true;
    CInstance* global = reinterpret_cast<CInstance*>(g_GlobalStruct);
    for (uint32_t index : g_GameEndCodes) {
      CCode code(index, 0);
      try {
        Code_ExecuteReporting(global, global, &code, nullptr, 0);
      } catch (const ZRKVLException& e) {
        g_RunState.gameEnding = false;
        Exception_Unhandled(e);
      }
    }
  }
  g_RunState.gameEnding = false;
  g_RunState.roomCode = kRoomCodeEnd;
}
