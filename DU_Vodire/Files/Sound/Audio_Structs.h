// The script structs of the audio mixer: effect structs (audio_effect_create),
// which keep their parameter values and drive one library effect per bus slot
// they sit in, and bus structs (audio_bus_main, audio_bus_create) with bypass,
// gain and eight effect slots that write through to the library's bus.
#pragma once

#include <cstdint>
#include <vector>

#include "DU_Vodire/Platform/ObjectBase.h"

enum AudioEffectType : uint32_t {
  AUDIO_EFFECT_BITCRUSHER = 0,
  AUDIO_EFFECT_DELAY = 1,
  AUDIO_EFFECT_GAIN = 2,
  AUDIO_EFFECT_HPF2 = 3,
  AUDIO_EFFECT_LPF2 = 4,
  AUDIO_EFFECT_REVERB1 = 5,
  AUDIO_EFFECT_TREMOLO = 6,
  AUDIO_EFFECT_PEAKEQ = 7,
  AUDIO_EFFECT_HISHELF = 8,
  AUDIO_EFFECT_LOSHELF = 9,
  AUDIO_EFFECT_EQ = 10,
  AUDIO_EFFECT_COMPRESSOR = 11,
  AUDIO_EFFECT_TYPE_COUNT = 12,
};

struct AudioEffectParamDesc {
  const char* name;
  double min;
  double max;
  double def;
  uint8_t whole;
};

struct AudioEffectStruct : ZRObjectBase {
  explicit AudioEffectStruct(uint32_t type);
  ~AudioEffectStruct() override;
  bool MarkForGC(uint32_t* bits, int32_t bitCount) override;
  void Free(bool keepSmallMap) override;
  void FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) override;

  // A new library effect from the current values (for an EQ with its eight band
  // effects); all bits set when the library made none.
  uint32_t CreateEngineEffect();
  // Frees the library effect of that handle when this struct made it.
  void ReleaseEngineEffect(uint32_t handle);
  // Clamps (a NaN becomes the minimum), stores and sends to every library effect
  // made from this struct. Filter frequencies are capped at 0.45 x the device rate.
  void SetParam(int32_t index, double value);
  void SetParamBase(int32_t index, double value);
  const std::vector<double>& GetParams() const { return m_params; }
  const AudioEffectParamDesc* GetParamDescs() const;
  int32_t ParamCount() const;
  const std::vector<uint32_t>& Handles() const { return m_handles; }

  uint32_t m_type;
  std::vector<double> m_params;
  std::vector<uint32_t> m_handles;
  AudioEffectStruct* m_bands[8] = {};  // EQ: locut, loshelf, eq1..eq4, hishelf, hicut
};

// A new effect struct of the type with its members read from `params` (a struct
// value, or null), or null for a type above 11.
// A member of a struct value as scripts read it: its own, else the nearest along its
// prototype chain; an accessor answers through its getter. Null when missing (a
// missing member adds nothing to the struct).
RValue* Audio_StructMember(const RValue* s, const char* name);
AudioEffectStruct* AudioEffectStruct_Create(uint32_t type, const RValue* params);
// The effect struct of a value, or null.
AudioEffectStruct* AudioEffectStruct_Of(const RValue* value);

struct AudioBusStruct : ZRObjectBase {
  explicit AudioBusStruct(uint32_t handle);
  ~AudioBusStruct() override;
  bool MarkForGC(uint32_t* bits, int32_t bitCount) override;
  void Free(bool keepSmallMap) override;
  void FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) override;

  uint32_t m_handle;
  std::vector<double> m_paramValues;  // bypass, gain: the last values written
  AudioEffectStruct* m_effects[8] = {};
};

// The main bus struct (made once, by Audio_Init; kept for the whole run).
AudioBusStruct* AudioBus_CreateMain();
AudioBusStruct* AudioBus_GetMain();
// A new bus in the library and its struct, or null when the library refused.
AudioBusStruct* AudioBus_Create();
AudioBusStruct* AudioBus_Find(uint32_t handle);
// The bus struct of a value, or null.
AudioBusStruct* AudioBus_Of(const RValue* value);
uint32_t AudioBus_GetHandle(const AudioBusStruct* bus);
AudioEffectStruct* AudioBus_GetEffect(const AudioBusStruct* bus, uint32_t slot);
void AudioBus_SetEffect(AudioBusStruct* bus, uint32_t slot, AudioEffectStruct* effect);
void AudioBus_SetParam(AudioBusStruct* bus, int32_t index, double value);
