// The audio built-ins: registered in their order and reachable by name, their
// argument handling and error texts, and the defaults with audio switched off.
#include <cmath>
#include <string>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/test_corelib_util.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/Files/Sound/sound_fixture.h"

using namespace soundtest;
using corelibtest::B;
using corelibtest::N;
using corelibtest::S;
using corelibtest::Val;
using zrpack::GameDataWriter;

namespace {

// The value expected in the upper 32 bits of a sound reference. The lower 32 bits carry the asset
// index, so sound 0 reads back as 0x0100000200000000.
constexpr uint32_t kRefSound = 0x1000002u;

// Calls the built-ins by name rather than through the Audio_ functions, so that their argument
// handling is exercised too. A test that needs a running library calls StartGame first; the others
// run with the library not started.
class BuiltinTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    // Comes after the base SetUp, which prepares the code test environment, and before any Run,
    // which looks the function up by its name.
    Sound_RegisterFunctions();
  }
  Val Run(const char* name, std::vector<Val> args) { return corelibtest::CallNamed(name, std::move(args)); }
  // Gives the text of the script error the call raises. The arguments are moved into the call
  // inside the lambda, which is enough because the lambda is run for one call only.
  std::string Err(const char* name, std::vector<Val> args) {
    return ErrorOf([&] { Run(name, std::move(args)); });
  }
  // A game with one 0.5 s sound (id 0), started on the manual device.
  void StartGame() {
    // The sound chunks have to be loaded before Audio_Init, which starts the library with the
    // sounds and groups already read. The wave is 24000 frames at 48000 Hz, which is the 0.5 s
    // given as the duration.
    GameDataWriter w;
    zrpack::SoundDesc s;
    s.name = "snd";
    s.duration = 0.5f;
    zrpack::AddSoundChunks(w, {s}, {std::string("audiogroup_default")},
                           {zrpack::MakeWave(Sine(24000, 440, 0.5), kRate, 1)});
    ASSERT_TRUE(LoadImage(data, w.Build())) << data.LastError();
    Audio_Init();
  }
  Val U() { return Val(); }
  // A member rather than a local of StartGame, so the loaded data outlives the test body and is
  // destroyed only after TearDown has shut the library down.
  GameData data;
};

