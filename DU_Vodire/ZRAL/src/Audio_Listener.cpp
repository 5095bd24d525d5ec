// Emitters and the one listener through the interface.
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"

#include <algorithm>
#include <cfloat>

namespace zral {

std::vector<ZRAL_Emitter*> g_emitters;
ZRAL_Listener* g_listener = nullptr;
// Reset copies this mask into an emitter. A later change reaches only emitters created after it.
uint32_t g_globalListenerMask = 1;

// Brings a record to its defaults, both when it is new and when its slot is used again. It only
// forgets the voices and does not stop them, which is why ZRAL_EmitterFree stops them beforehand.
void ZRAL_Emitter::Reset() {
  std::fill(position, position + 3, 0.0f);
  std::fill(velocity, velocity + 3, 0.0f);
  referenceDistance = 100.0f;
  maxDistance = 100000.0f;
  falloffFactor = 1.0f;
  gain = 1.0f;
  pitch = 1.0f;
  listenerMask = g_globalListenerMask;
  voices.clear();
  bus = nullptr;
}

// Takes over the first entry that is null or holds an inactive voice, so the list does not grow
// with each sound played. With a live, a null and another live entry, the new voice lands in the
// middle.
void ZRAL_Emitter::AddVoice(ZRAL_Voice* v) {
  for (auto& e : voices)
    if (!e || !e->active) {
      e = v;
      return;
    }
  voices.push_back(v);
}

// The entry is set to null instead of erased, so the other entries keep their places and code
// walking the list is not upset. Every reader of voices must therefore expect null entries.
void ZRAL_Emitter::RemoveVoice(ZRAL_Voice* v) {
  for (auto& e : voices)
    if (e == v) {
      e = nullptr;
      v->emitter = nullptr;
      return;
    }
}

// The gate for the emitter calls below: an index out of range and a slot that has been freed both
// give null, and most callers turn that into error 5.
ZRAL_Emitter* Audio_GetActiveEmitter(int32_t index) {
  if (index < 0 || size_t(index) >= g_emitters.size()) return nullptr;
  ZRAL_Emitter* e = g_emitters[index];
  return e && e->inUse ? e : nullptr;
}

// The gain goes to OpenAL at once, unlike position, velocity and orientation, which are stored and
// wait for Update.
void ZRAL_Listener::SetGain(float g) {
  gain = g;
  zralListenerf(AL_GAIN, g);
  ZRAL_CHECK("Setting listener gain", "SetGain");
}

void ZRAL_Listener::Update() {
  // OpenAL listener calls act on the current context, so without one there is nothing to set. The
  // stored values remain for a later call.
  if (!zralcGetCurrentContext()) return;
  zralListener3f(AL_POSITION, position[0], position[1], position[2]);
  ZRAL_CHECK("Setting listener position", "Update");
  zralListener3f(AL_VELOCITY, velocity[0], velocity[1], velocity[2]);
  ZRAL_CHECK("Setting listener velocity", "Update");
  // OpenAL expects the orientation as six floats, with the facing vector first and the up vector
  // after it.
  float o[6] = {at[0], at[1], at[2], up[0], up[1], up[2]};
  zralListenerfv(AL_ORIENTATION, o);
  ZRAL_CHECK("Setting listener orientation", "Update");
}

}  // namespace zral

using namespace zral;

namespace {
int32_t Null() { return SetError(3, "A given parameter was nullptr\n"); }
int32_t NoEmitter() { return SetError(5, "Index did not map to an existing audio emitter\n"); }
int32_t NoListener() { return SetError(5, "Index did not map to an existing audio listener\n"); }
int32_t NoListenerRecord() { return SetError(2, "Audio listener has not been initialised\n"); }

// Each voice of the emitter that is active, not stopping and bound to a source.
template <typename F>
void ForLiveVoices(ZRAL_Emitter* e, F f) {
  for (ZRAL_Voice* v : e->voices)
    if (v && v->active && !v->stopping && v->sourceIndex >= 0) f(v);
}
}  // namespace

