// The ACRV and SEQN chunks: written by the writer library and zrpack's manifest
// lines, read back over the file image, built into objects; and refused with
// "Error on load" when a record does not fit the file.
#include <cstring>

#include "DU_Vodire/Files/Code/Code_Method.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Sequence/Sequence_Load.h"
#include "tests/DU_Vodire/Files/Sequence/sequence_fixture.h"
#include "tools/gamedata/Manifest.h"
#include "tools/gamedata/SequenceWriter.h"
#include "tests/common/test_files.h"

namespace {

using namespace seqtest;
using namespace zrpack;

// Builds a curve with one channel, named x. Curves that a track or a key carries itself are passed
// std::nullopt for the name; those meant to be found by name in the curve chunk get one.
CurveDesc Curve(std::optional<std::string> name, int32_t type, std::vector<CurvePointDesc> points) {
  CurveDesc c;
  c.name = std::move(name);
  CurveChannelDesc ch;
  ch.name = "x";
  ch.type = type;
  ch.points = std::move(points);
  c.channels.push_back(ch);
  return c;
}

// Keys that share a frame go into one keyframe under different channels, because the builder drops
// a second keyframe on the same frame.
SeqKeyframeDesc Frame(float frame, std::vector<SeqKeyDesc> keys, float length = 1) {
  SeqKeyframeDesc k;
  k.frame = frame;
  k.length = length;
  k.keys = std::move(keys);
  return k;
}

// Takes the type without the KV prefix that the stored name carries: RealTrack is read back as
// KVRealTrack. Tags, resources and sub-tracks are filled in by the caller afterwards.
SeqTrackDesc Track(const char* type, const char* name, std::vector<SeqKeyframeDesc> keyframes = {}) {
  SeqTrackDesc t;
  t.type = type;
  t.name = name;
  t.keyframes = std::move(keyframes);
  return t;
}

// Sets the channel alone. Which of the other fields count depends on the kind of track that the
// key ends up in: word is a colour in one, a wrap flag in another and a boolean in a third.
SeqKeyDesc Key(int32_t channel) {
  SeqKeyDesc k;
  k.channel = channel;
  return k;
}

// Descriptions go through the writer into one file image, and from there tests take one of two
// paths. Load installs the sequence readers, so the curve and sequence managers end up holding
// built objects. Tests that skip the readers get the raw chunk from KeptChunk and parse it into
// plain records, which shows what was stored before the builder sorts, snaps, drops or reverses
// anything.
class SequenceData : public SequenceTest {
 protected:
  // Every track kind, tags, links, owned and embedded curves, moments, messages and events.
  std::vector<SequenceDesc> Sequences(int32_t firstTrackId) {
    // firstTrackId is the id that the first track built will get. Ids go to a parent first, then
    // its sub-tracks, then the next sibling, and run on into seqB, as the + n notes count. The
    // link tag near the end names its target by such an id, so adding or moving a track means
    // recounting them.
    SequenceDesc a;
    a.name = "seqA";
    a.loopmode = 1;
    a.playbackSpeed = 60;
    a.playbackSpeedType = 1;
    a.length = 100;
    a.xorigin = 3;
    a.yorigin = -4;
    a.volume = 0.5f;
    SeqKeyDesc msg = Key(0);
    msg.texts = {std::string("hello"), std::nullopt};
    // The sequence is 100 long. A frame 0.0001 short of the end is moved onto it with length 0,
    // one 0.0003 short is left alone, so the pair brackets the tolerance. The later one comes
    // first to show that the builder sorts.
    a.messages = {Frame(99.9999f, {msg}, 5), Frame(99.9997f, {msg})};
    SeqKeyDesc moment = Key(0);
    moment.text = "fnMoment";
    a.moments = {Frame(10, {moment})};
    // Three entries have a function name, so three are counted, but just the first is bound: -1
    // lies outside 0..6, entry 3 has no name and entry 5 names a function that does not exist.
    a.events = {{0, std::string("animcurve_create")}, {-1, std::string("animcurve_get")}, {3, std::nullopt},
                {5, std::string("no_such_function")}};

    SeqKeyDesc sprite = Key(0);
    sprite.index = 5;
    a.tracks.push_back(Track("GraphicTrack", "sprite", {Frame(0, {sprite})}));  // id first + 0

    SeqTrackDesc real = Track("RealTrack", "position");  // id first + 1
    real.interpolation = 1;
    real.subType = 14;
    // The KVAnimCurve resource becomes a curve of its own in the manager, behind the three from
    // the curve chunk. The other type has no curve and must be passed over without ending the
    // read.
    real.resources.push_back({std::string("KVAnimCurve"), Curve(std::nullopt, 0, {{0, 1}, {1, 2}})});
    real.resources.push_back({std::string("SomethingElse"), std::nullopt});
    SeqKeyDesc r0 = Key(0);
    r0.value = 2.5f;
    // Index into Curves(): 2 is lin, the entry after the empty one, so the index is right only if
    // the empty entry keeps its slot.
    r0.curveIndex = 2;
    SeqKeyDesc r1 = Key(1);
    r1.embedded = Curve(std::nullopt, 2, {{0, 0}, {1, 1}});
    SeqKeyDesc dup = Key(0);
    dup.value = 99;
    // r0 and r1 share the first keyframe. dup falls on frame 0 again and loses, so its 99 must not
    // turn up; the keyframe at 20 comes through.
    real.keyframes = {Frame(0, {r0, r1}), Frame(0, {dup}), Frame(20, {r0})};
    a.tracks.push_back(real);

    SeqKeyDesc colour = Key(0);
    colour.word = 0x80FF0000u;
    colour.embedded = Curve(std::nullopt, 1, {{0, 0}, {0.5f, 1}, {1, 0}});
    a.tracks.push_back(Track("ColourTrack", "image_blend", {Frame(0, {colour})}));  // + 2
    SeqKeyDesc audio = Key(0);
    audio.index = 3;
    audio.emitterIndex = 2;
    audio.playbackMode = 1;
    a.tracks.push_back(Track("AudioTrack", "sound", {Frame(0, {audio})}));  // + 3
    SeqKeyDesc text = Key(0);
    text.text = "hi";
    text.word = 2;  // only exactly 1 wraps
    text.alignment = 0x0102;
    text.fontIndex = 4;
    a.tracks.push_back(Track("TextTrack", "label", {Frame(0, {text})}));  // + 4
    SeqKeyDesc b0 = Key(0);
    b0.word = 0x100;  // only the low byte counts
    SeqKeyDesc b1 = Key(0);
    b1.word = 1;
    a.tracks.push_back(Track("BoolTrack", "flag", {Frame(0, {b0}), Frame(5, {b1})}));  // + 5
    SeqKeyDesc str = Key(0);
    str.text = "str";
    a.tracks.push_back(Track("StringTrack", "words", {Frame(0, {str})}));  // + 6
    SeqKeyDesc inst = Key(0);
    inst.index = 5;
    a.tracks.push_back(Track("InstanceTrack", "objs", {Frame(0, {inst}), Frame(10, {inst})}));  // + 7
    SeqKeyDesc nested = Key(0);
    nested.index = 1;
    a.tracks.push_back(Track("SequenceTrack", "nested", {Frame(0, {nested})}));  // + 8
    SeqKeyDesc image = Key(0);
    image.index = 3;
    a.tracks.push_back(Track("SpriteFramesTrack", "frames", {Frame(0, {image})}));  // + 9
    SeqKeyDesc particle = Key(0);
    particle.index = 7;
    a.tracks.push_back(Track("ParticleTrack", "sparks", {Frame(0, {particle})}));  // + 10
    SeqKeyDesc fx = Key(0);
    fx.value = 0.5f;
    a.tracks.push_back(Track("AudioEffectTrack", "audioEffect_gain", {Frame(0, {fx})}));  // + 11
    SeqTrackDesc group = Track("GroupTrack", "group");  // + 12
    SeqTrackDesc clip = Track("ClipMaskTrack", "clip");  // + 13
    clip.tracks = {Track("ClipMask_Mask", "mask"), Track("ClipMask_Subject", "subject")};  // + 14, + 15
    group.tracks = {clip, Track("GroupTrack", "second")};  // + 16
    a.tracks.push_back(group);
    SeqTrackDesc linked = Track("RealTrack", "linked");  // + 17
    // Each tag is a kind and a link id. Kind 0 links to the position track, whose id is first + 1;
    // kinds 1 and 2 together leave the track neither visible nor enabled; 9 shows that the load
    // goes on past a kind it has no use for.
    linked.tags = {{0, firstTrackId + 1}, {1, -1}, {2, -1}, {9, -1}};
    SeqKeyDesc lk = Key(0);
    lk.value = 7;
    linked.keyframes = {Frame(50, {lk})};
    a.tracks.push_back(linked);

    SequenceDesc b;
    b.name = "seqB";
    SeqKeyDesc i5 = Key(0), i7 = Key(1);
    i5.index = 5;
    i7.index = 7;
    b.tracks.push_back(Track("InstanceTrack", "objs", {Frame(0, {i5, i7})}));  // + 18
    SeqKeyDesc back = Key(0);
    back.index = 0;  // seqB plays seqA, which plays seqB
    b.tracks.push_back(Track("SequenceTrack", "back", {Frame(0, {back})}));  // + 19

    SequenceDesc empty;
    empty.present = false;
    return {a, b, empty};
  }
  std::vector<CurveDesc> Curves() {
    CurveDesc gone;
    gone.present = false;
    // The last four numbers of a point are its handles, in x and y, then out x and y. The absent
    // entry in the middle pushes lin to index 2.
    return {Curve(std::string("ease"), 2, {{0, 0, 0, 0, 0.2f, 0.5f}, {1, 1, -0.2f, -0.5f, 0, 0}}), gone,
            Curve(std::string("lin"), 0, {{0, 0}, {1, 10}})};
  }
  bool Load(std::vector<uint8_t> image) {
    // The order matters: PrePass has to accept the image first, and the readers have to be in
    // place before LoadGameData, which otherwise succeeds without building any sequence. On false,
    // data.LastError() has the reason.
    data.SetImage(std::move(image));
    if (!data.PrePass()) return false;
    Sequence_InstallReaders(data);
    return data.LoadGameData();
  }
  GameData data;
};

TEST_F(SequenceData, EveryKindOfRecordIsBuiltIntoObjects) {
  // Track ids come from a global counter, so the expected ids are taken relative to its value just
  // before the load.
  const int32_t first = g_SequenceTrackIdCounter;
  GameDataWriter w;
  AddAnimCurves(w, Curves());
  AddSequences(w, Sequences(first));
  ASSERT_TRUE(Load(w.Build())) << data.LastError();

  // Curves: the empty entry keeps its slot; track-owned curves follow.
  ASSERT_GE(g_AnimCurveManager.Length(), 4);
  EXPECT_STREQ(g_AnimCurveManager.GetName(0), "ease");
  EXPECT_TRUE(g_AnimCurveManager.GetCurve(0)->fromGameData);
  ASSERT_NE(g_AnimCurveManager.GetCurve(1), nullptr);
  EXPECT_FALSE(g_AnimCurveManager.GetCurve(1)->fromGameData);
  EXPECT_TRUE(g_AnimCurveManager.GetCurve(1)->channels.empty());
  // lin runs straight from 0, 0 to 1, 10, so a quarter of the way gives 2.5.
  EXPECT_FLOAT_EQ(g_AnimCurveManager.GetCurve(2)->channels[0]->Evaluate(0.25f), 2.5f);
  const CCurvePoint* handle = g_AnimCurveManager.GetCurve(0)->channels[0]->points[0];
  EXPECT_FLOAT_EQ(handle->bezierOutX, 0.2f);
  EXPECT_FLOAT_EQ(handle->bezierOutY, 0.5f);
  CAnimCurve* owned = g_AnimCurveManager.GetCurve(3);
  ASSERT_NE(owned, nullptr);
  EXPECT_FALSE(owned->fromGameData);

  // The sequence header and its event lists.
  ASSERT_EQ(g_SequenceManager.SequenceLength(), 4);
  CSequence* a = g_SequenceManager.GetSequence(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(*a->name, "seqA");
  EXPECT_EQ(a->loopmode, 1);
  EXPECT_EQ(a->playbackSpeed, 60);
  EXPECT_EQ(a->playbackSpeedType, 1);
  EXPECT_EQ(a->length, 100);
  EXPECT_EQ(a->xorigin, 3);
  EXPECT_EQ(a->yorigin, -4);
  EXPECT_EQ(a->volume, 0.5f);
  EXPECT_TRUE(a->fromGameData);
  ASSERT_EQ(a->messageEventKeyframes->KeyframeCount(), 2);
  EXPECT_EQ(a->messageEventKeyframes->keyframes[0]->frame, 99.9997f);  // stays
  EXPECT_EQ(a->messageEventKeyframes->keyframes[1]->frame, 100.0f);    // snapped to the end
  EXPECT_EQ(a->messageEventKeyframes->keyframes[1]->length, 0.0f);
  // A missing text keeps its place as an empty optional, so texts do not move up.
  CTrackKey* m = a->messageEventKeyframes->keyframes[1]->GetFirstKey();
  ASSERT_EQ(m->events.size(), 2u);
  EXPECT_EQ(*m->events[0], "hello");
  EXPECT_FALSE(m->events[1].has_value());
  ASSERT_EQ(a->momentKeyframes->KeyframeCount(), 1);
  EXPECT_EQ(*a->momentKeyframes->keyframes[0]->GetFirstKey()->text, "fnMoment");
  // Named event functions are counted; known ones with a key in 0..6 are bound.
  EXPECT_EQ(a->lifecycleBindingCount, 3);
  EXPECT_EQ(a->lifecycleBindings.count, 1);
  int32_t createId = -1;
  ASSERT_TRUE(Function_Find("animcurve_create", &createId));
  // The map's pointer slot carries the function's id itself, not an address, so it is cast back to
  // an integer.
  EXPECT_EQ(reinterpret_cast<intptr_t>(*IntHashMap_Find(&a->lifecycleBindings, 0)), createId);

  // Tracks come out in the reverse of their order in the data, with ids in construction order.
  std::vector<CSequenceBaseTrack*> tracks;
  // Each new track is put in front, so the head is the track read last and lastTrack the one read
  // first. With 14 tracks, data position n is found at tracks[13 - n]: the audio track, position
  // 3, is tracks[10].
  for (CSequenceBaseTrack* t = a->tracks; t != nullptr; t = t->next) tracks.push_back(t);
  ASSERT_EQ(tracks.size(), 14u);
  EXPECT_EQ(*tracks[0]->name, "linked");
  EXPECT_EQ(tracks[0]->trackId, first + 17);
  EXPECT_EQ(*tracks[13]->name, "sprite");
  EXPECT_EQ(tracks[13]->trackId, first);
  EXPECT_EQ(a->lastTrack, tracks[13]);
  const int32_t types[] = {kTrackReal,   kTrackGroup,    kTrackAudioEffect, kTrackParticle, kTrackSpriteFrames,
                           kTrackSequence, kTrackInstance, kTrackString,     kTrackBool,     kTrackText,
                           kTrackAudio,  kTrackColour,   kTrackReal,        kTrackGraphic};
  for (size_t i = 0; i < tracks.size(); ++i) EXPECT_EQ(tracks[i]->type, types[i]) << i;

  CSequenceBaseTrack* real = tracks[12];
  EXPECT_EQ(real->subType, 14);
  EXPECT_EQ(real->interpolation, 1);
  ASSERT_EQ(real->ownedCurves.size(), 1u);
  EXPECT_EQ(real->ownedCurves[0], owned);
  // The second keyframe at frame 0 was dropped; the linked track's keyframe joined this store.
  ASSERT_EQ(real->keyframes->KeyframeCount(), 3);
  EXPECT_EQ(real->keyframes->keyframes[1]->frame, 20);
  EXPECT_EQ(real->keyframes->keyframes[2]->frame, 50);
  CTrackKey* rk = static_cast<CTrackKey*>(*IntHashMap_Find(&real->keyframes->keyframes[0]->channels, 0));
  EXPECT_EQ(rk->value, 2.5f);
  EXPECT_EQ(rk->curve, 2);
  CTrackKey* embedded = static_cast<CTrackKey*>(*IntHashMap_Find(&real->keyframes->keyframes[0]->channels, 1));
  ASSERT_NE(embedded->embeddedCurve, nullptr);
  EXPECT_EQ(embedded->embeddedCurve->index, -1);  // private to the key
  EXPECT_FALSE(g_AnimCurveManager.Contains(embedded->embeddedCurve));

  CSequenceBaseTrack* linked = tracks[0];
  EXPECT_EQ(linked->GetLinkedTrack(), real);
  // Its own store is empty, yet the count follows the link and gives the target's three keyframes.
  EXPECT_EQ(linked->keyframes->KeyframeCount(), 0);
  EXPECT_EQ(linked->GetKeyframeCount(), 3);
  EXPECT_FALSE(linked->IsVisible());
  EXPECT_FALSE(linked->IsEnabled());
  EXPECT_TRUE(real->IsVisible() && real->IsEnabled());

  auto firstKey = [](CSequenceBaseTrack* t, size_t k = 0) { return t->keyframes->keyframes[k]->GetFirstKey(); };
  EXPECT_EQ(firstKey(tracks[13])->index, 5);
  EXPECT_EQ(firstKey(tracks[11])->colour, 0x80FF0000u);
  EXPECT_NE(firstKey(tracks[11])->embeddedCurve, nullptr);
  EXPECT_EQ(firstKey(tracks[10])->index, 3);
  EXPECT_EQ(firstKey(tracks[10])->emitterIndex, 2);
  EXPECT_EQ(firstKey(tracks[10])->playbackMode, 1);
  EXPECT_EQ(*firstKey(tracks[9])->text, "hi");
  EXPECT_FALSE(firstKey(tracks[9])->wrap);
  EXPECT_EQ(firstKey(tracks[9])->alignment, 0x0102);
  EXPECT_EQ(firstKey(tracks[9])->fontIndex, 4);
  EXPECT_FALSE(firstKey(tracks[8], 0)->boolValue);
  EXPECT_TRUE(firstKey(tracks[8], 1)->boolValue);
  EXPECT_EQ(*firstKey(tracks[7])->text, "str");
  EXPECT_EQ(firstKey(tracks[4])->index, 3);
  EXPECT_EQ(firstKey(tracks[3])->index, 7);
  EXPECT_EQ(firstKey(tracks[2])->value, 0.5f);
  EXPECT_EQ(tracks[2]->subType, 0);  // the data's number is kept; the name's is taken on a rename

  // Sub-tracks: reversed too, each knowing its parent.
  CSequenceBaseTrack* group = tracks[1];
  // Groups have no store at all, and the count has to answer 0 for that case.
  EXPECT_EQ(group->GetKeyframeStore(), nullptr);
  EXPECT_EQ(group->GetKeyframeCount(), 0);
  ASSERT_NE(group->tracks, nullptr);
  EXPECT_EQ(*group->tracks->name, "second");
  CSequenceBaseTrack* clip = group->tracks->next;
  EXPECT_EQ(clip->parent, group);
  // mask was built first and took first + 14; subject followed with first + 15 and went in front
  // of it.
  EXPECT_EQ(*clip->tracks->name, "subject");
  EXPECT_EQ(clip->tracks->trackId, first + 15);
  EXPECT_EQ(clip->tracks->type, kTrackClipMaskSubject);
  EXPECT_EQ(clip->tracks->next->type, kTrackClipMaskMask);

  // Objects used, through the nested sequence that plays this one back: the walk ends.
  std::vector<int32_t> objects = a->CollectObjects();
  // Sorted so that the check does not depend on the order of collection; the comparison also shows
  // that object 5, used by both sequences, is listed once.
  std::sort(objects.begin(), objects.end());
  EXPECT_EQ(objects, (std::vector<int32_t>{5, 7}));
  EXPECT_EQ(g_SequenceManager.GetSequence(1)->CollectObjects().size(), 2u);

  // The empty entry: constructor defaults, still in its slot.
  CSequence* empty = g_SequenceManager.GetSequence(2);
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->name.has_value());
  EXPECT_EQ(empty->playbackSpeed, 30);
  EXPECT_EQ(empty->volume, 1);
  EXPECT_EQ(empty->tracks, nullptr);
  EXPECT_EQ(g_SequenceManager.FindByName("seqB"), 1);
  EXPECT_EQ(g_SequenceManager.FindByName("SEQB"), -1);
}

TEST_F(SequenceData, ReaderRoundTripKeepsEveryField) {
  GameDataWriter w;
  AddAnimCurves(w, Curves());
  // With 0 as the first id, the link tag is stored as 0 + 1 = 1, which is checked below.
  AddSequences(w, Sequences(0));
  data.SetImage(w.Build());
  // No readers are installed, so the load keeps the chunks and builds no sequences from them.
  ASSERT_TRUE(data.PrePass() && data.LoadGameData());
  std::vector<CurveRecord> curves;
  std::vector<SequenceRecord> seqs;
  std::string error;
  ASSERT_TRUE(AnimCurveData_ReadChunk(*data.KeptChunk(GameData_Tag("ACRV")), &curves, &error)) << error;
  ASSERT_TRUE(SequenceData_ReadChunk(*data.KeptChunk(GameData_Tag("SEQN")), &seqs, &error)) << error;
  ASSERT_EQ(curves.size(), 3u);
  EXPECT_FALSE(curves[1].present);
  EXPECT_EQ(curves[0].channels[0].points[1].bezierInY, -0.5f);
  ASSERT_EQ(seqs.size(), 3u);
  EXPECT_FALSE(seqs[2].present);
  const SequenceRecord& a = seqs[0];
  EXPECT_EQ(a.messages[0].frame, 99.9999f);  // as stored: the builder snaps it
  EXPECT_EQ(a.messages[0].length, 5);
  ASSERT_EQ(a.tracks.size(), 14u);
  EXPECT_STREQ(a.tracks[1].typeName, "KVRealTrack");
  ASSERT_EQ(a.tracks[1].resources.size(), 2u);
  EXPECT_EQ(a.tracks[1].resources[0].curve.size(), 1u);
  EXPECT_TRUE(a.tracks[1].resources[1].curve.empty());
  // Still three: the duplicate at frame 0 is dropped by the builder, not by the reader.
  EXPECT_EQ(a.tracks[1].keyframes.size(), 3u);
  EXPECT_EQ(a.tracks[1].keyframes[0].keys[1].embedded.size(), 1u);
  // Records keep the order of the data, so subject is second under clip here, where the built list
  // has it first.
  EXPECT_EQ(a.tracks[12].tracks[0].tracks[1].type, kTrackClipMaskSubject);
  ASSERT_EQ(a.tracks[13].tags.size(), 4u);
  EXPECT_EQ(a.tracks[13].tags[0].linkId, 1);
  EXPECT_EQ(a.tracks[13].tags[3].kind, 9);
  ASSERT_EQ(a.events.size(), 4u);
  EXPECT_EQ(a.events[2].function, nullptr);
}

TEST_F(SequenceData, RecordsThatDoNotFitTheFileAreRefused) {
  GameDataWriter w;
  AddAnimCurves(w, Curves());
  AddSequences(w, Sequences(0));
  const std::vector<uint8_t> good = w.Build();
  // Find the chunks' payloads in the file.
  auto payloadOf = [&](const char* tag) -> size_t {
    // The file opens with 8 bytes, then each chunk is a 4-byte tag, a 4-byte payload size and the
    // payload, with no padding between chunks. A tag at 8 therefore has its payload at 16, and 0
    // can stand for not found.
    for (size_t pos = 8; pos + 8 <= good.size();) {
      uint32_t size = 0;
      std::memcpy(&size, &good[pos + 4], 4);
      if (std::memcmp(&good[pos], tag, 4) == 0) return pos + 8;
      pos += 8 + size;
    }
    return 0;
  };
  const size_t seqn = payloadOf("SEQN"), acrv = payloadOf("ACRV");
  ASSERT_NE(seqn, 0u);
  ASSERT_NE(acrv, 0u);
  uint32_t recordAt = 0;
  // The payload begins with two words, the second being the entry count, and then come the offsets
  // of the records. These count from the start of the file, so recordAt can index good directly.
  std::memcpy(&recordAt, &good[seqn + 8], 4);

  // A record starts with the name offset and seven more words, so the message count is at 4 + 7 *
  // 4 = 32. The curve count 0x40000000 times 4 bytes is 2^32, which is 0 in 32 bits, so a bounds
  // check has to hold up against the wrap. 0xFFFFFFFF is -1 once the count is read as signed.
  struct Corruption {
    const char* what;
    size_t at;
    uint32_t word;
  } corruptions[] = {
      {"a curve record past the end", acrv + 8, 0xFFFFFF00u},
      {"a curve count beyond the chunk", acrv + 4, 0x40000000u},
      {"a sequence record past the end", seqn + 8, 0x7FFFFFF0u},
      {"a name offset past the end", recordAt, 0x7FFFFFF0u},
      {"a huge message count", recordAt + 32, 0x10000000u},
      {"a negative message count", recordAt + 32, 0xFFFFFFFFu},
  };
  for (const Corruption& c : corruptions) {
    std::vector<uint8_t> bad = good;
    std::memcpy(&bad[c.at], &c.word, 4);
    GameData d;
    d.SetImage(bad);
    // The chunk headers are untouched, so the pre-pass has to accept the file and the refusal must
    // come from the readers.
    ASSERT_TRUE(d.PrePass());
    Sequence_InstallReaders(d);
    EXPECT_FALSE(d.LoadGameData()) << c.what;
    EXPECT_EQ(d.LastError().rfind("Error on load", 0), 0u) << c.what << ": " << d.LastError();
  }
  // Every truncation of the sequence chunk's records fails cleanly or reads what is there.
  for (size_t cut = seqn + 8; cut < good.size(); cut += 4) {
    std::vector<uint8_t> bad(good.begin(), good.begin() + static_cast<long>(cut));
    GameDataChunk chunk;
    chunk.tag = GameData_Tag("SEQN");
    chunk.offset = static_cast<uint32_t>(seqn);
    chunk.size = static_cast<uint32_t>(cut - seqn);
    chunk.file = GameDataView(bad.data(), bad.size());
    std::vector<SequenceRecord> records;
    std::string error;
    if (!SequenceData_ReadChunk(chunk, &records, &error)) {
      EXPECT_EQ(error.rfind("Error on load", 0), 0u);
    }
  }
}

TEST_F(SequenceData, UnknownTrackTypesAndRunawayNestingAreRefused) {
  GameDataWriter w;
  ChunkBuffer& c = w.AddChunk(Tag("SEQN"));
  c.U32(1);
  // Reserves one record slot, then points it at the place where the record begins. The record is
  // laid out by hand: name, seven zero words for the header fields, message count, track count,
  // and then the track with its type name.
  const std::vector<uint32_t> slots = c.ReserveList(1);
  c.PatchRef(slots[0], c.Here());
  c.Text(std::string("s"));
  for (int i = 0; i < 7; ++i) c.U32(0);
  c.I32(0);  // messages
  c.I32(1);  // one track
  c.Text(std::string("KVNoSuchTrack"));
  for (int i = 0; i < 7; ++i) c.U32(0);
  std::vector<SequenceRecord> records;
  std::string error;
  data.SetImage(w.Build());
  // This load passes, as no sequence reader is installed; the direct read below is what refuses
  // the type.
  ASSERT_TRUE(data.PrePass() && data.LoadGameData());
  EXPECT_FALSE(SequenceData_ReadChunk(*data.KeptChunk(GameData_Tag("SEQN")), &records, &error));
  EXPECT_NE(error.find("unknown type"), std::string::npos) << error;

  // Groups nested deeper than any data needs.
  SequenceDesc deep;
  deep.name = "deep";
  SeqTrackDesc t = Track("GroupTrack", "g");
  // Wraps the group from the inside out. The first group plus kSequenceMaxTrackDepth + 2 wrappers
  // make the nesting three levels more than the constant.
  for (int i = 0; i < kSequenceMaxTrackDepth + 2; ++i) {
    SeqTrackDesc outer = Track("GroupTrack", "g");
    outer.tracks.push_back(t);
    t = outer;
  }
  deep.tracks.push_back(t);
  GameDataWriter w2;
  AddSequences(w2, {deep});
  GameData d2;
  d2.SetImage(w2.Build());
  ASSERT_TRUE(d2.PrePass() && d2.LoadGameData());
  EXPECT_FALSE(SequenceData_ReadChunk(*d2.KeptChunk(GameData_Tag("SEQN")), &records, &error));
  EXPECT_NE(error.find("nested too deep"), std::string::npos) << error;
}

TEST_F(SequenceData, ZrpackManifestLinesWriteBothChunks) {
  // Lines attach to the item opened last: curve-channel goes to the animcurve, to the track's own
  // curve after seq-track-curve, or to the key after embedded=1. depth=1 puts inst under the group
  // before it. The words go and now become two texts of one key.
  const char* manifest =
      "animcurve ease\n"
      "curve-channel x type=1 iterations=8\n"
      "curve-point 0 0\n"
      "curve-point 0.5 1\n"
      "curve-point 1 0 0 0 0 0\n"
      "empty-animcurve\n"
      "sequence intro loopmode=2 speed=30 length=90 origin=1,2 volume=0.75\n"
      "seq-message 10 channel=1 go now\n"
      "seq-moment 20 on_moment\n"
      "seq-event 0 on_create\n"
      "seq-track RealTrack position interpolation=1\n"
      "seq-track-curve\n"
      "curve-channel c\n"
      "curve-point 0 0\n"
      "seq-keyframe 0 length=10 stretch=1\n"
      "seq-key 0 value=1.5 curve=0 embedded=1\n"
      "curve-channel e type=2\n"
      "curve-point 0 0\n"
      "curve-point 1 1\n"
      "seq-track GroupTrack g\n"
      "seq-track InstanceTrack inst depth=1 invisible=1 link=3\n"
      "seq-keyframe 5\n"
      "seq-key 0 index=12\n"
      "empty-sequence\n";
  GameDataWriter w;
  std::string error;
  ASSERT_TRUE(ParseManifest(manifest, "test.manifest", w, &error)) << error;
  data.SetImage(w.Build());
  ASSERT_TRUE(data.PrePass() && data.LoadGameData());
  std::vector<CurveRecord> curves;
  std::vector<SequenceRecord> seqs;
  ASSERT_TRUE(AnimCurveData_ReadChunk(*data.KeptChunk(GameData_Tag("ACRV")), &curves, &error)) << error;
  ASSERT_TRUE(SequenceData_ReadChunk(*data.KeptChunk(GameData_Tag("SEQN")), &seqs, &error)) << error;
  ASSERT_EQ(curves.size(), 2u);
  EXPECT_STREQ(curves[0].channels[0].name, "x");
  EXPECT_EQ(curves[0].channels[0].type, 1);
  EXPECT_EQ(curves[0].channels[0].iterations, 8);
  EXPECT_EQ(curves[0].channels[0].points.size(), 3u);
  ASSERT_EQ(seqs.size(), 2u);
  EXPECT_FALSE(seqs[1].present);
  const SequenceRecord& s = seqs[0];
  EXPECT_EQ(s.loopmode, 2);
  EXPECT_EQ(s.length, 90);
  EXPECT_EQ(s.yorigin, 2);
  EXPECT_EQ(s.volume, 0.75f);
  ASSERT_EQ(s.messages.size(), 1u);
  EXPECT_EQ(s.messages[0].keys[0].channel, 1);
  ASSERT_EQ(s.messages[0].keys[0].texts.size(), 2u);
  EXPECT_STREQ(s.messages[0].keys[0].texts[1], "now");
  EXPECT_STREQ(s.moments[0].keys[0].text, "on_moment");
  EXPECT_STREQ(s.events[0].function, "on_create");
  ASSERT_EQ(s.tracks.size(), 2u);
  EXPECT_EQ(s.tracks[0].interpolation, 1);
  EXPECT_EQ(s.tracks[0].resources[0].curve[0].channels[0].points.size(), 1u);
  EXPECT_EQ(s.tracks[0].keyframes[0].stretch, 1u);
  EXPECT_EQ(s.tracks[0].keyframes[0].keys[0].curveIndex, 0);
  EXPECT_EQ(s.tracks[0].keyframes[0].keys[0].embedded[0].channels[0].type, 2);
  ASSERT_EQ(s.tracks[1].tracks.size(), 1u);
  EXPECT_EQ(s.tracks[1].tracks[0].keyframes[0].keys[0].index, 12);
  EXPECT_EQ(s.tracks[1].tracks[0].tags.size(), 2u);

  GameDataWriter bad;
  EXPECT_FALSE(ParseManifest("sequence s\nseq-track NoTrack t\n", "bad.manifest", bad, &error));
  EXPECT_NE(error.find("unknown track type"), std::string::npos) << error;
  // A group takes no keyframes, and a curve point needs a curve before it; both are refused.
  EXPECT_FALSE(ParseManifest("sequence s\nseq-track GroupTrack g\nseq-keyframe 0\n", "bad.manifest", bad, &error));
  EXPECT_FALSE(ParseManifest("curve-point 0 0\n", "bad.manifest", bad, &error));
}

TEST_F(SequenceData, PreparingBindsEventFunctionsAndMomentsAsMethods) {
  SequenceDesc d;
  d.name = "s";
  // 0 and 6 are the ends of the range that gets bound, and come out as event_create and
  // event_async_system. -1 leaves no method behind.
  d.events = {{0, std::string("animcurve_create")}, {6, std::string("animcurve_get")}, {-1, std::string("animcurve_get")}};
  SeqKeyDesc known = Key(0), unknown = Key(0), none = Key(0);
  known.text = "animcurve_exists";
  unknown.text = "no_such_function";
  // A function that exists, one that does not, and a key without a name: the first gives a method,
  // the second -1.
  d.moments = {Frame(1, {known}), Frame(2, {unknown}), Frame(3, {none})};
  GameDataWriter w;
  AddAnimCurves(w, {});
  AddSequences(w, {d});
  ASSERT_TRUE(Load(w.Build())) << data.LastError();
  // Loading leaves function names and ids; this step turns them into method objects stored in
  // members of the sequence and its moment keys, so the members can be checked only after it.
  Sequence_PrepareAll();
  CSequence* s = g_SequenceManager.GetSequence(0);
  auto member = [](ZRObjectBase* o, const char* name) { return o->FindMemberByName(name); };
  ASSERT_NE(member(s, "event_create"), nullptr);
  EXPECT_EQ(RValue_Kind(*member(s, "event_create")), VALUE_OBJECT);
  EXPECT_EQ(member(s, "event_create")->pObj->m_objectKind, OBJECT_KIND_FUNCTION);
  EXPECT_EQ(RValue_Kind(*member(s, "event_async_system")), VALUE_OBJECT);
  EXPECT_EQ(RValue_Kind(*member(s, "event_step")), VALUE_REAL);  // unbound events stay -1
  EXPECT_EQ(member(s, "event_step")->val, -1);
  EXPECT_EQ(RValue_Kind(*member(s, "event_broadcast_message")), VALUE_REAL);
  const auto& moments = s->momentKeyframes->keyframes;
  ASSERT_EQ(moments.size(), 3u);
  CTrackKey* k0 = moments[0]->GetFirstKey();
  EXPECT_EQ(RValue_Kind(*member(k0, "event")), VALUE_OBJECT);
  EXPECT_FALSE(k0->text.has_value());  // the name goes once bound
  CTrackKey* k1 = moments[1]->GetFirstKey();
  EXPECT_EQ(member(k1, "event")->val, -1);
  EXPECT_FALSE(k1->text.has_value());
  // The methods live on through collections: the sequence holds them.
  GC_CollectAll();
  EXPECT_TRUE(Alive(member(s, "event_create")->pObj));
  EXPECT_TRUE(Alive(member(k0, "event")->pObj));
  Method_ForgetGlobals();
}

TEST_F(SequenceData, ThePackersExampleCarriesACurveAndASequence) {
  GameDataWriter w;
  std::string error;
  ASSERT_TRUE(ParseManifest(test_common::ReadFile(SPD_TOOLS_EXAMPLE_MANIFEST), "example", w, &error)) << error;
  ASSERT_TRUE(Load(w.Build())) << data.LastError();
  ASSERT_EQ(g_AnimCurveManager.FindByName("curve_ease"), 0);
  CSequence* s = g_SequenceManager.FindSequenceByName("seq_intro");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->length, 60);
  ASSERT_NE(s->tracks, nullptr);
  EXPECT_EQ(s->tracks->type, kTrackGraphic);
  CSequenceBaseTrack* rotation = s->tracks->tracks;
  ASSERT_NE(rotation, nullptr);
  EXPECT_EQ(rotation->type, kTrackReal);
  // The key holds both a plain value and a curve: 360 is the value, and curve is an index into the
  // curve manager.
  CTrackKey* key = rotation->keyframes->keyframes.at(0)->GetFirstKey();
  EXPECT_EQ(key->value, 360);
  CAnimCurve* curve = g_AnimCurveManager.GetCurve(key->curve);
  ASSERT_NE(curve, nullptr);
  EXPECT_NEAR(curve->channels[0]->Evaluate(0.5f), 0.5f, 1e-4);
  EXPECT_EQ(s->messageEventKeyframes->KeyframeCount(), 1);
}

