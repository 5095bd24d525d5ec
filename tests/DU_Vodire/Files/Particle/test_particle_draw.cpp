// Particle drawing through the room draw on SDL's offscreen driver: draw order,
// blend modes, element placement and tint, emitters that are not drawn, sprite
// frames; and the measures of the built-in shape images.
#include <gtest/gtest.h>

#include <cmath>

#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Particle/Particle_Draw.h"
#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Graphics/Graphics_Bitmap32.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "tests/DU_Vodire/Files/RoomDraw/roomdraw_fixture.h"

namespace {

// The tests add particles to one system, draw the room and compare single pixels with the colours
// expected there. The fixture starts a 64 by 48 room with a black background and puts the system
// on a layer, so a pixel no particle touches reads 0. Draw order, blending, placement and tint are
// judged by colour, while sprite animation is judged by the frame stored in each particle, which
// drawing moves on. The shape test at the end needs no room: it reads the 64 by 64 alpha images
// directly. Colours keep red in the lowest byte, so 0x0000FF is red and 0x00FFFF is yellow.
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

class ParticleDraw : public rdtest::RoomDrawTest {
 protected:
  // The order matters: the room has to be running before g_RunRoom is written and before the
  // system can be given a layer in it.
  void SetUp() override {
    RoomDrawTest::SetUp();
    Particle_InitTextures();
    Obj(0, "thing");
    Prepare();
    SetRooms({{"room", 64, 48, false, -1, {}}});
    StartGame();
    g_RunRoom->m_showColour = true;
    g_RunRoom->m_colour = 0;
    g_AppSurface.enabled = false;
    m_system = ParticleSystem_CreateOnLayer(-1, false);
  }
  // Undoes the set-up from the inside out: particles first, then the sprites that their types may
  // name, then the room fixture.
  void TearDown() override {
    Particle_Shutdown();
    Sprite_FreeAll();
    RoomDrawTest::TearDown();
  }
  // An opaque square type 16 pixels wide (the square shape's inner 56 pixels scaled by 0.25: 14).
  static int32_t Square(uint32_t colour, bool additive = false) {
    const int32_t t = ParticleType_Create();
    ParticleType_SetShape(t, 2);
    ParticleType_SetSize(t, 0.25f, 0.25f, 0, 0);
    ParticleType_SetColour1(t, colour);
    ParticleType_SetBlend(t, additive);
    return t;
  }
  // Drops the top byte, so that the comparisons look at colour only and not at alpha.
  static uint32_t Rgb(uint32_t pixel) { return pixel & 0xFFFFFF; }
  int32_t m_system = -1;
};

TEST_F(ParticleDraw, OldToNewDrawsTheNewestOnTop) {
  ASSERT_GE(ParticleSystem_GetLayer(m_system), 0);
  ParticleSystem_AddParticles(m_system, 32, 24, Square(kRed), 1);
  ParticleSystem_AddParticles(m_system, 32, 24, Square(kGreen), 1);
  DrawRoom();
  EXPECT_EQ(Rgb(At(Pixels(), 32, 24)), kGreen);
  // Same two particles, opposite order: red, added first, is now drawn last and covers green.
  ParticleSystem_SetDrawOrder(m_system, false);
  DrawRoom();
  EXPECT_EQ(Rgb(At(Pixels(), 32, 24)), kRed);
  EXPECT_EQ(Rgb(At(Pixels(), 2, 2)), 0u);  // the room colour around it
}

TEST_F(ParticleDraw, AdditiveAndNormalTypesSwitchAndRestoreTheBlend) {
  RenderStateManager& rs = g_RenderStateManager;
  // Taken before anything is drawn, so that the checks at the end show whether the particle draw
  // put all four factors back.
  const uint32_t before[4] = {rs.GetRenderState(eRS_SrcBlend), rs.GetRenderState(eRS_DestBlend),
                              rs.GetRenderState(eRS_SrcBlendAlpha), rs.GetRenderState(eRS_DestBlendAlpha)};
  ParticleSystem_AddParticles(m_system, 16, 24, Square(kRed), 1);
  ParticleSystem_AddParticles(m_system, 16, 24, Square(kGreen, true), 1);  // adds: yellow
  // The second stack is 32 pixels from the first and the squares are 16 wide, so the two cannot
  // mix.
  ParticleSystem_AddParticles(m_system, 48, 24, Square(kRed), 1);
  ParticleSystem_AddParticles(m_system, 48, 24, Square(kGreen, true), 1);
  ParticleSystem_AddParticles(m_system, 48, 24, Square(kBlue), 1);  // normal again: covers
  DrawRoom();
  const auto px = Pixels();
  EXPECT_EQ(Rgb(At(px, 16, 24)), 0x00FFFFu);
  // Had the additive blend stayed on for the last square, the three colours would have summed to
  // 0xFFFFFF.
  EXPECT_EQ(Rgb(At(px, 48, 24)), kBlue);
  EXPECT_EQ(rs.GetRenderState(eRS_SrcBlend), before[0]);
  EXPECT_EQ(rs.GetRenderState(eRS_DestBlend), before[1]);
  EXPECT_EQ(rs.GetRenderState(eRS_SrcBlendAlpha), before[2]);
  EXPECT_EQ(rs.GetRenderState(eRS_DestBlendAlpha), before[3]);
}

TEST_F(ParticleDraw, ElementPlacementTintAndHiddenEmitters) {
  ParticleSystem_AddParticles(m_system, 10, 10, Square(0xFFFFFF), 1);
  CLayer* layer = nullptr;
  // The system knows its layer element only by id; the element holds the offset and tint that are
  // changed below.
  CLayerElement* e = Layer_FindElement(g_RunRoom, ParticleSystem_Get(m_system)->elementId, &layer);
  ASSERT_NE(e, nullptr);
  auto* pe = static_cast<CLayerParticleElement*>(e);
  pe->m_x = 30;
  pe->m_y = 20;
  pe->m_blend = kGreen;
  // The tints multiply per channel: white times the element's 0x00FF00 times 0x00FFFF leaves only
  // the green byte, 0x00FF00.
  ParticleSystem_SetColour(m_system, 0x00FFFF, 1);  // yellow times green: green
  DrawRoom();
  auto px = Pixels();
  // The element's offset is added to the particle's position: (10, 10) + (30, 20) = (40, 30).
  EXPECT_EQ(Rgb(At(px, 40, 30)), kGreen);
  EXPECT_EQ(Rgb(At(px, 10, 10)), 0u);
  // A disabled emitter is not drawn; a destroyed emitter that is enabled is.
  ParticleEmitter_Destroy(m_system, 0);
  DrawRoom();
  EXPECT_EQ(Rgb(At(Pixels(), 40, 30)), kGreen);
  // The destroyed emitter still sits in slot 0 with its living particle, so its flag can be
  // changed there.
  ParticleSystem_Get(m_system)->emitters[0]->enabled = false;
  DrawRoom();
  EXPECT_EQ(Rgb(At(Pixels(), 40, 30)), 0u);
  // Automatic draw off: the element draws nothing.
  ParticleSystem_Get(m_system)->emitters[0]->enabled = true;
  // The emitter was enabled again just before, so an empty pixel can only come from this switch.
  ParticleSystem_SetAutoDraw(m_system, false);
  DrawRoom();
  EXPECT_EQ(Rgb(At(Pixels(), 40, 30)), 0u);
}

TEST_F(ParticleDraw, SpriteFramesAdvancePerDraw) {
  CBitmap32 bmp(4, 4, 0xFFFFFFFFu);
  auto* sprite = new CSprite();
  const int32_t page = GR_Texture_CreateFromBitmap32(&bmp);
  // All eight frames share one white page; the pixels cannot tell them apart, so the test reads
  // the frame numbers.
  sprite->pages = std::vector<int32_t>(8, page);
  sprite->frameCount = 8;
  sprite->width = sprite->height = 4;
  sprite->ComputeCullRadius();
  const int32_t s = Sprite_Add(sprite, "spr8");
  const int32_t stretched = ParticleType_Create();
  ParticleType_SetSprite(stretched, s, true, true, false);
  ParticleType_SetLife(stretched, 80, 80);
  const int32_t stepping = ParticleType_Create();
  ParticleType_SetSprite(stepping, s, true, false, false);
  ParticleSystem_AddParticles(m_system, 10, 10, stretched, 1);
  ParticleSystem_AddParticles(m_system, 10, 10, stepping, 1);
  // Forty steps are half of the stretched type's life of 80 and fall short of the default life of
  // 100, so both particles are still alive.
  for (int k = 0; k < 40; ++k) ParticleSystem_Update(m_system);
  DrawRoom();
  // Stretched: the frame follows age over life, 40 / 80 * 8 = 4. The other particle steps once per
  // draw, whatever its age, and so stands at 1 after one draw.
  EXPECT_FLOAT_EQ(ParticleSystem_Get(m_system)->emitters[0]->particles[0].frame, 4.0f);
  EXPECT_FLOAT_EQ(ParticleSystem_Get(m_system)->emitters[0]->particles[1].frame, 1.0f);
  ParticleSystem_DrawIt(m_system);  // drawn twice in a frame: two steps
  EXPECT_FLOAT_EQ(ParticleSystem_Get(m_system)->emitters[0]->particles[1].frame, 2.0f);
  // A type whose sprite is gone falls back to its shape (a 64-pixel square here).
  ParticleType_Destroy(stretched);  // its particle is skipped
  DrawRoom();
  EXPECT_EQ(Rgb(At(Pixels(), 30, 30)), 0u);  // the 4-pixel sprite frame only
  // Written into the type directly, because ParticleType_SetShape would also set the sprite to -1
  // and the missing sprite would not be tried.
  ParticleType_Get(stepping)->sprite = 999;
  ParticleType_Get(stepping)->shape = 2;
  DrawRoom();
  // At size 1 the square's opaque part reaches 28 pixels from its centre, here from -18 to 38, so
  // it covers (30, 30).
  EXPECT_EQ(Rgb(At(Pixels(), 30, 30)), 0xFFFFFFu);
}

TEST_F(ParticleDraw, AStretchedSpriteWithASequenceRunsOverTheSequencesLength) {
  CBitmap32 bmp(4, 4, 0xFFFFFFFFu);
  auto* sprite = new CSprite();
  sprite->pages = std::vector<int32_t>(8, GR_Texture_CreateFromBitmap32(&bmp));
  sprite->frameCount = 8;
  sprite->width = sprite->height = 4;
  sprite->ComputeCullRadius();
  auto* sequence = new CSequence();
  // Differs from the frame count on purpose of the check: 40 / 80 * 16 gives 8, while the eight
  // frames would give 4.
  sequence->length = 16;
  sprite->sequence = sequence;
  sprite->hasSequence = true;
  const int32_t s = Sprite_Add(sprite, "spr_seq");
  const int32_t t = ParticleType_Create();
  ParticleType_SetSprite(t, s, true, true, false);
  ParticleType_SetLife(t, 80, 80);
  ParticleSystem_AddParticles(m_system, 10, 10, t, 1);
  for (int k = 0; k < 40; ++k) ParticleSystem_Update(m_system);
  DrawRoom();
  EXPECT_FLOAT_EQ(ParticleSystem_Get(m_system)->emitters[0]->particles[0].frame, 8.0f);  // half of 16
}

// The mean alpha on the circle of radius r about (cx, cy).
double Ring(const uint8_t* a, double r, double cx = 32, double cy = 32) {
  double sum = 0;
  const int n = 360;
  for (int k = 0; k < n; ++k) {
    const double t = k * 2 * 3.14159265358979 / n;
    const int x = int(std::lround(cx + r * std::cos(t))), y = int(std::lround(cy + r * std::sin(t)));
    // Samples outside the image add nothing but still count in n, so a circle that leaves the
    // image gets a lower mean.
    if (x >= 0 && x < 64 && y >= 0 && y < 64) sum += a[y * 64 + x];
  }
  return sum / n;
}

TEST(ParticleShapes, BuiltInImagesHaveTheirMeasures) {
  uint8_t a[64 * 64];
  EXPECT_STREQ(Particle_ShapeName(0), "pt_shape_pixel");
  EXPECT_STREQ(Particle_ShapeName(13), "pt_shape_snow");
  // Valid shapes run from 0 to 13; the first index past them gives null, not an empty name.
  EXPECT_EQ(Particle_ShapeName(14), nullptr);
  Particle_ShapeAlpha(0, a);  // pixel
  EXPECT_EQ(a[32 * 64 + 32], 255);
  EXPECT_EQ(a[32 * 64 + 33], 118);
  EXPECT_EQ(a[33 * 64 + 33], 45);
  EXPECT_EQ(a[32 * 64 + 34], 26);
  EXPECT_EQ(a[10 * 64 + 10], 0);
  Particle_ShapeAlpha(2, a);  // square
  // The opaque part spans 4 to 59 both ways, which is 56 pixels. Row 3 is a soft edge and row 2 is
  // already empty.
  EXPECT_EQ(a[4 * 64 + 4], 255);
  EXPECT_EQ(a[59 * 64 + 59], 255);
  EXPECT_EQ(a[3 * 64 + 30], 105);
  EXPECT_EQ(a[2 * 64 + 30], 0);
  Particle_ShapeAlpha(3, a);  // line
  EXPECT_EQ(a[30 * 64 + 30], 255);
  EXPECT_EQ(a[30 * 64 + 7], 191);
  // The line is not symmetric about row 32: its upper edge at row 28 is 160 and its lower edge at
  // row 36 is 105.
  EXPECT_EQ(a[28 * 64 + 30], 160);
  EXPECT_EQ(a[36 * 64 + 30], 105);
  Particle_ShapeAlpha(1, a);  // disk
  EXPECT_EQ(a[31 * 64 + 31], 255);
  EXPECT_EQ(a[31 * 64 + 62], 0);
  Particle_ShapeAlpha(6, a);  // ring
  EXPECT_NEAR(Ring(a, 24.5), 220, 15);
  EXPECT_NEAR(Ring(a, 16), 50, 10);
  // An exact 0 is possible because alphas are never negative: the mean is 0 only if every sample
  // is.
  EXPECT_EQ(Ring(a, 29), 0);
  Particle_ShapeAlpha(7, a);  // sphere
  EXPECT_NEAR(a[32 * 64 + 32], 238, 1);
  EXPECT_NEAR(Ring(a, 15), 105, 8);
  Particle_ShapeAlpha(8, a);  // flare
  EXPECT_EQ(a[32 * 64 + 34], 255);
  EXPECT_NEAR(Ring(a, 10), 100, 8);
  Particle_ShapeAlpha(12, a);  // smoke
  EXPECT_NEAR(Ring(a, 20), 113, 8);
  Particle_ShapeAlpha(5, a);  // circle
  EXPECT_NEAR(Ring(a, 25), 200, 15);
  EXPECT_LT(Ring(a, 20), 5);
  Particle_ShapeAlpha(13, a);  // snow: longer along its lobes (90 degrees is straight up)
  EXPECT_EQ(a[(32 - 22) * 64 + 32], 255);
  // Rows grow downwards, so the sine is subtracted: 60 degrees at radius 22 is pixel (43, 12),
  // which lies between two lobes.
  const int x = int(32 + 22 * std::cos(60 * 3.14159265 / 180)), y = int(32 - 22 * std::sin(60 * 3.14159265 / 180));
  EXPECT_EQ(a[y * 64 + x], 0);
  for (int shape = 0; shape < kParticleShapeCount; ++shape) {
    Particle_ShapeAlpha(shape, a);
    int lit = 0;
    for (uint8_t v : a) lit += v > 0;
    EXPECT_GT(lit, 0) << shape;
  }
  // Filled again because the loop above left its last shape in the buffer.
  Particle_ShapeAlpha(11, a);  // cloud: faint
  int most = 0;
  for (uint8_t v : a) most = std::max<int>(most, v);
  EXPECT_LE(most, 92);
}

}  // namespace
