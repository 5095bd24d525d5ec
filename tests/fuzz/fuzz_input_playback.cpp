// libFuzzer target: the input recorder's playback reader on any bytes, as a
// compressed recording file and, compressed here, as the recording's contents;
// every frame up to the end of the data is replayed.
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/IO/IO_InputMain.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/IO/IO_Record.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "tests/fuzz/dropping_console.h"

namespace {

fuzz_support::DroppingConsole s_console;

void Replay(const uint8_t* data, size_t size) {
  IO_ResetRecorder();
  IO_StartPlaybackFromMemory(data, static_cast<int32_t>(size));
  IO_BeginPlayback();
  for (int i = 0; i < 4096 && g_InputRecorder.playing; ++i) IO_PlaybackFrame();
  IO_ForgetPostedEvents();
  Async_FreeAll();
  IO_ResetRecorder();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_MainConsole = &s_console;
  g_ReleaseConsole = &s_console;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Replay(data, size);
  // The same bytes as the contents of a recording, so the frame reader sees them.
  uLongf packedSize = compressBound(static_cast<uLong>(size));
  std::vector<uint8_t> packed(packedSize);
  if (compress(packed.data(), &packedSize, data, static_cast<uLong>(size)) == Z_OK) Replay(packed.data(), packedSize);
  return 0;
}
