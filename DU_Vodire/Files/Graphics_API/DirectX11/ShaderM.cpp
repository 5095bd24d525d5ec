// Device shaders, shader resources, the current shader and the built-in uniforms.
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"

#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderData.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_LightBuiltins.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_Matrix.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_StatesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/StateManagerM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexFormatM.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Runner/GameDataView.h"
#include "drivers/gpu/gpu_builtin_shaders.h"

// Turns shader records into device shaders, and decides which shader is current and what its
// uniforms hold. Each DeviceShader keeps its blobs, so its device objects can be released and
// built again. Choosing a shader first makes it pending; GR_Shader_Apply then makes it the applied
// one and writes the built-in uniforms. The GR_Shader_SetUniform functions write to the applied
// shader, so a shader must be applied before its uniforms are set. Values land in a main memory
// copy of a constant buffer, and DeviceShader_CommitConstantBuffers uploads the changed copies and
// binds the buffers.
ShaderResource* g_GR_Shader_Applied = nullptr;

namespace {

// ShaderResource::deviceShader is an index into this list. Entries are only appended, and dropped
// all together in GR_Shader_FreeAll, so an index stays valid until then.
std::vector<std::unique_ptr<DeviceShader>> g_DeviceShaders;
// Indexed by position in the SHDR list; an absent record leaves a null entry, so users of the list
// must test for null.
std::vector<std::unique_ptr<ShaderResource>> g_Shaders;
ShaderResource* g_Pending = nullptr;
// Set when the pending shader is not the applied one, which tells GR_Shader_Set that an apply is
// due.
bool g_Changed = false;

// Indexed by the kSH_ values, so the order must follow that enum. GR_Shader_Init looks entry 0 up
// as a sampler and the rest as uniforms.
const char* const kBuiltinNames[kSH_Count] = {
    "kv_BaseTexture",  "kv_Matrices",      "kv_Lights_Direction", "kv_Lights_PosRange", "kv_Lights_Colour",
    "kv_AmbientColour", "kv_LightingEnabled", "kv_VS_FogEnabled", "kv_PS_FogEnabled",   "kv_FogStart",
    "kv_RcpFogRange",  "kv_FogColour",     "kv_AlphaTestEnabled", "kv_AlphaRefValue"};

void Log(const char* format, const char* text) {
  if (g_MainConsole != nullptr) g_MainConsole->Output(format, text);
}

template <class T>
void ReleaseObject(T*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}

// The bytes a blob takes: the furthest end of its tables and its text.
size_t BlobExtent(const uint8_t* blob, size_t available) {
  uint32_t h[13] = {};
  // Too short for the thirteen header words: the copy below would read past the end, so the size
  // is handed back as it is and the parser decides.
  if (available < sizeof h) return available;
  std::memcpy(h, blob, sizeof h);
  uint64_t end = sizeof h;
  auto table = [&](uint32_t offset, uint32_t count, uint32_t bytes) {
    // An empty table is skipped, so its offset can't stretch the extent. A table of 3 entries of
    // 20 bytes at offset 52 ends at 112. The sum is 64-bit so that a large offset can't wrap.
    if (count != 0) end = std::max<uint64_t>(end, uint64_t{offset} + uint64_t{count} * bytes);
  };
  table(h[7], h[1], 20);
  table(h[8], h[2], 32);
  table(h[9], h[3], 12);
  table(h[11], h[5], 20);
  end = std::max<uint64_t>(end, uint64_t{h[12]} + h[6]);
  // Names are written inside this extent; a blob whose names lie beyond it is refused by the parser.
  return static_cast<size_t>(std::min<uint64_t>(available, end));
}

// Creates the vertex shader only. Both callers create the pixel shader themselves, which lets
// DeviceShader_Create report the two stages with different codes.
bool CreateStageObjects(DeviceShader* s) {
  gpu::Device* dev = GR_D3D_Device;
  if (dev == nullptr) return false;
  const gpu::HResult hv = dev->CreateVertexShader(s->vertexBlob.data(), s->vertexBlob.size(), &s->vs);
  if (gpu::Failed(hv)) {
    Log("Vertex shader compile log: %s\n", dev->GetLastMessage());
    return false;
  }
  return true;
}

// Runs at first creation and again after the device objects were released. It expects
// constantBuffers to be filled already, the vertex stage's first. The uniform list comes out in
// the same order each time, so handles looked up earlier still fit after a rebuild.
void BuildLists(DeviceShader* s) {
  // Constant buffers' device objects.
  for (ShaderConstantBuffer& cb : s->constantBuffers) {
    // A new device buffer holds none of the values set so far; marking the copy makes the next
    // commit upload them.
    cb.dirty = true;
    if (GR_D3D_Device == nullptr || cb.size == 0) continue;
    gpu::BufferDesc d;
    // Constant buffer sizes must be multiples of 16 bytes: 20 becomes 32. The copy needs the
    // rounded size too, since an upload reads the whole buffer from it.
    d.byteWidth = (cb.size + 15) & ~15u;
    d.bindFlags = gpu::kBindConstantBuffer;
    if (cb.cpu.size() < d.byteWidth) cb.cpu.resize(d.byteWidth, 0);
    const gpu::HResult hr = GR_D3D_Device->CreateBuffer(&d, nullptr, &cb.buffer);
    if (!GR_D3D_DeviceLost) GR_D3D_CHECK(hr, "GR_D3D_Device->CreateBuffer");
  }
  s->samplers.clear();
  // The last value is the stage. Vertex samplers come first, so a lookup by name finds them before
  // pixel samplers of the same name.
  for (const gpu::BlobSampler& b : s->vertexInfo.samplers) s->samplers.push_back({b.name, b.slot, 0});
  for (const gpu::BlobSampler& b : s->pixelInfo.samplers) s->samplers.push_back({b.name, b.slot, 1});
  s->uniforms.clear();
  // Pixel variables number their buffers from 0 within their own stage. With 2 vertex buffers,
  // pixel buffer 0 is entry 2 of the joint list.
  const int32_t vertexBuffers = static_cast<int32_t>(s->vertexInfo.constantBuffers.size());
  auto add = [&](const gpu::BlobVariable& v, int32_t shift) {
    const int32_t buffer = static_cast<int32_t>(v.buffer) + shift;
    if (buffer < 0 || buffer >= static_cast<int32_t>(s->constantBuffers.size())) return;
    const ShaderConstantBuffer& cb = s->constantBuffers[static_cast<size_t>(buffer)];
    // A variable that does not fit in its buffer would write outside the copy.
    if (uint64_t{v.offset} + v.size > cb.size) return;
    s->uniforms.push_back({v.name, buffer, v.offset, v.size, v.baseType, v.columns, v.rows, v.elements});
  };
  for (const gpu::BlobVariable& v : s->vertexInfo.variables) add(v, 0);
  for (const gpu::BlobVariable& v : s->pixelInfo.variables) add(v, vertexBuffers);
  s->inputs.clear();
  for (const gpu::BlobInput& in : s->vertexInfo.inputs)
    s->inputs.push_back({Shader_UsageFromSemantic(in.semantic.c_str()), in.index});
}

}  // namespace

