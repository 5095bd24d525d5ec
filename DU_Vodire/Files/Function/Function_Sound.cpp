// The audio built-ins: each reads its arguments, calls one function of the
// runner's audio layer and stores its answer; the play family fills the play
// record first. Registered in their fixed order by Sound_RegisterFunctions.
#include "DU_Vodire/Files/Function/Function_Sound.h"

#include <cmath>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sound/Audio_Interface.h"
#include "DU_Vodire/Files/Sound/Audio_Structs.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/BuiltinVars_Common.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Win32/CommandLine.h"

namespace {

using corelib::SetNewArray;
using corelib::SetRef;

// SoundArg accepts references with this code and SoundRef makes them, so a sound answered by one
// built-in can be passed to another.
constexpr uint32_t kRefSound = 0x1000002u;
// The smallest normal double. It is the floor for a pitch, which keeps the value above zero
// without changing any pitch in ordinary use.
constexpr double kSmallestNormal = 2.2250738585072014e-308;

using Args = RValue*;
// Gives every built-in the signature that the table below needs, and the names r, argc and a that
// the bodies rely on. The two instance pointers stay unnamed because nothing here uses them.
#define BI(name) void name(RValue& r, CInstance*, CInstance*, int argc, RValue* a)

// Which of these a built-in calls decides the kind of value the script gets. audio_is_playing
// answers a real 1 or 0, while audio_emitter_exists answers a boolean. Changing one for the other
// changes what a script sees.
void Real(RValue& r, double d) { RValue_FromReal(&r, d); }
void Bool(RValue& r, bool b) { RValue_FromBool(&r, b ? 1 : 0); }
void Text(RValue& r, const std::string& s) { RValue_SetStringCopy(&r, s.c_str()); }
void SoundRef(RValue& r, int32_t id) { SetRef(r, kRefSound, id); }
void MapRef(RValue& r, int32_t id) { SetRef(r, REFTYPE_DS_MAP, id); }

bool IsUndefined(const RValue& v) { return RValue_Kind(v) == VALUE_UNDEFINED; }

// A sound argument: a number is the id, a sound reference gives its index; a
// wrong kind raises the reference-type error unless `quiet`.
int32_t SoundArg(Args a, int i, bool quiet = false) {
  // Only the low 32 bits are kept and then taken as signed, so an id of -1 survives the casts:
  // 0xFFFFFFFF becomes -1 again.
  return int32_t(uint32_t(uint64_t(ZRGetRefChecked(a, i, kRefSound, nullptr, true, quiet))));
}

// Ids are unsigned and stored as reals, so one above 2147483647 stays positive. An empty list
// gives an array of length 0.
void ArrayOfIds(RValue& r, const std::vector<uint32_t>& ids) {
  RefCountedArray* rec = SetNewArray(r, int32_t(ids.size()));
  for (size_t i = 0; i < ids.size(); ++i) RValue_FromReal(&rec->items[i], double(ids[i]));
}

// The optional gain, offset, pitch and listener mask of the positional play forms:
// read only when exactly 1 to 4 of them are given, undefined keeps the default.
void ReadOptional(AudioPlayParams& p, int argc, Args a, int required) {
  // The number of mandatory arguments is also the index of the first optional one. For
  // audio_play_sound with 5 arguments, extra is 2: a[3] is the gain and a[4] the offset, while
  // pitch and mask keep their defaults. With more than 4 extra arguments none is read.
  const int extra = argc - required;
  if (extra < 1 || extra > 4) return;
  // The arguments are tested from the last to the first, so each test needs only a minimum count.
  // An undefined one is skipped, which lets a script give a pitch and leave the gain and offset
  // alone.
  if (extra >= 4 && !IsUndefined(a[required + 3])) p.listenerMask = ZRGetUint32(a, required + 3);
  if (extra >= 3 && !IsUndefined(a[required + 2])) {
    p.pitch = ZRGetReal(a, required + 2);
    // The negated comparison also catches NaN, so zero, negative and NaN pitches all end at the
    // floor.
    if (!(p.pitch > kSmallestNormal)) p.pitch = kSmallestNormal;
  }
  if (extra >= 2 && !IsUndefined(a[required + 1])) {
    p.offset = ZRGetReal(a, required + 1);
    // Exactly -1 is let through unchanged as a special value; it must not be clamped with the
    // other negatives. So -1 stays -1, -0.5 becomes 0 and 2.5 stays.
    if (p.offset != -1.0 && !(p.offset > 0)) p.offset = 0;
  }
  // No count test is needed here, because the early return has already ensured at least one
  // optional argument.
  if (!IsUndefined(a[required])) {
    p.gain = ZRGetReal(a, required);
    if (!(p.gain > 0)) p.gain = 0;
  }
}

// Buses and effects are script structs; a number still names a bus by its
// library handle. A value that is neither is taken as a number.
uint32_t BusHandleArg(Args a, int i) {
  // AudioBus_Of is tried first, as a struct has to be recognised before the value is read as a
  // number. The built-ins that take a bus go through here, so they accept both forms.
  if (AudioBusStruct* b = AudioBus_Of(&a[i])) return AudioBus_GetHandle(b);
  return ZRGetUint32(a, i);
}
// ------------------------------------------------------------ playback
BI(F_PlaySound) {
  // The table registers this function with -1 for its count, so the minimum has to be checked here
  // before a[0] to a[2] are read.
  if (argc < 3) return ZRError("audio_play_sound requires at least 3 arguments");
  AudioPlayParams p;
  // The kind says where the sound comes from: 0 is a plain sound, 1 has its own position and 2
  // follows an emitter. It must agree with the fields filled in below.
  p.kind = 0;
  p.sound = uint32_t(SoundArg(a, 0));
  p.priority = ZRGetReal(a, 1);
  p.loop = ZRGetBool(a, 2);
  ReadOptional(p, argc, a, 3);
  Real(r, Audio_SoundPlay(p));
}
BI(F_PlaySoundOn) {
  if (argc < 4) return ZRError("audio_play_sound_on requires at least 4 arguments");
  AudioPlayParams p;
  // The order of the arguments differs from audio_play_sound: the emitter comes first, and the
  // loop flag stands before the priority.
  p.kind = 2;
  p.emitter = uint32_t(ZRGetInt32(a, 0));
  p.sound = uint32_t(SoundArg(a, 1));
  p.loop = ZRGetBool(a, 2);
  p.priority = ZRGetReal(a, 3);
  // The emitter's mask becomes the default, so this must come before ReadOptional, where a mask
  // given by the script replaces it. If the emitter does not exist, the record's own default mask
  // stays.
  if (Audio_EmitterExists(int32_t(p.emitter))) p.listenerMask = Audio_EmitterGetListenerMask(int32_t(p.emitter));
  ReadOptional(p, argc, a, 4);
  Real(r, Audio_SoundPlay(p));
}
BI(F_PlaySoundAt) {
  if (argc < 9) return ZRError("audio_play_sound_at requires at least 9 arguments");
  AudioPlayParams p;
  p.kind = 1;
  p.sound = uint32_t(SoundArg(a, 0));
  p.loop = ZRGetBool(a, 7);
  p.priority = ZRGetReal(a, 8);
  // Arguments 1 to 3 are the position and 4 to 6 the falloff, narrowed from double to float. The
  // loop flag and priority follow at 7 and 8, so the optional ones start at 9.
  p.x = float(ZRGetReal(a, 1));
  p.y = float(ZRGetReal(a, 2));
  p.z = float(ZRGetReal(a, 3));
  p.falloffRef = float(ZRGetReal(a, 4));
  p.falloffMax = float(ZRGetReal(a, 5));
  p.falloffFactor = float(ZRGetReal(a, 6));
  ReadOptional(p, argc, a, 9);
  Real(r, Audio_SoundPlay(p));
}
BI(F_PlaySoundExt) {
  // The struct form names its values, so one argument is enough. Members the script leaves out
  // keep the defaults of the fresh record made here, and the clamps match those of ReadOptional.
  if (RValue_Kind(a[0]) != VALUE_OBJECT) return ZRError("Error: audio_play_sound_ext -> argument must be a struct");
  AudioPlayParams p;
  Audio_ParsePlayParams(&p, &a[0]);
  Real(r, Audio_SoundPlay(p));
}

// ------------------------------------------------------------ sound control
BI(F_StopSound) { Audio_SoundStop(ZRGetInt32(a, 0)); }
// Where a built-in in this section takes a sound, it is read with ZRGetInt32 and not with
// SoundArg; audio_exists is the exception. Those with nothing to answer leave r as it was passed
// in.
BI(F_PauseSound) { Audio_SoundPause(ZRGetInt32(a, 0)); }
BI(F_ResumeSound) { Audio_SoundResume(ZRGetInt32(a, 0)); }
BI(F_StopAll) { Audio_SoundStopAll(false); }
BI(F_PauseAll) { Audio_SoundPauseAll(); }
BI(F_ResumeAll) { Audio_SoundResumeAll(); }
BI(F_IsPlaying) { Real(r, Audio_SoundIsPlaying(ZRGetInt32(a, 0)) ? 1 : 0); }
BI(F_IsPaused) { Real(r, Audio_SoundIsPaused(ZRGetInt32(a, 0)) ? 1 : 0); }
// The quiet flag keeps a value of the wrong kind from raising the reference-type error, since a
// test for existence should answer and not fail. audio_sound_is_playable asks the audio layer the
// same question but reads its argument as a plain number.
BI(F_Exists) { Real(r, Audio_SoundExists(SoundArg(a, 0, true)) ? 1 : 0); }
BI(F_IsPlayable) { Real(r, Audio_SoundExists(ZRGetInt32(a, 0)) ? 1 : 0); }
BI(F_GetType) { Real(r, Audio_SoundGetType(ZRGetInt32(a, 0))); }
BI(F_GetName) { Text(r, Audio_SoundGetName(ZRGetInt32(a, 0))); }
BI(F_GetAsset) {
  // Goes from a playing voice back to the sound it was started from. If there is none, r is not
  // written.
  const int32_t id = Audio_SoundGetIdFromVoice(ZRGetInt32(a, 0));
  if (id != -1) SoundRef(r, id);
}
BI(F_GetAudioGroup) { RValue_FromInt(&r, Audio_SoundGetGroupId(ZRGetInt32(a, 0))); }
BI(F_SoundLength) { Real(r, Audio_SoundGetDuration(ZRGetInt32(a, 0))); }
BI(F_SoundGain) { Audio_SoundSetGain(ZRGetInt32(a, 0), ZRGetFloat(a, 1), ZRGetInt32(a, 2)); }
BI(F_SoundPitch) { Audio_SoundSetPitch(ZRGetInt32(a, 0), ZRGetFloat(a, 1)); }
BI(F_SoundGetGain) { Real(r, Audio_SoundGetGain(ZRGetInt32(a, 0))); }
BI(F_SoundGetPitch) { Real(r, Audio_SoundGetPitch(ZRGetInt32(a, 0))); }
BI(F_SetTrackPos) { Audio_SoundSetPlaybackPosition(ZRGetInt32(a, 0), ZRGetFloat(a, 1)); }
BI(F_GetTrackPos) { Real(r, Audio_SoundGetPlaybackPosition(ZRGetInt32(a, 0))); }
BI(F_SoundLoop) { Audio_LoopSetState(ZRGetInt32(a, 0), ZRGetBool(a, 1)); }
BI(F_SoundGetLoop) { Bool(r, Audio_LoopGetState(ZRGetInt32(a, 0))); }
BI(F_LoopStart) { Audio_LoopSetStart(ZRGetInt32(a, 0), ZRGetReal(a, 1)); }
BI(F_LoopEnd) { Audio_LoopSetEnd(ZRGetInt32(a, 0), ZRGetReal(a, 1)); }
BI(F_GetLoopStart) { Real(r, Audio_LoopGetStart(ZRGetInt32(a, 0))); }
BI(F_GetLoopEnd) { Real(r, Audio_LoopGetEnd(ZRGetInt32(a, 0))); }
// The mask is unsigned but is answered as a signed 32-bit number, so a mask with all bits set
// reads as -1. The bits are unchanged, and the emitter and global mask queries below do the same.
BI(F_SoundGetListenerMask) { RValue_FromInt(&r, int32_t(Audio_SoundGetListenerMask(ZRGetInt32(a, 0)))); }
BI(F_SoundSetListenerMask) { Audio_SoundSetListenerMask(ZRGetInt32(a, 0), ZRGetUint32(a, 1)); }

// ------------------------------------------------------------ emitters
BI(F_EmitterCreate) { RValue_FromInt(&r, Audio_EmitterCreate()); }
BI(F_EmitterFree) { Audio_EmitterFree(ZRGetInt32(a, 0)); }
BI(F_EmitterExists) { Bool(r, Audio_EmitterExists(ZRGetInt32(a, 0))); }
// C++ does not fix the order in which the arguments of one call are evaluated, so with several bad
// values it is open which reader complains first. Nothing here may depend on that order.
BI(F_EmitterPosition) { Audio_EmitterSetPosition(ZRGetInt32(a, 0), ZRGetReal(a, 1), ZRGetReal(a, 2), ZRGetReal(a, 3)); }
BI(F_EmitterVelocity) { Audio_EmitterSetVelocity(ZRGetInt32(a, 0), ZRGetReal(a, 1), ZRGetReal(a, 2), ZRGetReal(a, 3)); }
// The component is chosen at compile time: the table uses 0, 1 and 2 for x, y and z. The whole
// vector is fetched each time and one number of it answered.
template <int C>
BI(F_EmitterGetPos) {
  float v[3];
  Audio_EmitterGetPosition(ZRGetInt32(a, 0), v);
  Real(r, v[C]);
}
// Velocity counterpart of F_EmitterGetPos, with the same numbering of components.
template <int C>
BI(F_EmitterGetVel) {
  float v[3];
  Audio_EmitterGetVelocity(ZRGetInt32(a, 0), v);
  Real(r, v[C]);
}
BI(F_EmitterFalloff) { Audio_EmitterSetFalloff(ZRGetInt32(a, 0), ZRGetReal(a, 1), ZRGetReal(a, 2), ZRGetReal(a, 3)); }
BI(F_EmitterGain) { Audio_EmitterSetGain(ZRGetInt32(a, 0), ZRGetReal(a, 1)); }
BI(F_EmitterPitch) { Audio_EmitterSetPitch(ZRGetInt32(a, 0), ZRGetReal(a, 1)); }
BI(F_EmitterGetGain) { Real(r, Audio_EmitterGetGain(ZRGetInt32(a, 0))); }
BI(F_EmitterGetPitch) { Real(r, Audio_EmitterGetPitch(ZRGetInt32(a, 0))); }
BI(F_EmitterSetMask) { Audio_EmitterSetListenerMask(ZRGetInt32(a, 0), ZRGetUint32(a, 1)); }
BI(F_EmitterGetMask) { RValue_FromInt(&r, int32_t(Audio_EmitterGetListenerMask(ZRGetInt32(a, 0)))); }
// Bus structs are not made yet: an emitter's bus is answered by its handle.
BI(F_EmitterBus) { Audio_EmitterSetBusHandle(ZRGetInt32(a, 0), BusHandleArg(a, 1)); }
BI(F_EmitterGetBus) {
  const int32_t bus = Audio_EmitterGetBusHandle(ZRGetInt32(a, 0));
  // With no bus, or with a handle that has no struct, r is not written. Otherwise the script gets
  // the struct that AudioBus_Find answers and not the number, which goes on to work as an argument
  // of audio_emitter_bus.
  if (bus == -1) return;
  if (AudioBusStruct* b = AudioBus_Find(uint32_t(bus))) RValue_FromObject(&r, b);
}

// ------------------------------------------------------------ listeners
BI(F_ListenerPosition) { Audio_ListenerSetPosition(0, ZRGetReal(a, 0), ZRGetReal(a, 1), ZRGetReal(a, 2)); }
// The forms without a listener argument act on listener 0. The audio_listener_set_ forms further
// down take the listener first, which moves the other arguments up by one.
BI(F_ListenerVelocity) { Audio_ListenerSetVelocity(0, ZRGetReal(a, 0), ZRGetReal(a, 1), ZRGetReal(a, 2)); }
BI(F_ListenerOrientation) {
  // Six numbers make up the orientation; F_ListenerSetOrientation passes the same six on from a[1]
  // to a[6].
  Audio_ListenerSetOrientation(0, ZRGetReal(a, 0), ZRGetReal(a, 1), ZRGetReal(a, 2), ZRGetReal(a, 3), ZRGetReal(a, 4),
                               ZRGetReal(a, 5));
}
BI(F_ListenerSetPosition) {
  Audio_ListenerSetPosition(ZRGetInt32(a, 0), ZRGetReal(a, 1), ZRGetReal(a, 2), ZRGetReal(a, 3));
}
BI(F_ListenerSetVelocity) {
  Audio_ListenerSetVelocity(ZRGetInt32(a, 0), ZRGetReal(a, 1), ZRGetReal(a, 2), ZRGetReal(a, 3));
}
BI(F_ListenerSetOrientation) {
  Audio_ListenerSetOrientation(ZRGetInt32(a, 0), ZRGetReal(a, 1), ZRGetReal(a, 2), ZRGetReal(a, 3), ZRGetReal(a, 4),
                               ZRGetReal(a, 5), ZRGetReal(a, 6));
}
BI(F_ListenerGetData) { RValue_FromInt(&r, Audio_ListenerGetData(ZRGetInt32(a, 0))); }
BI(F_ListenerGetInfo) { Real(r, Audio_ListenerGetInfo(ZRGetInt32(a, 0))); }
BI(F_ListenerGetCount) { Real(r, Audio_ListenerGetCount()); }
BI(F_GetListenerMask) { RValue_FromInt(&r, int32_t(Audio_ListenerGetGlobalMask())); }
BI(F_SetListenerMask) { Audio_ListenerSetGlobalMask(ZRGetUint32(a, 0)); }
// audio_master_gain is the short form for listener 0, while audio_set_master_gain names its
// listener.
BI(F_MasterGain) { Audio_ListenerSetGain(0, ZRGetFloat(a, 0)); }
BI(F_SetMasterGain) { Audio_ListenerSetGain(ZRGetInt32(a, 0), float(ZRGetReal(a, 1))); }
BI(F_GetMasterGain) { Real(r, Audio_ListenerGetGain(ZRGetInt32(a, 0))); }

// ------------------------------------------------------------ engine
BI(F_ChannelNum) { Audio_EngineSetNumVoices(ZRGetInt32(a, 0)); }
BI(F_FalloffSetModel) { Audio_EngineSetFalloffModel(ZRGetInt32(a, 0)); }
BI(F_System) { RValue_FromInt(&r, Audio_GetSystemVersion()); }
BI(F_SystemIsAvailable) { Bool(r, Audio_EngineIsAvailable()); }
// A constant answer that does not ask the engine, unlike audio_system_is_available.
BI(F_SystemIsInitialised) { Bool(r, true); }
BI(F_Debug) { Audio_EngineDebug(ZRGetBool(a, 0)); }
BI(F_ThrowOnError) { Audio_SetErrorsFatal(ZRGetBool(a, 0)); }
BI(F_LinToDb) { Real(r, Audio_LinToDb(ZRGetReal(a, 0))); }
BI(F_DbToLin) { Real(r, Audio_DbToLin(ZRGetReal(a, 0))); }

// ------------------------------------------------------------ groups
BI(F_GroupLoad) { Bool(r, Audio_GroupLoad(ZRGetInt32(a, 0))); }
BI(F_GroupUnload) { Bool(r, Audio_GroupUnload(ZRGetInt32(a, 0))); }
BI(F_GroupIsLoaded) { Bool(r, Audio_GroupIsLoaded(ZRGetInt32(a, 0))); }
BI(F_GroupLoadProgress) { Real(r, Audio_GroupGetLoadProgress(ZRGetInt32(a, 0))); }
BI(F_GroupName) { Text(r, Audio_GroupGetName(ZRGetInt32(a, 0))); }
BI(F_GroupStopAll) { Audio_GroupStopAll(ZRGetInt32(a, 0)); }
BI(F_GroupSetGain) { Audio_GroupSetGain(ZRGetInt32(a, 0), ZRGetFloat(a, 1), ZRGetInt32(a, 2)); }
BI(F_GroupGetGain) { Real(r, Audio_GroupGetGain(ZRGetInt32(a, 0))); }
// An array of plain numbers and not of sound references, because ArrayOfIds stores reals.
BI(F_GroupGetAssets) { ArrayOfIds(r, Audio_GroupGetAssetIds(ZRGetInt32(a, 0))); }

// ------------------------------------------------------------ run-time sounds, recording
BI(F_CreateBufferSound) {
  // The answer is a sound reference, so the new sound can be passed to the play functions like a
  // sound asset.
  SoundRef(r, Audio_BufferSoundCreate(ZRGetInt32(a, 0), ZRGetInt32(a, 1), ZRGetInt32(a, 2), ZRGetInt32(a, 3),
                                      ZRGetInt32(a, 4), ZRGetInt32(a, 5)));
}
BI(F_FreeBufferSound) { Bool(r, Audio_BufferSoundFree(ZRGetInt32(a, 0))); }
BI(F_CreatePlayQueue) { RValue_FromInt(&r, Audio_QueueCreate(ZRGetInt32(a, 0), ZRGetInt32(a, 1), ZRGetInt32(a, 2), true)); }
BI(F_FreePlayQueue) { Bool(r, Audio_QueueFree(ZRGetInt32(a, 0))); }
BI(F_QueueSound) {
  RValue_FromInt(&r, Audio_QueueBuffer(ZRGetInt32(a, 0), ZRGetInt32(a, 1), ZRGetInt32(a, 2), ZRGetInt32(a, 3)));
}
// Streams are answered as sound references too, and can be played through the same built-ins.
BI(F_CreateStream) { SoundRef(r, Audio_StreamCreate(ZRGetString(a, 0))); }
BI(F_DestroyStream) { Real(r, Audio_StreamFree(ZRGetInt32(a, 0))); }
void WallpaperRefuses(const char* name) {
  if (g_CommandLine.wallpaper) ZRError("Error :: %s invalid in a Live Wallpaper\n", name);
}
// In wallpaper mode the answer is 0 and the audio layer is not asked, with no error. A script that
// loops over the recorders then runs no pass at all, and so does not reach the other recording
// built-ins, which raise one.
BI(F_RecorderCount) { RValue_FromInt(&r, g_CommandLine.wallpaper ? 0 : Audio_InputGetCount()); }
BI(F_RecorderInfo) {
  WallpaperRefuses("audio_get_recorder_info");
  // The answer is a ds_map reference and not a struct, so scripts read it with the map functions.
  MapRef(r, Audio_InputGetInfo(ZRGetInt32(a, 0)));
}
BI(F_StartRecording) {
  WallpaperRefuses("audio_start_recording");
  RValue_FromInt(&r, Audio_InputStart(ZRGetInt32(a, 0)));
}
BI(F_StopRecording) {
  WallpaperRefuses("audio_stop_recording");
  RValue_FromInt(&r, Audio_InputStop(ZRGetInt32(a, 0)));
}

// ------------------------------------------------------------ sync groups
BI(F_CreateSyncGroup) { RValue_FromInt(&r, Audio_SyncGroupCreate(ZRGetInt32(a, 0) >= 1)); }
BI(F_DestroySyncGroup) { Audio_SyncGroupFree(ZRGetInt32(a, 0)); }
// Only the sound goes through SoundArg, with its check of the reference type; the group is a plain
// number.
BI(F_PlayInSyncGroup) { RValue_FromInt(&r, Audio_SyncGroupAddSound(ZRGetInt32(a, 0), SoundArg(a, 1))); }
BI(F_StartSyncGroup) { Audio_SyncGroupPlay(ZRGetInt32(a, 0)); }
BI(F_PauseSyncGroup) { Audio_SyncGroupPause(ZRGetInt32(a, 0)); }
BI(F_ResumeSyncGroup) { Audio_SyncGroupResume(ZRGetInt32(a, 0)); }
BI(F_StopSyncGroup) { Audio_SyncGroupStop(ZRGetInt32(a, 0)); }
BI(F_SyncGroupTrackPos) { Real(r, Audio_SyncGroupGetPlaybackPosition(ZRGetInt32(a, 0))); }
BI(F_SyncGroupDebug) {}
BI(F_SyncGroupIsPlaying) { Bool(r, Audio_SyncGroupIsPlaying(ZRGetInt32(a, 0))); }
BI(F_SyncGroupIsPaused) { Bool(r, Audio_SyncGroupIsPaused(ZRGetInt32(a, 0))); }

// ------------------------------------------------------------ buses and effects
BI(F_BusCreate) {
  // If no bus could be made, r is not written.
  if (AudioBusStruct* b = AudioBus_Create()) RValue_FromObject(&r, b);
}
BI(F_EffectCreate) {
  // Registered with -1 for its count because the second argument is optional, so the check for the
  // first has to be made here.
  if (argc < 1) return ZRError("audio_effect_create requires at least 1 argument");
  const uint32_t type = uint32_t(ZRGetInt32(a, 0));
  // The optional second argument is passed by address. With a single argument the pointer is null,
  // so a[1] is never touched when it was not given.
  if (AudioEffectStruct* e = AudioEffectStruct_Create(type, argc >= 2 ? &a[1] : nullptr)) RValue_FromObject(&r, e);
}
BI(F_BusGetEmitters) { ArrayOfIds(r, Audio_BusGetEmitterIds(BusHandleArg(a, 0))); }
BI(F_BusClearEmitters) { Audio_BusClearEmitters(BusHandleArg(a, 0)); }

// ------------------------------------------------------------ retired music functions
#define DEPRECATED(fn, name) \
  BI(fn) { g_MainConsole->Output("%s :: deprecated function\n", name); }
// These print their line and do nothing else: the arguments are not read and r is not written.
DEPRECATED(F_PlayMusic, "audio_play_music")
DEPRECATED(F_StopMusic, "audio_stop_music")
DEPRECATED(F_PauseMusic, "audio_pause_music")
DEPRECATED(F_ResumeMusic, "audio_resume_music")
DEPRECATED(F_MusicGain, "audio_music_gain")
BI(F_MusicIsPlaying) {
  // Written out instead of made by the macro because this one has an answer to store: nothing ever
  // plays, so it is false.
  g_MainConsole->Output("%s :: deprecated function\n", "audio_music_is_playing");
  Bool(r, false);
}

// One row for each built-in. The count is -1 for those that take a varying number of arguments,
// and these check argc themselves.
struct Entry {
  const char* name;
  TBuiltinFunction function;
  int32_t argc;
};

// The order of the rows is the order of registration and the numbering that Sound_FunctionName
// uses. Compiled code refers to built-ins by index, so a row moved or put in between would shift
// the ones after it.
const Entry kEntries[] = {
    {"audio_listener_position", F_ListenerPosition, 3},
    {"audio_listener_velocity", F_ListenerVelocity, 3},
    {"audio_listener_orientation", F_ListenerOrientation, 6},
    {"audio_emitter_create", F_EmitterCreate, 0},
    {"audio_emitter_free", F_EmitterFree, 1},
    {"audio_emitter_exists", F_EmitterExists, 1},
    {"audio_emitter_get_x", F_EmitterGetPos<0>, 1},
    {"audio_emitter_get_y", F_EmitterGetPos<1>, 1},
    {"audio_emitter_get_z", F_EmitterGetPos<2>, 1},
    {"audio_emitter_position", F_EmitterPosition, 4},
    {"audio_emitter_get_vx", F_EmitterGetVel<0>, 1},
    {"audio_emitter_get_vy", F_EmitterGetVel<1>, 1},
    {"audio_emitter_get_vz", F_EmitterGetVel<2>, 1},
    {"audio_emitter_velocity", F_EmitterVelocity, 4},
    {"audio_emitter_falloff", F_EmitterFalloff, 4},
    {"audio_emitter_get_gain", F_EmitterGetGain, 1},
    {"audio_emitter_gain", F_EmitterGain, 2},
    {"audio_emitter_get_pitch", F_EmitterGetPitch, 1},
    {"audio_emitter_pitch", F_EmitterPitch, 2},
    {"audio_emitter_get_listener_mask", F_EmitterGetMask, 1},
    {"audio_emitter_set_listener_mask", F_EmitterSetMask, 2},
    {"audio_emitter_get_bus", F_EmitterGetBus, 1},
    {"audio_emitter_bus", F_EmitterBus, 2},
    {"audio_system", F_System, 0},
    {"audio_play_sound", F_PlaySound, -1},
    {"audio_play_sound_on", F_PlaySoundOn, -1},
    {"audio_play_sound_at", F_PlaySoundAt, -1},
    {"audio_play_sound_ext", F_PlaySoundExt, 1},
    {"audio_falloff_set_model", F_FalloffSetModel, 1},
    {"audio_stop_sound", F_StopSound, 1},
    {"audio_pause_sound", F_PauseSound, 1},
    {"audio_resume_sound", F_ResumeSound, 1},
    {"audio_pause_all", F_PauseAll, 0},
    {"audio_resume_all", F_ResumeAll, 0},
    {"audio_is_playing", F_IsPlaying, 1},
    {"audio_is_paused", F_IsPaused, 1},
    {"audio_exists", F_Exists, 1},
    {"audio_system_is_available", F_SystemIsAvailable, 0},
    {"audio_system_is_initialised", F_SystemIsInitialised, 0},
    {"audio_sound_is_playable", F_IsPlayable, 1},
    {"audio_master_gain", F_MasterGain, 1},
    {"audio_get_type", F_GetType, 1},
    {"audio_channel_num", F_ChannelNum, 1},
    {"audio_play_music", F_PlayMusic, 2},
    {"audio_stop_music", F_StopMusic, 0},
    {"audio_pause_music", F_PauseMusic, 0},
    {"audio_resume_music", F_ResumeMusic, 0},
    {"audio_music_is_playing", F_MusicIsPlaying, 0},
    {"audio_music_gain", F_MusicGain, 2},
    {"audio_sound_gain", F_SoundGain, 3},
    {"audio_sound_pitch", F_SoundPitch, 2},
    {"audio_stop_all", F_StopAll, 0},
    {"audio_sound_length", F_SoundLength, 1},
    {"audio_listener_set_position", F_ListenerSetPosition, 4},
    {"audio_listener_set_velocity", F_ListenerSetVelocity, 4},
    {"audio_listener_set_orientation", F_ListenerSetOrientation, 7},
    {"audio_listener_get_data", F_ListenerGetData, 1},
    {"audio_set_master_gain", F_SetMasterGain, 2},
    {"audio_get_master_gain", F_GetMasterGain, 1},
    {"audio_sound_get_gain", F_SoundGetGain, 1},
    {"audio_sound_get_pitch", F_SoundGetPitch, 1},
    {"audio_get_name", F_GetName, 1},
    {"audio_sound_get_asset", F_GetAsset, 1},
    {"audio_sound_set_track_position", F_SetTrackPos, 2},
    {"audio_sound_get_track_position", F_GetTrackPos, 1},
    {"audio_sound_loop", F_SoundLoop, 2},
    {"audio_sound_get_loop", F_SoundGetLoop, 1},
    {"audio_sound_loop_start", F_LoopStart, 2},
    {"audio_sound_get_loop_start", F_GetLoopStart, 1},
    {"audio_sound_loop_end", F_LoopEnd, 2},
    {"audio_sound_get_loop_end", F_GetLoopEnd, 1},
    {"audio_group_load", F_GroupLoad, 1},
    {"audio_group_unload", F_GroupUnload, 1},
    {"audio_group_is_loaded", F_GroupIsLoaded, 1},
    {"audio_group_load_progress", F_GroupLoadProgress, 1},
    {"audio_group_name", F_GroupName, 1},
    {"audio_group_stop_all", F_GroupStopAll, 1},
    {"audio_group_set_gain", F_GroupSetGain, 3},
    {"audio_group_get_gain", F_GroupGetGain, 1},
    {"audio_group_get_assets", F_GroupGetAssets, 1},
    {"audio_sound_get_audio_group", F_GetAudioGroup, 1},
    {"audio_create_buffer_sound", F_CreateBufferSound, 6},
    {"audio_free_buffer_sound", F_FreeBufferSound, 1},
    {"audio_create_play_queue", F_CreatePlayQueue, 3},
    {"audio_free_play_queue", F_FreePlayQueue, 1},
    {"audio_queue_sound", F_QueueSound, 4},
    {"audio_start_recording", F_StartRecording, 1},
    {"audio_stop_recording", F_StopRecording, 1},
    {"audio_get_recorder_count", F_RecorderCount, 0},
    {"audio_get_recorder_info", F_RecorderInfo, 1},
    {"audio_sound_get_listener_mask", F_SoundGetListenerMask, 1},
    {"audio_sound_set_listener_mask", F_SoundSetListenerMask, 2},
    {"audio_get_listener_mask", F_GetListenerMask, 0},
    {"audio_set_listener_mask", F_SetListenerMask, 1},
    {"audio_get_listener_info", F_ListenerGetInfo, 1},
    {"audio_get_listener_count", F_ListenerGetCount, 0},
    {"audio_create_sync_group", F_CreateSyncGroup, 1},
    {"audio_destroy_sync_group", F_DestroySyncGroup, 1},
    {"audio_play_in_sync_group", F_PlayInSyncGroup, 2},
    {"audio_start_sync_group", F_StartSyncGroup, 1},
    {"audio_pause_sync_group", F_PauseSyncGroup, 1},
    {"audio_resume_sync_group", F_ResumeSyncGroup, 1},
    {"audio_stop_sync_group", F_StopSyncGroup, 1},
    {"audio_sync_group_get_track_pos", F_SyncGroupTrackPos, 1},
    {"audio_sync_group_debug", F_SyncGroupDebug, 1},
    {"audio_sync_group_is_playing", F_SyncGroupIsPlaying, 1},
    {"audio_sync_group_is_paused", F_SyncGroupIsPaused, 1},
    {"audio_create_stream", F_CreateStream, 1},
    {"audio_destroy_stream", F_DestroyStream, 1},
    {"audio_bus_create", F_BusCreate, 0},
    {"audio_effect_create", F_EffectCreate, -1},
    {"audio_bus_get_emitters", F_BusGetEmitters, 1},
    {"audio_bus_clear_emitters", F_BusClearEmitters, 1},
    {"audio_debug", F_Debug, 1},
    {"audio_throw_on_error", F_ThrowOnError, 1},
    {"lin_to_db", F_LinToDb, 1},
    {"db_to_lin", F_DbToLin, 1},
};

// The pointer is written even if the member is missing, and is then null. It may therefore be used
// only where this answered true.
bool Member(RValue* s, const char* name, RValue** out) {
  *out = Audio_StructMember(s, name);
  return *out != nullptr;
}
// A member is read as if it were an argument list of length one, so it goes through the same
// conversion as an argument of the other play functions.
double MemberReal(RValue* v) { return ZRGetReal(v, 0); }

}  // namespace