TEST_F(BuiltinTest, TheFamilyIsRegisteredInItsOrder) {
  // Written out here rather than taken from the family's table, so a name that is
  // dropped, renamed or moved in the table shows up.
  const char* const expected[] = {
      "audio_listener_position", "audio_listener_velocity", "audio_listener_orientation",
      "audio_emitter_create", "audio_emitter_free", "audio_emitter_exists", "audio_emitter_get_x",
      "audio_emitter_get_y", "audio_emitter_get_z", "audio_emitter_position", "audio_emitter_get_vx",
      "audio_emitter_get_vy", "audio_emitter_get_vz", "audio_emitter_velocity", "audio_emitter_falloff",
      "audio_emitter_get_gain", "audio_emitter_gain", "audio_emitter_get_pitch", "audio_emitter_pitch",
      "audio_emitter_get_listener_mask", "audio_emitter_set_listener_mask", "audio_emitter_get_bus",
      "audio_emitter_bus", "audio_system", "audio_play_sound", "audio_play_sound_on", "audio_play_sound_at",
      "audio_play_sound_ext", "audio_falloff_set_model", "audio_stop_sound", "audio_pause_sound",
      "audio_resume_sound", "audio_pause_all", "audio_resume_all", "audio_is_playing", "audio_is_paused",
      "audio_exists", "audio_system_is_available", "audio_system_is_initialised", "audio_sound_is_playable",
      "audio_master_gain", "audio_get_type", "audio_channel_num", "audio_play_music", "audio_stop_music",
      "audio_pause_music", "audio_resume_music", "audio_music_is_playing", "audio_music_gain",
      "audio_sound_gain", "audio_sound_pitch", "audio_stop_all", "audio_sound_length",
      "audio_listener_set_position", "audio_listener_set_velocity", "audio_listener_set_orientation",
      "audio_listener_get_data", "audio_set_master_gain", "audio_get_master_gain", "audio_sound_get_gain",
      "audio_sound_get_pitch", "audio_get_name", "audio_sound_get_asset", "audio_sound_set_track_position",
      "audio_sound_get_track_position", "audio_sound_loop", "audio_sound_get_loop", "audio_sound_loop_start",
      "audio_sound_get_loop_start", "audio_sound_loop_end", "audio_sound_get_loop_end", "audio_group_load",
      "audio_group_unload", "audio_group_is_loaded", "audio_group_load_progress", "audio_group_name",
      "audio_group_stop_all", "audio_group_set_gain", "audio_group_get_gain", "audio_group_get_assets",
      "audio_sound_get_audio_group", "audio_create_buffer_sound", "audio_free_buffer_sound",
      "audio_create_play_queue", "audio_free_play_queue", "audio_queue_sound", "audio_start_recording",
      "audio_stop_recording", "audio_get_recorder_count", "audio_get_recorder_info",
      "audio_sound_get_listener_mask", "audio_sound_set_listener_mask", "audio_get_listener_mask",
      "audio_set_listener_mask", "audio_get_listener_info", "audio_get_listener_count",
      "audio_create_sync_group", "audio_destroy_sync_group", "audio_play_in_sync_group",
      "audio_start_sync_group", "audio_pause_sync_group", "audio_resume_sync_group", "audio_stop_sync_group",
      "audio_sync_group_get_track_pos", "audio_sync_group_debug", "audio_sync_group_is_playing",
      "audio_sync_group_is_paused", "audio_create_stream", "audio_destroy_stream", "audio_bus_create",
      "audio_effect_create", "audio_bus_get_emitters", "audio_bus_clear_emitters", "audio_debug",
      "audio_throw_on_error", "lin_to_db", "db_to_lin"
  };
  // The count is taken from the array, and the static_assert stops an accidental edit of the list
  // at compile time. Checking the family's own count before the loop keeps each row index inside
  // both tables.
  constexpr int32_t kCount = static_cast<int32_t>(sizeof expected / sizeof expected[0]);
  static_assert(kCount == 117);
  ASSERT_EQ(Sound_FunctionCount(), kCount);
  // Ids have to rise from row to row but need not be adjacent, so other functions may be
  // registered before the family. Starting at -1 lets a first id of 0 pass.
  int32_t previous = -1;
  for (int32_t i = 0; i < kCount; ++i) {
    EXPECT_STREQ(Sound_FunctionName(i), expected[i]) << "row " << i;
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(expected[i], &id)) << expected[i];
    EXPECT_GT(id, previous) << expected[i];
    previous = id;
  }
}

// Each refused call breaks one rule: too few arguments, a number where a struct is needed, or
// undefined in place of the sound. The texts are compared whole, because scripts can see them.
TEST_F(BuiltinTest, PlayFormsCheckTheirArguments) {
  StartGame();
  EXPECT_EQ(Err("audio_play_sound", {N(0), N(0)}), "audio_play_sound requires at least 3 arguments");
  EXPECT_EQ(Err("audio_play_sound_on", {N(0), N(0), B(false)}), "audio_play_sound_on requires at least 4 arguments");
  EXPECT_EQ(Err("audio_play_sound_at", {N(0), N(0), N(0), N(0), N(0), N(0), N(0), B(false)}),
            "audio_play_sound_at requires at least 9 arguments");
  EXPECT_EQ(Err("audio_play_sound_ext", {N(5)}), "Error: audio_play_sound_ext -> argument must be a struct");
  EXPECT_EQ(Err("audio_play_sound", {U(), N(0), B(false)}),
            "audio_play_sound argument 1 incorrect type (undefined) expecting a sound");
  EXPECT_EQ(Err("audio_effect_create", {}), "audio_effect_create requires at least 1 argument");
  // Undefined is no error for this query: it answers 0, while the play call above raises one for
  // the same value. Sound 0 is the one StartGame loads.
  EXPECT_EQ(Run("audio_exists", {U()}).Real(), 0.0);
  EXPECT_EQ(Run("audio_exists", {N(0)}).Real(), 1.0);
}

