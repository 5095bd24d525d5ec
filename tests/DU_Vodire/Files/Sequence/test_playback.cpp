// Sequence playback in a running room: the head's advance and wrap in every
// mode and direction, pause, resume and speed changes, the messages, moments
// and lifecycle events a sequence sends, parameter tracks with and without
// curves, instance tracks driving game instances (two placements, nested
// sequences, an override object), and the instance's end.
#include <algorithm>
#include <cmath>

#include "DU_Vodire/Files/Function/Function_Layer.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_AsyncEvents.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "tests/DU_Vodire/Files/Sequence/playback_fixture.h"

namespace {

using namespace playtest;

// ---------------------------------------------------------------- the playhead

TEST(SequenceWrap, EachModeAtTheEnds) {
  struct Case {
    int32_t mode;
    float head, direction;
    float wantHead, wantDirection;
    bool finished, wrapped;
  } cases[] = {
      {0, 10.0f, 1, 10, 1, true, true},   {0, 10.5f, 1, 10, 1, true, true},   {0, -0.2f, 1, 0, 1, false, false},
      {0, -0.2f, -1, 0, -1, true, true},  {0, 5, 1, 5, 1, false, false},       {0, 10, 0, 10, 0, false, false},
      {1, 10, 1, 0, 1, false, true},      {1, -0.5f, -1, 9.5f, -1, false, true}, {1, 25, 1, 5, 1, false, true},
      {2, 10.25f, 1, 9.75f, -1, false, true}, {2, -0.25f, -1, 0.25f, 1, false, true},
      {2, 20.5f, 1, 0.5f, 1, false, true},   {2, 10, 1, 10, -1, false, true},   {2, 4, -1, 4, -1, false, false},
      {7, 30, 1, 30, 1, false, false},
  };
  for (const Case& c : cases) {
    CSequence s;  // not in the table: a plain sequence to wrap by
    s.loopmode = c.mode;
    s.length = 10;
    float head = c.head, dir = c.direction;
    bool finished = true, wrapped = false;
    Sequence_WrapPlayhead(&s, &head, &dir, &finished, &wrapped);
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " head " << c.head << " dir " << c.direction);
    EXPECT_FLOAT_EQ(head, c.wantHead);
    EXPECT_EQ(dir, c.wantDirection);
    EXPECT_EQ(finished, c.finished);
    EXPECT_EQ(wrapped, c.wrapped);
  }
}

// ---------------------------------------------------------------- stepping

class SequencePlayback : public Playback {};

TEST_F(SequencePlayback, TheHeadAdvancesAndWrapsInEachModeAndDirection) {
  Load({Seq("once", 0, 4), Seq("loop", 1, 4), Seq("pingpong", 2, 4), Seq("fps", 1, 100, 30, 0)});
  EmptyRoom();
  CLayerSequenceElement* once = Place(0);
  CLayerSequenceElement* loop = Place(1);
  CLayerSequenceElement* pp = Place(2);
  CLayerSequenceElement* fps = Place(3);
  CLayerSequenceElement* back = Place(1);
  Inst(back)->headDirection = -1;
  Inst(back)->headPosition = 1;
  std::vector<float> onceHeads, loopHeads, ppHeads, backHeads;
  for (int i = 0; i < 6; ++i) {
    Frames(1);
    onceHeads.push_back(Inst(once)->headPosition);
    loopHeads.push_back(Inst(loop)->headPosition);
    ppHeads.push_back(Inst(pp)->headPosition);
    backHeads.push_back(Inst(back)->headPosition);
  }
  EXPECT_EQ(onceHeads, (std::vector<float>{1, 2, 3, 4, 4, 4}));
  EXPECT_TRUE(Inst(once)->finished);
  EXPECT_EQ(loopHeads, (std::vector<float>{1, 2, 3, 0, 1, 2}));
  EXPECT_EQ(ppHeads, (std::vector<float>{1, 2, 3, 4, 3, 2}));
  EXPECT_EQ(Inst(pp)->headDirection, -1);
  EXPECT_EQ(backHeads, (std::vector<float>{0, 3, 2, 1, 0, 3}));
  // 30 frames a second at 60 steps a second: half a frame a step.
  EXPECT_FLOAT_EQ(Inst(fps)->headPosition, 3.0f);
}

TEST_F(SequencePlayback, PauseResumeSpeedScaleAndAChangedHead) {
  Load({Seq("loop", 1, 100)});
  EmptyRoom();
  CLayerSequenceElement* e = Place(0);
  CSequenceInstance* si = Inst(e);
  Frames(2);
  EXPECT_EQ(si->headPosition, 2);
  SequenceInstance_Pause(si);
  SequenceInstance_Pause(si);  // twice changes nothing
  Frames(3);
  EXPECT_EQ(si->headPosition, 2);
  SequenceInstance_Resume(si);
  si->speedScale = 2.5f;
  Frames(2);
  EXPECT_EQ(si->headPosition, 7);
  si->speedScale = 0;  // the head stands
  Frames(2);
  EXPECT_EQ(si->headPosition, 7);
  // A paused instance moved by a script is evaluated once at the same head.
  si->speedScale = 1;
  SequenceInstance_Pause(si);
  TrackEvalNode* before = si->activeTracks;
  e->m_x = 50;
  e->m_changeMask |= ParamBit(kParamPosition);
  Frames(1);
  EXPECT_EQ(si->headPosition, 7);
  EXPECT_EQ(e->m_changeMask, 0u);
  EXPECT_EQ(si->activeTracks, before);
}

TEST_F(SequencePlayback, AFinishedOneShotStopsUntilItsHeadIsMovedBack) {
  Load({Seq("once", 0, 3)});
  EmptyRoom();
  CLayerSequenceElement* e = Place(0);
  CSequenceInstance* si = Inst(e);
  Frames(5);
  EXPECT_TRUE(si->finished);
  EXPECT_EQ(si->headPosition, 3);
  si->headPosition = si->lastHeadPosition = 1;
  e->m_changeMask |= uint64_t{1} << 48;
  Frames(1);  // evaluated once at the head the script set: no longer finished
  EXPECT_FALSE(si->finished);
  Frames(1);
  EXPECT_EQ(si->headPosition, 2);
}

TEST_F(SequencePlayback, RoomDataPlacesSequencesOnLayersAndFromItsOwnList) {
  Load({Seq("a", 1, 10), Seq("b", 1, 10, 2)});
  Prepare();
  zrpack::RoomDesc room;
  room.name = std::string("r0");
  zrpack::RoomLayerDesc layer;
  layer.name = std::string("assets");
  layer.type = 3;
  layer.depth = 50;
  zrpack::RoomSequenceDesc placed;
  placed.sequenceIndex = 0;
  placed.x = 30;
  placed.headPosition = 4;
  placed.speedScale = 0.5f;
  layer.sequences = {placed};
  room.layers = {layer};
  room.sequences = {1, 99};  // 99 names no sequence: passed over
  SetRoomDescs({room});
  StartGame();
  CLayer* assets = Layer_FindByName(g_RunRoom, "assets");
  CLayer* own = Layer_FindByName(g_RunRoom, "Sequence");
  ASSERT_NE(assets, nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->m_elementCount, 1);
  auto* a = static_cast<CLayerSequenceElement*>(assets->m_elementsFirst);
  auto* b = static_cast<CLayerSequenceElement*>(own->m_elementsFirst);
  ASSERT_NE(Inst(a), nullptr);
  ASSERT_NE(Inst(b), nullptr);
  EXPECT_EQ(Inst(a)->headPosition, 4);
  EXPECT_EQ(Inst(a)->speedScale, 0.5f);
  Frames(2);
  EXPECT_EQ(Inst(a)->headPosition, 5);
  EXPECT_EQ(Inst(b)->headPosition, 4);
  EXPECT_EQ(g_RunRoom->m_sequenceElements.count, 2);
}

