// Effect and bus structs: the parameter tables with their ranges, the member
// accessors scripts reach through each class's shared prototype, and the
// write-through to the audio library.
#include "DU_Vodire/Files/Sound/Audio_Structs.h"

#include <cfloat>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Sound/Audio_Interface.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"
#include "DU_Vodire/ZRAL/ZRAL.h"

namespace {

// Keeps two kinds of script object, effects and buses, in step with the audio library. A script
// write goes through an accessor that checks the kind of self, is clamped against a table, is
// stored in the struct and is then sent to the library. An effect struct owns no engine effect
// until it is put in a bus slot; each placement creates another engine handle, and later writes go
// to every handle held. The structs belong to the garbage collector, so effects held in C++ arrays
// have to be pushed for marking and stores announced through the barrier. Library buses other than
// the main one are found by handle through a map guarded by a mutex.
constexpr double kMax = DBL_MAX;
// Start value for handles the library is asked to fill in; if it is still there afterwards, there
// is no engine effect.
constexpr uint32_t kNoHandle = 0xFFFFFFFFu;

// ---------------------------------------------------------------- parameter tables
#define BYPASS {"bypass", 0, 1, 0, 1}
// Each row is name, minimum, maximum, default and a whole-number flag. The row's position is the
// parameter index used in m_params and in the library calls, so rows can't be reordered on this
// side alone. Row 0 has to stay bypass, because its accessors read and write index 0 directly.
const AudioEffectParamDesc kBitcrusher[] = {
    BYPASS, {"gain", 0, kMax, 1.0, 0}, {"factor", 1, 100, 20, 1}, {"resolution", 2, 16, 8, 1}, {"mix", 0, 1, 0.8, 0}};
const AudioEffectParamDesc kDelay[] = {
    BYPASS, {"time", 0, 5, 0.2, 0}, {"feedback", 0, 1, 0.5, 0}, {"mix", 0, 1, 0.35, 0}};
const AudioEffectParamDesc kGain[] = {BYPASS, {"gain", 0, kMax, 0.5, 0}};
// For the filter tables, row 1 must be the frequency: SetParam and AudioEffectStruct_Create limit
// index 1 by FrequencyCap() instead of the maximum given here. The minimum of 10 still applies.
const AudioEffectParamDesc kHPF2[] = {BYPASS, {"cutoff", 10, 21600, 1500, 0}, {"q", 1, 100, 1.5, 0}};
const AudioEffectParamDesc kLPF2[] = {BYPASS, {"cutoff", 10, 21600, 500, 0}, {"q", 1, 100, 1.5, 0}};
const AudioEffectParamDesc kReverb1[] = {
    BYPASS, {"size", 0, 1, 0.7, 0}, {"damp", 0, 1, 0.1, 0}, {"mix", 0, 1, 0.35, 0}};
const AudioEffectParamDesc kTremolo[] = {BYPASS,
                                         {"rate", 0, 20, 5.0, 0},
                                         {"intensity", 0, 1, 1.0, 0},
                                         {"offset", 0, 1, 0.0, 0},
                                         {"shape", 0, 4, 0, 1}};
const AudioEffectParamDesc kPeakEQ[] = {
    BYPASS, {"freq", 10, 21600, 1500, 0}, {"q", 1, 100, 1.0, 0}, {"gain", 0.000001, kMax, 0.01, 0}};
const AudioEffectParamDesc kHiShelf[] = {
    BYPASS, {"freq", 10, 21600, 5000, 0}, {"q", 1, 100, 1.0, 0}, {"gain", 0.000001, kMax, 0.01, 0}};
const AudioEffectParamDesc kLoShelf[] = {
    BYPASS, {"freq", 10, 21600, 500, 0}, {"q", 1, 100, 1.0, 0}, {"gain", 0.000001, kMax, 0.01, 0}};
// Only bypass is a number here; the eight bands are separate effect structs held in m_bands.
const AudioEffectParamDesc kEQ[] = {BYPASS};
// With seven rows this is the longest table, and it sets the size of kParamGetters and
// kParamSetters. A longer table needs both arrays extended, since EffectProperties indexes them by
// row.
const AudioEffectParamDesc kCompressor[] = {BYPASS,
                                            {"ingain", 0, kMax, 1.0, 0},
                                            {"threshold", 0.001, 1, 0.125, 0},
                                            {"ratio", 1, kMax, 4.0, 0},
                                            {"attack", 0.001, 0.1, 0.05, 0},
                                            {"release", 0.01, 1, 0.25, 0},
                                            {"outgain", 0, kMax, 1.0, 0}};
#undef BYPASS

// What the constructor needs to set up one effect type: the script-visible names and the parameter
// table with its length.
struct EffectClass {
  const char* className;
  const char* prototypeName;
  const AudioEffectParamDesc* params;
  int32_t count;
};
#define CLASS(name, table) {name "Effect", name "EffectPrototype", table, int32_t(sizeof table / sizeof table[0])}
// Indexed directly by effect type, so the order of the entries must follow the AUDIO_EFFECT_
// values.
const EffectClass kClasses[AUDIO_EFFECT_TYPE_COUNT] = {
    CLASS("Bitcrusher", kBitcrusher), CLASS("Delay", kDelay),     CLASS("Gain", kGain),
    CLASS("HPF2", kHPF2),             CLASS("LPF2", kLPF2),       CLASS("Reverb1", kReverb1),
    CLASS("Tremolo", kTremolo),       CLASS("PeakEQ", kPeakEQ),   CLASS("HiShelf", kHiShelf),
    CLASS("LoShelf", kLoShelf),       CLASS("EQ", kEQ),           CLASS("Compressor", kCompressor),
};
#undef CLASS

// Parallel to kBandTypes and to m_bands: band b has the name, type and struct at the same index.
// Band 0 is a high-pass and band 7 a low-pass, whose tables stop at q; the six between also have a
// gain at index 3.
const char* const kBandNames[8] = {"locut", "loshelf", "eq1", "eq2", "eq3", "eq4", "hishelf", "hicut"};
const uint32_t kBandTypes[8] = {AUDIO_EFFECT_HPF2,   AUDIO_EFFECT_LOSHELF, AUDIO_EFFECT_PEAKEQ,  AUDIO_EFFECT_PEAKEQ,
                                AUDIO_EFFECT_PEAKEQ, AUDIO_EFFECT_PEAKEQ,  AUDIO_EFFECT_HISHELF, AUDIO_EFFECT_LPF2};

// True for the types whose parameter 1 is a frequency and so depends on the output device's rate.
bool IsFilter(uint32_t type) {
  return type == AUDIO_EFFECT_HPF2 || type == AUDIO_EFFECT_LPF2 || type == AUDIO_EFFECT_PEAKEQ ||
         type == AUDIO_EFFECT_HISHELF || type == AUDIO_EFFECT_LOSHELF;
}

// 0.45 x the output device's rate; 48000 stands in when the library cannot say.
double FrequencyCap() {
  uint32_t rate = 0;
  if (Audio_CheckResult(ZRAL_EngineGetSampleRate(&rate)) != 0 || rate == 0) rate = 48000;
  // At 48000 Hz this gives 21600, the maximum in the filter tables; at 44100 Hz it gives 19845, so
  // a device with a lower rate tightens the limit.
  return 0.45 * double(rate);
}

// Into [lo, hi]; a NaN ends up as the minimum, like a value at or below it.
double Clamp(double v, double lo, double hi) {
  if (std::isnan(v)) return lo;
  // Positive infinity fails the comparison and becomes hi, so an infinite gain is held as the
  // finite kMax.
  const double x = v <= hi ? v : hi;
  return x > lo ? x : lo;
}

// One shared prototype per effect type, handed by address to InitNativeClass each time a struct is
// constructed.
ZRObjectBase* g_EffectPrototypes[AUDIO_EFFECT_TYPE_COUNT] = {};
ZRObjectBase* g_BusPrototype = nullptr;

// Checks the object kind before the downcast, because an accessor receives whatever self it was
// called on. For a null or foreign self the answer is null, and the accessors then do nothing and
// leave the result as it was.
AudioEffectStruct* EffectSelf(CInstance* self) {
  auto* o = reinterpret_cast<ZRObjectBase*>(self);
  return o != nullptr && o->m_objectKind == OBJECT_KIND_AUDIO_EFFECT ? static_cast<AudioEffectStruct*>(o) : nullptr;
}
AudioBusStruct* BusSelf(CInstance* self) {
  auto* o = reinterpret_cast<ZRObjectBase*>(self);
  return o != nullptr && o->m_objectKind == OBJECT_KIND_AUDIO_BUS ? static_cast<AudioBusStruct*>(o) : nullptr;
}

// ---------------------------------------------------------------- effect members
void GetType(RValue& r, CInstance* self, CInstance*, int, RValue*) {
  if (AudioEffectStruct* e = EffectSelf(self)) {
    r.v64 = int64_t(e->m_type);
    r.flags = 0;
    r.kind = VALUE_INT32;
  }
}
void GetBypass(RValue& r, CInstance* self, CInstance*, int, RValue*) {
  if (AudioEffectStruct* e = EffectSelf(self)) RValue_FromBool(&r, e->m_params[0] != 0 ? 1 : 0);
}
// Goes through SetParam, so the engine copies follow at once and not just the stored value.
void SetBypass(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  if (AudioEffectStruct* e = EffectSelf(self)) e->SetParam(0, ZRGetBool(a, 0) ? 1.0 : 0.0);
}
// One instance per table row. The bound check matters because EffectSelf accepts an effect of any
// type: GetParam<4> on a Delay, which has four parameters (0 to 3), must not read past m_params.
template <int I>
void GetParam(RValue& r, CInstance* self, CInstance*, int, RValue*) {
  AudioEffectStruct* e = EffectSelf(self);
  if (e != nullptr && I < e->ParamCount()) RValue_FromReal(&r, e->m_params[I]);
}
template <int I>
void SetParam(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  AudioEffectStruct* e = EffectSelf(self);
  // The value is narrowed to float precision first, as AudioEffectStruct_Create also does, so 0.1
  // reads back as about 0.100000001.
  if (e != nullptr && I < e->ParamCount()) e->SetParam(I, double(float(ZRGetReal(a, 0))));
}
template <int B>
void GetBand(RValue& r, CInstance* self, CInstance*, int, RValue*) {
  AudioEffectStruct* e = EffectSelf(self);
  if (e != nullptr && e->m_bands[B] != nullptr) RValue_FromObject(&r, e->m_bands[B]);
}

// Entry 0 is null because bypass has its own boolean accessors; EffectProperties starts at row 1
// and never uses it.
const ScriptBuiltinFn kParamGetters[7] = {nullptr,     GetParam<1>, GetParam<2>, GetParam<3>,
                                          GetParam<4>, GetParam<5>, GetParam<6>};
const ScriptBuiltinFn kParamSetters[7] = {nullptr,     SetParam<1>, SetParam<2>, SetParam<3>,
                                          SetParam<4>, SetParam<5>, SetParam<6>};
const ScriptBuiltinFn kBandGetters[8] = {GetBand<0>, GetBand<1>, GetBand<2>, GetBand<3>,
                                         GetBand<4>, GetBand<5>, GetBand<6>, GetBand<7>};

// type, bypass, each further parameter; the EQ's eight bands.
std::vector<NativeProperty> EffectProperties(uint32_t type) {
  // Type and the EQ bands get no setter. A script changes a band by writing to the members of the
  // band struct it reads, and that struct passes the change to its own engine handles.
  const EffectClass& c = kClasses[type];
  std::vector<NativeProperty> p = {{"type", GetType, nullptr}, {"bypass", GetBypass, SetBypass}};
  for (int32_t i = 1; i < c.count; ++i) p.push_back({c.params[i].name, kParamGetters[i], kParamSetters[i]});
  if (type == AUDIO_EFFECT_EQ)
    for (int b = 0; b < 8; ++b) p.push_back({kBandNames[b], kBandGetters[b], nullptr});
  return p;
}

// Reads a member as a number. A real is taken directly; anything else is converted from a
// temporary copy, so the converter is never given the member's own cell.
double MemberNumber(const RValue* v) {
  if (RValue_Kind(*v) == VALUE_REAL) return v->val;
  RValue copy;
  RValue_Copy(&copy, v);
  const double d = ZRGetReal(&copy, 0);
  RValue_Free(&copy);
  return d;
}

// ---------------------------------------------------------------- bus members
struct BusParam {
  const char* name;
  double min, max, def;
  bool integer;
};
// Index 0 is bypass and index 1 is gain, in m_paramValues as well as in the library's parameter
// calls.
const BusParam kBusParams[2] = {{"bypass", 0, 1, 0, true}, {"gain", 0, kMax, 1, false}};

// Reads the live value from the library, not the copy in m_paramValues. If the call writes
// nothing, the answer is 0.
double BusRead(AudioBusStruct* b, int32_t index) {
  double v = 0;
  Audio_CheckResult(ZRAL_BusGetParameter(b->m_handle, index, &v));
  return v;
}
void BusGetBypass(RValue& r, CInstance* self, CInstance*, int, RValue*) {
  if (AudioBusStruct* b = BusSelf(self)) RValue_FromBool(&r, BusRead(b, 0) != 0 ? 1 : 0);
}
void BusSetBypass(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  if (AudioBusStruct* b = BusSelf(self)) AudioBus_SetParam(b, 0, ZRGetBool(a, 0) ? 1.0 : 0.0);
}
void BusGetGain(RValue& r, CInstance* self, CInstance*, int, RValue*) {
  if (AudioBusStruct* b = BusSelf(self)) RValue_FromReal(&r, BusRead(b, 1));
}
void BusSetGain(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  // Unlike effect parameters, a bus gain isn't narrowed to float, so a real keeps its full
  // precision.
  if (AudioBusStruct* b = BusSelf(self))
    AudioBus_SetParam(b, 1, RValue_Kind(a[0]) == VALUE_REAL ? a[0].val : ZRGetReal(a, 0));
}
void BusGetEffects(RValue& r, CInstance* self, CInstance*, int, RValue* a) {
  AudioBusStruct* b = BusSelf(self);
  if (b == nullptr) return;
  // For a read, the array index arrives in a[0]; ARRAY_INDEX_NONE means the member was read
  // without an index.
  const int32_t index = int32_t(a[0].v64);
  if (index == ARRAY_INDEX_NONE) {
    // The array is built anew for each read, so changing its elements doesn't change the bus.
    // Empty slots keep whatever SetNewArray put there.
    RefCountedArray* items = corelib::SetNewArray(r, 8);
    for (int i = 0; i < 8; ++i)
      if (b->m_effects[i] != nullptr) RValue_FromObject(&items->items[i], b->m_effects[i]);
    return;
  }
  if (index >= 8) return ZRError("Invalid index %d for array of size %d.", index, 8);
  // An empty slot leaves the result untouched, and so does a negative index, without an error.
  if (index >= 0 && b->m_effects[index] != nullptr) RValue_FromObject(&r, b->m_effects[index]);
}
void BusSetEffects(RValue&, CInstance* self, CInstance*, int, RValue* a) {
  AudioBusStruct* b = BusSelf(self);
  if (b == nullptr) return;
  // For a write, a[0] holds the new value and a[1] the index, the reverse of what the read
  // accessor might suggest.
  const int32_t index = int32_t(a[1].v64);
  if (index == ARRAY_INDEX_NONE) return ZRError("Cannot overwrite Struct.AudioBus.effects - access elements by index.");
  if (index >= 8) return ZRError("Invalid index %d for array of size %d.", index, 8);
  // Null here means either undefined, which empties the slot, or a wrong type, which the next
  // check turns into an error before the bus is touched.
  AudioEffectStruct* effect = AudioEffectStruct_Of(&a[0]);
  if (effect == nullptr && RValue_Kind(a[0]) != VALUE_UNDEFINED)
    return ZRError("Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined.");
  if (index >= 0) AudioBus_SetEffect(b, uint32_t(index), effect);
}
const NativeProperty kBusProperties[3] = {
    {"bypass", BusGetBypass, BusSetBypass}, {"gain", BusGetGain, BusSetGain}, {"effects", BusGetEffects, BusSetEffects}};

// The main bus is kept apart from the map, so AudioBus_Find has to test it separately.
AudioBusStruct* g_MainAudioBus = nullptr;
// Guards g_AudioBusMap, since bus structs can be destroyed on the collector's thread while others
// are created or looked up.
std::mutex g_AudioBusMapMutex;
std::unordered_map<uint32_t, AudioBusStruct*> g_AudioBusMap;

// Hands a child to the collector's mark queue; empty slots, and a collector with no push hook set,
// are skipped.
void PushChild(ZRObjectBase* child, ZRObjectBase* parent) {
  if (child != nullptr && g_ObjectGC.pushForMark != nullptr) g_ObjectGC.pushForMark(child, parent);
}

}  // namespace

