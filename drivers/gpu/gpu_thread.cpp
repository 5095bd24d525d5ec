// The GL back end on a render thread of its own. The calling (main) thread records
// every call as a compact command in a ring of memory, arguments copied by value
// (the pipeline state of a draw, the bytes of an upload); the render thread, which
// owns the GL context, carries them out in the order they were made, so GL sees
// exactly the calls it would see without the thread and draws the same pixels.
//
// A call whose answer the caller uses (creation, read-backs, a finish, a map that
// cannot be staged) waits for the queue to drain and runs on the render thread.
// The commands hold plain pointers to the device's objects: an object released to
// no references lives on until the render thread is past the calls queued before
// (a later call deletes it; GL is told of its end by value, in the queue). A draw is queued when it is known to succeed: the checks that need no GL are
// made here, and a combination of shaders, layout and targets is first drawn
// waiting for the answer, then remembered (GL's answer for it does not change
// while those objects live). Presents are queued too; the main thread waits at a
// present only for the one before it, so it runs at most a frame ahead.
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "drivers/gpu/gpu_internal.h"

namespace gpu::detail {
namespace {

class ThreadBackend;

std::mutex g_liveMutex;
std::vector<ThreadBackend*> g_live;
std::atomic<uint64_t> g_wakes{0};  // of waiting callers, by every render thread

inline void CpuPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

class ThreadBackend final : public Backend {
 public:
  explicit ThreadBackend(std::unique_ptr<Backend> gl) : gl_(std::move(gl)), ring_(new uint8_t[kRingBytes]) {
    // The context goes to the render thread: its first call makes it current there.
    SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
    thread_ = std::thread([this] { Loop(); });
    std::lock_guard<std::mutex> lock(g_liveMutex);
    g_live.push_back(this);
  }

  ~ThreadBackend() override {
    {
      std::lock_guard<std::mutex> lock(g_liveMutex);
      g_live.erase(std::find(g_live.begin(), g_live.end(), this));
    }
    Sync([&] { gl_->ReleaseContext(); });  // the context ends on the thread that owns it
    Push<Stop>();
    Commit();
    thread_.join();
    gl_.reset();  // the hidden window and SDL's video go here, as before
  }

  bool IsNull() const override { return false; }
  FeatureLevel MaxFeatureLevel() const override { return gl_->MaxFeatureLevel(); }
  uint32_t MaxSamples(Format format) override { return gl_->MaxSamples(format); }  // limits read at start
  void Describe(AdapterDesc* out) override {
    Sync([&] { gl_->Describe(out); });
  }

  // ------------------------------------------------------------ objects
  HResult InitBuffer(BufferImpl* b, const SubresourceData* initial) override {
    HResult hr = kOk;
    Sync([&] { hr = gl_->InitBuffer(b, initial); });
    if (Succeeded(hr) && b->desc.usage == Usage::Dynamic && b->gl) {
      b->staged.assign(b->desc.byteWidth, 0);
      if (initial) std::memcpy(b->staged.data(), initial->sysMem, b->desc.byteWidth);
    }
    return hr;
  }
  // A released object lives on until the calls queued before its release are
  // done; then its destructor runs here and tells GL of its end in the queue.
  bool Retires() const override { return true; }
  void Retire(void* object, const uint32_t* refs, uint64_t* retiredAt, void (*del)(void*)) override {
    *retiredAt = written_;
    retired_.push_back(Retired{object, refs, retiredAt, del, written_});
  }
  void ReapAll() override {
    if (reaping_) return;  // the reaping under way goes on
    while (next_ < retired_.size()) {
      Drain();
      Reap(tail_.load(std::memory_order_acquire));
    }
  }
  void FreeBuffer(uint32_t gl) override {
    Push<FreeBufferCmd>()->gl = gl;
    Commit();
  }
  HResult InitTexture(TextureImpl* t, const SubresourceData* initial) override {
    HResult hr = kOk;
    Sync([&] { hr = gl_->InitTexture(t, initial); });
    return hr;
  }
  void FreeTexture(const TextureImpl* t, uint32_t gl) override {
    if (t == image_) imageSure_ = false;
    auto* c = Push<FreeTextureCmd>();
    c->texture = t;
    c->gl = gl;
    Commit();
  }
  void FreeView(void* view, uint32_t* clearFbo) override {
    // GL reads the view at its end (a depth clear that waits for it is made then).
    drawsKnown_.clear();  // a new view may come at the same address
    Sync([&] { gl_->FreeView(view, clearFbo); });
  }
  HResult InitSampler(SamplerImpl* s) override {
    // GL makes a sampler object whatever the description: no answer to wait for.
    Push<InitSamplerCmd>()->sampler = s;
    Commit();
    return kOk;
  }
  void FreeSampler(uint32_t gl) override {
    Push<FreeSamplerCmd>()->gl = gl;
    Commit();
  }
  HResult InitShader(ShaderCode* code, std::string* log) override {
    HResult hr = kOk;
    Sync([&] { hr = gl_->InitShader(code, log); });
    return hr;
  }
  void FreeShader(ShaderCode* code) override {
    Sync([&] { gl_->FreeShader(code); });
  }
  void FreeLayout(InputLayoutImpl* layout) override {
    Sync([&] { gl_->FreeLayout(layout); });
  }