TEST(SequenceRoomManifest, ARoomLineCarriesItsSequenceList) {
  std::vector<zrpack::RoomDesc> rooms;
  std::string error;
  ASSERT_TRUE(zrpack::RoomManifest_ParseLine({"room", "rIntro", "sequences=2,0,5"}, &rooms, &error)) << error;
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0].sequences, (std::vector<int32_t>{2, 0, 5}));
  EXPECT_FALSE(zrpack::RoomManifest_ParseLine({"room", "rBad", "sequences=2,x"}, &rooms, &error));
}

// ---------------------------------------------------------------- messages, moments and lifecycle

TEST_F(SequencePlayback, MessagesReachSequencesAndOther76AndMomentsCallTheirMethods) {
  zrpack::SequenceDesc s = Seq("talker", 1, 10);
  zrpack::SeqKeyDesc msg;
  msg.texts = {std::string("first"), std::string("second")};
  s.messages = {Frame(2, 0, {msg})};
  zrpack::SeqKeyDesc moment;
  s.moments = {Frame(4, 0, {moment})};
  Load({s, Seq("quiet", 1, 10)});
  std::vector<std::string> heard;
  CObject* listener = Obj(0, "oListener");
  On(listener, kEventOther, 76, Code([&](CInstance*, CInstance*) {
       CDS_Map* map = DS_GetMap(g_BuiltinEventState.eventData);
       ASSERT_NE(map, nullptr);
       RValue key;
       RValue_FromStaticString(&key, "message");
       DsMapPair* p = map->Find(&key);
       RValue_Free(&key);
       ASSERT_NE(p, nullptr);
       heard.push_back(std::string("instance:") + p->value.pRefString->text);
     }));
  Prepare();
  SetRooms({worldtest::RoomTemplate{"r0", 400, 400, false, -1, {Rec(0, 100001)}}});
  StartGame();
  CLayerSequenceElement* talker = Place(0);
  CLayerSequenceElement* quiet = Place(1);
  CSequence* quietSeq = g_SequenceManager.GetSequence(1);
  Bind(quietSeq, "event_broadcast_message", [&](CInstance* self) {
    EXPECT_EQ(static_cast<ZRObjectBase*>(self), Inst(quiet));
    heard.push_back("sequence");
  });
  std::vector<ZRObjectBase*> momentSelves;
  CTrackKey* momentKey = g_SequenceManager.GetSequence(0)->momentKeyframes->keyframes[0]->GetFirstKey();
  Bind(momentKey, "event", [&](CInstance* self) { momentSelves.push_back(self); });
  Frames(2);
  EXPECT_TRUE(heard.empty());  // the head stands on 2 now; it passes the keyframe in the next step
  Frames(1);
  EXPECT_EQ(heard, (std::vector<std::string>{"sequence", "instance:first", "sequence", "instance:second"}));
  EXPECT_EQ(g_BuiltinEventState.eventData, -1);
  EXPECT_TRUE(momentSelves.empty());
  Frames(2);
  EXPECT_EQ(momentSelves, std::vector<ZRObjectBase*>{Inst(talker)});
  // A paused sequence hears no broadcasts; the instances still do.
  heard.clear();
  SequenceInstance_Pause(Inst(quiet));
  Frames(10);
  EXPECT_EQ(heard, (std::vector<std::string>{"instance:first", "instance:second"}));
}

// Moments met across a wrap: a loop passes its keyframe at 0 on every turn, a
// ping-pong passes its end keyframe once per bounce, a one-shot its end once.
TEST_F(SequencePlayback, MomentsArePassedAcrossWrapsInEachMode) {
  std::vector<zrpack::SequenceDesc> seqs;
  for (int32_t mode : {0, 1, 2}) {
    zrpack::SequenceDesc s = Seq("m", mode, 4);
    zrpack::SeqKeyDesc moment;
    s.moments = {Frame(mode == 1 ? 0 : 4, 0, {moment})};
    seqs.push_back(s);
  }
  Load(seqs);
  EmptyRoom();
  int counts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    Place(i);
    CTrackKey* key = g_SequenceManager.GetSequence(i)->momentKeyframes->keyframes[0]->GetFirstKey();
    Bind(key, "event", [&counts, i](CInstance*) { ++counts[i]; });
  }
  // 13 steps: the loop wraps at steps 4, 8 and 12; the ping-pong turns at 4 (step 4)
  // and at 4 again (step 12), and its end keyframe is reported as the head leaves
  // it downwards (steps 5 and 13), the bounce's end counting once.
  Frames(13);
  EXPECT_EQ(counts[0], 1);
  EXPECT_EQ(counts[1], 4);  // once a turn, and once as the head leaves 0 on its first step
  EXPECT_EQ(counts[2], 2);
}

TEST_F(SequencePlayback, LifecycleMethodsRunWithTheInstanceAsSelf) {
  Load({Seq("life", 1, 10)});
  EmptyRoom();
  CSequence* s = g_SequenceManager.GetSequence(0);
  std::vector<std::string> calls;
  ZRObjectBase* expected = nullptr;
  const auto note = [&](const char* what) {
    return [&, what](CInstance* self) {
      calls.push_back(what);
      if (expected != nullptr) { EXPECT_EQ(static_cast<ZRObjectBase*>(self), expected); }
    };
  };
  Bind(s, "event_create", note("create"));
  Bind(s, "event_step_begin", note("begin"));
  Bind(s, "event_step", note("step"));
  Bind(s, "event_step_end", note("end"));
  Bind(s, "event_clean_up", note("clean"));
  Bind(s, "event_async_system", note("system"));
  CLayerSequenceElement* e = Place(0);
  expected = Inst(e);
  Frames(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"create", "begin", "step", "end"}));
  calls.clear();
  AsyncEvent_Dispatch(75);  // the audio system event reaches the playing sequences
  AsyncEvent_Dispatch(74);  // no other asynchronous event does
  EXPECT_EQ(calls, (std::vector<std::string>{"system"}));
  calls.clear();
  Layer_DeleteElement(g_RunRoom, e->m_id, false);
  EXPECT_EQ(calls, (std::vector<std::string>{"clean"}));
  EXPECT_EQ(g_SequenceManager.instanceCount, 0);
}

// ---------------------------------------------------------------- parameter tracks