// Looks a member up by name along the prototype chain and answers null when it isn't found.
// Because native accessors are reached this way too, an existing effect struct can serve as the
// parameters of a new one. A property's value comes back in a scratch cell, so copy it before
// doing further lookups.
RValue* Audio_StructMember(const RValue* s, const char* name) {
  ZRObjectBase* obj = s != nullptr && RValue_Kind(*s) == VALUE_OBJECT ? s->pObj : nullptr;
  if (obj == nullptr) return nullptr;
  const int32_t slot = Variable_FindSlotOrBuiltin(name);
  if (slot < 0) return nullptr;
  for (ZRObjectBase* o = obj; o != nullptr; o = o->m_prototype) {
    RValue* cell = o->FindMemberInMap(slot);
    // An unset cell doesn't hide a member of the same name further up the chain.
    if (cell == nullptr || RValue_Kind(*cell) == VALUE_UNSET) continue;
    if (!ObjectProperty_Is(cell)) return cell;
    RValue* value = Object_ScratchValue();
    // The getter runs on obj, where the search began, and not on the prototype holding the
    // property; otherwise the accessor would see the wrong self.
    ObjectProperty_Get(value, cell->pObj, obj, ARRAY_INDEX_NONE);
    return value;
  }
  return nullptr;
}

// ---------------------------------------------------------------- effect structs

