// Edits of a playing sequence through the script-visible properties: each one
// moves the change counter (so nothing cached across steps outlives it) and the
// next step evaluates what the full routine evaluates, while an unedited copy of
// the sequence shows the edit changed the result.
#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/DU_Vodire/Files/Code/code_test_util.h"
#include "tests/DU_Vodire/Files/Sequence/playback_fixture.h"

namespace {

using namespace playtest;
using corelibtest::A;
using corelibtest::K;
using corelibtest::N;
using corelibtest::PropertySet;
using corelibtest::S;
using corelibtest::Val;

Val O(ZRObjectBase* o) { return K(codetest::Object(o)); }

// The tracks of one copy of the fixture sequence, found by name.
struct Tracks {
  CSequence* sequence = nullptr;
  CSequenceBaseTrack *g = nullptr, *position = nullptr, *rotation = nullptr, *scale = nullptr, *origin = nullptr;
  CSequenceBaseTrack *inner = nullptr, *clip = nullptr, *g2 = nullptr, *g2position = nullptr, *mask2 = nullptr;
};

CSequenceBaseTrack* Named(CSequenceBaseTrack* first, const char* name) {
  for (CSequenceBaseTrack* t = first; t != nullptr; t = t->next)
    if (t->name && *t->name == name) return t;
  return nullptr;
}

struct Edit {
  const char* what;
  std::function<void(const Tracks&)> prepare;  // before the warm-up steps (may be empty)
  std::function<void(const Tracks&)> edit;
};

// Every value a step writes into a node, bit for bit, down the tree.
void Flatten(const TrackEvalNode* n, std::vector<uint32_t>* out) {
  for (; n != nullptr; n = n->next) {
    const float values[] = {n->evaluatedHead, n->posx,      n->posy,     n->rotation, n->scalex,
                            n->scaley,        n->xorigin,   n->yorigin,  n->gain,     n->pitch,
                            n->imageindex,    n->imagespeed, n->falloffRef};
    for (float v : values) out->push_back(std::bit_cast<uint32_t>(v));
    for (float v : n->matrix) out->push_back(std::bit_cast<uint32_t>(v));
    out->push_back(static_cast<uint32_t>(n->valueMask));
    out->push_back(static_cast<uint32_t>(n->valueMask >> 32));
    out->push_back(static_cast<uint32_t>(n->creationMask));
    out->push_back(static_cast<uint32_t>(n->creationMask >> 32));
    out->push_back(n->overrideFlags);
    out->push_back(0xFFFFFFFFu);  // the children follow
    Flatten(n->activeTracks, out);
    out->push_back(0xFFFFFFFEu);
  }
}

class SequenceEdits : public Playback, public testing::WithParamInterface<Edit> {
 protected:
  // The sequence (its rotation eased by curve `curve`) and the curves of two copies.
  static zrpack::SequenceDesc Fixture(const char* name, int32_t curve) {
    // Rotation: one curved keyframe stretched to the sequence's end.
    zrpack::SeqTrackDesc rotation = Track("RealTrack", "rotation");
    zrpack::SeqKeyDesc curved;
    curved.curveIndex = curve;
    rotation.keyframes = {Frame(0, 10, {curved}, true)};
    rotation.interpolation = 1;
    zrpack::SeqTrackDesc inner = Track("GroupTrack", "inner", {}, {Param("position", {{0, {1, 2}}, {20, {11, 12}}})});
    zrpack::SeqTrackDesc mask = Track("ClipMask_Mask", "mask", {}, {Param("position", {{0, {3, 3}}, {20, {9, 1}}})});
    zrpack::SeqTrackDesc clip = Track("ClipMaskTrack", "clip", {}, {mask});
    zrpack::SeqTrackDesc g = Track("GroupTrack", "g", {},
                                   {Param("position", {{0, {0, 0}}, {20, {20, 40}}}), rotation,
                                    Param("scale", {{0, {1, 1}}, {20, {3, 5}}}),
                                    Param("origin", {{0, {4, 6}}, {20, {8, 2}}}), inner, clip});
    zrpack::SeqTrackDesc mask2 = Track("ClipMask_Mask", "mask2", {}, {Param("position", {{0, {50, 60}}, {20, {70, 80}}})});
    zrpack::SeqTrackDesc g2 =
        Track("GroupTrack", "g2", {}, {Param("position", {{0, {100, 100}}, {20, {200, 300}}}), mask2});
    zrpack::SequenceDesc s = Seq(name, 1, 40);
    s.tracks = {g, g2};
    return s;
  }
  static std::vector<zrpack::CurveDesc> Curves() {
    zrpack::CurveChannelDesc ch;
    ch.points = {{0, 0}, {0.5f, 20}, {1, 90}};
    std::vector<zrpack::CurveDesc> curves(2);
    for (zrpack::CurveDesc& c : curves) {
      c.name = std::string(&c == &curves[0] ? "ease" : "ease2");
      c.channels = {ch};
    }
    return curves;
  }
  static Tracks Find(int32_t index) {
    Tracks t;
    t.sequence = g_SequenceManager.GetSequence(index);
    t.g = Named(t.sequence->tracks, "g");
    t.g2 = Named(t.sequence->tracks, "g2");
    t.position = Named(t.g->tracks, "position");
    t.rotation = Named(t.g->tracks, "rotation");
    t.scale = Named(t.g->tracks, "scale");
    t.origin = Named(t.g->tracks, "origin");
    t.inner = Named(t.g->tracks, "inner");
    t.clip = Named(t.g->tracks, "clip");
    t.g2position = Named(t.g2->tracks, "position");
    t.mask2 = Named(t.g2->tracks, "mask2");
    return t;
  }
};

TEST_P(SequenceEdits, TheNextStepEvaluatesWhatTheFullRoutineDoes) {
  const Edit& edit = GetParam();
  Load({Fixture("edited", 0), Fixture("control", 1)}, Curves());
  EmptyRoom();
  const Tracks edited = Find(0);
  ASSERT_NE(edited.mask2, nullptr);
  ASSERT_NE(edited.clip, nullptr);
  if (edit.prepare) {
    edit.prepare(edited);
    edit.prepare(Find(1));
  }
  CLayer *la, *lb, *lc;
  CLayerSequenceElement* a = Place(0, 10, 20, 0, &la);
  CLayerSequenceElement* b = Place(0, 10, 20, 1, &lb);
  CLayerSequenceElement* c = Place(1, 10, 20, 2, &lc);
  // Warm: samples built, the counter standing still over whole steps.
  Frames(4);
  const int32_t before = g_SequenceChangeCounter;
  edit.edit(edited);
  EXPECT_NE(g_SequenceChangeCounter, before) << edit.what << ": the edit did not move the change counter";
  // One step of each: the edited one as playback meets it; its twin after the
  // counter moved again, so it runs the full routine; the unedited copy.
  Sequence_EvaluateElement(la, a, false);
  Sequence_NoteChange();
  Sequence_EvaluateElement(lb, b, false);
  Sequence_EvaluateElement(lc, c, false);
  std::vector<uint32_t> va, vb, vc;
  Flatten(Inst(a)->activeTracks, &va);
  Flatten(Inst(b)->activeTracks, &vb);
  Flatten(Inst(c)->activeTracks, &vc);
  EXPECT_EQ(va, vb) << edit.what << ": the step after the edit differs from the full routine's";
  EXPECT_NE(va, vc) << edit.what << ": the edit changed nothing the step evaluates";
  // And the step after that, with nothing changed in between.
  Sequence_EvaluateElement(la, a, false);
  Sequence_NoteChange();
  Sequence_EvaluateElement(lb, b, false);
  va.clear();
  vb.clear();
  Flatten(Inst(a)->activeTracks, &va);
  Flatten(Inst(b)->activeTracks, &vb);
  EXPECT_EQ(va, vb) << edit.what << ": the second step after the edit differs";
}

Keyframe* KeyframeOf(const CSequenceBaseTrack* t, size_t i) { return t->keyframes->keyframes[i]; }

const Edit kEdits[] = {
    {"interpolation", nullptr, [](const Tracks& t) { PropertySet(t.position, "interpolation", N(0)); }},
    {"a track disabled", nullptr, [](const Tracks& t) { PropertySet(t.scale, "enabled", N(0)); }},
    {"a track enabled again", [](const Tracks& t) { PropertySet(t.scale, "enabled", N(0)); },
     [](const Tracks& t) { PropertySet(t.scale, "enabled", N(1)); }},
    {"a disabled group", nullptr, [](const Tracks& t) { PropertySet(t.inner, "enabled", N(0)); }},
    {"a track renamed to another parameter", nullptr,
     [](const Tracks& t) { PropertySet(t.origin, "name", S("scale")); }},
    {"a sub-track list without a track", nullptr,
     [](const Tracks& t) { PropertySet(t.g, "tracks", A({O(t.rotation), O(t.scale), O(t.origin), O(t.inner), O(t.clip)})); }},
    {"a sub-track list in another order", nullptr,
     [](const Tracks& t) {
       PropertySet(t.origin, "name", S("position"));  // two position tracks: the later one wins
       PropertySet(t.g, "tracks",
                   A({O(t.origin), O(t.rotation), O(t.scale), O(t.position), O(t.inner), O(t.clip)}));
     }},
    {"a track moved in from another list", nullptr,
     [](const Tracks& t) {
       PropertySet(t.g2, "tracks", A({O(t.mask2)}));
       PropertySet(t.g, "tracks",
                   A({O(t.g2position), O(t.rotation), O(t.scale), O(t.origin), O(t.inner), O(t.clip)}));
     }},
    {"a mask sub-track replaced", nullptr, [](const Tracks& t) { PropertySet(t.clip, "mask", O(t.mask2)); }},
    {"the parent's traits", nullptr, [](const Tracks& t) { PropertySet(t.g, "traits", N(1)); }},
    {"a keyframe moved", nullptr, [](const Tracks& t) { PropertySet(KeyframeOf(t.position, 1), "frame", N(30)); }},
    {"a key's value", nullptr,
     [](const Tracks& t) { PropertySet(KeyframeOf(t.scale, 1)->GetFirstKey(), "value", N(9)); }},
    {"a track's keyframes replaced", nullptr,
     [](const Tracks& t) { PropertySet(t.position, "keyframes", A({O(KeyframeOf(t.position, 1))})); }},
    {"a keyframe store's keyframes replaced", nullptr,
     [](const Tracks& t) {
       // The store's accessor is its own member.
       CKeyFrameStore* store = t.scale->keyframes;
       const Val list = A({O(KeyframeOf(t.scale, 0))});
       ObjectProperty_Set(store->FindMemberByName("keyframes")->pObj, store, &list.v, ARRAY_INDEX_NONE);
     }},
    {"a curve point", nullptr,
     [](const Tracks&) { PropertySet(g_AnimCurveManager.GetCurve(0)->channels[0]->points[1], "value", N(70)); }},
    {"the sequence's length (a stretched curve reaches its end)", nullptr,
     [](const Tracks& t) { PropertySet(t.sequence, "length", N(30)); }},
    {"the sequence's speed", nullptr, [](const Tracks& t) { PropertySet(t.sequence, "playbackSpeed", N(2)); }},
};

INSTANTIATE_TEST_SUITE_P(Table, SequenceEdits, testing::ValuesIn(kEdits),
                         [](const testing::TestParamInfo<Edit>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p != '\0'; ++p)
                             if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')) name += *p;
                           return name + std::to_string(info.index);
                         });