TEST_F(SequencePlayback, ParameterTracksInterpolateAndComposeDownTheTree) {
  // A group moved by a position track, a child with its own position and a
  // colour multiply; a curve eases the child's rotation.
  zrpack::CurveDesc ease;
  ease.name = std::string("ease");
  zrpack::CurveChannelDesc ch;
  ch.points = {{0, 0}, {1, 90}};
  ease.channels = {ch};
  zrpack::SeqTrackDesc rotation = Track("RealTrack", "rotation");
  zrpack::SeqKeyDesc curved;
  curved.curveIndex = 0;
  rotation.keyframes = {Frame(0, 10, {curved})};
  rotation.interpolation = 1;
  zrpack::SeqTrackDesc child = Track("GroupTrack", "child", {}, {Param("position", {{0, {5, 0}}}), rotation});
  zrpack::SeqTrackDesc group =
      Track("GroupTrack", "group", {}, {Param("position", {{0, {0, 0}}, {10, {100, 20}}}), child});
  zrpack::SequenceDesc s = Seq("tree", 1, 20);
  s.tracks = {group};
  Load({s}, {ease});
  EmptyRoom();
  CLayerSequenceElement* e = Place(0, 1000, 2000);
  Frames(5);
  TrackEvalNode* g = Inst(e)->activeTracks;
  ASSERT_NE(g, nullptr);
  EXPECT_FLOAT_EQ(g->posx, 50);
  EXPECT_FLOAT_EQ(g->posy, 10);
  TrackEvalNode* c = g->activeTracks;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->parent, g);
  EXPECT_FLOAT_EQ(c->posx, 5);
  // The curve spans the keyframe's 10 frames: at 5 it is half way.
  EXPECT_NEAR(c->rotation, 45, 0.01);
  EXPECT_EQ(c->valueMask & (ParamBit(kParamPosition) | ParamBit(kParamRotation)),
            ParamBit(kParamPosition) | ParamBit(kParamRotation));
  EXPECT_FLOAT_EQ(c->matrix[12], 5);
}

// ---------------------------------------------------------------- the curve cache

TEST_F(SequencePlayback, AChangedKeyframeRebuildsTheSamples) {
  zrpack::SequenceDesc s = Seq("param", 1, 20);
  s.tracks = {Track("GroupTrack", "g", {}, {Param("position", {{0, {2}}, {10, {4}}})})};
  Load({s});
  CSequenceBaseTrack* pos = g_SequenceManager.GetSequence(0)->tracks->tracks;
  float v = 0;
  ASSERT_TRUE(Sequence_EvaluateParameter(pos, 0, 5, 20, &v));
  EXPECT_FLOAT_EQ(v, 3);
  pos->interpolation = 0;
  ASSERT_TRUE(Sequence_EvaluateParameter(pos, 0, 5, 20, &v));
  EXPECT_FLOAT_EQ(v, 2);
  ASSERT_TRUE(Sequence_EvaluateParameter(pos, 0, 12, 20, &v));
  EXPECT_FLOAT_EQ(v, 4);
  // The first key's value changes: the next look rebuilds.
  pos->interpolation = 1;
  CTrackKey* first = pos->keyframes->keyframes[0]->GetFirstKey();
  first->value = 0;
  first->MarkChanged();
  ASSERT_TRUE(Sequence_EvaluateParameter(pos, 0, 5, 20, &v));
  EXPECT_FLOAT_EQ(v, 2);
  float area = 0;
  ASSERT_TRUE(Sequence_IntegrateChannel(pos, 0, 0, 10, &area));
  EXPECT_FLOAT_EQ(area, 20);
  ASSERT_TRUE(Sequence_IntegrateChannel(pos, 0, 10, 0, &area));
  EXPECT_FLOAT_EQ(area, 0);
  // A disabled track gives nothing and leaves the value.
  pos->SetTag(new TrackTag(2));
  v = -7;
  EXPECT_FALSE(Sequence_EvaluateParameter(pos, 0, 5, 20, &v));
  EXPECT_EQ(v, -7);
}

TEST(SequenceSampleSearch, AHintedSearchEndsWhereTheBinarySearchDoes) {
  // In-order samples with repeated positions: from every hint (stale, past the
  // end, exact) each head finds the sample the binary search finds.
  const CurveSample s[] = {{0, 0}, {2, 1}, {2, 2}, {5, 3}, {7, 4}, {7, 5}, {7, 6}, {9, 7}, {12, 8}};
  const size_t n = std::size(s);
  for (float head = 0; head <= 12; head += 0.5f) {
    for (uint16_t start = 0; start < n + 3; ++start) {
      uint16_t hint = start;
      const size_t expected = Sequence_FindSample(s, n, head);
      EXPECT_EQ(Sequence_FindSampleFrom(s, n, head, &hint), expected) << "head " << head << " hint " << start;
      EXPECT_EQ(hint, expected);
      EXPECT_EQ(Sequence_FindSampleFrom(s, n, head, &hint), expected) << "again from " << hint;
    }
  }
}

TEST_F(SequencePlayback, NodesReadTheSameValuesAsTheFullRoutineWhereverTheHeadGoes) {
  // Many keyframes (in order), then overlapping ones (their samples out of
  // order, searched from the start each time); the head runs forward, jumps back
  // and plays backwards. Each step the node's value is the full routine's.
  std::vector<std::pair<float, std::vector<float>>> many;
  for (int i = 0; i < 24; ++i) many.push_back({i * 2.0f, {static_cast<float>((i * 37) % 11), static_cast<float>(i)}});
  zrpack::SeqTrackDesc overlapping = Track("RealTrack", "scale");
  overlapping.interpolation = 1;
  overlapping.keyframes = {Frame(0, 8, {Value(1, 0), Value(2, 1)}), Frame(4, 8, {Value(3, 0), Value(4, 1)}),
                           Frame(10, 20, {Value(5, 0), Value(6, 1)}), Frame(14, 4, {Value(7, 0), Value(8, 1)})};
  zrpack::SequenceDesc s = Seq("many", 1, 48);
  s.tracks = {Track("GroupTrack", "g", {}, {Param("position", many), overlapping})};
  Load({s});
  EmptyRoom();
  CLayerSequenceElement* e = Place(0);
  CSequenceBaseTrack* group = g_SequenceManager.GetSequence(0)->tracks;
  CSequenceBaseTrack* scale = group->tracks->subType == kParamScale ? group->tracks : group->tracks->next;
  CSequenceBaseTrack* position = scale == group->tracks ? group->tracks->next : group->tracks;
  ASSERT_EQ(position->subType, kParamPosition);
  int checked = 0;
  const auto check = [&] {
    TrackEvalNode* node = Inst(e)->activeTracks;
    ASSERT_NE(node, nullptr);
    const float head = node->evaluatedHead;
    float v[4] = {};
    ASSERT_TRUE(Sequence_EvaluateParameter(position, 0, head, 48, &v[0]));
    ASSERT_TRUE(Sequence_EvaluateParameter(position, 1, head, 48, &v[1]));
    ASSERT_TRUE(Sequence_EvaluateParameter(scale, 0, head, 48, &v[2]));
    ASSERT_TRUE(Sequence_EvaluateParameter(scale, 1, head, 48, &v[3]));
    EXPECT_EQ(node->posx, v[0]) << "head " << head;
    EXPECT_EQ(node->posy, v[1]) << "head " << head;
    EXPECT_EQ(node->scalex, v[2]) << "head " << head;
    EXPECT_EQ(node->scaley, v[3]) << "head " << head;
    ++checked;
  };
  for (int i = 0; i < 60; ++i) {
    Frames(1);
    check();
  }
  Inst(e)->headPosition = 3.25f;
  Frames(1);
  check();
  Inst(e)->headDirection = -1;
  for (int i = 0; i < 60; ++i) {
    Frames(1);
    check();
  }
  EXPECT_EQ(checked, 121);
  EXPECT_EQ(position->curveBuilt[0], kCurveBuiltOrdered);
  EXPECT_NE(scale->curveBuilt[0], kCurveBuiltOrdered);
}

