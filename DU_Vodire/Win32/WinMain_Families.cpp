#include "DU_Vodire/Win32/WinMain_Families.h"

#include <string>

#include "DU_Vodire/Files/Background/Background_Main.h"
#include "DU_Vodire/Files/Buffer/Buffer_Async.h"
#include "DU_Vodire/Files/Buffer/Buffer_Functions.h"
#include "DU_Vodire/Files/Code/Code_CCode.h"
#include "DU_Vodire/Files/Code/Code_Json.h"
#include "DU_Vodire/Files/Code/Code_With.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/File/Csv.h"
#include "DU_Vodire/Files/File/FileFunctions.h"
#include "DU_Vodire/Files/File/FileHandles.h"
#include "DU_Vodire/Files/File/FileHelpers.h"
#include "DU_Vodire/Files/File/GameChange.h"
#include "DU_Vodire/Files/File/JobManager.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/File/Zip_Functions.h"
#include "DU_Vodire/Files/Font/Font_Main.h"
#include "DU_Vodire/Files/Room/Room_Main.h"
#include "DU_Vodire/Files/Path/Path.h"
#include "DU_Vodire/Files/Motion/MotionGrid.h"
#include "DU_Vodire/Files/Function/Function_Debug.h"
#include "DU_Vodire/Files/Graphics/Graphics_Text.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Register.h"
#include "DU_Vodire/Files/Function/Function_DS.h"
#include "DU_Vodire/Files/Function/Function_External.h"
#include "DU_Vodire/Files/Function/Function_Graphics.h"
#include "DU_Vodire/Files/Function/Function_Gif.h"
#include "DU_Vodire/Files/Function/Function_Json.h"
#include "DU_Vodire/Files/Function/Function_Layer.h"
#include "DU_Vodire/Files/Function/Function_Input.h"
#include "DU_Vodire/Files/Function/Function_InputGamepad.h"
#include "DU_Vodire/Files/Function/Function_Json.h"
#include "DU_Vodire/Files/Function/Function_Misc.h"
#include "DU_Vodire/Files/Function/Function_Particle.h"
#include "DU_Vodire/Files/Function/Function_Physics.h"
#include "DU_Vodire/Files/Physics/PhysicsFixture_Class.h"
#include "DU_Vodire/Files/Physics/PhysicsWorld_Class.h"
#include "DU_Vodire/Files/Particle/Particle_Draw.h"
#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Function/Function_Sequence.h"
#include "DU_Vodire/Files/Sequence/Playback/SequencePlayback.h"
#include "DU_Vodire/Files/Sequence/Sequence_Load.h"
#include "DU_Vodire/Files/Function/Function_Type.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Support.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Window.h"
#include "DU_Vodire/Files/Function/Function_Flex.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics/Graphics_Video.h"
#include "DU_Vodire/Files/Function/Function_Video.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureGroups.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Runner/GameDataTextures.h"
#include "DU_Vodire/Files/Graphics/Graphics_VertexBuiltins.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_MatrixBuiltins.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/ShaderM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexFormatM.h"
#include "DU_Vodire/Files/IO/IO_Gamepad.h"
#include "DU_Vodire/Files/IO/IO_Gesture.h"
#include "DU_Vodire/Files/IO/IO_InputEvents.h"
#include "DU_Vodire/Files/IO/IO_InputMain.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameDataLoad.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Shader/EffectsManager.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Files/Extension/Extension.h"
#include "DU_Vodire/Files/Function/Function_Platform.h"
#include "DU_Vodire/Files/Function/Function_Sound.h"
#include "DU_Vodire/Files/Sound/Audio_Interface.h"
#include "DU_Vodire/Files/Function/Function_Platform_HighScore.h"
#include "DU_Vodire/Files/Function/Function_System.h"
#include "DU_Vodire/Files/Function/Function_Platform_Splash.h"
#include "DU_Vodire/Files/Runner/GameData.h"
#include "DU_Vodire/Files/Function/Function_Path.h"
#include "DU_Vodire/Files/Function/Function_Resource.h"
#include "DU_Vodire/Files/Function/Function_Tags.h"
#include "DU_Vodire/Files/Function/Function_TimeSource.h"
#include "DU_Vodire/Files/TimeLine/TimeLine.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_RoomDraw.h"
#include "DU_Vodire/Files/Graphics/Graphics_WindowM.h"
#include "DU_Vodire/Win32/Window.h"
#include "DU_Vodire/Files/Option/GameOptions.h"
#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/wallpaper/Wallpaper.h"
#include "DU_Vodire/Files/Networking/Http.h"
#include "DU_Vodire/Files/Networking/zrSocket.h"
#include "DU_Vodire/multiplayer/rollback_session.h"
#include "DU_Vodire/Files/Debug/Debug_NetworkInterface.h"
#include "DU_Vodire/Files/DebugOverlay/DebugOverlay.h"
#include "DU_Vodire/Files/DebugOverlay/DebugViews.h"

