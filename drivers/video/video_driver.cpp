// The back end choice and the null back end of the media reader.
#include <atomic>

#include "drivers/video/video.h"

namespace videodrv {

std::unique_ptr<Reader> OpenFFmpegReader(const char* path, const uint8_t* data, size_t size, int32_t* error,
                                         const ReaderOptions& options);

namespace {
std::atomic<Backend> g_backend{Backend::FFmpeg};

std::unique_ptr<Reader> Refuse(int32_t* error) {
  if (error != nullptr) *error = kErrNoReader;
  return nullptr;
}
}  // namespace

void SetDefaultBackend(Backend backend) { g_backend.store(backend); }
Backend DefaultBackend() { return g_backend.load(); }

std::unique_ptr<Reader> OpenReader(const char* path, int32_t* error, const ReaderOptions& options) {
  if (g_backend.load() == Backend::Null || path == nullptr || path[0] == '\0') return Refuse(error);
  return OpenFFmpegReader(path, nullptr, 0, error, options);
}

std::unique_ptr<Reader> OpenReaderFromMemory(const uint8_t* data, size_t size, int32_t* error,
                                             const ReaderOptions& options) {
  if (g_backend.load() == Backend::Null || data == nullptr || size == 0) return Refuse(error);
  return OpenFFmpegReader(nullptr, data, size, error, options);
}

}  // namespace videodrv
