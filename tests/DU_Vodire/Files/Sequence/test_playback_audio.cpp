// Audio tracks of playing sequences on the audio library's manual (null)
// device: a key's sound starts when the head enters it and is heard, follows
// pause and resume, stops when the head leaves the key, and the emitters go
// with the instance; effect sub-tracks fill the track's bus from slot 7 down,
// and a ninth is refused with the script error.
#include <cmath>

#include "DU_Vodire/Files/Sound/Audio_Interface.h"
#include "DU_Vodire/Files/Sound/Audio_Structs.h"
#include "DU_Vodire/ZRAL/ZRAL.h"
#include "tests/DU_Vodire/Files/Sequence/playback_fixture.h"
#include "tests/common/script_errors.h"
#include "tools/gamedata/SoundChunks.h"

namespace {

using namespace playtest;

constexpr uint32_t kRate = 48000;

class SequenceAudio : public Playback {
 protected:
  void SetUp() override {
    Playback::SetUp();
    Audio_ResetForTests();
    ZRAL_Quit();
    ZRAL_SetOutputBackend(ZRAL_OUTPUT_MANUAL, 0x10011, kRate);
    // One second of a loud square wave as sound 0.
    std::vector<int16_t> samples(kRate);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 50) % 2 == 0 ? 12000 : -12000;
    zrpack::GameDataWriter w;
    std::vector<zrpack::SoundDesc> sounds(1);
    sounds[0].name = "snd_tone";
    sounds[0].duration = 1.0f;
    zrpack::AddSoundChunks(w, sounds, {std::string("audiogroup_default")}, {zrpack::MakeWave(samples, kRate, 1)});
    Audio_InstallReaders(m_sounds);
    m_sounds.SetImage(w.Build());
    ASSERT_TRUE(m_sounds.PrePass() && m_sounds.LoadGameData()) << m_sounds.LastError();
    Audio_Init();
    ASSERT_TRUE(g_AudioInitialised);
  }
  void TearDown() override {
    // The elements end (their emitters with them) while the library runs.
    g_RunState.hasCurrentRoom = false;
    if (g_RunRoom != nullptr) Layer_ClearRoom(g_RunRoom);
    Sequence_ReleaseAll();
    if (g_AudioInitialised) Audio_Quit();
    ZRAL_Quit();
    Audio_ResetForTests();
    ZRAL_SetOutputBackend(ZRAL_OUTPUT_SDL, 0x1103, 48000);
    Playback::TearDown();
  }
  // The loudest sample of a rendered stretch.
  static float Peak(uint32_t frames) {
    std::vector<float> out(size_t(frames) * 2);
    EXPECT_TRUE(ZRAL_DeviceRender(out.data(), frames));
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    return peak;
  }
  static zrpack::SeqTrackDesc AudioTrack(float from, float length) {
    zrpack::SeqKeyDesc key = Key(0);
    key.playbackMode = 1;
    return Track("AudioTrack", "tone", {Frame(from, length, {key})});
  }
  GameData m_sounds;
};

TEST_F(SequenceAudio, AKeysSoundIsHeardWhileTheHeadIsInIt) {
  zrpack::SequenceDesc s = Seq("music", 1, 20);
  s.tracks = {AudioTrack(2, 6)};
  Load({s});
  EmptyRoom();
  CLayerSequenceElement* e = Place(0, 100, 50);
  CSequenceInstance* si = Inst(e);
  Frames(1);  // head 1: the emitter exists, nothing plays yet
  ASSERT_EQ(si->audioStates.count, 1);
  int32_t emitter = -1;
  si->audioStates.ForEach([&](PathKey&, SequenceAudioState& st) { emitter = st.emitter; });
  EXPECT_TRUE(Audio_EmitterExists(emitter));
  TrackEvalNode* node = si->activeTracks;
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->soundIndex, -1);
  EXPECT_EQ(Peak(1024), 0.0f);
  Frames(2);  // head 3: inside the key
  ASSERT_GE(node->soundIndex, 0);
  EXPECT_EQ(node->emitterIndex, emitter);
  EXPECT_TRUE(Audio_SoundIsPlaying(node->soundIndex));
  EXPECT_GT(Peak(2048), 0.05f);
  float position[3];
  Audio_EmitterGetPosition(emitter, position);
  EXPECT_EQ(position[0], 100);
  EXPECT_EQ(position[1], 50);
  const int32_t sound = node->soundIndex;
  SequenceInstance_Pause(si);
  EXPECT_TRUE(Audio_SoundIsPaused(sound));
  SequenceInstance_Resume(si);
  EXPECT_FALSE(Audio_SoundIsPaused(sound));
  EXPECT_EQ(node->soundIndex, sound);
  Frames(1);  // still in the key, moving the same way: the same sound plays on
  EXPECT_EQ(node->soundIndex, sound);
  Frames(6);  // head 10: out of the key
  EXPECT_EQ(node->soundIndex, -1);
  EXPECT_FALSE(Audio_SoundIsPlaying(sound));
  Layer_DeleteElement(g_RunRoom, e->m_id, false);
  EXPECT_FALSE(Audio_EmitterExists(emitter));
}

