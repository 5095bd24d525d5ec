// The device and immediate context shared by both back ends: every call is
// checked with the rules Direct3D 11 applies, bound state is recorded with
// references held, and the back end is asked to do the work.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "drivers/gpu/gpu_internal.h"

namespace gpu {
namespace detail {

// Process-wide counters, shared by every device in the program. The Get functions at the end of
// the file read them one by one with load(), so a set of values is not one moment's snapshot.
LiveWaitCounts g_waitCounts;
LiveWindowImageCounts g_windowImageCounts;
LiveDrawCounts g_drawCounts;
namespace {

std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a fixed 512-byte buffer, so a message longer than 511 characters is cut off and not
// refused. Long caller strings, such as a semantic name put in an error, can therefore go in
// unchecked.
std::string Fmt(const char* format, ...) {
  char buf[512];
  va_list a;
  va_start(a, format);
  std::vsnprintf(buf, sizeof buf, format, a);
  va_end(a);
  return buf;
}

// Works on the raw number, since a caller can cast anything to the enum: 1 to 11 and 14 to 19
// pass, while 0, 12, 13 and 20 upwards do not.
bool ValidBlend(Blend b) { uint32_t v = uint32_t(b); return (v >= 1 && v <= 11) || (v >= 14 && v <= 19); }
bool ValidBlendAlpha(Blend b) {
  // Colour factors are not allowed for alpha (as on Direct3D).
  switch (b) {
    case Blend::SrcColor: case Blend::InvSrcColor: case Blend::DestColor: case Blend::InvDestColor:
    case Blend::Src1Color: case Blend::InvSrc1Color: return false;
    default: return ValidBlend(b);
  }
}
bool ValidOp(BlendOp o) { return uint32_t(o) >= 1 && uint32_t(o) <= 5; }
bool ValidCmp(Comparison c) { return uint32_t(c) >= 1 && uint32_t(c) <= 8; }
bool ValidStencilOp(StencilOp o) { return uint32_t(o) >= 1 && uint32_t(o) <= 8; }
bool ValidAddress(AddressMode a) { return uint32_t(a) >= 1 && uint32_t(a) <= 5; }
// Bit 0x80 is taken off before the lookup, so 0x95 passes or fails exactly as 0x15 does. Of the
// listed values only 0x55 carries bit 0x40, the one CreateSamplerState tests before it asks for an
// anisotropy of at least 1.
bool ValidFilter(Filter f) {
  uint32_t v = uint32_t(f) & ~0x80u;
  switch (v) {
    case 0x0: case 0x1: case 0x4: case 0x5: case 0x10: case 0x11: case 0x14: case 0x15: case 0x55: return true;
    default: return false;
  }
}

// Keys for the state caches: every field appended in a fixed order.
struct KeyWriter {
  std::string s;
  template <class T>
  KeyWriter& operator<<(T v) {
    s.append(reinterpret_cast<const char*>(&v), sizeof v);
    return *this;
  }
};

// Checks the usage / CPU-access / bind-flag rules shared by buffers and textures.
HResult CheckUsage(DeviceImpl* d, Usage usage, uint32_t cpu, uint32_t bind, bool hasInitial, const char* what) {
  switch (usage) {
    case Usage::Default:
      if (cpu) return d->Refuse(kEInvalidArg, Fmt("%s: DEFAULT usage allows no CPU access", what));
      break;
    case Usage::Immutable:
      if (cpu) return d->Refuse(kEInvalidArg, Fmt("%s: IMMUTABLE usage allows no CPU access", what));
      if (!hasInitial) return d->Refuse(kEInvalidArg, Fmt("%s: IMMUTABLE resources need initial data", what));
      break;
    case Usage::Dynamic:
      // Tested with != and not with &, so read and write together are refused as well as no access
      // at all.
      if (cpu != kCpuAccessWrite) return d->Refuse(kEInvalidArg, Fmt("%s: DYNAMIC usage needs CPU write access only", what));
      if (bind & (kBindRenderTarget | kBindDepthStencil))
        return d->Refuse(kEInvalidArg, Fmt("%s: DYNAMIC resources cannot be targets", what));
      break;
    case Usage::Staging:
      if (bind) return d->Refuse(kEInvalidArg, Fmt("%s: STAGING resources cannot be bound", what));
      if (!(cpu & (kCpuAccessRead | kCpuAccessWrite)))
        return d->Refuse(kEInvalidArg, Fmt("%s: STAGING resources need CPU access", what));
      break;
    default: return d->Refuse(kEInvalidArg, Fmt("%s: unknown usage", what));
  }
  // Reached only by usages whose own checks passed. It matters for STAGING, where an unknown bit
  // next to a valid read or write bit gets through the switch.
  if (cpu & ~(kCpuAccessRead | kCpuAccessWrite)) return d->Refuse(kEInvalidArg, Fmt("%s: unknown CPU access flags", what));
  return kOk;
}

}  // namespace

// ===========================================================================
// Device.
DeviceImpl::DeviceImpl(std::unique_ptr<Backend> backend, DriverType driver, FeatureLevel level)
    : backend_(std::move(backend)), driver_(driver), level_(level) {
  // The context is made with the device and has no count of its own: its AddRef and Release go to
  // the device, so holding either one keeps both.
  context_ = new ContextImpl(this);
}

// The back end is destroyed here, in the body, while the other members still exist. Left to the
// implicit member destruction, it would go at a point set by the order of the declarations.
DeviceImpl::~DeviceImpl() { backend_.reset(); }

// Two counts decide the device's life: refs_ counts outside references to the device or its
// context, children_ counts objects that still need it. At refs_ 0 the context goes, but the
// device object stays until children_ is 0 too. A texture released after the device can therefore
// still reach the back end in its destructor.
uint32_t DeviceImpl::Release() {
  uint32_t r = --refs_;
  if (r == 0) {
    // The context lets go of what is bound (children may go with it, which must
    // not delete the device yet); then the device goes with its last child.
    ContextImpl* c = context_;
    // Emptied before the delete, so that whatever runs during the context's teardown finds no
    // context pointer on the device.
    context_ = nullptr;
    delete c;
    // Set after the context is gone. Until then ChildGone cannot delete the device, even if
    // unbinding brings children_ down to 0 in the middle of this function.
    released_ = true;
    ++children_;  // kept from going while what was retired is deleted
    backend_->ReapAll();
    // Gives back the extra count taken above. With no other child left this deletes the device, so
    // no member may be touched afterwards; the return value is a local for that reason.
    ChildGone();
  }
  return r;
}

// The device deletes itself here once it has been released and its last child has gone. Callers
// must treat `this` as possibly dead after the call.
void DeviceImpl::ChildGone() {
  if (--children_ == 0 && released_) delete this;
}

// Deletes a child object now, or hands it to a back end that may still be using it. In the second
// case the back end gets the object's reference count, its retirement mark and the function that
// deletes it, and decides when that function runs.
void DeviceImpl::Dispose(void* object, const uint32_t* refs, uint64_t* retiredAt, void (*del)(void*)) {
  if (!backend_->Retires()) {
    del(object);
    return;
  }
  ++children_;  // the device outlives what follows
  backend_->Retire(object, refs, retiredAt, del);
  // While the device is in use, retired objects can wait for later work. After its release they
  // are reaped at once, and the count taken above keeps the device in place until that is done.
  if (released_) backend_->ReapAll();  // no call is left to come that would delete it
  ChildGone();
}

void DeviceImpl::GetImmediateContext(Context** out) {
  if (!out) return;
  *out = context_;
  // The context shares the device's reference count, so this counts as a reference to the context.
  // The caller must balance it with one Release on either object.
  if (context_) AddRef();
}

// Validates first and allocates last, so a refused description leaves nothing to undo. A null
// `out` asks for validation alone: a good description then gives kFalse and no buffer.
HResult DeviceImpl::CreateBuffer(const BufferDesc* desc, const SubresourceData* initial, Buffer** out) {
  if (removed_) return kDxgiDeviceRemoved;
  if (!desc) return Refuse(kEInvalidArg, "CreateBuffer: no description");
  const BufferDesc& d = *desc;
  if (d.byteWidth == 0) return Refuse(kEInvalidArg, "CreateBuffer: ByteWidth is 0");
  if (d.bindFlags & ~(kBindVertexBuffer | kBindIndexBuffer | kBindConstantBuffer | kBindShaderResource))
    return Refuse(kEInvalidArg, "CreateBuffer: bind flags not allowed on a buffer");
  if (d.bindFlags & kBindConstantBuffer) {
    if (d.bindFlags != kBindConstantBuffer)
      return Refuse(kEInvalidArg, "CreateBuffer: a constant buffer cannot be bound any other way");
    // A size of 528 passes, being 33 times 16; 40 is refused, because 8 bytes are left over.
    if (d.byteWidth % 16 || d.byteWidth > 65536)
      return Refuse(kEInvalidArg, "CreateBuffer: a constant buffer's size must be a multiple of 16, at most 65536");
  }
  if (initial && !initial->sysMem) return Refuse(kEInvalidArg, "CreateBuffer: initial data without memory");
  HResult hr = CheckUsage(this, d.usage, d.cpuAccessFlags, d.bindFlags, initial != nullptr, "CreateBuffer");
  if (Failed(hr)) return hr;
  if (!out) return kFalse;
  auto* b = new BufferImpl(this);
  b->desc = d;
  hr = backend_->InitBuffer(b, initial);
  if (Failed(hr)) {
    // The half-made buffer goes through the normal Release, so the destructor frees whatever the
    // back end had already attached to it.
    b->Release();
    return hr;
  }
  *out = b;
  return kOk;
}

HResult DeviceImpl::CreateTexture2D(const Texture2DDesc* desc, const SubresourceData* initial, Texture2D** out) {
  if (removed_) return kDxgiDeviceRemoved;
  if (!desc) return Refuse(kEInvalidArg, "CreateTexture2D: no description");
  // A copy, because a mip count of 0 is replaced below by the full chain. The texture then stores
  // the resolved number, and later range checks rely on it.
  Texture2DDesc d = *desc;
  const FormatInfo* f = FindFormat(d.format);
  // R24UnormX8Typeless is in the format table but serves only as a shader view of an R24G8Typeless
  // texture, so it is turned away here by name.
  if (!f || d.format == Format::R24UnormX8Typeless)
    return Refuse(kEInvalidArg, Fmt("CreateTexture2D: format %u cannot make a texture", unsigned(d.format)));
  if (d.width == 0 || d.height == 0 || d.width > kMaxTextureDimension || d.height > kMaxTextureDimension)
    return Refuse(kEInvalidArg, Fmt("CreateTexture2D: size %ux%u outside 1..%u", d.width, d.height, kMaxTextureDimension));
  if (d.arraySize == 0) return Refuse(kEInvalidArg, "CreateTexture2D: ArraySize is 0");
  if (d.arraySize > 1) return Refuse(kENotImpl, "CreateTexture2D: texture arrays are not supported by this layer");
  const uint32_t full = MipCount(d.width, d.height);
  if (d.mipLevels == 0) d.mipLevels = full;
  // Must follow the replacement of 0. From here on mipLevels is between 1 and the full chain,
  // which bounds the loops over `initial`.
  if (d.mipLevels > full) return Refuse(kEInvalidArg, "CreateTexture2D: more mip levels than the size allows");
  if (d.sampleDesc.count == 0) return Refuse(kEInvalidArg, "CreateTexture2D: sample count 0");
  if (d.bindFlags & ~(kBindShaderResource | kBindRenderTarget | kBindDepthStencil))
    return Refuse(kEInvalidArg, "CreateTexture2D: bind flags not allowed on a texture");
  // Every requested bind flag has to be in the format's support mask. Asking for none passes, as a
  // STAGING texture must.
  if ((d.bindFlags & f->support) != d.bindFlags)
    return Refuse(kEInvalidArg, Fmt("CreateTexture2D: %s cannot be bound with flags 0x%x", f->name, d.bindFlags));
  if ((d.bindFlags & kBindRenderTarget) && (d.bindFlags & kBindDepthStencil))
    return Refuse(kEInvalidArg, "CreateTexture2D: both render target and depth stencil");
  // Only the top level has to be a multiple of 4. Smaller levels may be 2 or 1 wide, and the row
  // counts below round them up to whole blocks.
  if (f->compressed && (d.width % 4 || d.height % 4))
    return Refuse(kEInvalidArg, "CreateTexture2D: block-compressed textures need sizes that are multiples of 4");
  if (d.sampleDesc.count > 1) {
    uint32_t levels = 0;
    CheckMultisampleQualityLevels(d.format, d.sampleDesc.count, &levels);
    // CheckMultisampleQualityLevels reports 0 or 1 level, so the only quality that gets through is
    // 0. A sample count of 6 is no power of two, gives 0 levels and is refused.
    if (levels == 0 || d.sampleDesc.quality >= levels)
      return Refuse(kEInvalidArg, Fmt("CreateTexture2D: %u samples not supported", d.sampleDesc.count));
    if (d.mipLevels != 1 || initial || d.usage != Usage::Default)
      return Refuse(kEInvalidArg, "CreateTexture2D: multisampled textures have one level, default usage, no data");
  } else if (d.sampleDesc.quality != 0) {
    return Refuse(kEInvalidArg, "CreateTexture2D: quality without multisampling");
  }
  if (d.usage == Usage::Dynamic && d.mipLevels != 1)
    return Refuse(kEInvalidArg, "CreateTexture2D: DYNAMIC textures have one level");
  if (f->depth && d.usage != Usage::Default && d.usage != Usage::Staging)
    return Refuse(kEInvalidArg, "CreateTexture2D: depth textures need DEFAULT or STAGING usage");
  // `initial` is an array with one entry for each mip level, counted after a mip count of 0 was
  // resolved. A caller that passes 0 with data must supply the full chain.
  if (initial)
    for (uint32_t i = 0; i < d.mipLevels; ++i)
      if (!initial[i].sysMem) return Refuse(kEInvalidArg, "CreateTexture2D: initial data without memory");
  HResult hr = CheckUsage(this, d.usage, d.cpuAccessFlags, d.bindFlags, initial != nullptr, "CreateTexture2D");
  if (Failed(hr)) return hr;
  if (!out) return kFalse;
  auto* t = new TextureImpl(this);
  t->desc = d;
  t->info = f;
  // These textures keep their bytes in system memory: STAGING and DYNAMIC ones because Map hands
  // out that memory, and the null back end's because no device holds them. For the rest `cpu`
  // stays empty, which other code tests to see whether there is a copy to keep up to date.
  if (d.usage == Usage::Staging || d.usage == Usage::Dynamic || backend_->IsNull()) {
    t->cpu.resize(d.mipLevels);
    if (initial) {
      for (uint32_t l = 0; l < d.mipLevels; ++l) {
        t->cpu[l].assign(t->LevelSize(l), 0);
        // Rows copied at the texture's packed pitch.
        bool bc = f->compressed;
        // Compressed rows are rows of 4x4 blocks: a level 6 high has (6 + 3) / 4 = 2 of them. A
        // source pitch of 0 means that the caller's rows are packed without gaps.
        uint32_t rows = bc ? (t->Height(l) + 3) / 4 : t->Height(l), pitch = t->RowPitch(l);
        uint32_t srcPitch = initial[l].sysMemPitch ? initial[l].sysMemPitch : pitch;
        for (uint32_t r = 0; r < rows; ++r)
          std::memcpy(t->cpu[l].data() + r * pitch, static_cast<const uint8_t*>(initial[l].sysMem) + size_t(r) * srcPitch, pitch);
      }
    } else {
      // A texture made without data starts as zero clears: a level gets its memory the first
      // time its bytes are reached (Level), and a render target that is only cleared and
      // drawn on by the null back end never does.
      const uint8_t zero[16] = {};
      for (uint32_t l = 0; l < d.mipLevels; ++l) t->SetPendingClear(l, zero, 1);
    }
  }
  hr = backend_->InitTexture(t, initial);
  if (Failed(hr)) {
    // Release runs the destructor, which calls FreeTexture also for a texture whose setup did not
    // finish.
    t->Release();
    return hr;
  }
  *out = t;
  return kOk;
}

// Settles the view description first, from the caller or from the texture, and then checks it
// against the texture. What SrvImpl receives has a real format and a real mip count, with no
// placeholder values left in it.
HResult DeviceImpl::CreateShaderResourceView(Resource* resource, const ShaderResourceViewDesc* desc,
                                             ShaderResourceView** out) {
  if (removed_) return kDxgiDeviceRemoved;
  if (!resource) return Refuse(kEInvalidArg, "CreateShaderResourceView: no resource");
  if (resource->GetKind() != ResourceKind::Texture2D)
    return Refuse(kEInvalidArg, "CreateShaderResourceView: only 2D textures have shader views here");
  auto* t = static_cast<TextureImpl*>(resource);
  if (!(t->desc.bindFlags & kBindShaderResource))
    return Refuse(kEInvalidArg, "CreateShaderResourceView: the texture was not made with SHADER_RESOURCE");
  ShaderResourceViewDesc d;
  if (desc) {
    d = *desc;
  } else {
    // R24G8Typeless does not say how its bits are to be read, so there is no default view of it
    // and the caller must name a format.
    if (t->desc.format == Format::R24G8Typeless)
      return Refuse(kEInvalidArg, "CreateShaderResourceView: a typeless texture needs a view format");
    d.format = t->desc.format;
    d.dimension = t->desc.sampleDesc.count > 1 ? ViewDimension::Texture2DMS : ViewDimension::Texture2D;
  }
  if (d.format == Format::Unknown && t->desc.format != Format::R24G8Typeless) d.format = t->desc.format;
  // A view uses the texture's own format, with one exception: an R24G8Typeless texture is read
  // through R24UnormX8Typeless. The test below also refuses the typeless format itself, which
  // would otherwise pass as equal.
  bool ok = d.format == t->desc.format ||
            (t->desc.format == Format::R24G8Typeless && d.format == Format::R24UnormX8Typeless);
  if (!ok || d.format == Format::R24G8Typeless)
    return Refuse(kEInvalidArg, Fmt("CreateShaderResourceView: view format %s does not fit texture format %s",
                                    FormatName(d.format), FormatName(t->desc.format)));
  bool ms = t->desc.sampleDesc.count > 1;
  // Leaves two pairs: Texture2DMS for a multisampled texture and Texture2D for the others. Any
  // other dimension is refused.
  if ((d.dimension == ViewDimension::Texture2DMS) != ms || (d.dimension != ViewDimension::Texture2D && !ms))
    return Refuse(kEInvalidArg, "CreateShaderResourceView: view dimension does not fit the texture");
  if (d.mostDetailedMip >= t->desc.mipLevels) return Refuse(kEInvalidArg, "CreateShaderResourceView: mip out of range");
  uint32_t left = t->desc.mipLevels - d.mostDetailedMip;
  // 0xffffffff asks for all levels from mostDetailedMip down. With 10 levels and mostDetailedMip 3
  // that gives 7. The range check above has to come first, or the subtraction could wrap round.
  if (d.mipLevels == 0xffffffffu) d.mipLevels = left;
  if (d.mipLevels == 0 || d.mipLevels > left) return Refuse(kEInvalidArg, "CreateShaderResourceView: mip range out of range");
  if (!out) return kFalse;
  *out = new SrvImpl(this, t, d);
  return kOk;
}

HResult DeviceImpl::CreateRenderTargetView(Resource* resource, const RenderTargetViewDesc* desc, RenderTargetView** out) {
  if (removed_) return kDxgiDeviceRemoved;
  if (!resource || resource->GetKind() != ResourceKind::Texture2D)
    return Refuse(kEInvalidArg, "CreateRenderTargetView: needs a 2D texture");
  auto* t = static_cast<TextureImpl*>(resource);
  if (!(t->desc.bindFlags & kBindRenderTarget))
    return Refuse(kEInvalidArg, "CreateRenderTargetView: the texture was not made with RENDER_TARGET");
  RenderTargetViewDesc d;
  if (desc) d = *desc;
  else d.dimension = t->desc.sampleDesc.count > 1 ? ViewDimension::Texture2DMS : ViewDimension::Texture2D;
  // Unknown stands for the texture's own format, whether it came from the caller or from the
  // default description. No other format is accepted, so colour targets are not reinterpreted.
  if (d.format == Format::Unknown) d.format = t->desc.format;
  if (d.format != t->desc.format) return Refuse(kEInvalidArg, "CreateRenderTargetView: view format does not fit");
  bool ms = t->desc.sampleDesc.count > 1;
  if ((d.dimension == ViewDimension::Texture2DMS) != ms) return Refuse(kEInvalidArg, "CreateRenderTargetView: dimension");
  if (d.mipSlice >= t->desc.mipLevels) return Refuse(kEInvalidArg, "CreateRenderTargetView: mip slice out of range");
  if (!out) return kFalse;
  *out = new RtvImpl(this, t, d);
  return kOk;
}

HResult DeviceImpl::CreateDepthStencilView(Resource* resource, const DepthStencilViewDesc* desc, DepthStencilView** out) {
  if (removed_) return kDxgiDeviceRemoved;
  if (!resource || resource->GetKind() != ResourceKind::Texture2D)
    return Refuse(kEInvalidArg, "CreateDepthStencilView: needs a 2D texture");
  auto* t = static_cast<TextureImpl*>(resource);
  if (!(t->desc.bindFlags & kBindDepthStencil))
    return Refuse(kEInvalidArg, "CreateDepthStencilView: the texture was not made with DEPTH_STENCIL");
  DepthStencilViewDesc d;
  if (desc) {
    d = *desc;
  } else {
    if (t->desc.format == Format::R24G8Typeless)
      return Refuse(kEInvalidArg, "CreateDepthStencilView: a typeless texture needs a view format");
    d.format = t->desc.format;
    d.dimension = t->desc.sampleDesc.count > 1 ? ViewDimension::Texture2DMS : ViewDimension::Texture2D;
  }
  // D24UnormS8Uint is the one depth view format. An R24G8Typeless texture can thus have this view
  // for output and an R24UnormX8Typeless view for input, though not both bound at once.
  if (d.format != Format::D24UnormS8Uint) return Refuse(kEInvalidArg, "CreateDepthStencilView: view format must be D24_UNORM_S8_UINT");
  bool ms = t->desc.sampleDesc.count > 1;
  if ((d.dimension == ViewDimension::Texture2DMS) != ms) return Refuse(kEInvalidArg, "CreateDepthStencilView: dimension");
  if (d.mipSlice >= t->desc.mipLevels) return Refuse(kEInvalidArg, "CreateDepthStencilView: mip slice out of range");
  if (!out) return kFalse;
  *out = new DsvImpl(this, t, d);
  return kOk;
}

template <class Impl, class Desc, class Out>
HResult DeviceImpl::FindOrMakeState(const Desc& desc, const std::string& key, Out** out) {
  if (!out) return kFalse;
  auto it = states_.find(key);
  if (it != states_.end()) {
    it->second->AddRef();
    *out = static_cast<Impl*>(it->second);
    return kOk;
  }
  auto* s = new Impl(this, desc, key);
  s->id = NextId();
  // Of the four state kinds only samplers need setup by the back end. The others are plain
  // descriptions that it reads when drawing.
  if constexpr (std::is_same_v<Desc, SamplerDesc>) {
    HResult hr = backend_->InitSampler(s);
    if (Failed(hr)) {
      // The object is not in states_ yet, so its key is emptied before the release and it cannot
      // stand for an entry it never had.
      s->key.clear();
      s->Release();
      return hr;
    }
  }
  states_[key] = s;
  *out = s;
  return kOk;
}

HResult DeviceImpl::CreateBlendState(const BlendDesc* desc, BlendState** out) {
  if (removed_) return kDxgiDeviceRemoved;
  if (!desc) return Refuse(kEInvalidArg, "CreateBlendState: no description");
  BlendDesc d = *desc;
  // Without independent blending the first target's settings rule the others. Copying them over
  // before the key is built makes descriptions equal even if their unused entries held different
  // values, and those unused entries are not checked either.
  if (!d.independentBlendEnable)
    for (uint32_t i = 1; i < kMaxRenderTargets; ++i) d.renderTarget[i] = d.renderTarget[0];
  KeyWriter k;
  k << 'B' << d.alphaToCoverageEnable << d.independentBlendEnable;
  for (const auto& r : d.renderTarget) {
    // Factors and operations are checked only where blending is on, so a target with blending off
    // may leave them unset. They still go into the key, so two such states with different
    // leftovers become two objects. The write mask applies either way and is checked either way.
    if (r.blendEnable && (!ValidBlend(r.srcBlend) || !ValidBlend(r.destBlend) || !ValidOp(r.blendOp) ||
                          !ValidBlendAlpha(r.srcBlendAlpha) || !ValidBlendAlpha(r.destBlendAlpha) || !ValidOp(r.blendOpAlpha)))
      return Refuse(kEInvalidArg, "CreateBlendState: invalid blend factor or operation");
    if (r.renderTargetWriteMask > 15) return Refuse(kEInvalidArg, "CreateBlendState: write mask above 15");
    k << r.blendEnable << uint32_t(r.srcBlend) << uint32_t(r.destBlend) << uint32_t(r.blendOp)
      << uint32_t(r.srcBlendAlpha) << uint32_t(r.destBlendAlpha) << uint32_t(r.blendOpAlpha) << r.renderTargetWriteMask;
  }
  return FindOrMakeState<BlendImpl>(d, k.s, out);
}

HResult DeviceImpl::CreateDepthStencilState(const DepthStencilDesc* desc, DepthStencilState** out) {
  if (removed_) return kDxgiDeviceRemoved;
  if (!desc) return Refuse(kEInvalidArg, "CreateDepthStencilState: no description");
  const DepthStencilDesc& d = *desc;
  if (!ValidCmp(d.depthFunc) || uint32_t(d.depthWriteMask) > 1)
    return Refuse(kEInvalidArg, "CreateDepthStencilState: invalid depth function or write mask");
  // Both faces are checked even when stencilEnable is off. A caller must fill in valid operations
  // and functions for front and back all the same.
  for (const DepthStencilOpDesc* f : {&d.frontFace, &d.backFace})
    if (!ValidStencilOp(f->stencilFailOp) || !ValidStencilOp(f->stencilDepthFailOp) ||
        !ValidStencilOp(f->stencilPassOp) || !ValidCmp(f->stencilFunc))
      return Refuse(kEInvalidArg, "CreateDepthStencilState: invalid stencil operation or function");
  KeyWriter k;
  k << 'D' << d.depthEnable << uint32_t(d.depthWriteMask) << uint32_t(d.depthFunc) << d.stencilEnable
    << d.stencilReadMask << d.stencilWriteMask;
  for (const DepthStencilOpDesc* f : {&d.frontFace, &d.backFace})
    k << uint32_t(f->stencilFailOp) << uint32_t(f->stencilDepthFailOp) << uint32_t(f->stencilPassOp) << uint32_t(f->stencilFunc);
  return FindOrMakeState<DepthImpl>(d, k.s, out);
}

HResult DeviceImpl::CreateRasterizerState(const RasterizerDesc* desc, RasterizerState** out) {
  if (removed_) return kDxgiDeviceRemoved;
  if (!desc) return Refuse(kEInvalidArg, "CreateRasterizerState: no description");
  const RasterizerDesc& d = *desc;
  // The cull mode is compared as a number because it may have been cast from one: 1 to 3 pass.
  // Depth bias and the remaining switches are taken as they come and only separate one state from
  // another.
  if ((d.fillMode != FillMode::Solid && d.fillMode != FillMode::Wireframe) || uint32_t(d.cullMode) < 1 ||
      uint32_t(d.cullMode) > 3)
    return Refuse(kEInvalidArg, "CreateRasterizerState: invalid fill or cull mode");
  KeyWriter k;
  k << 'R' << uint32_t(d.fillMode) << uint32_t(d.cullMode) << d.frontCounterClockwise << d.depthBias << d.depthBiasClamp
    << d.slopeScaledDepthBias << d.depthClipEnable << d.scissorEnable << d.multisampleEnable << d.antialiasedLineEnable;
  return FindOrMakeState<RasterImpl>(d, k.s, out);
}

HResult DeviceImpl::CreateSamplerState(const SamplerDesc* desc, SamplerState** out) {
  if (removed_) return kDxgiDeviceRemoved;
  if (!desc) return Refuse(kEInvalidArg, "CreateSamplerState: no description");
  const SamplerDesc& d = *desc;
  // NaN is turned away because it fails every ordered comparison, so a level-of-detail range
  // holding it would have no meaning. Infinite values pass.
  if (!ValidFilter(d.filter) || !ValidAddress(d.addressU) || !ValidAddress(d.addressV) || !ValidAddress(d.addressW) ||
      d.maxAnisotropy > 16 || !ValidCmp(d.comparisonFunc) || std::isnan(d.minLOD) || std::isnan(d.maxLOD) ||
      std::isnan(d.mipLODBias))
    return Refuse(kEInvalidArg, "CreateSamplerState: invalid filter, address mode, anisotropy or comparison");
  if ((uint32_t(d.filter) & 0x40) && d.maxAnisotropy < 1)
    return Refuse(kEInvalidArg, "CreateSamplerState: anisotropic filtering needs MaxAnisotropy 1..16");
  KeyWriter k;
  k << 'S' << uint32_t(d.filter) << uint32_t(d.addressU) << uint32_t(d.addressV) << uint32_t(d.addressW) << d.mipLODBias
    << d.maxAnisotropy << uint32_t(d.comparisonFunc) << d.borderColor[0] << d.borderColor[1] << d.borderColor[2]
    << d.borderColor[3] << d.minLOD << d.maxLOD;
  return FindOrMakeState<SamplerImpl>(d, k.s, out);
}

// Fills the code of a vertex (stage 0) or pixel (stage 1) shader that already exists. It parses
// the blob, collects the names of the GLSL globals on the side that matters for the stage, then
// lets the back end build it. On failure the shader is left partly filled and the caller must
// release it.
HResult DeviceImpl::MakeShader(const void* blob, size_t size, int stage, ShaderCode* code) {
  std::string error;
  if (!code->blob.Parse(blob, size, &error)) return Refuse(kEInvalidArg, "shader blob: " + error);
  code->stage = stage;
  code->id = NextId();
  if (stage == 0) {
    code->inNames = GlslGlobals(code->blob.source, "in");
    // The GLSL names and the signature entries are two lists for the same inputs, so they must at
    // least be equally long. A blob whose source declares 3 inputs while its signature lists 4 is
    // refused here, before the back end sees it.
    if (code->inNames.size() != code->blob.inputs.size())
      return Refuse(kEInvalidArg, Fmt("CreateVertexShader: the GLSL declares %zu inputs, the input signature lists %zu",
                                      code->inNames.size(), code->blob.inputs.size()));
  } else {
    code->outNames = GlslGlobals(code->blob.source, "out");
  }
  std::string log;
  HResult hr = backend_->InitShader(code, &log);
  if (Failed(hr)) return Refuse(hr, (stage == 0 ? "vertex shader: " : "pixel shader: ") + log);
  return kOk;
}

HResult DeviceImpl::CreateVertexShader(const void* blob, size_t size, VertexShader** out) {
  if (removed_) return kDxgiDeviceRemoved;
  // The shader object is made before the blob is checked, because MakeShader fills its code in
  // place. Both a failure and a null `out` therefore end in Release, whose destructor calls
  // FreeShader even for code that never reached InitShader.
  auto* s = new VertexShaderImpl(this);
  HResult hr = MakeShader(blob, size, 0, &s->code);
  if (Failed(hr) || !out) {
    s->Release();
    return Failed(hr) ? hr : kFalse;
  }
  *out = s;
  return kOk;
}

HResult DeviceImpl::CreatePixelShader(const void* blob, size_t size, PixelShader** out) {
  if (removed_) return kDxgiDeviceRemoved;
  auto* s = new PixelShaderImpl(this);
  HResult hr = MakeShader(blob, size, 1, &s->code);
  if (Failed(hr) || !out) {
    s->Release();
    return Failed(hr) ? hr : kFalse;
  }
  *out = s;
  return kOk;
}

// Two passes: the first turns the caller's elements into a checked list with fixed offsets, the
// second makes sure that every input of the shader signature finds its element. Elements that the
// shader does not read are allowed, so one vertex format can serve several shaders.
HResult DeviceImpl::CreateInputLayout(const InputElementDesc* elements, uint32_t count, const void* blob, size_t size,
                                      InputLayout** out) {
  if (removed_) return kDxgiDeviceRemoved;
  if (count > 32 || (count && !elements)) return Refuse(kEInvalidArg, "CreateInputLayout: 0..32 elements");
  if (!blob) return Refuse(kEInvalidArg, "CreateInputLayout: no shader bytecode");
  ShaderBlob sig;
  std::string error;
  if (!sig.Parse(blob, size, &error)) return Refuse(kEInvalidArg, "CreateInputLayout: shader blob: " + error);
  std::vector<LayoutElement> list;
  // For each input slot, the byte just after the element listed last, which is where an appended
  // element goes. Slots count separately, so streams can be mixed in the list.
  uint32_t next[kMaxVertexBuffers] = {};
  for (uint32_t i = 0; i < count; ++i) {
    const InputElementDesc& e = elements[i];
    if (!e.semanticName || !*e.semanticName) return Refuse(kEInvalidArg, "CreateInputLayout: element without a semantic name");
    if (e.inputSlot >= kMaxVertexBuffers) return Refuse(kEInvalidArg, "CreateInputLayout: input slot above 15");
    if (e.inputSlotClass == InputClass::PerInstance)
      return Refuse(kENotImpl, "CreateInputLayout: per-instance data is not supported by this layer");
    if (e.inputSlotClass != InputClass::PerVertex || e.instanceDataStepRate != 0)
      return Refuse(kEInvalidArg, "CreateInputLayout: per-vertex elements have step rate 0");
    const FormatInfo* f = FindFormat(e.format);
    if (!f || !(f->support & kBindVertexBuffer) || f->attribSize == 0)
      return Refuse(kEInvalidArg, Fmt("CreateInputLayout: format %u is not a vertex format", unsigned(e.format)));
    // The semantic is stored in upper case, which makes the duplicate test and the signature match
    // ignore case. Elements of 12, 4 and 8 bytes, all appended in one slot, land at offsets 0, 12
    // and 16.
    LayoutElement le{UpperSemantic(e.semanticName), e.semanticIndex, e.format, f, e.inputSlot,
                     e.alignedByteOffset == kAppendAlignedElement ? next[e.inputSlot] : e.alignedByteOffset};
    if (le.offset % 4) return Refuse(kEInvalidArg, "CreateInputLayout: element offsets must be multiples of 4");
    for (const auto& o : list)
      if (o.semantic == le.semantic && o.index == le.index)
        return Refuse(kEInvalidArg, Fmt("CreateInputLayout: semantic %s%u appears twice", le.semantic.c_str(), le.index));
    // Follows the element just placed, even if an explicit offset went backwards. An element of 4
    // bytes put at 24 makes the next appended one start at 28.
    next[e.inputSlot] = le.offset + f->bytes;
    list.push_back(std::move(le));
  }
  auto* layout = new InputLayoutImpl(this);
  layout->elements = std::move(list);
  // One bit for each vertex buffer slot that the layout reads: elements in slots 0 and 2 give
  // 0b101, which is 5.
  for (const auto& e : layout->elements) layout->slotMask |= 1u << e.slot;
  for (const BlobInput& in : sig.inputs) {
    std::string sem = UpperSemantic(in.semantic);
    // Inputs whose name starts with SV_ are system values, which the pipeline supplies itself, so
    // no vertex element is expected for them.
    if (sem.rfind("SV_", 0) == 0) continue;
    // The layout has to exist by now, as FindElement searches it. That is why this failure
    // releases it, while those in the first loop simply return.
    if (!FindElement(layout, sem, in.index)) {
      layout->Release();
      return Refuse(kEInvalidArg,
                    Fmt("CreateInputLayout: The provided input signature expects to read an element with "
                        "SemanticName/Index: '%s'/%u, but the declaration doesn't provide a matching name.",
                        in.semantic.c_str(), in.index));
    }
  }
  layout->id = NextId();
  if (!out) {
    layout->Release();
    return kFalse;
  }
  *out = layout;
  return kOk;
}

// An unsupported count is an answer and not an error: the result is kOk with 0 levels. Error codes
// are for a missing pointer, a removed device, an unknown format, or a count outside 1 to 32.
HResult DeviceImpl::CheckMultisampleQualityLevels(Format format, uint32_t count, uint32_t* levels) {
  if (!levels) return kEInvalidArg;
  *levels = 0;
  if (removed_) return kDxgiDeviceRemoved;
  const FormatInfo* f = FindFormat(format);
  if (!f) return kEInvalidArg;
  if (count == 0 || count > 32) return kEInvalidArg;
  if (!(f->support & (kBindRenderTarget | kBindDepthStencil))) return kOk;
  if (count == 1) *levels = 1;
  else if ((count & (count - 1)) == 0 && count <= backend_->MaxSamples(format)) *levels = 1;
  return kOk;
}

// The result starts as the format table's bind flags, with the two extra bits added where they
// apply. It works on a removed device too, since only the table is read.
HResult DeviceImpl::CheckFormatSupport(Format format, uint32_t* support) {
  if (!support) return kEInvalidArg;
  const FormatInfo* f = FindFormat(format);
  *support = 0;
  if (!f) return kEInvalidArg;
  *support = f->support;
  // Every format of the table but the shader view of a depth texture makes a 2D texture
  // (a vertex-only float3 too); colour targets blend unless their channels are integers.
  if (f->support & (kBindShaderResource | kBindRenderTarget | kBindDepthStencil)) *support |= kSupportTexture2D;
  if ((f->support & kBindRenderTarget) && !f->depth && !f->attribInteger) *support |= kSupportBlendable;
  return kOk;
}

// A buffer without a device object is not reported to the back end. A texture is reported in
// either case, and FreeTexture gets its handle along with it.
BufferImpl::~BufferImpl() {
  if (gl) device_->backend()->FreeBuffer(gl);
}
TextureImpl::~TextureImpl() { device_->backend()->FreeTexture(this, gl); }

// One copy of the pixel, then the filled part copied after itself until the end, so
// a fill is a few large copies.
void FillPixels(std::vector<uint8_t>& bytes, const uint8_t* pixel, size_t size) {
  const size_t n = bytes.size() / size * size;
  if (n == 0) return;
  std::memcpy(bytes.data(), pixel, size);
  // The filled part doubles on each pass. For a 4-byte pixel and 40 bytes it grows 4, 8, 16, 32
  // and then 40, with the last copy cut to the 8 bytes left. Source and target do not overlap,
  // because a chunk is at most what is already filled.
  for (size_t filled = size; filled < n;) {
    const size_t chunk = std::min(filled, n - filled);
    std::memcpy(bytes.data() + filled, bytes.data(), chunk);
    filled += chunk;
  }
}

// Records a clear of one level without touching its bytes. A second clear before the bytes are
// read simply replaces the first, so only the last one costs a fill. The texture must have a
// system memory copy, since `pending` is sized to match `cpu`.
void TextureImpl::SetPendingClear(uint32_t level, const uint8_t* pixel, uint32_t size) {
  if (pending.size() < cpu.size()) pending.resize(cpu.size());
  PendingClear& p = pending[level];
  std::memcpy(p.pixel, pixel, size);
  p.size = uint8_t(size);
  // A mapped level hands out its bytes directly, so it cannot wait.
  if (mappedMask & (1u << level)) ApplyPendingClear(level);
}

// Carries out the recorded clear and marks it done by setting its size to 0. A level that already
// has memory must have a clear pending here, as a size of 0 would reach the division in
// FillPixels.
void TextureImpl::ApplyPendingClear(uint32_t level) {
  PendingClear& p = pending[level];
  std::vector<uint8_t>& bytes = cpu[level];
  if (bytes.empty()) {
    // First reached: made zero, which is all a zero clear needs.
    bytes.assign(LevelSize(level), 0);
    bool zero = true;
    for (uint32_t i = 0; i < p.size; ++i) zero = zero && p.pixel[i] == 0;
    if (!zero) FillPixels(bytes, p.pixel, p.size);
  } else {
    FillPixels(bytes, p.pixel, p.size);
  }
  p.size = 0;
}
VertexShaderImpl::~VertexShaderImpl() { device_->backend()->FreeShader(&code); }
PixelShaderImpl::~PixelShaderImpl() { device_->backend()->FreeShader(&code); }
InputLayoutImpl::~InputLayoutImpl() { device_->backend()->FreeLayout(this); }

// ===========================================================================
// Context.
ContextImpl::~ContextImpl() { ClearState(); }
uint32_t ContextImpl::AddRef() { return device_->AddRef(); }
uint32_t ContextImpl::Release() { return device_->Release(); }
Device* ContextImpl::GetDevice() { return device_; }

// Unbinds through the setters where they exist and by hand elsewhere. s_ holds the counted
// references, while bound_ mirrors part of it with plain pointers. The two must change together,
// or bound_ would keep pointing at an object that has been let go.
void ContextImpl::ClearState() {
  IASetInputLayout(nullptr);
  for (auto& v : s_.vb) Assign(v.buffer, static_cast<BufferImpl*>(nullptr)), v = VertexBinding();
  Assign(s_.ib.buffer, static_cast<BufferImpl*>(nullptr));
  s_.ib = IndexBinding();
  s_.topology = Topology::Undefined;
  bound_.topology = Topology::Undefined;
  bound_.indexBuffer = nullptr;
  bound_.indexFormat = Format::Unknown;
  bound_.indexOffset = 0;
  VSSetShader(nullptr);
  PSSetShader(nullptr);
  for (int st = 0; st < 2; ++st) {
    for (auto& b : s_.cb[st]) Assign(b, static_cast<BufferImpl*>(nullptr));
    for (auto& b : bound_.constants[st]) b = nullptr;
    for (auto& v : s_.srv[st]) Assign(v, static_cast<SrvImpl*>(nullptr));
    // With the slots emptied the search limit can go back to 0. This is the one place here where
    // it shrinks.
    srvEnd_[st] = 0;
    for (auto& v : s_.sampler[st]) Assign(v, static_cast<SamplerImpl*>(nullptr));
  }
  RSSetState(nullptr);
  s_.viewportCount = 0;
  s_.viewport = Viewport();
  s_.scissor = Rect();
  OMSetRenderTargets(0, nullptr, nullptr);
  OMSetBlendState(nullptr, nullptr, 0xffffffffu);
  OMSetDepthStencilState(nullptr, 0);
  // The setters mark a change only if something differed. The back end may still have older state
  // in effect, so everything is marked for the next draw.
  dirty_ = kDirtyAll;
}

void ContextImpl::IASetInputLayout(InputLayout* layout) {
  auto* l = static_cast<InputLayoutImpl*>(layout);
  // A repeated layout costs nothing and sets no dirty bit. Assign, bound_ and the dirty bit go
  // together in these setters; leaving one out would make the next draw use old state or lose a
  // reference.
  if (l == s_.layout) return;
  Assign(s_.layout, l);
  bound_.layout = l;
  dirty_ |= kDirtyLayout;
}

void ContextImpl::IASetVertexBuffers(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                                     const uint32_t* offsets) {
  // The one stream of the usual draw, its buffer bound already (a ring buffer
  // drawn from again at another offset): no reference changes hands.
  if (start == 0 && count == 1 && buffers && strides && offsets && buffers[0] == s_.vb[0].buffer) {
    VertexBinding& v = s_.vb[0];
    if (strides[0] == v.stride && offsets[0] == v.offset) return;
    v.stride = strides[0];
    v.offset = offsets[0];
    dirty_ |= kDirtyLayout;
    return;
  }
  SetVertexBuffers(start, count, buffers, strides, offsets);
}

// Kept out of line so that the short path in IASetVertexBuffers stays small. It covers a new
// buffer on slot 0 and ranges over several slots.
[[gnu::noinline]] void ContextImpl::SetVertexBuffers(uint32_t start, uint32_t count, Buffer* const* buffers,
                                                    const uint32_t* strides, const uint32_t* offsets) {
  if (start == 0 && count == 1 && buffers && strides && offsets) {
    // The one stream of the usual draw.
    VertexBinding& v = s_.vb[0];
    auto* b = static_cast<BufferImpl*>(buffers[0]);
    if (b == v.buffer && strides[0] == v.stride && offsets[0] == v.offset) return;
    Assign(v.buffer, b);
    v.stride = strides[0];
    v.offset = offsets[0];
    dirty_ |= kDirtyLayout;
    return;
  }
  // Slots past the last one are dropped without a message. A null `buffers` unbinds the whole
  // range, as each slot then gets a null buffer.
  for (uint32_t i = 0; i < count && start + i < kMaxVertexBuffers; ++i) {
    VertexBinding& v = s_.vb[start + i];
    auto* b = buffers ? static_cast<BufferImpl*>(buffers[i]) : nullptr;
    uint32_t stride = strides ? strides[i] : 0, offset = offsets ? offsets[i] : 0;
    if (b == v.buffer && stride == v.stride && offset == v.offset) continue;
    Assign(v.buffer, b);
    v.stride = stride;
    v.offset = offset;
    dirty_ |= kDirtyLayout;
  }
}

// No dirty bit is set: the topology goes to the back end inside s_ with each draw call. The index
// buffer below works the same way.
void ContextImpl::IASetPrimitiveTopology(Topology t) { s_.topology = bound_.topology = t; }

void ContextImpl::IASetIndexBuffer(Buffer* buffer, Format format, uint32_t offset) {
  auto* b = static_cast<BufferImpl*>(buffer);
  // The binding there already (a bound buffer and format passed the checks below).
  if (b != nullptr && b == s_.ib.buffer && format == s_.ib.format && offset == s_.ib.offset) return;
  // A buffer or format that does not fit is not simply ignored: it takes the previous index buffer
  // away as well. A later DrawIndexed is then refused, where it would otherwise draw with indices
  // the caller did not mean.
  if (b && !(b->desc.bindFlags & kBindIndexBuffer)) {
    device_->SetMessage("IASetIndexBuffer: the buffer was not made with INDEX_BUFFER; no index buffer bound");
    b = nullptr;
  }
  if (b && format != Format::R16Uint && format != Format::R32Uint) {
    device_->SetMessage("IASetIndexBuffer: the format is not R16_UINT or R32_UINT; no index buffer bound");
    b = nullptr;
  }
  Assign(s_.ib.buffer, b);
  s_.ib.format = b ? format : Format::Unknown;
  s_.ib.offset = b ? offset : 0;
  bound_.indexBuffer = b;
  bound_.indexFormat = s_.ib.format;
  bound_.indexOffset = s_.ib.offset;
}

void ContextImpl::VSSetShader(VertexShader* shader) {
  auto* s = static_cast<VertexShaderImpl*>(shader);
  if (s == s_.vs) return;
  Assign(s_.vs, s);
  bound_.vs = s;
  // A new vertex shader marks the layout too, because layout elements are matched to that shader's
  // inputs. A new pixel shader marks only the program.
  dirty_ |= kDirtyProgram | kDirtyLayout;
}

void ContextImpl::PSSetShader(PixelShader* shader) {
  auto* s = static_cast<PixelShaderImpl*>(shader);
  if (s == s_.ps) return;
  Assign(s_.ps, s);
  bound_.ps = s;
  dirty_ |= kDirtyProgram;
}

void ContextImpl::SetCb(int stage, uint32_t start, uint32_t count, Buffer* const* buffers) {
  for (uint32_t i = 0; i < count && start + i < kConstantBufferSlots; ++i) {
    auto* b = buffers ? static_cast<BufferImpl*>(buffers[i]) : nullptr;
    BufferImpl*& slot = s_.cb[stage][start + i];
    if (slot == b) continue;  // a bound buffer passed the check below when it was bound
    if (b && !(b->desc.bindFlags & kBindConstantBuffer)) {
      device_->SetMessage("SetConstantBuffers: the buffer was not made with CONSTANT_BUFFER; slot left empty");
      b = nullptr;
    }
    // Compared a second time because b may have turned null just above. A wrong buffer aimed at a
    // slot that is already empty changes nothing and marks nothing.
    if (slot == b) continue;
    Assign(slot, b);
    bound_.constants[stage][start + i] = b;
    dirty_ |= kDirtyConstants;
  }
}
void ContextImpl::VSSetConstantBuffers(uint32_t s, uint32_t n, Buffer* const* b) { SetCb(0, s, n, b); }
void ContextImpl::PSSetConstantBuffers(uint32_t s, uint32_t n, Buffer* const* b) { SetCb(1, s, n, b); }

// Compares textures and not views, so a texture counts as bound even if the target view shows
// another mip level than the one to be read.
bool ContextImpl::BoundAsTargetView(TextureImpl* tex) const {
  for (auto* r : s_.rtv)
    if (r && r->tex == tex) return true;
  return s_.dsv && s_.dsv->tex == tex;
}

void ContextImpl::SetSrv(int stage, uint32_t start, uint32_t count, ShaderResourceView* const* views) {
  for (uint32_t i = 0; i < count && start + i < kSamplerSlots; ++i) {
    auto* v = views ? static_cast<SrvImpl*>(views[i]) : nullptr;
    // Tested before the comparison with the slot. The refused view becomes null, so whatever the
    // slot held before is unbound as well.
    if (v && BoundAsTarget(v->tex)) {
      // Direct3D: a resource bound for output is not bound for input at the same time.
      device_->SetMessage("SetShaderResources: the texture is bound as a target; slot set to null");
      v = nullptr;
    }
    SrvImpl*& slot = s_.srv[stage][start + i];
    if (slot == v) continue;
    Assign(slot, v);
    // srvEnd_ is one past the highest slot filled since the last ClearState: a view in slot 3
    // makes it at least 4. Emptying a slot does not lower it, so it may be too high but not too
    // low, which is all that UnbindShaderResourcesOf needs.
    if (v != nullptr && start + i >= srvEnd_[stage]) srvEnd_[stage] = start + i + 1;
    dirty_ |= kDirtyTextures;
  }
}
void ContextImpl::VSSetShaderResources(uint32_t s, uint32_t n, ShaderResourceView* const* v) { SetSrv(0, s, n, v); }
void ContextImpl::PSSetShaderResources(uint32_t s, uint32_t n, ShaderResourceView* const* v) { SetSrv(1, s, n, v); }

// The other half of the rule in SetSrv: when a texture becomes a target, its shader views are
// dropped from both stages. Just the slots below srvEnd_ are searched, as those above hold
// nothing.
void ContextImpl::UnbindShaderResourcesOf(TextureImpl* tex) {
  for (int st = 0; st < 2; ++st)
    for (uint32_t i = 0; i < srvEnd_[st]; ++i) {
      SrvImpl*& v = s_.srv[st][i];
      if (v && v->tex == tex) {
        Assign(v, static_cast<SrvImpl*>(nullptr));
        dirty_ |= kDirtyTextures;
      }
    }
}

void ContextImpl::SetSamplers(int stage, uint32_t start, uint32_t count, SamplerState* const* samplers) {
  for (uint32_t i = 0; i < count && start + i < kSamplerSlots; ++i) {
    auto* s = samplers ? static_cast<SamplerImpl*>(samplers[i]) : nullptr;
    SamplerImpl*& slot = s_.sampler[stage][start + i];
    if (slot == s) continue;
    Assign(slot, s);
    dirty_ |= kDirtySamplers;
  }
}
void ContextImpl::VSSetSamplers(uint32_t s, uint32_t n, SamplerState* const* v) { SetSamplers(0, s, n, v); }
void ContextImpl::PSSetSamplers(uint32_t s, uint32_t n, SamplerState* const* v) { SetSamplers(1, s, n, v); }

void ContextImpl::RSSetState(RasterizerState* state) {
  auto* r = static_cast<RasterImpl*>(state);
  if (r == s_.raster) return;
  Assign(s_.raster, r);
  // The scissor is marked along with the raster state because scissorEnable is part of the
  // rasterizer description. The same rectangle can come into effect or drop out with a new state.
  dirty_ |= kDirtyRaster | kDirtyScissor;
}

void ContextImpl::RSSetViewports(uint32_t count, const Viewport* viewports) {
  // One viewport is kept, however many are passed; the first counts. Setting 3 viewports makes
  // RSGetViewports report 1.
  s_.viewportCount = count ? 1 : 0;
  s_.viewport = count && viewports ? viewports[0] : Viewport();
  dirty_ |= kDirtyViewport;
}

void ContextImpl::RSSetScissorRects(uint32_t count, const Rect* rects) {
  s_.scissor = count && rects ? rects[0] : Rect();
  dirty_ |= kDirtyScissor;
}

// Replaces the whole set of targets: slots at or above `count`, or all of them if `views` is null,
// are emptied. A caller cannot change one target and leave the others alone.
void ContextImpl::OMSetRenderTargets(uint32_t count, RenderTargetView* const* views, DepthStencilView* depth) {
  bool changed = false;
  for (uint32_t i = 0; i < kMaxRenderTargets; ++i) {
    auto* v = (views && i < count) ? static_cast<RtvImpl*>(views[i]) : nullptr;
    if (s_.rtv[i] == v) continue;
    Assign(s_.rtv[i], v);
    changed = true;
  }
  auto* d = static_cast<DsvImpl*>(depth);
  if (s_.dsv != d) {
    Assign(s_.dsv, d);
    changed = true;
  }
  // Nothing has to be unbound when the targets stay the same, as SetSrv has refused their textures
  // since they were bound.
  if (!changed) return;
  // Run after the new targets are in place. Output wins over input: a texture just drawn to is
  // taken out of the shader slots, and the caller must set it again once it is no longer a target.
  for (auto* v : s_.rtv)
    if (v) UnbindShaderResourcesOf(v->tex);
  if (s_.dsv) UnbindShaderResourcesOf(s_.dsv->tex);
  dirty_ |= kDirtyTargets;
}

void ContextImpl::OMSetBlendState(BlendState* state, const float factor[4], uint32_t sampleMask) {
  auto* b = static_cast<BlendImpl*>(state);
  // A null factor means 1 in all four channels. It is resolved before the comparison, so passing
  // null and passing four ones count as the same state.
  float f[4] = {1, 1, 1, 1};
  if (factor) std::memcpy(f, factor, sizeof f);
  if (b == s_.blend && !std::memcmp(f, s_.blendFactor, sizeof f) && sampleMask == s_.sampleMask) return;
  Assign(s_.blend, b);
  std::memcpy(s_.blendFactor, f, sizeof f);
  s_.sampleMask = sampleMask;
  dirty_ |= kDirtyBlend;
}

void ContextImpl::OMSetDepthStencilState(DepthStencilState* state, uint32_t ref) {
  auto* d = static_cast<DepthImpl*>(state);
  if (d == s_.depth && ref == s_.stencilRef) return;
  Assign(s_.depth, d);
  s_.stencilRef = ref;
  dirty_ |= kDirtyDepth;
}

// Each view handed out gets a reference that the caller must release. Entries past the last target
// slot are written as null, so the caller's array is filled up to `count`.
void ContextImpl::OMGetRenderTargets(uint32_t count, RenderTargetView** views, DepthStencilView** depth) {
  for (uint32_t i = 0; views && i < count; ++i) {
    views[i] = i < kMaxRenderTargets ? s_.rtv[i] : nullptr;
    if (views[i]) views[i]->AddRef();
  }
  if (depth) {
    *depth = s_.dsv;
    if (*depth) (*depth)->AddRef();
  }
}

void ContextImpl::RSGetViewports(uint32_t* count, Viewport* viewports) {
  if (!count) return;
  if (viewports && *count >= 1 && s_.viewportCount) viewports[0] = s_.viewport;
  *count = s_.viewportCount;
}

// An empty draw is neither counted nor reported. A draw that cannot be made is counted as skipped
// and leaves its reason as the device's message.
void ContextImpl::Draw(uint32_t count, uint32_t start) {
  if (device_->removed() || count == 0) return;
  if (s_.topology == Topology::Undefined) {
    why_ = "Draw: no primitive topology set";
  } else if (device_->backend()->Draw(s_, dirty_, count, start, &why_)) {
    // Cleared only after the back end accepted the draw. If it refused, the marks stay, and the
    // next draw passes the same changes on again.
    dirty_ = 0;
    ++draws_;
    if (!why_.empty()) why_.clear();
    return;
  }
  SkipDraw();
}

// Kept out of line, as it is the rare path. `why` is null when the back end refused the draw and
// has put its own reason in why_; otherwise it replaces the text.
[[gnu::noinline]] void ContextImpl::SkipDraw(const char* why) {
  if (why != nullptr) why_ = why;
  ++skipped_;
  device_->SetMessage(std::move(why_));
  // A string that has been moved from has an unspecified value, so it is emptied before the next
  // draw uses it.
  why_.clear();
}

void ContextImpl::DrawIndexed(uint32_t count, uint32_t startIndex, int32_t baseVertex) {
  if (device_->removed() || count == 0) return;
  // 64 bits wide so that the end of the range below is worked out without wrapping, even for a
  // huge start index and count.
  const uint64_t size = s_.ib.format == Format::R32Uint ? 4 : 2;
  const char* refused = nullptr;
  if (s_.topology == Topology::Undefined) {
    refused = "DrawIndexed: no primitive topology set";
  } else if (s_.ib.buffer == nullptr) {
    refused = "DrawIndexed: no index buffer";
  } else if ((s_.ib.offset & (size - 1)) != 0) {  // size is a power of two
    refused = "DrawIndexed: the index buffer offset is not a multiple of the index size";
  } else if (s_.ib.offset + (uint64_t(startIndex) + count) * size > s_.ib.buffer->desc.byteWidth) {
    refused = "DrawIndexed: indices past the end of the index buffer";
  } else if (device_->backend()->DrawIndexed(s_, dirty_, count, startIndex, baseVertex, &why_)) {
    dirty_ = 0;
    ++draws_;
    if (!why_.empty()) why_.clear();
    return;
  }
  SkipDraw(refused);
}

// Works on the view it is given, which need not be bound, and uses none of the context's recorded
// state. Dirty bits are therefore left alone.
void ContextImpl::ClearRenderTargetView(RenderTargetView* view, const float rgba[4]) {
  if (!view || !rgba || device_->removed()) return;
  device_->backend()->ClearRtv(static_cast<RtvImpl*>(view), rgba);
}

void ContextImpl::ClearDepthStencilView(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) {
  if (!view || device_->removed() || !(flags & (kClearDepth | kClearStencil))) return;
  device_->backend()->ClearDsv(static_cast<DsvImpl*>(view), flags, depth, stencil);
}

// Checks the request against the usage, then hands out memory: the resource's own copy if it has
// one, otherwise whatever the back end maps. A resource is marked as mapped only after success, so
// a failed Map needs no Unmap.
HResult ContextImpl::Map(Resource* resource, uint32_t sub, MapType type, uint32_t flags, MappedSubresource* out) {
  if (!resource) return kEInvalidArg;
  if (device_->removed()) return kDxgiDeviceRemoved;
  if (flags & ~kMapFlagDoNotWait) return device_->Refuse(kEInvalidArg, "Map: unknown flags");
  const bool read = type == MapType::Read || type == MapType::ReadWrite;
  // True for all types but Read. ReadWrite sets both flags and so needs both kinds of CPU access
  // on a staging resource.
  const bool write = type != MapType::Read;
  if (uint32_t(type) < 1 || uint32_t(type) > 5) return device_->Refuse(kEInvalidArg, "Map: unknown map type");
  if (resource->GetKind() == ResourceKind::Buffer) {
    auto* b = static_cast<BufferImpl*>(resource);
    if (sub != 0) return device_->Refuse(kEInvalidArg, "Map: a buffer has one subresource");
    if (b->mapped) return device_->Refuse(kEInvalidArg, "Map: already mapped");
    if (b->desc.usage == Usage::Dynamic) {
      if (type != MapType::WriteDiscard && type != MapType::WriteNoOverwrite)
        return device_->Refuse(kEInvalidArg, "Map: DYNAMIC buffers map with WRITE_DISCARD or WRITE_NO_OVERWRITE");
      // Constant buffers can be mapped with WRITE_DISCARD alone, so each mapping replaces their
      // contents as a whole.
      if (type == MapType::WriteNoOverwrite && (b->desc.bindFlags & kBindConstantBuffer))
        return device_->Refuse(kEInvalidArg, "Map: constant buffers cannot be mapped with WRITE_NO_OVERWRITE");
    } else if (b->desc.usage == Usage::Staging) {
      if (type == MapType::WriteDiscard || type == MapType::WriteNoOverwrite ||
          (read && !(b->desc.cpuAccessFlags & kCpuAccessRead)) || (write && !(b->desc.cpuAccessFlags & kCpuAccessWrite)))
        return device_->Refuse(kEInvalidArg, "Map: map type does not fit the CPU access of the staging buffer");
    } else {
      return device_->Refuse(kEInvalidArg, "Map: only DYNAMIC and STAGING resources can be mapped");
    }
    if (!out) return kEInvalidArg;
    if (b->hasCpu()) {
      out->data = b->cpu.data();
      out->rowPitch = out->depthPitch = b->desc.byteWidth;
    } else {
      HResult hr = device_->backend()->MapBuffer(b, type, out);
      if (Failed(hr)) return hr;
    }
    b->mapped = true;
    return kOk;
  }
  auto* t = static_cast<TextureImpl*>(resource);
  if (sub >= t->desc.mipLevels) return device_->Refuse(kEInvalidArg, "Map: subresource out of range");
  // Textures keep one bit for each mip level, so different levels can be mapped at the same time.
  // A buffer has a single flag.
  if (t->mappedMask & (1u << sub)) return device_->Refuse(kEInvalidArg, "Map: already mapped");
  if (t->desc.usage == Usage::Dynamic) {
    if (type != MapType::WriteDiscard) return device_->Refuse(kEInvalidArg, "Map: DYNAMIC textures map with WRITE_DISCARD");
  } else if (t->desc.usage == Usage::Staging) {
    if (type == MapType::WriteDiscard || type == MapType::WriteNoOverwrite ||
        (read && !(t->desc.cpuAccessFlags & kCpuAccessRead)) || (write && !(t->desc.cpuAccessFlags & kCpuAccessWrite)))
      return device_->Refuse(kEInvalidArg, "Map: map type does not fit the CPU access of the staging texture");
  } else {
    return device_->Refuse(kEInvalidArg, "Map: only DYNAMIC and STAGING resources can be mapped");
  }
  if (!out) return kEInvalidArg;
  // Level carries out a clear that was still waiting, so the caller sees the cleared bytes. Once
  // the bit below is set, SetPendingClear applies further clears at once.
  out->data = t->Level(sub).data();
  out->rowPitch = t->RowPitch(sub);
  out->depthPitch = t->LevelSize(sub);
  t->mappedMask |= 1u << sub;
  return kOk;
}

void ContextImpl::Unmap(Resource* resource, uint32_t sub) {
  if (!resource) return;
  if (resource->GetKind() == ResourceKind::Buffer) {
    auto* b = static_cast<BufferImpl*>(resource);
    if (!b->mapped) return;
    b->mapped = false;
    // The caller has not said which bytes it wrote, so the whole buffer is reported. UnmapWritten
    // is the variant that takes a range.
    if (!b->hasCpu()) device_->backend()->UnmapBuffer(b, 0, b->desc.byteWidth);
    return;
  }
  auto* t = static_cast<TextureImpl*>(resource);
  if (sub >= t->desc.mipLevels || !(t->mappedMask & (1u << sub))) return;
  t->mappedMask &= ~(1u << sub);
  // A dynamic texture was written in system memory, so its device copy gets the whole level now. A
  // staging texture needs no upload, as its bytes are read from memory.
  if (t->gl && t->desc.usage == Usage::Dynamic)
    device_->backend()->WriteTexture(t, sub, 0, 0, t->Width(sub), t->Height(sub), t->Level(sub).data(), t->RowPitch(sub));
}

void ContextImpl::UnmapWritten(Resource* resource, uint32_t offset, uint32_t size) {
  // Only buffers can make use of a written range. A texture is unmapped in the ordinary way at
  // level 0, and a null resource goes there too and does nothing.
  if (!resource || resource->GetKind() != ResourceKind::Buffer) return Unmap(resource, 0);
  auto* b = static_cast<BufferImpl*>(resource);
  if (!b->mapped) return;
  const uint32_t n = b->desc.byteWidth;
  // Cuts the range to the buffer. With 100 bytes, offset 90 and size 20 becomes size 10, and
  // offset 120 becomes an empty range at 100. Comparing size with n - offset avoids adding two
  // numbers that could wrap round.
  if (offset > n) offset = n;
  if (size > n - offset) size = n - offset;
  b->mapped = false;
  if (!b->hasCpu()) device_->backend()->UnmapBuffer(b, offset, size);
}

void ContextImpl::UpdateSubresource(Resource* dst, uint32_t sub, const Box* box, const void* src, uint32_t rowPitch,
                                    uint32_t depthPitch) {
  if (!dst || !src || device_->removed()) return;
  if (dst->GetKind() == ResourceKind::Buffer) {
    auto* b = static_cast<BufferImpl*>(dst);
    // DYNAMIC buffers are written through Map, and IMMUTABLE ones keep the data they were made
    // with.
    if (b->desc.usage == Usage::Dynamic || b->desc.usage == Usage::Immutable || sub != 0) {
      device_->SetMessage("UpdateSubresource: DYNAMIC and IMMUTABLE resources cannot be updated");
      return;
    }
    uint32_t left = 0, right = b->desc.byteWidth;
    if (box) {
      if (b->desc.bindFlags & kBindConstantBuffer) {
        device_->SetMessage("UpdateSubresource: constant buffers are updated whole");
        return;
      }
      // For a buffer the box counts bytes, and just left and right are read. `src` points at the
      // first byte to write, not at the start of a full copy: a box from 16 to 48 reads 32 bytes
      // from src.
      left = box->left;
      right = box->right;
      if (right <= left || right > b->desc.byteWidth) return;
    }
    // A buffer lives in one place, in system memory or on the device, so one write is enough.
    // Textures can have both copies, and UpdateTexture writes to each.
    if (b->hasCpu()) std::memcpy(b->cpu.data() + left, src, right - left);
    else device_->backend()->WriteBuffer(b, left, right - left, src);
    return;
  }
  UpdateTexture(static_cast<TextureImpl*>(dst), sub, box, src, rowPitch);
  (void)depthPitch;
}

[[gnu::noinline]] void ContextImpl::UpdateTexture(TextureImpl* t, uint32_t sub, const Box* box, const void* src,
                                                 uint32_t rowPitch) {
  if (t->desc.usage == Usage::Dynamic || t->desc.usage == Usage::Immutable || sub >= t->desc.mipLevels ||
      t->desc.sampleDesc.count > 1) {
    device_->SetMessage("UpdateSubresource: this texture cannot be updated");
    return;
  }
  uint32_t x = 0, y = 0, w = t->Width(sub), h = t->Height(sub);
  if (box) {
    // An empty box, or one that goes past the level, is dropped without a message and without
    // writing a part of it.
    if (box->right <= box->left || box->bottom <= box->top || box->right > w || box->bottom > h) return;
    x = box->left;
    y = box->top;
    w = box->right - box->left;
    h = box->bottom - box->top;
    // The box must start on a block. Its size must be whole blocks too, unless it reaches the edge
    // of the level. In a level 6 wide, x = 4 with w = 2 passes since it ends at 6, while x = 0
    // with w = 2 is refused.
    if (t->info->compressed && (x % 4 || y % 4 || (w % 4 && x + w != t->Width(sub)) || (h % 4 && y + h != t->Height(sub)))) {
      device_->SetMessage("UpdateSubresource: a block-compressed box must be block aligned");
      return;
    }
  }
  // A pitch of 0 means rows packed for the width of the box, not for that of the level.
  if (rowPitch == 0) rowPitch = FormatRowPitch(t->desc.format, w);
  if (t->gl) device_->backend()->WriteTexture(t, sub, x, y, w, h, src, rowPitch);
  if (!t->cpu.empty()) {
    uint8_t* level = t->Level(sub).data();
    const uint32_t bpp = t->info->bytes;
    const bool bc = t->info->compressed;
    // From here on rows and columns of a compressed texture are counted in blocks, and bpp is the
    // size of one block. With 8-byte blocks, x = 8 and y = 4 give a byte offset of 16 in block row
    // 1.
    const uint32_t rows = bc ? (h + 3) / 4 : h, bytes = FormatRowPitch(t->desc.format, w), y0 = bc ? y / 4 : y;
    const uint32_t x0 = bc ? (x / 4) * bpp : x * bpp;
    for (uint32_t r = 0; r < rows; ++r)
      std::memcpy(level + size_t(y0 + r) * t->RowPitch(sub) + x0,
                  static_cast<const uint8_t*>(src) + size_t(r) * rowPitch, bytes);
  }
}

// Copies by way of system memory: reads the whole source level, then writes the box from it. The
// source must have bytes that ReadTexture can deliver. For compressed formats sx and sy should lie
// on block corners, as the divisions by 4 round down.
void Backend::CopyTexture(TextureImpl* dst, uint32_t dl, uint32_t dx, uint32_t dy, TextureImpl* src, uint32_t sl,
                          uint32_t sx, uint32_t sy, uint32_t w, uint32_t h) {
  std::vector<uint8_t> level(src->LevelSize(sl));
  ReadTexture(src, sl, level.data());
  const bool bc = src->info->compressed;
  const uint32_t pitch = src->RowPitch(sl);
  const uint32_t offX = bc ? (sx / 4) * src->info->bytes : sx * src->info->bytes;
  const uint32_t offY = bc ? sy / 4 : sy;
  // The pointer goes to the first byte of the box, while the pitch stays that of the full source
  // level, so the writer steps over the bytes beside the box.
  WriteTexture(dst, dl, dx, dy, w, h, level.data() + size_t(offY) * pitch + offX, pitch);
}

// Copies one box between two levels by the shortest way the two storages allow. It checks nothing
// itself: the callers must have made sure that the formats match and that the box lies inside both
// levels.
bool ContextImpl::CopyLevelRegion(TextureImpl* dst, uint32_t dl, uint32_t dx, uint32_t dy, TextureImpl* src,
                                  uint32_t sl, uint32_t sx, uint32_t sy, uint32_t w, uint32_t h) {
  if (src->gl && dst->gl && dst->cpu.empty()) {
    // Device to device: no memory copy to keep, so nothing comes back to this thread.
    device_->backend()->CopyTexture(dst, dl, dx, dy, src, sl, sx, sy, w, h);
    return true;
  }
  // Reads the source level (from memory or the device), then writes the box.
  const bool bc = src->info->compressed;
  std::vector<uint8_t> tmp;
  const uint8_t* level;
  // A source without a device texture is read where it lies. One on the device is first read whole
  // into `tmp`, which has to stay alive until both writes below are done.
  if (!src->gl) {
    level = src->Level(sl).data();
  } else {
    tmp.resize(src->LevelSize(sl));
    device_->backend()->ReadTexture(src, sl, tmp.data());
    level = tmp.data();
  }
  const uint32_t pitch = src->RowPitch(sl);
  const uint32_t offX = bc ? (sx / 4) * src->info->bytes : sx * src->info->bytes;
  const uint32_t offY = bc ? sy / 4 : sy;
  const uint8_t* start = level + size_t(offY) * pitch + offX;
  if (dst->gl) device_->backend()->WriteTexture(dst, dl, dx, dy, w, h, start, pitch);
  // A target can be both on the device and in system memory, as a dynamic texture is, so this is a
  // second write and not an alternative. Skipping either would leave two copies that disagree.
  if (!dst->cpu.empty()) {
    uint8_t* out = dst->Level(dl).data();
    const uint32_t rows = bc ? (h + 3) / 4 : h, bytes = FormatRowPitch(dst->desc.format, w);
    const uint32_t dX = bc ? (dx / 4) * dst->info->bytes : dx * dst->info->bytes, dY = bc ? dy / 4 : dy;
    for (uint32_t r = 0; r < rows; ++r)
      std::memcpy(out + size_t(dY + r) * dst->RowPitch(dl) + dX, start + size_t(r) * pitch, bytes);
  }
  return true;
}

void ContextImpl::CopyResource(Resource* dst, Resource* src) {
  if (!dst || !src || dst == src || device_->removed() || dst->GetKind() != src->GetKind()) {
    device_->SetMessage("CopyResource: needs two different resources of one kind");
    return;
  }
  if (dst->GetKind() == ResourceKind::Buffer) {
    auto* d = static_cast<BufferImpl*>(dst);
    auto* s = static_cast<BufferImpl*>(src);
    if (d->desc.byteWidth != s->desc.byteWidth || d->desc.usage == Usage::Immutable || d->mapped || s->mapped) {
      device_->SetMessage("CopyResource: buffers differ in size, or the target is immutable or mapped");
      return;
    }
    const uint32_t n = d->desc.byteWidth;
    // Four cases, by where each buffer's bytes are. Only when both are on the device does the copy
    // stay there; a device source with a memory target has to be read back.
    if (d->hasCpu() && s->hasCpu()) std::memcpy(d->cpu.data(), s->cpu.data(), n);
    else if (d->hasCpu()) device_->backend()->ReadBuffer(s, 0, n, d->cpu.data());
    else if (s->hasCpu()) device_->backend()->WriteBuffer(d, 0, n, s->cpu.data());
    else device_->backend()->CopyBufferGpu(d, 0, s, 0, n);
    return;
  }
  auto* d = static_cast<TextureImpl*>(dst);
  auto* s = static_cast<TextureImpl*>(src);
  // Equal formats may be copied, and so may the typeless and the typed depth format into each
  // other, in both directions.
  bool sameFamily = d->desc.format == s->desc.format ||
                    ((d->desc.format == Format::R24G8Typeless || d->desc.format == Format::D24UnormS8Uint) &&
                     (s->desc.format == Format::R24G8Typeless || s->desc.format == Format::D24UnormS8Uint));
  if (!sameFamily || d->desc.width != s->desc.width || d->desc.height != s->desc.height ||
      d->desc.mipLevels != s->desc.mipLevels || d->desc.sampleDesc.count != s->desc.sampleDesc.count ||
      d->desc.usage == Usage::Immutable || d->mappedMask || s->mappedMask || s->desc.sampleDesc.count > 1) {
    device_->SetMessage("CopyResource: textures differ in format, size, levels or samples");
    return;
  }
  // Level by level, with equal sizes on both sides as tested above. A compressed level of 2x2
  // still copies one full block, since its row count rounds up.
  for (uint32_t l = 0; l < d->desc.mipLevels; ++l) CopyLevelRegion(d, l, 0, 0, s, l, 0, 0, d->Width(l), d->Height(l));
}

// A request that does not fit is dropped whole, with no clipping and no message. Unlike
// CopyResource, it asks for the same texture format on both sides, with no depth exception.
void ContextImpl::CopySubresourceRegion(Resource* dst, uint32_t dstSub, uint32_t dx, uint32_t dy, uint32_t dz,
                                        Resource* src, uint32_t srcSub, const Box* box) {
  if (!dst || !src || device_->removed() || dst->GetKind() != src->GetKind() || dz != 0) return;
  if (dst->GetKind() == ResourceKind::Buffer) {
    auto* d = static_cast<BufferImpl*>(dst);
    auto* s = static_cast<BufferImpl*>(src);
    uint32_t l = box ? box->left : 0, r = box ? box->right : s->desc.byteWidth;
    if (r <= l || r > s->desc.byteWidth || dx + (r - l) > d->desc.byteWidth) return;
    // The bytes pass through a buffer of their own, so a copy within one buffer gives the right
    // result even if the two ranges overlap.
    std::vector<uint8_t> tmp(r - l);
    if (s->hasCpu()) std::memcpy(tmp.data(), s->cpu.data() + l, r - l);
    else device_->backend()->ReadBuffer(s, l, r - l, tmp.data());
    if (d->hasCpu()) std::memcpy(d->cpu.data() + dx, tmp.data(), r - l);
    else device_->backend()->WriteBuffer(d, dx, r - l, tmp.data());
    return;
  }
  auto* d = static_cast<TextureImpl*>(dst);
  auto* s = static_cast<TextureImpl*>(src);
  if (dstSub >= d->desc.mipLevels || srcSub >= s->desc.mipLevels || d->desc.format != s->desc.format ||
      s->desc.sampleDesc.count > 1 || d->desc.sampleDesc.count > 1)
    return;
  uint32_t sx = box ? box->left : 0, sy = box ? box->top : 0;
  uint32_t w = box ? box->right - box->left : s->Width(srcSub), h = box ? box->bottom - box->top : s->Height(srcSub);
  // w and h above are unsigned differences and would be huge for a reversed box. Testing the box
  // first in this condition turns such a box away before they are relied on.
  if ((box && (box->right <= box->left || box->bottom <= box->top)) || sx + w > s->Width(srcSub) ||
      sy + h > s->Height(srcSub) || dx + w > d->Width(dstSub) || dy + h > d->Height(dstSub))
    return;
  CopyLevelRegion(d, dstSub, dx, dy, s, srcSub, sx, sy, w, h);
}

void ContextImpl::ResolveSubresource(Resource* dst, uint32_t dstSub, Resource* src, uint32_t srcSub, Format format) {
  if (!dst || !src || device_->removed() || dst->GetKind() != ResourceKind::Texture2D ||
      src->GetKind() != ResourceKind::Texture2D || srcSub != 0)
    return;
  auto* d = static_cast<TextureImpl*>(dst);
  auto* s = static_cast<TextureImpl*>(src);
  // The source is multisampled, the target is not, and both have the format that the caller names.
  // The target level must be as large as the source: a 256x256 source fits level 1 of a 512x512
  // texture, but not its level 0.
  if (s->desc.sampleDesc.count <= 1 || d->desc.sampleDesc.count != 1 || d->desc.format != s->desc.format ||
      format != s->desc.format || dstSub >= d->desc.mipLevels || d->Width(dstSub) != s->desc.width ||
      d->Height(dstSub) != s->desc.height)
    return;
  device_->backend()->Resolve(d, dstSub, s);
}

// Passes false, where WaitForGpu makes the same call with true.
void ContextImpl::Flush() { device_->backend()->Flush(false); }

// ===========================================================================
// Swap chain.
class SwapChainImpl final : public SwapChain {
 public:
  SwapChainImpl(DeviceImpl* d, const SwapChainDesc& desc) : device_(d), desc_(desc) { device_->AddRef(); }
  ~SwapChainImpl() override {
    // The buffer goes first and the device reference last, because that release can delete the
    // device and its back end, which the steps between still use. A window left in fullscreen is
    // put back to windowed.
    SafeRelease(back_);
    device_->backend()->DetachWindow(desc_.window);
    if (fullscreen_ && desc_.window) SDL_SetWindowFullscreen(desc_.window, 0);
    device_->Release();
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    uint32_t r = --refs_;
    if (!r) delete this;
    return r;
  }

