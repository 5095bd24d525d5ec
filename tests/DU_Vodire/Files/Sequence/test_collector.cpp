// Sequence objects and the collector: what the tables keep alive, what marking
// reaches below them, what a freed track or curve takes out of the tables, weak
// references, track lists, and thousands of objects made and dropped with a
// collection every frame.
#include <random>

#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Class.h"
#include "DU_Vodire/Files/Room/Room_Layers.h"
#include "tests/DU_Vodire/Files/Sequence/sequence_fixture.h"

namespace {

using namespace seqtest;

using SequenceCollector = SequenceTest;
bool Alive(const ZRObjectBase* o) { return SequenceTest::Alive(o); }

// A keyframe map holding one key of the given type.
IntHashMap OneKey(CTrackKey* key) {
  IntHashMap map{};
  map.capacity = 1;
  map.Init();
  IntHashMap_Insert(&map, key->channel < 0 ? 0 : key->channel, key);
  return map;
}

TEST_F(SequenceCollector, ATableEntryKeepsEverythingBelowItAlive) {
  CSequence* s = g_SequenceManager.NewSequence();
  auto* track = new CSequenceBaseTrack(kTrackReal);
  ASSERT_TRUE(s->AddTrackFront(track));
  auto* sub = new CSequenceBaseTrack(kTrackGroup);
  ASSERT_TRUE(track->AddSubTrackFront(sub));
  auto* key = new CTrackKey(kTrackReal);
  auto* embedded = new CAnimCurve();
  embedded->SetChannels({MakeChannel(0, {{0, 0}, {1, 1}})});
  key->SetEmbeddedCurve(embedded);
  CAnimCurve* named = g_AnimCurveManager.NewCurve();
  key->curve = named->index;
  IntHashMap map = OneKey(key);
  ASSERT_TRUE(track->keyframes->AddKeyframe(0, 10, false, false, &map));
  Keyframe* kf = track->keyframes->keyframes[0];
  CCurvePoint* point = embedded->channels[0]->points[0];

  for (int i = 0; i < 3; ++i) GC_CollectAll();
  for (ZRObjectBase* o : std::initializer_list<ZRObjectBase*>{s, track, sub, key, embedded, point, kf,
                                                              track->keyframes, s->messageEventKeyframes})
    EXPECT_TRUE(Alive(o));

  // Out of the table: the collector frees the sequence and what only it held;
  // the curve named by index stays with its own table entry.
  g_SequenceManager.RemoveSequence(s);
  EXPECT_EQ(g_SequenceManager.sequenceCount, 0);
  const int32_t id = track->trackId;
  EXPECT_EQ(Sequence_FindTrack(id), track);
  GC_CollectAll();
  EXPECT_EQ(Sequence_FindTrack(id), nullptr);  // a freed track leaves the track table
  EXPECT_TRUE(Alive(named));
  EXPECT_EQ(g_AnimCurveManager.count, 1);
}

TEST_F(SequenceCollector, AFreedTrackTakesItsOwnedCurvesOutOfTheCurveTable) {
  auto* track = new CSequenceBaseTrack(kTrackColour);
  CAnimCurve* owned = g_AnimCurveManager.NewCurve();
  track->AddOwnedCurve(owned);
  CAnimCurve* other = g_AnimCurveManager.NewCurve();
  EXPECT_EQ(g_AnimCurveManager.count, 2);
  GC_CollectAll();  // nothing holds the track
  EXPECT_EQ(g_AnimCurveManager.count, 1);
  EXPECT_EQ(g_AnimCurveManager.GetCurve(0), nullptr);
  EXPECT_EQ(g_AnimCurveManager.GetCurve(1), other);
  GC_CollectAll();
  EXPECT_TRUE(Alive(other));
}

TEST_F(SequenceCollector, WeakReferencesLetGoAndStrongOnesHold) {
  CAnimCurve* curve = g_AnimCurveManager.NewCurve();
  CWeakRef* weak = WeakRef_Create(curve);
  GC_AddGlobalObject(weak);
  // A struct member holds a free channel strongly.
  ZRObjectBase* holder = codetest::NewStruct();
  GC_AddGlobalObject(holder);
  CAnimCurveChannel* channel = MakeChannel(0, {{0, 1}});
  ZRObjectBase::AddObject(holder, "channel", channel, MEMBER_WRITABLE);
  GC_CollectAll();
  EXPECT_EQ(weak->m_target, curve);
  EXPECT_TRUE(Alive(channel));
  g_AnimCurveManager.RemoveCurve(curve);
  GC_CollectAll();
  EXPECT_EQ(weak->m_target, nullptr);
  EXPECT_TRUE(Alive(channel));
  EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 1);
}