const WinMainFamily kWinMainFamilies[] = {
    {"Specials", "@@NewKVLObject@@"},  // the struct specials (registered by the runner itself)
    {"Game", "game_end"},          // run control (registered by the runner itself)
    {"Math", "string_length"},     // also array_length, typeof, ...
    {"File", "file_text_open_read"},
    {"File", "load_csv"},
    {"Resource", "sprite_exists"},  // the resource family
    {"3D", "matrix_get"},
    {"Graphics", "draw_rectangle"},  // the draw-state and primitive built-ins so far
    {"Misc", "date_current_datetime"},
    {"Time", "time_source_create"},
    {"DS", "ds_map_create"},
    {"Buffers", "buffer_create"},
    {"Interaction", "show_message"},    // dialogs, messages, high scores
    {"Interaction", "keyboard_check"},  // keyboard, mouse, virtual keys, recording, then gestures
    {"Gamepad", "gamepad_is_supported"},
    {"Sound", "audio_listener_position"},
    {"Physics", "physics_world_create"},
    {"Zerrin", "url_open"},  // the platform family, then the Windows 8 and UWP stubs
    {"Zerrin", "layer_get_id"},  // the layer family
    {"Zerrin", "wallpaper_set_config"},
};
const int32_t kWinMainFamilyCount = static_cast<int32_t>(sizeof kWinMainFamilies / sizeof kWinMainFamilies[0]);

void WinMain_RegisterFamilies() {
  g_VerboseConsole->Output("Math..\n");
  Function_Math_Init();
  // ds_set_precision is registered once, by the data structures ("DS.."), which
  // own it; the comparison's own registration of the same built-in is not used.
  g_VerboseConsole->Output("File..\n");
  File_RegisterFunctions();
  Json_RegisterFunctions();
  Zip_RegisterFunctions();
  Csv_RegisterFunctions();  // load_csv
  Http_RegisterFunctions();  // the http_ built-ins, the last of the file built-ins
  g_VerboseConsole->Output("Resource..\n");
  Resource_InitFunctions();  // assets, sprites, fonts, rooms, objects, paths, time lines, tags, effects
  g_VerboseConsole->Output("3D..\n");
  D3D_RegisterFunctions();
  g_VerboseConsole->Output("Graphics..\n");
  Function_Graphics_Register();  // the graphics family, in its order
  Sprite_RegisterBuiltins();  // the sprite queries and settings, the sprite-culling switch
  VertexFormat_RegisterFunctions();
  Shader_RegisterFunctions();
  VertexBuffer_RegisterFunctions();
  Camera_RegisterFunctions();
  Shader_RegisterTextureFunctions();
  g_VerboseConsole->Output("Misc..\n");
  Function_Misc_Init();
  System_RegisterMiscFunctions();  // the clipboard
  g_VerboseConsole->Output("Time..\n");
  Time_InitFunctions();
  g_VerboseConsole->Output("DS..\n");
  DS_RegisterFunctions();
  g_VerboseConsole->Output("Buffers..\n");
  Buffer_RegisterFunctions();
  g_VerboseConsole->Output("Interaction..\n");
  Interaction_RegisterFunctions();
  g_VerboseConsole->Output("HighScore..\n");
  HighScore_Reset();
  HighScore_Load();
  Input_RegisterFunctions();
  Gesture_RegisterFunctions();
  g_VerboseConsole->Output("Gamepad..\n");
  Gamepad_RegisterFunctions();  // then the controller mappings
  g_VerboseConsole->Output("Sound..\n");
  Sound_RegisterFunctions();
  g_VerboseConsole->Output("Physics..\n");
  Physics_RegisterFunctions();
  g_VerboseConsole->Output("Zerrin..\n");
  Platform_RegisterFunctions();
  Win8_RegisterFunctions();
  Layer_RegisterFunctions();
  SequenceLayer_RegisterFunctions();  // the sequence elements of layers
  Particle_RegisterFunctions();  // the particle family
  Wallpaper_RegisterFunctions();
  Network_RegisterFunctions();  // sockets, servers and their events
  Rollback_RegisterFunctions();  // rollback sessions, inputs and players
  // The debug overlay's built-ins take the places of their stand-ins.
  DebugOverlay_RegisterBuiltins();
}

