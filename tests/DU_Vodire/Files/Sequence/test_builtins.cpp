// The animation-curve built-ins and the script-visible properties of curves,
// channels, points, sequences and tracks.
#include "tests/DU_Vodire/Files/Sequence/sequence_fixture.h"

namespace {

using namespace seqtest;

// Curves are built here through the built-ins and property setters alone, so the tests use the
// same route as a script. Err returns the text of the error a built-in raises, for comparison with
// the expected message.
class CurveBuiltins : public SequenceTest {
 protected:
  std::string Err(const char* name, std::vector<Val> args) {
    return ErrorOf([&] { Run(name, std::move(args)); });
  }
  // A curve made by script: one channel "c" of type `type` through the given points.
  Val ScriptCurve(int32_t type, std::vector<std::pair<double, double>> points) {
    // Works from the outside in: curve and channel are made first, then the points are filled and
    // gathered, the array goes into the channel and the channel into the curve. Points keep the
    // order in which they are given.
    Val curve = Run("animcurve_create", {});
    Val channel = Run("animcurve_channel_new", {});
    PropertySet(Obj(channel), "name", S("c"));
    PropertySet(Obj(channel), "type", N(type));
    std::vector<Val> pts;
    for (auto [x, v] : points) {
      Val p = Run("animcurve_point_new", {});
      PropertySet(Obj(p), "posx", N(x));
      PropertySet(Obj(p), "value", N(v));
      pts.push_back(p);
    }
    Val list = A({});
    // The value from A({}) already holds an array, which is released before a new one, sized to
    // the number of points, takes its place.
    RValue_Free(&list.v);
    RefCountedArray* a = Array_NewWithLength(static_cast<int32_t>(pts.size()));
    for (size_t i = 0; i < pts.size(); ++i) RValue_Copy(&a->items[i], &pts[i].v);
    RValue_SetArray(&list.v, a);
    PropertySet(Obj(channel), "points", list);
    PropertySet(Obj(curve), "channels", A({channel}));
    return curve;
  }
};

TEST_F(CurveBuiltins, ScriptsMakeFindAndEvaluateCurves) {
  Val curve = ScriptCurve(0, {{0, 0}, {1, 10}});
  auto* c = static_cast<CAnimCurve*>(Obj(curve));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_objectKind, OBJECT_KIND_ANIMCURVE);
  EXPECT_STREQ(c->m_className, "AnimationCurve");
  EXPECT_EQ(Run("animcurve_exists", {curve}).Real(), 1);
  EXPECT_EQ(Run("animcurve_exists", {N(c->index)}).Real(), 1);
  EXPECT_EQ(Obj(Run("animcurve_get", {N(c->index)})), c);
  // Looks the channel up once by curve object and channel name, once by curve number and channel
  // number. Both must give the very same object, not an equal copy.
  Val byName = Run("animcurve_get_channel", {curve, S("c")});
  Val byIndex = Run("animcurve_get_channel", {N(c->index), N(0)});
  ASSERT_NE(Obj(byName), nullptr);
  EXPECT_EQ(Obj(byName), Obj(byIndex));
  EXPECT_EQ(Run("animcurve_get_channel", {curve, S("none")}).Real(), -1);
  // Asset references of the curve work where numbers do.
  const Val ref = K(codetest::Ref(0x0100000Au, c->index));
  EXPECT_EQ(Obj(Run("animcurve_get", {ref})), c);
  EXPECT_EQ(Obj(Run("animcurve_get_channel", {ref, N(0)})), Obj(byName));
  EXPECT_EQ(Run("animcurve_exists", {ref}).Real(), 1);
  EXPECT_EQ(Run("animcurve_get_channel_index", {curve, S("c")}).Real(), 0);
  EXPECT_EQ(Run("animcurve_get_channel_index", {curve, S("none")}).Real(), -1);
  // Type 0 is linear: from (0, 0) to (1, 10), a quarter of the way gives 2.5.
  EXPECT_DOUBLE_EQ(Run("animcurve_channel_evaluate", {byName, N(0.25)}).Real(), 2.5);
  // Changing a point's value through its property reshapes the channel.
  Val point = PropertyGet(Obj(byName), "points", 1);
  // No MarkChanged is called here, so the property setter has to stamp the point itself. With
  // stale samples the answer below would still be 2.5; rebuilt ones give 0.25 x 20 = 5.
  PropertySet(Obj(point), "value", N(20));
  EXPECT_DOUBLE_EQ(Run("animcurve_channel_evaluate", {byName, N(0.25)}).Real(), 5);