TEST_F(SequenceData, KeyframesReadRightAfterAChunkOfOddSize) {
  // Chunks are not padded: an odd-sized one before the sequences leaves their
  // payload off the file's word boundaries.
  GameDataWriter w;
  ChunkBuffer& odd = w.AddChunk(Tag("BGND"));
  // Three bytes of payload put the next chunk's header at an odd place: 8 for the file, 8 for this
  // chunk's header and 3 make 19.
  odd.U8(1);
  odd.U8(2);
  odd.U8(3);
  AddAnimCurves(w, {});
  SequenceDesc d;
  d.name = "s";
  SeqTrackDesc group = Track("GroupTrack", "g");
  SeqKeyDesc k = Key(0);
  k.index = 42;
  group.tracks.push_back(Track("GraphicTrack", "spr", {Frame(3, {k}), Frame(9, {k})}));
  SeqKeyDesc r = Key(0);
  r.value = 1.5f;
  d.tracks = {group, Track("RealTrack", "x", {Frame(0, {r})})};
  AddSequences(w, {d});
  const std::vector<uint8_t> bytes = w.Build();
  size_t seqn = 0;
  for (size_t pos = 8; pos + 8 <= bytes.size();) {
    uint32_t size = 0;
    std::memcpy(&size, &bytes[pos + 4], 4);
    if (std::memcmp(&bytes[pos], "SEQN", 4) == 0) seqn = pos + 8;
    pos += 8 + size;
  }
  // Guards the test itself: if chunks were ever padded, the read below would prove nothing.
  ASSERT_NE(seqn % 4, 0u);
  ASSERT_TRUE(Load(bytes)) << data.LastError();
  CSequence* s = g_SequenceManager.GetSequence(0);
  ASSERT_NE(s, nullptr);
  // The list is reversed, so the RealTrack described second is the head and the group comes next.
  CSequenceBaseTrack* real = s->tracks;
  ASSERT_EQ(real->keyframes->KeyframeCount(), 1);
  EXPECT_EQ(real->keyframes->keyframes[0]->GetFirstKey()->value, 1.5f);
  CSequenceBaseTrack* spr = real->next->tracks;
  ASSERT_EQ(spr->keyframes->KeyframeCount(), 2);
  EXPECT_EQ(spr->keyframes->keyframes[1]->frame, 9);
  EXPECT_EQ(spr->keyframes->keyframes[1]->GetFirstKey()->index, 42);
}

}  // namespace