  // ------------------------------------------------------------ draws
  bool Draw(const PipelineState& s, uint32_t dirty, uint32_t count, uint32_t start, std::string* why) override {
    if (!Known(s)) return FirstDraw(s, [&] { return gl_->Draw(s, dirty, count, start, why); });
    auto* c = Push<DrawCmd>();
    c->s = s;
    c->dirty = dirty;
    c->count = count;
    c->start = start;
    c->indexed = false;
    Commit();
    return true;
  }
  bool DrawIndexed(const PipelineState& s, uint32_t dirty, uint32_t count, uint32_t startIndex, int32_t baseVertex,
                   std::string* why) override {
    if (!Known(s))
      return FirstDraw(s, [&] { return gl_->DrawIndexed(s, dirty, count, startIndex, baseVertex, why); });
    auto* c = Push<DrawCmd>();
    c->s = s;
    c->dirty = dirty;
    c->count = count;
    c->start = startIndex;
    c->baseVertex = baseVertex;
    c->indexed = true;
    Commit();
    return true;
  }
  void ClearRtv(RtvImpl* v, const float rgba[4]) override {
    auto* c = Push<ClearRtvCmd>();
    c->view = v;
    std::memcpy(c->rgba, rgba, sizeof c->rgba);
    Commit();
  }
  void ClearDsv(DsvImpl* v, uint32_t flags, float depth, uint8_t stencil) override {
    auto* c = Push<ClearDsvCmd>();
    c->view = v;
    c->flags = flags;
    c->depth = depth;
    c->stencil = stencil;
    Commit();
  }

