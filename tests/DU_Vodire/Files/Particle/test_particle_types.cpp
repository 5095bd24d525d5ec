// The type table and the setters.
#include <gtest/gtest.h>

#include "tests/DU_Vodire/Files/Particle/particle_fixture.h"

namespace parttest {
namespace {

// Checks the particle type table through its public functions: the defaults of a new type, what
// each setter stores, and how slots are freed and reused. Types are named by index and read back
// with ParticleType_Get, and a reset returns a changed type to its defaults.
TEST_F(Particles, NewTypeIsAWhiteOpaqueMotionlessPixel) {
  const ParticleType* t = ParticleType_Get(ParticleType_Create());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->sprite, -1);
  EXPECT_EQ(t->shape, 0);
  EXPECT_EQ(t->colourMode, 0);
  EXPECT_EQ(t->colour[0], 0xFFFFFFu);
  EXPECT_FLOAT_EQ(t->alpha1, 1);
  EXPECT_FLOAT_EQ(t->alpha3, 1);
  EXPECT_FLOAT_EQ(t->size_xmin, 1);
  EXPECT_EQ(t->life_min, 100);
  EXPECT_EQ(t->life_max, 100);
  EXPECT_FLOAT_EQ(t->speed_max, 0);
  EXPECT_FLOAT_EQ(t->grav_dir, 270);
}

TEST_F(Particles, SettersAndClear) {
  const int32_t t = ParticleType_Create();
  ParticleType_SetSprite(t, 3, false, true, true);
  ParticleType_SetShape(t, 7);
  EXPECT_EQ(ParticleType_Get(t)->sprite, -1);  // the shape draws again
  EXPECT_EQ(ParticleType_Get(t)->shape, 7);
  // Two alphas are stored as three points: the middle one becomes the mean, (1 + 0) / 2 = 0.5, and
  // the end value goes to alpha3.
  ParticleType_SetAlpha2(t, 1, 0);
  EXPECT_FLOAT_EQ(ParticleType_Get(t)->alpha1, 1);
  EXPECT_FLOAT_EQ(ParticleType_Get(t)->alpha2, 0.5f);
  EXPECT_FLOAT_EQ(ParticleType_Get(t)->alpha3, 0);
  // Sets both axes at once, so the checks take one value from y and one from x.
  ParticleType_SetSize(t, 0.5f, 2, 0.1f, 0.2f);
  EXPECT_FLOAT_EQ(ParticleType_Get(t)->size_ymax, 2);
  EXPECT_FLOAT_EQ(ParticleType_Get(t)->size_xwiggle, 0.2f);
  const uint32_t hsv[6] = {1, 2, 3, 4, 5, 6};
  ParticleType_SetColourHSV(t, hsv);
  EXPECT_EQ(ParticleType_Get(t)->colourMode, 4);
  EXPECT_EQ(ParticleType_Get(t)->colour[5], 6u);
  ParticleType_SetBlend(t, true);
  ParticleType_Reset(t);
  EXPECT_FALSE(ParticleType_Get(t)->additive);
  EXPECT_EQ(ParticleType_Get(t)->shape, 0);
  EXPECT_EQ(ParticleType_Get(t)->colourMode, 0);
}

TEST_F(Particles, TableSlotsAreReusedAndBadIndicesIgnored) {
  const int32_t a = ParticleType_Create(), b = ParticleType_Create();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  ParticleType_Destroy(a);
  EXPECT_FALSE(ParticleType_Exists(a));
  int32_t last = 0, length = 0;
  EXPECT_EQ(ParticleType_CountLive(&last, &length), 1);
  // Destroying a type empties its slot without moving the others: b keeps index 1 and the table
  // its length of 2.
  EXPECT_EQ(last, 1);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(ParticleType_Create(), 0);  // the first empty slot
  // One index below the table, the first one past its length of 2, and one far beyond.
  for (int32_t bad : {-1, 2, 1000}) {
    ParticleType_SetLife(bad, 1, 2);
    ParticleType_Destroy(bad);
    ParticleType_Reset(bad);
    EXPECT_FALSE(ParticleType_Exists(bad));
  }
}

}  // namespace
}  // namespace parttest