// Only members that are present are written, so the caller must pass a record that already holds
// its defaults. The order matters at the end: the mask member has to be read after the emitter.
void Audio_ParsePlayParams(AudioPlayParams* p, RValue* s) {
  RValue* v = nullptr;
  if (Member(s, "sound", &v)) p->sound = uint32_t(ZRGetInt32(v, 0));
  if (Member(s, "priority", &v)) p->priority = MemberReal(v);
  if (Member(s, "loop", &v)) p->loop = ZRGetBool(v, 0);
  if (Member(s, "gain", &v)) {
    p->gain = MemberReal(v);
    // The limits on gain, offset and pitch repeat those in ReadOptional. A change to one place
    // needs the same change in the other, or the struct form will play differently from the
    // positional forms.
    if (!(p->gain > 0)) p->gain = 0;
  }
  if (Member(s, "offset", &v)) {
    p->offset = MemberReal(v);
    // As in ReadOptional, -1 passes unchanged, while -0.5 and NaN become 0.
    if (p->offset != -1.0 && !(p->offset > 0)) p->offset = 0;
  }
  if (Member(s, "pitch", &v)) {
    p->pitch = MemberReal(v);
    if (!(p->pitch > kSmallestNormal)) p->pitch = kSmallestNormal;
  }
  // An emitter wins over a position: if the struct has both, the position member is not looked at
  // and the kind stays 2. With neither, the kind keeps its default.
  if (Member(s, "emitter", &v)) {
    p->kind = 2;
    p->emitter = uint32_t(ZRGetInt32(v, 0));
    // The emitter's mask is only a default, which a listener_mask member read further down
    // replaces.
    if (Audio_EmitterExists(int32_t(p->emitter))) p->listenerMask = Audio_EmitterGetListenerMask(int32_t(p->emitter));
  } else if (Member(s, "position", &v)) {
    p->kind = 1;
    // A position that is not a struct leaves the position and falloff at their defaults.
    RValue* m = nullptr;
    // A second pointer is needed because v is still the nested struct that the following members
    // are looked up in. Each one is optional, so a struct with only x and y keeps the default z
    // and falloff.
    if (Member(v, "x", &m)) p->x = float(MemberReal(m));
    if (Member(v, "y", &m)) p->y = float(MemberReal(m));
    if (Member(v, "z", &m)) p->z = float(MemberReal(m));
    if (Member(v, "falloff_ref", &m)) p->falloffRef = float(MemberReal(m));
    if (Member(v, "falloff_max", &m)) p->falloffMax = float(MemberReal(m));
    if (Member(v, "falloff_fac", &m)) p->falloffFactor = float(MemberReal(m));
  }
  // This comes last so that a mask named by the script overrides the one taken from the emitter.
  // It is read as signed and then taken as unsigned, so -1 sets all 32 bits.
  if (Member(s, "listener_mask", &v)) p->listenerMask = uint32_t(ZRGetInt32(v, 0));
}