namespace {

std::string FolderOf(const char* path) {
  const std::string p = path != nullptr ? path : "";
  const size_t sep = p.find_last_of('/');
  return sep == std::string::npos ? std::string() : p.substr(0, sep + 1);
}

std::string g_SaveArea;

void FilesSetGame(const char* gameFile, const char* gameName, bool wallpaper) {
  const std::string folder = FolderOf(gameFile);
  if (!folder.empty()) {
    LoadSave_SetBundleDirectory(folder.c_str());
    LoadSave_SetWorkingDirectory(folder.c_str());
  }
  LoadSave_SetGameName(gameName);
  LoadSave_SetSandbox(false, wallpaper);
  g_SaveArea = LoadSave_GetSaveDirectory();
}

void FilesShutdown() {
  HighScore_Save();
  Gif_FreeAll();
  Flex_FreeAll();
  Buffer_AsyncReset();  // the open group and the jobs of its lists
  External_FreeAll();
  Directory_RemoveTemp();
  JobManager::Stop();
  Zip_FreeAll();  // unpacks and saves whose jobs the stopped job manager never ran
}

int64_t RunMainThreadJobs(int64_t budget) {
  JobManager* jobs = JobManager::Get();
  return jobs != nullptr ? jobs->RunMainThreadJobs(budget) : budget;
}

}  // namespace