  // ------------------------------------------------------------ transfers
  HResult MapBuffer(BufferImpl* b, MapType type, MappedSubresource* out) override {
    if (b->staged.empty()) {
      HResult hr = kOk;
      Sync([&] { hr = gl_->MapBuffer(b, type, out); });
      return hr;
    }
    b->stagedMap = type;
    out->data = b->staged.data();
    out->rowPitch = out->depthPitch = b->desc.byteWidth;
    return kOk;
  }
  void UnmapBuffer(BufferImpl* b, uint32_t offset, uint32_t size) override {
    if (b->staged.empty()) {
      Sync([&] { gl_->UnmapBuffer(b, offset, size); });
      return;
    }
    const uint8_t* bytes = b->staged.data() + offset;
    if (size > kMaxPayload) {
      Sync([&] { Upload(b, b->stagedMap, offset, size, bytes); });
      return;
    }
    auto* c = Push<UploadCmd>(size);
    c->buffer = b;
    c->type = b->stagedMap;
    c->offset = offset;
    c->size = size;
    std::memcpy(c->Payload(), bytes, size);
    Commit();
  }
  void WriteBuffer(BufferImpl* b, uint32_t offset, uint32_t size, const void* data) override {
    if (!b->staged.empty()) std::memcpy(b->staged.data() + offset, data, size);
    if (size > kMaxPayload) {
      Sync([&] { gl_->WriteBuffer(b, offset, size, data); });
      return;
    }
    auto* c = Push<WriteBufferCmd>(size);
    c->buffer = b;
    c->offset = offset;
    c->size = size;
    std::memcpy(c->Payload(), data, size);
    Commit();
  }
  void ReadBuffer(BufferImpl* b, uint32_t offset, uint32_t size, void* out) override {
    Sync([&] { gl_->ReadBuffer(b, offset, size, out); });
  }
  void CopyBufferGpu(BufferImpl* d, uint32_t dOff, BufferImpl* s, uint32_t sOff, uint32_t size) override {
    // The copy makes the main thread's copy of a dynamic target stale: its maps go
    // to the GL buffer from now on.
    if (!d->staged.empty()) std::vector<uint8_t>().swap(d->staged);
    auto* c = Push<CopyBufferCmd>();
    c->dst = d;
    c->src = s;
    c->dstOffset = dOff;
    c->srcOffset = sOff;
    c->size = size;
    Commit();
  }
  void WriteTexture(TextureImpl* t, uint32_t level, uint32_t x, uint32_t y, uint32_t w, uint32_t h, const void* data,
                    uint32_t rowPitch) override {
    // Rows packed at their tight pitch: GL is given the same bytes either way.
    const uint32_t rowBytes = FormatRowPitch(t->desc.format, w);
    const uint32_t rows = t->info->compressed ? (h + 3) / 4 : h;
    const size_t size = size_t(rowBytes) * rows;
    if (rowPitch == 0) rowPitch = rowBytes;
    if (size > kMaxPayload) {
      Sync([&] { gl_->WriteTexture(t, level, x, y, w, h, data, rowPitch); });
      return;
    }
    auto* c = Push<WriteTextureCmd>(size);
    c->texture = t;
    c->level = level;
    c->x = x;
    c->y = y;
    c->w = w;
    c->h = h;
    c->rowPitch = rowBytes;
    uint8_t* to = c->Payload();
    for (uint32_t r = 0; r < rows; ++r)
      std::memcpy(to + size_t(r) * rowBytes, static_cast<const uint8_t*>(data) + size_t(r) * rowPitch, rowBytes);
    Commit();
  }
  void ReadTexture(TextureImpl* t, uint32_t level, void* out) override {
    Sync([&] { gl_->ReadTexture(t, level, out); });
  }
  void Resolve(TextureImpl* dst, uint32_t dstLevel, TextureImpl* src) override {
    auto* c = Push<ResolveCmd>();
    c->dst = dst;
    c->level = dstLevel;
    c->src = src;
    Commit();
  }
  void CopyTexture(TextureImpl* dst, uint32_t dl, uint32_t dx, uint32_t dy, TextureImpl* src, uint32_t sl, uint32_t sx,
                   uint32_t sy, uint32_t w, uint32_t h) override {
    auto* c = Push<CopyTextureCmd>();
    c->dst = dst;
    c->src = src;
    c->dstLevel = dl;
    c->dx = dx;
    c->dy = dy;
    c->srcLevel = sl;
    c->sx = sx;
    c->sy = sy;
    c->w = w;
    c->h = h;
    Commit();
  }
  void Flush(bool finish) override {
    if (finish) {
      Sync([&] { gl_->Flush(true); });
      return;
    }
    Push<FlushCmd>();
    Commit();
  }
  void RunWithContext(void (*fn)(void* user), void* user) override {
    Sync([&] { gl_->RunWithContext(fn, user); });
  }
  void Drain() override {
    if (written_ != tail_.load(std::memory_order_acquire)) WaitFor(written_);
  }