// ---------------------------------------------------------------- device shaders

uint32_t Shader_UsageFromSemantic(const char* name) {
  // A usage is the place in this table plus one: POSITION is 1, TEXCOORD 4, FOG 12. Case is
  // ignored.
  static const char* const kNames[] = {"POSITION", "COLOR",      "NORMAL",     "TEXCOORD", "BLENDWEIGHT", "BLENDINDICES",
                                       "PSIZE",    "TANGENT",    "BINORMAL",   "TESSFACTOR", "POSITIONT",  "FOG"};
  for (uint32_t i = 0; i < 12; ++i)
    if (strcasecmp(name, kNames[i]) == 0) return i + 1;
  // An unknown semantic counts as TEXCOORD.
  return 4;
}

void InputLayoutCache::Release() {
  for (InputLayoutEntry& e : entries) ReleaseObject(e.layout);
  entries.clear();
  // GR_D3D_GetInputLayout trusts any last that is not negative, so it must not outlive the entries
  // it points into.
  last = -1;
}

// Returns the index of the new shader, -1 when the vertex stage fails or there is no device, and
// -2 when the pixel stage fails. GR_Shader_CreateDeviceShader turns these codes into the error
// text. A shader joins the list only once both stages exist.
int32_t DeviceShader_Create(const uint8_t* vertexBlob, size_t vertexSize, const uint8_t* pixelBlob,
                            size_t pixelSize) {
  auto s = std::make_unique<DeviceShader>();
  // The blobs are copied because they are needed later: to create the shaders again, and to match
  // input layouts against the vertex stage.
  s->vertexBlob.assign(vertexBlob, vertexBlob + vertexSize);
  s->pixelBlob.assign(pixelBlob, pixelBlob + pixelSize);
  std::string why;
  if (!s->vertexInfo.Parse(s->vertexBlob.data(), s->vertexBlob.size(), &why)) {
    Log("Vertex shader blob refused: %s\n", why.c_str());
    return -1;
  }
  if (!s->pixelInfo.Parse(s->pixelBlob.data(), s->pixelBlob.size(), &why)) {
    Log("Pixel shader blob refused: %s\n", why.c_str());
    return -2;
  }
  for (int stage = 0; stage < 2; ++stage)
    for (const gpu::BlobConstantBuffer& b : (stage == 0 ? s->vertexInfo : s->pixelInfo).constantBuffers) {
      ShaderConstantBuffer cb;
      cb.slot = b.slot;
      cb.size = b.size;
      cb.stage = static_cast<uint32_t>(stage);
      // Zero filled, so a uniform that was never set reads as 0.
      cb.cpu.assign((b.size + 15) & ~15u, 0);
      s->constantBuffers.push_back(std::move(cb));
    }
  if (GR_D3D_Device == nullptr || !CreateStageObjects(s.get())) return -1;
  const gpu::HResult hp = GR_D3D_Device->CreatePixelShader(s->pixelBlob.data(), s->pixelBlob.size(), &s->ps);
  if (gpu::Failed(hp)) {
    Log("Pixel shader compile log: %s\n", GR_D3D_Device->GetLastMessage());
    // The vertex shader already exists here and s is about to go, so it is released by hand.
    ReleaseObject(s->vs);
    return -2;
  }
  BuildLists(s.get());
  g_DeviceShaders.push_back(std::move(s));
  return static_cast<int32_t>(g_DeviceShaders.size()) - 1;
}