TEST_F(SequenceCollector, AnEvaluationNodeKeepsItsParentAlive) {
  // A script holds only a node below the top: its parent, which it reads as
  // "parent", must outlive it.
  auto* parent = new TrackEvalNode();
  auto* child = new TrackEvalNode();
  parent->activeTracks = child;
  child->parent = parent;
  ObjectGC_Barrier(parent, child);
  CWeakRef* weak = WeakRef_Create(parent);
  GC_AddGlobalObject(weak);
  ZRObjectBase* holder = codetest::NewStruct();
  GC_AddGlobalObject(holder);
  ZRObjectBase::AddObject(holder, "node", child, MEMBER_WRITABLE);
  for (int i = 0; i < 3; ++i) GC_CollectAll();
  EXPECT_EQ(weak->m_target, parent);
  EXPECT_TRUE(Alive(child));
}

TEST_F(SequenceCollector, RemovalsThatFindNothingKeepTheCountsExact) {
  CSequence* a = g_SequenceManager.NewSequence();
  CSequence* b = g_SequenceManager.NewSequence();
  g_SequenceManager.RemoveSequence(a);
  g_SequenceManager.RemoveSequence(a);
  g_SequenceManager.RemoveSequence(nullptr);
  EXPECT_EQ(g_SequenceManager.sequenceCount, 1);
  EXPECT_EQ(g_SequenceManager.NewSequence()->index, 0);  // the freed slot is reused
  EXPECT_EQ(b->index, 1);
  CSequenceInstance* i = g_SequenceManager.NewSequenceInstance();
  EXPECT_EQ(i->index, 0);
  g_SequenceManager.DestroyInstance(i);
  g_SequenceManager.DestroyInstance(i);
  EXPECT_EQ(g_SequenceManager.instanceCount, 0);
  EXPECT_EQ(g_SequenceManager.GetSequence(-1), nullptr);
  EXPECT_EQ(g_SequenceManager.GetSequence(g_SequenceManager.SequenceLength()), nullptr);
}

TEST_F(SequenceCollector, ATrackStandsInOneListOnly) {
  CSequence* s = g_SequenceManager.NewSequence();
  CSequence* t = g_SequenceManager.NewSequence();
  auto* a = new CSequenceBaseTrack(kTrackGroup);
  auto* b = new CSequenceBaseTrack(kTrackGroup);
  EXPECT_TRUE(s->AddTrackFront(a));
  EXPECT_FALSE(s->AddTrackFront(a));
  EXPECT_FALSE(t->AddTrackFront(a));
  EXPECT_FALSE(b->AddSubTrackFront(a));
  EXPECT_TRUE(a->AddSubTrackFront(b));
  EXPECT_FALSE(b->AddSubTrackFront(a));  // a track cannot hold its own ancestor
  EXPECT_FALSE(b->AddSubTrackFront(b));
  EXPECT_EQ(s->TrackCount(), 1);
  Sequence_UnlinkTrack(a);
  EXPECT_EQ(s->tracks, nullptr);
  EXPECT_TRUE(t->AddTrackFront(a));
  GC_CollectAll();
  EXPECT_TRUE(Alive(a));
  EXPECT_TRUE(Alive(b));
}