namespace {

// audio_bus_main: the main bus, undefined until the audio system made it.
bool GV_AudioBusMain(CInstance*, int32_t, RValue* r) {
  // The bus is looked up on every read, so a script sees it as soon as it has been made, with
  // nothing to update here.
  ZRObjectBase* bus = AudioBus_GetMain();
  if (bus == nullptr)
    builtinvars::SetUndefined(r);
  else
    builtinvars::SetObject(r, bus);
  // True is returned in both cases: undefined is a proper answer of this variable and not a failed
  // read.
  return true;
}

}  // namespace

void Sound_RegisterFunctions() {
  // Walks the table from first to last, so the built-ins are numbered in row order. The variable
  // is bound afterwards from the same call, so a caller of this function need not call
  // Sound_RegisterVariables itself.
  for (const Entry& e : kEntries) Function_Add(e.name, e.function, e.argc, false);
  Sound_RegisterVariables();
}

void Sound_RegisterVariables() { Variable_BindBuiltin("audio_bus_main", GV_AudioBusMain, nullptr); }

// The size is taken from the table, so it stays right when rows are added at the end.
int32_t Sound_FunctionCount() { return int32_t(sizeof kEntries / sizeof kEntries[0]); }
// There is no range check: i must lie between 0 and Sound_FunctionCount() - 1. The pointer is to a
// string literal, which lives as long as the program and must not be freed.
const char* Sound_FunctionName(int32_t i) { return kEntries[i].name; }