// Null for any index outside the list, including the -1 of a resource without a device shader.
DeviceShader* DeviceShader_Get(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(g_DeviceShaders.size())
             ? g_DeviceShaders[static_cast<size_t>(index)].get()
             : nullptr;
}
int32_t DeviceShader_Count() { return static_cast<int32_t>(g_DeviceShaders.size()); }

// Copies a value into the buffer copy in one of three layouts: arrays of narrow vectors are spread
// out, square matrices of one shader kind are turned, and the rest is copied straight. Refused
// data returns early and leaves the buffer unmarked.
void DeviceShader_SetUniformData(DeviceShader* s, int32_t handle, const void* bytes, uint32_t byteCount) {
  if (s == nullptr || handle < 0 || handle >= static_cast<int32_t>(s->uniforms.size())) return;
  const ShaderUniform& u = s->uniforms[static_cast<size_t>(handle)];
  ShaderConstantBuffer& cb = s->constantBuffers[static_cast<size_t>(u.buffer)];
  uint8_t* dst = cb.cpu.data() + u.offset;
  const uint8_t* src = static_cast<const uint8_t*>(bytes);
  // Each array element starts on a 16-byte register, while the input is tightly packed. For an
  // array of 3-column vectors, 24 input bytes are 2 elements, written at 0 and 16.
  if (u.columns != 4 && u.elements != 0 && u.rows == 1) {
    const uint32_t element = u.columns * 4;
    const uint32_t n = element == 0 ? 0 : byteCount / element;
    if (n < 1) {
      if (g_MainConsole != nullptr)
        g_MainConsole->Output("Trying to set too little data for shader uniform %s...\n", u.name.c_str());
      return;
    }
    // The last element needs no padding after it: 2 elements of 12 bytes need 28 bytes, not 32.
    if (uint64_t{n} * 16 - 16 + element > u.size) {
      if (g_MainConsole != nullptr)
        g_MainConsole->Output("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
      return;
    }
    for (uint32_t i = 0; i < n; ++i) std::memcpy(dst + 16 * i, src + element * i, element);
    // A partial element at the end is kept if it fits: of 30 bytes in 12-byte elements, the last 6
    // go to offset 32. If there is no room they are dropped without a message.
    const uint32_t rest = byteCount - n * element;
    if (rest > 0 && uint64_t{16} * n + rest <= u.size) std::memcpy(dst + 16 * n, src + element * n, rest);
  } else if (g_GR_Shader_Applied != nullptr && g_GR_Shader_Applied->kind == 1 && u.baseType == 5 &&
             u.columns == u.rows && u.columns >= 2 && u.columns <= 4) {
    // Scripts give matrices row by row; this kind of shader reads them column by
    // column, so each whole matrix is turned on the way in, one 16-byte register
    // per row. Matrices past the uniform's size are not written.
    const uint32_t side = u.columns;
    // The input is packed, but each output row fills a register: a side of 4 takes 64 bytes in and
    // 64 out, a side of 2 takes 16 in and 32 out.
    const uint32_t inBytes = side * side * 4, outBytes = side * 16;
    const uint32_t count = std::min(byteCount / inBytes, u.size / outBytes);
    for (uint32_t m = 0; m < count; ++m) {
      // Starts at zero so that the unused end of each register is zero for sides below 4.
      float rows[16] = {};
      float in[16];
      std::memcpy(in, src + m * inBytes, inBytes);
      for (uint32_t j = 0; j < side; ++j)
        for (uint32_t i = 0; i < side; ++i) rows[4 * j + i] = in[side * i + j];
      std::memcpy(dst + m * outBytes, rows, outBytes);
    }
  } else {
    // Input longer than the uniform is cut; shorter input leaves the remaining bytes as they were.
    std::memcpy(dst, src, std::min(byteCount, u.size));
  }
  cb.dirty = true;
}

// Uploads the copies that changed, but binds every buffer on each call, since another shader may
// have used the slots in between.
void DeviceShader_CommitConstantBuffers(DeviceShader* s) {
  gpu::Context* ctx = GR_D3D_Context;
  if (s == nullptr || ctx == nullptr) return;
  // A buffer bound over a built-in one's slot puts that one out of place: it is
  // bound again at the next draw with the built-in shaders, even when nothing it
  // holds has changed since.
  uint32_t displaced = 0;
  for (ShaderConstantBuffer& cb : s->constantBuffers) {
    if (cb.buffer == nullptr) continue;
    if (cb.dirty) {
      ctx->UpdateSubresource(cb.buffer, 0, nullptr, cb.cpu.data(), 0, 0);
      cb.dirty = false;
    }
    const int stage = cb.stage == 0 ? 0 : 1;
    // Must be tested before the bind below, which replaces what the slot holds. If this shader's
    // buffer is already there, nothing new is put out of place.
    if (cb.slot < gpu::kConstantBufferSlots && ctx->bound().constants[stage][cb.slot] != cb.buffer)
      displaced |= GR_D3D_BuiltinBufferAt(stage, cb.slot);
    if (stage == 0)
      ctx->VSSetConstantBuffers(cb.slot, 1, &cb.buffer);
    else
      ctx->PSSetConstantBuffers(cb.slot, 1, &cb.buffer);
  }
  if (displaced != 0) GR_D3D_MarkStatesDirty(displaced);
}

// Finds or creates the layout that joins a vertex format to a shader's inputs. The cache owns the
// result and releases it in InputLayoutCache::Release, so callers must not.
gpu::InputLayout* GR_D3D_GetInputLayout(uint32_t format, InputLayoutCache* cache, const std::vector<ShaderInput>& inputs,
                                        const std::vector<uint8_t>& blob) {
  // Repeated draws with one format end here, without a search.
  if (cache->last >= 0 && cache->entries[static_cast<size_t>(cache->last)].format == format)
    return cache->entries[static_cast<size_t>(cache->last)].layout;
  for (size_t i = 0; i < cache->entries.size(); ++i)
    if (cache->entries[i].format == format) {
      cache->last = static_cast<int32_t>(i);
      return cache->entries[i].layout;
    }
  std::vector<gpu::InputElementDesc> descs;
  if (format & kVertexFormatScriptBit) {
    if (const VertexFormat* f = VertexFormat_Find(format)) {
      // Walks the shader's inputs, not the format's elements, so elements the shader does not read
      // are left out. An input without a match adds nothing, and CreateInputLayout then judges the
      // result.
      for (const ShaderInput& in : inputs)
        for (size_t e = 0; e < f->elements.size(); ++e)
          if (f->elements[e].usage == in.usage && f->inputElements[e].semanticIndex == in.index) {
            descs.push_back(f->inputElements[e]);
            break;
          }
    }
  } else if (format == kVertexFormatPC || format == kVertexFormatTex || format == kVertexFormatFull) {
    const gpu::InputElementDesc* fixed = nullptr;
    uint32_t count = 0;
    gpu::BuiltinLayout(format, &fixed, &count);
    // Built-in formats are matched by usage alone and take over the shader's semantic index.
    // Inputs TEXCOORD0 and TEXCOORD1 would therefore both read the format's one texture coordinate
    // element.
    for (const ShaderInput& in : inputs)
      for (uint32_t e = 0; e < count; ++e)
        if (Shader_UsageFromSemantic(fixed[e].semanticName) == in.usage) {
          gpu::InputElementDesc d = fixed[e];
          d.semanticIndex = in.index;
          descs.push_back(d);
          break;
        }
  }
  InputLayoutEntry entry;
  entry.format = format;
  if (!descs.empty() && GR_D3D_Device != nullptr) {
    const gpu::HResult hr = GR_D3D_Device->CreateInputLayout(descs.data(), static_cast<uint32_t>(descs.size()),
                                                             blob.data(), blob.size(), &entry.layout);
    if (gpu::Failed(hr)) {
      entry.layout = nullptr;
      if (g_MainConsole != nullptr)
        g_MainConsole->Output(
            "Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
    }
  }
  // A failure is stored too, as a null layout, so the message appears once per format and not at
  // each draw.
  cache->entries.push_back(entry);
  cache->last = static_cast<int32_t>(cache->entries.size()) - 1;
  return entry.layout;
}

gpu::InputLayout* DeviceShader_GetInputLayout(DeviceShader* s, uint32_t format) {
  return s == nullptr ? nullptr : GR_D3D_GetInputLayout(format, &s->layouts, s->inputs, s->vertexBlob);
}

// Drops the device objects but keeps the blobs, the parsed tables and the constant buffer copies,
// from which GR_Shader_RecreateAll builds them again. Until then the uniform lists are empty, so
// every handle fails the range checks and writes are ignored.
void GR_Shader_ReleaseAll() {
  for (auto& s : g_DeviceShaders) {
    ReleaseObject(s->vs);
    ReleaseObject(s->ps);
    for (ShaderConstantBuffer& cb : s->constantBuffers) ReleaseObject(cb.buffer);
    s->samplers.clear();
    s->uniforms.clear();
    s->inputs.clear();
    s->layouts.Release();
  }
}

void GR_Shader_RecreateAll() {
  for (auto& s : g_DeviceShaders) {
    // A vertex shader that still exists marks a shader that was not released; building it again
    // would overwrite live pointers.
    if (GR_D3D_Device == nullptr || s->vs != nullptr) continue;
    if (!CreateStageObjects(s.get())) continue;
    if (gpu::Failed(GR_D3D_Device->CreatePixelShader(s->pixelBlob.data(), s->pixelBlob.size(), &s->ps))) {
      // With vs null again, the next call retries this shader.
      ReleaseObject(s->vs);
      continue;
    }
    BuildLists(s.get());
  }
}

void GR_Shader_FreeAll() {
  // Goes first, while the list still holds the pointers to release.
  GR_Shader_ReleaseAll();
  g_DeviceShaders.clear();
  g_Shaders.clear();
  // Both point into g_Shaders, whose resources were just destroyed.
  g_Pending = g_GR_Shader_Applied = nullptr;
  g_Changed = false;
}

// ---------------------------------------------------------------- resources

bool Shader_Load(const GameDataChunk& chunk, std::string* error) {
  // The old resources go before the chunk is read, so a failed load leaves no shaders and none
  // current.
  g_Shaders.clear();
  g_Pending = g_GR_Shader_Applied = nullptr;
  g_Changed = false;
  std::vector<ShaderRecord> records;
  if (!ShaderData_ReadChunk(chunk, &records, error)) return false;
  // Sized up front so that each resource keeps its list position, with null for absent records.
  g_Shaders.resize(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const ShaderRecord& rec = records[i];
    if (!rec.present) continue;
    auto r = std::make_unique<ShaderResource>();
    r->index = static_cast<int32_t>(i);
    r->name = rec.name;
    // The top bit only says that an extra block follows, so 0x80000001 is kind 1.
    r->kind = static_cast<int32_t>(rec.kindWord & 0x7FFFFFFF);
    for (int b = 0; b < 8; ++b) {
      // Points into the file image, as the name does, so the image must stay in memory as long as
      // the resources.
      r->blocks[b] = rec.blocks[b];
      r->blockSizes[b] = rec.blockSizes[b];
    }
    for (int k = 0; k < 4; ++k) {
      r->extraBlocks[k] = rec.extraBlocks[k];
      r->extraSizes[k] = rec.extraSizes[k];
    }
    r->attributes = rec.attributes;
    g_Shaders[i] = std::move(r);
  }
  // A shader that fails here does not fail the load: its error is stored and raised when the
  // shader is applied. Without a device, creation is left to GR_Shader_PrepareAll.
  for (auto& r : g_Shaders)
    if (r != nullptr && GR_D3D_Device != nullptr) {
      if (!GR_Shader_Init(r.get()) && r->error.empty()) {
        Log("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n", r->name);
        r->error = "Invalid shader";
      }
    }
  return true;
}

void Shader_InstallReader(GameData& data) {
  data.SetChunkReader(GameData_Tag("SHDR"), [&data](const GameDataChunk& chunk) {
    std::string error;
    // Passed through "%s", so a percent sign in the text is not taken as a format.
    if (!Shader_Load(chunk, &error)) return data.Fail("%s", error.c_str());
    return true;
  });
}

// Needs both stage blocks. When just one is present, that block holds error text for its stage
// instead of a blob, and the text becomes the resource's error.
bool GR_Shader_CreateDeviceShader(ShaderResource* r) {
  const uint8_t* v = r->blocks[6];
  const uint8_t* p = r->blocks[7];
  // The block size runs to the end of the file, so the text ends at its first zero byte, or at the
  // size if there is none.
  auto text = [](const uint8_t* block, uint32_t size) {
    const void* end = std::memchr(block, 0, size);
    return std::string(reinterpret_cast<const char*>(block),
                       end != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(end) - block) : size);
  };
  r->deviceShader = -1;
  if (v != nullptr && p == nullptr) {
    r->error = text(v, r->blockSizes[6]);
    r->errorStage = 0;
    return false;
  }
  if (v == nullptr && p != nullptr) {
    r->error = text(p, r->blockSizes[7]);
    r->errorStage = 1;
    return false;
  }
  // Neither block is present: the error stays empty, and the callers of GR_Shader_Init take that
  // as their cue to store "Invalid shader".
  if (v == nullptr) return false;
  // The stored sizes reach to the end of the file; BlobExtent trims them, or each device shader
  // would keep a copy of everything behind its blob.
  const int32_t ds = DeviceShader_Create(v, BlobExtent(v, r->blockSizes[6]), p, BlobExtent(p, r->blockSizes[7]));
  if (ds == -1) {
    r->error = "Vertex shader not compatible with this device";
    r->errorStage = 0;
    return false;
  }
  if (ds == -2) {
    r->error = "Pixel shader not compatible with this device";
    r->errorStage = 1;
    return false;
  }
  r->deviceShader = ds;
  return true;
}

bool GR_Shader_Init(ShaderResource* r) {
  if (!GR_Shader_CreateDeviceShader(r)) return false;
  // This handle is a sampler slot, while those below are places in the uniform list. A name the
  // shader lacks gives -1, which the uniform setters ignore.
  r->handles[kSH_BaseTexture] = GR_Shader_GetSamplerIndex(r, kBuiltinNames[0]);
  for (int i = 1; i < kSH_Count; ++i) r->handles[i] = GR_Shader_GetUniform(r, kBuiltinNames[i]);
  return true;
}

// Creates the shaders that have no device shader yet. One with a stored error is skipped, so a
// failure is neither tried nor logged again.
void GR_Shader_PrepareAll() {
  for (auto& r : g_Shaders)
    if (r != nullptr && r->deviceShader < 0 && r->error.empty() && !GR_Shader_Init(r.get()) && r->error.empty()) {
      Log("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n", r->name);
      r->error = "Invalid shader";
    }
}

int32_t GR_Shader_Count() { return static_cast<int32_t>(g_Shaders.size()); }
// Null both for an index out of range and for an absent record.
ShaderResource* GR_Shader_Get(int32_t index) {
  return index >= 0 && index < GR_Shader_Count() ? g_Shaders[static_cast<size_t>(index)].get() : nullptr;
}
bool GR_Shader_Exists(int32_t index) { return GR_Shader_Get(index) != nullptr; }
const char* GR_Shader_GetName(int32_t index) {
  const ShaderResource* r = GR_Shader_Get(index);
  return r == nullptr || r->name == nullptr ? "<undefined>" : r->name;
}
int32_t GR_Shader_Find(const char* name) {
  for (const auto& r : g_Shaders)
    if (r != nullptr && r->name != nullptr && std::strcmp(r->name, name) == 0) return r->index;
  return -1;
}

// The handle is a place in the device shader's uniform list. One leading underscore in the
// shader's name is passed over, so "_tint" is found as "tint". Vertex uniforms are listed first
// and win over pixel uniforms of the same name.
int32_t GR_Shader_GetUniform(const ShaderResource* r, const char* name) {
  const DeviceShader* s = r == nullptr ? nullptr : DeviceShader_Get(r->deviceShader);
  if (s == nullptr) return -1;
  for (size_t i = 0; i < s->uniforms.size(); ++i) {
    const std::string& n = s->uniforms[i].name;
    if (n == name || (n.size() > 1 && n[0] == '_' && n.compare(1, std::string::npos, name) == 0))
      return static_cast<int32_t>(i);
  }
  return -1;
}

// Also matches behind the prefix: "sampler__kv_BaseTexture" is found as "kv_BaseTexture". The
// result is the device slot, not a place in the list.
int32_t GR_Shader_GetSamplerIndex(const ShaderResource* r, const char* name) {
  const DeviceShader* s = r == nullptr ? nullptr : DeviceShader_Get(r->deviceShader);
  if (s == nullptr) return -1;
  static const std::string kPrefix = "sampler__";
  for (const ShaderSampler& sm : s->samplers)
    if (sm.name == name || (sm.name.compare(0, kPrefix.size(), kPrefix) == 0 && sm.name.substr(kPrefix.size()) == name))
      return static_cast<int32_t>(sm.slot);
  return -1;
}

// ---------------------------------------------------------------- the current shader

void GR_Shader_SetPending(ShaderResource* r) {
  if (r == g_Pending) return;
  g_Pending = r;
  // Going back before an apply cancels the change: with A applied, choosing B sets the flag and
  // choosing A again clears it.
  g_Changed = g_GR_Shader_Applied != r;
}
ShaderResource* GR_Shader_Pending() { return g_Pending; }
// With no applied shader the uniform setters return false. The pending shader and the change flag
// are untouched, and GR_Shader_Resume puts the returned shader back without writing its built-in
// uniforms again.
ShaderResource* GR_Shader_Suspend() {
  ShaderResource* applied = g_GR_Shader_Applied;
  g_GR_Shader_Applied = nullptr;
  return applied;
}
void GR_Shader_Resume(ShaderResource* applied) { g_GR_Shader_Applied = applied; }
bool GR_Shader_ChangePending() { return g_Changed; }

void GR_Shader_CheckError(const ShaderResource* r) {
  if (r == nullptr || r->error.empty()) return;
  // The report names the shader and its stage, not the event that chose it.
  struct Scope {
    const char* name;
    bool fragment;
    ~Scope() {
      g_ErrorShaderName = name;
      g_ErrorShaderFragment = fragment;
    }
  } restore{g_ErrorShaderName, g_ErrorShaderFragment};
  // The old values were saved in restore just above, and its destructor puts them back on every
  // way out of this function.
  g_ErrorShaderName = r->name != nullptr ? r->name : "";
  g_ErrorShaderFragment = r->errorStage == 1;
  ZRError("%s", r->error.c_str());
}

namespace {

DeviceShader* AppliedDevice() {
  return g_GR_Shader_Applied == nullptr ? nullptr : DeviceShader_Get(g_GR_Shader_Applied->deviceShader);
}

// Float states are stored as their bits, so they are copied, not converted: 0x3F800000 reads as
// 1.0.
float StateFloat(uint32_t id) {
  const uint32_t bits = g_RenderStateManager.GetRenderState(id);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The matrices last sent to the applied shader.
float g_SentMatrices[5 * 16];
// The copy above counts only for this shader: another one has its own constant buffers and may
// never have had these matrices.
const ShaderResource* g_SentMatricesFor = nullptr;

// Both senders go through here, which keeps the remembered copy in step with what was sent. r must
// be the applied shader, since the setter writes to that one.
void WriteMatrices(const ShaderResource* r, const float* m) {
  GR_Shader_SetUniformMatrix(r->handles[kSH_Matrices], 5, m);
  std::memcpy(g_SentMatrices, m, sizeof g_SentMatrices);
  g_SentMatricesFor = r;
}

// Expects r to be applied already, because the setters look up the applied shader and use r's
// handles on it. Built-ins that the shader does not declare have handle -1 and are passed over.
void WriteBuiltins(const ShaderResource* r) {
  const int32_t* h = r->handles;
  float m[5 * 16];
  for (int i = 0; i < 5; ++i) GR_D3D_GetMatrix(i, m + 16 * i);
  WriteMatrices(r, m);
  // User shaders see the light built-ins' own copy of the lights (the ambient's
  // alpha follows the value's top byte), as it stands when the shader is applied.
  const ScriptLightTable& t = g_ScriptLights;
  const uint32_t ambient = t.ambient;
  // The lowest byte comes first: 0xFF804020 gives about 0.125, 0.251, 0.502 and 1.0.
  GR_Shader_SetUniformF(h[kSH_AmbientColour], 4, (ambient & 255) / 255.0f, ((ambient >> 8) & 255) / 255.0f,
                        ((ambient >> 16) & 255) / 255.0f, (ambient >> 24) / 255.0f);
  float dir[32], pos[32], col[32];
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 3; ++k) {
      dir[4 * i + k] = t.direction[i][k];
      pos[4 * i + k] = t.posrange[i][k];
    }
    // The fourth value carries the enable state: a light whose enabled value is 0 sends 0 there,
    // while its other values are sent unchanged.
    dir[4 * i + 3] = t.enabled[i] * t.direction[i][3];
    pos[4 * i + 3] = t.enabled[i] * t.posrange[i][3];
    std::memcpy(&col[4 * i], t.colour[i], 16);
  }
  if (h[kSH_LightsDirection] >= 0) GR_Shader_SetUniformFArray(h[kSH_LightsDirection], 32, dir);
  if (h[kSH_LightsColour] >= 0) GR_Shader_SetUniformFArray(h[kSH_LightsColour], 32, col);
  if (h[kSH_LightsPosRange] >= 0) GR_Shader_SetUniformFArray(h[kSH_LightsPosRange], 32, pos);
  GR_Shader_SetUniformI(h[kSH_LightingEnabled], 1, t.lighting ? 1 : 0, 0, 0, 0);
  const int fog = g_RenderStateManager.GetRenderState(eRS_FogEnable) != 0 ? 1 : 0;
  GR_Shader_SetUniformI(h[kSH_VSFogEnabled], 1, fog, 0, 0, 0);
  GR_Shader_SetUniformI(h[kSH_PSFogEnabled], 1, fog, 0, 0, 0);
  const float start = StateFloat(eRS_FogStart), end = StateFloat(eRS_FogEnd);
  GR_Shader_SetUniformF(h[kSH_FogStart], 1, start, 0, 0, 0);
  // Sent as a reciprocal: start 100 and end 300 give 0.005. An empty or reversed range gives 1,
  // which avoids dividing by zero.
  GR_Shader_SetUniformF(h[kSH_RcpFogRange], 1, end - start > 0 ? 1.0f / (end - start) : 1.0f, 0, 0, 0);
  const uint32_t fc = g_RenderStateManager.GetRenderState(eRS_FogColour);
  GR_Shader_SetUniformF(h[kSH_FogColour], 4, (fc & 255) / 255.0f, ((fc >> 8) & 255) / 255.0f,
                        ((fc >> 16) & 255) / 255.0f, ((fc >> 24) & 255) / 255.0f);
  GR_Shader_SetUniformI(h[kSH_AlphaTestEnabled], 1, g_RenderStateManager.GetRenderState(eRS_AlphaTestEnable), 0, 0,
                        0);
  GR_Shader_SetUniformF(h[kSH_AlphaRefValue], 1, g_RenderStateManager.GetRenderState(eRS_AlphaRef) / 255.0f, 0, 0,
                        0);
}

}  // namespace

