// The script-visible properties of tracks, keyframes, keyframe data, sequence
// instances and evaluation nodes: what each reads, what its setter accepts, and
// the error and console texts of what it refuses.
#include "DU_Vodire/Files/Sequence/Playback/SequencePlayback.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "tests/DU_Vodire/Files/Sequence/sequence_fixture.h"
#include "tests/common/script_errors.h"

namespace {

using namespace seqtest;

// Both helpers hand back the error text of a refused access, so a test compares the whole message.
// Refusals that only print to the console raise no error and have to be looked up through
// Console() instead.
class SequenceProperties : public SequenceTest {
 protected:
  // With the default index the write replaces the whole property; a number addresses one element,
  // which several array properties refuse even when the value would do.
  std::string SetErr(ZRObjectBase* o, const char* name, const Val& v, int32_t index = ARRAY_INDEX_NONE) {
    return ErrorOf([&] { PropertySet(o, name, v, index); });
  }
  std::string GetErr(ZRObjectBase* o, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    return ErrorOf([&] { PropertyGet(o, name, index); });
  }
  // A keyframe of a key type with keys on the given channels (kept alive by a sequence's store).
  Keyframe* KeyframeWith(int32_t keyType, std::vector<int32_t> channels) {
    auto* kf = new Keyframe(keyType);
    for (int32_t c : channels) {
      auto* key = new CTrackKey(keyType);
      key->channel = c;
      // The map's key and the key object's own channel field are two separate records of the same
      // number. They are set alike here, and a later change to the field leaves the map entry
      // where it was.
      IntHashMap_Insert(&kf->channels, c, key);
    }
    return kf;
  }
};

// ---------------------------------------------------------------- tracks

TEST_F(SequenceProperties, TrackPropertiesAndTheirRefusals) {
  CSequence* s = g_SequenceManager.NewSequence();
  auto* real = new CSequenceBaseTrack(kTrackReal);
  s->AddTrackFront(real);
  EXPECT_EQ(real->m_className, std::string("SequenceRealTrack"));
  PropertySet(real, "interpolation", N(1));
  EXPECT_EQ(PropertyGet(real, "interpolation").Real(), 1);
  // An interpolation outside the range is refused without a script error: the value written before
  // stays. Starting from 1 shows that -1 is not turned into 0.
  for (double bad : {2.0, -1.0}) {
    PropertySet(real, "interpolation", N(bad));
    EXPECT_EQ(real->interpolation, 1);
  }
  EXPECT_NE(Console().find("Trying to set interpolation property of track to out-of-bounds value 2.000000"),
            std::string::npos);
  // The kind is checked and not just the number, since a script can tell an int32 from a real.
  EXPECT_EQ(PropertyGet(real, "traits").Kind(), VALUE_INT32);
  // The lambdas capture by reference and run only in the loop below, in table order, so what one
  // row does to the sequence is still there for the rows after it.
  struct Case {
    const char* what;
    std::function<std::string()> run;
    const char* error;
  } cases[] = {
      {"indexed name", [&] { return GetErr(real, "name", 0); }, "trying to index a property which is not an array"},
      {"tracks out of range", [&] { return GetErr(real, "tracks", 5); },
       "trying to access index 5 from an array with 0 elements"},
      {"indexed tracks write", [&] { return SetErr(real, "tracks", A({}), 0); },
       "Can't currently set an individual element of the tracks property"},
      {"a number among tracks", [&] { return SetErr(real, "tracks", A({N(1)})); },
       "Entry 0 in array passed to tracks property is not a track"},
      {"keyframes of a group", [&] {
         // The array written is empty, so it is the group track itself that gets refused and not
         // an entry of the list.
         auto* group = new CSequenceBaseTrack(kTrackGroup);
         s->AddTrackFront(group);
         return SetErr(group, "keyframes", A({}));
       },
       "Track data is corrupted"},
      {"a read-only type", [&] { return SetErr(real, "type", N(3)); }, "Unable to set property"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.error) << c.what;

  // Sub-tracks written in array order, each made a child of the track.
  auto* group = new CSequenceBaseTrack(kTrackGroup);
  s->AddTrackFront(group);
  auto* a = new CSequenceBaseTrack(kTrackReal);
  auto* b = new CSequenceBaseTrack(kTrackGroup);
  auto* c = new CSequenceBaseTrack(kTrackText);
  // The three kinds differ on purpose of the check: a track list takes mixed types. The reads
  // below compare pointers, so the array must hold these very tracks in the order written, and the
  // last one must have got its parent too.
  PropertySet(group, "tracks", A({O(a), O(b), O(c)}));
  Val list = PropertyGet(group, "tracks");
  ASSERT_EQ(Length(list), 3);
  EXPECT_EQ(list.v.pRefArray->items[0].pObj, a);
  EXPECT_EQ(list.v.pRefArray->items[2].pObj, c);
  EXPECT_EQ(c->parent, group);
  // Disabled twice: one tag; enabled on a track without tags: none made.
  PropertySet(a, "enabled", N(0));
  PropertySet(a, "enabled", N(0));
  EXPECT_EQ(a->tags->count, 1);
  PropertySet(b, "enabled", N(1));
  EXPECT_EQ(b->tags, nullptr);
}

// The mask is an ordinary sub-track in the clip track's list, and the property finds or replaces
// it there. The tests below follow the list links, because the neighbours of the mask must survive
// a replacement.
TEST_F(SequenceProperties, ClipMaskTracksSetTheirMaskAndSubjectInPlace) {
  CSequence* s = g_SequenceManager.NewSequence();
  auto* clip = new CSequenceBaseTrack(kTrackClipMask);
  s->AddTrackFront(clip);
  // With no mask in the list the property reads -1, a number and not an object, so a caller has to
  // check before using it as a track.
  EXPECT_EQ(PropertyGet(clip, "mask").Real(), -1);
  auto* other = new CSequenceBaseTrack(kTrackGroup);
  clip->AddSubTrackFront(other);
  auto* mask1 = new CSequenceBaseTrack(kTrackClipMaskMask);
  auto* mask2 = new CSequenceBaseTrack(kTrackClipMaskMask);
  // The list already holds another track. The mask goes in ahead of it, giving mask1, other.
  PropertySet(clip, "mask", O(mask1));
  EXPECT_EQ(clip->tracks, mask1);
  EXPECT_EQ(mask1->next, other);
  // Replacing gives mask2, other: the old mask's place is taken over and the old mask is unlinked,
  // with its listOwner cleared so that it no longer counts as part of this list.
  PropertySet(clip, "mask", O(mask2));
  EXPECT_EQ(clip->tracks, mask2);
  EXPECT_EQ(mask2->next, other);
  EXPECT_EQ(mask1->listOwner, nullptr);
  EXPECT_EQ(Obj(PropertyGet(clip, "mask")), mask2);
  // By now mask1 is in no list, so it is refused for its type: a mask track cannot serve as the
  // subject. The number in the next check fails because it is no track at all.
  EXPECT_EQ(SetErr(clip, "subject", O(mask1)), "Attempting to set subject track to an invalid value");
  EXPECT_EQ(SetErr(clip, "mask", N(3)), "Attempting to set mask track to an invalid value");
}

TEST_F(SequenceProperties, KeyframesOfALinkedTrackAreThoseOfTheTrackItLinksTo) {
  CSequence* s = g_SequenceManager.NewSequence();
  auto* source = new CSequenceBaseTrack(kTrackReal);
  auto* linked = new CSequenceBaseTrack(kTrackReal);
  s->AddTrackFront(source);
  s->AddTrackFront(linked);
  // The link is a tag holding the other track's id, not a pointer. Reads and writes of keyframes
  // on the linked track have to go through that id to reach the source.
  linked->SetTag(new TagLink(source->trackId));
  Keyframe* kf = KeyframeWith(kTrackReal, {0});
  PropertySet(linked, "keyframes", A({O(kf)}));
  // The one keyframe written through the linked track lands in the source's store, while the
  // linked track's own store stays at 0. Code that reads the store directly therefore misses the
  // link.
  EXPECT_EQ(source->keyframes->KeyframeCount(), 1);
  EXPECT_EQ(linked->keyframes->KeyframeCount(), 0);
  EXPECT_EQ(PropertyGet(linked, "linked").Real(), 1);
}

TEST_F(SequenceProperties, AKeyframeStoreCarriesItsKeyframesProperty) {
  CSequence* s = g_SequenceManager.NewSequence();
  auto* track = new CSequenceBaseTrack(kTrackReal);
  s->AddTrackFront(track);
  CKeyFrameStore* store = track->keyframes;
  // The member's cell does not hold the keyframes. It holds a property object, which has to be
  // called with the store it acts on; reading the cell as a plain value would give the accessor.
  RValue* cell = store->FindMemberByName("keyframes");
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(ObjectProperty_Is(cell));
  ZRObjectBase* accessor = cell->pObj;
  Keyframe* a = KeyframeWith(kTrackReal, {0});
  Keyframe* b = KeyframeWith(kTrackReal, {0});
  Val list = A({O(a), O(b)});
  ObjectProperty_Set(accessor, store, &list.v, ARRAY_INDEX_NONE);
  EXPECT_EQ(store->KeyframeCount(), 2);
  Val one;
  ObjectProperty_Get(&one.v, accessor, store, 1);
  EXPECT_EQ(Obj(one), b);
  // With two keyframes the valid indices are 0 and 1, so 2 is the first one refused.
  EXPECT_EQ(ErrorOf([&] {
              Val r;
              ObjectProperty_Get(&r.v, accessor, store, 2);
            }),
            "trying to access index 2 from an array with 2 elements");
  Val bad = A({N(1)});
  EXPECT_EQ(ErrorOf([&] { ObjectProperty_Set(accessor, store, &bad.v, ARRAY_INDEX_NONE); }),
            "Invalid value found in keyframe array passed to keyframes property");
}

// ---------------------------------------------------------------- keyframes and keyframe data

TEST_F(SequenceProperties, KeyframeChannelsReadSortedAndByIndexInSlotOrder) {
  CSequence* s = g_SequenceManager.NewSequence();
  auto* track = new CSequenceBaseTrack(kTrackReal);
  s->AddTrackFront(track);
  // The channels go in as 3, 0, 1 so that neither insertion order nor reversed order can pass for
  // the sorted result 0, 1, 3.
  Keyframe* kf = KeyframeWith(kTrackReal, {3, 0, 1});
  // Storing the keyframe in the track's store ties it to the sequence before any property call
  // that may allocate.
  track->keyframes->SetKeyframes({kf});
  EXPECT_EQ(kf->m_className, std::string("SequenceKeyframe"));
  Val channels = PropertyGet(kf, "channels");
  ASSERT_EQ(Length(channels), 3);
  std::vector<int32_t> order;
  for (int i = 0; i < 3; ++i) order.push_back(static_cast<CTrackKey*>(channels.v.pRefArray->items[i].pObj)->channel);
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 3}));
  EXPECT_EQ(GetErr(kf, "channels", 3), "trying to access index 3 from an array with 3 elements");
  EXPECT_EQ(SetErr(kf, "channels", A({N(1)})), "Entry 0 in array passed to channels property is not an keyframe channel");
  EXPECT_EQ(SetErr(kf, "channels", A({}), 0), "Can't currently set an individual element of the channels property");
  // The map is made again for the new keys (from one slot), so an index reads
  // the slot order of that map, not of the one the keyframe had grown to.
  auto* c0 = new CTrackKey(kTrackReal);
  auto* c1 = new CTrackKey(kTrackReal);
  c0->channel = 0;
  c1->channel = 1;
  // Three inserts have grown the map to four slots. This has to hold first, or the capacity of 2
  // after the write would not prove that the map was made anew.
  ASSERT_EQ(kf->channels.capacity, 4);
  PropertySet(kf, "channels", A({O(c0), O(c1)}));
  EXPECT_EQ(kf->channels.capacity, 2);
  // In the two-slot map channel 1 comes before channel 0, so index 0 gives c1. Reading the whole
  // property sorts by channel, which means element i of that array and a read at index i can be
  // different keys.
  EXPECT_EQ(Obj(PropertyGet(kf, "channels", 0)), c1);
  EXPECT_EQ(Obj(PropertyGet(kf, "channels", 1)), c0);
  // Two keys on one channel: the later stays.
  auto* k1 = new CTrackKey(kTrackReal);
  auto* k2 = new CTrackKey(kTrackReal);
  k1->channel = k2->channel = 2;
  // Both keys carry channel 2, so the second insert replaces the first: the length is 1 and k2 is
  // what remains.
  PropertySet(kf, "channels", A({O(k1), O(k2)}));
  EXPECT_EQ(Length(PropertyGet(kf, "channels")), 1);
  EXPECT_EQ(Obj(PropertyGet(kf, "channels", 0)), k2);
  // Setting a key's channel does not move it in the map.
  PropertySet(k2, "channel", N(9));
  EXPECT_NE(IntHashMap_Find(&kf->channels, 2), nullptr);
  PropertySet(kf, "stretch", N(1));
  // A frame need not be whole: 4.5 comes back unrounded.
  PropertySet(kf, "frame", N(4.5));
  EXPECT_TRUE(kf->stretch);
  EXPECT_EQ(PropertyGet(kf, "frame").Real(), 4.5);
}