// The id given out is a position in g_emitters. Freed records stay in the vector and are used
// again before it grows, so the indices of other emitters do not shift.
int32_t ZRAL_EmitterCreate(uint32_t* out) {
  if (!out) return Null();
  for (size_t i = 0; i < g_emitters.size(); ++i) {
    if (!g_emitters[i]->inUse) {
      g_emitters[i]->Reset();
      g_emitters[i]->inUse = true;
      *out = uint32_t(i);
      return 0;
    }
  }
  auto* e = new ZRAL_Emitter;
  e->Reset();
  e->inUse = true;
  g_emitters.push_back(e);
  if (g_busManager) g_busManager->MoveEmitterToMainBus(e);
  *out = uint32_t(g_emitters.size() - 1);
  return 0;
}

int32_t ZRAL_EmitterExists(int32_t index, bool* out) {
  if (!out) return Null();
  *out = Audio_GetActiveEmitter(index) != nullptr;
  return 0;
}

int32_t ZRAL_EmitterFree(int32_t index) {
  ZRAL_Emitter* e = Audio_GetActiveEmitter(index);
  if (!e) return NoEmitter();
  // The loop runs over a copy, so changes that stopping a voice may make to the emitter's own list
  // cannot disturb it.
  std::vector<ZRAL_Voice*> voices = e->voices;
  for (ZRAL_Voice* v : voices)
    if (v && v->active && !v->stopping && v->sourceIndex >= 0) ZRAL_AudioStop(int32_t(v->instanceId));
  if (g_busManager) g_busManager->MoveEmitterToMainBus(e);
  e->inUse = false;
  return 0;
}

// The mixer is checked first, then the bus, then the emitter, so with several of them missing the
// caller sees the error of the earliest check.
int32_t ZRAL_EmitterSetBus(int32_t index, uint32_t bus) {
  if (!g_busManager) return SetError(2, "Audio mixer has not been initialised\n");
  AudioBus* b = g_busManager->FindBus(bus);
  if (!b) return SetError(5, "Handle did not map to an existing audio bus\n");
  ZRAL_Emitter* e = Audio_GetActiveEmitter(index);
  if (!e) return NoEmitter();
  g_busManager->SetEmitterBus(e, b);
  return 0;
}

int32_t ZRAL_EmitterGetBus(int32_t index, uint32_t* out) {
  if (!out) return Null();
  ZRAL_Emitter* e = Audio_GetActiveEmitter(index);
  if (!e) return NoEmitter();
  if (!g_busManager) return SetError(5, "Handle did not map to an existing audio bus\n");
  *out = e->bus ? e->bus->id : 0;
  return 0;
}

// Only the record changes here; nothing is sent to the sources of voices already playing. Gain,
// pitch, falloff and listener mask, in contrast, are pushed at once. Velocity works as position
// does.
int32_t ZRAL_EmitterSetPosition(int32_t index, double x, double y, double z) {
  ZRAL_Emitter* e = Audio_GetActiveEmitter(index);
  if (!e) return NoEmitter();
  e->position[0] = float(x), e->position[1] = float(y), e->position[2] = float(z);
  return 0;
}

int32_t ZRAL_EmitterSetVelocity(int32_t index, double x, double y, double z) {
  ZRAL_Emitter* e = Audio_GetActiveEmitter(index);
  if (!e) return NoEmitter();
  e->velocity[0] = float(x), e->velocity[1] = float(y), e->velocity[2] = float(z);
  return 0;
}

int32_t ZRAL_EmitterGetPosition(int32_t index, float* out) {
  if (!out) return Null();
  ZRAL_Emitter* e = Audio_GetActiveEmitter(index);
  if (!e) return NoEmitter();
  std::copy(e->position, e->position + 3, out);
  return 0;
}

int32_t ZRAL_EmitterGetVelocity(int32_t index, float* out) {
  if (!out) return Null();
  ZRAL_Emitter* e = Audio_GetActiveEmitter(index);
  if (!e) return NoEmitter();
  std::copy(e->velocity, e->velocity + 3, out);
  return 0;
}

