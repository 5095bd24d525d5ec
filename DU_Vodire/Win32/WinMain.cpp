#include "DU_Vodire/Win32/WinMain.h"
#include "DU_Vodire/Files/Debug/Profiler.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "DU_Vodire/Files/Code/Code_BytecodeLoad.h"
#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Code/Code_Struct.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Runner/GameDataLoad.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/GC.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectGC.h"
#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/Files/Option/WorldReaders.h"
#include "DU_Vodire/Files/Sequence/Sequence_Load.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/Win32/CrashHandler.h"
#include "DU_Vodire/Win32/FatalError.h"
#include "DU_Vodire/Win32/Thread.h"
#include "DU_Vodire/Win32/Window.h"

namespace {

bool g_WindowDriverStarted = false;

void StartupFailText(const char* format, const char* detail) {
  char text[4200];
  std::snprintf(text, sizeof text, format, detail != nullptr ? detail : "");
  Startup_Fail(text);
}

const char* SaveAreaFolder() {
  return g_RunServices.saveAreaFolder != nullptr ? g_RunServices.saveAreaFolder() : "";
}

// The collector's per-frame step (automatic generation), unless the collector is off.
void CollectorFrameStep() {
  if (GC_IsEnabled() && !g_CommandLine.gcDisabled) GC_Collect(-1);
}

// Where a script error happened: the room, and the event being dispatched with its object.
void FillErrorReportContext(ErrorReportContext* context) {
  if (g_RunState.hasCurrentRoom) context->roomName = Room_GetName(g_RunState.currentRoom);
  const RunCurrentEvent& event = g_RunCurrentEvent;
  if (!event.active) return;
  context->eventType = event.type;
  context->eventNumber = event.number;
  if (event.type >= 0) {
    context->eventName = Event_GetName(event.type, event.number);
    context->objectName = Object_GetName(event.objectIndex);
  }
}

// The registration pass of the built-in families, in their fixed order (the order
// gives the built-in indices). The specials come first; families that are not in
// this program are left out.
void RegisterBuiltinFamilies() {
  Function_Clear();
  Function_AddSpecials();
  g_VerboseConsole->Output("Game..\n");
  Run_RegisterGameBuiltins();
  if (g_RunServices.registerBuiltins != nullptr) g_RunServices.registerBuiltins();
  g_VerboseConsole->Output("Fini\n");
}

}  // namespace

void Startup_Fail(const char* text) {
  g_ReleaseConsole->Output("%s", text);
  g_RunnerStartup.startupFailed = true;
}

// ---------------------------------------------------------------- WinMain

int WinMain_Run(int argc, char** argv, const RunnerProgram& program) {
  RunnerStartupState& s = g_RunnerStartup;
  s = RunnerStartupState();
  g_RunExitCode = 0;
  ScriptLink_SetProvider(program.linkTable);
  if (program.installServices != nullptr) program.installServices();
  s.programPath = Startup_ProgramPath();
  s.programFolder = Startup_FolderOf(s.programPath);
  s.commandLine = CommandLine_Join(argc, argv);
  if (!s.programFolder.empty()) Startup_UnpackAtPaths(s.programFolder);

  do {
    s.restart = false;
    s.startupFailed = false;
    const std::string beside = Startup_FindGameBesideProgram(s.programFolder);
    if (!beside.empty()) g_CommandLine.gameFile = beside;
    CommandLine_Parse(s.commandLine.c_str());
    // Crash reports go to the save area once it is known (start-up installs again then).
    Crash_Install(g_CommandLine, SaveAreaFolder());
    if (g_CommandLine.gameFile) g_CommandLine.gameFile = Startup_AbsolutePath(*g_CommandLine.gameFile);
    if (!Runner_Init()) return 0;
    Timer_SetSchedulerResolution(TimerCaps().minPeriod);
    Game_Start();
    if (!s.startupFailed) {
      Run_MainLoop();
      Profiler::FinalDump();
      if (!g_RunState.running) Run_EndGame();
    }
    g_ObjectGC.gameRunning = false;
    Runner_EndSession();
    Runner_Shutdown();
    // The destroyed window's last messages (its WM_QUIT among them) belong to this pass.
    Window_PumpMessages();
    g_Window.quitRequested = false;
    Runner_PrepareRestart();
    Runner_FreeRunState();
  } while (s.restart);

  Timer_ReleaseSchedulerResolution();
  if (s.startupFailed) return 1;
  return g_RunExitCode;
}

// ---------------------------------------------------------------- start-up steps

