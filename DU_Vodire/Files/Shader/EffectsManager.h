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

struct GameDataChunk;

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
  void AddDefinition(const std::string& name, std::unique_ptr<FXDefinition> definition);
  int32_t DefinitionCount() const { return static_cast<int32_t>(m_definitions.size()); }
  void ClearDefinitions() { m_definitions.clear(); }

  // Temporary surfaces pooled by exact size, kept one step after release.
  int32_t AcquireTempSurface(int32_t width, int32_t height);
  void ReleaseTempSurface(int32_t surface);
  // The per-step pool upkeep, then the frame counter advances.
  void StepPool();
  int32_t Frame() const { return m_frame; }
  int32_t PoolCount() const { return static_cast<int32_t>(m_pool.size()); }
  // Frees every pooled surface (game end).
  void Shutdown();

 private:
  std::unordered_map<std::string, std::unique_ptr<FXDefinition>> m_definitions;
  std::vector<FXTempSurface> m_pool;
  int32_t m_frame = 0;
};

extern EffectsManager g_EffectsManager;

// Registers the FEDS reader on the game data.
void EffectsManager_InstallReader();
