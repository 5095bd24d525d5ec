/*
 * Turns a script error into either a script exception or a fatal report, and supplies the event
 * and key names used in reports. FatalError_Install puts these routines into the script runtime's
 * hooks, so it has to run before errors can arrive here. Error_ShowOrThrow composes the report and
 * then throws it or passes it to FatalError_Report, which may show the dialog, stores and logs the
 * text, and on abort sets the room code and posts the quit message. The dialog functions share
 * g_ErrorForm, and g_ErrorAborting silences later reports until a restart clears it.
 */
#include "DU_Vodire/Win32/FatalError.h"

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_StackTrace.h"
#include "DU_Vodire/Files/Code/Code_VM.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Option/GameOptions.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_MainLoop.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/Win32/Window.h"
#include "drivers/window/window.h"

ErrorForm g_ErrorForm;
bool g_ErrorOccurred = false;
bool g_ErrorAborting = false;
// Starts as undefined, which is how FatalError_LastText can tell that nothing has been reported
// yet.
RValue g_LastErrorText = {{0}, 0, VALUE_UNDEFINED};
int32_t g_ErrorFormPauseMs = 100;

namespace {

bool Headless() { return g_CommandLine.headless; }
bool ShowErrors() { return g_CommandLine.showErrors; }

// Through the display, so that the runner block and the display reset know the
// window is no longer full screen.
void LeaveFullscreen() { Window_GetDisplay().SetFullscreen(false); }

// The action number from the digits that end a compiled event's name.
int32_t TrailingNumber(const char* name) {
  // Walks back from the end over the digits, then reads them forwards: for a name ending in "_12",
  // i stops at the '1' and v becomes 1, then 12.
  const size_t n = std::strlen(name);
  size_t i = n;
  while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]))) --i;
  // A name that does not end in a digit gives action number 0.
  if (i == n) return 0;
  int64_t v = 0;
  // The bound keeps the result inside int32_t: the largest v that still gets another digit is
  // 99999999, which can grow to 999999999 at most. Further digits are dropped.
  for (size_t k = i; k < n && v < 100000000; ++k) v = v * 10 + (name[k] - '0');
  return static_cast<int32_t>(v);
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

// Never returns null: a value that is not a string, or a string without text, reads as "".
const char* FatalError_LastText() {
  if (RValue_Kind(g_LastErrorText) != VALUE_STRING) return "";
  const char* t = RValue_StringText(&g_LastErrorText);
  return t != nullptr ? t : "";
}

// ---------------------------------------------------------------- the error path

void Error_ShowOrThrow(const char* message, bool abort, bool show) {
  if (message == nullptr) message = "";
  ErrorReportContext context;
  Error_FillReportContext(&context);
  // Only compiled object events carry an action number in their name. The 10 is the length of the
  // prefix "kvl_Object", so whatever follows it is not compared.
  if (context.hasRun && context.runHasCode && context.runName != nullptr &&
      std::strncmp(context.runName, "kvl_Object", 10) == 0)
    context.actionNumber = TrailingNumber(context.runName);
  const std::string report = Error_ComposeReport(context, message);
  // An exception needs both a caller that did not ask for the error to be shown and throwing to be
  // enabled; otherwise the error goes down the fatal path.
  if (!show && g_ErrorThrowEnabled) {
    int32_t count = 0;
    char** frames = StackTrace_CollectTexts(&count);
    // The script named in the exception is the context's script if there is one, then the
    // non-empty name of the current run, and last the innermost entry of the stack trace.
    const char* script = context.scriptName != nullptr ? context.scriptName
                         : context.hasRun && context.runName != nullptr && context.runName[0] != '\0'
                             ? context.runName
                             : StackTrace_InnermostName();
    Exception_Throw(message, report.c_str(), script, context.line, frames, count);
  }
  FatalError_Report(report.c_str(), abort);
}