bool Runner_Init() {
  Clock_Init();
  // Platform start-up: the size-class pools and the shared runner block.
  MemoryManager::EnableBuckets();
  SharedRunnerBlock_Init();
  // The run's temporary folder.
  if (g_RunServices.filesInit != nullptr) g_RunServices.filesInit();
  Runner_InitRunState();
  // The built-in variables, registered in their fixed order.
  BuiltinVars_Install();
  Variable_InitBuiltins();
  PendingLayerMoves_Clear();
  // Precise sleeps pump the main thread's messages; the wallpaper's frame timer runs a pass.
  Clock_SetMessagePump(ProcessMessages);
  g_WindowRunMainLoopStep = Run_MainLoopStep;
  // The mouse hook feeds a covered wallpaper nothing.
  g_WindowWallpaperOccluded = [] { return g_RunPacing.wallpaperOccluded; };
  g_pScriptGameEndRequested = [] { return g_RunState.roomCode == kRoomCodeEnd; };
  g_pRunCollectorStep = CollectorFrameStep;
  if (g_CommandLine.gcDisabled) {
    GC_Enable(false);
    GC_SetHeadless(true);
  }
  ProcessMessages();
  return true;
}

void Runner_InitRunState() {
  RunState& r = g_RunState;
  const int32_t roomCode = r.roomCode;  // kept across passes
  r = RunState();
  r.roomCode = roomCode;
  g_RunPacing = RunPacing();
  BuiltinVars_InitRunState();
}

namespace {

// The rooms as the linker checks the placed instances' creation code against
// them: names and the code indices the instances refer to.
std::vector<ScriptLinkRoom> LinkerRooms() {
  std::vector<ScriptLinkRoom> rooms;
  for (int32_t i = 0; i < Room_Count(); ++i) {
    const CRoom* room = Room_Find(i);
    if (room == nullptr) continue;
    ScriptLinkRoom r;
    r.name = Room_GetName(i);
    if (const RoomInstanceTable* t = room->m_instanceTable)
      for (int32_t k = 0; k < t->count; ++k)
        if (const CCode* code = Code_GetByIndex(t->records[k].creationCode)) r.instanceCodes.push_back(code->m_index);
    rooms.push_back(std::move(r));
  }
  return rooms;
}

bool LoadTheGame() {
  std::string linkError;
  bool linked = false;
  GameDataHooks& hooks = g_GameData.Hooks();
  hooks.beforeChunks = [&] {
    Script_Init();
    linked = ScriptLink_Load(&linkError);
    if (linked) ScriptLink_BindVariablesBeforeChunks();
    Object_InstallReader(g_GameData);
    Room_InstallReader();
    WorldData_InstallReaders(g_GameData, g_CommandLine.wallpaper);
  };
  hooks.afterChunks = [&] {
    if (!linked) return;
    Script_Load(g_GameData);
    if (!FUNC_Load(g_GameData, &linkError) || !ScriptLink_BindAfterChunks(&linkError) ||
        !ScriptLink_BindInstanceCreationCode(LinkerRooms(), &linkError))
      linked = false;
    // A program without compiled scripts runs the game's bytecode.
    if (linked && g_CompiledScriptCount == 0 && !Bytecode_LinkGame(g_GameData, &linkError)) linked = false;
  };
  const bool loaded = LoadGameData();
  hooks.beforeChunks = nullptr;
  hooks.afterChunks = nullptr;
  if (loaded && !linked) g_MainConsole->Output("%s", linkError.c_str());
  return loaded && linked;
}

// The start-up splash: five frames of the image (the splash sleeps between
// them), then the image is let go.
void ShowSplash() {
  const RunServices& s = g_RunServices;
  if (g_CommandLine.headless || s.splashShow == nullptr || s.splashDraw == nullptr || !s.splashShow()) return;
  for (int32_t frame = 0; frame < 5; ++frame) {
    if (s.startFrame != nullptr) s.startFrame();
    s.splashDraw(frame);
    if (s.endFrame != nullptr) s.endFrame(true);
    ProcessMessages();
  }
  s.splashDraw(-1);
}

}  // namespace