// A script's write to a node moves no counter: the node's own masks keep the
// walk that was made for nodes without it from writing over the script's value.
TEST_F(SequenceEdits, AScriptsNodeValueStandsWhileOtherNodesReplayTheWalk) {
  Load({Fixture("edited", 0), Fixture("control", 1)}, Curves());
  EmptyRoom();
  CLayer *la, *lb;
  CLayerSequenceElement* a = Place(0, 0, 0, 0, &la);
  CLayerSequenceElement* b = Place(0, 0, 0, 1, &lb);
  Frames(3);
  // The second node of each tree is group g (the list holds g2 first).
  TrackEvalNode* ga = Inst(a)->activeTracks->next;
  TrackEvalNode* gb = Inst(b)->activeTracks->next;
  ASSERT_EQ(ga->track->name.value_or(""), "g");
  const int32_t before = g_SequenceChangeCounter;
  const float posy = ga->posy;
  PropertySet(ga, "posx", N(-33));
  EXPECT_EQ(g_SequenceChangeCounter, before);
  for (int step = 0; step < 2; ++step) {
    Sequence_EvaluateElement(la, a, false);
    Sequence_EvaluateElement(lb, b, false);
    // The script's position stands whole; the rest of the walk is the others'.
    EXPECT_EQ(ga->posx, -33);
    EXPECT_EQ(ga->posy, posy);
    EXPECT_NE(gb->posx, -33);
    EXPECT_NE(gb->posy, posy);
    EXPECT_EQ(ga->rotation, gb->rotation);
    EXPECT_EQ(ga->scalex, gb->scalex);
    EXPECT_EQ(ga->valueMask, gb->valueMask);
  }
}