  // ------------------------------------------------------------ windows
  HResult AttachWindow(SDL_Window* window) override {
    HResult hr = kOk;
    imageSure_ = false;
    Sync([&] { hr = gl_->AttachWindow(window); });
    return hr;
  }
  void DetachWindow(SDL_Window* window) override {
    imageSure_ = false;
    Sync([&] { gl_->DetachWindow(window); });
  }
  HResult Present(SDL_Window* window, TextureImpl* bb, uint32_t sync) override {
    if (!window || !bb) return kDxgiInvalidCall;
    // At most one frame queued ahead of the one being drawn.
    if (presented_ != 0) WaitFor(presented_);
    Presenting(window, bb);
    auto* c = Push<PresentCmd>();
    c->window = window;
    c->texture = bb;
    c->sync = sync;
    Commit();
    presented_ = imageSet_ = written_;
    return kOk;
  }
  void KeepInWindow(SDL_Window* window, TextureImpl* texture) override {
    Presenting(window, texture);
    auto* c = Push<KeepCmd>();
    c->window = window;
    c->texture = texture;
    Commit();
    imageSet_ = written_;
  }
  bool HoldsInWindow(const TextureImpl* texture) const override {
    // Among the queued calls only presents, KeepInWindow and the window's and
    // the image's ends change the window's image: GL's answer holds once the last
    // of them is done. While the window holds an image and nothing but presents
    // of that image into that window came since, it still does (the window's
    // surface keeps its size), and the answer needs no wait.
    if (imageSure_) return texture == image_;
    auto* self = const_cast<ThreadBackend*>(this);
    if (imageSet_ != 0) self->WaitFor(imageSet_);
    const bool holds = gl_->HoldsInWindow(texture);
    if (holds) {
      self->image_ = texture;
      self->imageWindow_ = presentWindow_;
      self->imageSure_ = true;
    }
    return holds;
  }

 private:
  static constexpr size_t kRingBytes = size_t(16) << 20;
  static constexpr size_t kMaxPayload = kRingBytes / 4;  // larger uploads wait and go from the caller's memory

  // A command: a header, then its fields, then its payload, each 16-byte aligned.
  struct Header {
    uint32_t size;  // of the whole record
    uint32_t pad;
    void (*run)(ThreadBackend* self, void* body);  // null: skip to the ring's start
  };
  static_assert(sizeof(Header) == 16);
  static constexpr size_t Align(size_t n) { return (n + 15) & ~size_t(15); }
  template <class C>
  static uint8_t* PayloadOf(C* c) {
    return reinterpret_cast<uint8_t*>(c) + Align(sizeof(C));
  }