AudioEffectStruct::AudioEffectStruct(uint32_t type) : ZRObjectBase(0, VALUE_UNSET), m_type(type) {
  m_objectKind = OBJECT_KIND_AUDIO_EFFECT;
  static std::vector<NativeProperty> properties[AUDIO_EFFECT_TYPE_COUNT];
  // Built on the first use of each type and kept in a static, so the pointer passed to
  // InitNativeClass stays valid after the constructor returns.
  if (properties[type].empty()) properties[type] = EffectProperties(type);
  InitNativeClass(&g_EffectPrototypes[type], kClasses[type].className, kClasses[type].prototypeName,
                  properties[type].data(), int32_t(properties[type].size()));
  ObjectGC_Register(this);
  // Sizes the array only. Zero is outside some ranges (a filter's q starts at 1), so effects
  // should be made through AudioEffectStruct_Create, which fills in the values.
  m_params.assign(size_t(kClasses[type].count), 0.0);
}

AudioEffectStruct::~AudioEffectStruct() {
  // Frees every engine copy still listed; ReleaseEngineEffect removes a handle from the list
  // before freeing it, so none is freed twice.
  for (uint32_t h : m_handles) ZRAL_EffectFree(h);
}

bool AudioEffectStruct::MarkForGC(uint32_t* bits, int32_t bitCount) {
  if (!ZRObjectBase::MarkForGC(bits, bitCount)) return false;
  // The bands live in a plain C++ array that the base class can't see; without this push a band
  // could be collected while its equaliser is still in use.
  for (AudioEffectStruct* band : m_bands) PushChild(band, this);
  return true;
}

