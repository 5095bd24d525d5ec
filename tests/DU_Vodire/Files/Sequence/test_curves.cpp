// Animation curves: every channel kind's samples and evaluation, channels with
// too few points, lazy rebuilding through change stamps, and the curve table.
#include <cmath>

#include "tests/DU_Vodire/Files/Sequence/sequence_fixture.h"

namespace {

using namespace seqtest;

using CurveTest = SequenceTest;

TEST_F(CurveTest, ChannelsEvaluateByKind) {
  struct Case {
    const char* what;
    int32_t type;
    std::vector<std::pair<float, float>> points;
    float x;
    float expected;
  } cases[] = {
      {"linear middle", 0, {{0, 0}, {1, 10}}, 0.25f, 2.5f},
      {"linear below 0 clamps", 0, {{0, 0}, {1, 10}}, -1, 0},
      {"linear above 1 clamps", 0, {{0, 0}, {1, 10}}, 2, 10},
      {"linear second segment", 0, {{0, 0}, {0.5f, 10}, {1, 0}}, 0.75f, 5},
      {"unknown type reads as linear", 7, {{0, 2}, {1, 4}}, 0.5f, 3},
      {"linear line extends past the last point", 0, {{0, 0}, {0.5f, 5}}, 1, 10},
      {"equal x answers the first", 0, {{0, 3}, {0, 8}}, 0, 3},
      {"bezier flat handles ends", 2, {{0, 0}, {1, 1}}, 1, 1},
      {"bezier flat handles middle", 2, {{0, 0}, {1, 1}}, 0.5f, 0.5f},
      {"catmull-rom hits its points", 1, {{0, 0}, {0.5f, 1}, {1, 0}}, 0.5f, 1},
      {"catmull-rom ends on its last point", 1, {{0, 0}, {0.5f, 1}, {1, 0.25f}}, 1, 0.25f},
      // Fewer than two points: the one value there is, or 0, never a read past the samples.
      {"linear one point", 0, {{0.3f, 7}}, 0.9f, 7},
      {"bezier one point", 2, {{0.3f, 7}}, 0.1f, 7},
      {"catmull-rom one point", 1, {{0.3f, 7}}, 0.1f, 7},
      {"no points", 0, {}, 0.5f, 0},
      {"bezier no points", 2, {}, 0.5f, 0},
  };
  for (const Case& c : cases) {
    CAnimCurveChannel* ch = MakeChannel(c.type, c.points);
    EXPECT_NEAR(ch->Evaluate(c.x), c.expected, 1e-4) << c.what;
  }
}

TEST_F(CurveTest, SampleCountsFollowTheIterations) {
  CAnimCurveChannel* bezier = MakeChannel(2, {{0, 0}, {1, 1}});
  bezier->RebuildSamples();
  EXPECT_EQ(bezier->samples.size(), 33u);  // 2 x 16 per segment and the last point
  // A cubic with its control points on its end points: not evenly spaced in x.
  EXPECT_NEAR(bezier->samples[1].x, 3 * (1 / 32.0f) * (1 / 32.0f) - 2 * std::pow(1 / 32.0f, 3), 1e-6);

  CAnimCurveChannel* cr = MakeChannel(1, {{0, 0}, {0.5f, 1}, {1, 0.5f}});
  cr->RebuildSamples();
  ASSERT_EQ(cr->samples.size(), 33u);
  EXPECT_FLOAT_EQ(cr->samples[0].x, 0);
  EXPECT_FLOAT_EQ(cr->samples[0].y, 0);
  EXPECT_NEAR(cr->samples[16].x, 0.5f, 1e-5);
  EXPECT_NEAR(cr->samples[16].y, 1, 1e-5);
  EXPECT_EQ(cr->samples[32].x, 1.0f);
  EXPECT_EQ(cr->samples[32].y, 0.5f);
  for (size_t i = 1; i < 16; ++i) EXPECT_GE(cr->samples[i].x, cr->samples[i - 1].x) << i;  // x never runs back

  // An absurd density is lowered to what memory allows, not obeyed.
  CAnimCurveChannel* dense = MakeChannel(1, {{0, 0}, {0.5f, 1}, {1, 0}}, 0x7FFFFFFF);
  dense->RebuildSamples();
  EXPECT_LE(dense->samples.size(), (1u << 20) + 1);
  EXPECT_NEAR(dense->Evaluate(0.5f), 1, 1e-4);

  CAnimCurveChannel* none = MakeChannel(2, {{0, 0}, {1, 1}}, 0);
  none->RebuildSamples();
  EXPECT_EQ(none->samples.size(), 1u);  // only the final sample
  EXPECT_FLOAT_EQ(none->Evaluate(0.5f), 1);
}

TEST_F(CurveTest, CatmullRomValuesSpanningMoreThanOneAreNormalised) {
  // 0 to 100 are divided by 100 for the knot distances and scaled back: the
  // curve still passes through its points, and coincident points divide by nothing.
  CAnimCurveChannel* wide = MakeChannel(1, {{0, 0}, {0.5f, 100}, {0.5f, 100}, {1, 0}});
  wide->RebuildSamples();
  EXPECT_NEAR(wide->samples[16].y, 100, 1e-3);
  for (const CurveSample& s : wide->samples) EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
}

TEST_F(CurveTest, SmoothChannelsWithTooFewPointsSayWhyEachTime) {
  CAnimCurveChannel* b = MakeChannel(2, {{0, 4}});
  EXPECT_FLOAT_EQ(b->Evaluate(0.5f), 4);
  EXPECT_FLOAT_EQ(b->Evaluate(0.5f), 4);
  CAnimCurveChannel* c = MakeChannel(1, {});
  EXPECT_FLOAT_EQ(c->Evaluate(0.5f), 0);
  const std::string text = Console();
  EXPECT_NE(text.find("Cannot evaluate bezier animation curve, a minimum of 2 points is required"), std::string::npos);
  EXPECT_NE(text.find("Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required"),
            std::string::npos);
  // The empty sample list is rebuilt (and the message repeated) at every evaluation.
  EXPECT_NE(text.find("required", text.find("bezier") + 60), std::string::npos);
}

TEST_F(CurveTest, ChangingAPointRebuildsTheSamplesOnceTheCounterMoved) {
  CAnimCurveChannel* ch = MakeChannel(0, {{0, 1}, {1, 3}});
  EXPECT_TRUE(ch->SamplesStale());  // no samples yet
  ch->RebuildSamples();
  ASSERT_EQ(ch->samples.size(), 2u);
  EXPECT_FLOAT_EQ(ch->samples[1].y, 3);
  EXPECT_FALSE(ch->SamplesStale());
  EXPECT_FALSE(ch->SamplesStale());  // the counter stood still: the points are not asked again
  ch->points[1]->value = 5;
  ch->points[1]->MarkChanged();
  EXPECT_TRUE(ch->SamplesStale());
  EXPECT_FLOAT_EQ(ch->Evaluate(1), 5);
  EXPECT_FALSE(ch->SamplesStale());
}

TEST_F(CurveTest, ChangeStampsReachTheCurveThroughItsChannels) {
  const int32_t before = g_SequenceChangeCounter;
  auto* p = new CCurvePoint();
  EXPECT_EQ(p->changeStamp, before);
  EXPECT_EQ(g_SequenceChangeCounter, before + 1);
  const int32_t s1 = p->changeStamp;
  p->MarkChanged();
  const int32_t s2 = p->changeStamp;
  p->MarkChanged();
  EXPECT_NE(s2, p->changeStamp);
  EXPECT_NE(s1, s2);

  CAnimCurveChannel* ch = MakeChannel(0, {{0, 0}, {1, 1}});
  auto* curve = new CAnimCurve();
  curve->SetChannels({ch});
  curve->MarkChanged();
  const int32_t stamp = curve->changeStamp;
  EXPECT_FALSE(curve->ChangedSince(stamp));
  EXPECT_TRUE(curve->ChangedSince(stamp - 1));
  ch->points[0]->MarkChanged();
  EXPECT_TRUE(curve->ChangedSince(stamp));
  EXPECT_GT(curve->changeStamp, stamp);
}

TEST_F(CurveTest, TheCurveTableReusesFreedSlotsAndGrowsByDoubling) {
  std::vector<CAnimCurve*> c;
  for (int i = 0; i < 4; ++i) c.push_back(g_AnimCurveManager.NewCurve());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c[i]->index, i);
  EXPECT_EQ(g_AnimCurveManager.Length(), 4);
  g_AnimCurveManager.RemoveCurve(c[1]);
  EXPECT_EQ(g_AnimCurveManager.count, 3);
  std::vector<int32_t> ids;
  g_AnimCurveManager.ListIds(&ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 2, 3}));  // every curve, the last one included
  EXPECT_EQ(g_AnimCurveManager.NewCurve()->index, 1);
  EXPECT_EQ(g_AnimCurveManager.NewCurve()->index, 4);
  EXPECT_EQ(g_AnimCurveManager.Length(), 8);
  // Removing a curve twice, or one never in the table, keeps the count exact.
  g_AnimCurveManager.RemoveCurve(c[2]);
  g_AnimCurveManager.RemoveCurve(c[2]);
  g_AnimCurveManager.RemoveCurve(new CAnimCurve());
  g_AnimCurveManager.RemoveCurve(nullptr);
  EXPECT_EQ(g_AnimCurveManager.count, 4);
  EXPECT_EQ(g_AnimCurveManager.GetCurve(-1), nullptr);
  EXPECT_EQ(g_AnimCurveManager.GetCurve(8), nullptr);
}