void Game_Start() {
  Thread_MarkMainThread(true);
  g_VerboseConsole->Output("Create Error Form\n");
  FatalError_Install();
  g_pErrorReportContext = FillErrorReportContext;  // the script errors' report head
  if (g_RunServices.jobsStart != nullptr) g_RunServices.jobsStart();
  g_VerboseConsole->Output(
      "\n***************************************\n*     Zerrin Games Runner v%d.%d(%d)[r%d]    *\n"
      "***************************************\t \n",
      2024, 11, 0, 227);

  // The game file, /options.ini and the debug symbols. A start without a game
  // file, or with one that cannot be read, ends with its reason on the console
  // rather than in a file chooser or a message box: either would hold a start
  // from a script or a terminal (and its exit code) until someone answers it.
  if (!g_CommandLine.gameFile) {
    StartupFailText("No game to run: there is no data.win beside the program%s and no -game option was given\n",
                    g_RunnerStartup.programFolder.empty() ? "" : (" (" + g_RunnerStartup.programFolder + ")").c_str());
    return;
  }
  RunnerLoadServices services;
  services.showMessage = [](const std::string& text) { g_ReleaseConsole->Output("%s\n", text.c_str()); };
  const RunnerLoadResult load = RunnerLoadGame(g_GameData, g_CommandLine, g_RunnerOptions, g_RunnerGameFiles, services);
  if (!load.ok) {
    g_RunnerStartup.startupFailed = true;
    return;
  }
  Variable_InitWorkingDirectory(g_RunnerGameFiles.gamePath.c_str());
  // The sleep margin of the command line or /options.ini, never above a requested timer period.
  uint32_t margin = static_cast<uint32_t>(g_CommandLine.sleepMargin);
  if (g_RunnerStartup.schedulerPeriod > 0) {
    g_RunnerStartup.savedSleepMargin = margin;
    margin = std::min(margin, static_cast<uint32_t>(g_RunnerStartup.schedulerPeriod));
  }
  Clock_SetSleepMargin(margin);

  g_VerboseConsole->Output("Get Resolution\n");
  g_GameData.Hooks().initBuiltins = RegisterBuiltinFamilies;
  const bool prepass = GameData_PrePass();
  g_GameData.Hooks().initBuiltins = nullptr;
  if (!prepass) {
    g_MainConsole->Output("Failed to load the game\n");
    g_RunnerStartup.startupFailed = true;
    return;
  }
  const GameDataHeader& header = g_GameData.Header();
  // The game's identity: the built-in variables, the save area named after the
  // project, and the crash reports' folder in it.
  g_BuiltinGameInfo.headerFlags = static_cast<uint32_t>(header.debuggerMessagesOff) |
                                  (static_cast<uint32_t>(header.version) << 8);
  g_BuiltinGameInfo.gameId = static_cast<double>(header.gameId);
  g_BuiltinGameInfo.displayName = header.displayName;
  g_BuiltinGameInfo.projectName = header.projectName;
  if (g_RunServices.filesSetGame != nullptr)
    g_RunServices.filesSetGame(g_RunnerGameFiles.gamePath.c_str(), header.projectName, g_CommandLine.wallpaper);
  Crash_Install(g_CommandLine, SaveAreaFolder());

  g_VerboseConsole->Output("Create Window\n");
  if (!g_WindowDriverStarted) {
    Window_InitDriver(g_CommandLine.headless);
    g_WindowDriverStarted = true;
  }
  g_WindowStartup.headerOptions = header.optionFlags;
  if (g_CommandLine.forceWindowed) g_WindowStartup.headerOptions &= ~kHeaderFullscreen;
  if (header.projectName != nullptr && header.projectName[0] != '\0') g_WindowStartup.caption = header.projectName;
  g_WindowStartup.extraSdlWindowFlags = g_RunServices.windowFlags != nullptr ? g_RunServices.windowFlags() : 0;
  if (!g_RunnerStartup.programFolder.empty()) g_WindowStartup.iconFile = g_RunnerStartup.programFolder + "icon.bmp";
  const int32_t width = header.windowWidth > 0 ? static_cast<int32_t>(header.windowWidth) : 640;
  const int32_t height = header.windowHeight > 0 ? static_cast<int32_t>(header.windowHeight) : 480;
  Window_Create(width, height);

  g_VerboseConsole->Output("Init Graphics\n");
  g_VerboseConsole->Output("GR_D3D_Init()\n");
  if (g_Window.mainWindow == 0) {
    Startup_Fail("Unable to start graphics: the window could not be created\n");
    return;
  }
  if (g_RunServices.graphicsInit != nullptr) {
    const char* error = nullptr;
    if (!g_RunServices.graphicsInit(width, height, &error)) {
      StartupFailText("Unable to start graphics: %s\n", error != nullptr ? error : "no device could be made");
      return;
    }
  }
  g_VerboseConsole->Output("Tileset_InitTextures()\n");
  if (g_RunServices.tilesetInitTextures != nullptr) g_RunServices.tilesetInitTextures();
  g_VerboseConsole->Output("Sprite_InitTextures()\n");
  if (g_RunServices.spriteInitTextures != nullptr) g_RunServices.spriteInitTextures();

  g_VerboseConsole->Output("IO Init\n");
  if (g_RunServices.ioInit != nullptr) g_RunServices.ioInit();
  g_VerboseConsole->Output("Process Messages\n");
  ProcessMessages();
  g_VerboseConsole->Output("Splash!\n");
  ShowSplash();
  g_VerboseConsole->Output("Start Frame\n");
  if (g_RunServices.startFrame != nullptr) g_RunServices.startFrame();
  g_VerboseConsole->Output("Part Create Textures\n");
  g_VerboseConsole->Output("Debug Init Remote Interface\n");
  if (g_RunServices.debugStart != nullptr) g_RunServices.debugStart();
  g_VerboseConsole->Output("VM Init\n");
  VM_Init();
  if (g_RunServices.registerLateBuiltins != nullptr) g_RunServices.registerLateBuiltins();
  if (g_CommandLine.wallpaper) {
    g_VerboseConsole->Output("Wallpaper Network\n");
    if (g_RunServices.wallpaperStart != nullptr) g_RunServices.wallpaperStart();
  }
  g_VerboseConsole->Output("Create Load Form\n");
  g_VerboseConsole->Output("Do The Work\n");
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  try {
    // What the game data load makes lives in the oldest generation.
    GC_SetAllocGeneration(4);
    if (g_RunServices.texturesGameStart != nullptr) g_RunServices.texturesGameStart();
    if (!LoadTheGame()) {
      GC_SetAllocGeneration(0);
      g_MainConsole->Output("Failed to load the game\n");
      g_RunnerStartup.startupFailed = true;
      return;
    }
    g_ReleaseConsole->Output("Variable_Global_Init()\n");
    Variable_Global_Init();
    GC_Init();
    if (g_GlobalStruct == nullptr) {
      Object_CreateGlobals(g_VariableGlobalCount > 0 ? g_VariableGlobalCount : 0);
      GC_RememberGlobalStruct(g_GlobalStruct);
    }
    // From here on the incremental sweeps hand what they find dead to the
    // collector's thread, which frees it while the next frames run.
    GC_StartThread();
    GC_SetAllocGeneration(0);
    g_ObjectGC.gameRunning = true;
    g_ReleaseConsole->Output("PrepareGame()\n");
    if (!PrepareGame()) {
      g_RunnerStartup.startupFailed = true;
      return;
    }
    g_ReleaseConsole->Output("Run_Start\n");
    // "-profiledump <file> <seconds>" switches the profiler on from the start.
    // A game data file whose header turns the debugger's messages off has no
    // profiler for a debugger; "-profiledump" asks for one all the same.
    if (g_GameData.Header().debuggerMessagesOff == 0 || g_CommandLine.profileDumpFile)
      Profiler::Init(g_CommandLine.profileDumpFile ? g_CommandLine.profileDumpFile->c_str() : nullptr,
                     g_CommandLine.profileDumpFrames,
                     g_RunServices.saveAreaFolder != nullptr ? g_RunServices.saveAreaFolder() : nullptr,
                     g_RunnerGameFiles.gamePath.c_str());
    if (g_RunServices.debugWaitForDebugger != nullptr) g_RunServices.debugWaitForDebugger();
    Run_Start();
    if (g_RunServices.audioPostStatus != nullptr) g_RunServices.audioPostStatus();
    // No skeleton errors are left to report here: a skeleton that cannot be read
    // refuses the game data with its reason when the sprites are read, before the
    // game runs with a sprite that has lost its skeleton.
  } catch (const ZRKVLException& e) {
    Exception_Unhandled(e);
  }
}