int32_t ZRAL_EmitterSetGain(int32_t index, double gain) {
  ZRAL_Emitter* e = Audio_GetActiveEmitter(index);
  if (!e) return NoEmitter();
  // The order of the arguments matters: std::max returns its first one when the comparison with
  // NaN fails, so NaN ends up as 0 just as negative gains do.
  e->gain = float(std::max(0.0, gain));
  // Each source gets the value Audio_NoiseGetGain works out for its voice, not the emitter's gain
  // as such, so the field is set before the voices are visited.
  ForLiveVoices(e, [](ZRAL_Voice* v) {
    zralSourcef(Audio_VoiceSource(v), AL_GAIN, Audio_NoiseGetGain(v));
    ZRAL_CHECK("Setting source gain", "ZRAL_EmitterSetGain");
  });
  return 0;
}

int32_t ZRAL_EmitterGetGain(int32_t index, float* out) {
  if (!out) return Null();
  ZRAL_Emitter* e = Audio_GetActiveEmitter(index);
  if (!e) return NoEmitter();
  *out = e->gain;
  return 0;
}

int32_t ZRAL_EmitterSetPitch(int32_t index, double pitch) {
  ZRAL_Emitter* e = Audio_GetActiveEmitter(index);
  if (!e) return NoEmitter();
  float p = float(pitch);
  // The test is made on the float, after narrowing. A double such as 1e-50 is above zero but
  // becomes 0 as a float, and is raised to FLT_MIN here together with negative values and NaN.
  e->pitch = p < FLT_MIN || p != p ? FLT_MIN : p;
  ForLiveVoices(e, [](ZRAL_Voice* v) {
    zralSourcef(Audio_VoiceSource(v), AL_PITCH, Audio_NoiseGetPitch(v));
    ZRAL_CHECK("Setting source pitch", "ZRAL_EmitterSetPitch");
  });
  return 0;
}

int32_t ZRAL_EmitterGetPitch(int32_t index, float* out) {
  if (!out) return Null();
  ZRAL_Emitter* e = Audio_GetActiveEmitter(index);
  if (!e) return NoEmitter();
  *out = e->pitch;
  return 0;
}

int32_t ZRAL_EmitterSetFalloff(int32_t index, double ref, double max, double factor) {
  ZRAL_Emitter* e = Audio_GetActiveEmitter(index);
  if (!e) return NoEmitter();
  e->referenceDistance = float(ref), e->maxDistance = float(max), e->falloffFactor = float(factor);
  // Voices that are not live are left out; the new distances stay in the emitter's record.
  ForLiveVoices(e, [e](ZRAL_Voice* v) {
    uint32_t s = Audio_VoiceSource(v);
    zralSourcef(s, AL_REFERENCE_DISTANCE, e->referenceDistance);
    ZRAL_CHECK("Setting source reference distance", "ZRAL_EmitterSetFalloff");
    zralSourcef(s, AL_MAX_DISTANCE, e->maxDistance);
    ZRAL_CHECK("Setting source max distance", "ZRAL_EmitterSetFalloff");
    zralSourcef(s, AL_ROLLOFF_FACTOR, e->falloffFactor);
    ZRAL_CHECK("Setting source rolloff factor", "ZRAL_EmitterSetFalloff");
  });
  return 0;
}

int32_t ZRAL_EmitterSetListenerMask(int32_t index, uint32_t mask) {
  ZRAL_Emitter* e = Audio_GetActiveEmitter(index);
  if (!e) return NoEmitter();
  e->listenerMask = mask;
  ForLiveVoices(e, [mask](ZRAL_Voice* v) {
    // The emitter's mask replaces whatever was set on the voice itself, including a mask given
    // through ZRAL_AudioSetListenerMask.
    v->listenerMask = mask;
    zralSourceListenerMask(Audio_VoiceSource(v), v->listenerMask);
    ZRAL_CHECK("Setting source listener mask", "ZRAL_EmitterSetListenerMask");
  });
  return 0;
}

int32_t ZRAL_EmitterGetListenerMask(int32_t index, uint32_t* out) {
  if (!out) return Null();
  ZRAL_Emitter* e = Audio_GetActiveEmitter(index);
  if (!e) return NoEmitter();
  *out = e->listenerMask;
  return 0;
}

