// A physics room drawn by the world's debug drawing into a real window and saved
// as a PNG, for a person to look at:
// `xvfb-run -a build/<dir>/bin/physics_debug_screenshot out.png`.
// The room (320x240, 10 room units a metre) has a ground, a stack of boxes that
// fell onto it, a ball, a triangle, a pendulum on a revolute joint, two boxes
// on a distance joint and a block of water particles that fell and spread; a
// Draw event asks for shapes, joints, centres of mass and bounding boxes, and
// draws the particles with a sprite. It fails when no shape was drawn.
#include <SDL.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_RoomDraw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Bitmap32.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_FunctionsM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/demo/renderer_window.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Physics/PhysicsFixture_Class.h"
#include "DU_Vodire/Files/Physics/PhysicsJoint.h"
#include "DU_Vodire/Files/Physics/PhysicsObject.h"
#include "DU_Vodire/Files/Physics/PhysicsWorld_Class.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Win32/Clock.h"
#include "tools/gamedata/RoomWriter.h"

namespace {

constexpr int32_t kW = 320, kH = 240;

int32_t g_ParticleSprite = -1;

void DrawPhysics(CInstance*, CInstance*) {
  GR_Draw_SetColor(0xFFFFFF);
  CPhysicsWorld* w = Physics_CurrentWorld();
  if (w == nullptr) return;
  w->DrawDebug(1 | 2 | 4 | 8);
  // The water, each particle a 4x4 square in its own colour.
  w->DrawParticles(0xFFFFFFFFu, 0, g_ParticleSprite, 0);
}
const std::array<CompiledScriptEntry, 1> kScripts = {
    CompiledScriptEntry{"kvl_Object_oDrawer_Draw_0", reinterpret_cast<void*>(&DrawPhysics), nullptr}};

int32_t MakeSprite() {
  CBitmap32 bmp(4, 4, 0xFFFFFFFF);
  auto* sprite = new CSprite();
  sprite->pages = {GR_Texture_CreateFromBitmap32(&bmp)};
  sprite->frameCount = 1;
  sprite->width = sprite->height = 4;
  sprite->xorigin = sprite->yorigin = 2;
  sprite->ComputeCullRadius();
  return Sprite_Add(sprite, "spr");
}

CPhysicsFixture* Box(float hw, float hh, float density) {
  CPhysicsFixture* f = PhysicsFixture_Create();
  f->SetBoxShape(hw * 0.1f, hh * 0.1f);
  f->def.density = density;
  f->def.friction = 0.6f;
  return f;
}

bool BuildRoom(std::unique_ptr<GameData>* data) {
  g_CompiledScripts = kScripts.data();
  g_CompiledScriptCount = 1;
  const int32_t spr = MakeSprite();
  g_ParticleSprite = spr;
  CObject* thing = Object_AddForTest(0, "oThing", -1);
  thing->spriteIndex = spr;
  thing->usesPhysics = true;  // bodies come from the fixtures bound below
  thing->flags &= ~OBJECT_FLAG_VISIBLE;
  Object_AddEventForTest(thing, kEventCollision, 0, -1);
  CObject* drawer = Object_AddForTest(1, "oDrawer", -1);
  Object_AddEventForTest(drawer, kEventDraw, 0, 0);
  Object_ResolveHierarchy();
  ObjectLists_Build();
  zrpack::RoomDesc room;
  room.name = "rPhysics";
  room.width = kW;
  room.height = kH;
  room.physics = true;
  room.gravityX = 0;
  room.gravityY = 10;
  room.pixToMeters = 0.1f;
  const int32_t xs[] = {160, 150, 153, 148, 152, 150, 60, 240, 100, 250, 280, 0};
  const int32_t ys[] = {225, 150, 120, 90, 60, 30, 40, 100, 60, 60, 60, 0};
  for (int i = 0; i < 11; ++i) {
    zrpack::RoomInstanceDesc r;
    r.objectIndex = 0;
    r.id = 100001 + i;
    r.x = xs[i];
    r.y = ys[i];
    room.instances.push_back(r);
  }
  zrpack::RoomInstanceDesc d;
  d.objectIndex = 1;
  d.id = 100100;
  room.instances.push_back(d);
  zrpack::GameDataWriter w;
  w.SetVersion(15);
  zrpack::AddRooms(w, {room});
  *data = std::make_unique<GameData>();
  (*data)->SetImage(w.Build());
  std::string error;
  if (!(*data)->PrePass() || !(*data)->LoadGameData() ||
      !Room_ReadChunk(*(*data)->KeptChunk(GameData_Tag("ROOM")), 15, &error))
    return false;
  Room_ReadOrder({0});
  g_RunState.running = true;
  g_RunState.roomCode = kRoomCodeNone;
  g_GameClock.SetFPS(60);
  Run_InitGame();
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (world == nullptr) return false;
  const auto bind = [&](CPhysicsFixture* f, int32_t id) { return world->BindFixture(f, Instance_Find(id), 0, 0, 0); };
  bind(Box(150, 10, 0), 100001);                                   // the ground
  for (int32_t id = 100002; id <= 100006; ++id) bind(Box(10, 10, 1), id);  // the stack
  CPhysicsFixture* ball = PhysicsFixture_Create();
  ball->SetCircleShape(1.2f);
  ball->def.density = 1;
  ball->def.restitution = 0.4f;
  bind(ball, 100007);
  CPhysicsFixture* tri = PhysicsFixture_Create();
  tri->SetPolygonShape();
  tri->AddPoint(0, -1.5f);
  tri->AddPoint(1.5f, 1.2f);
  tri->AddPoint(-1.5f, 1.2f);
  tri->def.density = 1;
  bind(tri, 100008);
  bind(Box(2, 2, 0), 100009);  // the pendulum's pivot
  bind(Box(8, 4, 1), 100010);
  bind(Box(6, 6, 1), 100011);
  auto obj = [](int32_t id) { return Instance_Find(id)->m_physics; };
  obj(100010)->SetPosition(16.0f, 6.0f);
  physics_joints::CreateRevolute(world, obj(100009), obj(100010), 100, 60, 0, 0, false, 0, 0, false, false);
  obj(100011)->SetPosition(28.0f, 10.0f);
  physics_joints::CreateDistance(world, obj(100008), obj(100011), 240, 100, 280, 100, false);
  // A block of water poured between the stack and the triangle.
  world->particles->GetSettings().radius = 0.15f;
  world->BeginParticleGroup(0, 0, 200, 40, 0, 0, 0, 0, 0xFF8020, 1, 1, 0);
  world->SetParticleGroupBox(12, 30);
  world->EndParticleGroup();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "/tmp/physics_debug_screenshot.png";
  SDL_Window* window = renderer_demo::OpenRendererWindow("Spindrel physics debug drawing", kW, kH);
  if (window == nullptr) return 2;
  Image_InstallDecoders();
  std::unique_ptr<GameData> data;
  if (!BuildRoom(&data)) {
    std::fprintf(stderr, "the physics room could not be built\n");
    return 2;
  }
  for (int step = 0; step < 300; ++step) {
    Run_Update();
    World_RemoveDestroyedInstances();
  }
  CRoom* r = g_RunRoom;
  r->m_showColour = true;
  r->m_colour = 0x201810;
  g_RoomDraw.drawWidth = g_RoomDraw.rememberedWidth = kW;
  g_RoomDraw.drawHeight = g_RoomDraw.rememberedHeight = kH;
  for (int frame = 0; frame < 3; ++frame) {
    g_RenderStateManager.ForceApplyAll();
    Start_Frame();
    DrawRoom();
    End_Frame(true);
  }
  std::vector<uint8_t> shown;
  if (!renderer_demo::SaveShownWindow(window, kW, kH, out, &shown)) return 2;
  // Pixels other than the room's background (the top-left corner's): the drawn shapes.
  int32_t drawn = 0;
  const uint32_t background = shown[0] | shown[1] << 8 | shown[2] << 16;
  for (size_t p = 0; p + 3 < shown.size(); p += 4) {
    const uint32_t c = shown[p] | shown[p + 1] << 8 | shown[p + 2] << 16;
    if (c != background) ++drawn;
  }
  std::printf("saved %s (%dx%d); %d pixels of shapes\n", out, kW, kH, drawn);
  GR_D3D_End();
  SDL_DestroyWindow(window);
  SDL_Quit();
  return drawn > 200 ? 0 : 1;
}