TEST_F(SequenceProperties, KeyframeDataClassesReadTheirOwnProperties) {
  // Audio appears twice because its key has two properties of its own. The kKeyMoment row has the
  // general class name and is tested through channel, which is not tied to one type of data.
  struct Case {
    int32_t keyType;
    const char* className;
    const char* property;
  } cases[] = {
      {kTrackInstance, "SequenceInstanceKeyframeData", "objectIndex"},
      {kTrackParticle, "SequenceParticleKeyframeData", "particleSystemIndex"},
      {kTrackGraphic, "SequenceGraphicKeyframeData", "spriteIndex"},
      {kTrackSpriteFrames, "SequenceSpriteFramesKeyframeData", "imageIndex"},
      {kTrackAudio, "SequenceAudioKeyframeData", "soundIndex"},
      {kTrackAudio, "SequenceAudioKeyframeData", "playbackMode"},
      {kTrackText, "SequenceTextKeyframeData", "fontIndex"},
      {kKeyMoment, "SequenceKeyframeData", "channel"},
  };
  for (const Case& c : cases) {
    auto* key = new CTrackKey(c.keyType);
    // The key belongs to no keyframe, so nothing else would keep it from the garbage collector
    // while properties are set and read.
    GC_AddGlobalObject(key);
    EXPECT_EQ(key->m_className, std::string(c.className));
    PropertySet(key, c.property, N(7));
    EXPECT_EQ(PropertyGet(key, c.property).Real(), 7) << c.property;
  }
}

