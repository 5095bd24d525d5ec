// The sequence built-ins: assets made, found and destroyed, building blocks,
// the objects of a sequence, and the layer_sequence_* members steering the
// elements of the running room.
#include "DU_Vodire/Files/Variable/Array.h"
#include "tests/DU_Vodire/Files/Sequence/playback_fixture.h"
#include "tests/common/script_errors.h"

namespace {

using namespace playtest;
using corelibtest::A;
using corelibtest::N;
using corelibtest::S;
using corelibtest::U;
using corelibtest::Val;

// Built-ins are called by name with Val arguments, as a script would call them, while the tests
// also hold the C++ objects behind the results. One test can thus act through script and check the
// engine's own fields, or the reverse.
class SequenceBuiltins : public Playback {
 protected:
  // Yields the error text that the built-in raises. ErrorOf's callback hands back a bare RValue,
  // so the value is copied out of the Val before that local goes out of scope.
  std::string Err(const char* name, std::vector<Val> args) {
    return test_common::ErrorOf([&] {
      const Val v = Run(name, std::move(args));
      RValue r;
      RValue_Copy(&r, &v.v);
      return r;
    });
  }
  // Looks at the kind before it reads the pointer, so a number such as -1 comes back as nullptr
  // and not as a bogus address.
  static ZRObjectBase* Struct(const Val& v) { return RValue_Kind(v.v) == VALUE_OBJECT ? v.v.pObj : nullptr; }
  static Val O(ZRObjectBase* o) { return corelibtest::K(codetest::Object(o)); }
};

TEST_F(SequenceBuiltins, AssetsAreMadeFoundAndDestroyed) {
  Load({Seq("fromData", 1, 10)});
  EmptyRoom();
  Val made = Run("sequence_create", {});
  auto* s = static_cast<CSequence*>(Struct(made));
  ASSERT_NE(s, nullptr);
  // The loaded sequence holds slot 0, so the new one lands in slot 1.
  EXPECT_EQ(s->index, 1);
  s->name = "made";
  EXPECT_EQ(Struct(Run("sequence_get", {S("made")})), s);
  EXPECT_EQ(Struct(Run("sequence_get", {N(0)})), g_SequenceManager.GetSequence(0));
  // A sequence can be given by its struct or by its index; 40 lies past the last slot and is
  // answered with 0, not with an error.
  EXPECT_EQ(Num("sequence_exists", {made}), 1);
  EXPECT_EQ(Num("sequence_exists", {N(1)}), 1);
  EXPECT_EQ(Num("sequence_exists", {N(40)}), 0);
  // Each row must match the whole message. Index 0 is refused because it came with the game data,
  // while 5 is out of range: two slots are in use by now, hence max is 2.
  struct Case {
    const char* name;
    std::vector<Val> args;
    const char* error;
  } cases[] = {
      {"sequence_destroy", {}, "sequence_destroy() - requires a sequence ID or object"},
      {"sequence_destroy", {S("nothing")}, "sequence_destroy() - specified sequence not valid"},
      {"sequence_destroy", {N(0)}, "sequence_destroy() - can't delete a sequence created in the IDE"},
      {"sequence_destroy", {N(5)}, "sequence_destroy argument 1 invalid reference to (sequence) - requested 5 max is 2"},
      {"sequence_get", {S("nothing")}, "sequence_get() - specified sequence not valid"},
      {"sequence_exists", {}, "sequence_exists() - requires a sequence ID or struct"},
      {"sequence_track_new", {N(12)}, "Unsupported track type"},
      {"sequence_keyframe_new", {N(8)}, "Unsupported keyframe type"},
      {"sequence_keyframedata_new", {N(19)}, "Unsupported keyframe type"},
      {"sequence_track_new", {}, "sequencetrack_new() - requires a type parameter"},
      {"sequence_instance_override_object", {N(1), N(2), N(3)},
       "sequence_instance_override_object() - specified sequence instance is not valid"},
      {"sequence_get_objects", {}, "sequence_get_objects() - wrong number of arguments"},
  };
  for (Case& c : cases) EXPECT_EQ(Err(c.name, c.args), c.error) << c.name;
  Run("sequence_destroy", {made});
  EXPECT_EQ(g_SequenceManager.GetSequence(1), nullptr);
  EXPECT_EQ(Num("sequence_get_objects", {S("nothing")}), -1);
}

TEST_F(SequenceBuiltins, ScriptsBuildASequenceThatPlays) {
  Obj(0, "oActor");
  EmptyRoom();
  Val seq = Run("sequence_create", {});
  auto* s = static_cast<CSequence*>(Struct(seq));
  s->length = 30;
  s->loopmode = 1;
  s->playbackSpeed = 1;
  s->playbackSpeedType = 1;
  // The parts are made loose and joined from the inside out: key data into the keyframe's
  // channels, keyframe into the track, track into the sequence. Each join stores an array, even
  // for a single part.
  Val track = Run("sequence_track_new", {N(kTrackInstance)});
  Val kf = Run("sequence_keyframe_new", {N(kTrackInstance)});
  Val key = Run("sequence_keyframedata_new", {N(kTrackInstance)});
  EXPECT_EQ(Struct(key)->m_className, std::string("SequenceInstanceKeyframeData"));
  corelibtest::PropertySet(Struct(key), "objectIndex", N(0));
  corelibtest::PropertySet(Struct(key), "channel", N(0));
  // Thirty frames cover the sequence's whole length, so the head stays inside this keyframe while
  // it plays.
  corelibtest::PropertySet(Struct(kf), "length", N(30));
  corelibtest::PropertySet(Struct(kf), "channels", A({key}));
  corelibtest::PropertySet(Struct(track), "keyframes", A({kf}));
  corelibtest::PropertySet(Struct(seq), "tracks", A({track}));
  Val objects = Run("sequence_get_objects", {seq});
  ASSERT_EQ(corelibtest::Length(objects), 1);
  EXPECT_EQ(static_cast<int32_t>(objects.v.pRefArray->items[0].v64), 0);
  CLayer* layer = Layer_Create(g_RunRoom, 0, "seqs");
  const double id = Num("layer_sequence_create", {N(layer->m_id), N(40), N(50), seq});
  Frames(2);
  // No track moves it: the instance is placed when the element moves.
  Run("layer_sequence_x", {N(id), N(40)});
  // One more frame lets the marked change reach the instance, which then stands at the element's
  // 40, 50.
  Frames(1);
  int32_t actors = 0;
  for (CInstance* i = g_RunRoom->m_active.m_first; i != nullptr; i = i->m_roomNext)
    if (i->m_objectIndex == 0) {
      ++actors;
      EXPECT_EQ(i->m_x, 40);
      EXPECT_EQ(i->m_y, 50);
    }
  EXPECT_EQ(actors, 1);
  // The question is put with the sequence's index; destroying the element that plays it turns the
  // answer to 0.
  EXPECT_EQ(Num("sequence_instance_exists", {N(s->index)}), 1);
  Run("layer_sequence_destroy", {N(id)});
  EXPECT_EQ(Num("sequence_instance_exists", {N(s->index)}), 0);
}

TEST_F(SequenceBuiltins, ElementBuiltinsSteerPlayback) {
  Load({Seq("sixty", 0, 60)});
  EmptyRoom();
  CLayer* layer = Layer_Create(g_RunRoom, 0, "seqs");
  EXPECT_EQ(Err("layer_sequence_create", {S("nowhere"), N(0), N(0), N(0)}),
            "layer_sequence_create() - could not find specified layer in current room");
  // Sequence names are compared with case, so SIXTY does not find sixty.
  EXPECT_EQ(Err("layer_sequence_create", {S("seqs"), N(0), N(0), S("SIXTY")}),
            "layer_sequence_create() - couldn't find specified sequence\n");
  const double id = Num("layer_sequence_create", {S("seqs"), N(10), N(20), S("sixty")});
  auto* e = static_cast<CLayerSequenceElement*>(Layer_FindElement(g_RunRoom, static_cast<int32_t>(id), nullptr));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Num("layer_sequence_exists", {N(layer->m_id), N(id)}), 1);
  EXPECT_EQ(Num("layer_sequence_exists", {N(layer->m_id), U()}), 0);
  // Missing elements: presets, and the setters' console line.
  EXPECT_EQ(Num("layer_sequence_get_headdir", {N(999)}), 1);
  EXPECT_EQ(Num("layer_sequence_get_headpos", {N(999)}), -1);
  EXPECT_EQ(Num("layer_sequence_get_x", {N(999)}), -1);
  EXPECT_EQ(Num("layer_sequence_is_paused", {N(999)}), -1);
  Run("layer_sequence_x", {N(999), N(5)});
  EXPECT_NE(Console().find("layer_sequence_x() - invalid sequence element specified"), std::string::npos);
  Run("layer_sequence_headpos", {N(999), N(5)});
  // Setters mark what they change.
  Run("layer_sequence_x", {N(id), N(30)});
  Run("layer_sequence_angle", {N(id), N(90)});
  // Equality, not a bit test: the two setters may mark these two bits and no others. The next
  // frame uses the marks up and leaves the mask at 0.
  EXPECT_EQ(e->m_changeMask, (uint64_t{1} << 14) | (uint64_t{1} << 8));
  EXPECT_EQ(Num("layer_sequence_get_x", {N(id)}), 30);
  Frames(1);
  EXPECT_EQ(e->m_changeMask, 0u);
  struct Head {
    double set, want;
  } heads[] = {{-5, 0}, {1000, 60}, {25, 25}};
  // The head is clamped to 0..length, both ends included: -5 gives 0, 1000 gives 60, 25 stays.
  for (const Head& h : heads) {
    Run("layer_sequence_headpos", {N(id), N(h.set)});
    EXPECT_EQ(Num("layer_sequence_get_headpos", {N(id)}), h.want);
  }
  EXPECT_NE(e->m_changeMask & (uint64_t{1} << 48), 0u);
  e->m_changeMask = 0;
  Run("layer_sequence_headpos", {N(id), N(25)});  // where it is already: nothing marked
  EXPECT_EQ(e->m_changeMask, 0u);
  // Only the sign of the direction is kept: 0 counts as forward and gives 1, -0.5 gives -1.
  Run("layer_sequence_headdir", {N(id), N(0)});
  EXPECT_EQ(Num("layer_sequence_get_headdir", {N(id)}), 1);
  Run("layer_sequence_headdir", {N(id), N(-0.5)});
  EXPECT_EQ(Num("layer_sequence_get_headdir", {N(id)}), -1);
  Run("layer_sequence_pause", {N(id)});
  // A second pause is no toggle; the element stays paused until play.
  Run("layer_sequence_pause", {N(id)});
  EXPECT_EQ(Num("layer_sequence_is_paused", {N(id)}), 1);
  Run("layer_sequence_play", {N(id)});
  EXPECT_EQ(Num("layer_sequence_is_paused", {N(id)}), 0);
  // Played backwards to its start it finishes; play puts it at length - 1.
  Run("layer_sequence_speedscale", {N(id), N(30)});
  // The head stands at 25 and the direction is -1, so with a speed scale of 30 two frames are
  // enough to reach the start.
  Frames(2);
  EXPECT_EQ(Num("layer_sequence_is_finished", {N(id)}), 1);
  // A play while finished rewinds; with the direction still -1 the rewind goes to the end, 60 - 1
  // = 59.
  Run("layer_sequence_play", {N(id)});
  EXPECT_EQ(Num("layer_sequence_get_headpos", {N(id)}), 59);
  EXPECT_EQ(Num("layer_sequence_is_finished", {N(id)}), 0);
  EXPECT_EQ(Num("layer_sequence_get_length", {N(id)}), 60);
  EXPECT_EQ(Num("layer_sequence_get_speedscale", {N(id)}), 30);
  EXPECT_EQ(Struct(Run("layer_sequence_get_sequence", {N(id)})), g_SequenceManager.GetSequence(0));
  CSequenceInstance* si = Inst(e);
  EXPECT_EQ(Struct(Run("layer_sequence_get_instance", {N(id)})), si);
  // The instance's elementID finds the element that plays it.
  EXPECT_EQ(corelibtest::PropertyGet(si, "elementID").Real(), id);
  // Destroy runs the destroy event before the clean-up event.
  std::vector<std::string> calls;
  // Handlers go on the sequence, not on the instance, and take effect although the element already
  // exists. They append to the local list, which has to be alive when destroy calls them.
  Bind(g_SequenceManager.GetSequence(0), "event_destroy", [&](CInstance*) { calls.push_back("destroy"); });
  Bind(g_SequenceManager.GetSequence(0), "event_clean_up", [&](CInstance*) { calls.push_back("clean"); });
  Run("layer_sequence_destroy", {N(id)});
  EXPECT_EQ(calls, (std::vector<std::string>{"destroy", "clean"}));
  EXPECT_EQ(Num("layer_sequence_exists", {N(layer->m_id), N(id)}), 0);
}

}  // namespace