TEST_F(SequencePlayback, ColourTracksPackRedInTheLowByte) {
  zrpack::SequenceDesc s = Seq("colour", 1, 20);
  zrpack::SeqTrackDesc colour = Track("ColourTrack", "blend_multiply");
  colour.interpolation = 1;
  zrpack::SeqKeyDesc red, blue;
  red.word = 0xFF0000FFu;
  blue.word = 0xFFFF0000u;
  colour.keyframes = {Frame(0, 1, {red}), Frame(10, 1, {blue})};
  s.tracks = {Track("GroupTrack", "g", {}, {colour})};
  Load({s});
  CSequenceBaseTrack* t = g_SequenceManager.GetSequence(0)->tracks->tracks;
  uint32_t packed = 0;
  ASSERT_TRUE(Sequence_EvaluateColour(t, 5, 20, &packed));
  EXPECT_EQ(packed, 0xFF7F007Fu);  // alpha 255, blue 127, green 0, red 127
}

TEST_F(SequencePlayback, SpriteFramesAreReadBetweenKeyframes) {
  zrpack::SequenceDesc s = Seq("frames", 1, 20);
  zrpack::SeqTrackDesc frames = Track("SpriteFramesTrack", "frames");
  frames.keyframes = {Frame(0, 1, {Key(0)}, true), Frame(10, 0, {Key(5)}, true)};
  s.tracks = {frames};
  Load({s});
  CSequenceBaseTrack* t = g_SequenceManager.GetSequence(0)->tracks;
  EXPECT_FLOAT_EQ(Sequence_SpriteFramesAt(t, 4), 2);
  EXPECT_FLOAT_EQ(Sequence_SpriteFramesAt(t, 15), 10);
  EXPECT_FLOAT_EQ(Sequence_SpriteFramesAt(t, -1), -1);
}

// A sprite element whose sprite has a sequence of sprite frames moves its
// playhead by the sprite's speed and the element's, wraps it by the sequence's
// mode and shows the frame of the key under it (-1 between keys).
TEST_F(SequencePlayback, ASpriteElementShowsTheFrameOfItsSpritesSequence) {
  zrpack::SequenceDesc s = Seq("walk", 1, 8);
  zrpack::SeqTrackDesc frames = Track("SpriteFramesTrack", "frames");
  frames.keyframes = {Frame(0, 2, {Key(3)}), Frame(2, 2, {Key(7)}), Frame(6, 2, {Key(1)})};  // none over 4 to 6
  s.tracks = {frames};
  Load({s});
  auto* sprite = new CSprite();
  sprite->frameCount = 10;
  sprite->playbackSpeed = 1;
  sprite->playbackSpeedType = 1;  // frames a game step
  sprite->sequence = g_SequenceManager.GetSequence(0);
  const int32_t index = Sprite_Add(sprite, "sprWalk");
  EmptyRoom();
  CLayer* layer = Layer_Create(g_RunRoom, 0, nullptr);
  auto* e = static_cast<CLayerSpriteElement*>(Layer_NewElement(kLayerElementSprite));
  e->m_spriteIndex = index;
  Layer_AddElement(g_RunRoom, layer, e, true);
  std::vector<float> heads, shown;
  for (int i = 0; i < 8; ++i) {
    Room_UpdateLayerElements(g_RunRoom, 60.0f);
    heads.push_back(e->m_playhead);
    shown.push_back(e->m_imageIndex);
  }
  EXPECT_EQ(heads, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 0}));
  EXPECT_EQ(shown, (std::vector<float>{3, 7, 7, -1, -1, 1, 1, 3}));
  // Backwards at half speed, by the second at 30 frames a second and 60 steps.
  e->m_playheadDir = -1;
  e->m_imageSpeed = 0.5f;
  sprite->playbackSpeed = 30;
  sprite->playbackSpeedType = 0;
  Room_UpdateLayerElements(g_RunRoom, 60.0f);
  EXPECT_FLOAT_EQ(e->m_playhead, 7.75f);
  EXPECT_EQ(e->m_imageIndex, 1);
  Room_UpdateLayerElements(g_RunRoom, 0.0f);  // no clock rate: the head stands
  EXPECT_FLOAT_EQ(e->m_playhead, 7.75f);
  sprite->sequence = nullptr;
  Sprite_FreeAll();
}