void GR_Shader_Apply() {
  // Comes before the switch, so whatever the flush draws still uses the shader that was applied
  // until now.
  GR_D3D_FlushBatch();
  g_GR_Shader_Applied = g_Pending;
  g_Changed = false;
  GR_Shader_CheckError(g_GR_Shader_Applied);
  if (g_GR_Shader_Applied == nullptr) return;
  WriteBuiltins(g_GR_Shader_Applied);
}

// Sends the matrices again if they changed after the shader was applied, as GR_Shader_Apply writes
// them just once. Equal bytes for the same shader return early, which spares marking the buffer
// for upload.
void GR_Shader_SyncMatrices() {
  if (g_GR_Shader_Applied == nullptr || g_GR_Shader_Applied->handles[kSH_Matrices] < 0) return;
  float m[5 * 16];
  for (int i = 0; i < 5; ++i) GR_D3D_GetMatrix(i, m + 16 * i);
  if (g_SentMatricesFor == g_GR_Shader_Applied && std::memcmp(m, g_SentMatrices, sizeof m) == 0) return;
  WriteMatrices(g_GR_Shader_Applied, m);
}

// Makes a shader current at once, or none for -1. The index of an absent record gives a null
// resource, which also means none. An illegal index raises an error and leaves the current shader
// as it was.
void GR_Shader_Set(int32_t index) {
  if (index == -1) {
    if (g_Pending != nullptr) {
      g_Pending = nullptr;
      g_Changed = g_GR_Shader_Applied != nullptr;
    }
  } else {
    if (index < 0 || index >= GR_Shader_Count()) {
      ZRError("Illegal shader handle");
      return;
    }
    GR_Shader_SetPending(g_Shaders[static_cast<size_t>(index)].get());
  }
  if (g_Changed) GR_Shader_Apply();
}

