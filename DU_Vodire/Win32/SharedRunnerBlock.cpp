// The shared runner block in shared memory: made at start-up (or taken over from
// the runner that started this one) and handed to a runner this one starts.
//
// On this system the block is an anonymous memory file whose descriptor stays
// open across exec; its number, in hexadecimal, is what the environment
// variable carries to the child.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/Window.h"

namespace {

constexpr const char* kBlockVariable = "KORVATH_RUNNER_BLOCK_HANDLE";
int g_BlockFd = -1;
SharedRunnerBlock* g_Mapped = nullptr;

SharedRunnerBlock* Map(int fd) {
  void* p = mmap(nullptr, sizeof(SharedRunnerBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<SharedRunnerBlock*>(p);
}

// A descriptor number in hexadecimal; -1 when the text is not one.
int ParseHandle(const char* text) {
  if (text == nullptr || *text == '\0') return -1;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 16);
  if (errno != 0 || *end != '\0' || v > 0x7FFFFFFF) return -1;
  return static_cast<int>(v);
}

}  // namespace

void SharedRunnerBlock_Init() {
  if (g_Mapped != nullptr) {
    // A restart inside this process keeps its block.
    g_pSharedRunnerBlock = g_Mapped;
    return;
  }
  SharedRunnerBlock_ResetToDefaults();
  if (const char* handle = std::getenv(kBlockVariable)) {
    const int fd = ParseHandle(handle);
    SharedRunnerBlock* block = fd >= 0 ? Map(fd) : nullptr;
    if (block == nullptr) {
      g_MainConsole->Output("Unable to map inherited SharedRunnerBlock (error %u)!\n",
                            static_cast<unsigned>(fd < 0 ? EBADF : errno));
      std::exit(1);
    }
    g_BlockFd = fd;
    g_Mapped = block;
    g_pSharedRunnerBlock = block;
    g_WindowStartup.firstStart = false;
    unsetenv(kBlockVariable);
    return;
  }
  // Not close-on-exec: a runner started with game_change inherits it.
  const int fd = memfd_create("SharedRunnerBlock", 0);
  if (fd < 0 || ftruncate(fd, sizeof(SharedRunnerBlock)) != 0) {
    g_MainConsole->Output(
        "Unable to create file mapping for SharedRunnerBlock (error %u), game_change() will be unavailable\n",
        static_cast<unsigned>(errno));
    if (fd >= 0) close(fd);
    return;
  }
  SharedRunnerBlock* block = Map(fd);
  if (block == nullptr) {
    g_MainConsole->Output("Unable to map SharedRunnerBlock (error %u), game_change() will be unavailable\n",
                          static_cast<unsigned>(errno));
    close(fd);
    return;
  }
  std::memcpy(block, &kSharedRunnerBlockDefaults, sizeof *block);
  g_BlockFd = fd;
  g_Mapped = block;
  g_pSharedRunnerBlock = block;
}

bool SharedRunnerBlock_IsShared() { return g_Mapped != nullptr; }

void SharedRunnerBlock_Publish() {
  if (g_Mapped == nullptr) return;
  char text[32];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(g_BlockFd));
  setenv(kBlockVariable, text, 1);
}

void SharedRunnerBlock_Unpublish() { unsetenv(kBlockVariable); }

void SharedRunnerBlock_Release() {
  if (g_Mapped != nullptr) munmap(g_Mapped, sizeof(SharedRunnerBlock));
  if (g_BlockFd >= 0) close(g_BlockFd);
  g_Mapped = nullptr;
  g_BlockFd = -1;
  SharedRunnerBlock_ResetToDefaults();
}
