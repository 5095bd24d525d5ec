/*
 * Catches fatal signals, prints the script call stack to standard output, writes a small text
 * report into the dump folder and ends the process with status 1. Whatever needs the heap, such as
 * creating the folder chain, is done at installation; the fault path works from fixed buffers and
 * direct system calls, because a crash may have left the heap or stdio in a broken state.
 * Installation keeps the previous handlers and alternate stack so that uninstalling can put them
 * back. A separate entry point reports failed run-time checks through ordinary stdio.
 */
#include "DU_Vodire/Win32/CrashHandler.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DU_Vodire/Files/Code/Code_StackTrace.h"
#include "DU_Vodire/Files/Code/Code_VM.h"
#include "DU_Vodire/Win32/CommandLine.h"


namespace {

// g_Previous is indexed in step with this list, so installing and uninstalling must walk it in the
// same way.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
constexpr size_t kPathSize = 4096;
constexpr int kMaxFrames = 512;  // a damaged frame list cannot keep the handler going

// Filled at installation, so the handler needs no settings object or string to find its folder.
char g_DumpFolder[kPathSize] = ".";
bool g_FullDump = false;
bool g_Installed = false;
struct sigaction g_Previous[kSignalCount];
// A stack overflow raises SIGSEGV with no room left on the thread's own stack, so the handler runs
// here. It has to hold the path buffer of CreateMiniDump, over 4 KB, and the 512-byte buffers of
// the writers.
alignas(16) char g_AltStack[128 * 1024];
stack_t g_PreviousAltStack;
// Set on the first fault and never cleared, since the process ends in the handler.
volatile sig_atomic_t g_InHandler = 0;

// A buffered writer over one file descriptor that never allocates.
struct FdWriter {
  int fd;
  size_t n = 0;
  char buf[512];
  explicit FdWriter(int f) : fd(f) {}
  // Text reaches the descriptor at the latest here, so a writer must go out of scope before its
  // descriptor is closed or _exit is called.
  ~FdWriter() { Flush(); }
  void Flush() {
    size_t off = 0;
    while (fd >= 0 && off < n) {
      const ssize_t w = write(fd, buf + off, n - off);
      // An interrupted write is repeated; any other failure drops the rest. The buffer is emptied
      // either way, so Put has room again after a flush.
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      off += static_cast<size_t>(w);
    }
    n = 0;
  }
  void Put(const char* s, size_t len) {
    for (size_t i = 0; i < len; ++i) {
      if (n == sizeof buf) Flush();
      buf[n++] = s[i];
    }
  }
  FdWriter& S(const char* s) {
    if (s == nullptr) s = "(null)";
    Put(s, strlen(s));
    return *this;
  }
  FdWriter& I(int64_t v) {
    char t[24];
    size_t k = sizeof t;
    const bool neg = v < 0;
    // Negating in unsigned arithmetic avoids overflow for INT64_MIN, whose magnitude
    // 9223372036854775808 does not fit int64_t.
    uint64_t u = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    do {
      t[--k] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0);
    if (neg) t[--k] = '-';
    Put(t + k, sizeof t - k);
    return *this;
  }
  // Writes hexadecimal digits from the right and pads with zeros up to minDigits, which must not
  // exceed the 16 bytes of t. H(11, 8) writes 0000000b.
  FdWriter& H(uint64_t v, int minDigits) {
    char t[16];
    int k = 16;
    do {
      t[--k] = "0123456789abcdef"[v & 15];
      v >>= 4;
    } while (v != 0 || 16 - k < minDigits);
    Put(t + k, static_cast<size_t>(16 - k));
    return *this;
  }
  FdWriter& Ptr(const void* p) {
    S("0x");
    return H(reinterpret_cast<uintptr_t>(p), 1);
  }
};

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// A version-4 UUID in its text form (36 characters and the terminator).
void NewUuidText(char out[37]) {
  unsigned char b[16] = {};
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  ssize_t got = 0;
  if (fd >= 0) {
    got = read(fd, b, sizeof b);
    close(fd);
  }
  // A short read counts as a failure too, and all 16 bytes are then made by the fallback.
  if (got != static_cast<ssize_t>(sizeof b)) {
    // No random source: the time and the process id still make a fresh name.
    struct timespec ts = {};
    clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t x = static_cast<uint64_t>(ts.tv_sec) * 1000000007ull ^ static_cast<uint64_t>(ts.tv_nsec) ^
                 (static_cast<uint64_t>(getpid()) << 32);
    for (unsigned char& c : b) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      c = static_cast<unsigned char>(x);
    }
  }
  // Sets the version and variant bits of the UUID and leaves the others as they are: 0xAB in byte
  // 6 becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  int k = 0;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out[k++] = '-';
    out[k++] = "0123456789abcdef"[b[i] >> 4];
    out[k++] = "0123456789abcdef"[b[i] & 15];
  }
  out[k] = '\0';
}