void GR_Shader_Reset() {
  // GR_Shader_Set flushes only when the shader changes; this flushes in any case.
  GR_D3D_FlushBatch();
  GR_Shader_Set(-1);
}

// False means there is no applied device shader or the handle is out of range. True does not
// promise a write, as DeviceShader_SetUniformData may still refuse the data.
bool GR_Shader_SetUniformF(int32_t handle, int32_t count, double a, double b, double c, double d) {
  DeviceShader* s = AppliedDevice();
  if (handle < 0 || s == nullptr || handle >= static_cast<int32_t>(s->uniforms.size())) return false;
  const float v[4] = {static_cast<float>(a), static_cast<float>(b), static_cast<float>(c), static_cast<float>(d)};
  // The count is held to the four values at hand, so 3 sends 12 bytes and anything above 4 sends
  // 16.
  DeviceShader_SetUniformData(s, handle, v, static_cast<uint32_t>(std::clamp(count, 0, 4)) * 4);
  return true;
}

bool GR_Shader_SetUniformI(int32_t handle, int32_t count, double a, double b, double c, double d) {
  DeviceShader* s = AppliedDevice();
  if (handle < 0 || s == nullptr || handle >= static_cast<int32_t>(s->uniforms.size())) return false;
  // The casts drop the fraction: 1.9 becomes 1 and -1.9 becomes -1.
  const int32_t v[4] = {static_cast<int32_t>(a), static_cast<int32_t>(b), static_cast<int32_t>(c),
                        static_cast<int32_t>(d)};
  DeviceShader_SetUniformData(s, handle, v, static_cast<uint32_t>(std::clamp(count, 0, 4)) * 4);
  return true;
}

