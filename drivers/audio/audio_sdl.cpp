// The SDL back end: SDL2 audio in queue mode for output, SDL2 audio capture for
// inputs. SDL converts capture to 16-bit mono at the rate asked.
#include "drivers/audio/audio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstring>

namespace audiodrv {

std::unique_ptr<Output> OpenNullOutput(uint32_t rate, std::string* error);
std::vector<std::string> ListNullCaptureDevices();
std::unique_ptr<Capture> OpenNullCapture(const std::string& name, uint32_t rate);

namespace {

// The sound library SDL opens for its ALSA back end writes its own messages to
// stderr when a machine has no sound card (eight lines of configuration errors
// on the player's console); the reason reaches the caller as SDL's error text
// instead. The library is opened here first, only to be told to keep quiet, and
// SDL's later open finds the same one. No library, nothing to quiet.
void SayNothing(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsaLibrary() {
  static bool done = false;
  if (done) return;
  done = true;
  void* library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"));
  if (set != nullptr) set(SayNothing);
}

bool InitAudio(std::string* error) {
  QuietAlsaLibrary();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  return true;
}

class SdlOutput : public Output {
 public:
  SdlOutput(SDL_AudioDeviceID dev, const SDL_AudioSpec& have) : m_dev(dev) {
    m_format.rate = uint32_t(have.freq);
    m_format.channels = have.channels;
    m_format.bitsPerSample = 32;
    m_format.isFloat = true;
    // Two device periods queued ahead keep the device fed between render passes.
    m_format.bufferFrames = uint32_t(have.samples) * 2;
    m_frameBytes = 4u * have.channels;
    SDL_PauseAudioDevice(m_dev, 0);
  }
  ~SdlOutput() override {
    SDL_CloseAudioDevice(m_dev);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  uint32_t QueuedFrames() override { return SDL_GetQueuedAudioSize(m_dev) / m_frameBytes; }
  bool Write(const void* data, uint32_t frames) override {
    return SDL_QueueAudio(m_dev, data, frames * m_frameBytes) == 0;
  }
  bool Lost() override { return SDL_GetAudioDeviceStatus(m_dev) == SDL_AUDIO_STOPPED; }

 private:
  SDL_AudioDeviceID m_dev;
  uint32_t m_frameBytes;
};

class SdlCapture : public Capture {
 public:
  explicit SdlCapture(SDL_AudioDeviceID dev) : m_dev(dev) { SDL_PauseAudioDevice(m_dev, 0); }
  ~SdlCapture() override {
    SDL_CloseAudioDevice(m_dev);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  uint32_t Read(int16_t* out, uint32_t maxSamples) override {
    return SDL_DequeueAudio(m_dev, out, maxSamples * 2) / 2;
  }

 private:
  SDL_AudioDeviceID m_dev;
};

bool SupportedChannelCount(int c) { return c == 1 || c == 2 || c == 4 || c == 6 || c == 7 || c == 8; }

}  // namespace

std::unique_ptr<Output> OpenOutput(Backend backend, uint32_t rate, std::string* error) {
  if (backend == Backend::Null) return OpenNullOutput(rate, error);
  if (!InitAudio(error)) return nullptr;
  SDL_AudioSpec want{}, have{};
  want.freq = int(rate ? rate : 48000);
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = nullptr;
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                              SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (dev != 0 && !SupportedChannelCount(have.channels)) {
    // Layouts without a speaker table (3 or 5 channels) are played as stereo.
    SDL_CloseAudioDevice(dev);
    dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  }
  if (dev == 0) {
    if (error) *error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return std::make_unique<SdlOutput>(dev, have);
}

std::vector<std::string> ListCaptureDevices(Backend backend) {
  if (backend == Backend::Null) return ListNullCaptureDevices();
  std::vector<std::string> names;
  if (!InitAudio(nullptr)) return names;
  int n = SDL_GetNumAudioDevices(1);
  for (int i = 0; i < n; ++i)
    if (const char* name = SDL_GetAudioDeviceName(i, 1)) names.emplace_back(name);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return names;
}

std::unique_ptr<Capture> OpenCapture(Backend backend, const std::string& name, uint32_t rate) {
  if (backend == Backend::Null) return OpenNullCapture(name, rate);
  if (!InitAudio(nullptr)) return nullptr;
  SDL_AudioSpec want{}, have{};
  want.freq = int(rate);
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(name.c_str(), 1, &want, &have, 0);
  if (dev == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return std::make_unique<SdlCapture>(dev);
}

}  // namespace audiodrv