void AudioEffectStruct::Free(bool keepSmallMap) {
  // Members are released first, because the object no longer exists after the delete. The
  // GC-thread variant differs only in passing its release batch.
  FreeMembers(keepSmallMap, nullptr);
  delete this;
}

void AudioEffectStruct::FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) {
  FreeMembers(keepSmallMap, batch);
  delete this;
}

const AudioEffectParamDesc* AudioEffectStruct::GetParamDescs() const { return kClasses[m_type].params; }
int32_t AudioEffectStruct::ParamCount() const { return kClasses[m_type].count; }

// Clamps to the table's range, floors whole-number parameters, stores the result and sends it to
// each engine copy. A Bitcrusher factor of 20.7 becomes 20, and 250 becomes 100. An index outside
// the table is ignored.
void AudioEffectStruct::SetParamBase(int32_t index, double value) {
  if (index < 0 || index >= ParamCount()) return;
  const AudioEffectParamDesc& d = GetParamDescs()[index];
  double x = Clamp(value, d.min, d.max);
  if (d.whole) x = std::floor(x);
  m_params[size_t(index)] = x;
  for (uint32_t h : m_handles) ZRAL_EffectSetParameter(h, index, x);
}

// The entry point for changes after creation. A filter's frequency is limited by the current
// device rate: a cutoff of 30000 becomes 19845 on a 44100 Hz device. All else goes to
// SetParamBase.
void AudioEffectStruct::SetParam(int32_t index, double value) {
  if (index != 1 || !IsFilter(m_type)) return SetParamBase(index, value);
  const double x = Clamp(value, GetParamDescs()[1].min, FrequencyCap());
  m_params[1] = x;
  for (uint32_t h : m_handles) ZRAL_EffectSetParameter(h, 1, x);
}