TEST_F(SequenceProperties, ColourCurveSequenceTextAndEventKeys) {
  auto* colour = new CTrackKey(kTrackColour);
  GC_AddGlobalObject(colour);
  // The packed number holds alpha, blue, green, red from the top byte down, while the script's
  // array runs alpha, red, green, blue. So 0x80FF0000 reads as 128/255, 0, 0, 1. The expected
  // alpha is rounded to float first because the stored precision is float and an exact double
  // would not compare equal.
  colour->colour = 0x80FF0000u;  // alpha 128, blue 255
  EXPECT_EQ(Numbers(PropertyGet(colour, "color")),
            (std::vector<double>{static_cast<float>(128 / 255.0), 0, 0, 1}));
  EXPECT_EQ(PropertyGet(colour, "colour", 3).Real(), 1);
  EXPECT_EQ(GetErr(colour, "colour", 4), "trying to access index 4 from an array with 4 elements");
  // Full alpha and full red with no green or blue pack to 0xFF in the top and bottom bytes,
  // 0xFF0000FF. The array must have four elements; the three-element one below is refused.
  PropertySet(colour, "colour", A({N(1), N(1), N(0), N(0)}));
  EXPECT_EQ(colour->colour, 0xFF0000FFu);
  EXPECT_EQ(SetErr(colour, "color", A({N(1), N(1), N(0)})), "Invalid array passed to color property");
  CAnimCurve* curve = g_AnimCurveManager.NewCurve();
  // A curve can be given by its index, yet it reads back as the curve object.
  PropertySet(colour, "curve", N(curve->index));
  EXPECT_EQ(Obj(PropertyGet(colour, "curve")), curve);
  // A plain number is stored as it is: 255 is red 255 with alpha 0. A colour and a curve exclude
  // each other, so this write also drops the curve and the property reads -1 again.
  PropertySet(colour, "colour", N(255));  // a packed colour; the curve goes
  EXPECT_EQ(colour->colour, 255u);
  EXPECT_EQ(PropertyGet(colour, "curve").Real(), -1);
  EXPECT_EQ(SetErr(colour, "curve", N(40)), "Invalid curve passed to curve property of keyframe channel");

  auto* real = new CTrackKey(kTrackReal);
  GC_AddGlobalObject(real);
  auto* embedded = new CAnimCurve();  // not in the table: kept by the key itself
  PropertySet(real, "curve", O(embedded));
  EXPECT_TRUE(real->hasEmbeddedCurve);
  EXPECT_EQ(Obj(PropertyGet(real, "curve")), embedded);
  // The same rule holds for real keys: writing a value ends the embedded curve, so code that wants
  // both has to set the curve last.
  PropertySet(real, "value", N(2.5));
  EXPECT_FALSE(real->hasEmbeddedCurve);
  EXPECT_EQ(PropertyGet(real, "value").Real(), 2.5);

  auto* seqKey = new CTrackKey(kTrackSequence);
  GC_AddGlobalObject(seqKey);
  CSequence* s = g_SequenceManager.NewSequence();
  PropertySet(seqKey, "sequence", O(s));
  EXPECT_EQ(Obj(PropertyGet(seqKey, "sequence")), s);
  EXPECT_EQ(SetErr(seqKey, "sequence", N(12)), "Invalid sequence passed to sequence property of keyframe channel");

  auto* text = new CTrackKey(kTrackText);
  GC_AddGlobalObject(text);
  // Both alignments share one field, the horizontal in the low byte and the vertical in the next.
  // 0x1FF is cut to 0xFF, and the vertical 2 adds 0x200, which gives 0x2FF.
  PropertySet(text, "alignmentH", N(0x1FF));
  PropertySet(text, "alignmentV", N(2));
  EXPECT_EQ(text->alignment, 0x2FF);
  EXPECT_EQ(PropertyGet(text, "alignmentV").Kind(), VALUE_INT32);
  PropertySet(text, "text", S("hello"));
  EXPECT_EQ(PropertyGet(text, "text").Text(), "hello");

  auto* message = new CTrackKey(kKeyMessage);
  GC_AddGlobalObject(message);
  PropertySet(message, "events", A({S("a"), S("b")}));
  EXPECT_EQ(Texts(PropertyGet(message, "events")), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(GetErr(message, "events", 2), "Trying to access entry 2 in an array with 2 elements");
  // The first entry is a valid string, so the refusal names entry 1, the position of the bad one.
  EXPECT_EQ(SetErr(message, "events", A({S("a"), N(1)})), "Entry 1 in array passed to events property is not a string");
  EXPECT_EQ(SetErr(message, "events", A({}), 0), "Can't currently set an individual element of the events property");
  // Neither of the two refused writes has emptied the list.
  EXPECT_EQ(Texts(PropertyGet(message, "events")).size(), 2u);
}

// ---------------------------------------------------------------- sequence instances

TEST_F(SequenceProperties, SequenceInstancePropertiesClampAndReport) {
  CSequence* s = g_SequenceManager.NewSequence();
  // The length is the upper limit for the head: writing 1000 further down reads back as 60.
  s->length = 60;
  CSequenceInstance* si = g_SequenceManager.NewSequenceInstance();
  EXPECT_EQ(si->m_className, std::string("SequenceInstance"));
  PropertySet(si, "sequence", O(s));
  EXPECT_EQ(si->sequence, s->index);
  EXPECT_NE(Console().find("setting sequence ID 0!!!"), std::string::npos);
  // An unknown index and an object of the wrong class are reported on the console only. The script
  // goes on and the instance keeps the sequence it had, as the check after them shows.
  PropertySet(si, "sequence", N(9));
  EXPECT_NE(Console().find("sequence property - specified sequence does not exist\n"), std::string::npos);
  PropertySet(si, "sequence", O(si));
  EXPECT_NE(Console().find("sequence property - specified object is not a sequence\n"), std::string::npos);
  EXPECT_EQ(si->sequence, s->index);
  // The direction keeps only a sign: 0.25 and 0 become 1, and -3 becomes -1. Volume stops at 0,
  // but a negative speedScale is kept. The order of the headPosition rows matters, since the check
  // after the loop relies on 12.5 being the last one written.
  struct Case {
    const char* property;
    double write;
    double read;
  } cases[] = {
      {"headPosition", -5, 0}, {"headPosition", 1000, 60}, {"headPosition", 12.5, 12.5},
      {"headDirection", 0.25, 1}, {"headDirection", 0, 1}, {"headDirection", -3, -1},
      {"volume", -1, 0},       {"speedScale", -2, -2},
  };
  for (const Case& c : cases) {
    PropertySet(si, c.property, N(c.write));
    EXPECT_EQ(PropertyGet(si, c.property).Real(), c.read) << c.property << " " << c.write;
  }
  // Writing the head moves the last head position along with it. Had it kept the previous head, it
  // would be 60 here.
  EXPECT_EQ(si->lastHeadPosition, 12.5f);
  EXPECT_EQ(PropertyGet(si, "paused").Real(), 0);
  EXPECT_EQ(SetErr(si, "paused", N(1)), "Unable to set property");
  EXPECT_EQ(GetErr(si, "headPosition", 0), "trying to index a property which is not an array");
  EXPECT_EQ(Length(PropertyGet(si, "activeTracks")), 0);
  EXPECT_EQ(GetErr(si, "activeTracks", 0), "trying to access index 0 from an array with 0 elements");
  // An instance made directly from the manager sits on no layer element, hence -1.
  EXPECT_EQ(PropertyGet(si, "elementID").Real(), -1);
  // event_data comes from global event state and not from the instance, so the value set here
  // shows through any instance. It goes back to -1 below so that it does not reach later tests.
  g_BuiltinEventState.eventData = 4;
  EXPECT_EQ(PropertyGet(si, "event_data").Real(), 4);
  g_BuiltinEventState.eventData = -1;
  // Without a sequence any head of 0 or more stands.
  CSequenceInstance* loose = g_SequenceManager.NewSequenceInstance();
  PropertySet(loose, "headPosition", N(1000));
  EXPECT_EQ(loose->headPosition, 1000);
}

// ---------------------------------------------------------------- evaluation nodes

TEST_F(SequenceProperties, NodeTransformAndColourProperties) {
  CSequenceInstance* si = g_SequenceManager.NewSequenceInstance();
  auto* node = new TrackEvalNode();
  si->activeTracks = node;
  // The pointer was assigned directly, so the collector has to be told that the instance now
  // refers to the node.
  ObjectGC_Barrier(si, node);
  EXPECT_EQ(node->m_className, std::string("SequenceEvalNode"));
  // The matrix is worked out from the node's transform, with the translation in elements 12 and
  // 13. Only element 12 changes from the identity here.
  PropertySet(node, "posx", N(10));
  EXPECT_EQ(Numbers(PropertyGet(node, "matrix")),
            (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1}));
  // There is one bit for the position as a whole, not one for each axis. Setting posx therefore
  // marks posy as the script's as well, and evaluation leaves both alone.
  EXPECT_EQ(node->scriptMask, ParamBit(kParamPosition));
  // The origin is taken off the translation: position 0 with origin 4 gives -4 in element 12. It
  // is recorded in overrideFlags, apart from scriptMask.
  PropertySet(node, "xorigin", N(4));
  PropertySet(node, "posx", N(0));
  EXPECT_EQ(PropertyGet(node, "matrix", 12).Real(), -4);
  EXPECT_EQ(node->overrideFlags & kNodeXOriginSet, kNodeXOriginSet);
  EXPECT_EQ(GetErr(node, "matrix", 16), "trying to access index 16 from an array with 16 elements");
  EXPECT_EQ(SetErr(node, "matrix", A({N(1)})), "Invalid array passed to matrix property");
  // Reads and writes have their own texts, "trying" and "Trying", and the comparison is exact, so
  // the two cannot be merged without changing what scripts see.
  EXPECT_EQ(SetErr(node, "matrix", N(1), 16), "Trying to access index 16 from an array with 16 elements");
  PropertySet(node, "colormultiply", A({N(1), N(0.5), N(0.5), N(0.5)}));
  EXPECT_EQ(Numbers(PropertyGet(node, "colourmultiply")), (std::vector<double>{1, 0.5, 0.5, 0.5}));
  // Here a packed number is read as alpha, red, green, blue from the top byte down, so 0x80FF8000
  // gives 128/255, 1, 128/255, 0. That is not the order of a keyframe's colour, where the bottom
  // byte is red.
  PropertySet(node, "coloradd", N(static_cast<double>(0x80FF8000u)));
  EXPECT_EQ(Numbers(PropertyGet(node, "coloradd")),
            (std::vector<double>{static_cast<float>(128 / 255.0), 1, static_cast<float>(128 / 255.0), 0}));
  EXPECT_EQ(SetErr(node, "colormultiply", A({N(1)})), "Invalid array passed to colorMultiply property");
  EXPECT_EQ(SetErr(node, "coloradd", A({N(1)})), "Invalid array passed to colorAdd property");
  EXPECT_EQ(SetErr(node, "coloradd", N(0), 4), "Trying to access index 4 from an array with 4 elements");
  // Without a track, the type-bound values read their defaults.
  EXPECT_EQ(PropertyGet(node, "instanceID").Real(), -4);
  EXPECT_EQ(PropertyGet(node, "spriteIndex").Real(), -1);
  EXPECT_EQ(PropertyGet(node, "sequence").Real(), -1);
  EXPECT_EQ(PropertyGet(node, "track").Real(), -1);
  EXPECT_EQ(PropertyGet(node, "parent").Real(), -1);
  EXPECT_EQ(SetErr(node, "spriteIndex", N(1)), "Unable to set property");
  EXPECT_EQ(Obj(PropertyGet(si, "activeTracks", 0)), node);
}

