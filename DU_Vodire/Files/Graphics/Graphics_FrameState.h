// The process-wide drawing state of the frame: the application surface switches,
// the draw and window sizes, the view being drawn, the GUI transform and the
// cursor. The room draw fills it as its pass goes; the drawing built-ins and the
// built-in variables read it. It lives with the views and the window mapping so
// that readers below the room draw do not depend on the pass.
//
// Main thread only.
#pragma once

#include <cstdint>

struct CInstance;

struct RoomCullRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// The process-wide drawing state of the pass.
struct RoomDrawState {
  bool useAppSurface = true;        // application_surface_enable
  bool appSurfaceInUse = true;      // the use flag as the current pass took it
  bool drawAppSurface = true;       // application_surface_draw_enable
  int32_t drawWidth = -1, drawHeight = -1;
  int32_t rememberedWidth = -1, rememberedHeight = -1;
  bool resizePending = false;
  int32_t resizeWidth = 0, resizeHeight = 0;
  bool creatingAppSurface = false;
  int32_t windowWidth = 640, windowHeight = 480;
  uint32_t windowColour = 0x000000;  // window_set_colour
  float portScaleX = 1.0f, portScaleY = 1.0f;
  int32_t currentView = 0;           // view_current
  bool viewDrawsToSurface = false;
  // How deep the surface target stack is with the pass's own targets (the
  // application surface, a view's surface) bound: a deeper stack means a script
  // set a surface of its own (GR_Surface_ScriptTargetSet). 0 outside the pass.
  int32_t passTargetDepth = 0;
  RoomCullRect cull;
  bool guiPass = false;
  int32_t guiWidth = -1, guiHeight = -1;
  bool guiMaximise = false;
  float guiScaleX = 1.0f, guiScaleY = 1.0f;
  float guiOffsetX = 2147483648.0f, guiOffsetY = 2147483648.0f;
  bool keepAspect = false;
  int32_t cursorSprite = -1;
  int32_t cursorImage = 0;
  // The GUI pass's viewport, projection, view and cull rectangle set again
  // (GR_GUI_RestoreProjection): the target stack calls it as it returns to the
  // window during the GUI pass. Set by the pass, which lives above the stack.
  void (*restoreGUIView)() = nullptr;
  // The GUI size or maximise settings changed while the GUI pass runs
  // (display_set_gui_size, display_set_gui_maximise): the pass takes them and
  // builds its view again at once.
  void (*guiSettingsChanged)() = nullptr;
};
extern RoomDrawState g_RoomDraw;