TEST_F(SequenceCollector, LinkChainsEndEvenWhenTheyComeBack) {
  auto* a = new CSequenceBaseTrack(kTrackReal);
  auto* b = new CSequenceBaseTrack(kTrackReal);
  auto* c = new CSequenceBaseTrack(kTrackReal);
  CSequence* s = g_SequenceManager.NewSequence();
  s->AddTrackFront(a);
  s->AddTrackFront(b);
  s->AddTrackFront(c);
  a->SetTag(new TagLink(b->trackId));
  b->SetTag(new TagLink(c->trackId));
  EXPECT_EQ(a->GetLinkedKeyframeStore(), c->keyframes);
  c->SetTag(new TagLink(a->trackId));  // a loop
  CSequenceBaseTrack* last = CSequenceBaseTrack::LastLinked(a);
  EXPECT_TRUE(last == a || last == b || last == c);
  // A link to an id no track has yet resolves once a track with it exists.
  auto* d = new CSequenceBaseTrack(kTrackReal);
  s->AddTrackFront(d);
  d->SetTag(new TagLink(g_SequenceTrackIdCounter));
  EXPECT_EQ(d->GetLinkedTrack(), nullptr);
  auto* e = new CSequenceBaseTrack(kTrackReal);
  s->AddTrackFront(e);
  EXPECT_EQ(d->GetLinkedTrack(), e);
}

// Makes and drops sequences, tracks, keys, curves, channels and points for 300
// frames with a collection step every frame, then checks what must be alive.
void MakeAndDropForFrames(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<CSequence*> kept;
  std::vector<CAnimCurve*> curves;
  ZRObjectBase* holder = codetest::NewStruct();
  GC_AddGlobalObject(holder);
  for (int frame = 0; frame < 300; ++frame) {
    for (int n = 0; n < 12; ++n) {
      switch (rng() % 6) {
        case 0: {  // a sequence with tracks, keys and embedded curves, dropped later
          CSequence* s = g_SequenceManager.NewSequence();
          auto* t = new CSequenceBaseTrack(rng() % 2 ? kTrackReal : kTrackInstance);
          s->AddTrackFront(t);
          t->AddSubTrackFront(new CSequenceBaseTrack(kTrackGroup));
          auto* key = new CTrackKey(t->type);
          if (t->type == kTrackReal) key->SetEmbeddedCurve(new CAnimCurve());
          IntHashMap map = OneKey(key);
          if (!t->keyframes->AddKeyframe(static_cast<float>(frame), 1, false, false, &map)) map.Destroy();
          t->AddOwnedCurve(g_AnimCurveManager.NewCurve());
          kept.push_back(s);
          break;
        }
        case 1:  // a sequence leaves its table
          if (!kept.empty()) {
            const size_t i = rng() % kept.size();
            g_SequenceManager.RemoveSequence(kept[i]);
            kept.erase(kept.begin() + static_cast<long>(i));
          }
          break;
        case 2: curves.push_back(g_AnimCurveManager.NewCurve()); break;
        case 3:
          if (!curves.empty()) {
            const size_t i = rng() % curves.size();
            if (g_AnimCurveManager.Contains(curves[i])) g_AnimCurveManager.RemoveCurve(curves[i]);
            curves.erase(curves.begin() + static_cast<long>(i));
          }
          break;
        case 4: {  // loose channels and points, some held by a script struct
          CAnimCurveChannel* ch = MakeChannel(static_cast<int32_t>(rng() % 3), {{0, 0}, {0.5f, 2}, {1, 1}});
          if (rng() % 4 == 0) ZRObjectBase::AddObject(holder, "last", ch, MEMBER_WRITABLE);
          ch->Evaluate(0.3f);
          break;
        }
        default: {  // a track made and dropped at once
          auto* t = new CSequenceBaseTrack(kTrackAudioEffect);
          t->SetTag(new TrackTag(1));
          break;
        }
      }
    }
    GC_Collect(-1);
  }
  GC_CollectAll();
  GC_CollectAll();
  for (CSequence* s : kept) {
    ASSERT_TRUE(Alive(s));
    ASSERT_TRUE(Alive(s->tracks));
    ASSERT_TRUE(Alive(s->tracks->keyframes));
  }
  int32_t live = 0;
  for (CAnimCurve* c : g_AnimCurveManager.curves)
    if (c != nullptr) {
      ++live;
      EXPECT_TRUE(Alive(c));
    }
  EXPECT_EQ(live, g_AnimCurveManager.count);
  EXPECT_EQ(g_SequenceManager.sequenceCount, static_cast<int32_t>(kept.size()));
  // Every track in the table is alive (freed ones have left it).
  g_SequenceTrackTable.ForEach([](int32_t, void* t) { EXPECT_TRUE(Alive(static_cast<ZRObjectBase*>(t))); });
}