  struct DrawCmd {
    PipelineState s;
    uint32_t dirty, count, start;
    int32_t baseVertex = 0;
    bool indexed;
    void Run(ThreadBackend* self) {
      std::string why;
      const bool ok = indexed ? self->gl_->DrawIndexed(s, dirty, count, start, baseVertex, &why)
                              : self->gl_->Draw(s, dirty, count, start, &why);
      if (!ok) self->LateFailure(why);
    }
  };
  struct ClearRtvCmd {
    RtvImpl* view;
    float rgba[4];
    void Run(ThreadBackend* self) { self->gl_->ClearRtv(view, rgba); }
  };
  struct ClearDsvCmd {
    DsvImpl* view;
    uint32_t flags;
    float depth;
    uint8_t stencil;
    void Run(ThreadBackend* self) { self->gl_->ClearDsv(view, flags, depth, stencil); }
  };
  struct UploadCmd {
    BufferImpl* buffer;
    MapType type;
    uint32_t offset, size;
    uint8_t* Payload() { return PayloadOf(this); }
    void Run(ThreadBackend* self) { self->Upload(buffer, type, offset, size, Payload()); }
  };
  struct WriteBufferCmd {
    BufferImpl* buffer;
    uint32_t offset, size;
    uint8_t* Payload() { return PayloadOf(this); }
    void Run(ThreadBackend* self) { self->gl_->WriteBuffer(buffer, offset, size, Payload()); }
  };
  struct CopyBufferCmd {
    BufferImpl *dst, *src;
    uint32_t dstOffset, srcOffset, size;
    void Run(ThreadBackend* self) { self->gl_->CopyBufferGpu(dst, dstOffset, src, srcOffset, size); }
  };
  struct WriteTextureCmd {
    TextureImpl* texture;
    uint32_t level, x, y, w, h, rowPitch;
    uint8_t* Payload() { return PayloadOf(this); }
    void Run(ThreadBackend* self) { self->gl_->WriteTexture(texture, level, x, y, w, h, Payload(), rowPitch); }
  };
  struct ResolveCmd {
    TextureImpl *dst, *src;
    uint32_t level;
    void Run(ThreadBackend* self) { self->gl_->Resolve(dst, level, src); }
  };
  struct CopyTextureCmd {
    TextureImpl *dst, *src;
    uint32_t dstLevel, dx, dy, srcLevel, sx, sy, w, h;
    void Run(ThreadBackend* self) { self->gl_->CopyTexture(dst, dstLevel, dx, dy, src, srcLevel, sx, sy, w, h); }
  };
  struct FlushCmd {
    void Run(ThreadBackend* self) { self->gl_->Flush(false); }
  };
  struct PresentCmd {
    SDL_Window* window;
    TextureImpl* texture;
    uint32_t sync;
    void Run(ThreadBackend* self) {
      if (Failed(self->gl_->Present(window, texture, sync))) self->LateFailure("Present failed on the render thread");
    }
  };
  struct KeepCmd {
    SDL_Window* window;
    TextureImpl* texture;
    void Run(ThreadBackend* self) { self->gl_->KeepInWindow(window, texture); }
  };
  struct CallCmd {
    void (*fn)(void* closure);
    void* closure;
    void Run(ThreadBackend*) { fn(closure); }
  };
  struct FreeBufferCmd {
    uint32_t gl;
    void Run(ThreadBackend* self) { self->gl_->FreeBuffer(gl); }
  };
  struct FreeTextureCmd {
    const TextureImpl* texture;
    uint32_t gl;
    void Run(ThreadBackend* self) { self->gl_->FreeTexture(texture, gl); }
  };
  struct InitSamplerCmd {
    SamplerImpl* sampler;
    void Run(ThreadBackend* self) {
      if (Failed(self->gl_->InitSampler(sampler))) self->LateFailure("CreateSamplerState: GL made no sampler");
    }
  };
  struct FreeSamplerCmd {
    uint32_t gl;
    void Run(ThreadBackend* self) { self->gl_->FreeSampler(gl); }
  };
  struct Stop {
    void Run(ThreadBackend* self) { self->stop_ = true; }
  };

  // What the GL side of a map does with the bytes the main thread wrote.
  void Upload(BufferImpl* b, MapType type, uint32_t offset, uint32_t size, const uint8_t* bytes) {
    MappedSubresource m;
    if (Failed(gl_->MapBuffer(b, type, &m))) {
      LateFailure("Map: the GL buffer could not be mapped on the render thread");
      return;
    }
    std::memcpy(static_cast<uint8_t*>(m.data) + offset, bytes, size);
    gl_->UnmapBuffer(b, offset, size);
  }

  // ------------------------------------------------------------ the queue
  // Room for a record of need bytes at the write position, waiting for the render
  // thread to free it; a record never wraps round the ring's end.
  uint8_t* Reserve(size_t need) {
    size_t at = size_t(written_ % kRingBytes);
    if (kRingBytes - at < need) {
      const size_t rest = kRingBytes - at;
      WaitFor(written_ + rest + need - kRingBytes);
      auto* skip = reinterpret_cast<Header*>(ring_.get() + at);
      skip->size = uint32_t(rest);
      skip->run = nullptr;
      written_ += rest;
      at = 0;
    } else {
      WaitFor(written_ + need - kRingBytes);
    }
    return ring_.get() + at;
  }
  template <class C>
  C* Push(size_t payload = 0) {
    const size_t need = sizeof(Header) + Align(sizeof(C)) + Align(payload);
    uint8_t* at = Reserve(need);
    auto* h = reinterpret_cast<Header*>(at);
    h->size = uint32_t(need);
    h->run = [](ThreadBackend* self, void* body) { static_cast<C*>(body)->Run(self); };
    pending_ = need;
    return new (at + sizeof(Header)) C;
  }
  void Commit() {
    written_ += pending_;
    pending_ = 0;
    head_.store(written_, std::memory_order_seq_cst);
    if (sleeping_.load(std::memory_order_seq_cst)) head_.notify_one();
    if (next_ < retired_.size() && retired_[next_].at <= tail_.load(std::memory_order_acquire))
      Reap(tail_.load(std::memory_order_acquire));
  }