// layer_sprite_index on an element whose sprite has a sequence of sprite frames:
// the frame wraps into the keys, the playhead goes as far into the frame's key as
// the fraction says; a sequence whose first track has no sprite frames, and a
// sprite without a sequence, store the value as it is.
TEST_F(SequencePlayback, ASpriteElementsFrameIsSetThroughItsSpritesSequence) {
  using corelibtest::N;
  zrpack::SequenceDesc walk = Seq("walk", 1, 8);
  zrpack::SeqTrackDesc frames = Track("SpriteFramesTrack", "frames");
  frames.keyframes = {Frame(0, 2, {Key(3)}), Frame(2, 2, {Key(7)}), Frame(4, 1, {Key(1)}), Frame(6, 2, {Key(0)})};
  walk.tracks = {frames};
  zrpack::SequenceDesc plain = Seq("plain", 1, 8);
  plain.tracks = {Track("InstanceTrack", "mover", {Frame(0, 8, {Key(0)})})};
  Load({walk, plain});
  LayerFn_RegisterSprites();
  auto* sprite = new CSprite();
  sprite->frameCount = 10;
  const int32_t index = Sprite_Add(sprite, "sprWalk");
  EmptyRoom();
  CLayer* layer = Layer_Create(g_RunRoom, 0, nullptr);
  auto* e = static_cast<CLayerSpriteElement*>(Layer_NewElement(kLayerElementSprite));
  e->m_spriteIndex = index;
  const int32_t id = Layer_AddElement(g_RunRoom, layer, e, true);
  struct Case {
    int32_t sequence;  // -1: the sprite has none
    float frame, wantIndex, wantHead;
  } cases[] = {
      {0, 7.5f, 3.5f, 7.0f},   // half-way into the fourth key
      {0, -1.0f, 3.0f, 6.0f},  // wraps to the last key's start
      {0, 1.25f, 1.25f, 2.5f},
      {0, 4.0f, 0.0f, 0.0f},
      {1, 7.5f, 7.5f, 0.5f},   // no sprite-frames track: the head stays
      {-1, 7.5f, 7.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sequence " << c.sequence << " frame " << c.frame);
    sprite->sequence = c.sequence >= 0 ? g_SequenceManager.GetSequence(c.sequence) : nullptr;
    e->m_playhead = 0.5f;
    EXPECT_EQ(Num("layer_sprite_index", {N(id), N(c.frame)}), 0);
    EXPECT_FLOAT_EQ(e->m_imageIndex, c.wantIndex);
    EXPECT_FLOAT_EQ(e->m_playhead, c.wantHead);
  }
  // A frame that is no number names no key.
  sprite->sequence = g_SequenceManager.GetSequence(0);
  e->m_playhead = 0.5f;
  Run("layer_sprite_index", {N(id), N(std::nan(""))});
  EXPECT_TRUE(std::isnan(e->m_imageIndex));
  EXPECT_FLOAT_EQ(e->m_playhead, 0.5f);
  sprite->sequence = nullptr;
  Sprite_FreeAll();
}

// An instance whose sprite plays by its own sequence: its head moves by the
// sequence's speed (not the sprite's) times its image speed, wraps by the
// sequence's mode and gives the frame of the key under it; each wrap runs the
// Animation End event once, and a one-shot sequence ends once, in the step its
// head gets to the end.
TEST_F(SequencePlayback, AnInstanceAnimatesThroughItsSpritesSequence) {
  zrpack::SequenceDesc loop = Seq("walk", 1, 6);  // loops, 1 a game step
  zrpack::SeqTrackDesc frames = Track("SpriteFramesTrack", "frames");
  frames.keyframes = {Frame(0, 2, {Key(3)}), Frame(2, 2, {Key(7)}), Frame(4, 2, {Key(1)})};
  loop.tracks = {frames};
  zrpack::SequenceDesc once = Seq("once", 0, 4);
  zrpack::SeqTrackDesc onceFrames = Track("SpriteFramesTrack", "frames");
  onceFrames.keyframes = {Frame(0, 2, {Key(5)}), Frame(2, 2, {Key(6)})};
  once.tracks = {onceFrames};
  Load({loop, once});
  auto* sprite = new CSprite();
  sprite->frameCount = 10;
  sprite->playbackSpeed = 5;  // the sequence's own speed stands for it
  sprite->playbackSpeedType = 1;
  sprite->sequence = g_SequenceManager.GetSequence(0);
  const int32_t index = Sprite_Add(sprite, "sprWalk");
  CObject* o = Obj(0, "oWalker");
  o->spriteIndex = index;
  On(o, kEventOther, kOtherAnimationEnd, "animation end");
  EmptyRoom();
  CInstance* i = Instance_Create(0, 0, 0, 0);
  ASSERT_NE(i, nullptr);
  std::vector<float> heads, shown;
  for (int step = 0; step < 7; ++step) {
    World_StepAnimate();
    heads.push_back(i->m_sequenceHead);
    shown.push_back(i->m_imageIndex);
  }
  EXPECT_EQ(heads, (std::vector<float>{1, 2, 3, 4, 5, 0, 1}));
  EXPECT_EQ(shown, (std::vector<float>{3, 7, 7, 1, 1, 3, 3}));
  EXPECT_EQ(worldtest::g_Trace, (std::vector<std::string>{"oWalker:animation end"}));
  // Backwards at half speed through the start.
  i->m_sequenceDirection = -1;
  i->m_imageSpeed = 0.5f;
  World_StepAnimate();
  World_StepAnimate();
  World_StepAnimate();
  EXPECT_FLOAT_EQ(i->m_sequenceHead, 5.5f);
  EXPECT_EQ(i->m_imageIndex, 1);
  EXPECT_EQ(worldtest::g_Trace.size(), 2u);
  // A copy carries on from the same head in the same direction.
  CInstance* copy = Instance_Copy(i, false);
  ASSERT_NE(copy, nullptr);
  EXPECT_FLOAT_EQ(copy->m_sequenceHead, 5.5f);
  EXPECT_EQ(copy->m_sequenceDirection, -1);
  // A one-shot sequence: the end is reached once.
  worldtest::g_Trace.clear();
  sprite->sequence = g_SequenceManager.GetSequence(1);
  i->m_sequenceHead = 2;
  i->m_sequenceDirection = 1;
  i->m_imageSpeed = 1;
  for (int step = 0; step < 4; ++step) World_StepAnimate();
  EXPECT_FLOAT_EQ(i->m_sequenceHead, 4);
  EXPECT_EQ(i->m_imageIndex, 6);
  EXPECT_EQ(worldtest::g_Trace, (std::vector<std::string>{"oWalker:animation end"}));
  sprite->sequence = nullptr;
  Sprite_FreeAll();
}

// A sprite change that starts the frames again puts the head of a sprite that
// plays by its own sequence on its first key; a change that keeps the frame
// keeps the head, and a sequence without sprite frames leaves it.
TEST_F(SequencePlayback, ASpriteChangeStartsTheHeadAtTheFirstFramesKey) {
  zrpack::SequenceDesc walk = Seq("walk", 1, 8);
  zrpack::SeqTrackDesc frames = Track("SpriteFramesTrack", "frames");
  frames.keyframes = {Frame(2, 2, {Key(0)}), Frame(4, 2, {Key(1)})};
  walk.tracks = {frames};
  zrpack::SequenceDesc plain = Seq("plain", 1, 8);
  plain.tracks = {Track("InstanceTrack", "mover", {Frame(0, 8, {Key(0)})})};
  Load({walk, plain});
  auto* wide = new CSprite();
  wide->frameCount = 10;
  const int32_t sprWide = Sprite_Add(wide, "sprWide");
  auto* walker = new CSprite();
  walker->frameCount = 4;
  walker->sequence = g_SequenceManager.GetSequence(0);
  const int32_t sprWalk = Sprite_Add(walker, "sprWalk");
  auto* other = new CSprite();
  other->frameCount = 4;
  other->sequence = g_SequenceManager.GetSequence(1);
  const int32_t sprOther = Sprite_Add(other, "sprOther");
  Obj(0, "oWalker")->spriteIndex = sprWide;
  EmptyRoom();
  CInstance* i = Instance_Create(0, 0, 0, 0);
  ASSERT_NE(i, nullptr);
  struct Case {
    int32_t to;
    float image, wantImage, wantHead;
  } cases[] = {
      {sprWalk, 6.5f, 0, 2},     // beyond the new sprite's frames: the first key's time
      {sprWalk, 3.5f, 3.5f, 7},  // a frame the sprite has: the head stays
      {sprOther, 6.5f, 0, 7},    // no sprite-frames track
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sprite " << c.to << " image " << c.image);
    i->SetSpriteIndex(sprWide);
    i->m_imageIndex = c.image;
    i->m_sequenceHead = 7;
    i->SetSpriteIndex(c.to);
    EXPECT_EQ(i->m_imageIndex, c.wantImage);
    EXPECT_EQ(i->m_sequenceHead, c.wantHead);
  }
  walker->sequence = nullptr;
  other->sequence = nullptr;
  Sprite_FreeAll();
}

// ---------------------------------------------------------------- instance tracks

class SequenceInstances : public Playback {
 protected:
  // Sequence 0: an instance track of object 0 moved by a position track;
  // sequence 1 nests sequence 0 twice (two keyframes' keys), offset by position.
  void Build() {
    zrpack::SequenceDesc inner = Seq("inner", 1, 20);
    inner.tracks = {Track("InstanceTrack", "mover", {Frame(0, 20, {Key(0)})},
                          {Param("position", {{0, {0, 0}}, {10, {10, 20}}})})};
    zrpack::SequenceDesc outer = Seq("outer", 1, 20);
    outer.tracks = {Track("SequenceTrack", "a", {Frame(0, 20, {Key(0)})}, {Param("position", {{0, {100, 0}}})}),
                    Track("SequenceTrack", "b", {Frame(0, 20, {Key(0)})}, {Param("position", {{0, {200, 0}}})})};
    Load({inner, outer});
    Obj(0, "oMover");
    Obj(1, "oOther");
    EmptyRoom();
  }
  static std::vector<CInstance*> InstancesOf(int32_t object) {
    std::vector<CInstance*> out;
    for (CInstance* i = g_RunRoom->m_active.m_first; i != nullptr; i = i->m_roomNext)
      if (i->m_objectIndex == object && Instance_IsLive(i)) out.push_back(i);
    return out;
  }
};

TEST_F(SequenceInstances, TwoPlacementsMakeTwoSetsThatFollowTheirTracks) {
  Build();
  CLayerSequenceElement* a = Place(0, 0, 0);
  CLayerSequenceElement* b = Place(0, 1000, 0);
  Frames(5);
  std::vector<CInstance*> movers = InstancesOf(0);
  ASSERT_EQ(movers.size(), 2u);
  std::vector<float> xs{movers[0]->m_x, movers[1]->m_x};
  std::sort(xs.begin(), xs.end());
  EXPECT_FLOAT_EQ(xs[0], 5);
  EXPECT_FLOAT_EQ(xs[1], 1005);
  for (CInstance* m : movers) {
    EXPECT_FLOAT_EQ(m->m_y, 10);
    EXPECT_NE(m->m_instanceFlags & INSTANCE_FLAG_IN_SEQUENCE, 0u);
    EXPECT_TRUE(m->m_sequenceInstance == Inst(a) || m->m_sequenceInstance == Inst(b));
  }
  TrackEvalNode* node = Inst(a)->activeTracks;
  ASSERT_NE(node, nullptr);
  EXPECT_GE(node->instanceID, 100000);
  // The element ends: the instances it made go with it.
  Layer_DeleteElement(g_RunRoom, a->m_id, false);
  World_RemoveDestroyedInstances();
  EXPECT_EQ(InstancesOf(0).size(), 1u);
}

TEST_F(SequenceInstances, NestedSequencesMakeOneSetPerOccurrence) {
  Build();
  CLayerSequenceElement* e = Place(1, 0, 0);
  Frames(5);
  std::vector<CInstance*> movers = InstancesOf(0);
  ASSERT_EQ(movers.size(), 2u);
  std::vector<float> xs{movers[0]->m_x, movers[1]->m_x};
  std::sort(xs.begin(), xs.end());
  EXPECT_FLOAT_EQ(xs[0], 105);
  EXPECT_FLOAT_EQ(xs[1], 205);
  TrackEvalNode* first = Inst(e)->activeTracks;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->sequenceID, 0);
  ASSERT_NE(first->activeTracks, nullptr);
  EXPECT_EQ(first->activeTracks->track->type, kTrackInstance);
}

