// The surface built-ins: creating, freeing, resizing and asking about surfaces,
// switching render targets, reading pixels, copying, saving as PNG, and drawing
// surfaces. A surface argument is a surface reference or a plain number; its
// existence is tested here, so a bad id is a script error, never a crash.
#include <cstring>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_PaddedArgs.h"
#include "DU_Vodire/Files/Debug/Debug_Messages.h"
#include "DU_Vodire/Files/Function/Function_Graphics.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_RoomDraw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_ReadBack.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/BuiltinVars_Common.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

constexpr uint32_t kRefSurface = 0x08000004u;
constexpr const char* kNoSurface = "Trying to use non-existing surface.";

void Number(RValue& result, double d) {
  RValue_Free(&result);
  RValue_FromReal(&result, d);
}

void SurfaceRef(RValue& result, int32_t id) {
  RValue_Free(&result);
  builtinvars::SetRef(&result, kRefSurface, id);
}

int32_t SurfaceArg(PaddedArgs& a, int i) {
  return static_cast<int32_t>(ZRGetRefChecked(a.v(), i, kRefSurface, nullptr, false, false));
}

// The surface of argument i; false (after the error) when it has none.
bool ExistingSurface(PaddedArgs& a, int i, int32_t* id) {
  *id = SurfaceArg(a, i);
  if (GR_Surface_Exists(*id)) return true;
  ZRError("%s", kNoSurface);
  return false;
}

Texture* ColourTexture(int32_t id) { return GR_Texture_GetHandle(GR_Surface_GetTexture(id)); }

void F_SurfaceCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 2);
  const int32_t w = a.I(0), h = a.I(1);
  SurfaceRef(result, -1);
  if (w < 1 || h < 1) {
    ZRError("Can't create a surface with either a width or height with a value less than or equal to zero");
    return;
  }
  uint32_t format = 6;
  if (argc >= 3) {
    format = static_cast<uint32_t>(a.I(2));
    if (!GR_Surface_IsValidFormat(format)) {
      ZRError("Surface can't be created with format %d\n", static_cast<int32_t>(format));
      return;
    }
    if (!GR_Surface_FormatIsSupported(format)) {
      ZRError("Platform doesn't support surface created with format %d\n", static_cast<int32_t>(format));
      return;
    }
  }
  const int32_t id = GR_Surface_Create(w, h, -1, format);
  SurfaceRef(result, id);
  if (BuiltinGameInfo_DebuggerMessagesOn()) Debug_AddMessage(kDebugMsgGraphics, "Create %ix%i surface (id %i)", w, h, id);
}

void F_SurfaceCreateExt(RValue&, CInstance*, CInstance*, int, RValue*) { ZRError("surface_create_ext() not supported"); }

void F_SurfaceFormatIsSupported(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  const uint32_t format = static_cast<uint32_t>(a.I(0));
  Number(result, GR_Surface_IsValidFormat(format) && GR_Surface_FormatIsSupported(format) ? 1 : 0);
}

void F_SurfaceGetFormat(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  const int32_t id = SurfaceArg(a, 0);
  Number(result, GR_Surface_Exists(id) ? GR_Surface_GetFormat(id) : 0);
}

void F_SurfaceResize(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 3);
  const int32_t id = SurfaceArg(a, 0), w = a.I(1), h = a.I(2);
  if (w < 1 || w > 8192 || h < 1 || h > 8192) {
    ZRError("Invalid surface dimensions");
    return;
  }
  if (id == g_ApplicationSurface && id != kApplicationSurfaceNone) {
    g_RoomDraw.resizeWidth = w;
    g_RoomDraw.resizeHeight = h;
    g_RoomDraw.resizePending = true;
    Number(result, 1);
    return;
  }
  if (!GR_Surface_Exists(id)) {
    ZRError("Surface does not exist");
    return;
  }
  if (!GR_Surface_Resize(id, w, h)) return;
  Number(result, 1);
  if (BuiltinGameInfo_DebuggerMessagesOn()) Debug_AddMessage(kDebugMsgGraphics, "Resize surface to %ix%i (id %i)", w, h, id);
}

void F_SurfaceFree(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  const int32_t id = SurfaceArg(a, 0);
  if (id < 0) return;
  if (GR_Surface_IsInTargetStack(id)) {
    ZRError("Surface in use via surface_set_target(). It can not be freed until it has been removed from the surface "
            "stack.");
    return;
  }
  GR_Surface_Free(id, false);
  if (BuiltinGameInfo_DebuggerMessagesOn()) Debug_AddMessage(kDebugMsgGraphics, "Free surface (id %i)", id);
}

