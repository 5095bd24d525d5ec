// Keyframe stores: frame order, the covering keyframe, keyframe lengths, and the
// range search that tells playback which keyframes the head passed in a step.
#include "tests/DU_Vodire/Files/Sequence/sequence_fixture.h"

namespace {

using namespace seqtest;

// Builds stores for the tests below and reads their frames back in stored order. The tests create
// stores, tracks and keys with plain new and register only the stores as global objects with the
// collector.
class KeyframeTest : public SequenceTest {
 protected:
  // Frames are added in the order given, so a test can pass them unsorted. Each add must succeed,
  // so the list may not repeat a frame. The keyframes get no channel map.
  CKeyFrameStore* Store(std::vector<float> frames, float length = 0, bool stretch = false) {
    auto* s = new CKeyFrameStore(kKeyMessage);
    GC_AddGlobalObject(s);
    for (float f : frames) EXPECT_TRUE(s->AddKeyframe(f, length, stretch, false, nullptr));
    return s;
  }
  // Copies the frames without sorting, so comparing the result checks the store's own order.
  static std::vector<float> Frames(const CKeyFrameStore* s) {
    std::vector<float> out;
    for (const Keyframe* k : s->keyframes) out.push_back(k->frame);
    return out;
  }
};

TEST_F(KeyframeTest, KeyframesStayInFrameOrderAndAnEqualFrameIsRefused) {
  CKeyFrameStore* s = Store({10, 0, 5});
  EXPECT_EQ(Frames(s), (std::vector<float>{0, 5, 10}));
  IntHashMap map{};
  map.capacity = 1;
  map.Init();
  auto* key = new CTrackKey(kKeyMessage);
  IntHashMap_Insert(&map, 0, key);
  EXPECT_FALSE(s->AddKeyframe(5, 0, false, false, &map));
  EXPECT_EQ(s->KeyframeCount(), 3);
  EXPECT_EQ(map.count, 1);  // the refused map stays the caller's
  EXPECT_TRUE(s->AddKeyframe(7, 0, false, false, &map));
  EXPECT_EQ(map.entries, nullptr);  // taken over
  // Frame 7 falls between 5 and 10, which puts it at index 2 of 0, 5, 7, 10.
  EXPECT_EQ(s->keyframes[2]->GetFirstKey(), key);
  map.Destroy();
}

TEST_F(KeyframeTest, StretchedKeyframesCoverUpToTheNext) {
  CKeyFrameStore* s = Store({0, 10, 20}, 1, true);
  EXPECT_EQ(s->GetKeyframeIndexAt(5, 60), 0);
  EXPECT_EQ(s->GetKeyframeIndexAt(15, 60), 1);
  EXPECT_EQ(s->GetKeyframeIndexAt(25, 60), 2);
  // One less than the gap to the next keyframe: 10 - 0 - 1 = 9. The last keyframe measures against
  // the length passed in: 60 - 20 - 1 = 39.
  EXPECT_FLOAT_EQ(s->GetKeyframeLength(0, 60), 9);
  EXPECT_FLOAT_EQ(s->GetKeyframeLength(2, 60), 39);
  // An index just past the last keyframe, or below 0, gives length 0.
  EXPECT_FLOAT_EQ(s->GetKeyframeLength(3, 60), 0);
  EXPECT_FLOAT_EQ(s->GetKeyframeLength(-1, 60), 0);

  // Unstretched keyframes cover only their own length, here 0 to 10, 10 to 20 and 50 to 60, so 25
  // lies in a gap and gives -1.
  CKeyFrameStore* plain = Store({0, 10, 50}, 10);
  EXPECT_EQ(plain->GetKeyframeIndexAt(5, 60), 0);
  EXPECT_EQ(plain->GetKeyframeIndexAt(25, 60), -1);
  EXPECT_EQ(plain->GetKeyframeIndexAt(60, 60), 2);  // ends on the last position: still covers it
  EXPECT_EQ(plain->GetKeyframeIndexAt(60, 61), -1);
  EXPECT_EQ(Store({})->GetKeyframeIndexAt(0, 60), -1);
}

TEST_F(KeyframeTest, TheRangeSearchFindsWhatTheHeadPassed) {
  // A step's starting position counts as passed and its destination does not, unless endInclusive
  // is set: 3 to 1 meets a keyframe at 3, while 5 to 3 misses it.
  struct Step {
    const char* what;
    std::vector<float> frames;
    int32_t mode;
    float advance, length, from, to, direction;
    bool endInclusive, wrapped;
    bool found;
    // Index ranges of up to two spans, -1 where a span is unused. A wrap from 58 to 2 fills both:
    // index 2 (frame 59), then index 0 (frame 1). A backward span has its start above its end, so
    // it must be walked downwards.
    int32_t s0, e0, s1, e1;
  } steps[] = {
      {"forward onto a keyframe at 0", {0}, 0, 1, 60, 0, 1, 1, false, false, true, 0, 0, -1, -1},
      {"forward past it", {0}, 0, 1, 60, 1, 2, 1, false, false, false, -1, -1, -1, -1},
      {"backward 5 to 3 misses 3", {3}, 0, 2, 60, 5, 3, -1, false, false, false, -1, -1, -1, -1},
      {"backward 3 to 1 meets 3", {3}, 0, 2, 60, 3, 1, -1, false, false, true, 0, 0, -1, -1},
      {"end inclusive takes the end", {60}, 0, 2, 60, 58, 60, 1, true, false, true, 0, 0, -1, -1},
      {"end exclusive does not", {60}, 0, 2, 60, 58, 60, 1, false, false, false, -1, -1, -1, -1},
      {"loop wraps forward", {1, 30, 59}, 1, 4, 60, 58, 2, 1, false, true, true, 2, 2, 0, 0},
      {"backward span runs down", {1, 2, 3}, 0, 3, 60, 3.5f, 0.5f, -1, false, false, true, 2, 0, -1, -1},
      {"ping-pong bounce at 0", {0.25f}, 2, 1, 60, 0.5f, 0.5f, 1, false, false, true, 0, 0, 0, 0},
      {"unknown mode", {0}, 3, 1, 60, 0, 1, 1, false, false, false, -1, -1, -1, -1},
      {"empty store", {}, 0, 1, 60, 0, 1, 1, false, false, false, -1, -1, -1, -1},
  };
  for (const Step& st : steps) {
    CKeyFrameStore* s = Store(st.frames);
    // Preset to 7, a value no row expects, so a search that leaves an output unwritten fails, even
    // when it finds nothing.
    int32_t starts[2] = {7, 7}, ends[2] = {7, 7};
    // The second argument is the reciprocal of the advance: a row advancing 4 frames passes 0.25.
    const bool found = s->FindKeyframeRanges(st.mode, 1 / st.advance, st.length, st.from, st.to, st.direction, starts,
                                             ends, st.endInclusive, st.wrapped);
    EXPECT_EQ(found, st.found) << st.what;
    EXPECT_EQ(starts[0], st.s0) << st.what;
    EXPECT_EQ(ends[0], st.e0) << st.what;
    EXPECT_EQ(starts[1], st.s1) << st.what;
    EXPECT_EQ(ends[1], st.e1) << st.what;
  }
}

TEST_F(KeyframeTest, AChangedKeyReachesTheStoreThroughItsKeyframe) {
  CKeyFrameStore* s = Store({});
  IntHashMap map{};
  map.capacity = 1;
  map.Init();
  auto* key = new CTrackKey(kKeyMessage);
  IntHashMap_Insert(&map, 0, key);
  s->AddKeyframe(1, 0, false, false, &map);
  // Read after the keyframe is added, so the key's own change is the only one that follows.
  const int32_t stamp = s->changeStamp;
  EXPECT_FALSE(s->ChangedSince(stamp));
  key->MarkChanged();
  EXPECT_TRUE(s->ChangedSince(stamp));

  // A real-track keyframe changes through the curve its key names in the curve table.
  auto* real = new CKeyFrameStore(kTrackReal);
  GC_AddGlobalObject(real);
  CAnimCurve* curve = g_AnimCurveManager.NewCurve();
  curve->SetChannels({MakeChannel(0, {{0, 0}, {1, 1}})});
  IntHashMap rmap{};
  rmap.capacity = 1;
  rmap.Init();
  auto* rkey = new CTrackKey(kTrackReal);
  // The key refers to its curve by index, not by pointer.
  rkey->curve = curve->index;
  IntHashMap_Insert(&rmap, 0, rkey);
  real->AddKeyframe(0, 10, false, false, &rmap);
  const int32_t rstamp = real->changeStamp;
  EXPECT_FALSE(real->ChangedSince(rstamp));
  // Only a curve point is marked. Neither the key nor the store is told, yet ChangedSince must
  // report it.
  curve->channels[0]->points[1]->MarkChanged();
  EXPECT_TRUE(real->ChangedSince(rstamp));
}

}  // namespace
