// A room drawn by the room draw pass into a real window and saved as a PNG, for a
// person to look at: `xvfb-run -a build/<dir>/bin/roomdraw_screenshot out.png`.
// The room (320x180 application surface in a 320x240 window, letterboxed) has a
// view showing half the room at twice the size, a plain-colour background, a
// tilemap with mirrored and turned tiles, sprite elements at angles and scales,
// instances drawn by default, a layer through a tint filter, wrapped text cut at
// its frame, and a Draw GUI event that frames the window.
#include <SDL.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Background/Background_Class.h"
#include "DU_Vodire/Files/Background/Background_Main.h"
#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Graphics/Graphics_Bitmap32.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_RoomDraw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/demo/renderer_window.h"
#include "drivers/gpu/demo/screenshot_window.h"
#include "drivers/gpu/gpu.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Shader/EffectsManager.h"
#include "tools/gamedata/BackgroundWriter.h"
#include "tools/gamedata/FxFilters.h"
#include "tools/gamedata/RoomWriter.h"

namespace {

constexpr int32_t kW = 320, kH = 240;

// Outlines the GUI area two pixels in from each edge: in 320x180 the last pixel is (319, 179), so
// the far corner is (317, 177). Colours in this program have red in the lowest byte, which makes
// 0x00FFFF yellow.
void DrawGUI(CInstance*, CInstance*) {
  GR_Draw_SetColor(0x00FFFF);
  GR_Draw_Rectangle(2, 2, 317, 177, true);
}
const std::array<CompiledScriptEntry, 1> kScripts = {
    CompiledScriptEntry{"kvl_Object_thing_Draw_64", reinterpret_cast<void*>(&DrawGUI), nullptr}};

// Makes a square sprite of two colours side by side, so that turning and mirroring can be seen.
// The origin is the centre, 4 for a size of 8, which makes angles and scales work about the
// middle. Full alpha is added to both colours, so callers pass colour alone.
int32_t MakeSprite(uint32_t left, uint32_t right, int32_t size) {
  CBitmap32 bmp(size, size, 0);
  int32_t bytes = 0;
  uint32_t* px = bmp.GetData(&bytes);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) px[y * size + x] = (x < size / 2 ? left : right) | 0xFF000000u;
  auto* sprite = new CSprite();
  sprite->pages = {GR_Texture_CreateFromBitmap32(&bmp)};
  sprite->frameCount = 1;
  sprite->width = sprite->height = size;
  sprite->xorigin = sprite->yorigin = size / 2;
  sprite->ComputeCullRadius();
  return Sprite_Add(sprite, "spr");
}

