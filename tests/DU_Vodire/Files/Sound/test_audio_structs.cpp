// Effect and bus structs as scripts see them: parameter defaults and clamping,
// the effect slots of a bus and the library effects made for them, routing
// emitters with bus structs, and what the mix then sounds like.
#include <cmath>
#include <string>

#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/test_corelib_util.h"
#include "DU_Vodire/Files/Sound/Audio_Structs.h"
#include "DU_Vodire/Files/Sound/sound_fixture.h"
#include "DU_Vodire/Files/Function/Function_Sound.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"

using namespace soundtest;
using corelibtest::K;
using corelibtest::N;
using corelibtest::PropertyGet;
using corelibtest::PropertySet;
using corelibtest::U;
using corelibtest::Val;
using zrpack::GameDataWriter;

namespace {

// Drives the audio structs as a script would: built-ins are called by name through Run, and
// members are read and written through the property helpers. The outcome is then checked on the
// engine side, in an effect's parameter array, in the library handles or in rendered samples. Each
// test starts from a freshly loaded image holding one 440 Hz sound, with audio started after the
// load. Handles() ties the two sides together: an effect struct gains one library handle for each
// bus slot it is put in and loses it when that slot is emptied. The last test also replaces the
// collector state and resets it at its end.
class StructTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    Sound_RegisterFunctions();
    GameDataWriter w;
    zrpack::SoundDesc s;
    s.name = "snd";
    s.duration = 1.0f;
    zrpack::AddSoundChunks(w, {s}, {std::string("audiogroup_default")},
                           {zrpack::MakeWave(Sine(48000, 440, 0.5), kRate, 1)});
    ASSERT_TRUE(LoadImage(data, w.Build())) << data.LastError();
    Audio_Init();
  }
  Val Run(const char* name, std::vector<Val> args) { return corelibtest::CallNamed(name, std::move(args)); }
  // Gives null for a value that is not an object, so the union's pointer is not read when another
  // member is the live one.
  static ZRObjectBase* Obj(const Val& v) { return RValue_Kind(v.v) == VALUE_OBJECT ? v.v.pObj : nullptr; }
  static double Real(ZRObjectBase* o, const char* name) { return PropertyGet(o, name).Real(); }
  // Returns a plain pointer, null when the built-in gave back no effect struct. The extra values
  // follow the type number in the argument list.
  AudioEffectStruct* Effect(double type, std::vector<Val> more = {}) {
    std::vector<Val> args = {N(type)};
    for (Val& v : more) args.push_back(v);
    Val r = Run("audio_effect_create", args);
    return AudioEffectStruct_Of(&r.v);
  }
  Val Struct(std::initializer_list<std::pair<const char*, Val>> members) {
    ZRObjectBase* s = ZRObjectBase::AllocPooled(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
    for (auto& [name, v] : members) ZRObjectBase::AddValue(s, name, &v.v, MEMBER_ENUMERABLE | MEMBER_WRITABLE);
    RValue r;
    RValue_FromObject(&r, s);
    return K(r);
  }
  GameData data;
};