// Makes one more library effect from the stored values and remembers its handle, so the same
// struct can sit in several slots or buses and still be changed as one. Answers kNoHandle when the
// library refuses, and then nothing is remembered.
uint32_t AudioEffectStruct::CreateEngineEffect() {
  uint32_t h = kNoHandle;
  const int32_t r = ZRAL_EffectCreate(m_type, m_params.data(), &h);
  Audio_CheckResult(r);
  if (r != 0) return kNoHandle;
  m_handles.push_back(h);
  // An equaliser also gets a fresh engine effect for each band, created by the band's own struct
  // so that later writes to the band reach it.
  if (m_type == AUDIO_EFFECT_EQ)
    for (int b = 0; b < 8; ++b)
      if (m_bands[b] != nullptr) ZRAL_EffectSetEQBand(h, b, m_bands[b]->CreateEngineEffect());
  return h;
}

// Gives up a single engine copy and leaves the others running. A handle this struct doesn't hold
// is ignored, not freed.
void AudioEffectStruct::ReleaseEngineEffect(uint32_t handle) {
  for (auto it = m_handles.begin(); it != m_handles.end(); ++it)
    if (*it == handle) {
      m_handles.erase(it);
      ZRAL_EffectFree(handle);
      return;
    }
}

AudioEffectStruct* AudioEffectStruct_Of(const RValue* v) {
  ZRObjectBase* o = v != nullptr && RValue_Kind(*v) == VALUE_OBJECT ? v->pObj : nullptr;
  return o != nullptr && o->m_objectKind == OBJECT_KIND_AUDIO_EFFECT ? static_cast<AudioEffectStruct*>(o) : nullptr;
}