  // Deletes the retired objects whose calls are done (up to position done), those
  // not taken again since. Their destructors queue calls and may retire more.
  void Reap(uint64_t done) {
    if (reaping_) return;
    reaping_ = true;
    while (next_ < retired_.size() && retired_[next_].at <= done) {
      const Retired r = retired_[next_++];
      if (*r.refs == 0 && *r.retiredAt == r.at) r.del(r.object);
    }
    if (next_ == retired_.size()) {
      retired_.clear();
      next_ = 0;
    }
    reaping_ = false;
  }
  // Runs f on the render thread after everything queued before it, and waits.
  template <class F>
  void Sync(F&& f) {
    using Fn = std::remove_reference_t<F>;
    auto* c = Push<CallCmd>();
    c->fn = [](void* closure) { (*static_cast<Fn*>(closure))(); };
    c->closure = &f;
    Commit();
    WaitFor(written_);
  }
  // Waits until the render thread has carried out everything before position `until`.
  // The render thread wakes the waiter only once it is there, not at every record
  // it finishes on the way (a present waited for behind the rest of a frame would
  // otherwise wake the main thread for each of its draws).
  void WaitFor(uint64_t until) {
    if (int64_t(until) <= 0) return;
    uint64_t t = tail_.load(std::memory_order_acquire);
    for (int spin = 0; t < until && spin < 256; ++spin) {
      CpuPause();
      t = tail_.load(std::memory_order_acquire);
    }
    // The wait is on a count of wakes, not on the position: a wait on the position
    // returns as soon as it moves at all.
    while (t < until) {
      const uint32_t wakes = wakes_.load(std::memory_order_seq_cst);
      wanted_.store(until, std::memory_order_seq_cst);
      waiting_.store(true, std::memory_order_seq_cst);
      t = tail_.load(std::memory_order_seq_cst);
      if (t < until) wakes_.wait(wakes, std::memory_order_seq_cst);
      waiting_.store(false, std::memory_order_seq_cst);
      t = tail_.load(std::memory_order_acquire);
    }
  }

  void Loop() {
    uint64_t read = 0;
    while (!stop_) {
      uint64_t h = head_.load(std::memory_order_acquire);
      for (int spin = 0; h == read && spin < 4000; ++spin) {
        CpuPause();
        h = head_.load(std::memory_order_acquire);
      }
      while (h == read) {
        sleeping_.store(true, std::memory_order_seq_cst);
        h = head_.load(std::memory_order_seq_cst);
        if (h == read) head_.wait(read, std::memory_order_seq_cst);
        sleeping_.store(false, std::memory_order_seq_cst);
        h = head_.load(std::memory_order_acquire);
      }
      while (read != h && !stop_) {
        auto* hd = reinterpret_cast<Header*>(ring_.get() + read % kRingBytes);
        if (hd->run) hd->run(this, hd + 1);
        read += hd->size;
        tail_.store(read, std::memory_order_seq_cst);
        if (waiting_.load(std::memory_order_seq_cst) && read >= wanted_.load(std::memory_order_seq_cst)) {
          wakes_.fetch_add(1, std::memory_order_seq_cst);
          wakes_.notify_all();
          g_wakes.fetch_add(1, std::memory_order_relaxed);
        }
      }
    }
    SDL_TLSCleanup();  // what SDL keeps for this thread (its current GL context among it)
  }

  // A present or KeepInWindow of texture into window is queued.
  void Presenting(SDL_Window* window, const TextureImpl* texture) {
    if (texture != image_ || window != imageWindow_) imageSure_ = false;
    presentWindow_ = window;
  }

  void LateFailure(const std::string& why) {
    // A queued call failed where it was known to work: GL ran out of memory or lost
    // its context. Said once; the device's own checks report the rest.
    if (lateFailures_.fetch_add(1) == 0) std::fprintf(stderr, "gpu: render thread: %s\n", why.c_str());
  }