void WinMain_InstallFamilies() {
  RunServices& s = g_RunServices;
  // The game options the layers above the instances take from the options chunk.
  g_GameOptionsApplyProgram = [](const GameOptions& o) {
    if (o.hasWindowColour) GR_Window_SetColour(static_cast<int32_t>(o.windowColour));
    Audio_SetErrorsFatal(o.audioErrorsFatal);
    if (o.hasDrawColour) {
      g_DrawState.colour = o.drawColour;
      g_DrawState_DefaultColour = o.drawColour;
    }
    if (o.hasSleepMargin && !g_CommandLine.sleepMarginFromCommandLine && o.sleepMargin >= 0)
      Clock_SetSleepMargin(static_cast<uint32_t>(o.sleepMargin));
  };
  s.registerBuiltins = WinMain_RegisterFamilies;
  // The rollback variables take the places of their stand-ins.
  g_pRollbackRegisterVariables = Rollback_RegisterVariables;
  // Texture pages, page entries, embedded images and texture groups: read into
  // chunks that live for the run, made into pages once the device exists.
  static GameDataTextureChunks s_textureChunks;
  Image_InstallDecoders();
  GR_Texture_InstallPrimitiveResolver();
  GR_Texture_RegisterChunkReaders(g_GameData, &s_textureChunks);
  s.texturesGameStart = [] {
    s_textureChunks.Clear();
    TextureLoadManager_Start();
  };
  s.texturesUpdate = [] {
    if (g_TextureLoadManager != nullptr) g_TextureLoadManager->Update();
  };
  s.texturesGameEnd = [] {
    Video_Shutdown();  // the video's sound and buffers, and its frame surface
    Video_FreeFrameState();
    Font_Shutdown();  // fonts free their own pages first
    GR_Text_FreeDefaultFont();
    Async_FreeAll();
    Sprite_DeleteAll();  // sprites free their own pages and let go of their nine-slice settings
    GR_Surface_FreeAllTextures();  // surfaces hold pages of the table freed next
    // The draw pass forgets the sizes this game drew at (its application
    // surface's above all): the next game's first surface takes its own.
    RoomDraw_Reset();
    g_ApplicationStartWidth = g_ApplicationStartHeight = -1;  // the next game's start-up sets its own
    Particle_FreeTextures();
    GR_Texture_FreeAll();
    TextureGroup_FreeAll();
    Background_FreeAll();
    s_textureChunks.Clear();
  };
  s.texturesStop = TextureLoadManager_Stop;
  s.videoUpdate = Video_Update;
  // Backgrounds and tile sets: the BGND chunk, and their textures once the pages exist.
  Background_InstallReader();
  // Filter and effect definitions: the FEDS reader.
  EffectsManager_InstallReader();
  s.tilesetInitTextures = Tileset_InitTextures;
  // Sprites: the SPRT reader, and the sprite and mask hooks of the instance and collision code.
  Sprite_InstallReader();
  s.spriteInitTextures = [] {
    Sprite_InitTextures();
    // The particle shapes: the game data's images where it names them, else our own.
    Particle_FindShapeImages();
    Particle_InitTextures();
  };
  // Particles: the PSEM and PSYS readers.
  Particle_InstallReaders(g_GameData);
  // Animation curves and sequences: the ACRV and SEQN readers.
  Sequence_InstallReaders(g_GameData);
  // Sequence playback: elements start with their room, the step's sequence phases.
  Sequence_InstallPlayback();
  s.filesInit = Directory_CreateTemp;
  s.jobsStart = [] { JobManager::Start(); };
  s.filesSetGame = FilesSetGame;
  s.saveAreaFolder = [] { return g_SaveArea.c_str(); };
  s.runMainThreadJobs = RunMainThreadJobs;
  s.closeFiles = File_CloseAllBinary;
  s.freeBuffers = Buffer_FreeAll;
  Physics_InitErrorHandler();
  s.releaseGlobalObjects = [] {
    PhysicsFixture_DeleteAll();
    Particle_Shutdown();
    ParticleSystemAsset_FreeAll();
    DS_FreeAll();
    Sequence_ReleaseAll();
    Method_ForgetGlobals();
  };
  s.filesShutdown = FilesShutdown;
  s.gameChange = Game_Change;
  // The remote debugger link: closed unless "-debugger <port>" opens it. The
  // overlay takes the window masks that the command line and options chose.
  s.debugStart = [] {
    DebugOverlay_Start(g_CommandLine.debugOverlayMask, g_CommandLine.debugOverlaySavedMask);
    g_DebugMouseInRoom = [](int32_t* x, int32_t* y) { GR_Window_ToRoomPos(*x, *y, x, y); };
    g_DebugBringToFront = [] {
      if (!GR_Window_GetFullscreen()) Window_BringToFront();
    };
    if (g_CommandLine.debuggerPort <= 0 || !Debug_StartServer(static_cast<uint16_t>(g_CommandLine.debuggerPort))) return;
    if (g_CommandLine.debuggerPingAddress)
      Debug_SetPingTarget(g_CommandLine.debuggerPingAddress->c_str(), static_cast<uint16_t>(g_CommandLine.debuggerPingPort));
  };
  s.debugWaitForDebugger = [] {
    if (g_CommandLine.debuggerWait) Debug_WaitForDebugger();
  };
  // The overlay's frame opens with the renderer's and is drawn before the present.
  static void (*s_startFrame)() = s.startFrame;
  static void (*s_endFrame)(bool) = s.endFrame;
  static void (*s_graphicsShutdown)() = s.graphicsShutdown;
  static bool (*s_graphicsInit)(int32_t, int32_t, const char**) = s.graphicsInit;
  if (s_graphicsInit != nullptr)
    s.graphicsInit = [](int32_t width, int32_t height, const char** error) {
      if (!s_graphicsInit(width, height, error)) return false;
      DebugOverlay_DisplayInit();
      return true;
    };
  s.startFrame = [] {
    if (s_startFrame != nullptr) s_startFrame();
    DebugOverlay_Init();
  };
  s.endFrame = [](bool present) {
    DebugOverlay_DrawMenu();
    if (s_endFrame != nullptr) s_endFrame(present);
  };
  // A game's end (and so a restart) also takes the text state back to the built-in
  // font and the left and top alignments.
  static void (*s_graphicsGameEnd)() = s.graphicsGameEnd;
  s.graphicsGameEnd = [] {
    if (s_graphicsGameEnd != nullptr) s_graphicsGameEnd();
    GR_Text_SetFont(-1);
    GR_Text_SetHAlign(0);
    GR_Text_SetVAlign(0);
  };
  s.graphicsShutdown = [] {
    DebugOverlay_Shutdown();
    if (s_graphicsShutdown != nullptr) s_graphicsShutdown();
  };
  s.timingMarker = [](int32_t marker) {
    static constexpr struct {
      uint32_t colour;
      const char* label;
    } kMarkers[] = {{0xFF804040u, "TimingWait"}, {0xFFFF0000u, "Garbage Collector"}, {0xFF00FF00u, "IO&Zerrin"},
                    {0xFF0000FFu, "Update"}, {0xFF00FFFFu, "Draw"}};
    if (marker < 0 || marker > 4)
      DebugOverlay_PopTimingMarker();
    else
      DebugOverlay_PushTimingMarker(kMarkers[marker].colour, kMarkers[marker].label);
  };
  // Keyboard and mouse events of the game wait while the shown overlay uses them.
  s.ioDispatchKeyboard = [] {
    if (!DebugOverlay_WantsKeyboard()) IO_DispatchKeyboardEvents();
  };
  s.ioDispatchMouse = [] {
    if (!DebugOverlay_WantsMouse()) IO_DispatchMouseEvents();
  };
  g_IOCharHook = DebugOverlay_AddInputChar;
  s.debugUpdate = Debug_NetworkUpdate;
  s.ioInit = IO_Init;
  s.ioUpdate = IO_Update;
  s.ioClear = IO_Clear;
  s.ioShutdown = [] {
    IO_Shutdown();
    Gesture_Shutdown();
  };
  // Shaders: the SHDR chunk is read with the game data (the device exists by then).
  Shader_InstallReader(g_GameData);
  // Fonts: the FONT chunk fills the font table.
  Font_InstallReader();
  s.ioDispatchJoystick = IO_DispatchJoystickEvents;
  s.ioGameRestart = Gamepad_PostDiscoveredEvents;
  s.roomUpdateLayers = Room_UpdateCurrentLayerElements;
  IO_InstallGestureInstances();
  // Audio: the sound chunks are read with the game data; "-noaudio" switches every
  // audio call off for the run.
  Audio_InstallReaders(g_GameData, [] { return !g_CommandLine.audio; });
  s.audioInit = [] {
    g_AudioDisabled = !g_CommandLine.audio;
    Audio_Init();
  };
  s.audioTick = Audio_Tick;
  s.audioStopAll = [] { Audio_SoundStopAll(true); };
  s.audioQuit = Audio_Quit;
  s.audioSubTick = Audio_SubTick;
  // debug_event "ResourceCounts" reads the tables of the libraries above the core library.
  ResourceCountSources& counts = g_ResourceCountSources;
  counts.mpGrids = MPGrid_CountLive;
  counts.buffers = Buffer_CountInUse;
  counts.audioEmitters = Audio_EngineGetNumEmitters;
  counts.particleSystems = ParticleSystem_CountLive;
  counts.particleTypes = ParticleType_CountLive;
  counts.surfaces = GR_Surface_Count;
  counts.particleEmitters = [] {
    int32_t n = 0;
    for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
      const ParticleSystem* system = ParticleSystem_Get(i);
      if (system == nullptr) continue;
      for (int32_t e = 0; e < system->emitterCount; ++e) n += system->emitters[e] != nullptr && system->emitters[e]->created;
    }
    return n;
  };
  counts.timeSources = TimeSource_Count;
  counts.sprites = Sprite_CountLoaded;
  counts.paths = Path_CountExisting;
  counts.fonts = Font_CountLoaded;
  counts.rooms = Room_LiveCount;
  counts.timelines = TimeLine_CountExisting;
  s.lockFrame = [] {
    if (g_pBufferMutex != nullptr) Mutex::Lock(g_pBufferMutex);
  };
  s.unlockFrame = [] {
    if (g_pBufferMutex != nullptr) Mutex::Unlock(g_pBufferMutex);
  };
  s.audioPostStatus = Audio_PostSystemStatus;
  s.extensionsInitialize = Extension_Initialize;
  s.extensionsFinalize = Extension_Finalize;
  s.registerLateBuiltins = System_RegisterLateFunctions;
  s.wallpaperStart = Wallpaper_CreateNetwork;
  s.wallpaperProcess = Wallpaper_Process;
  s.wallpaperCovered = Window_WallpaperCovered;
  s.networkUpdate = Network_Update;
  s.networkShutdown = Network_Shutdown;
  s.splashShow = [] { return Splash_Show(g_GameData.Header().splashMode); };
  s.splashDraw = [](int32_t frame) { Splash_Draw(frame, g_GameData.Header().splashMode); };
  g_pDsResetAsyncLoad = [] { g_BuiltinEventState.asyncLoad = -1; };
  g_pWallpaperRegisterVariables = Wallpaper_RegisterVariables;
  g_pJsonFromValue = Json_FromValue;
  g_pAppSurfaceSize = [](int32_t* width, int32_t* height) {
    if (g_ApplicationSurface < 0 || !GR_Surface_Exists(g_ApplicationSurface)) return false;
    *width = GR_Surface_GetWidth(g_ApplicationSurface);
    *height = GR_Surface_GetHeight(g_ApplicationSurface);
    return true;
  };
  g_pAppSurfaceRect = GR_Window_GetAppSurfaceRect;  // a struct's members in JSON take the JSON built-ins' tags
  // Extensions: the EXTN records are read and bound during the game data's pre-pass.
  g_GameData.Hooks().bindExtensions = [] {
    // The libraries sit in the game's folder, and the pre-pass binds them before
    // the game's identity sets up the file areas: the bundle area is the data
    // file's folder from here on.
    const std::string folder = FolderOf(g_RunnerGameFiles.gamePath.c_str());
    if (!folder.empty()) LoadSave_SetBundleDirectory(folder.c_str());
    g_ExtensionCallsSkipped = g_CommandLine.skipExtensionCalls;
    Extension_Load(g_GameData.Extensions());
    Extension_BindNative();
  };
}