TEST_F(SequenceInstances, AnOverrideObjectReplacesTheMadeInstance) {
  Build();
  CLayerSequenceElement* e = Place(0, 0, 0);
  Frames(1);
  ASSERT_EQ(InstancesOf(0).size(), 1u);
  CSequenceInstance* si = Inst(e);
  CSequence* s = g_SequenceManager.GetSequence(0);
  // By object: the made one goes, one of the other object comes at the next step.
  g_SequencePathStack.Push(s);
  SequenceInstance_SyncInstanceTracks(si, s->tracks, 0, 1, -1);
  g_SequencePathStack.Pop();
  si->resync = true;
  World_RemoveDestroyedInstances();
  EXPECT_TRUE(InstancesOf(0).empty());
  Frames(1);
  ASSERT_EQ(InstancesOf(1).size(), 1u);
  // By instance id: the given instance is driven and not made or destroyed.
  CInstance* own = Instance_Create(7, 7, 0, 0);
  ASSERT_NE(own, nullptr);
  g_SequencePathStack.Push(s);
  SequenceInstance_SyncInstanceTracks(si, s->tracks, -3, own->m_id, -1);
  g_SequencePathStack.Pop();
  World_RemoveDestroyedInstances();
  EXPECT_TRUE(InstancesOf(1).empty());
  Frames(5);
  EXPECT_FLOAT_EQ(own->m_x, 7);  // the head stands on 7
  EXPECT_FLOAT_EQ(own->m_y, 14);
  EXPECT_EQ(own->m_sequenceInstance, si);
  // The instance ends: the given instance is let go, not destroyed.
  Layer_DeleteElement(g_RunRoom, e->m_id, false);
  World_RemoveDestroyedInstances();
  EXPECT_TRUE(Instance_IsLive(own));
  EXPECT_EQ(own->m_sequenceInstance, nullptr);
}

}  // namespace

namespace {

using namespace playtest;

// The evaluation tree's rules, each on a small sequence of its own.
class SequenceTree : public Playback {
 protected:
  TrackEvalNode* Run(zrpack::SequenceDesc s, int frames) {
    Load({s});
    EmptyRoom();
    m_element = Place(0);
    Frames(frames);
    return Inst(m_element)->activeTracks;
  }
  static zrpack::SeqTrackDesc CreationOnly(zrpack::SeqTrackDesc t) {
    t.creationOnly = 1;
    return t;
  }
  CLayerSequenceElement* m_element = nullptr;
};

TEST_F(SequenceTree, ALaterParameterTrackWinsAndACreationOnlyOneAfterANormalOneIsSkipped) {
  zrpack::SequenceDesc s = Seq("two", 1, 20);
  // The reader puts each track in front: the list runs last-written first.
  s.tracks = {Track("GroupTrack", "g", {},
                    {CreationOnly(Param("position", {{0, {90, 90}}})), Param("position", {{0, {2, 3}}}),
                     Param("position", {{0, {1, 1}}})})};
  TrackEvalNode* n = Run(s, 1);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->posx, 2);
  EXPECT_EQ(n->posy, 3);
}

