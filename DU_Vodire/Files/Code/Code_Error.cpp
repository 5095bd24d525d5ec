/*
 * Turns runtime errors into reports and exceptions, and ends the process when nothing catches
 * them. ZRError and ZRErrorText fill a fixed buffer and hand it to g_pErrorShowOrThrow; the
 * default routine gathers a context, composes the report, then either throws through
 * Exception_Throw or passes the report to Error_Report. Exception_Throw also notes what it threw,
 * and Exception_Unhandled compares a bare caught value with that note to recover the side record.
 * From there the game's handler runs or the report is issued, and the process exits. The switches,
 * hooks and the last-throw note are process-wide state.
 */
#include "DU_Vodire/Files/Code/Code_Error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_ObjectSemantics.h"
#include "DU_Vodire/Files/Code/Code_StackTrace.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectHooks.h"
#include "DU_Vodire/Platform/RefCountedString.h"

bool g_ErrorsSuppressed = false;
bool g_ErrorSeen = false;
bool g_ErrorThrowEnabled = true;
TErrorShowOrThrow g_pErrorShowOrThrow = &Error_DefaultShowOrThrow;
void (*g_pErrorReportContext)(ErrorReportContext* context) = nullptr;
const char* g_ErrorShaderName = nullptr;
bool g_ErrorShaderFragment = false;

// The shell's hook runs first, so a pending shader name overrides the event type it filled in. The
// value -1 selects the shader heading in Error_ComposeReport.
void Error_FillReportContext(ErrorReportContext* context) {
  if (g_pErrorReportContext != nullptr) g_pErrorReportContext(context);
  if (g_ErrorShaderName != nullptr) {
    context->eventType = -1;
    context->shaderName = g_ErrorShaderName;
    context->fragmentShader = g_ErrorShaderFragment;
  }
}
void (*g_pErrorReport)(const char* report, bool abort) = nullptr;
void (*g_pErrorDebuggerHold)(const char* report) = nullptr;
bool g_ErrorBreakIntoDebugger = false;

// Linux names the tracing process in the TracerPid row of /proc/self/status, with 0 for none.
// Without the file or the row the answer is false, because tracer starts at 0.
bool Error_NativeDebuggerAttached() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return false;
  char line[128];
  long tracer = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::sscanf(line, "TracerPid: %ld", &tracer) == 1) break;
  }
  std::fclose(f);
  return tracer != 0;
}
RValue g_ExceptionUnhandledHandler = {{0}, 0, VALUE_UNDEFINED};
int32_t g_RunnerExitCode = 0;

namespace {

[[noreturn]] void DefaultProcessExit(int32_t code) { std::exit(code); }

// Allocated once and never deleted, so the text stays usable while static objects are destroyed at
// exit.
std::string& LastReport() {
  static std::string* text = new std::string();
  return *text;
}

// The latest exception thrown by the error path: a catch point that hands over
// only the caught value (Exception_Unhandled(const RValue*)) still reaches its
// side record while the exception lives.
struct LastThrown {
  // Kind and payload are only compared, never followed, so they hold no reference and may outlive
  // the value they describe.
  uint32_t kind = VALUE_UNSET;
  int64_t payload = 0;
  std::weak_ptr<const ZRKVLExceptionInfo> info;
};
LastThrown& Last() {
  static LastThrown* last = new LastThrown();
  return *last;
}

constexpr size_t kMessageSize = 1024;   // ZRError's buffer: 1,023 characters and the terminator
constexpr size_t kReportHeadSize = 32768;

}  // namespace

void (*g_pProcessExit)(int32_t code) = &DefaultProcessExit;

// ---------------------------------------------------------------- ZRKVLException

ZRKVLException::ZRKVLException() { RValue_SetUndefined(&value); }

ZRKVLException::ZRKVLException(const RValue& v, std::shared_ptr<const ZRKVLExceptionInfo> i) : info(std::move(i)) {
  RValue_Copy(&value, &v);
}

ZRKVLException::ZRKVLException(const ZRKVLException& other) : info(other.info) { RValue_Copy(&value, &other.value); }

