// Layer filters and effects: the definitions of the game data's "FEDS" chunk
// (one JSON text per filter or effect: its type and typed parameters with
// defaults, limits and sampler options), the default definition a bare name
// gets, and the pool of temporary surfaces that filters draw layers into.
//
// FEDS payload: u32 (unused), u32 entry count, count x u32 entry offsets; each
// entry is {u32 name offset, u32 JSON text offset}; offsets are file offsets of
// zero-terminated texts, checked against the file image when the chunk is read.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "DU_Vodire/Platform/ObjectBase.h"

struct CLayer;
struct CRoom;
struct GameDataChunk;
struct ShaderResource;

enum FXType : uint32_t { kFXNeither = 0, kFXFilter = 1, kFXEffect = 2 };
enum FXParamType : uint32_t { kFXParamNone = 0, kFXParamFloat = 1, kFXParamInt = 2, kFXParamBool = 3, kFXParamSampler = 4 };

// One value of a parameter's defaults, min or max (by the parameter's type).
struct FXValue {
  double number = 0;   // float, int (whole) and bool (0 or 1)
  std::string sprite;  // sampler: the sprite's name
};

struct FXParameter {
  std::string name, displayName;
  bool hasName = false;
  float timePeriod = 0;  // convertValueToTimeModulated; 0 = off
  uint32_t type = kFXParamNone;
  int32_t elements = 0, arraySize = 0;
  std::vector<FXValue> defaults, min, max;  // empty when absent
  bool repeat = false, filter = false;      // sampler options
  // Values a parameter carries: (arraysize, or 1) x elements.
  int32_t Count() const { return (arraySize != 0 ? arraySize : 1) * elements; }
};

struct FXDefinition {
  std::string name, displayName;
  std::string target;  // the shader of a filter (name + "_shader"), the constructor script of an effect
  uint32_t type = kFXNeither;
  std::vector<FXParameter> parameters;
};

struct FXTempSurface {
  int32_t width = 0, height = 0;
  int32_t surface = -1;
  int32_t releaseFrame = -1;
  bool inUse = false;
};

// The engine's host object of a filter (object kind 21): the filter's shader with
// the handles of its uniforms, its clock, and the temporary surface a layer is
// drawn into. The parameter values are its members, one a parameter name.
struct FilterHost : ZRObjectBase {
  FilterHost(int32_t shader, std::shared_ptr<const FXDefinition> definition);
  ~FilterHost() override;
  void Free(bool keepSmallMap) override;
  void FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) override;

  // "step": the clock starts at the first call.
  void Step();
  // Around a layer drawn in the Draw event (type 8, number 0); anything else is left alone.
  void LayerBegin(int32_t type, int32_t number);
  void LayerEnd(int32_t type, int32_t number);
  // "room_end": the temporary surface goes.
  void RoomEnd();
  bool SingleLayer();

  int32_t shader;
  std::shared_ptr<const FXDefinition> definition;
  int32_t tempSurface = -1;
  int64_t startTime = -1, elapsed = 0;
  // kv_vTime, kv_pTime, kv_pSurfaceDimensions, kv_pSurfaceTexelSize, kv_pCamOffset, kv_pPreMultiplyAlpha.
  int32_t builtins[6] = {-1, -1, -1, -1, -1, -1};
  float world[16] = {}, view[16] = {}, projection[16] = {};
  int32_t viewport[4] = {};
  // Per parameter: the uniform (or sampler index) and a sampler's Dimensions and TexelSize uniforms.
  std::vector<int32_t> valueHandles, dimensionHandles, texelHandles;

 private:
  void SendParameters(float seconds);
  // Array parameters are converted here, kept between draws so that a layer draw allocates nothing.
  std::vector<float> m_floatValues;
  std::vector<int32_t> m_intValues;
};

// The value scripts hold for a filter or effect (object kind 22).
struct EffectInstance : ZRObjectBase {
  EffectInstance(ZRObjectBase* host, std::shared_ptr<const FXDefinition> definition);
  ~EffectInstance() override;
  bool MarkForGC(uint32_t* bits, int32_t bitCount) override;
  void Free(bool keepSmallMap) override;
  void FreeOnGCThread(bool keepSmallMap, GCReleaseBatch* batch) override;
  void PreFree() override;

  ZRObjectBase* host;
  std::shared_ptr<const FXDefinition> definition;
  int32_t lastStepped = -1;
};