TEST_F(StructTest, EffectsHoldTheirDefaultsAndClampEveryWrite) {
  EXPECT_EQ(Effect(12), nullptr);
  EXPECT_EQ(Effect(-1), nullptr);
  AudioEffectStruct* bc = Effect(0);
  ASSERT_NE(bc, nullptr);
  EXPECT_STREQ(bc->m_className, "BitcrusherEffect");
  EXPECT_STREQ(bc->m_prototype->m_className, "BitcrusherEffectPrototype");
  // 0.8f widened to double is about 0.8000000119, so a comparison with the double 0.8 would fail.
  EXPECT_DOUBLE_EQ(Real(bc, "mix"), double(0.8f));  // stored in single precision
  EXPECT_EQ(Real(bc, "factor"), 20.0);
  // A whole-number member drops its fraction before it is stored (2.7 gives 2), values past a
  // limit stop at it (150 gives 100), and NaN lands on the lower limit: 1 for factor, 2 for
  // resolution. The flag turns over somewhere between 0.3 and 0.7.
  struct Case {
    const char* member;
    double written, stored;
  } cases[] = {
      {"factor", 2.7, 2}, {"factor", 150, 100}, {"factor", 0.5, 1}, {"factor", NAN, 1},
      {"resolution", NAN, 2}, {"gain", -3, 0},  {"gain", 1e300, 1.7976931348623157e308},
      {"bypass", 0.3, 0}, {"bypass", 0.7, 1},
  };
  for (const Case& c : cases) {
    PropertySet(bc, c.member, N(c.written));
    // Reads the stored array directly, past any conversion the property read does. The index comes
    // from the member's first letter: b is 0, g is 1, f is 2 and the rest 3, so a new case whose
    // name shares a letter would look at the wrong parameter.
    EXPECT_EQ(bc->GetParams()[c.member[0] == 'b' ? 0 : c.member[0] == 'g' ? 1 : c.member[0] == 'f' ? 2 : 3],
              c.stored)
        << c.member << " " << c.written;
  }
  // The flag is held as 0 or 1 among the numbers but reads back as a bool.
  EXPECT_EQ(RValue_Kind(PropertyGet(bc, "bypass").v), uint32_t(VALUE_BOOL));
  // The type is an int32 and cannot be written.
  AudioEffectStruct* reverb = Effect(5);
  Val type = PropertyGet(reverb, "type");
  EXPECT_EQ(RValue_Kind(type.v), uint32_t(VALUE_INT32));
  EXPECT_EQ(type.v.v32, 5);
  EXPECT_NE(ErrorOf([&] { PropertySet(reverb, "type", N(3)); }), "");
  // Filter frequencies stop at 0.45 x the device rate.
  AudioEffectStruct* lpf = Effect(4);
  // 0.45 x 48000 is 21600, so 30000 is cut to that. NaN again goes to the lower limit, here 10.
  PropertySet(lpf, "cutoff", N(30000));
  EXPECT_DOUBLE_EQ(Real(lpf, "cutoff"), 0.45 * kRate);
  PropertySet(lpf, "cutoff", N(NAN));
  EXPECT_EQ(Real(lpf, "cutoff"), 10);
  AudioEffectStruct* peak = Effect(7);
  PropertySet(peak, "gain", N(1e-9));
  EXPECT_DOUBLE_EQ(Real(peak, "gain"), double(0.000001));
  // A parameter struct gives the starting values, inherited members included.
  Val params = Struct({{"time", N(1.5)}, {"mix", N(7)}});
  // Given members go through the same clamping as writes: time 1.5 is kept and mix 7 becomes 1.
  // Members the struct lacks, such as feedback, take their defaults.
  AudioEffectStruct* delay = Effect(1, {params});
  EXPECT_EQ(Real(delay, "time"), 1.5);
  EXPECT_EQ(Real(delay, "mix"), 1.0);
  EXPECT_DOUBLE_EQ(Real(delay, "feedback"), double(0.5f));
}

