// Buses: the bus manager with its main bus (handle 0), created buses with their
// eight effect slots, bypass and gain, the effect registry, and the bus pass that
// runs each bus's effects and gain and sums the buses into the output. The effect
// kinds themselves register through AudioBusManager::RegisterEffect.
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"
#include "DU_Vodire/ZRAL/src/Audio_Effects.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zral {

AudioBusManager* g_busManager = nullptr;

AudioBusManager::AudioBusManager() { CreateBus(); }
AudioBusManager::~AudioBusManager() = default;

// Under the lock: a bus struct collected on the collector's thread destroys its
// bus while the main thread may be looking buses up.
AudioBus* AudioBusManager::FindBus(uint32_t id) {
  ScopedLock lock(mutex);
  for (auto& b : m_buses)
    if (b->id == id) return b.get();
  return nullptr;
}

AudioBus* AudioBusManager::CreateBus() {
  ScopedLock lock(mutex);
  auto bus = std::make_unique<AudioBus>();
  bus->id = m_nextBusId++;
  bus->gain = std::make_shared<GainEffect>();
  m_buses.push_back(std::move(bus));
  return m_buses.back().get();
}

void AudioBusManager::DestroyBus(AudioBus* bus) {
  if (!bus || bus == GetMainBus()) return;
  // Sources mixed into the bus go to the main bus.
  if (ALCcontext* c = zralcGetCurrentContext()) {
    ScopedLock ctxLock(c->mutex);
    for (ALsource* s : c->sources)
      if (s->bus == bus) s->bus = nullptr;
  }
  ScopedLock lock(mutex);
  auto it = std::find_if(m_buses.begin(), m_buses.end(), [bus](auto& b) { return b.get() == bus; });
  if (it == m_buses.end()) return;
  // Its emitters, and so their voices, are mixed into the main bus from now on.
  std::vector<ZRAL_Emitter*> moved = std::move(bus->emitters);
  for (ZRAL_Emitter* e : moved) Route(e, GetMainBus());
  m_buses.erase(it);
}

std::shared_ptr<AudioEffect> AudioBusManager::FindEffect(uint32_t id) {
  ScopedLock lock(mutex);
  auto it = m_effects.find(id);
  return it == m_effects.end() ? nullptr : it->second;
}