void F_SurfaceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  Number(result, GR_Surface_Exists(SurfaceArg(a, 0)) ? 1 : 0);
}

void F_SurfaceGetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  Number(result, GR_Surface_GetWidth(SurfaceArg(a, 0)));
}

void F_SurfaceGetHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  Number(result, GR_Surface_GetHeight(SurfaceArg(a, 0)));
}

void Int64(RValue& result, int64_t v) {
  RValue_Free(&result);
  result.v64 = v;
  result.flags = 0;
  result.kind = VALUE_INT64;
}

void F_SurfaceGetTexture(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  const int32_t id = SurfaceArg(a, 0);
  Int64(result, GR_Surface_Exists(id) ? GR_Surface_GetTexture(id) : -1);
}

void F_SurfaceGetTextureDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  const int32_t id = SurfaceArg(a, 0);
  Int64(result, GR_Surface_Exists(id) ? GR_Surface_GetDepthTexture(id) : -1);
}

void F_SurfaceGetTarget(RValue& result, CInstance*, CInstance*, int, RValue*) { Number(result, GR_Surface_GetTarget()); }
void F_SurfaceGetTargetDepth(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Number(result, GR_Surface_GetTargetDepth());
}
void F_SurfaceGetTargetExt(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  const int32_t stage = a.I(0);
  Number(result, stage >= 0 && stage <= 3 ? GR_Surface_GetTargetExt(stage) : -1);
}

void F_SurfaceSetTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  const int32_t id = SurfaceArg(a, 0);
  int32_t depth = id;
  if (argc >= 2) {
    depth = SurfaceArg(a, 1);
    if (depth == -1) depth = id;
  }
  Number(result, GR_Surface_SetTarget(0, id, depth) ? 1 : 0);
}

void F_SurfaceSetTargetExt(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 2);
  const int32_t stage = a.I(0), id = SurfaceArg(a, 1);
  Number(result, GR_Surface_SetTarget(stage, id, -1) ? 1 : 0);
}

void F_SurfaceResetTarget(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Number(result, GR_Surface_ResetTarget() ? 1 : 0);
}

void F_SurfaceDepthDisable(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  g_SurfaceDepthEnabled = !a.B(0);
}

void F_SurfaceGetDepthDisable(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Number(result, g_SurfaceDepthEnabled ? 0 : 1);
}

void F_SurfaceHasDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  const int32_t id = SurfaceArg(a, 0);
  if (!GR_Surface_Exists(id)) {
    ZRError("surface_has_depth() - surface does not exist!");
    return;
  }
  RValue_Free(&result);
  RValue_FromBool(&result, GR_Surface_HasDepth(id) ? 1 : 0);
}

// ---------------------------------------------------------------- pixels, copies, files

void F_SurfaceGetpixelExt(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 3);
  Number(result, 0);
  int32_t id;
  if (!ExistingSurface(a, 0, &id)) return;
  const int32_t x = a.I(1), y = a.I(2);
  Texture* t = ColourTexture(id);
  uint8_t* pixel = t != nullptr ? GR_D3D_ReadTexturePixels(t, x, y, 1, 1) : nullptr;
  if (pixel == nullptr) return;
  const uint32_t format = GR_Surface_GetFormat(id);
  const int32_t done = Pixel_ToValue(&result, pixel, format);
  MemoryManager::Free(pixel);
  if (done == -1)
    ZRError("F_SurfaceGetPixelExt trying to get pixel from surface with unsupported format %s",
            GR_Surface_FormatName(format));
}

void F_SurfaceGetpixel(RValue& result, CInstance* self, CInstance* other, int argc, RValue* argv) {
  F_SurfaceGetpixelExt(result, self, other, argc, argv);
  if (RValue_Kind(result) == VALUE_REAL)
    result.val = static_cast<double>(static_cast<uint32_t>(static_cast<int64_t>(result.val)) & 0xFFFFFFu);
  else if (RValue_Kind(result) == VALUE_ARRAY && result.pRefArray != nullptr && result.pRefArray->length > 3)
    result.pRefArray->length = 3;
}

// Draws the source rectangle into the destination at (x, y) with blending and
// depth testing off, so the pixels arrive unchanged.
void CopyPart(int32_t dest, float x, float y, int32_t source, float left, float top, float width, float height) {
  GR_Surface_SetTarget(0, dest, -1);
  g_RenderStateManager.PushStates();
  g_RenderStateManager.SetRenderState(eRS_BlendEnable, 0);
  g_RenderStateManager.SetRenderState(eRS_DepthEnable, 0);
  GR_Surface_DrawPart(source, left, top, width, height, x, y, 1.0f, 1.0f, 0xFFFFFF, 1.0f);
  g_RenderStateManager.PopStates(true);
  GR_Surface_ResetTarget();
}