TEST_F(StructTest, EqualiserBands) {
  AudioEffectStruct* bare = Effect(10);
  ASSERT_NE(bare, nullptr);
  // Each band is an effect struct of its own, reached as a member of the equaliser.
  auto band = [&](AudioEffectStruct* eq, const char* name) {
    Val v = PropertyGet(eq, name);
    return AudioEffectStruct_Of(&v.v);
  };
  EXPECT_NEAR(Real(band(bare, "loshelf"), "gain"), 3.98, 0.01);
  EXPECT_NEAR(Real(band(bare, "eq1"), "gain"), 0.063, 0.001);
  EXPECT_NEAR(Real(band(bare, "hishelf"), "gain"), 7.94, 0.01);
  EXPECT_EQ(Real(band(bare, "locut"), "q"), 1.0);
  // The same ceiling as the low-pass filter above: 0.45 x 48000.
  EXPECT_EQ(Real(band(bare, "hicut"), "cutoff"), 21600);
  EXPECT_EQ(band(bare, "eq3")->m_type, uint32_t(AUDIO_EFFECT_PEAKEQ));
  // Once a parameter struct is given, the bands no longer start from the gains checked above. A
  // band that is missing (loshelf) or is not a struct (eq1 is the number 5) becomes neutral with
  // gain 1. A band given as a struct keeps what it names, freq 700, and fills the rest from the
  // effect's own defaults, hence gain 0.01.
  Val params = Struct({{"eq1", N(5)}, {"eq2", Struct({{"freq", N(700)}})}});
  AudioEffectStruct* eq = Effect(10, {params});
  EXPECT_EQ(Real(band(eq, "loshelf"), "gain"), 1.0);
  EXPECT_EQ(Real(band(eq, "eq1"), "freq"), 500);
  EXPECT_EQ(Real(band(eq, "eq1"), "gain"), 1.0);
  EXPECT_EQ(Real(band(eq, "eq2"), "freq"), 700);
  EXPECT_DOUBLE_EQ(Real(band(eq, "eq2"), "gain"), double(0.01f));
  // Placing the equaliser makes its effect and one per band.
  Val main;
  RValue_FromObject(&main.v, AudioBus_GetMain());
  RValue eqv;
  RValue_FromObject(&eqv, eq);
  PropertySet(AudioBus_GetMain(), "effects", K(eqv), 0);
  EXPECT_EQ(eq->Handles().size(), 1u);
  EXPECT_EQ(band(eq, "hicut")->Handles().size(), 1u);
  PropertySet(AudioBus_GetMain(), "effects", U(), 0);
  EXPECT_TRUE(eq->Handles().empty());
}

