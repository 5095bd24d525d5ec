/*
 * Puts the current video frame on a surface for scripts and passes the other calls on to the
 * player. F_VideoDraw checks the player's status, makes a surface and a staging buffer of the
 * video's size, has the player write the frame into the buffer and copies that to the surface.
 * These live in g_Frame between calls and are replaced when the size changes or the surface is
 * gone, so a script should take the surface from each result and not keep it.
 */
#include "DU_Vodire/Files/Function/Function_Video.h"

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Surface.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/Code/Code_PaddedArgs.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Video.h"
#include "DU_Vodire/Files/Variable/BuiltinVars_Common.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// What video_draw shows: the surface, the staging buffer and the frame size, all
// -1 while no frame is shown.
struct FrameState {
  int32_t surface = -1;
  int32_t buffer = -1;
  int32_t width = -1;
  int32_t height = -1;
  // Only compared with the buffer's data pointer and never freed through this field, because the
  // buffer owns the memory.
  const uint8_t* memory = nullptr;  // the buffer's pixels, when made with room past them
};
FrameState g_Frame;

void SetReal(RValue& r, double d) { builtinvars::SetReal(&r, d); }

// Leaves width and height alone, so a caller must set or reset them afterwards. The surface is
// checked first because it may already have been freed elsewhere.
void FreeSurfaceAndBuffer() {
  if (g_Frame.surface >= 0 && GR_Surface_Exists(g_Frame.surface)) GR_Surface_Free(g_Frame.surface, true);
  if (g_Frame.buffer >= 0) Buffer_Free(g_Frame.buffer);
  g_Frame.surface = g_Frame.buffer = -1;
  g_Frame.memory = nullptr;
}

// A buffer of width x height x 4 bytes over memory with room past the pixels, so
// that each frame can be converted straight into it.
int32_t MakeFrameBuffer(int32_t w, int32_t h) {
  const size_t bytes = size_t(w) * size_t(h) * 4;
  // The buffer is told only about the pixel bytes, 640 x 360 x 4 = 921600 for example. The extra
  // room is known solely through g_Frame.memory.
  void* memory = MM_ALLOC_ZERO(bytes + kVideoFrameSlack);
  if (memory == nullptr) return -1;
  g_Frame.memory = static_cast<const uint8_t*>(memory);
  return Buffer_CreateFromMemory(memory, int32_t(bytes), true, 0, 1);  // the buffer owns the memory
}

// A surface of the frame's size without a depth buffer.
int32_t MakeSurface(int32_t w, int32_t h) {
  // The depth switch is global, so it is put back right after the call, or later surfaces would
  // lose their depth buffers too.
  const bool depth = g_SurfaceDepthEnabled;
  g_SurfaceDepthEnabled = false;
  const int32_t id = GR_Surface_Create(w, h, -1, 6);
  g_SurfaceDepthEnabled = depth;
  return id;
}

// [status, surface, surface -1]: a number and two surface references.
void DrawResult(RValue& r, double status, int32_t surface) {
  RefCountedArray* rec = corelib::SetNewArray(r, 3);
  RValue_FromReal(&rec->items[0], status);
  builtinvars::SetRef(&rec->items[1], builtinvars::kRefSurface, surface);
  builtinvars::SetRef(&rec->items[2], builtinvars::kRefSurface, -1);
}

}  // namespace

void F_VideoOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  PaddedArgs a(args, argc, 1);
  const char* name = a.S(0);
  char full[1024];
  // A name found as a file is opened by its full bundle path; any other name goes to the player
  // unchanged.
  if (LoadSave_FileExists(name) && LoadSave_GetBundleFileName(full, sizeof full, name)) Video_Open(full);
  else Video_Open(name);
  SetReal(result, 0.0);
}

void F_VideoClose(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Video_Close();
  SetReal(result, 0.0);
}

void F_VideoDraw(RValue& result, CInstance*, CInstance*, int, RValue*) {
  const double status = Video_GetDrawStatus();
  // In this status no new frame is read, and the last surface is handed out again if it still
  // exists.
  if (Video_GetStatus() == 3.0) {
    DrawResult(result, status, GR_Surface_Exists(g_Frame.surface) ? g_Frame.surface : -1);
    return;
  }
  // With any other non-zero status nothing can be shown, so the surface and buffer are dropped and
  // the state goes back to -1.
  if (status != 0.0) {
    FreeSurfaceAndBuffer();
    g_Frame = FrameState{};
    DrawResult(result, status, -1);
    return;
  }
  // On the first draw, or after the surface was freed, a 1 x 1 surface and a 4-byte buffer stand
  // in. They stay only while the video reports no size: at 640 x 360 the next step replaces them
  // at once.
  if (g_Frame.surface < 0 || !GR_Surface_Exists(g_Frame.surface)) {
    FreeSurfaceAndBuffer();
    g_Frame.width = g_Frame.height = 1;
    g_Frame.surface = MakeSurface(1, 1);
    g_Frame.buffer = Buffer_Create(4, 0, 1);
  }
  const int32_t w = int32_t(Video_GetWidth()), h = int32_t(Video_GetHeight());
  if (w > 0 && h > 0 && (w != g_Frame.width || h != g_Frame.height)) {
    FreeSurfaceAndBuffer();
    g_Frame.width = w;
    g_Frame.height = h;
    g_Frame.surface = MakeSurface(w, h);
    g_Frame.buffer = MakeFrameBuffer(w, h);
  }
  IBuffer* b = Buffer_Get(g_Frame.buffer);
  int32_t got = 0;
  if (b != nullptr && b->m_Size > 0) {
    // The room past the pixels is there while the buffer still holds its own memory.
    const size_t room = size_t(b->m_Size) + (b->m_pData == g_Frame.memory ? kVideoFrameSlack : 0);
    got = Video_ReadFrame(b->m_pData, room, g_Frame.width, g_Frame.height);
  }
  // Also reached when there is no buffer to read into, since got then keeps its 0.
  if (got == 0) {
    DrawResult(result, -1.0, -1);
    return;
  }
  // Only a result of 1 copies the buffer to the surface. Other non-zero results show the surface
  // with what it already holds.
  if (got == 1) Buffer_SetSurface(b, g_Frame.surface, 0);
  DrawResult(result, 0.0, g_Frame.surface);
}

void F_VideoSetVolume(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  PaddedArgs a(args, argc, 1);
  Video_SetVolume(a.R(0));
  SetReal(result, 0.0);
}
void F_VideoPause(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Video_Pause();
  SetReal(result, 0.0);
}
void F_VideoResume(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Video_Resume();
  SetReal(result, 0.0);
}
void F_VideoEnableLoop(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  PaddedArgs a(args, argc, 1);
  Video_SetLoop(a.R(0));
  SetReal(result, 0.0);
}
void F_VideoSeekTo(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  PaddedArgs a(args, argc, 1);
  Video_Seek(a.R(0));
  SetReal(result, 0.0);
}
void F_VideoGetDuration(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, Video_GetDuration()); }
void F_VideoGetPosition(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, Video_GetPosition()); }
void F_VideoGetStatus(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, Video_GetStatus()); }
void F_VideoGetFormat(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, Video_GetFormat()); }
void F_VideoIsLooping(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, Video_IsLooping()); }
void F_VideoGetVolume(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, Video_GetVolume()); }

int32_t Video_FrameSurface() { return g_Frame.surface; }
int32_t Video_FrameBuffer() { return g_Frame.buffer; }
// Resets the size too, so the next video_draw starts from the 1 x 1 surface again.
void Video_FreeFrameState() {
  FreeSurfaceAndBuffer();
  g_Frame = FrameState{};
}