uint32_t AudioEffect_TakeId() {
  static std::atomic<uint32_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

uint32_t AudioBusManager::RegisterEffect(std::shared_ptr<AudioEffect> effect) {
  ScopedLock lock(mutex);
  const uint32_t id = effect->id;
  m_effects[id] = std::move(effect);
  return id;
}

uint32_t AudioBusManager::CreateEffect(uint32_t type, const double* params) {
  std::shared_ptr<AudioEffect> e = AudioEffect_Create(type, params, m_rate, m_channels);
  return e ? RegisterEffect(std::move(e)) : 0xFFFFFFFFu;
}

void AudioBusManager::FreeEffect(uint32_t id) {
  std::shared_ptr<AudioEffect> last;  // destroyed after the lock is let go
  ScopedLock lock(mutex);
  auto it = m_effects.find(id);
  if (it == m_effects.end()) return;
  last = std::move(it->second);
  m_effects.erase(it);
}

void AudioBusManager::PrepareBuffers(uint32_t maxChannels, uint32_t outChannels, uint32_t frames) {
  size_t scratchSize = size_t(frames) * std::max(maxChannels, 2u);
  if (scratch.size() < scratchSize) scratch.resize(scratchSize);
  size_t n = size_t(frames) * outChannels;
  for (auto& b : m_buses) {
    if (b->buffer.size() < n) b->buffer.resize(n);
    std::fill(b->buffer.begin(), b->buffer.begin() + n, 0.0f);
  }
}

void AudioBusManager::MixBuses(uint32_t outChannels, uint32_t frames) {
  size_t n = size_t(frames) * outChannels;
  if (mixBuffer.size() < n) mixBuffer.resize(n);
  std::fill(mixBuffer.begin(), mixBuffer.begin() + n, 0.0f);
  // Created buses first, summed into the main bus; then the main bus into the
  // output. A bus runs its slots in order and then its gain unless it is bypassed;
  // a created bus that no emitter is routed to holds no voices and is not run.
  AudioBus* main = GetMainBus();
  auto sum = [&](AudioBus* b, float* out, bool run) {
    float* samples = b->buffer.data();
    float g = 1.0f;
    if (run && !b->bypass) {
      for (auto& slot : b->slots)
        if (slot) slot->Process(samples, outChannels, frames);
      g = float(b->gain->GetGain());
    }
    for (size_t i = 0; i < n; ++i) out[i] += samples[i] * g;
  };
  for (auto& b : m_buses)
    if (b.get() != main) sum(b.get(), main->buffer.data(), !b->emitters.empty());
  sum(main, mixBuffer.data(), true);
}

void AudioBusManager::NotifyDeviceChange(uint32_t rate, uint32_t channels) {
  ScopedLock lock(mutex);
  m_rate = rate;
  m_channels = channels;
  for (auto& [id, e] : m_effects) e->OnDeviceChange(rate, channels);
}

void AudioBusManager::MoveEmitterToMainBus(ZRAL_Emitter* e) { SetEmitterBus(e, nullptr); }

void AudioBusManager::SetEmitterBus(ZRAL_Emitter* e, AudioBus* bus) {
  if (!e) return;
  ScopedLock lock(mutex);
  Route(e, bus ? bus : GetMainBus());
}

// Takes the emitter off the list of the bus it is on (the main bus when it has
// none), lists it on `bus` and points its voices' sources there. Under the lock.
void AudioBusManager::Route(ZRAL_Emitter* e, AudioBus* bus) {
  AudioBus* main = GetMainBus();
  AudioBus* from = e->bus ? e->bus : main;
  auto it = std::find(from->emitters.begin(), from->emitters.end(), e);
  if (it != from->emitters.end()) from->emitters.erase(it);
  if (std::find(bus->emitters.begin(), bus->emitters.end(), e) == bus->emitters.end()) bus->emitters.push_back(e);
  e->bus = (bus == main) ? nullptr : bus;
  // Every listed voice moves, a fading one too (its tail belongs to the new bus);
  // an entry whose voice has ended may name a source that serves another voice now.
  for (ZRAL_Voice* v : e->voices)
    if (v && v->active && v->sourceIndex >= 0) {
      zralSourcep(Audio_VoiceSource(v), AL_SOURCE_BUS, Audio_NoiseGetBus(v));
      ZRAL_CHECK("Setting source bus", "SetEmitterBus");
    }
}

std::vector<uint32_t> AudioBusManager::EmitterIds(AudioBus* bus) {
  std::vector<uint32_t> ids;
  for (ZRAL_Emitter* e : bus->emitters) {
    if (!e->inUse) continue;
    auto it = std::find(g_emitters.begin(), g_emitters.end(), e);
    if (it != g_emitters.end()) ids.push_back(uint32_t(it - g_emitters.begin()));
  }
  return ids;
}

}  // namespace zral

using namespace zral;

namespace {
int32_t NoMixer() { return SetError(2, "Audio mixer has not been initialised\n"); }
int32_t NoBus() { return SetError(5, "Handle did not map to an existing audio bus\n"); }
int32_t NoEffect() { return SetError(5, "Handle did not map to an existing audio effect\n"); }
int32_t Null() { return SetError(3, "A given parameter was nullptr\n"); }
}  // namespace

int32_t ZRAL_BusCreate(uint32_t* out) {
  if (!out) return Null();
  if (!g_busManager) return NoMixer();
  *out = g_busManager->CreateBus()->id;
  return 0;
}

int32_t ZRAL_BusDestroy(uint32_t handle) {
  if (handle == 0) return SetError(4, "Cannot free main audio bus\n");
  if (!g_busManager) return 0;
  AudioBus* b = g_busManager->FindBus(handle);
  if (!b) return NoBus();
  g_busManager->DestroyBus(b);
  return 0;
}

int32_t ZRAL_BusSetEffect(uint32_t bus, int32_t slot, uint32_t effect) {
  if (!g_busManager) return NoMixer();
  AudioBus* b = g_busManager->FindBus(bus);
  if (!b) return NoBus();
  auto e = g_busManager->FindEffect(effect);
  if (!e) return NoEffect();
  if (slot >= 0 && slot < 8) {
    ScopedLock lock(g_busManager->mutex);
    b->slots[slot] = e;
  }
  return 0;
}

int32_t ZRAL_BusGetEffect(uint32_t bus, int32_t slot, uint32_t* out) {
  if (!out) return Null();
  if (!g_busManager) return NoMixer();
  AudioBus* b = g_busManager->FindBus(bus);
  if (!b) return NoBus();
  *out = (slot >= 0 && slot < 8 && b->slots[slot]) ? b->slots[slot]->id : 0xFFFFFFFFu;
  return 0;
}