  // A script struct holds the channel.
  ZRObjectBase* holder = codetest::NewStruct();
  // The struct is registered as a global object so that it survives the collection below, and
  // through its member the channel does too.
  GC_AddGlobalObject(holder);
  ZRObjectBase::AddObject(holder, "channel", Obj(byName), MEMBER_WRITABLE);
  Run("animcurve_destroy", {curve});
  EXPECT_EQ(Run("animcurve_exists", {curve}).Real(), 0);
  // A negative id is simply a curve that does not exist: the answer is 0, with no error raised.
  EXPECT_EQ(Run("animcurve_exists", {N(-5)}).Real(), 0);
  // From here on only the channel may be used, since curve and c can point at a freed object.
  GC_CollectAll();
  // The curve goes; the channel lives on while the script holds it.
  EXPECT_EQ(g_AnimCurveManager.count, 0);
  EXPECT_TRUE(Alive(Obj(byName)));
}

TEST_F(CurveBuiltins, BadArgumentsRaiseTheirErrors) {
  Val curve = ScriptCurve(0, {{0, 0}});
  Val channel = Run("animcurve_get_channel", {curve, N(0)});
  // A negative channel number raises an error, whereas a channel name that is not found quietly
  // answers -1.
  EXPECT_EQ(Err("animcurve_get_channel", {curve, N(-1)}), "animcurve_get_channel() - specified channel index out of range");
  // A channel is a valid object of the wrong kind, so this shows that the kind is checked and not
  // merely that an object was passed.
  EXPECT_EQ(Err("animcurve_get_channel", {channel, N(0)}),
            "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
  // Beyond the table: -1 without an error here, the invalid-reference error there.
  EXPECT_EQ(Run("animcurve_get_channel", {N(50), N(0)}).Real(), -1);
  EXPECT_NE(Err("animcurve_get", {N(50)}).find("invalid reference to (animcurve) - requested 50"), std::string::npos);
  EXPECT_EQ(Err("animcurve_get", {}), "animcurve_get() - requires a curve ID");
  EXPECT_EQ(Err("animcurve_channel_evaluate", {curve, N(0)}),
            "animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
  EXPECT_EQ(Err("animcurve_channel_evaluate", {channel}), "animcurvechannel_evaluate() - wrong number of arguments");
  EXPECT_EQ(Err("animcurve_get_channel_index", {curve, N(0)}),
            "animcurve_get_channel_index() - second parameter must be channel name");
  EXPECT_EQ(Err("animcurve_destroy", {}), "animcurve_destroy() - requires a curve ID or object");
  EXPECT_EQ(Err("animcurve_exists", {}), "animcurve_exists() - requires an animcurve ID or struct");
  // Script-made curves can be destroyed, so the flag is set by hand to reach the refusal. The
  // curve therefore keeps slot 0, on which the slot numbers below depend.
  static_cast<CAnimCurve*>(Obj(curve))->fromGameData = true;
  EXPECT_EQ(Err("animcurve_destroy", {curve}), "animcurve_destroy() - can't delete a curve created in the IDE");
  // A curve in the last slot of a table with a freed slot below it is still in reach.
  Val second = ScriptCurve(0, {{0, 1}});
  Val third = ScriptCurve(0, {{0, 2}});
  // Slots 0, 1 and 2 are taken; freeing slot 1 leaves two curves while the last one still has id
  // 2. A range check against the count would wrongly reject that id, so the check has to use the
  // table's length.
  Run("animcurve_destroy", {second});
  EXPECT_EQ(Obj(Run("animcurve_get", {N(2)})), Obj(third));
}

TEST_F(CurveBuiltins, ArrayPropertiesAreReadByIndexAndWrittenWhole) {
  Val curve = ScriptCurve(0, {{0, 0}, {1, 1}});
  Val channel = Run("animcurve_get_channel", {curve, N(0)});
  ZRObjectBase* c = Obj(curve);
  EXPECT_EQ(Length(PropertyGet(c, "channels")), 1);
  // Reading past the end raises an error that names both the index and the size.
  EXPECT_EQ(ErrorOf([&] { PropertyGet(c, "channels", 5); }), "Trying to access entry 5 in an array with 1 elements");
  EXPECT_EQ(ErrorOf([&] { PropertySet(c, "channels", A({channel}), 0); }),
            "Can't currently set an individual element of the channels property");
  // Entry 0 is a proper channel and entry 1 is not; the message names the offending position,
  // counted from 0.
  EXPECT_EQ(ErrorOf([&] { PropertySet(c, "channels", A({channel, N(3)})); }),
            "Entry 1 in array passed to channels property is not an animation curve channel");
  EXPECT_EQ(Length(PropertyGet(c, "channels")), 1);  // unchanged
  EXPECT_EQ(ErrorOf([&] { PropertyGet(c, "name", 0); }), "trying to index a property which is not an array");
  PropertySet(c, "channels", N(4));  // not an array: ignored
  EXPECT_EQ(Length(PropertyGet(c, "channels")), 1);
  EXPECT_EQ(PropertyGet(c, "name").Text(), "");

  // Writing type or iterations empties the samples; the next evaluation rebuilds them.
  auto* ch = static_cast<CAnimCurveChannel*>(Obj(channel));
  // Fills the samples first, so that finding them empty after the write is the work of the setter.
  ch->Evaluate(0.5f);
  EXPECT_FALSE(ch->samples.empty());
  PropertySet(ch, "type", N(2));
  EXPECT_TRUE(ch->samples.empty());
  // The default handles are flat and the curve from (0, 0) to (1, 1) is symmetric about its
  // middle, so bezier also gives 0.5 at 0.5. The 33 samples are 2 x 16 for the one segment plus
  // the last point.
  EXPECT_NEAR(ch->Evaluate(0.5f), 0.5f, 1e-5);
  EXPECT_EQ(ch->samples.size(), 33u);
}

TEST_F(CurveBuiltins, SequencePropertiesCheckTheirValues) {
  CSequence* s = g_SequenceManager.NewSequence();
  // The fraction is cut off, not rounded: rounding 2.7 would give 3, which is out of bounds.
  PropertySet(s, "loopmode", N(2.7));
  EXPECT_EQ(s->loopmode, 2);
  // Out-of-bounds loop modes are refused and the old value stays, unlike length and volume below,
  // where a negative value is stored as 0.
  PropertySet(s, "loopmode", N(3));
  PropertySet(s, "loopmode", N(-1));
  EXPECT_EQ(s->loopmode, 2);
  EXPECT_NE(Console().find("Trying to set loopmode property of sequence to out-of-bounds value 3.000000"),
            std::string::npos);
  PropertySet(s, "length", N(-5));
  EXPECT_EQ(s->length, 0);
  PropertySet(s, "volume", N(-1));
  EXPECT_EQ(s->volume, 0);
  // Speed has no lower limit at 0: the negative value is kept as written.
  PropertySet(s, "playbackSpeed", N(-30));
  EXPECT_EQ(s->playbackSpeed, -30);
  PropertySet(s, "name", S("intro"));
  EXPECT_EQ(PropertyGet(s, "name").Text(), "intro");
  EXPECT_EQ(ErrorOf([&] { PropertyGet(s, "messageEventKeyframes", 0); }),
            "trying to index a property which is not an array");

  auto* a = new CSequenceBaseTrack(kTrackGroup);
  auto* b = new CSequenceBaseTrack(kTrackReal);
  auto* c = new CSequenceBaseTrack(kTrackBool);
  // Adding at the front turns the order round: a, b, c in the array become c, b, a in the list.
  PropertySet(s, "tracks", A({O(a), O(b), O(c)}));
  Val back = PropertyGet(s, "tracks");
  ASSERT_EQ(Length(back), 3);
  EXPECT_EQ(back.v.pRefArray->items[0].pObj, c);  // each was put at the front
  EXPECT_EQ(back.v.pRefArray->items[2].pObj, a);
  EXPECT_EQ(ErrorOf([&] { PropertyGet(s, "tracks", 3); }), "trying to access index 3 from an array with 3 elements");
  EXPECT_EQ(ErrorOf([&] { PropertySet(s, "tracks", A({O(a)}), 0); }),
            "Can't currently set an individual element of the tracks property");
  // A track another list holds, or one named twice, is refused.
  CSequence* other = g_SequenceManager.NewSequence();
  // Track a still stands in the list of s, and a track can be in one list at a time.
  EXPECT_EQ(ErrorOf([&] { PropertySet(other, "tracks", A({O(a)})); }),
            "Entry 0 in array passed to tracks property is already in a track list");
  auto* d = new CSequenceBaseTrack(kTrackGroup);
  // Track d is in no list beforehand, so entry 0 passes; the clash comes from its second mention,
  // hence entry 1 in the message.
  EXPECT_EQ(ErrorOf([&] { PropertySet(other, "tracks", A({O(d), O(d)})); }),
            "Entry 1 in array passed to tracks property is already in a track list");
  PropertySet(s, "tracks", N(1));  // not an array: nothing happens
  EXPECT_EQ(s->TrackCount(), 3);
  // An empty array is a real value and clears the list, whereas the number above was ignored.
  // Clearing also unlinks the tracks, which is why the other sequence can take a afterwards.
  PropertySet(s, "tracks", A({}));
  EXPECT_EQ(s->TrackCount(), 0);
  PropertySet(other, "tracks", A({O(a)}));  // free again
  EXPECT_EQ(other->tracks, a);

  // Track names set their subType; the class names follow the track type.
  PropertySet(b, "name", S("Image_Angle"));
  EXPECT_EQ(b->subType, 8);
  EXPECT_STREQ(b->m_className, "SequenceRealTrack");
  EXPECT_STREQ(a->m_className, "SequenceTrack");
  EXPECT_STREQ((new CSequenceBaseTrack(kTrackAudioEffect))->m_className, "SequenceAudioEffectTrack");
  // Visible and enabled are separate states: hiding a track leaves it enabled.
  PropertySet(a, "visible", N(0));
  EXPECT_FALSE(a->IsVisible());
  EXPECT_TRUE(a->IsEnabled());
  EXPECT_EQ(PropertyGet(a, "visible").Real(), 0);
}

}  // namespace