namespace {
// Counts single values, not elements: an array of 8 four-column vectors takes up to 32. A uniform
// that is no array has 0 elements and counts as one. The product is 64-bit so that it can't wrap.
bool ArrayFits(const ShaderUniform& u, int32_t count) {
  return static_cast<int64_t>(count) <= int64_t{u.columns} * u.rows * std::max<uint32_t>(u.elements, 1);
}
}  // namespace

bool GR_Shader_SetUniformFArray(int32_t handle, int32_t count, const float* values) {
  DeviceShader* s = AppliedDevice();
  if (handle < 0 || s == nullptr || handle >= static_cast<int32_t>(s->uniforms.size()) || count < 0) return false;
  // An array that is too long is refused whole, before anything is written.
  if (!ArrayFits(s->uniforms[static_cast<size_t>(handle)], count)) {
    ZRError("shader_set_uniform_f_array: Array too large for shader");
    return false;
  }
  DeviceShader_SetUniformData(s, handle, values, static_cast<uint32_t>(count) * 4);
  return true;
}

// Same rules as the float version; the integers are stored as they are, without conversion.
bool GR_Shader_SetUniformIArray(int32_t handle, int32_t count, const int32_t* values) {
  DeviceShader* s = AppliedDevice();
  if (handle < 0 || s == nullptr || handle >= static_cast<int32_t>(s->uniforms.size()) || count < 0) return false;
  if (!ArrayFits(s->uniforms[static_cast<size_t>(handle)], count)) {
    ZRError("shader_set_uniform_i_array: Array too large for shader");
    return false;
  }
  DeviceShader_SetUniformData(s, handle, values, static_cast<uint32_t>(count) * 4);
  return true;
}

// Counts whole matrices of 16 floats, so 5 are 320 bytes. There is no error for too many: for a
// matrix uniform, DeviceShader_SetUniformData writes what fits and drops the rest.
bool GR_Shader_SetUniformMatrix(int32_t handle, int32_t count, const float* matrices) {
  DeviceShader* s = AppliedDevice();
  if (handle < 0 || s == nullptr || handle >= static_cast<int32_t>(s->uniforms.size()) || count < 0) return false;
  DeviceShader_SetUniformData(s, handle, matrices, static_cast<uint32_t>(count) * 64);
  return true;
}