int32_t ZRAL_BusClearEffect(uint32_t bus, int32_t slot) {
  if (!g_busManager) return NoMixer();
  if (slot >= 8) return SetError(7, "Attempted to clear a non-existent effect slot\n");
  AudioBus* b = g_busManager->FindBus(bus);
  if (!b) return NoBus();
  if (slot < 0 || !b->slots[slot]) return SetError(4, "Attempted to clear an empty bus slot\n");
  ScopedLock lock(g_busManager->mutex);
  b->slots[slot].reset();
  return 0;
}

int32_t ZRAL_BusSetParameter(uint32_t bus, int32_t parameter, double value) {
  if (!g_busManager) return NoMixer();
  AudioBus* b = g_busManager->FindBus(bus);
  if (!b) return NoBus();
  ScopedLock lock(g_busManager->mutex);
  if (parameter == 0) b->bypass = value != 0;
  else if (parameter == 1) b->gain->SetGain(AudioEffect_Clamp(double(float(value)), 0.0, 3.4028234663852886e38));
  else return SetError(4, "Attempted to set unknown bus parameter\n");
  return 0;
}

int32_t ZRAL_BusGetParameter(uint32_t bus, int32_t parameter, double* out) {
  if (!out) return Null();
  if (!g_busManager) return NoMixer();
  AudioBus* b = g_busManager->FindBus(bus);
  if (!b) return NoBus();
  if (parameter == 0) *out = b->bypass ? 1.0 : 0.0;
  else if (parameter == 1) *out = b->gain->GetGain();
  else return SetError(4, "Attempted to get unknown bus parameter\n");
  return 0;
}

int32_t ZRAL_BusClearEmitters(uint32_t bus) {
  if (!g_busManager) return NoMixer();
  AudioBus* b = g_busManager->FindBus(bus);
  if (!b) return NoBus();
  if (b == g_busManager->GetMainBus()) return SetError(4, "Cannot clear emitters on the main audio bus\n");
  std::vector<ZRAL_Emitter*> listed = b->emitters;
  for (ZRAL_Emitter* e : listed) g_busManager->MoveEmitterToMainBus(e);
  return 0;
}

int32_t ZRAL_BusGetNumEmitters(uint32_t bus, uint32_t* out) {
  if (!out) return Null();
  if (!g_busManager) return NoMixer();
  AudioBus* b = g_busManager->FindBus(bus);
  if (!b) return NoBus();
  *out = uint32_t(g_busManager->EmitterIds(b).size());
  return 0;
}

int32_t ZRAL_BusGetEmitterIds(uint32_t bus, uint32_t* out) {
  if (!out) return Null();
  if (!g_busManager) return NoMixer();
  AudioBus* b = g_busManager->FindBus(bus);
  if (!b) return NoBus();
  for (uint32_t id : g_busManager->EmitterIds(b)) *out++ = id;
  return 0;
}

int32_t ZRAL_EffectCreate(uint32_t type, const double* params, uint32_t* out) {
  if (!out) return Null();
  if (!g_busManager) return NoMixer();
  if (type >= kEffectTypeCount) return SetError(7, "Unknown audio effect type\n");
  *out = g_busManager->CreateEffect(type, params);
  return 0;
}

int32_t ZRAL_EffectSetEQBand(uint32_t eqHandle, int32_t band, uint32_t bandHandle) {
  if (!g_busManager) return NoMixer();
  if (band < 0 || band > 7) return SetError(7, "EQ band index out of range\n");
  auto eq = std::dynamic_pointer_cast<EQEffect>(g_busManager->FindEffect(eqHandle));
  if (!eq) return NoEffect();
  // A handle that names no effect (a band that could not be made) leaves the
  // band empty: the equaliser runs without it.
  auto b = g_busManager->FindEffect(bandHandle);
  ScopedLock lock(g_busManager->mutex);
  eq->SetBand(band, b);
  return 0;
}

int32_t ZRAL_EffectFree(uint32_t handle) {
  if (g_busManager) g_busManager->FreeEffect(handle);
  return 0;
}

int32_t ZRAL_EffectSetParameter(uint32_t handle, int32_t parameter, double value) {
  if (!g_busManager) return NoMixer();
  auto e = g_busManager->FindEffect(handle);
  if (!e) return NoEffect();
  ScopedLock lock(g_busManager->mutex);
  e->SetParameter(parameter, value);
  return 0;
}