// Builds an effect with every parameter filled in, from the params struct where it has the member
// and from the table default otherwise. Answers null for an unknown type. Params that aren't an
// object count as none.
AudioEffectStruct* AudioEffectStruct_Create(uint32_t type, const RValue* params) {
  if (type >= AUDIO_EFFECT_TYPE_COUNT) return nullptr;
  if (params != nullptr && RValue_Kind(*params) != VALUE_OBJECT) params = nullptr;
  auto* e = new AudioEffectStruct(type);
  const AudioEffectParamDesc* descs = e->GetParamDescs();
  // For the equaliser just bypass is read here; its bands follow below.
  const int32_t count = type == AUDIO_EFFECT_EQ ? 1 : e->ParamCount();
  for (int32_t i = 0; i < count; ++i) {
    const RValue* m = Audio_StructMember(params, descs[i].name);
    const double v = double(float(m != nullptr ? MemberNumber(m) : descs[i].def));
    if (i == 1 && IsFilter(type)) {
      // Written straight to m_params: a new effect has no engine copies to update, and
      // SetParamBase would apply the table's maximum instead of the device's cap.
      e->m_params[1] = Clamp(v, descs[1].min, FrequencyCap());
    } else {
      e->SetParamBase(i, v);
    }
  }
  if (type != AUDIO_EFFECT_EQ) return e;
  // The bands: each from its member struct, else from the values an equaliser
  // starts with (boosted lows and highs, a cut at 500 Hz, when made from nothing).
  const bool bare = params == nullptr;
  // Indexed by band. The first and last entries are never used, because those bands have no gain
  // parameter. When params were given but lack a band, that band starts at 0 dB.
  const double gains[8] = {NAN,
                           Audio_DbToLin(bare ? 12 : 0),
                           Audio_DbToLin(bare ? -24 : 0),
                           Audio_DbToLin(0),
                           Audio_DbToLin(0),
                           Audio_DbToLin(0),
                           Audio_DbToLin(bare ? 18 : 0),
                           NAN};
  const double freqs[8] = {10, 200, 500, 1000, 2000, 3000, 5000, kLPF2[1].max};
  for (int b = 0; b < 8; ++b) {
    const RValue* m = Audio_StructMember(params, kBandNames[b]);
    const bool given = m != nullptr && RValue_Kind(*m) == VALUE_OBJECT;
    RValue bandParams;
    // Copied because the member may be in the scratch cell, which the lookups made while building
    // the band could overwrite.
    if (given) RValue_Copy(&bandParams, m);
    // The recursion stops after one level, since no entry of kBandTypes is the equaliser itself.
    AudioEffectStruct* band = AudioEffectStruct_Create(kBandTypes[b], given ? &bandParams : nullptr);
    if (given) RValue_Free(&bandParams);
    if (!given) {
      // Set through SetParam so the cap applies: the last band's 21600 becomes 19845 on a 44100 Hz
      // device.
      band->SetParam(1, freqs[b]);
      if (b == 0 || b == 7) band->SetParam(2, 1.0);
      else band->SetParam(3, gains[b]);
    }
    e->m_bands[b] = band;
    // Tells the collector about the new reference from the equaliser to its band; the same is done
    // when a bus takes an effect.
    ObjectGC_Barrier(e, band);
  }
  return e;
}