// Each row plays sound 0 with some optional arguments and reads gain, pitch and listener mask back
// from the playing sound. In {0.25, -5, 2, 6} the first value is the gain, the third the pitch and
// the fourth the mask; the second shows in none of the three queries. A gain of -1 is raised to 0.
TEST_F(BuiltinTest, OptionalPlayArgumentsAndTheirClamping) {
  StartGame();
  struct Case {
    std::vector<double> extra;  // after sound, priority, loop; NaN stands for undefined
    double gain, pitch;
    uint32_t mask;
  } cases[] = {
      {{}, 1.0, 1.0, 1},
      {{0.5}, 0.5, 1.0, 1},
      {{NAN, 2}, 1.0, 1.0, 1},
      {{-1}, 0.0, 1.0, 1},
      {{0.25, -5, 2, 6}, 0.25, 2.0, 6},
      {{0.25, 0, 2, 6, 9}, 1.0, 1.0, 1},  // eight arguments: every optional one ignored
  };
  for (const Case& c : cases) {
    std::vector<Val> args = {N(0), N(10), B(false)};
    // A table of doubles cannot hold undefined, so NaN marks the place. It becomes a real
    // undefined argument here, and the row with it expects the default gain of 1.
    for (double v : c.extra) args.push_back(std::isnan(v) ? U() : N(v));
    const int32_t id = int32_t(Run("audio_play_sound", args).Real());
    // Playing sounds have handles from 400000 up, apart from the small asset indexes, and a
    // refused play gives -1. The queries below need a live handle, so the test stops here
    // otherwise.
    ASSERT_GE(id, 400000);
    EXPECT_FLOAT_EQ(float(Run("audio_sound_get_gain", {N(id)}).Real()), float(c.gain));
    EXPECT_FLOAT_EQ(float(Run("audio_sound_get_pitch", {N(id)}).Real()), float(c.pitch));
    EXPECT_EQ(Run("audio_sound_get_listener_mask", {N(id)}).Real(), c.mask);
    Val asset = Run("audio_sound_get_asset", {N(id)});
    // The asset comes back as a typed reference and not as a plain number, so both its kind and
    // its full 64 bits are checked.
    EXPECT_EQ(RValue_Kind(asset.v), uint32_t(VALUE_REF));
    EXPECT_EQ(uint64_t(asset.v.v64), uint64_t(kRefSound) << 32);
    // Stopped before the next row so that the voices of earlier rows do not pile up.
    Run("audio_stop_sound", {N(id)});
  }
  // An emitter's listener mask goes with the sound played on it.
  const int32_t em = int32_t(Run("audio_emitter_create", {}).Real());
  Run("audio_emitter_set_listener_mask", {N(em), N(6)});
  // With four arguments no mask is given, so the sound takes the emitter's 6. In the call with
  // eight arguments further down, the last one is a mask of 1 and wins over the emitter's.
  int32_t id = int32_t(Run("audio_play_sound_on", {N(em), N(0), B(false), N(0)}).Real());
  EXPECT_EQ(Run("audio_sound_get_listener_mask", {N(id)}).Real(), 6.0);
  id = int32_t(Run("audio_play_sound_on", {N(em), N(0), B(false), N(0), N(1), N(0), N(1), N(1)}).Real());
  EXPECT_EQ(Run("audio_sound_get_listener_mask", {N(id)}).Real(), 1.0);
  // The setter is given only the gain, while the getter takes an argument of its own; asked with
  // 0, it must see the value just set.
  Run("audio_master_gain", {N(0.5)});
  EXPECT_DOUBLE_EQ(Run("audio_get_master_gain", {N(0)}).Real(), 0.5);
  EXPECT_EQ(Run("audio_get_name", {N(0)}).Text(), "snd");
  // An index with no sound behind it gives a fixed text and raises no error.
  EXPECT_EQ(Run("audio_get_name", {N(77)}).Text(), "<undefined>");
  EXPECT_DOUBLE_EQ(Run("audio_sound_length", {N(0)}).Real(), 0.5);
  EXPECT_EQ(Run("audio_group_name", {N(0)}).Text(), "audiogroup_default");
  Val assets = Run("audio_group_get_assets", {N(0)});
  ASSERT_EQ(corelibtest::Length(assets), 1);
}