// The first step moves the head past the key's start, so the sound starts a
// step in: a step, not a second.
TEST_F(SequenceAudio, AKeyAtTheStartIsHeardFromTheRoomsFirstStep) {
  zrpack::SequenceDesc s = Seq("music", 1, 20);
  s.tracks = {AudioTrack(0, 6)};
  Load({s});
  EmptyRoom();
  CLayerSequenceElement* e = Place(0, 0, 0);
  CSequenceInstance* si = Inst(e);
  Frames(1);  // head 1 of a sequence at one frame a game step, 60 steps a second
  TrackEvalNode* node = si->activeTracks;
  ASSERT_NE(node, nullptr);
  ASSERT_GE(node->soundIndex, 0);
  EXPECT_TRUE(Audio_SoundIsPlaying(node->soundIndex));
  EXPECT_NEAR(Audio_SoundGetPlaybackPosition(node->soundIndex), 1.0 / 60, 1e-4) << "one game step into the sound";
  EXPECT_GT(Peak(2048), 0.05f);
}

TEST_F(SequenceAudio, EffectSubTracksFillTheBusFromTheTopAndANinthIsRefused) {
  zrpack::SequenceDesc s = Seq("effects", 1, 20);
  zrpack::SeqTrackDesc audio = AudioTrack(0, 20);
  for (int i = 0; i < 3; ++i) {
    zrpack::SeqTrackDesc gain = Track("AudioEffectTrack", "audioEffect_gain", {Frame(0, 20, {Value(0.5f, 0)})});
    audio.tracks.push_back(gain);
  }
  s.tracks = {audio};
  zrpack::SequenceDesc nine = s;
  nine.name = std::string("nine");
  nine.tracks[0].tracks.resize(9, nine.tracks[0].tracks[0]);
  Load({s, nine});
  EmptyRoom();
  CLayerSequenceElement* e = Place(0);
  Frames(2);
  CSequenceBaseTrack* track = g_SequenceManager.GetSequence(0)->tracks;
  ASSERT_NE(track->effectBus, nullptr);
  auto* bus = static_cast<AudioBusStruct*>(track->effectBus);
  int32_t slot = 7;
  for (CSequenceBaseTrack* sub = track->tracks; sub != nullptr; sub = sub->next, --slot) {
    ASSERT_NE(sub->effect, nullptr);
    EXPECT_EQ(AudioBus_GetEffect(bus, static_cast<uint32_t>(slot)), sub->effect) << slot;
  }
  for (; slot >= 0; --slot) EXPECT_EQ(AudioBus_GetEffect(bus, static_cast<uint32_t>(slot)), nullptr);
  Layer_DeleteElement(g_RunRoom, e->m_id, false);
  // Nine effect sub-tracks: the ninth finds no slot, and the script error says so.
  Place(1);
  const std::string error = test_common::ErrorOf([&] {
    Frames(1);
    RValue r;
    RValue_SetUndefined(&r);
    return r;
  });
  EXPECT_EQ(error, "Failed to push effect to bus. Audio tracks cannot hold more than 8 audio effect tracks\n");
  EXPECT_EQ(g_SequencePathStack.Count(), 0);  // the evaluation unwound cleanly
  auto* nineBus = static_cast<AudioBusStruct*>(g_SequenceManager.GetSequence(1)->tracks->effectBus);
  ASSERT_NE(nineBus, nullptr);
  for (uint32_t k = 0; k < 8; ++k) EXPECT_NE(AudioBus_GetEffect(nineBus, k), nullptr) << k;
}

}  // namespace