class EffectsManager {
 public:
  // The FEDS chunk: false (with *error) when an offset, count or text lies outside
  // the file image. Definitions that do not parse are kept zeroed; the first
  // parse error is reported on the error console ("JSON parse error").
  bool LoadDefinitions(const GameDataChunk& chunk, std::string* error);
  // Fills a zeroed definition from its JSON text; false when the text does not parse.
  bool ParseDefinition(FXDefinition* definition, const char* json);
  // The definition of a name; a name without one gets a default: an effect on a
  // script of that name when it begins with "effect_" or "_effect_", otherwise a
  // filter on the shader named after it with "_shader" appended. Never null.
  const FXDefinition* GetDefinition(const std::string& name);
  const FXDefinition* FindDefinition(const std::string& name) const;
  // The definition of GetDefinition, shared with the objects made from it.
  std::shared_ptr<const FXDefinition> ShareDefinition(const std::string& name);
  void AddDefinition(const std::string& name, std::unique_ptr<FXDefinition> definition);
  int32_t DefinitionCount() const { return static_cast<int32_t>(m_definitions.size()); }
  void ClearDefinitions() { m_definitions.clear(); }

  // Temporary surfaces pooled by exact size. A released surface is kept for the
  // next request of its size, with whatever it last held: the callers clear it or
  // draw over every pixel. Idle surfaces go at room end, on FreeIdleTempSurfaces
  // (memory pressure), when lost, and past kMaxIdleTempSurfaces idle ones.
  static constexpr int32_t kMaxIdleTempSurfaces = 4;
  int32_t AcquireTempSurface(int32_t width, int32_t height);
  void ReleaseTempSurface(int32_t surface);
  // The per-step pool upkeep, then the frame counter advances.
  void StepPool();
  void FreeIdleTempSurfaces();
  int32_t Frame() const { return m_frame; }
  int32_t PoolCount() const { return static_cast<int32_t>(m_pool.size()); }
  // Frees every pooled surface (game end).
  void Shutdown();

  // FX objects. A filter is made on the shader its definition names, an effect is
  // the struct its constructor script makes (with "@@Dispose@@" calling its
  // "cleanup"); null when that shader or script does not exist.
  EffectInstance* CreateEffectInstance(const char* name);
  static EffectInstance* FXOf(const RValue& value);
  static bool IsFXStruct(const RValue& value) { return FXOf(value) != nullptr; }
  // The host object of an FX value, or null.
  static ZRObjectBase* GetHost(const RValue& value);
  void ApplyDefaults(EffectInstance* fx);
  // The host's member of a parameter name (made when absent); null for a name that is no parameter.
  RValue* GetParameter(EffectInstance* fx, const char* name);
  bool SetParameter(EffectInstance* fx, const char* name, const RValue* value);
  // Typed values (kFXParam*): floats as numbers, ints and bools as int32, samplers
  // (texts) as the index of the sprite of that name (-1 when none); one value when
  // count is below 2, else an array.
  void SetParameterValues(EffectInstance* fx, const char* name, uint32_t type, int32_t count, const void* values);

  // Game start (once): the FX of every room layer that has an effect record, or
  // whose name begins "effect_" or "filter_".
  void Init();
  void SetupLayerEffect(CRoom* room, CLayer* layer);
  // The layer-effects phase of the step (null room: the current one), then the pool upkeep.
  void Step(CRoom* room);
  // "room_start" / "room_end" to the FX of the room's effect layers.
  void BroadcastRoomEvent(const char* method, CRoom* room, bool visibleOnly);
  // The current room's end: "room_end" broadcast, then the idle pooled surfaces freed.
  void RoomEnd();
  // Game end: the rooms' layer FX dropped, the pool freed, Init to run again.
  void GameEnd();
  bool Initialised() const { return m_initialised; }

 private:
  std::unordered_map<std::string, std::shared_ptr<FXDefinition>> m_definitions;
  bool m_initialised = false;
  std::vector<FXTempSurface> m_pool;
  int32_t m_frame = 0;
};

extern EffectsManager g_EffectsManager;

// Registers the FEDS reader on the game data and the layer-effect work of the run
// (game start, the step, room start and end, game end).
void EffectsManager_InstallReader();

// Calls the host's member of that name when it is a method (a filter host's
// members or an effect struct's); false when there is no such method.
bool FX_CallHostMethod(ZRObjectBase* host, const char* name, int32_t argc, RValue* args);

// The room draw around a layer whose FX is set and enabled ("layer_begin" and
// "layer_end"), for the draw event being drawn.
void FX_LayerBegin(CLayer* layer, int32_t type, int32_t number);
void FX_LayerEnd(CLayer* layer, int32_t type, int32_t number);
// The effect FX_LayerBegin opened and FX_LayerEnd closes; null between layers.
extern EffectInstance* g_OpenFX;