TEST_F(CurveTest, CurvesAreFoundByExactName) {
  CAnimCurve* a = g_AnimCurveManager.NewCurve();
  CAnimCurve* b = g_AnimCurveManager.NewCurve();
  CAnimCurve* c = g_AnimCurveManager.NewCurve();
  a->name = "ease";
  c->name = "ease";
  (void)b;  // unnamed curves are skipped
  EXPECT_EQ(g_AnimCurveManager.FindByName("ease"), 0);
  EXPECT_EQ(g_AnimCurveManager.FindByName("Ease"), -1);
  EXPECT_EQ(g_AnimCurveManager.FindByName("none"), -1);
  EXPECT_STREQ(g_AnimCurveManager.GetName(2), "ease");
  EXPECT_EQ(g_AnimCurveManager.GetName(1), nullptr);
  EXPECT_EQ(g_AnimCurveManager.GetName(9), nullptr);
}

TEST_F(CurveTest, AKeysCurveIsLaidOntoTheTimelineOfItsTrack) {
  auto* curve = new CAnimCurve();
  curve->SetChannels({MakeChannel(0, {{0, 1}, {0.5f, 3}, {1, 2}})});
  auto* track = new CSequenceBaseTrack(kTrackReal);
  // A key at frame 10 spanning 20 frames, values doubled; a second key after it.
  curve->AppendChannelSamples(&track->curveCache, 0, 1, 10, 20, 2);
  curve->AppendChannelSamples(&track->curveCache, 0, 1, 30, 10, 1);
  curve->AppendChannelSamples(&track->curveCache, 5, 1, 0, 1, 1);  // no such channel
  ASSERT_EQ(track->curveCache.size(), 2u);
  EXPECT_TRUE(track->curveCache[0].empty());
  const std::vector<CurveSample>& list = track->curveCache[1];
  ASSERT_EQ(list.size(), 6u);
  EXPECT_FLOAT_EQ(list[0].x, 10);
  EXPECT_FLOAT_EQ(list[0].y, 2);
  EXPECT_FLOAT_EQ(list[1].x, 20);
  EXPECT_FLOAT_EQ(list[1].y, 6);
  EXPECT_FLOAT_EQ(list[2].x, 30);
  EXPECT_FLOAT_EQ(list[5].x, 40);
  EXPECT_FLOAT_EQ(list[5].y, 2);
  // The parameter track asks its store whether the keyframes changed.
  const int32_t stamp = track->GetKeyframesStamp();
  EXPECT_FALSE(track->KeyframesChangedSince(stamp));
  track->keyframes->AddKeyframe(0, 1, false, false, nullptr);
  EXPECT_TRUE(track->KeyframesChangedSince(stamp));
  EXPECT_EQ((new CSequenceBaseTrack(kTrackGroup))->GetKeyframesStamp(), -1);
}