void FatalError_Report(const char* report, bool abort) {
  // Once an abort is under way the game is already ending, so follow-up errors leave no dialog, no
  // log line and no change to the stored text.
  if (g_ErrorAborting) return;
  if (report == nullptr) report = "";
  // The game option "errors end the game" makes every error abort.
  if (g_GameOptions.errorsEndGame) abort = true;
  if (!Headless()) {
    LeaveFullscreen();
    // The answer replaces abort: Ignore lets an error that did not demand an abort pass, while an
    // error that did is shown without Ignore. Without the dialog the flag stays as it came in.
    if (ShowErrors()) abort = Error_ShowDialog(report, !abort);
  }
  if (g_RunServices.ioClear != nullptr) g_RunServices.ioClear();
  RValue text;
  RValue_SetNewString(&text, report);
  text.flags = 0;
  // The old string is released before the slot is overwritten, or it would leak. The plain
  // assignment then hands the new string to the global, so the local must not be freed as well.
  RValue_Free(&g_LastErrorText);
  g_LastErrorText = text;
  if (g_ReleaseConsole != nullptr) g_ReleaseConsole->Output("ERROR!!! :: %s\n", report);
  // Set for ignored errors too, not only for those that end the game.
  g_ErrorOccurred = true;
  if (abort) {
    // Quitting is only posted here and control returns to the caller, so this flag must be up to
    // keep errors raised in the meantime quiet.
    g_ErrorAborting = true;
    g_RunState.roomCode = ROOM_CODE_ERROR_END;
    Runner_PostQuit();
  }
}

// ---------------------------------------------------------------- the dialog

std::string ErrorForm_FormatText(const char* text) {
  if (text == nullptr) text = "";
  std::string out;
  // Leaves room for text that grows: line breaks may double in size, a tab becomes 7 characters,
  // and the header row comes on top.
  out.reserve(std::strlen(text) * 2 + 256);
  out += "\r\n";
  out.append(43, '_');
  out += "\r\n";
  for (const char* p = text; *p != '\0'; ++p) {
    if (IsLineBreak(*p)) {
      // Looking at p[1] is within bounds because the text ends in a zero byte. The pair may be any
      // two break characters, so "a\n\nb" becomes "a\r\nb" and loses its empty line, while three
      // in a row give two breaks.
      if (IsLineBreak(p[1])) ++p;  // a pair of break characters is one break
      out += "\r\n";
    } else if (*p == '\t') {
      out.append(7, ' ');
    } else {
      out += *p;
    }
  }
  return out;
}

bool Error_ShowDialog(const char* text, bool allowIgnore) {
  LeaveFullscreen();
  // The form is filled before anything is shown because ErrorForm_Show takes no arguments and
  // reads both fields from g_ErrorForm.
  g_ErrorForm.text = ErrorForm_FormatText(text);
  g_ErrorForm.allowIgnore = allowIgnore;
  // With a debugger hook set, the raw report goes to it rather than the formatted text, and false
  // tells the caller that Abort was not chosen.
  if (g_pErrorDebuggerHold != nullptr) {
    g_pErrorDebuggerHold(text != nullptr ? text : "");
    return false;
  }
  return ErrorForm_Show() == ERROR_FORM_ABORT;
}

int32_t ErrorForm_Show() {
  // The attached check matters: with no debugger to catch it, SIGTRAP ends the process by default.
  if (g_ErrorBreakIntoDebugger && Error_NativeDebuggerAttached()) std::raise(SIGTRAP);
  if (g_ErrorFormPauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(g_ErrorFormPauseMs));
  for (int i = 0; i < 2; ++i)
    Run_ProcessMessages();
  // The modal dialog: shown again after Copy and Clear, which do not close it. A
  // box that keeps answering Copy or Clear ends as Abort after a while.
  for (int round = 0; round < 64; ++round) {
    // Built anew in each round, so that a text emptied by Clear shows up in the next box.
    wnd::MessageBoxRequest request;
    request.kind = wnd::MessageBoxKind::Error;
    request.title = "Code Error";
    request.text = g_ErrorForm.text;
    request.topmost = true;
    // The last flag is set on Abort exactly when Ignore is absent, so one button of the box always
    // carries it.
    request.buttons.push_back({ERROR_FORM_ID_ABORT, "Abort", true, !g_ErrorForm.allowIgnore});
    if (g_ErrorForm.allowIgnore) request.buttons.push_back({ERROR_FORM_ID_IGNORE, "Ignore", false, true});
    request.buttons.push_back({ERROR_FORM_ID_COPY, "Copy", false, false});
    request.buttons.push_back({ERROR_FORM_ID_CLEAR, "Clear", false, false});
    const int32_t id = wnd::GetMessageBoxes().Show(request);
    switch (id) {
      case ERROR_FORM_ID_IGNORE:
        // An Ignore answer counts only if the button was offered; otherwise it is taken as Abort.
        if (g_ErrorForm.allowIgnore) return ERROR_FORM_IGNORE;
        return ERROR_FORM_ABORT;
      case ERROR_FORM_ID_COPY:
        wnd::Get().SetClipboardText(g_ErrorForm.text);
        break;
      case ERROR_FORM_ID_CLEAR:
        // Leaves one space rather than an empty text. A later Copy puts that space on the
        // clipboard, since the report is no longer held in the form.
        g_ErrorForm.text.assign(1, ' ');
        break;
      // Abort and any id not listed above end here, so an unexpected answer stops the game rather
      // than letting it run on.
      default:
        return ERROR_FORM_ABORT;
    }
  }
  return ERROR_FORM_ABORT;
}

