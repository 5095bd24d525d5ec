// The in-game debug overlay: tool windows drawn over the game with Dear ImGui,
// through our own platform back end (the runner's input state) and renderer back
// end (the runner's vertex batch).
//
// The renderer's frame start calls DebugOverlay_Init (the overlay's frame begin)
// and its frame end calls DebugOverlay_DrawMenu before presenting. Nothing shows
// until bit 30 of the window mask is set ("-debug", show_debug_overlay,
// show_debug_log, a script view...). Dear ImGui and its font atlas are made the
// first time the overlay shows, so a game that never shows it pays nothing.
//
// While the shown overlay wants the keyboard (a text field has the focus) or the
// mouse (it hovers an overlay window), the game's keyboard or mouse events are
// withheld.
//
// Main thread only, except the log sink (any thread, under its mutex).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The window bits of the window mask (g_DebugOverlay.windowFlags) and the
// collapsed mask (g_DebugOverlay.minimisedFlags).
constexpr uint32_t kOverlayShown = 1u << 30;
constexpr uint32_t kWindowFps = 2, kWindowLog = 4, kWindowAudio = 16, kWindowTextureGroups = 128,
                   kWindowViews = 256, kWindowMemory = 512, kWindowTexture = 1024, kWindowFlexPanel = 4096;

// Frame steps.
void DebugOverlay_Init();
void DebugOverlay_DrawMenu();
// Draws a frame's Dear ImGui draw data into the frame target (DrawMenu's last
// step; tests call it to compare its pixels).
struct ImDrawData;
void DebugOverlay_RenderDrawData(ImDrawData* data);
// A big window list that comes back unchanged is drawn from a target of its own
// (one quad) instead of its triangles; on by default, off draws every list.
extern bool g_DebugOverlayCacheLists;
int32_t DebugOverlay_CachedDraws();  // lists drawn from their targets in the last frame
// Start-up of the program: the overlay takes the masks the command line chose.
void DebugOverlay_Start(uint32_t windowMask, uint32_t collapsedMask);
// Program end: Dear ImGui's context goes.
void DebugOverlay_Shutdown();
bool DebugOverlay_Ready();  // Dear ImGui is set up
// Dear ImGui's settings file (window places and sizes), "imgui.ini" in the working
// folder; null keeps none (tests).
extern const char* g_DebugOverlayIniFile;

// Frame-timing markers: colour with alpha in the top byte and red in the low byte.
void DebugOverlay_PushTimingMarker(uint32_t colour, const char* label);
void DebugOverlay_PopTimingMarker();
struct TimingMarker {
  uint64_t start, end;
  uint32_t colour;
  const char* label;
};
int32_t DebugOverlay_MarkerCount();
const TimingMarker* DebugOverlay_Markers();
float DebugOverlay_LastFrameRate();
uint32_t DebugOverlay_FrameCount();
int32_t DebugOverlay_FrameBatches();  // vertex-batch submissions of the last frame
int32_t DebugOverlay_FrameTextureSwaps();  // texture binds of the last frame

// Input.
bool DebugOverlay_WantsKeyboard();
bool DebugOverlay_WantsMouse();
void DebugOverlay_AddInputChar(uint32_t code);
// The overlay's keys: Dear ImGui's named keys, numbered as places in its key
// state array from 256 up (the library of this version names only the keys its
// own text editing reads, and finds those through its key map).
enum OverlayKey : int {
  kKeyNone = -1,
  kKeyTab = 256, kKeyLeftArrow, kKeyRightArrow, kKeyUpArrow, kKeyDownArrow, kKeyPageUp, kKeyPageDown, kKeyHome,
  kKeyEnd, kKeyInsert, kKeyDelete, kKeyBackspace, kKeySpace, kKeyEnter, kKeyEscape, kKeyPause, kKeyPrintScreen,
  kKeyLeftCtrl, kKeyLeftShift, kKeyLeftAlt, kKeyLeftSuper, kKeyRightCtrl, kKeyRightShift, kKeyRightAlt,
  kKeyRightSuper,
  kKey0, kKey9 = kKey0 + 9,
  kKeyA, kKeyZ = kKeyA + 25,
  kKeyF1, kKeyF12 = kKeyF1 + 11,
  kKeyApostrophe, kKeyComma, kKeyMinus, kKeyPeriod, kKeySlash, kKeySemicolon, kKeyEqual, kKeyLeftBracket,
  kKeyBackslash, kKeyRightBracket, kKeyGraveAccent,
  kKeyKeypad0, kKeyKeypad9 = kKeyKeypad0 + 9,
  kKeyKeypadDecimal, kKeyKeypadDivide, kKeyKeypadMultiply, kKeyKeypadSubtract, kKeyKeypadAdd,
  kKeyLast = kKeyKeypadAdd,
};
// Maps a (Windows) virtual-key code to the overlay key of the same meaning
// (kKeyNone for codes below 8, above 222 and not listed).
int DebugOverlay_MapVirtualKey(int32_t vk);

// The display starts (the renderer's initialisation): the frame budget, the open
// markers emptied, the bitmap text's texture made once and the line height set.
void DebugOverlay_DisplayInit();
float DebugOverlay_FrameBudget();  // microseconds the FPS window's strip spans

// Screen-space drawing over the window with the bitmap text's texture bound:
// states pushed, culling, depth test, lighting and fog off, blending on, an
// orthographic projection of the window; End2D undoes it.
void DebugOverlay_Begin2D();
void DebugOverlay_End2D();

// Fonts: the file's glyphs of a set, merged into the atlas at a later frame.
void DebugOverlay_QueueFontGlyphs(std::string data, int32_t pixelSize, int32_t glyphSet);
// The file data of the requests not applied yet, oldest first.
std::vector<std::string> DebugOverlay_QueuedGlyphData();

// The log window's text (everything the runner console wrote once the sink was
// installed), at most g_DebugLogLimit characters of whole lines.
extern int32_t g_DebugLogLimit;
void DebugOverlay_LogSink(const char* text);
std::string DebugOverlay_LogText();
void DebugOverlay_ClearLog();

// The console of the log window: splits a line into words (double quotes keep
// spaces) and runs it: a built-in function or script with the words as
// arguments, or a built-in variable's value. Output goes to the runner console.
int32_t Console_SplitWords(char* line, char*** words);
void Console_Execute(int32_t count, char** words, bool silent);
// The completion candidates of a word, sorted.
void Console_Candidates(const char* word, std::vector<const char*>* out);

// The built-ins of the overlay (ref_create, the dbg_ family and the overlay
// input queries) replace their stand-ins in the built-in table.
void DebugOverlay_RegisterBuiltins();