// Builds everything the frames need and returns false at the first step that fails. The caller
// owns the two data images, which stay alive in main while the frames are drawn.
bool BuildRoom(std::unique_ptr<GameData>* roomData, std::unique_ptr<GameData>* tileData) {
  g_CompiledScripts = kScripts.data();
  g_CompiledScriptCount = 1;
  const int32_t spr = MakeSprite(0x00FFFF, 0xFF8000, 8);
  CObject* o = Object_AddForTest(0, "thing", -1);
  o->spriteIndex = spr;
  Object_AddEventForTest(o, 8, 64, 0);
  Object_ResolveHierarchy();
  ObjectLists_Build();
  zrpack::RoomDesc room;
  room.name = "room";
  room.width = 320;
  room.height = 180;
  for (int i = 0; i < 5; ++i) {
    zrpack::RoomInstanceDesc r;
    r.objectIndex = 0;
    r.id = 100001 + i;
    r.x = 20 + i * 14;
    // Five instances at x 20, 34, 48, 62 and 76, all inside the 160 by 90 part of the room that
    // the view shows.
    r.y = 70;
    room.instances.push_back(r);
  }
  zrpack::GameDataWriter w;
  // The same version number is passed to Room_ReadChunk below, as the chunk must be read by the
  // layout it was written in.
  w.SetVersion(15);
  zrpack::AddRooms(w, {room});
  *roomData = std::make_unique<GameData>();
  (*roomData)->SetImage(w.Build());
  std::string error;
  if (!(*roomData)->PrePass() || !(*roomData)->LoadGameData() ||
      !Room_ReadChunk(*(*roomData)->KeptChunk(GameData_Tag("ROOM")), 15, &error))
    return false;
  Room_ReadOrder({0});
  // A tile set of four 8x8 tiles: empty, red, green, blue, each with a white corner.
  zrpack::BackgroundDesc desc;
  desc.name = "ts";
  desc.tileWidth = desc.tileHeight = 8;
  desc.tileColumns = desc.tileCount = 4;
  zrpack::GameDataWriter tw;
  zrpack::AddBackgrounds(tw, {desc});
  *tileData = std::make_unique<GameData>();
  (*tileData)->SetImage(tw.Build());
  if (!(*tileData)->PrePass() || !(*tileData)->LoadGameData() ||
      !Background_ReadChunk(*(*tileData)->KeptChunk(GameData_Tag("BGND")), &error))
    return false;
  CBitmap32 image(32, 8, 0);
  int32_t bytes = 0;
  uint32_t* px = image.GetData(&bytes);
  const uint32_t colours[4] = {0, 0x0000FF, 0x00FF00, 0xFF0000};
  // Starts at tile 1, so tile 0 keeps the bitmap's clear pixels and counts as the empty tile. The
  // white 2x2 corner shows which way a mirrored or turned tile faces.
  for (int t = 1; t < 4; ++t)
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) px[y * 32 + t * 8 + x] = ((x < 2 && y < 2) ? 0xFFFFFF : colours[t]) | 0xFF000000u;
  CBackground* b = Background_Find(0);
  // The tile set gets a texture made here in place of a packed page, so its size is set by hand:
  // four tiles of 8 in a row are 32 by 8.
  b->pageEntry = nullptr;
  b->width = 32;
  b->height = 8;
  b->textureIndex = GR_Texture_CreateFromBitmap32(&image);

  g_RunState.running = true;
  g_RunState.roomCode = kRoomCodeNone;
  Run_InitGame();
  // The running room is read after Run_InitGame, and the views and layers below are added to that
  // running room.
  CRoom* r = g_RunRoom;
  r->m_showColour = true;
  r->m_colour = 0x302010;
  r->m_enableViews = true;
  RoomView* view = r->m_views[0];
  view->m_visible = true;
  view->m_viewX = 0;
  view->m_viewY = 0;
  // 160x90 of the room fills a 320x180 port, a factor of 2: room point (80, 45) lands at (160, 90)
  // on the application surface. The camera is made from the view below, after these values are in.
  view->m_viewWidth = 160;
  view->m_viewHeight = 90;
  view->m_portX = view->m_portY = 0;
  view->m_portWidth = 320;
  view->m_portHeight = 180;
  view->m_cameraId = g_CM.CreateCameraForView(view)->GetID();
  g_RoomDraw.drawWidth = g_RoomDraw.rememberedWidth = 320;
  // At 320x180 the surface fills the 320 wide window at scale 1 and leaves 240 - 180 = 60 rows,
  // which letterboxing splits into 30 above and 30 below.
  g_RoomDraw.drawHeight = g_RoomDraw.rememberedHeight = 180;
  g_RoomDraw.keepAspect = true;
  g_RoomDraw.windowColour = 0x000000;
  r->m_clearDisplayBuffer = true;

  CLayer* back = Layer_Create(r, 300, "back");
  auto* bg = static_cast<CLayerBackgroundElement*>(Layer_NewElement(kLayerElementBackground));
  bg->m_settings = new BackgroundSettings();
  bg->m_settings->visible = true;
  // No sprite: the element then shows as a plain fill in the blend colour.
  bg->m_settings->spriteIndex = -1;
  bg->m_settings->blend = 0x503018;
  bg->m_settings->alpha = 1.0f;
  Layer_AddElement(r, back, bg, true);
  CLayer* tiles = Layer_Create(r, 200, "tiles");
  auto* tm = static_cast<CLayerTilemapElement*>(Layer_NewElement(kLayerElementTilemap));
  tm->m_tileset = 0;
  tm->m_x = 8;
  tm->m_y = 8;
  Layer_AddElement(r, tiles, tm, true);
  Tilemap_Resize(tm, 16, 6);
  // The cell pointer is fetched after the resize, which sets up the 16 * 6 = 96 cells written
  // below.
  uint32_t* cells = Tilemap_Cells(tm);
  // The low bits choose the tile, and bits 28 and 30 are the mirrored and turned flags. The
  // different divisors mix the cases: cell 31 has 31 % 4 = 3, 31 % 5 = 1 and 31 % 7 = 3, so it is
  // a blue tile with both flags.
  for (int i = 0; i < 16 * 6; ++i)
    cells[i] = static_cast<uint32_t>(i % 4) | (i % 5 == 1 ? 1u << 28 : 0) | (i % 7 == 3 ? 1u << 30 : 0);
  CLayer* front = Layer_Create(r, 100, "front");
  const int32_t big = MakeSprite(0x00FFFF, 0xFF00FF, 16);
  for (int k = 0; k < 4; ++k) {
    auto* s = static_cast<CLayerSpriteElement*>(Layer_NewElement(kLayerElementSprite));
    s->m_spriteIndex = big;
    s->m_x = 100 + k * 16;
    s->m_y = 70;
    // The four sprites stand at 0, 30, 60 and 90 degrees with scales 0.5, 0.75, 1 and 1.25, so the
    // 16 pixel sprite measures 8, 12, 16 and 20.
    s->m_angle = 30.0f * k;
    s->m_xscale = 0.5f + 0.25f * k;
    s->m_yscale = 0.5f + 0.25f * k;
    s->m_blend = 0xFFFFFF;
    Layer_AddElement(r, front, s, true);
  }
  // Wrapped text in a frame too small for it: cut at the frame.
  auto* text = static_cast<CLayerTextElement*>(Layer_NewElement(kLayerElementText));
  // Static because the element keeps a pointer to the characters, and it is drawn after this
  // function has returned.
  static char framed[] = "Framed text, cut at the frame's edge";
  text->m_text = framed;
  text->m_x = 88;
  text->m_y = 48;
  text->m_blend = 0xFFFFFF;
  text->m_wrap = true;
  text->m_frameWidth = 64;
  text->m_frameHeight = 18;
  Layer_AddElement(r, front, text, true);
  // A layer drawn through our tint filter: its white sprites come out orange.
  static std::unique_ptr<GameData> filters;
  {
    zrpack::FxDefinitionDesc definition;
    zrpack::ShaderDesc shader;
    if (!zrpack::FxFilter_Make("_filter_tint", &definition, &shader)) return false;
    zrpack::GameDataWriter w;
    w.SetVersion(15);
    zrpack::AddShaders(w, {shader});
    zrpack::AddFxDefinitions(w, {definition});
    filters = std::make_unique<GameData>();
    filters->SetImage(w.Build());
    // The shader reader has to be in place before the data is loaded, and the shaders are prepared
    // before the filter definitions that use them are read.
    Shader_InstallReader(*filters);
    std::string error;
    if (!filters->PrePass() || !filters->LoadGameData()) return false;
    GR_Shader_PrepareAll();
    const GameDataChunk* feds = filters->KeptChunk(GameData_Tag("FEDS"));
    if (feds == nullptr || !g_EffectsManager.LoadDefinitions(*feds, &error)) return false;
  }
  CLayer* tinted = Layer_Create(r, 90, "tinted");
  const int32_t white = MakeSprite(0xFFFFFF, 0xFFFFFF, 12);
  for (int k = 0; k < 3; ++k) {
    auto* s = static_cast<CLayerSpriteElement*>(Layer_NewElement(kLayerElementSprite));
    s->m_spriteIndex = white;
    s->m_x = 40 + k * 16;
    s->m_y = 40;
    s->m_blend = 0xFFFFFF;
    Layer_AddElement(r, tinted, s, true);
  }
  EffectInstance* fx = g_EffectsManager.CreateEffectInstance("_filter_tint");
  if (fx == nullptr) return false;
  // White sprites multiplied by this tint come out with full red, half green and no blue.
  const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  g_EffectsManager.SetParameterValues(fx, "g_TintCol", kFXParamFloat, 4, orange);
  const int32_t single = 1;
  // Keeps the filter to this layer's own drawing, so the layers behind it keep their colours.
  g_EffectsManager.SetParameterValues(fx, "kvAffectsSingleLayerOnly", kFXParamInt, 1, &single);
  RValue v;
  RValue_FromObject(&v, fx);
  Layer_SetEffect(tinted, &v);
  r->AddEffectLayer(tinted->m_id);
  return true;
}

}  // namespace

