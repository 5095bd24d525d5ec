// Fatal errors: a script error either becomes a script exception (which the
// runner's catch points hand to the unhandled-exception handler), or is shown
// as a fatal error: the report naming where it happened, the error dialog with
// Abort, Ignore, Copy and Clear, the log line "ERROR!!! :: %s" on the release
// console, and on abort the end of the game after the frame.
//
// FatalError_Install connects this to the script runtime's error path
// (g_pErrorShowOrThrow and g_pErrorReport of Code_Error.h).
#pragma once

#include <cstdint>
#include <string>

#include "DU_Vodire/Platform/RValue.h"

// The error form: the report the dialog shows and whether Ignore is offered.
struct ErrorForm {
  std::string text;
  bool allowIgnore = true;
  bool created = false;
};
extern ErrorForm g_ErrorForm;

// Error flags: an error occurred (read by the error variable), and aborting
// (once set, later errors are neither shown nor logged; a restart clears it).
extern bool g_ErrorOccurred;
extern bool g_ErrorAborting;
// The last fatal report (a string value; undefined before the first one).
extern RValue g_LastErrorText;
const char* FatalError_LastText();

// The room code of ending after an error.
constexpr int32_t ROOM_CODE_ERROR_END = -400;

// Results of the error dialog.
constexpr int32_t ERROR_FORM_IGNORE = 0;
constexpr int32_t ERROR_FORM_ABORT = 1;
// Control ids of the dialog's buttons (also the message-box button ids).
constexpr int32_t ERROR_FORM_ID_ABORT = 3;
constexpr int32_t ERROR_FORM_ID_IGNORE = 4;
constexpr int32_t ERROR_FORM_ID_COPY = 1063;
constexpr int32_t ERROR_FORM_ID_CLEAR = 1064;

// The pause before the dialog, in milliseconds (100; tests set 0).
extern int32_t g_ErrorFormPauseMs;

// Error_ShowOrThrow (message, abort flag, show flag).
void Error_ShowOrThrow(const char* message, bool abort, bool show);
// The fatal path alone (the runtime's Error_Report goes here once installed).
void FatalError_Report(const char* report, bool abort);
// Error_ShowDialog (report, allow ignore): true when Abort was chosen.
bool Error_ShowDialog(const char* text, bool allowIgnore);
// The attached debugger's hold of an error (g_pErrorDebuggerHold, Code_Error.h):
// Error_ShowDialog hands it the report instead of showing the dialog.
// The text as the dialog shows it: a row of 43 underscores between line breaks,
// then the lines, each ending in "\r\n", tabs as 7 spaces.
std::string ErrorForm_FormatText(const char* text);
// Shows the dialog and returns ERROR_FORM_ABORT or ERROR_FORM_IGNORE.
int32_t ErrorForm_Show();
// "Create Error Form" of the start-up.
void ErrorForm_Create();

// The names of events and keys in reports.
const char* Event_GetName(int32_t type, int32_t number);
const char* Key_GetName(int32_t code);

// Posts WM_QUIT to the window.
void Runner_PostQuit();

// Connects the fatal path to the script runtime's error routines.
void FatalError_Install();
// The in-process restart clears the aborting state.
void FatalError_ResetForRestart();
