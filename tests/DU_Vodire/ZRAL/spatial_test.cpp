// Distance models, panning index and table, Doppler and the minimum gain.
#include "audio_fixture.h"

using namespace audiotest;

namespace {

// One row of the attenuation table: the inputs in the order Mixer_Attenuation takes them, then the
// gain it must return.
struct DistanceCase {
  uint32_t model;
  float distance, ref, max, rolloff, expect;
};

class DistanceModelTest : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(DistanceModelTest, Attenuation) {
  const DistanceCase& c = GetParam();
  EXPECT_NEAR(Mixer_Attenuation(c.model, c.distance, c.ref, c.max, c.rolloff), c.expect, 1e-5f);
}

// Several rows differ only in whether the distance is clamped: at 1000 with reference 1 and
// maximum 100, 0xD002 stops at 100 and gives 1/100, while 0xD001 goes on to 1/1000. The linear row
// 0xD004 gives 1 - (60 - 10) / (110 - 10) = 0.5. Model 0 and the unknown 0x1234 leave the gain at
// 1.
INSTANTIATE_TEST_SUITE_P(
    Models, DistanceModelTest,
    ::testing::Values(DistanceCase{0xD002, 0.5f, 1, 100, 1, 1.0f}, DistanceCase{0xD002, 2, 1, 100, 1, 0.5f},
                      DistanceCase{0xD002, 1000, 1, 100, 1, 0.01f}, DistanceCase{0xD001, 1000, 1, 100, 1, 0.001f},
                      DistanceCase{0xD004, 60, 10, 110, 1, 0.5f}, DistanceCase{0xD003, 200, 10, 110, 1, 0.0f},
                      DistanceCase{0xD005, 4, 1, 100, 2, 1.0f / 16}, DistanceCase{0xD006, 400, 1, 100, 1, 0.01f},
                      DistanceCase{0xD008, 10, 1, 10, 1, 0.0f}, DistanceCase{0xD007, 10, 1, 10, 1, 0.0f},
                      // Clamped models with the reference beyond the maximum do not attenuate.
                      DistanceCase{0xD002, 50, 200, 100, 1, 1.0f}, DistanceCase{0, 1000, 1, 10, 1, 1.0f},
                      DistanceCase{0x1234, 1000, 1, 10, 1, 1.0f}));

// The first argument points ahead and the second to the right; 512 steps make a full clockwise
// turn, so 45 degrees is 512 / 8 = 64. A zero vector has no direction and must still give a valid
// row, 0.
TEST(PanIndexTest, Directions) {
  EXPECT_EQ(Mixer_PanIndex(1, 0), 0u);     // ahead
  EXPECT_EQ(Mixer_PanIndex(0, 1), 128u);   // right
  EXPECT_EQ(Mixer_PanIndex(-1, 0), 256u);  // behind
  EXPECT_EQ(Mixer_PanIndex(0, -1), 384u);  // left
  EXPECT_EQ(Mixer_PanIndex(1, 1), 64u);
  EXPECT_EQ(Mixer_PanIndex(0, 0), 0u);
}

// One device is configured four times over, so each layout must replace what the previous one left
// in the table.
TEST(PanningTableTest, StereoMonoAndSurroundRows) {
  ALCdevice_struct d;
  d.format = 0x1103;
  ConfigureSpeakerLayout(&d);
  EXPECT_EQ(d.channelCount, 2);
  EXPECT_NEAR(d.panning[0][0], 0.70710677f, 1e-5f);
  EXPECT_NEAR(d.panning[0][1], 0.70710677f, 1e-5f);
  EXPECT_NEAR(d.panning[128][1], 1.0f, 1e-5f);
  EXPECT_NEAR(d.panning[128][0], 0.0f, 1e-5f);
  EXPECT_NEAR(d.panning[384][0], 1.0f, 1e-5f);

  d.format = 0x1101;
  ConfigureSpeakerLayout(&d);
  for (int r = 0; r < 512; r += 37) EXPECT_EQ(d.panning[r][2], 1.0f);

  d.format = 0x120B;
  ConfigureSpeakerLayout(&d);
  EXPECT_EQ(d.channelCount, 6);
  EXPECT_NEAR(d.panning[0][2], 1.0f, 1e-6f);
  // The low-frequency column takes no part in panning, whatever the direction.
  for (int r = 0; r < 512; ++r) EXPECT_EQ(d.panning[r][3], 0.0f);
  // Every row carries the same total power.
  for (int r = 0; r < 512; r += 11) {
    float p = 0;
    // Power is the sum of squared gains, as with two speakers at 0.7071: 0.5 + 0.5 = 1.
    for (int i = 0; i < 9; ++i) p += d.panning[r][i] * d.panning[r][i];
    EXPECT_NEAR(p, 1.0f, 1e-4f);
  }

  d.format = 0x120E;
  ConfigureSpeakerLayout(&d);
  EXPECT_EQ(d.channelCount, 7);
  // Outputs map to table columns, and this layout skips columns 4 and 5.
  const uint32_t order[] = {0, 1, 2, 3, 6, 7, 8};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(d.channelOrder[i], order[i]);
}

TEST(SourceGainsTest, RightOfTheListenerAndDoppler) {
  ALCdevice_struct d;
  d.format = 0x1103;
  ConfigureSpeakerLayout(&d);
  ALCcontext ctx;
  ALsource s;
  s.position[0] = 2;  // straight to the right at twice the reference distance
  // Without a distance model only panning shapes the gains, so the right side gets the full 1.0.
  s.distanceModel = 0;
  float gains[9], doppler = 0;
  Mixer_CalcSourceGains(&s, &ctx, &d, 1.0f, gains, &doppler, true);
  EXPECT_NEAR(gains[1], 1.0f, 1e-5f);
  EXPECT_NEAR(gains[0], 0.0f, 1e-5f);
  EXPECT_EQ(doppler, 1.0f);

  // A far source keeps its minimum gain times the listener gain.
  s.distanceModel = 0xD001;
  s.position[0] = 1e6f;
  s.minGain = 0.2f;
  ctx.listenerGain = 0.5f;
  Mixer_CalcSourceGains(&s, &ctx, &d, 1.0f, gains, &doppler, true);
  // Distance alone would leave almost nothing; the floor gives 0.2 * 0.5 = 0.1.
  EXPECT_NEAR(gains[1], 0.1f, 1e-5f);

  // A source coming closer sounds higher.
  s.position[0] = 10;
  s.velocity[0] = -34.33f;
  Mixer_CalcSourceGains(&s, &ctx, &d, 1.0f, gains, &doppler, true);
  // Approaching at a tenth of the speed of sound gives 343.3 / 308.97, about 1.111.
  EXPECT_NEAR(doppler, 343.3f / (343.3f - 34.33f), 1e-4f);
}

}  // namespace