void ErrorForm_Create() {
  g_ErrorForm.text.clear();
  g_ErrorForm.allowIgnore = true;
  g_ErrorForm.created = true;
}

// ---------------------------------------------------------------- names

namespace {

// Numbered names are written into a static buffer that the next such call overwrites. Numbers in
// the gaps between the ranges give "<unknown>".
const char* MouseName(int32_t n) {
  static const char* const kLow[] = {"Left Button",     "Right Button",     "Middle Button", "No Button",
                                     "Left Pressed",    "Right Pressed",    "Middle Pressed", "Left Released",
                                     "Right Released",  "Middle Released",  "Mouse Enter",   "Mouse Leave"};
  static const char* const kJoyDir[] = {"Left", "Right", "Up", "Down"};
  static const char* const kGlob[] = {"Glob Left Button",    "Glob Right Button",   "Glob Middle Button",
                                      "Glob Left Pressed",   "Glob Right Pressed",  "Glob Middle Pressed",
                                      "Glob Left Released",  "Glob Right Released", "Glob Middle Released"};
  static char buffer[64];
  if (n >= 0 && n <= 11) return kLow[n];
  for (int joy = 1; joy <= 2; ++joy) {
    // Joystick 1 has directions at 16 to 19 and buttons at 21 to 28, joystick 2 at 31 to 34 and 36
    // to 43. Number 38 is thus 38 - 36 + 1, "Joystick 2 Button 3".
    const int dirBase = joy == 1 ? 16 : 31;
    const int buttonBase = joy == 1 ? 21 : 36;
    if (n >= dirBase && n < dirBase + 4) {
      std::snprintf(buffer, sizeof buffer, "Joystick %d %s", joy, kJoyDir[n - dirBase]);
      return buffer;
    }
    if (n >= buttonBase && n < buttonBase + 8) {
      std::snprintf(buffer, sizeof buffer, "Joystick %d Button %d", joy, n - buttonBase + 1);
      return buffer;
    }
  }
  if (n >= 50 && n <= 58) return kGlob[n - 50];
  if (n == 60) return "Mouse Wheel Up";
  if (n == 61) return "Mouse Wheel Down";
  return "<unknown>";
}

const char* OtherName(int32_t n) {
  static const char* const kFirst[] = {"Outside Room", "Intersect Boundary", "Game Start",    "Game End",
                                       "Room Start",   "Room End",           "No More Lives", "Animation End",
                                       "End Of Path",  "No More Health"};
  static char buffer[64];
  if (n >= 0 && n <= 9) return kFirst[n];
  // The 16 user events count from 0: number 10 is "User Defined 0" and 25 is "User Defined 15".
  if (n >= 10 && n <= 25) {
    std::snprintf(buffer, sizeof buffer, "User Defined %d", n - 10);
    return buffer;
  }
  if (n == 30) return "Close Button";
  if (n >= 40 && n <= 47) {
    std::snprintf(buffer, sizeof buffer, "Outside View %d", n - 40);
    return buffer;
  }
  if (n >= 50 && n <= 57) {
    std::snprintf(buffer, sizeof buffer, "Boundary View %d", n - 50);
    return buffer;
  }
  if (n == 58) return "Animation Update";
  return "<unknown>";
}

const char* AsyncName(int32_t n) {
  switch (n) {
    case 60: return "Image Loaded";
    case 61: return "Sound Loaded";
    case 62: return "HTTP";
    case 63: return "Dialog";
    case 67: return "Cloud";
    case 68: return "Networking";
    case 69: return "Steam";
    case 70: return "Social";
    case 71: return "Push";
    case 72: return "Save-Load";
    case 73: return "Audio Recording";
    case 74: return "Audio Playback";
    case 75: return "System Event";
    case 80: return "Audio Playback Ended";
    default: return "<unknown>";
  }
}

}  // namespace