void F_SurfaceCopy(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 4);
  const int32_t dest = SurfaceArg(a, 0);
  const float x = a.F(1), y = a.F(2);
  const int32_t source = SurfaceArg(a, 3);
  if (!GR_Surface_Exists(dest) || !GR_Surface_Exists(source)) {
    ZRError("%s", kNoSurface);
    return;
  }
  CopyPart(dest, x, y, source, 0, 0, static_cast<float>(GR_Surface_GetWidth(source)),
           static_cast<float>(GR_Surface_GetHeight(source)));
}

void F_SurfaceCopyPart(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 8);
  const int32_t dest = SurfaceArg(a, 0);
  const float x = a.F(1), y = a.F(2);
  const int32_t source = SurfaceArg(a, 3);
  const float xs = a.F(4), ys = a.F(5), ws = a.F(6), hs = a.F(7);
  if (!GR_Surface_Exists(dest) || !GR_Surface_Exists(source)) {
    ZRError("%s", kNoSurface);
    return;
  }
  CopyPart(dest, x, y, source, xs, ys, ws, hs);
}

void SaveRect(const char* builtin, int32_t id, const char* file, int32_t x, int32_t y, int32_t w, int32_t h) {
  const uint32_t format = GR_Surface_GetFormat(id);
  if (format != 6) {
    ZRError("%s: surface format is %s but must be %s", builtin, GR_Surface_FormatName(format), "surface_rgba8unorm");
    return;
  }
  Texture* t = ColourTexture(id);
  if (t == nullptr || file == nullptr || w < 1 || h < 1) return;
  uint8_t* pixels = GR_D3D_ReadTexturePixels(t, x, y, w, h);
  if (pixels == nullptr) return;
  write_png_file(file, pixels, w, h);
  MemoryManager::Free(pixels);
}

void F_SurfaceSave(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 2);
  int32_t id;
  if (!ExistingSurface(a, 0, &id)) return;
  const char* file = a.S(1);
  SaveRect("F_SurfaceSave", id, file, 0, 0, GR_Surface_GetWidth(id), GR_Surface_GetHeight(id));
}

void F_SurfaceSavePart(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 6);
  const int32_t id = SurfaceArg(a, 0);
  const char* file = a.S(1);
  const int32_t x = a.I(2), y = a.I(3), w = a.I(4), h = a.I(5);
  if (!GR_Surface_Exists(id)) {
    ZRError("%s", kNoSurface);
    return;
  }
  SaveRect("F_SurfaceSavePart", id, file, x, y, w, h);
}

// ---------------------------------------------------------------- drawing surfaces