TEST_F(SequenceProperties, NodeTextPropertiesOnlyOnTextTracks) {
  CSequence* s = g_SequenceManager.NewSequence();
  auto* graphic = new CSequenceBaseTrack(kTrackGraphic);
  auto* text = new CSequenceBaseTrack(kTrackText);
  s->AddTrackFront(graphic);
  s->AddTrackFront(text);
  CSequenceInstance* si = g_SequenceManager.NewSequenceInstance();
  auto* g = new TrackEvalNode();
  auto* t = new TrackEvalNode();
  g->track = graphic;
  t->track = text;
  g->next = t;
  si->activeTracks = g;
  // Only the head of the chain is handed to the instance; t is reached through g's next link.
  ObjectGC_Barrier(si, g);
  EXPECT_EQ(Numbers(PropertyGet(g, "coreColor")), (std::vector<double>{0, 0, 0, 0}));
  // On a node whose track is not a text track, writes to text properties are dropped silently: no
  // error, no effects block and no bit in scriptMask. Reads give fixed defaults, four zeros for a
  // colour and -1 for the frame size.
  PropertySet(g, "coreColor", A({N(1), N(1), N(1), N(1)}));
  PropertySet(g, "frameSizeX", N(30));
  EXPECT_EQ(g->textEffects, nullptr);
  EXPECT_EQ(g->scriptMask, 0u);
  EXPECT_EQ(PropertyGet(g, "frameSizeX").Real(), -1);
  // The effects block is made by the first text property written, and the fields not named in that
  // write start from defaults, such as glowStart at 0.
  PropertySet(t, "glowEnd", N(12));
  ASSERT_NE(t->textEffects, nullptr);
  EXPECT_EQ(t->textEffects->glowStart, 0);
  EXPECT_EQ(PropertyGet(t, "glowEnd").Real(), 12);
  // The top byte 0x40 is dropped and the other three change places: 0x10, 0x20, 0x30 are red,
  // green and blue as written, and red ends up in the low byte, 0x302010.
  PropertySet(t, "outlineColour", N(static_cast<double>(0x40102030u)));
  EXPECT_EQ(t->textEffects->outlineColour, 0x302010u);
  // Index 0 is alpha, so red is index 1. The write of 1 scales to 255 in the low byte, and the
  // mask leaves the other two bytes out of the comparison.
  PropertySet(t, "outlineColor", N(1), 1);  // red, by index
  EXPECT_EQ(t->textEffects->outlineColour & 0xFFu, 255u);
  PropertySet(t, "glowEnabled", N(1));
  EXPECT_EQ(PropertyGet(t, "glowEnabled").Real(), 1);
  PropertySet(t, "paragraphSpacing", N(3));
  // Only this bit is compared, because the text properties set earlier may have left bits of their
  // own in the same mask.
  EXPECT_EQ(t->scriptMask & ParamBit(kParamParagraphSpacing), ParamBit(kParamParagraphSpacing));
}

}  // namespace