TEST_F(SequenceCollector, ThousandsMadeAndDroppedWithACollectionEveryFrame) { MakeAndDropForFrames(5); }

// As the runner has it: incremental steps, and the dead handed to the collector's
// thread, which runs their destructors while the next frames make more.
TEST_F(SequenceCollector, ThousandsMadeAndDroppedWithTheCollectorsThread) {
  GC_SetThreadedSweep(true);
  GC_StartThread();
  GC_SetTargetFrameTime(20);
  const int32_t requests = GC_GetStats().requestCounter;
  MakeAndDropForFrames(11);
  EXPECT_GT(GC_GetStats().requestCounter, requests);  // batches went to the collector's thread
  GC_SetTargetFrameTime(100);
}

TEST_F(SequenceCollector, AnEndedInstanceLetsGoOfTheGameInstancesItDrove) {
  CSequenceInstance* si = g_SequenceManager.NewSequenceInstance();
  CInstance* driven = World_MakeInstance(0, 0, 300001, -1);
  CInstance* made = World_MakeInstance(0, 0, 300002, -1);
  for (CInstance* i : {driven, made}) {
    i->SetFlag(kInstanceDrivenBySequence, true);
    i->m_sequenceInstance = si;
  }
  const uint64_t pathA[] = {1, 2}, pathB[] = {1, 3}, pathC[] = {1, 4};
  si->instanceStates.Insert(PathKey::Copy(pathA, 2), SequenceInstanceState{300001, false});
  si->instanceStates.Insert(PathKey::Copy(pathB, 2), SequenceInstanceState{300002, true});
  si->instanceStates.Insert(PathKey::Copy(pathC, 2), SequenceInstanceState{399999, true});  // long gone
  CWeakRef* weak = WeakRef_Create(si);
  GC_AddGlobalObject(weak);
  GC_CollectAll();
  EXPECT_TRUE(Alive(si));
  g_SequenceManager.DestroyInstance(si);
  EXPECT_FALSE(driven->HasFlag(kInstanceDrivenBySequence));
  EXPECT_EQ(driven->m_sequenceInstance, nullptr);
  EXPECT_FALSE(driven->HasFlag(INSTANCE_FLAG_DESTROYED));
  EXPECT_TRUE(made->HasFlag(INSTANCE_FLAG_DESTROYED));  // the sequence made it: destroyed
  EXPECT_EQ(si->instanceStates.FindValue(pathA, 2)->instanceId, -1);
  EXPECT_EQ(si->instanceStates.FindValue(pathB, 2)->instanceId, -1);
  EXPECT_EQ(si->instanceStates.FindValue(pathC, 2)->instanceId, 399999);
  EXPECT_EQ(g_SequenceManager.instanceCount, 0);
  GC_CollectAll();
  EXPECT_EQ(weak->m_target, nullptr);  // freed once out of its table
  World_FreeAll();
}

TEST_F(SequenceCollector, ARoomsSequenceListBecomesALayerOfSequenceElements) {
  Layer_ResetIdsForTest();
  for (int i = 0; i < 3; ++i) g_SequenceManager.NewSequence();
  CRoom room;
  g_SequenceManager.CreateRoomSequenceLayer(&room, {});
  EXPECT_EQ(room.m_layerCount, 0);
  g_SequenceManager.CreateRoomSequenceLayer(&room, {2, 9, -1});
  ASSERT_EQ(room.m_layerCount, 1);
  CLayer* layer = Layer_FindByName(&room, "Sequence");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->m_depth, 0);
  int32_t elements = 0;
  for (CLayerElement* e = layer->m_elementsFirst; e != nullptr; e = e->m_next) {
    ++elements;
    ASSERT_EQ(e->m_kind, kLayerElementSequence);
    EXPECT_EQ(static_cast<CLayerSequenceElement*>(e)->m_sequenceIndex, 2);
    EXPECT_EQ(static_cast<CLayerSequenceElement*>(e)->m_instanceId, -1);
  }
  EXPECT_EQ(elements, 1);
}

}  // namespace
