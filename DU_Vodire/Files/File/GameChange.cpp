// game_change's core: a child process with an argument vector, then the runner's end.
#include "DU_Vodire/Files/File/GameChange.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Win32/Window.h"

extern char** environ;

std::vector<std::string> GameChange_SplitParameters(const char* parameters) {
  std::vector<std::string> out;
  if (parameters == nullptr) return out;
  const char* p = parameters;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') break;
    std::string arg;
    bool quoted = false;
    while (*p != '\0' && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '\\') {
        size_t slashes = 0;
        while (*p == '\\') {
          ++slashes;
          ++p;
        }
        if (*p == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            arg.push_back('"');
            ++p;
          }
        } else {
          arg.append(slashes, '\\');
        }
        continue;
      }
      if (*p == '"') {
        quoted = !quoted;
        ++p;
        continue;
      }
      arg.push_back(*p++);
    }
    out.push_back(std::move(arg));
  }
  return out;
}

void GameChange_FillSharedBlock() {
  SharedRunnerBlock* b = g_pSharedRunnerBlock;
  wnd::Driver& w = wnd::Get();
  if (b == nullptr || w.Window() == 0) return;
  int32_t width = 0, height = 0;
  if (w.GetClientSize(&width, &height)) {
    b->clientWidth = width;
    b->clientHeight = height;
  }
  const wnd::Point origin = w.ClientOrigin();
  b->windowX = origin.x;
  b->windowY = origin.y;
  const wnd::Rect outer = w.GetWindowRect();
  b->outerWidth = outer.Width();
  b->outerHeight = outer.Height();
  b->savedWindowedWidth = g_DisplayState.savedWindowedWidth;
  b->savedWindowedHeight = g_DisplayState.savedWindowedHeight;
  // The style is the block's own record, which the window layer keeps: it also
  // holds a border change asked for while in fullscreen, which the window takes
  // on only when it leaves fullscreen. The window layer keeps no placement record
  // of its own: the block carries the record's length, and the position and size
  // above place the new window.
  const uint32_t placementLength = sizeof b->savedPlacement;
  std::memcpy(b->savedPlacement, &placementLength, sizeof placementLength);
}

bool GameChange_Start(const char* program, const char* parameters, const char* folder, pid_t* child) {
  std::string path = program != nullptr ? program : "";
  if (path.empty()) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    path.assign(self, static_cast<size_t>(n));
  }
  std::vector<std::string> args = GameChange_SplitParameters(parameters);
  args.insert(args.begin(), path);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (folder != nullptr && folder[0] != '\0') posix_spawn_file_actions_addchdir_np(&actions, folder);
  pid_t pid = 0;
  // The new runner takes over this one's shared runner block.
  SharedRunnerBlock_Publish();
  const int error = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  SharedRunnerBlock_Unpublish();
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    errno = error;
    return false;
  }
  if (child != nullptr) *child = pid;
  return true;
}

void Game_Change(const char* program, const char* parameters, const char* workingDirectory) {
  char cwd[PATH_MAX];
  std::string folder = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
  folder += workingDirectory != nullptr ? workingDirectory : "";  // no separator is inserted
  if (g_MainConsole != nullptr) g_MainConsole->Output("Setting workingdir to %s\n", folder.c_str());
  GameChange_FillSharedBlock();
  pid_t child = 0;
  if (!GameChange_Start(program, parameters, folder.c_str(), &child)) {
    if (g_MainConsole != nullptr) g_MainConsole->Output("CreateProcess() failed with error code: 0x%x\n", errno);
    return;
  }
  // Fullscreen here is always a desktop-sized borderless window, so there is no
  // exclusive mode to warn about or leave before the hand-over; and the new runner
  // inherits the shared block's descriptor when it is spawned, so this one need
  // not wait for it to take the block over before it ends.
  const RunServices& s = g_RunServices;
  if (s.audioQuit != nullptr) s.audioQuit();
  if (s.graphicsShutdown != nullptr) s.graphicsShutdown();
  if (s.freeBuffers != nullptr) s.freeBuffers();
  GC_ReleaseGlobals();
  if (s.releaseGlobalObjects != nullptr) s.releaseGlobalObjects();  // the data structures
  GC_CollectAll();
  GC_Reset();
  std::exit(0);
}