// A parameter sub-track gives its parameter even when no key gives a value: the
// node keeps the value it held (here its first one) and counts it as given.
TEST_F(SequenceTree, AParameterTrackWithoutKeysStillGivesItsParameter) {
  zrpack::SequenceDesc s = Seq("label", 1, 20);
  zrpack::SeqKeyDesc text;
  text.text = std::string("hi");
  zrpack::SeqTrackDesc core = Track("ColourTrack", "texteffect_coreColour");
  s.tracks = {Track("TextTrack", "t", {Frame(0, 20, {text})},
                    {Track("RealTrack", "texteffect_outlineDist"), core, Track("RealTrack", "lineSpacing")})};
  TrackEvalNode* n = Run(s, 1);
  ASSERT_NE(n, nullptr);
  for (int32_t code : {29, 25, 22}) EXPECT_NE(n->valueMask & (uint64_t{1} << code), 0u) << code;
  ASSERT_NE(n->textEffects, nullptr);
  EXPECT_TRUE(n->textEffects->outlineEnabled);  // at its first distance, 1
  EXPECT_TRUE(n->textEffects->effectsEnabled);
}

TEST_F(SequenceTree, ChildrenTakeOrCombineTheParentsColourAndSkipItsOriginWhenTold) {
  zrpack::SequenceDesc s = Seq("colours", 1, 20);
  zrpack::SeqTrackDesc parentColour = Track("ColourTrack", "blend_multiply");
  zrpack::SeqKeyDesc halfKey;
  halfKey.word = 0xFF808080u;
  parentColour.keyframes = {Frame(0, 1, {halfKey})};
  zrpack::SeqTrackDesc childColour = parentColour;
  zrpack::SeqTrackDesc plain = Track("GroupTrack", "plain", {}, {Param("position", {{0, {1, 0}}})});
  zrpack::SeqTrackDesc tinted = Track("GroupTrack", "tinted", {}, {childColour});
  zrpack::SeqTrackDesc parent =
      Track("GroupTrack", "parent", {}, {parentColour, Param("origin", {{0, {10, 20}}}), plain, tinted});
  zrpack::SeqTrackDesc ignoring = parent;
  ignoring.name = std::string("ignoring");
  ignoring.traits = 1;  // children ignore this track's origin
  s.tracks = {ignoring, parent};
  TrackEvalNode* p = Run(s, 1);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->track->name, std::string("parent"));
  const float half = 128 / 255.0f;
  EXPECT_FLOAT_EQ(p->colormultiply[0], half);
  // Sub-tracks, last-written first: tinted, then plain.
  TrackEvalNode* tintedNode = p->activeTracks;
  ASSERT_NE(tintedNode, nullptr);
  TrackEvalNode* plainNode = tintedNode->next;
  ASSERT_NE(plainNode, nullptr);
  EXPECT_FLOAT_EQ(plainNode->colormultiply[0], half);          // taken from the parent
  EXPECT_FLOAT_EQ(tintedNode->colormultiply[0], half * half);  // its own times the parent's
  EXPECT_FLOAT_EQ(plainNode->matrix[12], 1 + 10);              // moved by the parent's origin
  EXPECT_FLOAT_EQ(plainNode->matrix[13], 20);
  TrackEvalNode* other = p->next;
  ASSERT_NE(other, nullptr);
  TrackEvalNode* otherPlain = other->activeTracks->next;
  EXPECT_FLOAT_EQ(otherPlain->matrix[12], 1);  // the parent's origin left out
  EXPECT_FLOAT_EQ(otherPlain->matrix[13], 0);
}

TEST_F(SequenceTree, AStandingHeadKeepsTheGraphicsOriginFromGrowing) {
  auto* sprite = new CSprite();
  sprite->frameCount = 1;
  sprite->xorigin = 3;
  sprite->yorigin = 5;
  const int32_t index = Sprite_Add(sprite, "sprOrigin");
  zrpack::SequenceDesc s = Seq("still", 1, 20, 0);  // speed 0: the head stands
  s.tracks = {Track("GraphicTrack", "g", {Frame(0, 20, {Key(index)})}, {Param("origin", {{0, {1, 1}}})})};
  TrackEvalNode* n = Run(s, 5);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->spriteIndex, index);
  EXPECT_EQ(n->xorigin, 1 + 3);
  EXPECT_EQ(n->yorigin, 1 + 5);
  Sprite_FreeAll();
}

// An origin a script wrote stands through the steps that evaluate the node
// again: neither the origin track nor the sprite's origin is added to it; the
// origin the script left alone follows the track and the sprite.
TEST_F(SequenceTree, AnOriginAScriptWroteStandsWhileTheHeadMoves) {
  auto* sprite = new CSprite();
  sprite->frameCount = 1;
  sprite->xorigin = 3;
  sprite->yorigin = 5;
  const int32_t index = Sprite_Add(sprite, "sprOrigin");
  zrpack::SequenceDesc s = Seq("moving", 1, 20);
  s.tracks = {Track("GraphicTrack", "g", {Frame(0, 20, {Key(index)})}, {Param("origin", {{0, {1, 1}}})})};
  TrackEvalNode* n = Run(s, 1);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->xorigin, 1 + 3);
  corelibtest::PropertySet(n, "xorigin", corelibtest::N(7));
  for (int step = 0; step < 3; ++step) {
    Frames(1);
    EXPECT_EQ(n->xorigin, 7) << step;
    EXPECT_EQ(n->yorigin, 5) << step;  // the script took the origin over: the track's 1 is not read
    EXPECT_FLOAT_EQ(n->matrix[12], -7) << step;
  }
  Sprite_FreeAll();
}

TEST_F(SequenceTree, ANestedKeyframeIsActiveFromItsFrameToBeforeItsEnd) {
  zrpack::SequenceDesc inner = Seq("inner", 1, 100);
  inner.tracks = {Track("GroupTrack", "g")};
  zrpack::SequenceDesc outer = Seq("outer", 1, 100);
  outer.tracks = {Track("SequenceTrack", "n", {Frame(10, 5, {Key(0)})})};
  Load({inner, outer});
  EmptyRoom();
  CLayerSequenceElement* e = Place(1);
  CSequenceInstance* si = Inst(e);
  struct Case {
    float head;
    int32_t sequenceID;
  } cases[] = {{9.9f, -1}, {10, 0}, {14.99f, 0}, {15, -1}};
  for (const Case& c : cases) {
    si->headPosition = si->lastHeadPosition = c.head;
    e->m_changeMask |= uint64_t{1} << 48;
    SequenceInstance_Pause(si);  // evaluated at the head set, not moved
    Frames(1);
    SequenceInstance_Resume(si);
    ASSERT_NE(si->activeTracks, nullptr);
    EXPECT_EQ(si->activeTracks->sequenceID, c.sequenceID) << c.head;
  }
}

}  // namespace

