// Script errors and exceptions.
//
// Every misuse that a built-in, an argument reader or the runtime detects is
// raised through ZRError. The error goes to Error_ShowOrThrow (through
// g_pErrorShowOrThrow), which composes the report and throws the native
// ZRKVLException holding the exception value. The runner's catch points hand a
// caught exception to Exception_Unhandled: the game's "exception_unhandled_handler"
// when one is set, else the report as a fatal error; the process then ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DU_Vodire/Platform/RValue.h"

struct CInstance;

// The fields of a script exception, kept beside the exception value. The object
// model builds the "ZRKVLException" struct from the same fields (Exception_Create);
// until it exists the value is a string holding the message and this record is
// where "longMessage", "script", "line" and "stacktrace" can be read.
struct ZRKVLExceptionInfo {
  std::string message;
  std::string longMessage;
  std::string script;
  int32_t line = 0;
  std::vector<std::string> stacktrace;  // innermost first
};

// The native exception class: one value (the exception struct, or for values thrown
// by the interpreter any value). It owns one reference of that value: copies take
// a reference (RValue_Copy) and destruction releases it, so a catch point that
// keeps the value copies it out with RValue_Copy.
struct ZRKVLException {
  RValue value;
  std::shared_ptr<const ZRKVLExceptionInfo> info;  // null for values not made by Exception_Create

  ZRKVLException();
  // Takes a reference of v (RValue_Copy).
  explicit ZRKVLException(const RValue& v, std::shared_ptr<const ZRKVLExceptionInfo> info = nullptr);
  ZRKVLException(const ZRKVLException& other);
  ZRKVLException(ZRKVLException&& other) noexcept;
  ZRKVLException& operator=(const ZRKVLException& other);
  ZRKVLException& operator=(ZRKVLException&& other) noexcept;
  ~ZRKVLException();
};

// Raises a script error. Returns only while errors are suppressed (or when the
// error path shows the error as a fatal error instead of throwing).
void ZRError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// ZRError with the message as its text. The message is used as it is (a '%' in it
// is not a format directive), cut at 1,023 characters like every error text.
void ZRErrorText(const char* message);

// Error switches.
extern bool g_ErrorsSuppressed;  // while set, ZRError records the error and returns
extern bool g_ErrorSeen;         // set by ZRError while errors are suppressed

// Saves both switches, sets suppression, and restores them on destruction (the
// type-test built-ins' pattern).
struct ScopedErrorSuppression {
  bool savedSuppressed;
  bool savedSeen;
  ScopedErrorSuppression() : savedSuppressed(g_ErrorsSuppressed), savedSeen(g_ErrorSeen) {
    g_ErrorsSuppressed = true;
    g_ErrorSeen = false;
  }
  bool ErrorSeen() const { return g_ErrorSeen; }
  ~ScopedErrorSuppression() {
    g_ErrorsSuppressed = savedSuppressed;
    g_ErrorSeen = savedSeen;
  }
};

// ---------------------------------------------------------------- the error path

// Error_ShowOrThrow (message, abort flag, show flag). ZRError calls it with
// (text, true, false). The shell's fatal-error code installs its own routine; until then
// Error_DefaultShowOrThrow runs.
using TErrorShowOrThrow = void (*)(const char* message, bool abort, bool show);
extern TErrorShowOrThrow g_pErrorShowOrThrow;

// Where an error happened, for the report head (steps 1 to 4).
struct ErrorReportContext {
  // -2 room creation code, -1 shader compilation, 100000 timeline moment,
  // otherwise an object event type.
  int32_t eventType = 0;
  int32_t eventNumber = 0;          // the timeline moment for 100000
  int32_t actionNumber = 1;
  const char* eventName = "<Unknown Event>";  // Event_GetName of the event
  const char* objectName = "<undefined>";
  const char* roomName = "<undefined>";
  const char* timelineName = "<undefined>";
  const char* shaderName = "";
  bool fragmentShader = false;
  // The interpreter's current run: none in compiled mode.
  bool hasRun = false;
  bool runHasCode = false;
  const char* runName = "";
  int32_t runLine = 0;
  const char* runSourceLine = "";
  // The exception's "script" (null: the innermost stack frame, "unknown" when
  // the stack is empty) and "line" (0 for compiled code).
  const char* scriptName = nullptr;
  int32_t line = 0;
};