// Appends text to a fixed buffer, cutting at its end.
size_t Append(char* dst, size_t size, size_t at, const char* text) {
  while (at + 1 < size && *text != '\0') dst[at++] = *text++;
  // The loop stops one byte before the end, so the terminator fits: with size 5, "abcdef" is
  // stored as "abcd". The returned length lets calls be chained.
  if (at < size) dst[at] = '\0';
  return at;
}

void WriteFrames(FdWriter& out) {
  int count = 0;
  for (const StackTraceFrame* f = g_StackTraceHead; f != nullptr && count < kMaxFrames; f = f->previous, ++count) {
    out.S(f->name != nullptr ? f->name : "<unknown>");
    // A negative line number means that no line is printed for the frame.
    if (f->line >= 0) out.S(" (line ").I(f->line).S(")");
    out.S("\n");
  }
}

// Creates each level in turn by ending the string briefly at every slash: "/a/b/c" makes "/a",
// "/a/b" and "/a/b/c". Starting at index 1 avoids an empty path for a leading slash. Results are
// ignored, as existing levels fail as well.
void MakeFolders(const char* path) {
  std::string p(path);
  for (size_t i = 1; i < p.size(); ++i) {
    if (p[i] != '/') continue;
    p[i] = '\0';
    mkdir(p.c_str(), 0755);
    p[i] = '/';
  }
  mkdir(p.c_str(), 0755);
}

void Handler(int signal, siginfo_t* info, void*) {
  Crash_UnhandledFault(signal, info != nullptr ? info->si_code : 0, info != nullptr ? info->si_addr : nullptr);
}

}  // namespace

const char* Crash_DumpFolder() { return g_DumpFolder; }
bool Crash_Installed() { return g_Installed; }

// Null when no script is running; callers test for it before printing.
const char* Crash_FailingFunction() {
  const VMContext* run = g_VMCurrentContext;
  return run != nullptr ? run->name : nullptr;
}

// Returns false when the report file cannot be opened, and pathOut is then untouched. On success
// pathOut gets the path, cut to pathSize.
bool CreateMiniDump(int signal, int code, const void* address, char* pathOut, size_t pathSize) {
  char uuid[37];
  NewUuidText(uuid);
  FdWriter console(STDOUT_FILENO);
  console.S("CreateMiniDump called...\n").S("minidump - ").S(uuid).S("\n");
  // The 64 extra bytes hold what follows the longest folder: 4095 + 1 slash + 36 + 4 for ".dmp" +
  // 1 terminator = 4137, below 4160.
  char path[kPathSize + 64];
  size_t at = Append(path, sizeof path, 0, g_DumpFolder);
  const size_t folderLength = at;
  if (at == 0 || path[at - 1] != '/') at = Append(path, sizeof path, at, "/");
  at = Append(path, sizeof path, at, uuid);
  Append(path, sizeof path, at, ".dmp");
  if (folderLength > 0) mkdir(g_DumpFolder, 0755);  // errors ignored
  const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    console.S("CreateFile ").S(path).S(" failed. Error: ").I(errno).S(" \n");
    return false;
  }
  {
    // The inner block makes the writer flush before the descriptor is closed below.
    FdWriter report(fd);
    report.S("Crash report\n");
    report.S("signal: ").I(signal).S(" (").S(SignalName(signal)).S(")\n");
    report.S("code: ").I(code).S("\n");
    report.S("address: ").Ptr(address).S("\n");
    report.S("dump: ").S(g_FullDump ? "full" : "small").S("\n");
    report.S("process: ").I(getpid()).S("\n");
    const char* failing = Crash_FailingFunction();
    if (failing != nullptr) report.S("failing function: ").S(failing).S("\n");
    report.S("script call stack:\n");
    WriteFrames(report);
  }
  close(fd);
  console.S("Minidump created.\n").S("Minidump filepath is ").S(path).S(".\n");
  if (pathOut != nullptr && pathSize > 0) Append(pathOut, pathSize, 0, path);
  return true;
}

