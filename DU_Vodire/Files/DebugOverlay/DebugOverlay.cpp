// The debug overlay's core: switches, frame begin and end, the platform and
// renderer back ends over the runner's input and vertex batch, the menu bar, the
// frame-timing markers and the font requests.
#include "DU_Vodire/Files/DebugOverlay/DebugOverlay.h"

#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "DU_Vodire/Files/DebugOverlay/DebugFont.h"
#include "DU_Vodire/Files/DebugOverlay/DebugViews.h"
#include "DU_Vodire/Files/DebugOverlay/DebugWindows.h"
#include "DU_Vodire/Files/Function/Function_Debug.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Win32/Clock.h"

const char* g_DebugOverlayIniFile = "imgui.ini";

namespace {

constexpr int32_t kMaxMarkers = 1024;
constexpr int32_t kMaxOpen = 21;

TimingMarker g_Markers[kMaxMarkers];
int32_t g_MarkerCount = 0;
TimingMarker* g_Open[kMaxOpen];
int32_t g_OpenDepth = 0;

bool g_Ready = false;        // Dear ImGui set up
bool g_ImGuiFrame = false;   // its new frame started, not rendered yet
bool g_FrameBegun = false;   // the overlay's frame
uint64_t g_FrameStart = 0;
float g_LastFps = 0;
uint32_t g_Frames = 0;
int32_t g_BatchBase = 0;     // submissions since start-up at the frame begin
int32_t g_FrameBatches = 0;  // submissions of the last frame
uint64_t g_SwapBase = 0;     // texture binds since start-up at the frame begin
int32_t g_FrameSwaps = 0;    // texture binds of the last frame
Texture* g_FontTexture = nullptr;
uint32_t g_FontGeneration = 0;  // counts the font textures made
bool g_WindowsMade = false;
float g_FrameBudget = 66666.664f;  // one fifteenth of a second
// What DebugOverlay_Begin2D replaced, for End2D.
struct Saved2D {
  float world[16], view[16], projection[16];
};
Saved2D g_Saved2D;
std::vector<std::unique_ptr<KVDebugWindowBase>> g_Owned;
std::vector<KVDebugWindowBase*> g_List;

struct GlyphRequest {
  std::string data;
  int32_t pixelSize;
  int32_t set;
};
std::vector<GlyphRequest> g_GlyphRequests;  // newest last

uint64_t Now() { return static_cast<uint64_t>(Clock_NowMicros()); }

DebugOverlayState& State() { return g_DebugOverlay; }
bool Shown() { return (State().windowFlags & kOverlayShown) != 0; }

std::string ReadFile(const char* path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The overlay's own fonts come from the packages the game's fonts come from:
// DejaVu Sans for the Latin, Greek and Cyrillic scripts, merged with Noto Sans
// CJK for Japanese, Chinese and Korean (the common sets).
void AddFonts(ImGuiIO& io) {
  static std::string latin = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  static std::string cjk = ReadFile("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;
  if (latin.empty()) {
    io.Fonts->AddFontDefault();
  } else {
    static ImVector<ImWchar> ranges;
    if (ranges.empty()) {
      ImFontGlyphRangesBuilder b;
      b.AddRanges(io.Fonts->GetGlyphRangesDefault());
      b.AddRanges(io.Fonts->GetGlyphRangesCyrillic());
      static const ImWchar greek[] = {0x0370, 0x03FF, 0};
      b.AddRanges(greek);
      b.BuildRanges(&ranges);
    }
    io.Fonts->AddFontFromMemoryTTF(latin.data(), static_cast<int>(latin.size()), 15.0f, &config, ranges.Data);
  }
  if (!cjk.empty()) {
    static ImVector<ImWchar> ranges;
    if (ranges.empty()) {
      ImFontGlyphRangesBuilder b;
      b.AddRanges(io.Fonts->GetGlyphRangesJapanese());
      b.AddRanges(io.Fonts->GetGlyphRangesChineseSimplifiedCommon());
      b.AddRanges(io.Fonts->GetGlyphRangesKorean());
      b.BuildRanges(&ranges);
    }
    ImFontConfig merge;
    merge.FontDataOwnedByAtlas = false;
    merge.MergeMode = true;
    merge.OversampleH = 1;
    io.Fonts->AddFontFromMemoryTTF(cjk.data(), static_cast<int>(cjk.size()), 15.0f, &merge, ranges.Data);
  }
}

void CreateFontTexture() {
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  TextureInfo info;
  info.width = static_cast<uint32_t>(width);
  info.height = static_cast<uint32_t>(height);
  info.bitsPerPixel = 32;
  g_FontTexture = GR_D3D_CreateTextureFromPixels(pixels, static_cast<uint32_t>(width * height * 4),
                                                 static_cast<uint32_t>(width), static_cast<uint32_t>(height), &info,
                                                 kTexFmtRGBA8);
  io.Fonts->SetTexID(static_cast<ImTextureID>(g_FontTexture));
  ++g_FontGeneration;
}

void SetUpImGui() {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::StyleColorsDark();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = g_DebugOverlayIniFile;
  io.BackendPlatformName = "imgui_impl_KV";
  io.BackendRendererName = "imgui_impl_kv_gfx";
  io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors | ImGuiBackendFlags_RendererHasVtxOffset;
  // This version finds the keys its text editing reads through this map, as
  // places in the key state array: the overlay's own keys.
  const struct {
    ImGuiKey_ key;
    int place;
  } map[] = {{ImGuiKey_Tab, kKeyTab},          {ImGuiKey_LeftArrow, kKeyLeftArrow}, {ImGuiKey_RightArrow, kKeyRightArrow},
             {ImGuiKey_UpArrow, kKeyUpArrow},  {ImGuiKey_DownArrow, kKeyDownArrow}, {ImGuiKey_PageUp, kKeyPageUp},
             {ImGuiKey_PageDown, kKeyPageDown}, {ImGuiKey_Home, kKeyHome},          {ImGuiKey_End, kKeyEnd},
             {ImGuiKey_Insert, kKeyInsert},    {ImGuiKey_Delete, kKeyDelete},       {ImGuiKey_Backspace, kKeyBackspace},
             {ImGuiKey_Space, kKeySpace},      {ImGuiKey_Enter, kKeyEnter},         {ImGuiKey_Escape, kKeyEscape},
             {ImGuiKey_KeyPadEnter, kKeyEnter}, {ImGuiKey_A, kKeyA + 0},            {ImGuiKey_C, kKeyA + 2},
             {ImGuiKey_V, kKeyA + 21},         {ImGuiKey_X, kKeyA + 23},            {ImGuiKey_Y, kKeyA + 24},
             {ImGuiKey_Z, kKeyA + 25}};
  for (const auto& m : map) io.KeyMap[m.key] = m.place;
  AddFonts(io);
  g_Ready = true;
}

void ApplyGlyphRequests() {
  if (g_GlyphRequests.empty()) return;
  ImGuiIO& io = ImGui::GetIO();
  for (auto it = g_GlyphRequests.rbegin(); it != g_GlyphRequests.rend(); ++it) {
    const ImWchar* ranges = io.Fonts->GetGlyphRangesDefault();
    switch (it->set) {
      case 0: {
        static const ImWchar greek[] = {0x0020, 0x00FF, 0x0370, 0x03FF, 0};
        ranges = greek;
        break;
      }
      case 1: ranges = io.Fonts->GetGlyphRangesKorean(); break;
      case 2: ranges = io.Fonts->GetGlyphRangesJapanese(); break;
      case 3: ranges = io.Fonts->GetGlyphRangesChineseFull(); break;
      case 4: ranges = io.Fonts->GetGlyphRangesChineseSimplifiedCommon(); break;
      case 5: ranges = io.Fonts->GetGlyphRangesCyrillic(); break;
      case 6: ranges = io.Fonts->GetGlyphRangesThai(); break;
      case 7: ranges = io.Fonts->GetGlyphRangesVietnamese(); break;
      default: break;
    }
    // The atlas keeps pointing at the data until it is rebuilt: it lives with the fonts.
    static std::vector<std::unique_ptr<std::string>> kept;
    kept.push_back(std::make_unique<std::string>(std::move(it->data)));
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.MergeMode = io.Fonts->Fonts.Size > 0;  // with no font yet there is nothing to merge into
    io.Fonts->AddFontFromMemoryTTF(kept.back()->data(), static_cast<int>(kept.back()->size()),
                                   static_cast<float>(it->pixelSize), &config, ranges);
  }
  g_GlyphRequests.clear();
  io.Fonts->Build();
  if (g_FontTexture != nullptr) {
    GR_D3D_FreeTexture(g_FontTexture);
    g_FontTexture = nullptr;
    io.Fonts->SetTexID(nullptr);
  }
}

void PlatformNewFrame() {
  ImGuiIO& io = ImGui::GetIO();
  const float scale = State().scale > 0 ? State().scale : 1.0f;
  uint32_t width = 0, height = 0;
  GR_D3D_GetBackBufferSize(&width, &height);
  io.DisplaySize = ImVec2(static_cast<float>(width) / scale, static_cast<float>(height) / scale);
  const float delta = static_cast<float>(g_RunPacing.frameDelta) / 1000000.0f;
  io.DeltaTime = delta > 0 ? std::min(delta, 1.0f) : 1.0f / 60.0f;
  io.MousePos = ImVec2(static_cast<float>(g_IOState.frame.mouseX) / scale, static_cast<float>(g_IOState.frame.mouseY) / scale);
  // A press and release between two frames still counts as down for a frame
  // (Dear ImGui 1.86 reads states, not events: a quick click would be lost).
  io.MouseDown[0] = IO_Button_Down(1, 0) || IO_Button_Pressed(1, 0);
  io.MouseDown[1] = IO_Button_Down(2, 0) || IO_Button_Pressed(2, 0);
  io.MouseDown[2] = IO_Button_Down(3, 0) || IO_Button_Pressed(3, 0);
  io.MouseWheelH = IO_GetWheelAmountX(0);
  io.MouseWheel = IO_GetWheelAmountY(0);
  // Every held key at its overlay key's place. The modifiers are taken every
  // frame, not only beside another held key: a modifier let go on its own would
  // otherwise stay down for the library.
  for (bool& down : io.KeysDown) down = false;
  for (int vk = 0; vk < 256; ++vk) {
    const int key = DebugOverlay_MapVirtualKey(vk);
    if (key != kKeyNone && (IO_Key_Down(vk) || IO_Key_Pressed(vk))) io.KeysDown[key] = true;
  }
  io.KeyCtrl = IO_Key_Down(17);
  io.KeyShift = IO_Key_Down(16);
  io.KeyAlt = IO_Key_Down(18);
  io.KeySuper = IO_Key_Down(91) || IO_Key_Down(92);
}

// Colour blends by the source alpha; the target's alpha gains the source's
// coverage (an opaque frame stays opaque). Drawn into a cleared target, the same
// blend leaves colour premultiplied by coverage, which composites over the frame
// with the source factor one as if every command had been drawn there.
void SetUpRenderState(int width, int height) {
  RenderStateManager& rs = g_RenderStateManager;
  rs.SetRenderState(eRS_CullMode, RenderState_Default(eRS_CullMode));
  rs.SetRenderState(eRS_DepthEnable, 0);
  rs.SetRenderState(eRS_DepthWriteEnable, 0);
  rs.SetRenderState(eRS_Lighting, 0);
  rs.SetRenderState(eRS_FogEnable, 0);
  rs.SetRenderState(eRS_AlphaTestEnable, 0);
  rs.SetRenderState(eRS_StencilEnable, 0);
  rs.SetRenderState(eRS_BlendEnable, 1);
  rs.SetRenderState(eRS_SrcBlend, 5);
  rs.SetRenderState(eRS_DestBlend, 6);
  rs.SetRenderState(eRS_SeparateAlphaBlend, 1);
  rs.SetRenderState(eRS_SrcBlendAlpha, 2);
  rs.SetRenderState(eRS_DestBlendAlpha, 6);
  rs.SetRenderState(eRS_ColourWriteMask, 15);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float view[16], projection[16];
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float from[3] = {w / 2, h / 2, -16000.0f}, to[3] = {w / 2, h / 2, 0}, up[3] = {0, 1, 0};
  Matrix_BuildLookAt(view, from, to, up);
  Matrix_BuildOrtho(projection, w, -h, 1.0f, 32000.0f);
  GR_D3D_SetMatrices(identity, view, projection);
}

// A scissor rectangle in framebuffer pixels.
struct Clip {
  uint32_t x, y, width, height;
  bool operator==(const Clip& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
  // Whether a triangle within the box [x0, x1] x [y0, y1] keeps every pixel under
  // this rectangle (a pixel is drawn when its centre lies inside a triangle).
  bool Holds(float x0, float y0, float x1, float y1) const {
    return x0 >= static_cast<float>(x) && y0 >= static_cast<float>(y) && x1 <= static_cast<float>(x + width) &&
           y1 <= static_cast<float>(y + height);
  }
};
constexpr Clip kNoClip{0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0};

// Where a frame's draw data lands: its framebuffer size, and the corner of the
// target in framebuffer pixels (0, 0 for the frame itself; a cached list's box
// for its own target).
struct Placement {
  ImVec2 origin, scale;
  int width, height;
  uint32_t left = 0, top = 0;
};

// A command's clip rectangle in framebuffer pixels; false when it draws nothing.
bool CommandClip(const ImDrawCmd& cmd, const Placement& p, Clip* out) {
  const float x1 = std::max(0.0f, (cmd.ClipRect.x - p.origin.x) * p.scale.x);
  const float y1 = std::max(0.0f, (cmd.ClipRect.y - p.origin.y) * p.scale.y);
  const float x2 = std::min(static_cast<float>(p.width), (cmd.ClipRect.z - p.origin.x) * p.scale.x);
  const float y2 = std::min(static_cast<float>(p.height), (cmd.ClipRect.w - p.origin.y) * p.scale.y);
  if (x1 >= x2 || y1 >= y2 || cmd.ElemCount == 0) return false;
  *out = Clip{static_cast<uint32_t>(x1), static_cast<uint32_t>(y1), static_cast<uint32_t>(x2 - x1),
              static_cast<uint32_t>(y2 - y1)};
  return true;
}

// The list's commands, in their order, in as few batches as keep their pixels:
// a command whose vertices lie inside its clip rectangle is not clipped by it,
// so it joins the batch before it under that batch's rectangle (or under the
// whole target's), and a scissor change, with its submission, is left for the
// commands that the clip really cuts. Positions and rectangles are moved by the
// target's corner (whole numbers: the positions stay exact).
void DrawList(const ImDrawList* list, const Placement& p, const Clip& whole, Clip& current) {
  const ImDrawVert* vertices = list->VtxBuffer.Data;
  const ImDrawIdx* indices = list->IdxBuffer.Data;
  const float left = static_cast<float>(p.left), top = static_cast<float>(p.top);
  for (const ImDrawCmd& cmd : list->CmdBuffer) {
    if (cmd.UserCallback != nullptr) {
      GR_D3D_FlushBatch();
      current = kNoClip;
      if (cmd.UserCallback == ImDrawCallback_ResetRenderState)
        SetUpRenderState(p.width, p.height);
      else
        cmd.UserCallback(list, &cmd);
      continue;
    }
    Clip clip;
    if (!CommandClip(cmd, p, &clip)) continue;
    clip.x -= p.left;
    clip.y -= p.top;
    // Each index plus the command's vertex offset: lists beyond 65535 vertices
    // draw right.
    const ImDrawIdx* idx = indices + cmd.IdxOffset;
    const ImDrawVert* base = vertices + cmd.VtxOffset;
    const unsigned int count = cmd.ElemCount;
    // Under the rectangle in use already the command draws as under its own;
    // otherwise the box of its vertices tells whether its clip cuts it.
    Clip wanted = clip;
    if (!(clip == current)) {
      float bx0 = 3.4e38f, by0 = 3.4e38f, bx1 = -3.4e38f, by1 = -3.4e38f;
      for (unsigned int i = 0; i < count; ++i) {
        const ImVec2 q = base[idx[i]].pos;
        bx0 = std::min(bx0, q.x), by0 = std::min(by0, q.y), bx1 = std::max(bx1, q.x), by1 = std::max(by1, q.y);
      }
      bx0 = (bx0 - p.origin.x) * p.scale.x - left, bx1 = (bx1 - p.origin.x) * p.scale.x - left;
      by0 = (by0 - p.origin.y) * p.scale.y - top, by1 = (by1 - p.origin.y) * p.scale.y - top;
      if (clip.Holds(bx0, by0, bx1, by1))
        wanted = current.width > 0 && current.Holds(bx0, by0, bx1, by1) ? current : whole;
    }
    if (!(wanted == current)) {
      GR_D3D_FlushBatch();
      GR_D3D_SetScissor(wanted.x, wanted.y, wanted.width, wanted.height);
      current = wanted;
    }
    auto* out = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, static_cast<Texture*>(cmd.TextureId),
                                               static_cast<int32_t>(count));
    if (out == nullptr) continue;
    for (unsigned int i = 0; i < count; ++i) {
      const ImDrawVert& v = base[idx[i]];
      out[i] = VertexTex{v.uv.x, v.uv.y, v.col, (v.pos.x - p.origin.x) * p.scale.x - left,
                         (v.pos.y - p.origin.y) * p.scale.y - top, 0.0f};
    }
  }
}

// ---------------------------------------------------------------- list cache
//
// On a software GPU a window's triangles cost the main thread far more than the
// window's own work: a log window of a few hundred lines is ~1,700 triangles a
// frame, and every submission costs as much as a hundred more. A run of lists
// that come back unchanged (same vertices, indices, commands, frame size and
// font), one after the other in the frame's order and big enough together, is
// drawn once into a target of its own and from then on drawn as one quad. The
// target holds colour premultiplied by coverage in half floats, so the composite
// matches the direct drawing to within the framebuffer's rounding. Lists that
// change every frame (the FPS plots) cost a comparison and a copy.

// The command fields that decide pixels (the struct has padding).
struct CommandKey {
  ImVec4 clip;
  ImTextureID texture;
  unsigned int vtxOffset, idxOffset, count;
  bool operator==(const CommandKey& o) const {
    return std::memcmp(&clip, &o.clip, sizeof clip) == 0 && texture == o.texture && vtxOffset == o.vtxOffset &&
           idxOffset == o.idxOffset && count == o.count;
  }
};

// A list as the last frame drew it.
struct KeptList {
  const ImDrawList* list = nullptr;
  std::vector<ImDrawVert> vertices;
  std::vector<ImDrawIdx> indices;
  std::vector<CommandKey> commands;
  Placement placement{};
  uint32_t fontGeneration = 0;
  Clip box{};            // the union of its clip rectangles (empty: it draws nothing)
  uint32_t version = 0;  // counts the changes
  uint32_t seen = 0;     // the last frame it was drawn
};

// A run of unchanged lists drawn into its own target.
struct CachedRun {
  std::vector<const ImDrawList*> lists;
  std::vector<uint32_t> versions;  // of the lists when the target was drawn
  Clip box{};
  Texture* target = nullptr;
  const void* image = nullptr;  // the device image the run was drawn into
  bool drawn = false;
  uint32_t seen = 0;
};

constexpr int kMinCachedIndices = 1200;  // ~400 triangles: below that a quad saves too little
constexpr size_t kMaxKeptLists = 32;
constexpr size_t kMaxCachedRuns = 8;
constexpr uint32_t kCacheKeepFrames = 120;

std::vector<KeptList> g_KeptLists;
std::vector<CachedRun> g_CachedRuns;
std::vector<KeptList*> g_FrameLists;  // per list of the frame: its kept copy when it came back unchanged
uint32_t g_CacheFrame = 0;
int32_t g_CachedDraws = 0;

void FreeRun(CachedRun& r) {
  if (r.target != nullptr && GR_D3D_Device != nullptr) GR_D3D_FreeTexture(r.target);
  r.target = nullptr;
  r.image = nullptr;
  r.drawn = false;
}

void FreeListCache() {
  for (CachedRun& r : g_CachedRuns) FreeRun(r);
  g_CachedRuns.clear();
  g_KeptLists.clear();
}

bool Cacheable(const ImDrawList* list) {
  if (!g_DebugOverlayCacheLists || g_FontTexture == nullptr) return false;
  for (const ImDrawCmd& cmd : list->CmdBuffer)
    if (cmd.UserCallback != nullptr || cmd.TextureId != static_cast<ImTextureID>(g_FontTexture)) return false;
  return true;
}

KeptList& KeptEntry(const ImDrawList* list) {
  for (KeptList& k : g_KeptLists)
    if (k.list == list) return k;
  if (g_KeptLists.size() >= kMaxKeptLists) {
    KeptList& oldest = *std::min_element(g_KeptLists.begin(), g_KeptLists.end(),
                                         [](const KeptList& a, const KeptList& b) { return a.seen < b.seen; });
    oldest.list = list;
    ++oldest.version;
    oldest.vertices.clear();
    oldest.indices.clear();
    oldest.commands.clear();
    return oldest;
  }
  g_KeptLists.reserve(kMaxKeptLists);  // the frame holds pointers to the entries
  g_KeptLists.emplace_back();
  g_KeptLists.back().list = list;
  return g_KeptLists.back();
}

bool SamePlacement(const Placement& a, const Placement& b) {
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.scale.x == b.scale.x && a.scale.y == b.scale.y &&
         a.width == b.width && a.height == b.height;
}

bool Matches(const KeptList& k, const ImDrawList* list, const Placement& p) {
  if (k.fontGeneration != g_FontGeneration || !SamePlacement(k.placement, p)) return false;
  if (k.vertices.size() != static_cast<size_t>(list->VtxBuffer.Size) ||
      k.indices.size() != static_cast<size_t>(list->IdxBuffer.Size) ||
      k.commands.size() != static_cast<size_t>(list->CmdBuffer.Size))
    return false;
  for (int i = 0; i < list->CmdBuffer.Size; ++i) {
    const ImDrawCmd& d = list->CmdBuffer[i];
    if (!(k.commands[i] == CommandKey{d.ClipRect, d.TextureId, d.VtxOffset, d.IdxOffset, d.ElemCount})) return false;
  }
  return std::memcmp(k.vertices.data(), list->VtxBuffer.Data, k.vertices.size() * sizeof(ImDrawVert)) == 0 &&
         std::memcmp(k.indices.data(), list->IdxBuffer.Data, k.indices.size() * sizeof(ImDrawIdx)) == 0;
}

// Keeps the list to compare the next frame's with.
void Store(KeptList& k, const ImDrawList* list, const Placement& p) {
  k.vertices.assign(list->VtxBuffer.Data, list->VtxBuffer.Data + list->VtxBuffer.Size);
  k.indices.assign(list->IdxBuffer.Data, list->IdxBuffer.Data + list->IdxBuffer.Size);
  k.commands.clear();
  uint32_t x0 = 0xFFFFFFFFu, y0 = 0xFFFFFFFFu, x1 = 0, y1 = 0;
  for (const ImDrawCmd& d : list->CmdBuffer) {
    k.commands.push_back(CommandKey{d.ClipRect, d.TextureId, d.VtxOffset, d.IdxOffset, d.ElemCount});
    Clip clip;
    if (!CommandClip(d, p, &clip)) continue;
    x0 = std::min(x0, clip.x), y0 = std::min(y0, clip.y);
    x1 = std::max(x1, clip.x + clip.width), y1 = std::max(y1, clip.y + clip.height);
  }
  k.placement = p;
  k.fontGeneration = g_FontGeneration;
  k.box = x0 < x1 && y0 < y1 ? Clip{x0, y0, x1 - x0, y1 - y0} : Clip{0, 0, 0, 0};
  ++k.version;
}

// The list's kept copy when it came back unchanged since the last frame, else null
// (and the list is kept for the next one).
KeptList* Unchanged(const ImDrawList* list, const Placement& p) {
  if (!Cacheable(list)) return nullptr;
  KeptList& k = KeptEntry(list);
  k.seen = g_CacheFrame;
  if (Matches(k, list, p)) return &k;
  Store(k, list, p);
  return nullptr;
}

const void* DeviceImage(const Texture* t) { return t->device != nullptr ? t->device->texture : nullptr; }

// Draws the run's lists into its target (made or remade at the run's size).
bool DrawIntoTarget(CachedRun& r, ImDrawList* const* lists, const Placement& frame) {
  const Clip box = r.box;
  if (r.target != nullptr && (r.target->width != box.width || r.target->height != box.height)) FreeRun(r);
  if (r.target == nullptr) r.target = GR_D3D_CreateTexture(box.width, box.height, 0, kTexCreateRenderTarget, kTexFmtRGBA16F);
  if (r.target == nullptr) return false;
  GR_D3D_FlushBatch();
  const GR_D3D_Viewport viewport = GR_D3D_GetViewPort();
  if (!GR_D3D_PushRenderTargets()) return false;
  const bool ok = GR_D3D_SetRenderTarget(0, r.target, nullptr);
  if (ok) {
    GR_D3D_SetViewPort(0, 0, box.width, box.height);
    GR_D3D_SetScissor(0, 0, box.width, box.height);
    GR_D3D_Clear(0, 1.0f, 0, kClearColour);
    SetUpRenderState(static_cast<int>(box.width), static_cast<int>(box.height));
    Placement p = frame;
    p.left = box.x;
    p.top = box.y;
    const Clip whole{0, 0, box.width, box.height};
    Clip current = whole;
    for (size_t i = 0; i < r.lists.size(); ++i) DrawList(lists[i], p, whole, current);
    GR_D3D_FlushBatch();
  }
  GR_D3D_PopRenderTargets();
  GR_D3D_SetViewPort(viewport.x, viewport.y, viewport.width, viewport.height);
  SetUpRenderState(frame.width, frame.height);
  r.image = DeviceImage(r.target);
  return ok && r.image != nullptr;
}

// The target's pixels over the frame, texel for pixel.
void Composite(const CachedRun& r) {
  RenderStateManager& rs = g_RenderStateManager;
  GR_D3D_FlushBatch();
  GR_D3D_SetScissor(r.box.x, r.box.y, r.box.width, r.box.height);
  const uint32_t mag = rs.GetSamplerState(0, eSS_MagFilter), min = rs.GetSamplerState(0, eSS_MinFilter);
  rs.SetRenderState(eRS_SrcBlend, 2);
  rs.SetSamplerState(0, eSS_MagFilter, 0);
  rs.SetSamplerState(0, eSS_MinFilter, 0);
  auto* out = GR_D3D_AllocVertsOf<VertexTex>(kPrimTriangleList, r.target, 6);
  if (out != nullptr) {
    const float x0 = static_cast<float>(r.box.x), y0 = static_cast<float>(r.box.y);
    const float x1 = x0 + static_cast<float>(r.box.width), y1 = y0 + static_cast<float>(r.box.height);
    out[0] = VertexTex{0, 0, 0xFFFFFFFFu, x0, y0, 0};
    out[1] = VertexTex{1, 0, 0xFFFFFFFFu, x1, y0, 0};
    out[2] = VertexTex{0, 1, 0xFFFFFFFFu, x0, y1, 0};
    out[3] = VertexTex{1, 0, 0xFFFFFFFFu, x1, y0, 0};
    out[4] = VertexTex{1, 1, 0xFFFFFFFFu, x1, y1, 0};
    out[5] = VertexTex{0, 1, 0xFFFFFFFFu, x0, y1, 0};
  }
  GR_D3D_FlushBatch();
  rs.SetRenderState(eRS_SrcBlend, 5);
  rs.SetSamplerState(0, eSS_MagFilter, mag);
  rs.SetSamplerState(0, eSS_MinFilter, min);
}

CachedRun& RunEntry(ImDrawList* const* lists, size_t count) {
  for (CachedRun& r : g_CachedRuns)
    if (r.lists.size() == count && std::equal(r.lists.begin(), r.lists.end(), lists)) return r;
  CachedRun* r;
  if (g_CachedRuns.size() >= kMaxCachedRuns) {
    r = &*std::min_element(g_CachedRuns.begin(), g_CachedRuns.end(),
                           [](const CachedRun& a, const CachedRun& b) { return a.seen < b.seen; });
    FreeRun(*r);
  } else {
    g_CachedRuns.emplace_back();
    r = &g_CachedRuns.back();
  }
  r->lists.assign(lists, lists + count);
  r->versions.clear();
  r->drawn = false;
  return *r;
}

// True when the run of unchanged lists was drawn from its target.
bool DrawRun(ImDrawList* const* lists, KeptList* const* kept, size_t count, const Placement& p) {
  uint32_t x0 = 0xFFFFFFFFu, y0 = 0xFFFFFFFFu, x1 = 0, y1 = 0;
  for (size_t i = 0; i < count; ++i) {
    const Clip& b = kept[i]->box;
    if (b.width == 0) continue;
    x0 = std::min(x0, b.x), y0 = std::min(y0, b.y);
    x1 = std::max(x1, b.x + b.width), y1 = std::max(y1, b.y + b.height);
  }
  if (x0 >= x1 || y0 >= y1) return false;
  CachedRun& r = RunEntry(lists, count);
  r.seen = g_CacheFrame;
  bool current = r.drawn && r.target != nullptr && DeviceImage(r.target) == r.image && r.versions.size() == count;
  for (size_t i = 0; current && i < count; ++i) current = r.versions[i] == kept[i]->version;
  if (!current) {
    r.box = Clip{x0, y0, x1 - x0, y1 - y0};
    r.drawn = DrawIntoTarget(r, lists, p);
    r.versions.clear();
    for (size_t i = 0; i < count; ++i) r.versions.push_back(kept[i]->version);
  }
  if (!r.drawn) return false;
  Composite(r);
  ++g_CachedDraws;
  return true;
}

// Kept copies and targets not used for a while are given back.
void AgeListCache() {
  for (size_t i = 0; i < g_CachedRuns.size();) {
    if (g_CacheFrame - g_CachedRuns[i].seen > kCacheKeepFrames) {
      FreeRun(g_CachedRuns[i]);
      g_CachedRuns.erase(g_CachedRuns.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  for (size_t i = 0; i < g_KeptLists.size();) {
    if (g_CacheFrame - g_KeptLists[i].seen > kCacheKeepFrames)
      g_KeptLists.erase(g_KeptLists.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
}

}  // namespace

bool g_DebugOverlayCacheLists = true;

// Every list in its order: a run of unchanged lists from its target, the others
// as their commands in joined batches.
void DebugOverlay_RenderDrawData(ImDrawData* data) {
  const ImVec2 sc = data->FramebufferScale;
  const int width = static_cast<int>(data->DisplaySize.x * sc.x), height = static_cast<int>(data->DisplaySize.y * sc.y);
  if (width <= 0 || height <= 0) return;
  GR_D3D_FlushBatch();
  float world[16], view[16], projection[16];
  GR_D3D_GetMatrix(kMatrixWorld, world);
  GR_D3D_GetMatrix(kMatrixView, view);
  GR_D3D_GetMatrix(kMatrixProjection, projection);
  const GR_D3D_Viewport scissor = GR_D3D_GetScissor();
  g_RenderStateManager.PushStates();
  SetUpRenderState(width, height);
  ++g_CacheFrame;
  g_CachedDraws = 0;
  Placement p;
  p.origin = data->DisplayPos;
  p.scale = sc;
  p.width = width;
  p.height = height;
  const int count = std::max(0, data->CmdListsCount);
  g_FrameLists.resize(static_cast<size_t>(count));
  for (int n = 0; n < count; ++n) g_FrameLists[static_cast<size_t>(n)] = Unchanged(data->CmdLists[n], p);
  const Clip whole{0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  Clip current = kNoClip;
  for (int n = 0; n < count;) {
    int end = n, indices = 0;
    while (end < count && g_FrameLists[static_cast<size_t>(end)] != nullptr) indices += data->CmdLists[end++]->IdxBuffer.Size;
    if (end > n && indices >= kMinCachedIndices &&
        DrawRun(data->CmdLists + n, g_FrameLists.data() + n, static_cast<size_t>(end - n), p)) {
      current = kNoClip;
      n = end;
      continue;
    }
    DrawList(data->CmdLists[n], p, whole, current);
    ++n;
  }
  GR_D3D_FlushBatch();
  AgeListCache();
  g_RenderStateManager.PopStates(false);
  GR_D3D_SetMatrices(world, view, projection);
  GR_D3D_SetScissor(scissor.x, scissor.y, scissor.width, scissor.height);
}

int32_t DebugOverlay_CachedDraws() { return g_CachedDraws; }

namespace {

void MakeWindows() {
  g_WindowsMade = true;
  g_Owned.push_back(std::make_unique<KVFPSWindow>());
  g_Owned.push_back(DebugLog_MakeWindow());
  g_Owned.push_back(std::make_unique<KVAudioWindow>());
  g_Owned.push_back(std::make_unique<KVMemoryView>());
  g_Owned.push_back(std::make_unique<KVTextureView>());
  g_Owned.push_back(std::make_unique<KVFlexPanelView>());
  g_Owned.push_back(DebugViews_MakeWindow());
  for (auto& w : g_Owned) g_List.push_back(w.get());
  // From now on every console line reaches the log window.
  g_ConsoleSettings.overlayHook = DebugOverlay_LogSink;
}

void PushMarker(uint32_t colour, const char* label) {
  if (g_MarkerCount >= kMaxMarkers) return;
  TimingMarker& m = g_Markers[g_MarkerCount++];
  m.start = Now();
  m.end = m.start;
  m.colour = colour;
  m.label = label;
  // The open stack keeps its innermost 21: a deeper push is recorded but not
  // closed by a pop (its end stays its start).
  if (g_OpenDepth < kMaxOpen) g_Open[g_OpenDepth++] = &m;
}

void MenuBar() {
  if (!ImGui::BeginMainMenuBar()) return;
  if (ImGui::BeginMenu("Debug")) {
    for (KVDebugWindowBase* w : g_List) ImGui::MenuItem(w->Name().c_str(), nullptr, &w->m_open);
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Views")) {
    DebugViews_Menu();
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("System")) {
    float& scale = State().scale;
    float& alpha = State().alpha;
    if (ImGui::BeginMenu("Scale")) {
      if (ImGui::MenuItem("x0.5", nullptr, scale <= 0.5f)) scale = 0.5f;
      static const char* const kLabels[] = {"x1", "x2", "x3", "x4"};
      for (int s = 1; s <= 4; ++s)
        if (ImGui::MenuItem(kLabels[s - 1], nullptr, scale == static_cast<float>(s))) scale = static_cast<float>(s);
      ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Alpha")) {
      if (ImGui::MenuItem("0.5", nullptr, alpha <= 0.5f)) alpha = 0.5f;
      if (ImGui::MenuItem("0.8", nullptr, alpha == 0.8f)) alpha = 0.8f;
      if (ImGui::MenuItem("1.0", nullptr, alpha == 1.0f)) alpha = 1.0f;
      ImGui::EndMenu();
    }
    ImGui::EndMenu();
  }
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 400);
  ImGui::Text("Korvath v%d.%d.%d.%d", 2024, 11, 0, 227);
  if (g_GameData.HasHeader()) {
    const GameDataHeader& h = g_GameData.Header();
    ImGui::SameLine();
    ImGui::Text(" - v%d.%d.%d.%d %s", h.reserved6[0], h.reserved6[1], h.reserved6[3], h.reserved6[2],
                h.projectName != nullptr ? h.projectName : "");
  }
  ImGui::EndMainMenuBar();
}

}  // namespace

void DebugOverlay_Start(uint32_t windowMask, uint32_t collapsedMask) {
  State().windowFlags = windowMask;
  State().minimisedFlags = collapsedMask;
}

bool DebugOverlay_Ready() { return g_Ready; }

void DebugOverlay_Init() {
  g_FrameBegun = true;
  g_FrameStart = Now();
  g_MarkerCount = 0;
  g_OpenDepth = 0;
  g_BatchBase = g_VertexBatchStats.drawCalls;
  g_SwapBase = GR_D3D_TextureBindCount;
  if (!g_WindowsMade) MakeWindows();
  // The library is set up, and its frames begun, only once the overlay is
  // shown: a game that never shows it pays nothing for it. Hidden, the overlay
  // wants no input either way, and a frame begun while hidden would only wait
  // for the first shown frame's end.
  if (Shown() && !g_Ready) SetUpImGui();
  if (g_Ready && Shown() && !g_ImGuiFrame) {
    ApplyGlyphRequests();
    PlatformNewFrame();
    if (g_FontTexture == nullptr) CreateFontTexture();
    ImGui::NewFrame();
    g_ImGuiFrame = true;
  }
  PushMarker(0xFF000080u, "Total");
}

void DebugOverlay_DrawMenu() {
  if (!g_FrameBegun) DebugOverlay_Init();
  const uint64_t now = Now();
  if (g_OpenDepth > 0) g_Open[g_OpenDepth - 1]->end = now;
  g_OpenDepth = 0;
  const uint64_t duration = g_MarkerCount > 0 ? g_Markers[0].end - g_Markers[0].start : 0;
  g_LastFps = 1000000.0f / static_cast<float>(std::max<uint64_t>(duration, 1));
  g_FrameBatches = g_VertexBatchStats.drawCalls - g_BatchBase;
  g_FrameSwaps = static_cast<int32_t>(GR_D3D_TextureBindCount - g_SwapBase);
  ++g_Frames;
  if (g_Ready && Shown() && g_ImGuiFrame) {
    const float scale = State().scale > 0 ? State().scale : 1.0f;
    ImGui::GetIO().DisplayFramebufferScale = ImVec2(scale, scale);
    for (KVDebugWindowBase* w : g_List) w->ReadOpenState();
    MenuBar();
    for (KVDebugWindowBase* w : g_List) {
      if (!w->m_open) continue;
      w->Prepare();
      w->Draw();
      w->AfterDraw();
    }
    ImGui::Render();
    if (GR_D3D_Device != nullptr) DebugOverlay_RenderDrawData(ImGui::GetDrawData());
    g_ImGuiFrame = false;
    for (KVDebugWindowBase* w : g_List) w->WriteOpenState();
  }
  // Drawn also while the overlay is hidden (texturegroup_set_mode's debug flag
  // sets the bit and the shown bit, but a game may clear the shown bit alone).
  // Set up only when drawn: with nothing to draw the set-up and its undoing would
  // leave every state as it was.
  if ((State().windowFlags & kWindowTextureGroups) != 0 && GR_D3D_Device != nullptr) {
    DebugOverlay_Begin2D();
    TextureGroup_DrawDebugPanel();
    DebugOverlay_End2D();
  }
  g_FrameBegun = false;
}

void DebugOverlay_DisplayInit() {
  g_FrameBudget = 66666.664f;
  g_OpenDepth = 0;
  DebugFont_CreateTexture();
  g_FrameBegun = false;
}

float DebugOverlay_FrameBudget() { return g_FrameBudget; }

void DebugOverlay_Begin2D() {
  GR_D3D_FlushBatch();
  GR_D3D_GetMatrix(kMatrixWorld, g_Saved2D.world);
  GR_D3D_GetMatrix(kMatrixView, g_Saved2D.view);
  GR_D3D_GetMatrix(kMatrixProjection, g_Saved2D.projection);
  g_RenderStateManager.PushStates();
  uint32_t width = 0, height = 0;
  GR_D3D_GetBackBufferSize(&width, &height);
  SetUpRenderState(static_cast<int>(width), static_cast<int>(height));
  GR_D3D_SetTexture(0, DebugFont_Texture());
}

void DebugOverlay_End2D() {
  GR_D3D_FlushBatch();
  GR_D3D_SetTexture(0, nullptr);
  g_RenderStateManager.PopStates(false);
  GR_D3D_SetMatrices(g_Saved2D.world, g_Saved2D.view, g_Saved2D.projection);
}

void DebugOverlay_Shutdown() {
  g_ConsoleSettings.overlayHook = nullptr;
  if (g_Ready) {
    if (g_ImGuiFrame) ImGui::EndFrame();
    ImGui::DestroyContext();
  }
  FreeListCache();
  if (g_FontTexture != nullptr && GR_D3D_Device != nullptr) GR_D3D_FreeTexture(g_FontTexture);
  if (GR_D3D_Device != nullptr) DebugFont_FreeTexture();
  g_FontTexture = nullptr;
  g_Ready = g_ImGuiFrame = g_FrameBegun = false;
  g_List.clear();
  g_Owned.clear();
  g_WindowsMade = false;
  g_GlyphRequests.clear();
  DebugViews_Reset();
}

void DebugOverlay_PushTimingMarker(uint32_t colour, const char* label) {
  if (!g_FrameBegun) DebugOverlay_Init();
  PushMarker(colour, label);
}

void DebugOverlay_PopTimingMarker() {
  if (g_OpenDepth == 0) return;
  g_Open[--g_OpenDepth]->end = Now();
}

int32_t DebugOverlay_MarkerCount() { return g_MarkerCount; }
const TimingMarker* DebugOverlay_Markers() { return g_Markers; }
float DebugOverlay_LastFrameRate() { return g_LastFps; }
uint32_t DebugOverlay_FrameCount() { return g_Frames; }
int32_t DebugOverlay_FrameBatches() { return g_FrameBatches; }
int32_t DebugOverlay_FrameTextureSwaps() { return g_FrameSwaps; }

bool DebugOverlay_WantsKeyboard() { return g_Ready && Shown() && ImGui::GetIO().WantCaptureKeyboard; }
bool DebugOverlay_WantsMouse() { return g_Ready && Shown() && ImGui::GetIO().WantCaptureMouse; }

void DebugOverlay_AddInputChar(uint32_t code) {
  if (g_Ready) ImGui::GetIO().AddInputCharacter(code);
}

int DebugOverlay_MapVirtualKey(int32_t vk) {
  if (vk < 8 || vk > 222) return kKeyNone;
  if (vk >= '0' && vk <= '9') return kKey0 + (vk - '0');
  if (vk >= 'A' && vk <= 'Z') return kKeyA + (vk - 'A');
  if (vk >= 96 && vk <= 105) return kKeyKeypad0 + (vk - 96);
  if (vk >= 112 && vk <= 123) return kKeyF1 + (vk - 112);
  switch (vk) {
    case 8: return kKeyBackspace;
    case 9: return kKeyTab;
    case 13: return kKeyEnter;
    case 19: return kKeyPause;
    case 27: return kKeyEscape;
    case 32: return kKeySpace;
    case 33: return kKeyPageUp;
    case 34: return kKeyPageDown;
    case 35: return kKeyEnd;
    case 36: return kKeyHome;
    case 37: return kKeyLeftArrow;
    case 38: return kKeyUpArrow;
    case 39: return kKeyRightArrow;
    case 40: return kKeyDownArrow;
    case 44: return kKeyPrintScreen;
    case 45: return kKeyInsert;
    case 46: return kKeyDelete;
    case 91: return kKeyLeftSuper;
    case 92: return kKeyRightSuper;
    case 106: return kKeyKeypadMultiply;
    case 107: return kKeyKeypadAdd;
    case 109: return kKeyKeypadSubtract;
    case 110: return kKeyKeypadDecimal;
    case 111: return kKeyKeypadDivide;
    case 160: return kKeyLeftShift;
    case 161: return kKeyRightShift;
    case 162: return kKeyLeftCtrl;
    case 163: return kKeyRightCtrl;
    case 164: return kKeyLeftAlt;
    case 165: return kKeyRightAlt;
    case 186: return kKeySemicolon;
    case 187: return kKeyEqual;
    case 188: return kKeyComma;
    case 189: return kKeyMinus;
    case 190: return kKeyPeriod;
    case 191: return kKeySlash;
    case 192: return kKeyGraveAccent;
    case 219: return kKeyLeftBracket;
    case 220: return kKeyBackslash;
    case 221: return kKeyRightBracket;
    case 222: return kKeyApostrophe;
    default: return kKeyNone;
  }
}

void DebugOverlay_QueueFontGlyphs(std::string data, int32_t pixelSize, int32_t glyphSet) {
  g_GlyphRequests.push_back(GlyphRequest{std::move(data), pixelSize, glyphSet});
}

std::vector<std::string> DebugOverlay_QueuedGlyphData() {
  std::vector<std::string> out;
  for (const GlyphRequest& r : g_GlyphRequests) out.push_back(r.data);
  return out;
}

std::vector<KVDebugWindowBase*>& DebugOverlay_Windows() { return g_List; }

KVDebugWindowBase* DebugOverlay_FindWindow(uint32_t bit) {
  for (KVDebugWindowBase* w : g_List)
    if (w->Bit() == bit) return w;
  return nullptr;
}
