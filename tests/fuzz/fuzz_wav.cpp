// libFuzzer target of the WAVE reader: any bytes are read as a sound image; an
// accepted image is then played through the mixer on the manual device (looping,
// at an odd pitch, past its end), so that neither the reader nor the mixer reads
// outside the data.
#include <cstdint>
#include <cstring>
#include <vector>

#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"
#include "audio_fuzz_seed.h"

namespace {

void NoLog(int, const char*, ...) {}

std::vector<uint8_t> SeedWave() {
  std::vector<uint8_t> w = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                            1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a',
                            64, 0, 0, 0};
  for (int i = 0; i < 64; ++i) w.push_back(uint8_t(i * 7));
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedIfEmpty(*argc, *argv, "seed.wav", SeedWave());
  ZRAL_LoggingFunctions log{NoLog};
  ZRAL_SetLoggingFunctions(&log);
  ZRAL_SetOutputBackend(ZRAL_OUTPUT_MANUAL, 0x10011, 48000);
  ZRAL_Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The image in a block of its own size, so a read past it is caught.
  std::vector<uint8_t> image(data, data + size);
  uint32_t name = ReadWaveImage(image.data(), image.size());
  if (name == 0) return 0;
  uint32_t source = 0;
  zralGenSources(1, &source);
  zralSourcei(source, AL_BUFFER, int32_t(name));
  zralSourcei(source, AL_LOOPING, size & 1);
  zralSourcef(source, AL_PITCH, 0.37f + float(size % 5));
  if (ALbuffer* b = zralGetBufferObject(name)) {
    zralSourced(source, AL_LOOP_START, double(size % 3) / double(b->frequency ? b->frequency : 1));
    zralSourced(source, AL_LOOP_END, double(size % 11) / double(b->frequency ? b->frequency : 1));
  }
  zralSourcePlay(source);
  float out[2 * 512];
  for (int i = 0; i < 3; ++i) ZRAL_DeviceRender(out, 512);
  zralSourceStop(source);
  zralSourcei(source, AL_BUFFER, 0);
  zralDeleteSources(1, &source);
  zralDeleteBuffers(1, &name);
  zralGetError();
  return 0;
}