bool PrepareGame() {
  g_ReleaseConsole->Output("Audio_Init()\n");
  if (g_RunServices.audioInit != nullptr) g_RunServices.audioInit();
  g_ReleaseConsole->Output("Game_Prepare()\n");
  Game_Prepare(g_GameData.Header().hasGameSpeed ? g_GameData.Header().gameSpeed : 60.0f);
  g_ReleaseConsole->Output("Script_Prepare() \n");
  if (!Script_Prepare(g_GameData.GlobalScripts())) {
    Startup_Fail("Failed to compile the scripts.\n");
    return false;
  }
  g_ReleaseConsole->Output("TimeLine_Prepare() \n");
  g_ReleaseConsole->Output("Object_Prepare() \n");
  if (!Object_Prepare()) {
    Startup_Fail("Failed to compile the actions in the objects.\n");
    return false;
  }
  g_ReleaseConsole->Output("Room_Prepare() \n");
  if (!Room_Prepare()) {
    Startup_Fail("Failed to prepare the rooms.\n");
    return false;
  }
  // The sequences' event functions and moments become methods, now that the
  // scripts are; binding them cannot fail (a name without a script binds nothing).
  Sequence_PrepareAll();
  World_SetGameEndCodes(g_GameData.GameEndScripts());
  g_ReleaseConsole->Output("Finished PrepareGame() \n");
  return true;
}