  // Makes the buffer from the present desc_, so width, height and format must be settled
  // beforehand. The buffer can also be read by shaders. It is one sharable object: GetBuffer gives
  // out references to it.
  HResult MakeBuffer() {
    Texture2DDesc t;
    t.width = desc_.width;
    t.height = desc_.height;
    t.format = desc_.format;
    t.bindFlags = kBindRenderTarget | kBindShaderResource;
    Texture2D* tex = nullptr;
    HResult hr = device_->CreateTexture2D(&t, nullptr, &tex);
    if (Failed(hr)) return hr;
    back_ = static_cast<TextureImpl*>(tex);
    back_->isBackBuffer = true;
    return kOk;
  }
  // Asks for pixels in the GL drawable where there is one, since on high-density displays that can
  // be larger than the window size. The null back end has no drawable and uses the window size.
  // The result is at least 1x1, also without a window.
  void WindowSize(uint32_t* w, uint32_t* h) {
    int iw = 0, ih = 0;
    if (desc_.window) {
      if (device_->backend()->IsNull()) SDL_GetWindowSize(desc_.window, &iw, &ih);
      else SDL_GL_GetDrawableSize(desc_.window, &iw, &ih);
    }
    *w = iw > 0 ? uint32_t(iw) : 1;
    *h = ih > 0 ? uint32_t(ih) : 1;
  }