// ---------------------------------------------------------------- bus structs

AudioBusStruct::AudioBusStruct(uint32_t handle) : ZRObjectBase(3, VALUE_UNSET), m_handle(handle) {
  m_objectKind = OBJECT_KIND_AUDIO_BUS;
  InitNativeClass(&g_BusPrototype, "AudioBus", "AudioBusPrototype", kBusProperties, 3);
  ObjectGC_Register(this);
  // Filled in table order, so m_paramValues can be indexed like kBusParams.
  for (const BusParam& p : kBusParams) m_paramValues.push_back(p.def);
}

AudioBusStruct::~AudioBusStruct() {
  // The library bus goes with its struct; the main bus stays for the whole run
  // (its struct goes only when the collector lets every global object go).
  if (this == g_MainAudioBus) {
    g_MainAudioBus = nullptr;
  } else {
    ZRAL_BusDestroy(m_handle);
    std::lock_guard<std::mutex> lock(g_AudioBusMapMutex);
    auto it = g_AudioBusMap.find(m_handle);
    // The entry goes only if it still points to this struct. The library bus is destroyed before
    // the lock is taken, so its handle could already belong to a newer bus, whose entry must stay.
    if (it != g_AudioBusMap.end() && it->second == this) g_AudioBusMap.erase(it);
  }
}

bool AudioBusStruct::MarkForGC(uint32_t* bits, int32_t bitCount) {
  if (!ZRObjectBase::MarkForGC(bits, bitCount)) return false;
  // Effects in the slots are held only through this array as far as the bus is concerned, so they
  // have to be pushed here to stay alive with it.
  for (AudioEffectStruct* e : m_effects) PushChild(e, this);
  return true;
}