// audio_play_sound_ext reads its struct as scripts do: members inherited along
// the prototype chain count, a missing one keeps the default.
TEST_F(BuiltinTest, PlaySoundExtReadsMembersAlongThePrototypeChain) {
  StartGame();
  // Three objects are chained: params, then middle, then base. The pitch is two steps away and the
  // gain one step, so a lookup that stopped at the first prototype would miss the pitch.
  ZRObjectBase* base = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  ZRObjectBase::AddReal(base, "pitch", 2.0, MEMBER_ENUMERABLE | MEMBER_WRITABLE);
  ZRObjectBase* middle = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  middle->SetPrototype(base);
  ZRObjectBase::AddReal(middle, "gain", 0.25, MEMBER_ENUMERABLE | MEMBER_WRITABLE);
  ZRObjectBase::AddReal(middle, "listener_mask", 3, MEMBER_ENUMERABLE | MEMBER_WRITABLE);
  ZRObjectBase* params = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  params->SetPrototype(middle);
  ZRObjectBase::AddReal(params, "sound", 0, MEMBER_ENUMERABLE | MEMBER_WRITABLE);
  // This own member hides the 3 on middle, so the mask read back has to be 5.
  ZRObjectBase::AddReal(params, "listener_mask", 5, MEMBER_ENUMERABLE | MEMBER_WRITABLE);
  RValue v;
  RValue_FromObject(&v, params);
  const int32_t id = int32_t(Run("audio_play_sound_ext", {corelibtest::K(v)}).Real());
  ASSERT_GE(id, 400000);
  EXPECT_FLOAT_EQ(float(Run("audio_sound_get_gain", {N(id)}).Real()), 0.25f);
  EXPECT_FLOAT_EQ(float(Run("audio_sound_get_pitch", {N(id)}).Real()), 2.0f);
  EXPECT_EQ(Run("audio_sound_get_listener_mask", {N(id)}).Real(), 5.0);
  // The gain sits on middle, so a false answer also relies on HasMember looking at the object's
  // own members only.
  EXPECT_FALSE(params->HasMember("gain"));  // reading did not add members
  Run("audio_stop_sound", {N(id)});
}

// No game is loaded here, as these functions need no library. The query still answers a boolean
// false, and the console keeps both lines because its text is appended to, not replaced.
TEST_F(BuiltinTest, RetiredMusicFunctionsOnlyWriteTheirLine) {
  Val r = Run("audio_music_is_playing", {});
  EXPECT_EQ(RValue_Kind(r.v), uint32_t(VALUE_BOOL));
  EXPECT_EQ(r.Real(), 0.0);
  Run("audio_play_music", {N(0), B(true)});
  EXPECT_EQ(console.text_, "audio_music_is_playing :: deprecated function\naudio_play_music :: deprecated function\n");
}

TEST_F(BuiltinTest, WithAudioSwitchedOffTheBuiltinsAnswerTheDefaults) {
  // Set with no game loaded, so the answers below are fixed defaults and come from no sound. The
  // conversions show it well: the usual formula gives about -6.02 dB for 0.5 and 1 for 0 dB, but
  // the defaults are minus infinity and 0.
  g_AudioDisabled = true;
  EXPECT_EQ(Run("audio_play_sound", {N(0), N(0), B(false)}).Real(), -1.0);
  EXPECT_EQ(Run("audio_sound_length", {N(0)}).Real(), -1.0);
  EXPECT_EQ(Run("lin_to_db", {N(0.5)}).Real(), -INFINITY);
  EXPECT_EQ(Run("db_to_lin", {N(0)}).Real(), 0.0);
  EXPECT_EQ(Run("audio_get_name", {N(0)}).Text(), "<undefined>");
  EXPECT_EQ(Run("audio_system_is_initialised", {}).Real(), 1.0);
  EXPECT_EQ(Run("audio_system", {}).Real(), 1.0);
  EXPECT_EQ(Run("audio_emitter_create", {}).Real(), -1.0);
  EXPECT_EQ(Run("audio_group_load", {N(1)}).Real(), 0.0);
  // Switched off means silent: none of the calls above may leave a warning, unlike calls made
  // before the library has started.
  EXPECT_EQ(console.text_, "");
  // The argument checks still run.
  EXPECT_EQ(Err("audio_play_sound", {N(0)}), "audio_play_sound requires at least 3 arguments");
}

TEST_F(BuiltinTest, RecordingIsRefusedInALiveWallpaper) {
  // The command line settings are global and outlive the test, so the flag is saved and put back
  // at the end. The checks between are EXPECTs, which do not leave the function on failure, so the
  // restoring line is still reached.
  const bool saved = g_CommandLine.wallpaper;
  g_CommandLine.wallpaper = true;
  EXPECT_EQ(Run("audio_get_recorder_count", {}).Real(), 0.0);
  EXPECT_EQ(Err("audio_start_recording", {N(0)}), "Error :: audio_start_recording invalid in a Live Wallpaper\n");
  EXPECT_EQ(Err("audio_stop_recording", {N(0)}), "Error :: audio_stop_recording invalid in a Live Wallpaper\n");
  g_CommandLine.wallpaper = saved;
}

}  // namespace