// ---------------------------------------------------------------- shutdown

void Runner_EndSession() {
  if (g_RunServices.ioShutdown != nullptr) g_RunServices.ioShutdown();
}

void Runner_Shutdown() {
  Profiler::Free();
  if (g_RunServices.networkShutdown != nullptr) g_RunServices.networkShutdown();
  Function_Clear();
  World_FreeAll();
  Room_FreeAll();
  if (g_RunServices.closeFiles != nullptr) g_RunServices.closeFiles();
  Script_Free();
  ScriptLink_Free();
  if (g_RunServices.audioQuit != nullptr) g_RunServices.audioQuit();
  if (g_RunServices.texturesGameEnd != nullptr) g_RunServices.texturesGameEnd();
  if (g_RunServices.graphicsShutdown != nullptr) g_RunServices.graphicsShutdown();
  if (g_Window.mainWindow != 0) {
    Window_Destroy(g_Window.mainWindow);
    g_Window.mainWindow = 0;
  }
  // The temporary folder and the job manager's workers go before the buffers and
  // the globals: a worker still unpacking or building an archive holds buffers and
  // a zip object, and the work it leaves unfinished lets go of both.
  if (g_RunServices.filesShutdown != nullptr) g_RunServices.filesShutdown();
  if (g_RunServices.freeBuffers != nullptr) g_RunServices.freeBuffers();
  // The collector lets go of the run's globals and frees what the run made; the
  // core library and the data structures forget theirs.
  GC_ReleaseGlobals();
  if (g_RunServices.releaseGlobalObjects != nullptr) g_RunServices.releaseGlobalObjects();
  GC_CollectAll();
  GC_Reset();
  // Nothing is left for the collector's thread: it is stopped before the
  // process tears down what it reads (a restart starts it again).
  GC_StopThread();
  if (g_RunServices.texturesStop != nullptr) g_RunServices.texturesStop();
}

void Runner_PrepareRestart() {
  if (!g_CommandLine.exitGame) return;
  char text[4096];
  std::snprintf(text, sizeof text, "-game \"%s\"", g_CommandLine.exitGame->c_str());
  g_RunnerStartup.commandLine = text;
  g_CommandLine.exitGame.reset();
  g_RunnerStartup.restart = true;
  FatalError_ResetForRestart();
  // The new game starts in its first room, whatever ended the one before.
  g_RunState.roomCode = kRoomCodeNone;
}

void Runner_FreeRunState() {
  ObjectPools_Flush();
  g_CommandLine.gameFile.reset();
  // The identity of the game and its folders are taken again from the next game.
  g_BuiltinGameInfo = BuiltinGameInfo();
  BuiltinVars_ResetFolders();
  Bytecode_UnlinkGame();
  g_GameData.Clear();
  g_RunnerGameFiles = RunnerGameFiles();
}

// ---------------------------------------------------------------- timer resolution

void Timer_SetSchedulerResolution(int32_t period, const TimerCaps& caps) {
  RunnerStartupState& s = g_RunnerStartup;
  Timer_ReleaseSchedulerResolution();
  if (period <= 0) return;
  if (period > caps.maxPeriod) period = caps.maxPeriod;
  if (period < caps.minPeriod) period = caps.minPeriod;
  s.schedulerPeriod = period;
  g_MainConsole->Output("Setting scheduler resolution to %d\n", period);
  s.savedSleepMargin = Clock_GetSleepMargin();
  if (static_cast<uint32_t>(period) < Clock_GetSleepMargin()) Clock_SetSleepMargin(static_cast<uint32_t>(period));
}

void Timer_ReleaseSchedulerResolution() {
  RunnerStartupState& s = g_RunnerStartup;
  if (s.schedulerPeriod <= 0) return;
  g_MainConsole->Output("Unsetting previous scheduler resolution of %d\n", s.schedulerPeriod);
  s.schedulerPeriod = 0;
  Clock_SetSleepMargin(s.savedSleepMargin);
}

uint32_t Timer_GetSchedulerPeriod() {
  const int32_t period = g_RunnerStartup.schedulerPeriod;
  return period > 0 ? static_cast<uint32_t>(period) : 0xFFFFFFFFu;
}