namespace {

using namespace playtest;

class SequenceKinds : public Playback {};

TEST_F(SequenceKinds, AMirroredInstanceTrackFlipsItsInstanceAndTintsIt) {
  zrpack::SequenceDesc s = Seq("mirror", 1, 20);
  zrpack::SeqTrackDesc colour = Track("ColourTrack", "blend_multiply");
  zrpack::SeqKeyDesc red;
  red.word = 0x800000FFu;  // opaque half: alpha 128, red 255
  colour.keyframes = {Frame(0, 1, {red})};
  s.tracks = {Track("InstanceTrack", "flipped", {Frame(0, 20, {Key(0)})},
                    {Param("scale", {{0, {-2, 1}}}), Param("position", {{0, {30, 40}}}), colour})};
  Load({s});
  Obj(0, "oFlip");
  EmptyRoom();
  CLayerSequenceElement* e = Place(0);
  Frames(1);
  CInstance* inst = Instance_Find(Inst(e)->activeTracks->instanceID);
  ASSERT_NE(inst, nullptr);
  EXPECT_FLOAT_EQ(inst->m_xscale, -2);
  EXPECT_FLOAT_EQ(inst->m_yscale, 1);
  EXPECT_FLOAT_EQ(inst->m_x, 30);
  EXPECT_FLOAT_EQ(inst->m_y, 40);
  EXPECT_EQ(inst->m_blend, 0x0000FFu);
  EXPECT_NEAR(inst->m_alpha, 128 / 255.0f, 1e-6);
  EXPECT_NE(inst->m_instanceFlags & 0x10u, 0u);  // its key is current: shown
}

// A sprite that carries a sequence of its own, shown by a graphic track, sends
// that sequence's messages as its time passes them: "sprite event" with the
// sequence instance's index; a track whose image index is set sends none.
TEST_F(SequenceKinds, AGraphicTracksSpriteSendsItsOwnSequencesMessages) {
  zrpack::SequenceDesc walk = Seq("walk", 1, 6, 60, 0);
  zrpack::SeqTrackDesc frames = Track("SpriteFramesTrack", "frames");
  frames.keyframes = {Frame(0, 2, {Key(3)}), Frame(2, 2, {Key(7)}), Frame(4, 2, {Key(1)})};
  walk.tracks = {frames};
  zrpack::SeqKeyDesc msg;
  msg.texts = {std::string("step")};
  walk.messages = {Frame(3, 0, {msg})};
  zrpack::SequenceDesc plain = Seq("plain", 1, 20, 60, 0);
  plain.tracks = {Track("GraphicTrack", "g", {Frame(0, 20, {Key(0)})})};
  zrpack::SequenceDesc held = Seq("held", 1, 20, 60, 0);
  held.tracks = {Track("GraphicTrack", "g", {Frame(0, 20, {Key(0)})}, {Param("image_index", {{0, {2}}})})};
  Load({walk, plain, held});
  auto* sprite = new CSprite();
  sprite->frameCount = 10;
  sprite->sequence = g_SequenceManager.GetSequence(0);
  ASSERT_EQ(Sprite_Add(sprite, "sprWalk"), 0);
  std::vector<std::pair<std::string, double>> heard;
  CObject* listener = Obj(0, "oListener");
  On(listener, kEventOther, 76, Code([&](CInstance*, CInstance*) {
       CDS_Map* map = DS_GetMap(g_BuiltinEventState.eventData);
       ASSERT_NE(map, nullptr);
       const auto field = [&](const char* name) {
         RValue key;
         RValue_FromStaticString(&key, name);
         DsMapPair* p = map->Find(&key);
         RValue_Free(&key);
         return p;
       };
       ASSERT_NE(field("event_type"), nullptr);
       heard.emplace_back(field("event_type")->value.pRefString->text, field("element_id")->value.val);
     }));
  Prepare();
  SetRooms({worldtest::RoomTemplate{"r0", 400, 400, false, -1, {Rec(0, 100001)}}});
  StartGame();
  CLayerSequenceElement* plainElement = Place(1);
  Place(2);
  Frames(3);
  EXPECT_TRUE(heard.empty());  // the sprite's time stands on 3: the next step passes it
  Frames(1);
  const double index = Inst(plainElement)->index;
  EXPECT_EQ(heard, (std::vector<std::pair<std::string, double>>{{"sprite event", index}}));
  Frames(5);  // 4 to 9: the sprite's time wraps at 6 and stands on 3 again
  EXPECT_EQ(heard.size(), 1u);
  Frames(1);
  EXPECT_EQ(heard.size(), 2u);
  sprite->sequence = nullptr;
  Sprite_FreeAll();
}

// An instance track's image speed, integrated from its keyframe's start, picks
// the frame of the instance's sprite's own sequence: a head moved by a script
// shows the frame of the new time at once.
TEST_F(SequenceKinds, AnInstanceTracksImageSpeedPicksTheFrameOfItsSpritesSequence) {
  zrpack::SequenceDesc walk = Seq("walk", 1, 6, 60, 0);
  zrpack::SeqTrackDesc frames = Track("SpriteFramesTrack", "frames");
  frames.keyframes = {Frame(0, 2, {Key(3)}), Frame(2, 2, {Key(7)}), Frame(4, 2, {Key(1)})};
  walk.tracks = {frames};
  zrpack::SequenceDesc drive = Seq("drive", 1, 20, 60, 0);
  drive.tracks = {Track("InstanceTrack", "i", {Frame(0, 20, {Key(0)})}, {Param("image_speed", {{0, {1}}})})};
  Load({walk, drive});
  auto* sprite = new CSprite();
  sprite->frameCount = 10;
  sprite->sequence = g_SequenceManager.GetSequence(0);
  const int32_t index = Sprite_Add(sprite, "sprWalk");
  Obj(0, "oWalker")->spriteIndex = index;
  EmptyRoom();
  CLayerSequenceElement* e = Place(1);
  Frames(1);
  CInstance* inst = Instance_Find(Inst(e)->activeTracks->instanceID);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->m_imageIndex, 3);  // time 1
  Inst(e)->headPosition = 3;
  Frames(1);
  EXPECT_EQ(inst->m_imageIndex, 1);  // time 4
  Inst(e)->headPosition = 5;
  Frames(1);
  EXPECT_EQ(inst->m_imageIndex, 3);  // time 6 wraps to 0
  sprite->sequence = nullptr;
  Sprite_FreeAll();
}

TEST_F(SequenceKinds, TextEffectsSwitchOnWithTheirParameters) {
  zrpack::SequenceDesc s = Seq("label", 1, 20);
  zrpack::SeqKeyDesc text;
  text.text = std::string("hi");
  s.tracks = {Track("TextTrack", "t", {Frame(0, 20, {text})},
                    {Param("texteffect_thickness", {{0, {2}}}), Param("texteffect_glowEnd", {{0, {0}}}),
                     Param("textEffect_shadowOffset", {{0, {1, 0}}})})};
  Load({s});
  EmptyRoom();
  CLayerSequenceElement* e = Place(0);
  Frames(1);
  TrackEvalNode* n = Inst(e)->activeTracks;
  ASSERT_NE(n, nullptr);
  ASSERT_NE(n->textEffects, nullptr);
  EXPECT_TRUE(n->textEffects->effectsEnabled);
  EXPECT_FALSE(n->textEffects->glowEnabled);  // glow end 0, glow start not given
  EXPECT_TRUE(n->textEffects->dropShadowEnabled);
  EXPECT_FALSE(n->textEffects->outlineEnabled);
}

}  // namespace