// The first two results count slots whether in use or not. With three slots and the middle one
// freed, last is 2, slots is 3 and inUse is 2. With no slots at all, last is 0xFFFFFFFF.
int32_t ZRAL_EngineGetNumEmitters(uint32_t* last, uint32_t* slots, uint32_t* inUse) {
  if (!last || !slots || !inUse) return Null();
  *last = g_emitters.empty() ? 0xFFFFFFFFu : uint32_t(g_emitters.size() - 1);
  *slots = uint32_t(g_emitters.size());
  uint32_t n = 0;
  for (ZRAL_Emitter* e : g_emitters) n += e->inUse ? 1 : 0;
  *inUse = n;
  return 0;
}

int32_t ZRAL_ListenerGetCount(uint32_t* out) {
  if (!out) return Null();
  *out = 1;
  return 0;
}

// There is one listener, at index 0, and its description is fixed, so this answers even before the
// listener record exists.
int32_t ZRAL_ListenerGetInfo(int32_t index, ZRAL_ListenerInfo* out) {
  if (!out) return Null();
  if (index != 0) return NoListener();
  *out = {"default", 1, 0};
  return 0;
}

// The caller must provide twelve floats: position in 0 to 2, velocity in 3 to 5, the facing vector
// in 6 to 8 and the up vector in 9 to 11. A missing record is reported before a wrong index.
int32_t ZRAL_ListenerGetData(int32_t index, float* out) {
  if (!out) return Null();
  if (!g_listener) return NoListenerRecord();
  if (index != 0) return NoListener();
  std::copy(g_listener->position, g_listener->position + 3, out);
  std::copy(g_listener->velocity, g_listener->velocity + 3, out + 3);
  std::copy(g_listener->at, g_listener->at + 3, out + 6);
  std::copy(g_listener->up, g_listener->up + 3, out + 9);
  return 0;
}

int32_t ZRAL_ListenerGetGain(int32_t index, float* out) {
  if (!out) return Null();
  if (!g_listener) return NoListenerRecord();
  if (index != 0) return NoListener();
  *out = g_listener->gain;
  return 0;
}

int32_t ZRAL_ListenerSetGain(int32_t index, float gain) {
  if (!g_listener) return NoListenerRecord();
  if (index != 0) return NoListener();
  // NaN is the only value not equal to itself, so the second test catches it; both it and negative
  // gains become 0.
  g_listener->SetGain(gain < 0 || gain != gain ? 0.0f : gain);
  return 0;
}

// The new position is only stored here and reaches OpenAL with the next Update. The same holds for
// velocity and orientation.
int32_t ZRAL_ListenerSetPosition(int32_t index, double x, double y, double z) {
  if (!g_listener) return NoListenerRecord();
  if (index != 0) return NoListener();
  g_listener->position[0] = float(x), g_listener->position[1] = float(y), g_listener->position[2] = float(z);
  return 0;
}

int32_t ZRAL_ListenerSetVelocity(int32_t index, double x, double y, double z) {
  if (!g_listener) return NoListenerRecord();
  if (index != 0) return NoListener();
  g_listener->velocity[0] = float(x), g_listener->velocity[1] = float(y), g_listener->velocity[2] = float(z);
  return 0;
}

int32_t ZRAL_ListenerSetOrientation(int32_t index, double ax, double ay, double az, double ux, double uy, double uz) {
  if (!g_listener) return NoListenerRecord();
  if (index != 0) return NoListener();
  float* a = g_listener->at;
  float* u = g_listener->up;
  // The vectors are kept as given, narrowed to float, and are not normalised.
  a[0] = float(ax), a[1] = float(ay), a[2] = float(az);
  u[0] = float(ux), u[1] = float(uy), u[2] = float(uz);
  return 0;
}

int32_t ZRAL_ListenerGetGlobalMask(uint32_t* out) {
  if (!out) return Null();
  *out = g_globalListenerMask;
  return 0;
}

int32_t ZRAL_ListenerSetGlobalMask(uint32_t mask) {
  g_globalListenerMask = mask;
  return 0;
}
