// The background music: twelve looping tracks in seven pools. At each room start
// the controller picks a pool by the room (in the hub by the time of day), stops
// the music and, after half a second of silence, starts one track of the pool.
// Most rooms also get a short room-start sound.
#include "game/link/GameLink.h"
#include "game/link/Kvl.h"

namespace kvl {
namespace {

// A track record holding only its sound; AddCommonPropertiesToTracks adds the rest.
Value NewTrack(int32_t sound) {
  Value record = MakeStruct();
  record.Set(var::track, sound);
  return record;
}

// One of the room-start sounds, not looping, at `gain`.
void PlayRoomStartSound(const Value& gain) {
  audio_play_sound(choose(sndRoomStart1, sndRoomStart2, sndRoomStart3, sndRoomStart4, sndRoomStart5, sndRoomStart6),
                   10, false, gain);
}

}  // namespace
}  // namespace kvl

KVL_SCRIPT(kvl_Script_objMusicControl_AddCommonPropertiesToTracks) {
  const Value& pool = args[0];
  const int32_t n = array_length(pool).Int();
  for (int32_t i = 0; i < n; ++i) {
    Value record = pool[i];
    record.Set(var::pausedTime, 0);
    record.Set(var::fadeOutTimer, 0);
    record.Set(var::fadeInTimer, 0);
    record.Set(var::maxGain, audio_sound_get_gain(record[var::track]));
    array_push(var::allTracks, record);
  }
  return Value();
}

// Makes args[0] the music: unless it already plays, all music stops now and the
// track starts after the delay (a later request within the delay replaces it).
KVL_SCRIPT(kvl_Script_objMusicControl_StartMusicTrack) {
  const Value& musicTrack = args[0];
  if (audio_is_playing(musicTrack[var::track])) return Value();
  Value all = var::allTracks;
  const int32_t n = Value(var::nMusicTracks).Int();
  for (int32_t i = 0; i < n; ++i) audio_stop_sound(all[i][var::track]);
  var::trackToStart = musicTrack;
  var::startNewTrackTimer = 0;
  return Value();
}

KVL_EVENT(kvl_Object_objMusicControl_Create_0) {
  var::battlePool = Array({NewTrack(musBattle1), NewTrack(musBattle2), NewTrack(musBattle3), NewTrack(musBattle4),
                           NewTrack(musBattle5), NewTrack(musBattle6)});
  var::morningHubPool = Array({NewTrack(musHubMorning)});
  var::middayHubPool = Array({NewTrack(musHubMidday)});
  var::eveningHubPool = Array({NewTrack(musHubEvening)});
  var::gameOverPool = Array({NewTrack(musGameOver)});
  var::mainMenuPool = Array({NewTrack(musMainMenu)});
  var::cutsceneIntroPool = Array({NewTrack(musIntro)});
  var::trackToStart = Value();
  var::trackDelaySeconds = 0.5;
  // Far past the delay: no start pending.
  var::startNewTrackTimer = 1000;
  var::allTracks = MakeArray(0);
  var::AddCommonPropertiesToTracks = method(var::id, Method(kvl_Script_objMusicControl_AddCommonPropertiesToTracks));
  for (Value pool : {Value(var::battlePool), Value(var::morningHubPool), Value(var::middayHubPool),
                     Value(var::eveningHubPool), Value(var::gameOverPool), Value(var::mainMenuPool),
                     Value(var::cutsceneIntroPool)})
    Call(kvl_Script_objMusicControl_AddCommonPropertiesToTracks, pool);
  var::nMusicTracks = array_length(var::allTracks);
  var::StartMusicTrack = method(var::id, Method(kvl_Script_objMusicControl_StartMusicTrack));
  audio_group_load(audiogroup_music);
}

// Counts the silence after a request in real seconds and starts the track once
// it is long enough (a long frame starts it in that very frame).
KVL_EVENT(kvl_Object_objMusicControl_Step_0) {
  if (var::startNewTrackTimer < var::trackDelaySeconds) {
    var::startNewTrackTimer += global::delta_time / 1000000;
    if (var::startNewTrackTimer >= var::trackDelaySeconds) {
      Value pending = var::trackToStart;
      audio_play_sound(pending[var::track], 0, true);
    }
  }
}

// Room start: the music group's gain from the setting, then the room's sound and music.
KVL_EVENT(kvl_Object_objMusicControl_Other_4) {
  audio_group_set_gain(audiogroup_music, global::Volume_Music, 1);
  auto startFrom = [&](const Value& pool) {
    Call(kvl_Script_objMusicControl_StartMusicTrack, pool[irandom(array_length(pool) - 1)]);
  };
  if (global::room == rmSplash2 || global::room == rmSplash3) PlayRoomStartSound(global::Volume_SFX);
  if (global::room == rmArena) {
    PlayRoomStartSound(global::Volume_Music);
    startFrom(var::battlePool);
  }
  if (global::room == rmMap) {
    PlayRoomStartSound(global::Volume_Music);
    // Any other period keeps the music that plays.
    if (global::Time_Period == 0) startFrom(var::morningHubPool);
    else if (global::Time_Period == 1) startFrom(var::middayHubPool);
    else if (global::Time_Period == 2) startFrom(var::eveningHubPool);
  }
  if (global::room == rmRunEnd) startFrom(var::gameOverPool);
  if (global::room == rmMainMenu) {
    PlayRoomStartSound(global::Volume_Music);
    startFrom(var::mainMenuPool);
  }
  if (global::room == rmIntroCutscene) {
    PlayRoomStartSound(global::Volume_Music);
    startFrom(var::cutsceneIntroPool);
  }
}