// Returns 0 when the picture was saved with its bars, 1 when it was saved but the bars are
// missing, and 2 when the window, the room or the picture failed.
int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "/tmp/roomdraw_screenshot.png";
  SDL_Window* window = renderer_demo::OpenRendererWindow("Spindrel room draw", kW, kH);
  if (window == nullptr) return 2;
  Image_InstallDecoders();  // the built-in font's page is an encoded image
  std::unique_ptr<GameData> roomData, tileData;
  if (!BuildRoom(&roomData, &tileData)) {
    std::fprintf(stderr, "the room could not be built\n");
    return 2;
  }
  // Three whole frames are run, each with DrawRoom between Start_Frame and End_Frame; the picture
  // is taken from what the window shows after the last.
  for (int frame = 0; frame < 3; ++frame) {
    g_RenderStateManager.ForceApplyAll();
    Start_Frame();
    DrawRoom();
    End_Frame(true);
  }
  std::vector<uint8_t> shown;
  if (!renderer_demo::SaveShownWindow(window, kW, kH, out, &shown)) return 2;
  // The letterbox bars (rows 0-29 and 210-239) are the window colour, the room shows between them.
  const auto at = [&](int x, int y) { return shown[(size_t(y) * kW + x) * 4 + 0] | shown[(size_t(y) * kW + x) * 4 + 1] << 8 | shown[(size_t(y) * kW + x) * 4 + 2] << 16; };
  // Rows 5 and 234 lie in the upper and lower bar, and the window colour is black, so they must
  // read 0. Pixel (160, 120) is surface row 90 and so room point (80, 45), where a red tile lies
  // over the coloured background, so it cannot be 0 when the room was drawn.
  const bool bars = at(160, 5) == 0 && at(160, 234) == 0 && at(160, 120) != 0;
  std::printf("saved %s (%dx%d); letterbox bars %s\n", out, kW, kH, bars ? "present" : "MISSING");
  // The renderer is shut down while its window still exists.
  GR_D3D_End();
  SDL_DestroyWindow(window);
  SDL_Quit();
  return bars ? 0 : 1;
}
