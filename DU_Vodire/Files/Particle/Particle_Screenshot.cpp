// The 14 built-in particle shapes and a burst drawn by the room draw into a real
// window and saved as a PNG, for a person to look at:
// `xvfb-run -a build/<dir>/bin/particles_screenshot out.png`.
// Left: the shapes in two rows of seven (pixel, disk, square, line, star, circle,
// ring / sphere, flare, spark, explosion, cloud, smoke, snow), each in its own
// colour. Right: an additive burst of flares and sparks, eight steps old, over a
// normal cloud of smoke. It fails when a shape cell or the burst drew nothing.
#include <SDL.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_RoomDraw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Particle/Particle_Draw.h"
#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Random.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/demo/renderer_window.h"
#include "drivers/gpu/demo/screenshot_window.h"
#include "drivers/gpu/gpu.h"
#include "tools/gamedata/RoomWriter.h"

namespace {

constexpr int32_t kW = 640, kH = 240;
constexpr int32_t kCell = 64;

const uint32_t kColours[kParticleShapeCount] = {0xFFFFFF, 0x4040FF, 0x40C0FF, 0x40FFFF, 0x40FF80, 0xFFFF40, 0xFF8040,
                                                0xFF40C0, 0x80C0FF, 0xFFFFFF, 0x3080FF, 0xE0E0E0, 0xA0A0A0, 0xFFE0C0};

bool BuildRoom(std::unique_ptr<GameData>* roomData) {
  Object_ResolveHierarchy();
  ObjectLists_Build();
  zrpack::RoomDesc room;
  room.name = "room";
  room.width = kW;
  room.height = kH;
  zrpack::GameDataWriter w;
  w.SetVersion(15);
  zrpack::AddRooms(w, {room});
  *roomData = std::make_unique<GameData>();
  (*roomData)->SetImage(w.Build());
  std::string error;
  if (!(*roomData)->PrePass() || !(*roomData)->LoadGameData() ||
      !Room_ReadChunk(*(*roomData)->KeptChunk(GameData_Tag("ROOM")), 15, &error))
    return false;
  Room_ReadOrder({0});
  g_RunState.running = true;
  g_RunState.roomCode = kRoomCodeNone;
  Run_InitGame();
  CRoom* r = g_RunRoom;
  if (r == nullptr) return false;
  r->m_showColour = true;
  r->m_colour = 0x281810;
  g_RoomDraw.drawWidth = g_RoomDraw.rememberedWidth = kW;
  g_RoomDraw.drawHeight = g_RoomDraw.rememberedHeight = kH;
  r->m_clearDisplayBuffer = true;

  // The shapes: one system on a layer, one particle per shape (size 0.9: 58 pixels).
  Random_SetSeed(3);
  const int32_t shapes = ParticleSystem_CreateOnLayer(-1, false);
  for (int32_t k = 0; k < kParticleShapeCount; ++k) {
    const int32_t t = ParticleType_Create();
    ParticleType_SetShape(t, k);
    ParticleType_SetSize(t, 0.9f, 0.9f, 0, 0);
    ParticleType_SetLife(t, 1000, 1000);
    ParticleSystem_AddParticlesColour(shapes, float(kCell / 2 + (k % 7) * kCell), float(kCell / 2 + 40 + (k / 7) * kCell * 1.4f),
                                      t, kColours[k], 1);
  }
  ParticleSystem_Update(shapes);  // the given colours show from the first update

  // The burst: smoke below, additive flares and sparks above, all from one point.
  const int32_t burst = ParticleSystem_CreateOnLayer(-1, false);
  const int32_t smoke = ParticleType_Create();
  ParticleType_SetShape(smoke, 12);
  ParticleType_SetSize(smoke, 0.5f, 1.0f, 0.02f, 0);
  ParticleType_SetSpeed(smoke, 0.5f, 1.5f, -0.02f, 0);
  ParticleType_SetDirection(smoke, 0, 360, 0, 0);
  ParticleType_SetColour2(smoke, 0x404040, 0x202020);
  ParticleType_SetAlpha2(smoke, 0.8f, 0.2f);
  ParticleType_SetLife(smoke, 40, 60);
  const int32_t flare = ParticleType_Create();
  ParticleType_SetShape(flare, 8);
  ParticleType_SetSize(flare, 0.2f, 0.6f, -0.01f, 0);
  ParticleType_SetSpeed(flare, 2, 9, -0.2f, 0);
  ParticleType_SetDirection(flare, 0, 360, 0, 10);
  ParticleType_SetColour3(flare, 0x40FFFF, 0x0080FF, 0x0000C0);
  ParticleType_SetGravity(flare, 0.15f, 270);
  ParticleType_SetBlend(flare, true);
  ParticleType_SetLife(flare, 30, 50);
  const int32_t spark = ParticleType_Create();
  ParticleType_SetShape(spark, 9);
  ParticleType_SetSize(spark, 0.3f, 0.5f, 0, 0.1f);
  ParticleType_SetSpeed(spark, 4, 7, 0, 0);
  ParticleType_SetDirection(spark, 0, 360, 0, 0);
  ParticleType_SetOrientation(spark, 0, 360, 5, 0, false);
  ParticleType_SetColourMix(spark, 0xFFFFFF, 0x80FFFF);
  ParticleType_SetBlend(spark, true);
  ParticleType_SetLife(spark, 30, 40);
  const float cx = 7 * kCell + (kW - 7 * kCell) / 2.0f, cy = kH / 2.0f;
  ParticleSystem_AddParticles(burst, cx, cy, smoke, 30);
  ParticleSystem_AddParticles(burst, cx, cy, flare, 150);
  ParticleSystem_AddParticles(burst, cx, cy, spark, 40);
  for (int step = 0; step < 8; ++step) ParticleSystem_Update(burst);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "/tmp/particles_screenshot.png";
  SDL_Window* window = renderer_demo::OpenRendererWindow("Spindrel particles", kW, kH);
  if (window == nullptr) return 2;
  Particle_InitTextures();
  std::unique_ptr<GameData> roomData;
  if (!BuildRoom(&roomData)) {
    std::fprintf(stderr, "the room could not be built\n");
    return 2;
  }
  for (int frame = 0; frame < 3; ++frame) {
    g_RenderStateManager.ForceApplyAll();
    Start_Frame();
    DrawRoom();
    End_Frame(true);
  }
  std::vector<uint8_t> shown;
  if (!renderer_demo::SaveShownWindow(window, kW, kH, out, &shown)) return 2;
  // Every shape cell and the burst differ from the room colour somewhere.
  const auto at = [&](int x, int y) {
    const size_t i = (size_t(y) * kW + x) * 4;
    return uint32_t(shown[i]) | uint32_t(shown[i + 1]) << 8 | uint32_t(shown[i + 2]) << 16;
  };
  const uint32_t background = at(2, 2);
  int drawn = 0;
  for (int32_t k = 0; k <= kParticleShapeCount; ++k) {
    const int cx = k < kParticleShapeCount ? kCell / 2 + (k % 7) * kCell : int(7 * kCell + (kW - 7 * kCell) / 2);
    const int cy = k < kParticleShapeCount ? int(kCell / 2 + 40 + (k / 7) * kCell * 1.4f) : kH / 2;
    bool lit = false;
    for (int y = cy - 28; y <= cy + 28 && !lit; ++y)
      for (int x = cx - 28; x <= cx + 28 && !lit; ++x) lit = at(x, y) != background;
    drawn += lit ? 1 : 0;
    if (!lit) std::fprintf(stderr, "cell %d drew nothing\n", k);
  }
  std::printf("saved %s (%dx%d); %d of %d cells drawn\n", out, kW, kH, drawn, kParticleShapeCount + 1);
  Particle_Shutdown();
  Particle_FreeTextures();
  GR_D3D_End();
  SDL_DestroyWindow(window);
  SDL_Quit();
  return drawn == kParticleShapeCount + 1 ? 0 : 1;
}
