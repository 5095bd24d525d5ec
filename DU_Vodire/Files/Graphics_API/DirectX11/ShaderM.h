// Shaders: the game data's shader records (the "SHDR" chunk), their device
// shaders made from the two stage blobs (reflection tables followed by GLSL),
// the CPU copies of their constant buffers with the uniform writers, the input
// layouts per vertex format, the current shader (pending and applied) and the
// built-in uniforms through which every user shader receives the engine's
// matrices, lights, fog and alpha test.
//
// Main thread only.
#pragma once

struct RValue;

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/gpu/gpu.h"
#include "drivers/gpu/gpu_shader_blob.h"

struct GameDataChunk;
class GameData;

struct ShaderConstantBuffer {
  uint32_t slot = 0;
  uint32_t size = 0;
  uint32_t stage = 0;  // 0 vertex, 1 pixel
  std::vector<uint8_t> cpu;
  gpu::Buffer* buffer = nullptr;
  bool dirty = true;
};
struct ShaderSampler {
  std::string name;
  uint32_t slot = 0;
  uint32_t stage = 0;
};
struct ShaderUniform {
  std::string name;
  int32_t buffer = 0;  // index into the combined constant-buffer list
  uint32_t offset = 0, size = 0, baseType = 0, columns = 0, rows = 0, elements = 0;
};
struct ShaderInput {
  uint32_t usage = 0;
  uint32_t index = 0;
};
struct InputLayoutEntry {
  uint32_t format = 0;
  gpu::InputLayout* layout = nullptr;
};
struct InputLayoutCache {
  std::vector<InputLayoutEntry> entries;
  int32_t last = -1;
  void Release();
};

struct DeviceShader {
  gpu::VertexShader* vs = nullptr;
  gpu::PixelShader* ps = nullptr;
  std::vector<uint8_t> vertexBlob, pixelBlob;
  gpu::ShaderBlob vertexInfo, pixelInfo;
  std::vector<ShaderConstantBuffer> constantBuffers;
  std::vector<ShaderSampler> samplers;
  std::vector<ShaderUniform> uniforms;
  std::vector<ShaderInput> inputs;
  InputLayoutCache layouts;
};

enum ShaderBuiltinHandle : int32_t {
  kSH_BaseTexture,
  kSH_Matrices,
  kSH_LightsDirection,
  kSH_LightsPosRange,
  kSH_LightsColour,
  kSH_AmbientColour,
  kSH_LightingEnabled,
  kSH_VSFogEnabled,
  kSH_PSFogEnabled,
  kSH_FogStart,
  kSH_RcpFogRange,
  kSH_FogColour,
  kSH_AlphaTestEnabled,
  kSH_AlphaRefValue,
  kSH_Count
};

struct ShaderResource {
  int32_t index = -1;
  const char* name = nullptr;
  int32_t kind = 0;
  const uint8_t* blocks[8] = {};
  uint32_t blockSizes[8] = {};  // bytes from the block to the end of the chunk (upper bound)
  const uint8_t* extraBlocks[4] = {};
  uint32_t extraSizes[4] = {};
  std::string error;  // empty while the shader is usable
  uint8_t errorStage = 0;
  std::vector<const char*> attributes;
  int32_t deviceShader = -1;
  int32_t handles[kSH_Count] = {};
};

// The usage code of an input semantic name (case-insensitive; unknown names are 4).
uint32_t Shader_UsageFromSemantic(const char* name);

// -1 when the vertex shader cannot be made, -2 when the pixel shader cannot.
int32_t DeviceShader_Create(const uint8_t* vertexBlob, size_t vertexSize, const uint8_t* pixelBlob,
                            size_t pixelSize);
DeviceShader* DeviceShader_Get(int32_t index);
int32_t DeviceShader_Count();
void DeviceShader_SetUniformData(DeviceShader* shader, int32_t handle, const void* bytes, uint32_t byteCount);
void DeviceShader_CommitConstantBuffers(DeviceShader* shader);
gpu::InputLayout* DeviceShader_GetInputLayout(DeviceShader* shader, uint32_t format);
// The input layout of a vertex format for a shader's inputs (cached per shader).
gpu::InputLayout* GR_D3D_GetInputLayout(uint32_t format, InputLayoutCache* cache, const std::vector<ShaderInput>& inputs,
                                        const std::vector<uint8_t>& blob);
void GR_Shader_ReleaseAll();
void GR_Shader_RecreateAll();
// Every device shader and resource gone (game end, tests).
void GR_Shader_FreeAll();

// Shader resources of the game data.
// Reads the SHDR chunk; false with *error for a record that does not lie in the file.
bool Shader_Load(const GameDataChunk& chunk, std::string* error);
void Shader_InstallReader(GameData& data);
bool GR_Shader_Init(ShaderResource* resource);
bool GR_Shader_CreateDeviceShader(ShaderResource* resource);
// Device shaders for the loaded resources that have none yet (after the device is made).
void GR_Shader_PrepareAll();
int32_t GR_Shader_Count();
ShaderResource* GR_Shader_Get(int32_t index);
bool GR_Shader_Exists(int32_t index);
const char* GR_Shader_GetName(int32_t index);
int32_t GR_Shader_Find(const char* name);
int32_t GR_Shader_GetUniform(const ShaderResource* resource, const char* name);
int32_t GR_Shader_GetSamplerIndex(const ShaderResource* resource, const char* name);

// The current shader.
void GR_Shader_SetPending(ShaderResource* resource);
ShaderResource* GR_Shader_Pending();
// The applied shader (null: the built-in shaders), read through GR_Shader_Applied;
// written by the current-shader calls alone. In line: every batch drawn asks it.
extern ShaderResource* g_GR_Shader_Applied;
inline ShaderResource* GR_Shader_Applied() { return g_GR_Shader_Applied; }
// The renderer's own draws in the middle of a script's: the applied shader is
// set aside (draws use the built-in shaders) and put back as it was, uniforms
// and all; nothing is sent to the device.
ShaderResource* GR_Shader_Suspend();
void GR_Shader_Resume(ShaderResource* applied);
bool GR_Shader_ChangePending();
void GR_Shader_Apply();
// The applied shader's kv_Matrices sent again when a device matrix changed since
// (each draw with a user shader asks before its constant buffers go out).
void GR_Shader_SyncMatrices();
void GR_Shader_CheckError(const ShaderResource* resource);
// The stage the batch texture goes to: the applied shader's kv_BaseTexture slot (0 with none).
inline int32_t GR_Shader_BaseTextureStage() {
  return g_GR_Shader_Applied == nullptr ? 0 : g_GR_Shader_Applied->handles[kSH_BaseTexture];
}
// shader_set / shader_reset.
void GR_Shader_Set(int32_t index);
void GR_Shader_Reset();

bool GR_Shader_SetUniformF(int32_t handle, int32_t count, double a, double b, double c, double d);
bool GR_Shader_SetUniformI(int32_t handle, int32_t count, double a, double b, double c, double d);
bool GR_Shader_SetUniformFArray(int32_t handle, int32_t count, const float* values);
bool GR_Shader_SetUniformIArray(int32_t handle, int32_t count, const int32_t* values);
bool GR_Shader_SetUniformMatrix(int32_t handle, int32_t count, const float* matrices);

void Shader_RegisterFunctions();
// The forms compiled scripts call: shader_reset, shader_set ("Illegal shader handle"
// outside the table), and shader_set_uniform_f with values[0] the handle and up to
// four numbers after it (count includes the handle).
void Direct_shader_reset();
void Direct_shader_set(int32_t index);
void Direct_shader_set_uniform_f(int32_t count, const RValue* values);