void AudioBusStruct::Free(bool keepSmallMap) {
  FreeMembers(keepSmallMap, nullptr);
  delete this;
}

void AudioBusStruct::FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) {
  FreeMembers(keepSmallMap, batch);
  delete this;
}

// Can be called repeatedly: the first call wraps library bus 0 and registers it as a global object
// for the collector, later calls answer the same struct.
AudioBusStruct* AudioBus_CreateMain() {
  if (g_MainAudioBus == nullptr) {
    g_MainAudioBus = new AudioBusStruct(0);
    GC_AddGlobalObject(g_MainAudioBus);
  }
  return g_MainAudioBus;
}

AudioBusStruct* AudioBus_GetMain() { return g_MainAudioBus; }

AudioBusStruct* AudioBus_Create() {
  uint32_t handle = 0;
  const int32_t r = ZRAL_BusCreate(&handle);
  Audio_CheckResult(r);
  // No struct is made when the library fails, so a bus struct from here always starts with a
  // handle the library gave out.
  if (r != 0) return nullptr;
  auto* b = new AudioBusStruct(handle);
  std::lock_guard<std::mutex> lock(g_AudioBusMapMutex);
  g_AudioBusMap[handle] = b;
  return b;
}

// Answers the struct for a library handle, or null if no living struct has it.
AudioBusStruct* AudioBus_Find(uint32_t handle) {
  if (g_MainAudioBus != nullptr && g_MainAudioBus->m_handle == handle) return g_MainAudioBus;
  std::lock_guard<std::mutex> lock(g_AudioBusMapMutex);
  auto it = g_AudioBusMap.find(handle);
  return it == g_AudioBusMap.end() ? nullptr : it->second;
}

AudioBusStruct* AudioBus_Of(const RValue* v) {
  ZRObjectBase* o = v != nullptr && RValue_Kind(*v) == VALUE_OBJECT ? v->pObj : nullptr;
  return o != nullptr && o->m_objectKind == OBJECT_KIND_AUDIO_BUS ? static_cast<AudioBusStruct*>(o) : nullptr;
}

// The bus must not be null; there is no check here.
uint32_t AudioBus_GetHandle(const AudioBusStruct* bus) { return bus->m_handle; }

AudioEffectStruct* AudioBus_GetEffect(const AudioBusStruct* bus, uint32_t slot) {
  return slot < 8 ? bus->m_effects[slot] : nullptr;
}

// Replaces what runs in a slot; a null effect just empties it. Slots above 7 are ignored.
void AudioBus_SetEffect(AudioBusStruct* bus, uint32_t slot, AudioEffectStruct* effect) {
  if (slot > 7) return;
  uint32_t running = kNoHandle;
  // The library is asked which handle is in the slot, because the effect struct may hold several
  // and only this one may be released.
  Audio_CheckResult(ZRAL_BusGetEffect(bus->m_handle, int32_t(slot), &running));
  if (running != kNoHandle) {
    // The slot is cleared before the handle is freed, so the bus never refers to a freed effect.
    Audio_CheckResult(ZRAL_BusClearEffect(bus->m_handle, int32_t(slot)));
    if (bus->m_effects[slot] != nullptr) bus->m_effects[slot]->ReleaseEngineEffect(running);
  }
  bus->m_effects[slot] = effect;
  if (effect == nullptr) return;
  ObjectGC_Barrier(bus, effect);
  // A new engine effect is made for each placement, even if the struct already runs elsewhere.
  const uint32_t h = effect->CreateEngineEffect();
  ZRAL_BusSetEffect(bus->m_handle, int32_t(slot), h);
}

void AudioBus_SetParam(AudioBusStruct* bus, int32_t index, double value) {
  if (index < 0 || index > 1) return;
  const BusParam& p = kBusParams[index];
  double v = Clamp(value, p.min, p.max);
  if (p.integer) v = std::floor(v);
  bus->m_paramValues[size_t(index)] = v;
  Audio_CheckResult(ZRAL_BusSetParameter(bus->m_handle, index, v));
}