// The bits move over without a new reference; undefining the source keeps its destructor from
// releasing the one that now belongs here.
ZRKVLException::ZRKVLException(ZRKVLException&& other) noexcept : value(other.value), info(std::move(other.info)) {
  RValue_SetUndefined(&other.value);
}

ZRKVLException& ZRKVLException::operator=(const ZRKVLException& other) {
  if (this != &other) {
    RValue_AssignCopy(&value, &other.value);
    info = other.info;
  }
  return *this;
}

ZRKVLException& ZRKVLException::operator=(ZRKVLException&& other) noexcept {
  if (this != &other) {
    // The old value is released before its bits are overwritten, or its reference would be lost.
    RValue_Free(&value);
    value = other.value;
    RValue_SetUndefined(&other.value);
    info = std::move(other.info);
  }
  return *this;
}

ZRKVLException::~ZRKVLException() { RValue_Free(&value); }

// ---------------------------------------------------------------- ZRError

void ZRErrorText(const char* message) {
  if (g_ErrorsSuppressed) {
    g_ErrorSeen = true;
    return;
  }
  char text[kMessageSize];
  std::snprintf(text, sizeof text, "%s", message != nullptr ? message : "");
  g_pErrorShowOrThrow(text, true, false);
}

void ZRError(const char* format, ...) {
  if (g_ErrorsSuppressed) {
    g_ErrorSeen = true;
    return;
  }
  char text[kMessageSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (g_ErrorsSuppressed) {
    g_ErrorSeen = true;
    return;
  }
  // The hook is called without a null test, so a replacement must be a real routine. When it
  // returns instead of throwing, ZRError returns too, and its caller has to carry on sensibly.
  g_pErrorShowOrThrow(text, true, false);
}

// ---------------------------------------------------------------- the report

std::string Error_ComposeReport(const ErrorReportContext& c, const char* message) {
  if (message == nullptr) message = "";
  std::string head(kReportHeadSize, '\0');
  int n;
  switch (c.eventType) {
    case -2:
      n = std::snprintf(head.data(), kReportHeadSize, "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "",
                        c.roomName, message);
      break;
    case -1:
      n = std::snprintf(head.data(), kReportHeadSize, "%s%s\n\n\n%s\n",
                        c.fragmentShader ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                         : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ",
                        c.shaderName, message);
      break;
    case 100000:
      n = std::snprintf(head.data(), kReportHeadSize, "%sERROR in action number %d\nat time step%d of time line %s:\n%s",
                        "", c.actionNumber, c.eventNumber, c.timelineName, message);
      break;
    default:
      n = std::snprintf(head.data(), kReportHeadSize, "%sERROR in action number %d\nof %s for object %s:\n%s", "",
                        c.actionNumber, c.eventName, c.objectName, message);
      break;
  }
  if (n < 0) n = 0;
  // snprintf returns the length the whole text would have had, so a longer head is clamped: n =
  // 40000 keeps 32767 bytes, n = 120 keeps 120. A negative n, meaning an output failure, has
  // become an empty head.
  head.resize(static_cast<size_t>(n) < kReportHeadSize ? static_cast<size_t>(n) : kReportHeadSize - 1);
  // The position has its own buffer, so it still appears after a head that was cut; a very long
  // source line is cut instead.
  if (c.hasRun) {
    char tail[kMessageSize * 2];
    if (c.runHasCode) {
      std::snprintf(tail, sizeof tail, " at %s (line %d) - %s\n", c.runName, c.runLine, c.runSourceLine);
    } else {
      std::snprintf(tail, sizeof tail, "at %s\n", c.runName);
    }
    head += tail;
  }
  return head;
}

// An installed hook replaces the default path entirely: Error_LastReport then keeps its old text
// and nothing is written to the release console here.
void Error_Report(const char* report, bool abort) {
  if (g_pErrorReport != nullptr) {
    g_pErrorReport(report, abort);
    return;
  }
  LastReport() = report != nullptr ? report : "";
  if (!g_ErrorsSuppressed && g_ReleaseConsole != nullptr) g_ReleaseConsole->Output("ERROR!!! :: %s\n", report);
}

const std::string& Error_LastReport() { return LastReport(); }

void Error_DefaultShowOrThrow(const char* message, bool abort, bool show) {
  ErrorReportContext context;
  Error_FillReportContext(&context);
  const std::string report = Error_ComposeReport(context, message);
  // Exception_Throw does not return, so Error_Report below is reached only when show is set or
  // throwing is off.
  if (!show && g_ErrorThrowEnabled) {
    int32_t count = 0;
    char** frames = StackTrace_CollectTexts(&count);
    const char* script = context.scriptName != nullptr ? context.scriptName : StackTrace_InnermostName();
    Exception_Throw(message, report.c_str(), script, context.line, frames, count);
  }
  Error_Report(report.c_str(), abort);
}

// ---------------------------------------------------------------- exceptions

void Exception_Create(RValue* result, CInstance* /*self*/, CInstance* /*other*/, const char* message,
                      const char* longMessage, const char* script, int32_t line, char** frameTexts,
                      int32_t frameCount) {
  // A guard object frees the frame texts even when building the value throws. Callers must not
  // touch frameTexts after this call.
  struct FreeFrames {
    char** texts;
    int32_t count;
    ~FreeFrames() { StackTrace_FreeTexts(texts, count); }
  } freeFrames{frameTexts, frameCount};
  RValue_SetUndefined(result);
  ObjectHooks_CreateException(result, message != nullptr ? message : "", longMessage != nullptr ? longMessage : "",
                              script != nullptr ? script : "", line, frameTexts, frameCount);
}

void Exception_Throw(const char* message, const char* longMessage, const char* script, int32_t line,
                     char** frameTexts, int32_t frameCount) {
  // The side record copies the texts first, because Exception_Create below frees the frames.
  auto info = std::make_shared<ZRKVLExceptionInfo>();
  info->message = message != nullptr ? message : "";
  info->longMessage = longMessage != nullptr ? longMessage : "";
  info->script = script != nullptr ? script : "";
  info->line = line;
  info->stacktrace.reserve(static_cast<size_t>(frameCount > 0 ? frameCount : 0));
  for (int32_t i = 0; i < frameCount; ++i) info->stacktrace.emplace_back(frameTexts[i] != nullptr ? frameTexts[i] : "");
  ZRKVLException exception;
  Exception_Create(&exception.value, nullptr, nullptr, message, longMessage, script, line, frameTexts, frameCount);
  LastThrown& last = Last();
  // These let Exception_Unhandled recognise the value later. The weak pointer must be set before
  // info is moved into the exception, since the move leaves the local pointer empty.
  last.kind = exception.value.kind;
  last.payload = exception.value.v64;
  last.info = info;
  exception.info = std::move(info);
  throw exception;
}

void Exception_SetUnhandledHandler(const RValue* handler) { RValue_AssignCopy(&g_ExceptionUnhandledHandler, handler); }

void Exception_ClearUnhandledHandler() {
  RValue_Free(&g_ExceptionUnhandledHandler);
  RValue_SetUndefined(&g_ExceptionUnhandledHandler);
}

namespace {

// The text of a string value, "" for anything else.
const char* TextOrEmpty(const RValue* v) {
  if ((v->kind & KIND_MASK) != VALUE_STRING) return "";
  return RValue_StringText(v);
}

void AppendExceptionReport(std::string* out, const char* longMessage, const std::vector<std::string>& stack) {
  const std::string row(92, '#');
  *out += row;
  *out += "\n";
  *out += longMessage;
  // The empty test comes first, as the index of the last character would otherwise fall before the
  // text. "abc" with or without its own line break gives the same output.
  if (longMessage[0] != '\0' && longMessage[std::strlen(longMessage) - 1] != '\n') *out += "\n";
  *out += row;
  *out += "\n";
  for (const std::string& line : stack) {
    *out += line;
    *out += "\n";
  }
}

}  // namespace

// Three sources are tried in order: the members of an exception struct, the side record, then the
// value's own text. The struct comes first, so the report shows its members as they stand now, not
// as they were when thrown.
std::string Exception_ReportText(const RValue* value, const ZRKVLExceptionInfo* info) {
  std::string out;
  // The exception struct of the object model.
  if (value->kind == VALUE_OBJECT && value->pObj != nullptr &&
      std::strcmp(ObjectHooks_ClassName(value->pObj), "ZRKVLException") == 0) {
    RValue member;
    RValue_InitUnset(&member);
    member.flags = 0;
    std::string longMessage;
    if (ObjectHooks_GetMember(value->pObj, "longMessage", &member)) longMessage = TextOrEmpty(&member);
    RValue_Free(&member);
    RValue_InitUnset(&member);
    std::vector<std::string> stack;
    if (ObjectHooks_GetMember(value->pObj, "stacktrace", &member) &&
        (member.kind & KIND_MASK) == VALUE_ARRAY && member.pRefArray != nullptr) {
      const RefCountedArray* array = member.pRefArray;
      for (int32_t i = 0; i < array->length; ++i) stack.emplace_back(TextOrEmpty(&array->items[i]));
    }
    RValue_Free(&member);
    AppendExceptionReport(&out, longMessage.c_str(), stack);
    return out;
  }
  // The exception of the error path without the object model: its side record.
  if (info != nullptr) {
    AppendExceptionReport(&out, info->longMessage.c_str(), info->stacktrace);
    return out;
  }
  // Any other value: its text.
  RValue text;
  RValue_InitUnset(&text);
  text.flags = 0;
  // A failed conversion adds no text, so the report is then a lone line break.
  if (JS_ToString(&text, value) == 0) out += TextOrEmpty(&text);
  RValue_Free(&text);
  out += "\n";
  return out;
}

// For example, a handler result of 3 exits with 3, 512 becomes 1 because its low byte is 0, and
// 257 passes through because its low byte is 1.
int32_t Exception_ExitCode(bool handlerRan, int32_t handlerResult) {
  if (!handlerRan) return 1;
  // Only the low 8 bits of an exit status reach the parent: a result that would
  // read as success there is not one.
  if ((handlerResult & 0xFF) == 0) return 1;
  return handlerResult;
}

namespace {

[[noreturn]] void EndProcess(int32_t code) {
  // Stored before the exit routine runs, so code that runs during exit can read it.
  g_RunnerExitCode = code;
  g_pProcessExit(code);
  std::exit(code);  // g_pProcessExit must not return
}

[[noreturn]] void Unhandled(const RValue* value, const ZRKVLExceptionInfo* info) {
  if (ObjectHooks_IsCallable(&g_ExceptionUnhandledHandler)) {
    RValue handler;
    // The call works on its own references, so a handler that clears or replaces
    // g_ExceptionUnhandledHandler does not release the method that is running.
    RValue_Copy(&handler, &g_ExceptionUnhandledHandler);
    RValue argument;
    RValue_Copy(&argument, value);
    RValue* arguments[1] = {&argument};
    RValue result;
    RValue_SetUndefined(&result);
    CInstance* global = ObjectHooks_GlobalObject();
    bool ran = false;
    try {
      ZRKVL_CallMethod(global, global, &result, 1, &handler, arguments);
      // Reached only when the handler returns normally. If it throws a ZRKVLException, ran stays
      // false and the process ends with code 1 after the report.
      ran = true;
    } catch (const ZRKVLException&) {
      // The handler failed itself: the original error is reported below.
    }
    RValue_Free(&argument);
    RValue_Free(&handler);
    if (ran) {
      // From here on ZRError only records, so an error raised while the handler's result is
      // converted cannot start another round of error handling.
      g_ErrorsSuppressed = true;
      const int32_t handlerResult = RValue_AsInt32(&result);
      RValue_Free(&result);
      EndProcess(Exception_ExitCode(true, handlerResult));
    }
    RValue_Free(&result);
  }
  const std::string report = Exception_ReportText(value, info);
  Error_Report(report.c_str(), true);
  EndProcess(Exception_ExitCode(false, 0));
}

}  // namespace

void Exception_Unhandled(const RValue* value) {
  const LastThrown& last = Last();
  std::shared_ptr<const ZRKVLExceptionInfo> info;
  // A bare value carries no record, so one is used only when kind and payload equal those of the
  // last throw and that record still exists. The local shared pointer keeps it alive while
  // Unhandled reads it.
  if (value->kind == last.kind && value->v64 == last.payload) info = last.info.lock();
  Unhandled(value, info.get());
}

void Exception_Unhandled(const ZRKVLException& exception) { Unhandled(&exception.value, exception.info.get()); }