  // ------------------------------------------------------------ draws known to work
  // The objects GL's answer to a draw depends on beyond what is checked here.
  struct DrawKey {
    uint64_t vs, ps, layout;
    const void* rtv[kMaxRenderTargets];
    const void* dsv;
    bool operator==(const DrawKey& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
  };
  static DrawKey KeyOf(const PipelineState& s) {
    DrawKey k;
    std::memset(&k, 0, sizeof k);
    k.vs = s.vs->code.id;
    k.ps = s.ps->code.id;
    k.layout = s.layout ? s.layout->id : 0;
    for (uint32_t i = 0; i < kMaxRenderTargets; ++i) k.rtv[i] = s.rtv[i];
    k.dsv = s.dsv;
    return k;
  }
  // Whether the draw is sure to be made: what the GL back end checks without GL,
  // and the rest known from an earlier draw.
  bool Known(const PipelineState& s) {
    if (!s.vs || !s.ps || !s.vs->code.gl || !s.ps->code.gl || s.viewportCount == 0) return false;
    const DrawKey k = KeyOf(s);
    if (lastKnown_ < drawsKnown_.size() && drawsKnown_[lastKnown_] == k) return true;
    for (size_t i = 0; i < drawsKnown_.size(); ++i)
      if (drawsKnown_[i] == k) {
        lastKnown_ = i;
        return true;
      }
    return false;
  }
  template <class F>
  bool FirstDraw(const PipelineState& s, F&& draw) {
    bool ok = false;
    Sync([&] { ok = draw(); });
    if (ok && s.vs && s.ps && s.vs->code.gl && s.ps->code.gl && s.viewportCount != 0) {
      drawsKnown_.push_back(KeyOf(s));
      lastKnown_ = drawsKnown_.size() - 1;
    }
    return ok;
  }

  std::unique_ptr<Backend> gl_;
  std::unique_ptr<uint8_t[]> ring_;
  std::thread thread_;
  // Positions count bytes from the start for good: the record at p is at p % kRingBytes.
  std::atomic<uint64_t> head_{0};  // published by the main thread
  std::atomic<uint64_t> tail_{0};  // carried out by the render thread
  std::atomic<bool> sleeping_{false}, waiting_{false};
  std::atomic<uint64_t> wanted_{0};  // the position the main thread waits for while waiting_
  std::atomic<uint32_t> wakes_{0};   // counts the render thread's wakes of a waiting main thread
  std::atomic<uint32_t> lateFailures_{0};
  bool stop_ = false;              // render thread only
  uint64_t written_ = 0;           // main thread: the end of the last committed record
  size_t pending_ = 0;
  uint64_t presented_ = 0;         // the end of the last present
  uint64_t imageSet_ = 0;          // the end of the last call that may change the window's image
  const TextureImpl* image_ = nullptr;  // the window's image at the last look (see HoldsInWindow)
  SDL_Window* imageWindow_ = nullptr;
  SDL_Window* presentWindow_ = nullptr;  // of the last present queued
  bool imageSure_ = false;
  std::vector<DrawKey> drawsKnown_;
  struct Retired {
    void* object;
    const uint32_t* refs;
    const uint64_t* retiredAt;
    void (*del)(void*);
    uint64_t at;  // done once the render thread is past this position
  };
  std::vector<Retired> retired_;  // in the order of their positions
  size_t next_ = 0;
  bool reaping_ = false;
  size_t lastKnown_ = ~size_t(0);
};

}  // namespace

std::unique_ptr<Backend> CreateThreadBackend(std::unique_ptr<Backend> gl) {
  return std::make_unique<ThreadBackend>(std::move(gl));
}

void DrainThreadBackends() {
  std::lock_guard<std::mutex> lock(g_liveMutex);
  for (ThreadBackend* b : g_live) b->Drain();
}

}  // namespace gpu::detail

namespace gpu {
uint64_t RenderThreadWakes() { return detail::g_wakes.load(std::memory_order_relaxed); }
}  // namespace gpu