TEST_F(StructTest, BusMembersAndEffectSlots) {
  ZRObjectBase* main = AudioBus_GetMain();
  ASSERT_NE(main, nullptr);
  EXPECT_STREQ(main->m_className, "AudioBus");
  // audio_bus_main reads it through the built-in variable table.
  Variable_BuiltinFree();
  // The name is entered with no accessors, so the read below can succeed only if
  // Sound_RegisterVariables supplies the getter.
  Variable_RegisterBuiltin("audio_bus_main", nullptr, nullptr);
  Sound_RegisterVariables();
  RValue read;
  RValue_SetUndefined(&read);
  EXPECT_TRUE(Variable_GetBuiltin(nullptr, Variable_BuiltinIndex("audio_bus_main"), VARIABLE_NO_INDEX, &read));
  ASSERT_EQ(RValue_Kind(read), static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_EQ(read.pObj, main);
  RValue_Free(&read);
  Variable_BuiltinFree();
  // Handle 0 is the main bus, which is why the library calls below pass 0 for it.
  EXPECT_EQ(AudioBus_GetHandle(AudioBus_GetMain()), 0u);
  // Gain has a floor of 0 but may go above 1.
  PropertySet(main, "gain", N(-2));
  EXPECT_EQ(Real(main, "gain"), 0);
  PropertySet(main, "gain", N(5));
  EXPECT_EQ(Real(main, "gain"), 5);
  PropertySet(main, "gain", N(1));
  PropertySet(main, "bypass", N(0.7));
  EXPECT_EQ(RValue_Kind(PropertyGet(main, "bypass").v), uint32_t(VALUE_BOOL));
  EXPECT_EQ(Real(main, "bypass"), 1);
  PropertySet(main, "bypass", N(0.3));
  EXPECT_EQ(Real(main, "bypass"), 0);

  Val all = PropertyGet(main, "effects");
  ASSERT_EQ(corelibtest::Length(all), 8);
  EXPECT_EQ(ErrorOf([&] { PropertySet(main, "effects", all); }),
            "Cannot overwrite Struct.AudioBus.effects - access elements by index.");
  AudioEffectStruct* gain = Effect(2);
  RValue gv;
  RValue_FromObject(&gv, gain);
  // Valid slots are 0 to 7. Index 8 is refused on a write and 9 on a read, while -1 reads as
  // undefined without an error.
  EXPECT_EQ(ErrorOf([&] { PropertySet(main, "effects", K(gv), 8); }), "Invalid index 8 for array of size 8.");
  EXPECT_EQ(ErrorOf([&] { PropertyGet(main, "effects", 9); }), "Invalid index 9 for array of size 8.");
  EXPECT_EQ(ErrorOf([&] { PropertySet(main, "effects", N(5), 0); }),
            "Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined.");
  EXPECT_EQ(RValue_Kind(PropertyGet(main, "effects", -1).v), uint32_t(VALUE_UNDEFINED));

  // One struct in slot 0 of two buses drives two library effects.
  Val other = Run("audio_bus_create", {});
  AudioBusStruct* bus = AudioBus_Of(&other.v);
  ASSERT_NE(bus, nullptr);
  EXPECT_NE(AudioBus_GetHandle(bus), 0u);
  PropertySet(main, "effects", K(gv), 0);
  PropertySet(bus, "effects", K(gv), 0);
  ASSERT_EQ(gain->Handles().size(), 2u);
  uint32_t inMain = 0, inBus = 0;
  ZRAL_BusGetEffect(0, 0, &inMain);
  ZRAL_BusGetEffect(AudioBus_GetHandle(bus), 0, &inBus);
  // Handles are kept in the order the struct was placed: main bus first, user bus second.
  EXPECT_EQ(inMain, gain->Handles()[0]);
  EXPECT_EQ(inBus, gain->Handles()[1]);
  EXPECT_EQ(Obj(PropertyGet(main, "effects", 0)), gain);
  PropertySet(main, "effects", U(), 0);
  ASSERT_EQ(gain->Handles().size(), 1u);
  // Emptying the main slot removes that handle and the remaining one moves to position 0, so a
  // position in Handles() does not identify a bus for long.
  EXPECT_EQ(gain->Handles()[0], inBus);
  ZRAL_BusGetEffect(0, 0, &inMain);
  // The library reports an empty slot as all bits set, since 0 is not used as the marker.
  EXPECT_EQ(inMain, 0xFFFFFFFFu);
  PropertySet(bus, "effects", U(), 0);
}

// The main bus's gain effect and a user bus through the built-ins, heard in the mix.
TEST_F(StructTest, EffectsAndBusesAreHeard) {
  const int32_t em = int32_t(Run("audio_emitter_create", {}).Real());
  const int32_t id = int32_t(Run("audio_play_sound_on", {N(em), N(0), corelibtest::B(true), N(0)}).Real());
  ASSERT_GE(id, 400000);
  // The first block is dropped so that the reference level comes from a voice already running.
  Render(256);
  auto peak = [&] {
    float m = 0;
    // One period of 440 Hz is about 109 samples at 48000 Hz, so four blocks span several periods
    // and are sure to contain a crest.
    for (int i = 0; i < 4; ++i)
      for (float s : Render(256)) m = std::max(m, std::fabs(s));
    return m;
  };
  const float level = peak();
  ASSERT_GT(level, 0.1f);
  AudioEffectStruct* gain = Effect(2);  // gain 0.5
  RValue gv;
  RValue_FromObject(&gv, gain);
  PropertySet(AudioBus_GetMain(), "effects", K(gv), 3);
  // One window is rendered and discarded after every change, so the measured one holds nothing
  // from before it or from a transition.
  peak();
  EXPECT_NEAR(peak(), 0.5f * level, 0.02f * level);
  // Writing to the struct reaches the library effect already in the slot; it need not be placed
  // again.
  PropertySet(gain, "gain", N(0.25));
  peak();
  EXPECT_NEAR(peak(), 0.25f * level, 0.02f * level);
  // The gain effect is taken out first, so the factor of 2 below comes from the user bus alone.
  PropertySet(AudioBus_GetMain(), "effects", U(), 3);

  // Routed to a bus with gain 2 through the bus struct.
  Val bus = Run("audio_bus_create", {});
  PropertySet(Obj(bus), "gain", N(2));
  Run("audio_emitter_bus", {N(em), bus});
  EXPECT_EQ(Obj(Run("audio_emitter_get_bus", {N(em)})), Obj(bus));
  EXPECT_EQ(corelibtest::Numbers(Run("audio_bus_get_emitters", {bus})), std::vector<double>{double(em)});
  peak();
  EXPECT_NEAR(peak(), 2 * level, 0.02f * level);
  Run("audio_bus_clear_emitters", {bus});
  EXPECT_EQ(corelibtest::Length(Run("audio_bus_get_emitters", {bus})), 0);
  // Cleared emitters fall back to the main bus, and the level returns to its starting value.
  EXPECT_EQ(Obj(Run("audio_emitter_get_bus", {N(em)})), AudioBus_GetMain());
  peak();
  EXPECT_NEAR(peak(), level, 0.02f * level);
  Run("audio_stop_sound", {N(id)});
}

}  // namespace