// Edits that change no value of this step still move the counter: whatever is
// cached across steps looks again.
TEST_F(SequenceEdits, EveryOtherSetterOfWhatPlaybackReadsMovesTheCounter) {
  Load({Fixture("edited", 0)}, Curves());
  const Tracks t = Find(0);
  auto* subject = new CSequenceBaseTrack(kTrackClipMaskSubject);  // made first: making takes a stamp
  const struct {
    const char* what;
    std::function<void()> edit;
  } edits[] = {
      {"visible", [&] { PropertySet(t.position, "visible", N(0)); }},
      {"loopmode", [&] { PropertySet(t.sequence, "loopmode", N(2)); }},
      {"playbackSpeedType", [&] { PropertySet(t.sequence, "playbackSpeedType", N(0)); }},
      {"xorigin", [&] { PropertySet(t.sequence, "xorigin", N(7)); }},
      {"yorigin", [&] { PropertySet(t.sequence, "yorigin", N(3)); }},
      {"volume", [&] { PropertySet(t.sequence, "volume", N(0.5)); }},
      {"tracks of the sequence", [&] { PropertySet(t.sequence, "tracks", A({O(t.g)})); }},
      {"subject", [&] { PropertySet(t.clip, "subject", O(subject)); }},
  };
  for (const auto& e : edits) {
    const int32_t before = g_SequenceChangeCounter;
    e.edit();
    EXPECT_NE(g_SequenceChangeCounter, before) << e.what;
  }
}

}  // namespace