  HResult GetBuffer(uint32_t index, Texture2D** out) override {
    // The chain has one buffer whatever bufferCount says, so 0 is the only valid index. The caller
    // must release the reference it gets, or ResizeBuffers will refuse to work.
    if (!out || index != 0 || !back_) return kDxgiInvalidCall;
    back_->AddRef();
    *out = back_;
    return kOk;
  }
  HResult Present(uint32_t sync, uint32_t flags) override {
    if (device_->removed()) return kDxgiDeviceRemoved;
    if (sync > 4) return kDxgiInvalidCall;
    // A minimized window gets no image: the call returns the occluded status before the back end
    // is asked, and the present is not counted.
    if (desc_.window && (SDL_GetWindowFlags(desc_.window) & SDL_WINDOW_MINIMIZED)) return kDxgiStatusOccluded;
    HResult hr = device_->backend()->Present(desc_.window, back_, sync);
    if (Succeeded(hr)) ++presents_;
    return hr;
  }
  HResult PresentTexture(Texture2D* source, uint32_t sync) override {
    if (device_->removed()) return kDxgiDeviceRemoved;
    auto* t = static_cast<TextureImpl*>(source);
    // The texture must belong to this device and match the chain's present size exactly, as
    // nothing here scales. Staging textures are excluded, being only for CPU access.
    if (sync > 4 || !t || t->Dev() != device_ || t->desc.width != desc_.width || t->desc.height != desc_.height ||
        t->desc.sampleDesc.count != 1 || t->desc.usage == Usage::Staging)
      return kDxgiInvalidCall;
    if (desc_.window && (SDL_GetWindowFlags(desc_.window) & SDL_WINDOW_MINIMIZED)) return kDxgiStatusOccluded;
    // Has to come before Present, so that the back end knows the texture is one to keep in the
    // window when it shows it. HoldsInWindow later tells whether it is there.
    if (desc_.window && WindowImageOn()) device_->backend()->KeepInWindow(desc_.window, t);
    HResult hr = device_->backend()->Present(desc_.window, t, sync);
    if (Succeeded(hr)) ++presents_;
    return hr;
  }
  bool HoldsInWindow(const Texture2D* texture) const override {
    return texture != nullptr && device_->backend()->HoldsInWindow(static_cast<const TextureImpl*>(texture));
  }
  HResult ResizeBuffers(uint32_t count, uint32_t width, uint32_t height, Format format, uint32_t flags) override {
    if (device_->removed()) return kDxgiDeviceRemoved;
    // One reference is the chain's own. More than one means that somebody still holds the old
    // buffer, and the resize is refused before anything has changed.
    if (back_ && back_->Refs() > 1) return kDxgiInvalidCall;  // references to the old buffer remain
    if (format != Format::Unknown && format != Format::B8G8R8A8Unorm && format != Format::R8G8B8A8Unorm)
      return kDxgiInvalidCall;
    if (format != Format::Unknown) desc_.format = format;
    if (count) desc_.bufferCount = count;
    // A size of 0 takes the window's, each side by itself: a width of 0 with height 600 takes just
    // the width from the window.
    if (width == 0 || height == 0) {
      uint32_t w, h;
      WindowSize(&w, &h);
      if (width == 0) width = w;
      if (height == 0) height = h;
    }
    desc_.width = width;
    desc_.height = height;
    // The old buffer is let go before the new one is made, so the two need not exist at the same
    // time.
    SafeRelease(back_);
    return MakeBuffer();
  }
  HResult SetFullscreenState(bool on) override {
    if (!desc_.window) return kDxgiInvalidCall;
    // The recorded state changes only after SDL has made the switch. The destructor relies on
    // fullscreen_ to know whether the window must be switched back.
    if (SDL_SetWindowFullscreen(desc_.window, on ? SDL_WINDOW_FULLSCREEN : 0) != 0) return kDxgiNotCurrentlyAvailable;
    fullscreen_ = on;
    desc_.windowed = !on;
    return kOk;
  }
  HResult GetFullscreenState(bool* on) override {
    if (!on) return kDxgiInvalidCall;
    *on = fullscreen_;
    return kOk;
  }
  void GetDesc(SwapChainDesc* out) const override { *out = desc_; }
  uint64_t PresentCount() const override { return presents_; }