// Fills the context (the shell reads the current event, shader and interpreter run).
// Null: the defaults above.
extern void (*g_pErrorReportContext)(ErrorReportContext* context);

// The shader whose error is being raised (set by the shader module around the
// raise): while a name is set, the report is headed as that shader's compilation
// error, of its fragment stage when the flag is on.
extern const char* g_ErrorShaderName;
extern bool g_ErrorShaderFragment;
// The context of a report: the shell's (g_pErrorReportContext), then the shader
// being reported.
void Error_FillReportContext(ErrorReportContext* context);

// The report text: the head by event kind (at most 32,767 bytes) and the
// interpreter position.
std::string Error_ComposeReport(const ErrorReportContext& context, const char* message);

// Error_Report (message, abort): the fatal path. Null: the report is
// logged as "ERROR!!! :: %s\n" on the release console and kept as the last error.
extern void (*g_pErrorReport)(const char* report, bool abort);
// The attached debugger's hold of an error: the debugger link sets it while a
// debugger is connected (null otherwise). The program's error dialog
// (Error_ShowDialog) hands it the report instead of showing the dialog; it
// returns when the debugger lets the game go on, and the game carries on as
// after Ignore (never Abort).
extern void (*g_pErrorDebuggerHold)(const char* report);
// Set by debug_event "BreakOnError" (no command clears it): the error dialog first
// breaks into a native debugger that traces the process.
extern bool g_ErrorBreakIntoDebugger;
// Whether a native debugger traces the process (false where the system does not say).
bool Error_NativeDebuggerAttached();
void Error_Report(const char* report, bool abort);
// The last report given to the default fatal path (tests and the error variable).
const std::string& Error_LastReport();

// False until the script runtime can carry exceptions; while false an error is
// reported on the fatal path and ZRError returns. Set by the
// runtime's start-up; true by default so that errors always throw.
extern bool g_ErrorThrowEnabled;

// The default Error_ShowOrThrow: with show off and throwing enabled, collects the
// stack texts and throws (Exception_Throw); otherwise the fatal path.
void Error_DefaultShowOrThrow(const char* message, bool abort, bool show);

// Builds the exception (Exception_Create) and throws it as ZRKVLException with its
// side record. Takes over the frame texts (blocks of the memory manager).
[[noreturn]] void Exception_Throw(const char* message, const char* longMessage, const char* script, int32_t line,
                                  char** frameTexts, int32_t frameCount);

// ---------------------------------------------------------------- exceptions

// Builds the exception value into result (uninitialised or released storage):
// the "ZRKVLException" struct (ObjectHooks_CreateException). Frees the frame texts
// and their array (the exception takes them over).
void Exception_Create(RValue* result, CInstance* self, CInstance* other, const char* message,
                      const char* longMessage, const char* script, int32_t line, char** frameTexts,
                      int32_t frameCount);

// The game's handler, set by "exception_unhandled_handler"; undefined
// until then.
extern RValue g_ExceptionUnhandledHandler;
// Replaces the handler (reference taken, the old one released).
void Exception_SetUnhandledHandler(const RValue* handler);
void Exception_ClearUnhandledHandler();

// The report of an unhandled exception: for an exception struct (or a value with
// an exception side record) a row of 92 '#' and a line break, the long message
// (ended by a line break when it has none), a second row and a line break, then
// each "stacktrace" element as "%s\n" (non-string elements as the empty text); for
// any other value its text (JS_ToString) and a line break.
std::string Exception_ReportText(const RValue* value, const ZRKVLExceptionInfo* info = nullptr);

// The process exit code after an unhandled script error. With the game's handler
// it is the handler's integer result, except that a result the process would end
// with as a clean exit (0, or any multiple of 256, since only the low 8 bits reach
// the parent) becomes 1: a fatal script error never ends as a success. Without a
// handler it is 1.
int32_t Exception_ExitCode(bool handlerRan, int32_t handlerResult);

// The runner's exit code (remembered before the process ends).
extern int32_t g_RunnerExitCode;

// Ends the process with a code. Default std::exit; tests replace it with a routine
// that throws or long-jumps. Must not return.
extern void (*g_pProcessExit)(int32_t code);

// Exception_Unhandled (caught value): calls the handler or reports, then ends the
// process (never returns unless g_pProcessExit returns, which it must not).
[[noreturn]] void Exception_Unhandled(const RValue* value);
[[noreturn]] void Exception_Unhandled(const ZRKVLException& exception);