// Does not return. Each block ends its writer before the next step, which keeps the output in
// order and flushed before _exit, which runs no destructors.
void Crash_UnhandledFault(int signal, int code, const void* address) {
  // A second fault while reporting ends the process at once instead of starting another report.
  if (g_InHandler) _exit(1);
  g_InHandler = 1;
  {
    FdWriter out(STDOUT_FILENO);
    out.S("\n").S("Exception detected during headless!\n").S("KVL stack frame is!\n");
    WriteFrames(out);
    const char* failing = Crash_FailingFunction();
    if (failing != nullptr) out.S("Failing function is\n").S(failing).S("\n");
  }
  CreateMiniDump(signal, code, address, nullptr, 0);
  {
    // The script error of the fault cannot be raised from a signal handler; its
    // text is printed instead.
    FdWriter out(STDOUT_FILENO);
    out.S("Exception happened code=").H(static_cast<uint32_t>(signal), 8).S(" address=").Ptr(address).S("\n");
  }
  // _exit skips exit handlers and static destructors, which could fault again on damaged state.
  _exit(1);
}

// Unlike the fault path this uses stdio and exit, so exit handlers and static destructors run; it
// is not meant for a signal handler.
void Crash_RunTimeCheckFailed(int type, const char* file, int line, const char* module) {
  std::printf("Error type %d at %s line %d in %s", type, file != nullptr ? file : "", line,
              module != nullptr ? module : "");
  std::fflush(stdout);
  std::exit(1);
}

bool Crash_InstallWith(bool crashHandling, bool fullDump, const char* dumpFolder) {
  if (!crashHandling) return false;
  const char* folder = (dumpFolder != nullptr && dumpFolder[0] != '\0') ? dumpFolder : ".";
  std::snprintf(g_DumpFolder, sizeof g_DumpFolder, "%s", folder);
  // Normalise the folder separators once, here, not in the handler.
  for (char* p = g_DumpFolder; *p != '\0'; ++p)
    if (*p == '\\') *p = '/';
  MakeFolders(g_DumpFolder);
  g_FullDump = fullDump;
  // A repeated call changes only the folder and the dump kind. Registering again would store
  // Handler itself in g_Previous, and uninstalling would then restore it.
  if (g_Installed) return true;
  stack_t ss = {};
  ss.ss_sp = g_AltStack;
  ss.ss_size = sizeof g_AltStack;
  ss.ss_flags = 0;
  // Applies to the calling thread alone, so Crash_Uninstall has to run on this same thread to
  // restore its earlier stack.
  sigaltstack(&ss, &g_PreviousAltStack);
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction sa = {};
    sa.sa_sigaction = Handler;
    // SA_SIGINFO supplies the fault code and address, SA_ONSTACK selects the alternate stack, and
    // SA_RESETHAND returns the signal to its default action on entry. With the empty mask below, a
    // different signal can still interrupt the handler, where g_InHandler catches it.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    sigaction(kSignals[i], &sa, &g_Previous[i]);
  }
  g_Installed = true;
  return true;
}

// The folder of "-minidumpdir" goes before the save area. An empty one, as when the option ends
// the command line without a value, falls back to the save area, and a null or empty save area to
// the current folder.
bool Crash_Install(const CommandLineSettings& settings, const char* saveAreaFolder) {
  const char* folder = settings.minidumpDir.has_value() && !settings.minidumpDir->empty()
                           ? settings.minidumpDir->c_str()
                           : saveAreaFolder;
  return Crash_InstallWith(settings.crashHandling, settings.fullMinidump, folder);
}

// Does nothing unless installed, because g_Previous holds no saved handlers before that.
void Crash_Uninstall() {
  if (!g_Installed) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_Previous[i], nullptr);
  sigaltstack(&g_PreviousAltStack, nullptr);
  g_Installed = false;
}