#define SURFACE_DRAW(name, need)                                                  \
  void name(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {            \
    PaddedArgs a(argv, argc, need);                                              \
    const int32_t id = SurfaceArg(a, 0);

// Reads every argument before the surface is tested, like the draw routines' callers.
SURFACE_DRAW(F_DrawSurface, 3)
  const float x = a.F(1), y = a.F(2);
  if (!GR_Surface_Exists(id)) return ZRError("%s", kNoSurface);
  GR_Surface_Draw(id, x, y);
}
SURFACE_DRAW(F_DrawSurfaceExt, 8)
  const float x = a.F(1), y = a.F(2), xs = a.F(3), ys = a.F(4), angle = a.F(5);
  const uint32_t colour = a.C(6);
  const float alpha = a.F(7);
  if (!GR_Surface_Exists(id)) return ZRError("%s", kNoSurface);
  GR_Surface_DrawExt(id, x, y, xs, ys, angle, colour, alpha);
}
SURFACE_DRAW(F_DrawSurfaceStretched, 5)
  const float x = a.F(1), y = a.F(2), w = a.F(3), h = a.F(4);
  if (!GR_Surface_Exists(id)) return ZRError("%s", kNoSurface);
  GR_Surface_DrawStretched(id, x, y, w, h, 0xFFFFFF, GR_Draw_GetAlpha());
}
SURFACE_DRAW(F_DrawSurfaceStretchedExt, 7)
  const float x = a.F(1), y = a.F(2), w = a.F(3), h = a.F(4);
  const uint32_t colour = a.C(5);
  const float alpha = a.F(6);
  if (!GR_Surface_Exists(id)) return ZRError("%s", kNoSurface);
  GR_Surface_DrawStretched(id, x, y, w, h, colour, alpha);
}
SURFACE_DRAW(F_DrawSurfacePart, 7)
  const float l = a.F(1), t = a.F(2), w = a.F(3), h = a.F(4), x = a.F(5), y = a.F(6);
  if (!GR_Surface_DrawPart(id, l, t, w, h, x, y, 1, 1, 0xFFFFFF, GR_Draw_GetAlpha())) ZRError("%s", kNoSurface);
}
SURFACE_DRAW(F_DrawSurfacePartExt, 11)
  const float l = a.F(1), t = a.F(2), w = a.F(3), h = a.F(4), x = a.F(5), y = a.F(6), xs = a.F(7), ys = a.F(8);
  const uint32_t colour = a.C(9);
  const float alpha = a.F(10);
  if (!GR_Surface_DrawPart(id, l, t, w, h, x, y, xs, ys, colour, alpha)) ZRError("%s", kNoSurface);
}
SURFACE_DRAW(F_DrawSurfaceGeneral, 15)
  float f[9];
  for (int i = 0; i < 9; ++i) f[i] = a.F(1 + i);
  const uint32_t c1 = a.C(10), c2 = a.C(11), c3 = a.C(12), c4 = a.C(13);
  const float alpha = a.F(14);
  if (!GR_Surface_Exists(id)) return ZRError("%s", kNoSurface);
  GR_Surface_DrawGeneral(id, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], c1, c2, c3, c4, alpha);
}
void DrawTiled(int32_t id, float x, float y, float xs, float ys, uint32_t colour, float alpha) {
  if (!GR_Surface_Exists(id)) return ZRError("%s", kNoSurface);
  if (g_RunRoom == nullptr) return;
  GR_Surface_DrawTiled(id, x, y, xs, ys, true, true, 0, 0, static_cast<float>(g_RunRoom->m_width),
                       static_cast<float>(g_RunRoom->m_height), colour, alpha);
}
SURFACE_DRAW(F_DrawSurfaceTiled, 3)
  const float x = a.F(1), y = a.F(2);
  DrawTiled(id, x, y, 1, 1, 0xFFFFFF, GR_Draw_GetAlpha());
}
SURFACE_DRAW(F_DrawSurfaceTiledExt, 7)
  const float x = a.F(1), y = a.F(2), xs = a.F(3), ys = a.F(4);
  const uint32_t colour = a.C(5);
  const float alpha = a.F(6);
  DrawTiled(id, x, y, xs, ys, colour, alpha);
}

#undef SURFACE_DRAW

}  // namespace

const BuiltinFunction kGraphicsSurfaceBuiltins[] = {
    {"surface_create", F_SurfaceCreate, -1},
    {"surface_create_ext", F_SurfaceCreateExt, 3},
    {"surface_format_is_supported", F_SurfaceFormatIsSupported, 1},
    {"surface_get_format", F_SurfaceGetFormat, 1},
    {"surface_resize", F_SurfaceResize, 3},
    {"surface_free", F_SurfaceFree, 1},
    {"surface_exists", F_SurfaceExists, 1},
    {"surface_get_width", F_SurfaceGetWidth, 1},
    {"surface_get_height", F_SurfaceGetHeight, 1},
    {"surface_get_texture", F_SurfaceGetTexture, 1},
    {"surface_get_texture_depth", F_SurfaceGetTextureDepth, 1},
    {"surface_get_target", F_SurfaceGetTarget, 0},
    {"surface_get_target_depth", F_SurfaceGetTargetDepth, 0},
    {"surface_set_target", F_SurfaceSetTarget, -1},
    {"surface_get_target_ext", F_SurfaceGetTargetExt, 1},
    {"surface_set_target_ext", F_SurfaceSetTargetExt, 2},
    {"surface_reset_target", F_SurfaceResetTarget, 0},
    {"surface_depth_disable", F_SurfaceDepthDisable, 1},
    {"surface_get_depth_disable", F_SurfaceGetDepthDisable, 0},
    {"surface_has_depth", F_SurfaceHasDepth, 1},
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
    {"surface_save", F_SurfaceSave, 2},
    {"surface_save_part", F_SurfaceSavePart, 6},
    {"surface_getpixel", F_SurfaceGetpixel, 3},
    {"surface_getpixel_ext", F_SurfaceGetpixelExt, 3},
    {"surface_copy", F_SurfaceCopy, 4},
    {"surface_copy_part", F_SurfaceCopyPart, 8},
};
const int32_t kGraphicsSurfaceBuiltinCount =
    static_cast<int32_t>(sizeof kGraphicsSurfaceBuiltins / sizeof kGraphicsSurfaceBuiltins[0]);