  DeviceImpl* device_;
  SwapChainDesc desc_;
  TextureImpl* back_ = nullptr;
  uint32_t refs_ = 1;
  bool fullscreen_ = false;
  uint64_t presents_ = 0;
};

}  // namespace detail

// ===========================================================================
HResult CreateDevice(DriverType driver, const FeatureLevel* levels, uint32_t levelCount, Device** device,
                     FeatureLevel* obtained, Context** context) {
  using namespace detail;
  // Both results are emptied first, so after a failure a caller finds null and not an old pointer.
  if (device) *device = nullptr;
  if (context) *context = nullptr;
  const char* env = std::getenv("SPD_GPU_DRIVER");
  // The environment can turn any driver request into the null driver, so a program runs without a
  // GPU and without a change to its code. Unknown is left as it is, so it still fails as an
  // invalid argument.
  if (env && std::strcmp(env, "null") == 0 && driver != DriverType::Unknown) driver = DriverType::Null;
  std::unique_ptr<Backend> backend;
  std::string error;
  switch (driver) {
    case DriverType::Hardware:
    case DriverType::Warp:
      backend = CreateGLBackend(&error);
      if (!backend) return kEFail;
      // The thread back end takes ownership of the GL one and stands in front of it. The device
      // sees the same Backend interface either way. The null back end is not wrapped.
      if (RenderThreadOn()) backend = CreateThreadBackend(std::move(backend));
      break;
    case DriverType::Null: backend = CreateNullBackend(); break;
    case DriverType::Unknown: return kEInvalidArg;
    default: return kDxgiUnsupported;
  }
  static const FeatureLevel kDefault[] = {FeatureLevel::L11_0, FeatureLevel::L10_1, FeatureLevel::L10_0,
                                          FeatureLevel::L9_3, FeatureLevel::L9_2, FeatureLevel::L9_1};
  // A null list means the default one, highest first. A list that is given but has length 0 is an
  // error.
  if (!levels) {
    levels = kDefault;
    levelCount = 6;
  }
  if (levelCount == 0) return kEInvalidArg;
  const FeatureLevel max = backend->MaxFeatureLevel();
  FeatureLevel chosen{};
  bool found = false;
  // Takes the first level in the caller's order that the back end can reach, not the highest. A
  // list of L9_3 and then L10_0 gives L9_3 even where L10_0 would work, so callers should list the
  // best first.
  for (uint32_t i = 0; i < levelCount && !found; ++i) {
    if (uint32_t(levels[i]) <= uint32_t(max)) {
      chosen = levels[i];
      found = true;
    }
  }
  if (!found) return kDxgiUnsupported;
  if (obtained) *obtained = chosen;
  auto* d = new DeviceImpl(std::move(backend), driver, chosen);
  // The context adds a reference to the device before the device's own is dealt with below. A
  // caller that asks for the context alone gets a device that lives through it; one that asks for
  // neither has the device deleted again at once.
  if (context) d->GetImmediateContext(context);
  if (device) *device = d;
  else d->Release();
  return kOk;
}

HResult CreateSwapChain(Device* device, const SwapChainDesc* desc, SwapChain** out) {
  using namespace detail;
  if (!device || !desc || !out) return kDxgiInvalidCall;
  auto* d = static_cast<DeviceImpl*>(device);
  if (d->removed()) return kDxgiDeviceRemoved;
  if (desc->format != Format::B8G8R8A8Unorm && desc->format != Format::R8G8B8A8Unorm) return kDxgiInvalidCall;
  // Only the null back end can do without a window; there the chain just makes its buffer.
  if (!desc->window && !d->backend()->IsNull()) return kDxgiInvalidCall;
  // Attached before the chain is made. From then on the chain's destructor detaches the window, so
  // the failure below needs nothing more than Release.
  HResult hr = d->backend()->AttachWindow(desc->window);
  if (Failed(hr)) return hr;
  auto* sc = new SwapChainImpl(d, *desc);
  uint32_t w, h;
  sc->WindowSize(&w, &h);
  // Zero sizes are settled before MakeBuffer, which could not make a texture of size 0. Without a
  // window they become 1.
  if (sc->desc_.width == 0) sc->desc_.width = desc->window ? w : 1;
  if (sc->desc_.height == 0) sc->desc_.height = desc->window ? h : 1;
  hr = sc->MakeBuffer();
  if (Failed(hr)) {
    sc->Release();
    return hr;
  }
  // The result is not looked at: if the switch fails, the chain is still returned and stays
  // windowed. GetFullscreenState tells which it is.
  if (!desc->windowed) sc->SetFullscreenState(true);
  *out = sc;
  return kOk;
}

WaitCounts GetWaitCounts() {
  WaitCounts c;
  c.finishes = detail::g_waitCounts.finishes.load();
  c.readBacks = detail::g_waitCounts.readBacks.load();
  return c;
}
WindowImageCounts GetWindowImageCounts() {
  detail::DrainThreadBackends();  // the render threads count as they go
  WindowImageCounts c;
  c.presentsInPlace = detail::g_windowImageCounts.presentsInPlace.load();
  c.copiesBack = detail::g_windowImageCounts.copiesBack.load();
  c.copiesIn = detail::g_windowImageCounts.copiesIn.load();
  c.surfacesMade = detail::g_windowImageCounts.surfacesMade.load();
  return c;
}

// Work queued before this call is finished first, so it is counted, or not, by the old setting.
// Without the drain, a render thread could run earlier draws under the new one.
void SetDrawCounting(bool on) {
  detail::DrainThreadBackends();
  detail::g_drawCounts.on = on;
}
DrawCounts GetDrawCounts() {
  // Waits for queued work, so draws issued before this call are in the totals. That makes it a
  // costly call to place inside a frame.
  detail::DrainThreadBackends();
  const detail::LiveDrawCounts& l = detail::g_drawCounts;
  DrawCounts c;
  c.draws = l.draws.load();
  c.triangles = l.triangles.load();
  c.fragments = l.fragments.load();
  c.targetSwitches = l.targetSwitches.load();
  c.clears = l.clears.load();
  c.copies = l.copies.load();
  c.presents = l.presents.load();
  return c;
}

// The back end decides where `fn` runs. With a null device nothing happens and `fn` is not called.
void RunWithContext(Device* device, void (*fn)(void* user), void* user) {
  if (device) static_cast<detail::DeviceImpl*>(device)->backend()->RunWithContext(fn, user);
}

void WaitForPresents() { detail::DrainThreadBackends(); }

void WaitForGpu(Device* device) {
  if (device) static_cast<detail::DeviceImpl*>(device)->backend()->Flush(true);
}

namespace {
// Both settings have three states: -1 for not decided, 0 for off and 1 for on. The environment is
// read on the first question only, and a Set call before or after that overrides it.
int g_windowImage = -1;  // -1: not yet read from the environment
int g_renderThread = -1;
}
void SetRenderThread(bool on) { g_renderThread = on ? 1 : 0; }
bool RenderThreadOn() {
  if (g_renderThread < 0) {
    const char* e = std::getenv("SPD_GPU_THREAD");
    // Only the exact text "0" turns it off. An unset variable, an empty one or any other text
    // leaves it on.
    g_renderThread = e != nullptr && std::strcmp(e, "0") == 0 ? 0 : 1;
  }
  return g_renderThread == 1;
}
// Set this before PrepareWindowAttributes, which chooses the window's depth and stencil bits by
// it. A later change does not alter a window that exists.
void SetWindowImage(bool on) { g_windowImage = on ? 1 : 0; }
bool WindowImageOn() {
  if (g_windowImage < 0) {
    const char* e = std::getenv("SPD_GPU_WINDOW_IMAGE");
    g_windowImage = e != nullptr && std::strcmp(e, "0") == 0 ? 0 : 1;
  }
  return g_windowImage == 1;
}

// SDL uses these attributes when it creates a window, so this must be called before
// SDL_CreateWindow. A 3.3 core context is what GLSL 330, the language of the built-in shaders,
// requires.
void PrepareWindowAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  // With the window image on, the window's own framebuffer gets 24 depth and 8 stencil bits, the
  // layout of D24UnormS8Uint. Otherwise it needs neither, as depth stays in textures, and 0 asks
  // for no such memory.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, WindowImageOn() ? 24 : 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, WindowImageOn() ? 8 : 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// To be added to the flags for SDL_CreateWindow; without it SDL makes a window that cannot take a
// GL context.
uint32_t WindowFlags() { return SDL_WINDOW_OPENGL; }

}  // namespace gpu