namespace {

// A bus struct keeps the effect structs in its slots alive; when the bus struct
// is collected its library bus goes, and with the effect structs their effects.
TEST_F(StructTest, CollectedBusesFreeTheirLibraryBusAndEffects) {
  GC_ResetForTests();
  // Sweeping on this thread lets the checks straight after GC_CollectAll see its result.
  GC_SetThreadedSweep(false);
  GC_SetAllocGeneration(4);
  Object_CreateGlobals(0);
  GC_SetAllocGeneration(0);
  ASSERT_NE(g_GlobalStruct, nullptr);
  const int32_t slot = Variable_FindOrAddSlot("kept_bus");
  // Plain numbers, because the structs that own these handles are gone by the last checks.
  uint32_t busHandle = 0, effectHandle = 0;
  {
    // The inner scope ends the local values before the collection, leaving the global slot to hold
    // the bus.
    Val bus = Run("audio_bus_create", {});
    ASSERT_NE(AudioBus_Of(&bus.v), nullptr);
    busHandle = AudioBus_GetHandle(AudioBus_Of(&bus.v));
    AudioEffectStruct* gain = Effect(2);
    RValue gv;
    RValue_FromObject(&gv, gain);
    PropertySet(Obj(bus), "effects", K(gv), 2);
    effectHandle = gain->Handles()[0];
    GC_PushContainer(g_GlobalStruct);
    RValue_AssignValue(g_GlobalStruct->GetOrAddSlot(slot), &bus.v);
    GC_PopContainers(1);
  }
  GC_CollectAll();
  double v = 0;
  // 0 means the library still knows the handle; after the bus is dropped the same calls return 5.
  EXPECT_EQ(ZRAL_BusGetParameter(busHandle, 1, &v), 0);
  EXPECT_EQ(ZRAL_EffectSetParameter(effectHandle, 1, 0.5), 0);  // the effect struct lives on in the slot

  RValue none;
  RValue_SetUndefined(&none);
  GC_PushContainer(g_GlobalStruct);
  RValue_AssignValue(g_GlobalStruct->GetOrAddSlot(slot), &none);
  GC_PopContainers(1);
  GC_CollectAll();
  // The effect struct is held by the bus, so it may become collectable only after the bus has
  // gone; hence a second pass.
  GC_CollectAll();
  EXPECT_EQ(ZRAL_BusGetParameter(busHandle, 1, &v), 5);
  EXPECT_EQ(ZRAL_EffectSetParameter(effectHandle, 1, 0.5), 5);
  EXPECT_EQ(AudioBus_Find(busHandle), nullptr);
  // Globals are released and collected before the reset, so later tests do not inherit them.
  GC_ReleaseGlobals();
  GC_CollectAll();
  GC_ResetForTests();
}

}  // namespace