// An audio-effect channel before its first sample: the parameter's default,
// ramping to the first sample when the track interpolates and has more than one;
// channel 0 steps, and a whole-number parameter rounds down.
TEST_F(CurveTest, AudioEffectChannelsStartFromTheirParametersDefault) {
  struct Case {
    std::vector<std::pair<float, float>> keys;  // frame, value (on channels 0 and 1)
    int32_t channel;
    bool integer;
    float head, want;
  } cases[] = {
      {{{10, 4}, {20, 8}}, 1, false, 5, 3},      // halfway from the default 2 to 4
      {{{10, 4}}, 1, false, 5, 2},               // one sample: the default until it
      {{{10, 4}, {20, 8}}, 0, false, 5, 2},      // channel 0 steps
      {{{10, 4}, {20, 8}}, 1, true, 15, 6},      // between samples, rounded down
      {{{10, 4}, {20, 7}}, 1, true, 15, 5},
      {{{10, 4}, {20, 8}}, 1, false, 25, 8},     // after the last: the last
  };
  for (const Case& c : cases) {
    auto* track = new CSequenceBaseTrack(kTrackAudioEffect);
    GC_AddGlobalObject(track);
    track->interpolation = 1;
    for (auto [frame, value] : c.keys) {
      IntHashMap map{};
      map.capacity = 1;
      map.Init();
      for (int32_t ch = 0; ch < 2; ++ch) {
        auto* key = new CTrackKey(kTrackAudioEffect);
        key->channel = ch;
        key->value = value;
        IntHashMap_Insert(&map, ch, key);
      }
      ASSERT_TRUE(track->keyframes->AddKeyframe(frame, 1, false, false, &map));
    }
    const ChannelDefault def{2, c.integer};
    float v = -99;
    ASSERT_TRUE(Sequence_EvaluateChannel(track, c.channel, c.head, 100, &v, &def));
    EXPECT_FLOAT_EQ(v, c.want) << "keys " << c.keys.size() << " channel " << c.channel << " head " << c.head;
  }
}

}  // namespace