// Returns a literal or this function's static buffer, so a caller must use or copy the name before
// the next call. The helpers it formats from have buffers of their own, which keeps source and
// target of each snprintf apart.
const char* Event_GetName(int32_t type, int32_t number) {
  static char buffer[512];
  switch (type) {
    case 0: return "Create Event";
    case 1: return "Destroy Event";
    case 2: std::snprintf(buffer, sizeof buffer, "Alarm Event for alarm %d", number); return buffer;
    case 3: std::snprintf(buffer, sizeof buffer, " Step Event%d", number); return buffer;
    case 4: {
      std::snprintf(buffer, sizeof buffer, "Collision Event with object %s", Object_GetName(number));
      return buffer;
    }
    case 5: std::snprintf(buffer, sizeof buffer, "Keyboard Event for %s Key", Key_GetName(number)); return buffer;
    case 6: std::snprintf(buffer, sizeof buffer, "Mouse Event for %s", MouseName(number)); return buffer;
    case 7:
      // Type 7 covers two groups: numbers from 60 up are looked up as async events, lower ones in
      // OtherName.
      if (number >= 60) {
        std::snprintf(buffer, sizeof buffer, "Async Event: %s", AsyncName(number));
      } else {
        std::snprintf(buffer, sizeof buffer, "Other Event: %s", OtherName(number));
      }
      return buffer;
    case 8: return "Draw Event";
    case 9: std::snprintf(buffer, sizeof buffer, "Key Press Event for %s Key", Key_GetName(number)); return buffer;
    case 10: std::snprintf(buffer, sizeof buffer, "Key Release Event for %s Key", Key_GetName(number)); return buffer;
    case 14: return "PreCreate Event";
    default: return "<Unknown Event>";
  }
}

// Like Event_GetName, it may return a static buffer that the next call reuses.
const char* Key_GetName(int32_t code) {
  static char buffer[64];
  switch (code) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: break;
  }
  // The codes of digits and capital letters equal their ASCII values, so the code prints as the
  // character itself: 65 gives "A-key".
  if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90)) {
    std::snprintf(buffer, sizeof buffer, "%c-key", static_cast<char>(code));
    return buffer;
  }
  if (code >= 96 && code <= 105) {
    std::snprintf(buffer, sizeof buffer, "Keypad-%d", code - 96);
    return buffer;
  }
  // The offset is 111 because F1 has code 112; 123 gives "F12".
  if (code >= 112 && code <= 123) {
    std::snprintf(buffer, sizeof buffer, "F%d", code - 111);
    return buffer;
  }
  return "<unknown>";
}

void Runner_PostQuit() { wnd::Get().PostQuitMessage(0); }

void FatalError_Install() {
  g_pErrorShowOrThrow = Error_ShowOrThrow;
  g_pErrorReport = FatalError_Report;
  // The lambda captures nothing, which is what lets it be stored in a plain function pointer.
  g_pVMStackOverflowBox = [](const char* codeName) {
    wnd::MessageBoxRequest request;
    request.kind = wnd::MessageBoxKind::Error;
    request.title = "Stack overflow...";
    request.text = codeName != nullptr ? codeName : "";
    request.topmost = true;
    wnd::GetMessageBoxes().Show(request);
  };
  // A repeated install keeps the existing form and its text.
  if (!g_ErrorForm.created) ErrorForm_Create();
}

// Without this, FatalError_Report would return at once for every error after the restart. The
// occurred flag and the last text are left as they are.
void FatalError_ResetForRestart() { g_ErrorAborting = false; }
