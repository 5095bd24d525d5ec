// The display_* and window_* built-ins: read the arguments, call the window and
// display functions, write the result as a number unless noted. Several names
// exist only as do-nothing built-ins.
#include "DU_Vodire/Files/Graphics/Graphics_WindowBuiltins.h"

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics/Graphics_Window.h"
#include "DU_Vodire/Files/Graphics/Graphics_WindowM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Win32/Clock.h"
#include "DU_Vodire/Win32/Window.h"

namespace {

// Connects the script names display_* and window_* to the functions that do the work. A call
// arrives at a small handler, which reads its arguments from argv with the ZRGet readers, passes
// them on, and leaves any result in the RValue it was given. Handlers that return a number go
// through Number, which releases the old content of the result before writing, so that a string or
// array held there is not leaked. Handlers keep no state; it lives in the window code,
// g_RunPacing, g_RunState and the clock. Nothing here is reachable from scripts until
// Function_Graphics_RegisterDisplayWindow has added the table.
void Number(RValue& result, double d) {
  RValue_Free(&result);
  RValue_FromReal(&result, d);
}

// Makes a handler that takes no arguments and returns one number. The expression is pasted into
// the body, so it is evaluated anew at each call, not once at start-up. The cast turns it into a
// double, which is why the yes/no getters built with this macro give 1 or 0 as numbers and not as
// booleans.
#define NUMBER_GETTER(fn, expr) \
  void fn(RValue& r, CInstance*, CInstance*, int, RValue*) { Number(r, static_cast<double>(expr)); }

// ---------------------------------------------------------------- display

NUMBER_GETTER(F_DisplayGetWidth, GR_Display_GetWidth())
NUMBER_GETTER(F_DisplayGetHeight, GR_Display_GetHeight())
NUMBER_GETTER(F_DisplayGetFrequency, GR_Display_GetFrequency())
NUMBER_GETTER(F_DisplayGetOrientation, 0)
NUMBER_GETTER(F_DisplayMouseGetX, GR_Display_GetMouseX())
NUMBER_GETTER(F_DisplayMouseGetY, GR_Display_GetMouseY())
NUMBER_GETTER(F_DisplayGetSleepMargin, Clock_GetSleepMargin())
NUMBER_GETTER(F_DisplayGetTimingMethod, g_RunPacing.timingMethod)

void F_DisplayMouseSet(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  // Desktop coordinates. GR_Display_SetMouse drops the move while the window has no focus, and the
  // script is not told.
  GR_Display_SetMouse(ZRGetInt32(argv, 0), ZRGetInt32(argv, 1));
}

// Registered with one argument; the vsync switch is read only when it was passed.
void F_DisplayReset(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  // Only the low 8 bits of the level are passed on: 4 stays 4, while 260 becomes 4 as well.
  GR_D3D_SetAALevel(static_cast<uint32_t>(ZRGetInt32(argv, 0)) & 0xFF);
  if (argc > 1) GR_D3D_SetVsync(ZRGetBool(argv, 1));
  // A countdown of 1 makes the next GR_D3D_DisplayResetStep do the reset, not this call, so the
  // script goes on with the old display for now. The level and the vsync switch are set first, so
  // both are in place when the reset runs.
  GR_D3D_RequestDisplayReset(1);
}

void F_DrawEnableDrawEvent(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  g_RunState.presentFlag = ZRGetBool(argv, 0);
}

// Shared by setters and getters that have no effect here but must still give a number. Its sibling
// F_Nothing leaves the result as the caller set it up.
void F_ReturnZero(RValue& r, CInstance*, CInstance*, int, RValue*) { Number(r, 0); }
void F_Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

void F_DisplaySetTimingMethod(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  const int32_t method = ZRGetInt32(argv, 0);
  // Methods outside 0 to 2 are ignored and the one in use stays, so display_get_timing_method
  // never reports a value that was refused here.
  if (method >= 0 && method <= 2) g_RunPacing.timingMethod = method;
}

void F_DisplaySetSleepMargin(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  Clock_SetSleepMargin(static_cast<uint32_t>(ZRGetInt32(argv, 0)));
}

// ---------------------------------------------------------------- window

NUMBER_GETTER(F_WindowGetVisible, 1)
NUMBER_GETTER(F_WindowGetFullscreen, GR_Window_GetFullscreen() ? 1 : 0)
NUMBER_GETTER(F_WindowGetShowBorder, GR_Window_GetShowBorder() ? 1 : 0)
NUMBER_GETTER(F_WindowGetCursor, GR_Window_GetCursor())
NUMBER_GETTER(F_WindowGetColour, GR_Window_GetColour())
NUMBER_GETTER(F_WindowGetBorderlessFullscreen, GR_Window_GetBorderlessFullscreen() ? 1 : 0)
NUMBER_GETTER(F_WindowGetX, GR_Window_GetX())
NUMBER_GETTER(F_WindowGetY, GR_Window_GetY())
NUMBER_GETTER(F_WindowGetWidth, GR_Window_GetWidth())
NUMBER_GETTER(F_WindowGetHeight, GR_Window_GetHeight())
NUMBER_GETTER(F_WindowMouseGetX, GR_Window_GetMouseX())
NUMBER_GETTER(F_WindowMouseGetY, GR_Window_GetMouseY())
NUMBER_GETTER(F_WindowMouseGetDeltaX, GR_Window_GetMouseDeltaX())
NUMBER_GETTER(F_WindowMouseGetDeltaY, GR_Window_GetMouseDeltaY())
NUMBER_GETTER(F_WindowViewsMouseGetX, GR_Window_ViewsMouseGetX(0))
NUMBER_GETTER(F_WindowViewsMouseGetY, GR_Window_ViewsMouseGetY(0))

void F_WindowSetFullscreen(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  // The mode changes later, at the display reset, but window_get_fullscreen reports the requested
  // mode and so answers with the new one straight away.
  GR_Window_SetFullscreen(ZRGetBool(argv, 0));
}
void F_WindowSetShowBorder(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  GR_Window_SetShowBorder(ZRGetBool(argv, 0));
}
void F_WindowSetCaption(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  GR_Window_SetCaption(ZRGetString(argv, 0), false);
}
void F_WindowGetCaption(RValue& r, CInstance*, CInstance*, int, RValue*) {
  const char* caption = GR_Window_GetCaption();
  RValue_Free(&r);
  // A null caption is returned as an empty string, so the script gets a string in both cases and
  // not a leftover value.
  RValue_SetStringCopy(&r, caption != nullptr ? caption : "");
}
void F_WindowSetCursor(RValue&, CInstance*, CInstance*, int, RValue* argv) { GR_Window_SetCursor(ZRGetInt32(argv, 0)); }
void F_WindowSetColour(RValue&, CInstance*, CInstance*, int, RValue* argv) { GR_Window_SetColour(ZRGetInt32(argv, 0)); }
void F_WindowEnableBorderlessFullscreen(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  GR_Window_SetBorderlessFullscreen(ZRGetBool(argv, 0));
}
void F_WindowSetMinWidth(RValue&, CInstance*, CInstance*, int, RValue* argv) { GR_Window_SetMinWidth(ZRGetInt32(argv, 0)); }
void F_WindowSetMaxWidth(RValue&, CInstance*, CInstance*, int, RValue* argv) { GR_Window_SetMaxWidth(ZRGetInt32(argv, 0)); }
void F_WindowSetMinHeight(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  GR_Window_SetMinHeight(ZRGetInt32(argv, 0));
}
void F_WindowSetMaxHeight(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  GR_Window_SetMaxHeight(ZRGetInt32(argv, 0));
}
void F_WindowSetPosition(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  GR_Window_SetPosition(ZRGetInt32(argv, 0), ZRGetInt32(argv, 1));
}
void F_WindowSetSize(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  // A width or height of 0 or less is dropped by GR_Window_SetSize without an error. A valid size
  // may reach the window at once, while the swap chain follows at the display reset.
  GR_Window_SetSize(ZRGetInt32(argv, 0), ZRGetInt32(argv, 1));
}
void F_WindowSetRectangle(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  GR_Window_SetRectangle(ZRGetInt32(argv, 0), ZRGetInt32(argv, 1), ZRGetInt32(argv, 2), ZRGetInt32(argv, 3));
}
void F_WindowCenter(RValue&, CInstance*, CInstance*, int, RValue*) { GR_Window_Center(); }
void F_WindowMinimise(RValue&, CInstance*, CInstance*, int, RValue*) { GR_Window_Minimise(); }
void F_WindowRestore(RValue&, CInstance*, CInstance*, int, RValue*) { GR_Window_Restore(); }

// Eight numbers a monitor: the rectangle's part on it, then the monitor.
void F_WindowGetVisibleRects(RValue& r, CInstance*, CInstance*, int, RValue* argv) {
  MonitorRecord* records = nullptr;
  // The four arguments are edges (left, top, right, bottom), not a position and a size: an area of
  // 640 x 480 at (100, 50) is asked for as 100, 50, 740, 530.
  const int32_t n = GR_Display_GetMonitorRects(ZRGetReal(argv, 0), ZRGetReal(argv, 1), ZRGetReal(argv, 2),
                                               ZRGetReal(argv, 3), &records);
  // One flat array with 8 items for each monitor record: two records give 16 items, and none gives
  // an empty array.
  RefCountedArray* array = Array_NewWithLength(n * 8);
  // The owner is set before the array is handed to the script, as for an array made by the code
  // now running.
  array->owner = g_CurrentArrayOwner;
  for (int32_t i = 0; i < n; ++i) {
    const MonitorRecord& m = records[i];
    // Scripts index these by position, so the order is part of the interface: the visible part's
    // left, top, right and bottom, then the same four edges of the whole monitor.
    const double values[8] = {m.visibleLeft, m.visibleTop, m.visibleRight, m.visibleBottom,
                              m.left,        m.top,        m.right,        m.bottom};
    for (int32_t k = 0; k < 8; ++k) {
      // The fifth value (k = 4, the monitor's left edge) of the second record (i = 1) lands in
      // item 1 * 8 + 4 = 12.
      RValue_FromReal(&array->items[i * 8 + k], values[k]);
      // RValue_FromReal is not relied on for the flags, so each item gets them cleared explicitly.
      array->items[i * 8 + k].flags = 0;
    }
  }
  // The array holds copies of the numbers, so the records can go before it is returned.
  MM_FREE(records);
  // The old result is released before its value is zeroed; the other way round, the reference it
  // held would be lost without being given up.
  RValue_Free(&r);
  r.v64 = 0;
  RValue_SetArray(&r, array);
}

void F_WindowMouseSet(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  GR_Window_SetMousePos(ZRGetInt32(argv, 0), ZRGetInt32(argv, 1));
}
void F_WindowMouseSetLocked(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  GR_Window_SetMouseLocked(ZRGetBool(argv, 0));
}
void F_WindowMouseGetLocked(RValue& r, CInstance*, CInstance*, int, RValue*) {
  RValue_Free(&r);
  // A real boolean, unlike the yes/no getters made with NUMBER_GETTER, which return 1 or 0 as
  // numbers.
  RValue_FromBool(&r, GR_Window_GetMouseLocked() ? 1 : 0);
}
void F_WindowViewMouseGetX(RValue& r, CInstance*, CInstance*, int, RValue* argv) {
  // The script chooses the view here, and its number is passed on unchecked for
  // GR_Window_ViewMouseGetX to deal with. The window_views_mouse getters take no argument and pass
  // 0 to a separate pair of functions.
  Number(r, GR_Window_ViewMouseGetX(ZRGetInt32(argv, 0)));
}
void F_WindowViewMouseGetY(RValue& r, CInstance*, CInstance*, int, RValue* argv) {
  Number(r, GR_Window_ViewMouseGetY(ZRGetInt32(argv, 0)));
}

// Script name, handler and argument count. The count has to cover the highest argv index the
// handler reads without looking at argc: window_set_rectangle reads argv[3] and is therefore
// entered with 4. Only F_DisplayReset looks further than its count, and it checks argc first. Both
// spellings of colour and minimise share one handler, so a change to it reaches both names.
// Setters entered with F_Nothing accept their arguments and drop them, and the matching getters
// return a fixed number.
const BuiltinFunction kEntries[] = {
    {"display_get_width", F_DisplayGetWidth, 0},
    {"display_get_height", F_DisplayGetHeight, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0},
    {"display_get_orientation", F_DisplayGetOrientation, 0},
    {"display_reset", F_DisplayReset, 1},
    {"display_mouse_get_x", F_DisplayMouseGetX, 0},
    {"display_mouse_get_y", F_DisplayMouseGetY, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2},
    {"draw_enable_drawevent", F_DrawEnableDrawEvent, 1},
    {"display_set_windows_alternate_sync", F_ReturnZero, 1},
    {"display_set_ui_visibility", F_ReturnZero, 1},
    {"display_set_timing_method", F_DisplaySetTimingMethod, 1},
    {"display_get_timing_method", F_DisplayGetTimingMethod, 0},
    {"display_set_sleep_margin", F_DisplaySetSleepMargin, 1},
    {"display_get_sleep_margin", F_DisplayGetSleepMargin, 0},
    {"window_set_visible", F_Nothing, 1},
    {"window_get_visible", F_WindowGetVisible, 0},
    {"window_set_fullscreen", F_WindowSetFullscreen, 1},
    {"window_get_fullscreen", F_WindowGetFullscreen, 0},
    {"window_set_showicons", F_Nothing, 1},
    {"window_get_showicons", F_ReturnZero, 0},
    {"window_set_stayontop", F_Nothing, 1},
    {"window_get_stayontop", F_ReturnZero, 0},
    {"window_set_sizeable", F_Nothing, 1},
    {"window_get_sizeable", F_ReturnZero, 0},
    {"window_set_showborder", F_WindowSetShowBorder, 1},
    {"window_get_showborder", F_WindowGetShowBorder, 0},
    {"window_set_caption", F_WindowSetCaption, 1},
    {"window_get_caption", F_WindowGetCaption, 0},
    {"window_set_cursor", F_WindowSetCursor, 1},
    {"window_get_cursor", F_WindowGetCursor, 0},
    {"window_set_color", F_WindowSetColour, 1},
    {"window_set_colour", F_WindowSetColour, 1},
    {"window_get_color", F_WindowGetColour, 0},
    {"window_get_colour", F_WindowGetColour, 0},
    {"window_enable_borderless_fullscreen", F_WindowEnableBorderlessFullscreen, 1},
    {"window_get_borderless_fullscreen", F_WindowGetBorderlessFullscreen, 0},
    {"window_set_min_width", F_WindowSetMinWidth, 1},
    {"window_set_max_width", F_WindowSetMaxWidth, 1},
    {"window_set_min_height", F_WindowSetMinHeight, 1},
    {"window_set_max_height", F_WindowSetMaxHeight, 1},
    {"window_set_position", F_WindowSetPosition, 2},
    {"window_set_size", F_WindowSetSize, 2},
    {"window_set_rectangle", F_WindowSetRectangle, 4},
    {"window_center", F_WindowCenter, 0},
    {"window_default", F_Nothing, 0},
    {"window_get_x", F_WindowGetX, 0},
    {"window_get_y", F_WindowGetY, 0},
    {"window_get_width", F_WindowGetWidth, 0},
    {"window_get_height", F_WindowGetHeight, 0},
    {"window_get_visible_rects", F_WindowGetVisibleRects, 4},
    {"window_minimise", F_WindowMinimise, 0},
    {"window_minimize", F_WindowMinimise, 0},
    {"window_restore", F_WindowRestore, 0},
    {"window_mouse_get_x", F_WindowMouseGetX, 0},
    {"window_mouse_get_y", F_WindowMouseGetY, 0},
    {"window_mouse_set", F_WindowMouseSet, 2},
    {"window_mouse_set_locked", F_WindowMouseSetLocked, 1},
    {"window_mouse_get_locked", F_WindowMouseGetLocked, 0},
    {"window_mouse_get_delta_x", F_WindowMouseGetDeltaX, 0},
    {"window_mouse_get_delta_y", F_WindowMouseGetDeltaY, 0},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1},
    {"window_view_mouse_set", F_Nothing, 3},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0},
    {"window_views_mouse_set", F_Nothing, 2},
};

}  // namespace

// Adds each row in table order. The table and its string literals last for the whole run, so the
// name pointers given to Function_Add stay valid after this returns. A new built-in needs only a
// handler and a row above.
void Function_Graphics_RegisterDisplayWindow() {
  for (const BuiltinFunction& e : kEntries) Function_Add(e.name, e.function, e.argumentCount, true);
}
