// Script errors and exceptions: the error switches, the message, the exception's
// fields and stack texts, the report, the unhandled-exception path and the exit
// code it ends with.
#include <cstring>
#include <string>

#include "code_test_util.h"

using namespace codetest;

namespace {

class Errors : public CodeTest {};

TEST_F(Errors, ZRErrorThrowsWithTheFormattedMessage) {
  try {
    ZRError("bad value %d in %s", 42, "thing");
    FAIL() << "no exception";
  } catch (const ZRKVLException& e) {
    ASSERT_NE(e.info, nullptr);
    EXPECT_EQ(e.info->message, "bad value 42 in thing");
    // The value is the exception struct holding the message.
    ASSERT_EQ(e.value.kind, VALUE_OBJECT);
    EXPECT_EQ(MemberText(e.value.pObj, "message"), "bad value 42 in thing");
  }
}

TEST_F(Errors, LongMessagesAreCutAt1023Characters) {
  const std::string long_text(3000, 'x');
  try {
    ZRError("%s", long_text.c_str());
    FAIL() << "no exception";
  } catch (const ZRKVLException& e) {
    EXPECT_EQ(e.info->message, std::string(1023, 'x'));
    EXPECT_EQ(MemberText(e.value.pObj, "message").size(), 1023u);
  }
  try {
    ZRErrorText(long_text.c_str());
    FAIL() << "no exception";
  } catch (const ZRKVLException& e) {
    EXPECT_EQ(e.info->message.size(), 1023u);
  }
}

TEST_F(Errors, ZRErrorTextTakesTheMessageLiterally) {
  // A '%' in the text is not a format directive.
  EXPECT_EQ(ErrorOf([] { ZRErrorText("100%d %s done"); }), "100%d %s done");
  EXPECT_EQ(ErrorOf([] { ZRErrorText(nullptr); }), "");
}

TEST_F(Errors, SuppressedErrorsOnlySetErrorSeen) {
  {
    ScopedErrorSuppression suppress;
    EXPECT_FALSE(g_ErrorSeen);
    ZRError("ignored %d", 1);  // returns
    EXPECT_TRUE(suppress.ErrorSeen());
    g_ErrorSeen = false;
    ZRErrorText("ignored too");
    EXPECT_TRUE(g_ErrorSeen);
  }
  // The switches are put back.
  EXPECT_FALSE(g_ErrorsSuppressed);
  EXPECT_FALSE(g_ErrorSeen);
  EXPECT_EQ(ErrorOf([] { ZRError("raised"); }), "raised");
}

TEST_F(Errors, ExceptionFieldsAndStackTexts) {
  ScopedStackTraceFrame outer("gml_Script_outer", 10);
  ScopedStackTraceFrame middle("gml_Script_middle");  // no line
  ScopedStackTraceFrame inner("gml_Object_objBlade_Step_0", 3);
  ASSERT_EQ(StackTrace_Depth(), 3);
  try {
    ZRError("boom");
    FAIL() << "no exception";
  } catch (const ZRKVLException& e) {
    ASSERT_NE(e.info, nullptr);
    EXPECT_EQ(e.info->message, "boom");
    EXPECT_EQ(e.info->script, "gml_Object_objBlade_Step_0");  // the innermost frame
    EXPECT_EQ(e.info->line, 0);                                // compiled code
    ASSERT_EQ(e.info->stacktrace.size(), 3u);
    EXPECT_EQ(e.info->stacktrace[0], "gml_Object_objBlade_Step_0 (line 3)");
    EXPECT_EQ(e.info->stacktrace[1], "gml_Script_middle");
    EXPECT_EQ(e.info->stacktrace[2], "gml_Script_outer (line 10)");
    EXPECT_EQ(e.info->longMessage, "ERROR in action number 1\nof <Unknown Event> for object <undefined>:\nboom");
  }
}

TEST_F(Errors, FramesPopWhileAnExceptionUnwinds) {
  ScopedStackTraceFrame outer("outer", 1);
  try {
    ScopedStackTraceFrame inner("inner", 2);
    ZRError("x");
  } catch (const ZRKVLException&) {
  }
  ASSERT_NE(g_StackTraceHead, nullptr);
  EXPECT_STREQ(g_StackTraceHead->name, "outer");
  EXPECT_EQ(StackTrace_Depth(), 1);
}

TEST_F(Errors, EmptyStackGivesUnknownScript) {
  try {
    ZRError("x");
  } catch (const ZRKVLException& e) {
    EXPECT_EQ(e.info->script, "unknown");
    EXPECT_TRUE(e.info->stacktrace.empty());
  }
}

TEST_F(Errors, ReportHeadsByEventKind) {
  ErrorReportContext c;
  c.eventType = -2;
  c.roomName = "rm_hub";
  EXPECT_EQ(Error_ComposeReport(c, "msg"), "FATAL ERROR in Room Creation Code for room rm_hub\n\n\nmsg\n");
  c = ErrorReportContext();
  c.eventType = -1;
  c.fragmentShader = true;
  c.shaderName = "sh_glow";
  EXPECT_EQ(Error_ComposeReport(c, "msg"), "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nmsg\n");
  c.fragmentShader = false;
  EXPECT_EQ(Error_ComposeReport(c, "msg"), "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\nmsg\n");
  c = ErrorReportContext();
  c.eventType = 100000;
  c.actionNumber = 2;
  c.eventNumber = 30;
  c.timelineName = "tl_intro";
  EXPECT_EQ(Error_ComposeReport(c, "msg"), "ERROR in action number 2\nat time step30 of time line tl_intro:\nmsg");
  c = ErrorReportContext();
  c.eventType = 3;
  c.eventName = " Step Event0";
  c.objectName = "objBlade";
  c.hasRun = true;
  c.runHasCode = true;
  c.runName = "gml_Object_objBlade_Step_0";
  c.runLine = 12;
  c.runSourceLine = "x = y;";
  EXPECT_EQ(Error_ComposeReport(c, "msg"),
            "ERROR in action number 1\nof  Step Event0 for object objBlade:\nmsg at gml_Object_objBlade_Step_0 (line 12) - "
            "x = y;\n");
  c.runHasCode = false;
  EXPECT_EQ(Error_ComposeReport(c, "msg"),
            "ERROR in action number 1\nof  Step Event0 for object objBlade:\nmsgat gml_Object_objBlade_Step_0\n");
  // A huge message keeps the head within its 32,767 bytes.
  const std::string huge(40000, 'm');
  c = ErrorReportContext();
  EXPECT_EQ(Error_ComposeReport(c, huge.c_str()).size(), 32767u);
}

TEST_F(Errors, TheContextHookFeedsTheExceptionFields) {
  g_pErrorReportContext = [](ErrorReportContext* c) {
    c->eventType = 0;
    c->eventName = "Create Event";
    c->objectName = "objHUD";
    c->scriptName = "gml_Object_objHUD_Create_0";
    c->line = 7;
  };
  try {
    ZRError("no font");
  } catch (const ZRKVLException& e) {
    EXPECT_EQ(e.info->script, "gml_Object_objHUD_Create_0");
    EXPECT_EQ(e.info->line, 7);
    EXPECT_EQ(e.info->longMessage, "ERROR in action number 1\nof Create Event for object objHUD:\nno font");
  }
}

TEST_F(Errors, WithoutThrowingTheErrorIsReportedAndZRErrorReturns) {
  static std::string s_report;
  static bool s_abort;
  g_pErrorReport = [](const char* report, bool abort) {
    s_report = report;
    s_abort = abort;
  };
  g_ErrorThrowEnabled = false;
  ZRError("too early %d", 1);  // returns
  EXPECT_EQ(s_report, "ERROR in action number 1\nof <Unknown Event> for object <undefined>:\ntoo early 1");
  EXPECT_TRUE(s_abort);
}

TEST_F(Errors, TheShowOrThrowRoutineIsReplaceable) {
  static std::string s_seen;
  g_pErrorShowOrThrow = [](const char* message, bool abort, bool show) {
    s_seen = std::string(message) + (abort ? " abort" : "") + (show ? " show" : "");
  };
  ZRError("%s", "handed over");
  EXPECT_EQ(s_seen, "handed over abort");
}

// A script error's value is the exception struct of the object model.
TEST_F(Errors, ExceptionCreateMakesTheExceptionStruct) {
  ScopedStackTraceFrame a("a", 1);
  ScopedStackTraceFrame b("b", 2);
  try {
    ZRError("made");
    FAIL();
  } catch (const ZRKVLException& e) {
    ASSERT_EQ(e.value.kind, VALUE_OBJECT);
    ZRObjectBase* ex = e.value.pObj;
    EXPECT_STREQ(ObjectHooks_ClassName(ex), "ZRKVLException");
    EXPECT_EQ(e.info->message, "made");
    EXPECT_EQ(MemberText(ex, "message"), "made");
    EXPECT_EQ(MemberText(ex, "script"), "b");
    EXPECT_NE(MemberText(ex, "longMessage").find("made"), std::string::npos);
    RValue line;
    ASSERT_TRUE(ObjectHooks_GetMember(ex, "line", &line));
    EXPECT_EQ(RValue_AsReal(&line), 0.0);
    RValue stack;
    ASSERT_TRUE(ObjectHooks_GetMember(ex, "stacktrace", &stack));
    ASSERT_EQ(stack.kind & KIND_MASK, VALUE_ARRAY);
    ASSERT_EQ(stack.pRefArray->length, 2);
    EXPECT_STREQ(RValue_StringText(&stack.pRefArray->items[0]), "b (line 2)");
    EXPECT_STREQ(RValue_StringText(&stack.pRefArray->items[1]), "a (line 1)");
    RValue_Free(&stack);
  }
}

TEST_F(Errors, ExceptionCreateTakesOverTheFrameTexts) {
  ScopedStackTraceFrame a("only", 4);
  int32_t count = 0;
  char** frames = StackTrace_CollectTexts(&count);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(frames[0], "only (line 4)");
  RValue result;
  Exception_Create(&result, nullptr, nullptr, "m", "long", "s", 0, frames, count);  // frees them (ASan checks)
  ASSERT_EQ(result.kind, VALUE_OBJECT);
  EXPECT_EQ(MemberText(result.pObj, "message"), "m");
  RValue_Free(&result);
}

TEST_F(Errors, TheExceptionOwnsOneReference) {
  Str text("owned");
  {
    ZRKVLException e(text.v);
    EXPECT_EQ(text.v.pRefString->refCount, 2);
    ZRKVLException copy(e);
    EXPECT_EQ(text.v.pRefString->refCount, 3);
    ZRKVLException moved(std::move(copy));
    EXPECT_EQ(text.v.pRefString->refCount, 3);
    EXPECT_EQ(copy.value.kind, VALUE_UNDEFINED);
    ZRKVLException assigned;
    assigned = e;
    EXPECT_EQ(text.v.pRefString->refCount, 4);
  }
  EXPECT_EQ(text.v.pRefString->refCount, 1);
}

// ------------------------------------------------------------ unhandled exceptions

struct Unhandled {
  int32_t exitCode = -999;
  std::string report;
};

template <typename F>
Unhandled RunUnhandled(F&& raise) {
  static std::string s_report;
  s_report.clear();
  g_pErrorReport = [](const char* report, bool) { s_report = report; };
  Unhandled u;
  try {
    raise();
  } catch (const ProcessExit& exit) {
    u.exitCode = exit.code;
  }
  u.report = s_report;
  return u;
}

TEST_F(Errors, UnhandledReportOfAnExceptionAndExitCode1) {
  ScopedStackTraceFrame a("gml_Script_scrBuild", 5);
  ScopedStackTraceFrame b("gml_Object_objShop_Step_0", 9);
  const Unhandled u = RunUnhandled([] {
    try {
      ZRError("Illegal Buffer Index %d", 4);
    } catch (const ZRKVLException& e) {
      Exception_Unhandled(e);
    }
  });
  EXPECT_EQ(u.exitCode, 1);
  EXPECT_EQ(g_RunnerExitCode, 1);
  const std::string row(92, '#');
  EXPECT_EQ(u.report, row + "\n" +
                          "ERROR in action number 1\nof <Unknown Event> for object <undefined>:\nIllegal Buffer Index 4\n" +
                          row + "\n" + "gml_Object_objShop_Step_0 (line 9)\n" + "gml_Script_scrBuild (line 5)\n");
}

TEST_F(Errors, TheCaughtValueAloneStillGivesTheFullReport) {
  ScopedStackTraceFrame a("gml_Script_scrSave", 2);
  const Unhandled u = RunUnhandled([] {
    try {
      ZRError("disk full");
    } catch (const ZRKVLException& e) {
      Exception_Unhandled(&e.value);
    }
  });
  const std::string row(92, '#');
  EXPECT_EQ(u.report, row + "\nERROR in action number 1\nof <Unknown Event> for object <undefined>:\ndisk full\n" +
                          row + "\ngml_Script_scrSave (line 2)\n");
  EXPECT_EQ(u.exitCode, 1);
  // A value that is not the exception being handled prints as its text.
  Str other("disk full");
  const Unhandled v = RunUnhandled([&] { Exception_Unhandled(&other.v); });
  EXPECT_EQ(v.report, "disk full\n");
}

TEST_F(Errors, UnhandledReportOfAnExceptionStruct) {
  char inner[] = "inner (line 1)";
  char second[] = "second";
  char* frames[] = {inner, second};
  RValue value;
  ObjectHooks_CreateException(&value, "m", "the long message\n", "s", 1, frames, 2);
  RValue stack;
  ASSERT_TRUE(ObjectHooks_GetMember(value.pObj, "stacktrace", &stack));
  RValue_Free(&stack.pRefArray->items[1]);
  stack.pRefArray->items[1] = Real(5);  // a non-string element prints as ""
  RValue_Free(&stack);
  const Unhandled u = RunUnhandled([&] { Exception_Unhandled(&value); });
  const std::string row(92, '#');
  EXPECT_EQ(u.report, row + "\nthe long message\n" + row + "\ninner (line 1)\n\n");
  EXPECT_EQ(u.exitCode, 1);
}

TEST_F(Errors, UnhandledOtherValuesPrintTheirText) {
  RValue v = Real(12);
  Unhandled u = RunUnhandled([&] { Exception_Unhandled(&v); });
  EXPECT_EQ(u.report, "12\n");
  EXPECT_EQ(u.exitCode, 1);
  Str s("thrown text");
  u = RunUnhandled([&] { Exception_Unhandled(&s.v); });
  EXPECT_EQ(u.report, "thrown text\n");
}

// A handler: a function object the test's hooks call.
double g_handlerResult = 0;
int g_handlerCalls = 0;
std::string g_handlerArgument;

void InstallHandler(double result, bool throws = false) {
  static ZRObjectBase* s_handler;
  static bool s_throws;
  s_throws = throws;
  g_handlerResult = result;
  g_handlerCalls = 0;
  s_handler = NativeFunction_New(
      [](RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
        ++g_handlerCalls;
        // The argument is the exception struct: its message.
        g_handlerArgument = argc == 1 && (args[0].kind & KIND_MASK) == VALUE_OBJECT ? MemberText(args[0].pObj, "message")
                                                                                     : "?";
        if (s_throws) ZRError("handler failed");
        result = Real(g_handlerResult);
      },
      0);
  RValue handler = Object(s_handler);
  Exception_SetUnhandledHandler(&handler);
}

TEST_F(Errors, TheHandlersResultIsTheExitCode) {
  InstallHandler(3);
  const Unhandled u = RunUnhandled([] {
    try {
      ZRError("caught by the handler");
    } catch (const ZRKVLException& e) {
      Exception_Unhandled(e);
    }
  });
  EXPECT_EQ(g_handlerCalls, 1);
  EXPECT_EQ(g_handlerArgument, "caught by the handler");
  EXPECT_EQ(u.exitCode, 3);
  EXPECT_EQ(g_RunnerExitCode, 3);
  EXPECT_EQ(u.report, "");  // no report
  EXPECT_TRUE(g_ErrorsSuppressed);  // set before the result is converted
}

TEST_F(Errors, AHandlerResultOf0StillEndsAsAFailure) {
  InstallHandler(0);
  const Unhandled u = RunUnhandled([] {
    try {
      ZRError("fatal");
    } catch (const ZRKVLException& e) {
      Exception_Unhandled(e);
    }
  });
  EXPECT_EQ(g_handlerCalls, 1);
  EXPECT_NE(u.exitCode, 0);
  EXPECT_EQ(u.exitCode, 1);
}

TEST_F(Errors, AFailingHandlerFallsBackToTheReport) {
  InstallHandler(3, /*throws=*/true);
  const Unhandled u = RunUnhandled([] {
    try {
      ZRError("original");
    } catch (const ZRKVLException& e) {
      Exception_Unhandled(e);
    }
  });
  EXPECT_EQ(u.exitCode, 1);
  EXPECT_NE(u.report.find("original"), std::string::npos);
}

TEST_F(Errors, ANonCallableHandlerIsIgnored) {
  RValue notCallable = Real(5);
  Exception_SetUnhandledHandler(&notCallable);
  const Unhandled u = RunUnhandled([] {
    try {
      ZRError("plain");
    } catch (const ZRKVLException& e) {
      Exception_Unhandled(e);
    }
  });
  EXPECT_EQ(u.exitCode, 1);
  EXPECT_NE(u.report.find("plain"), std::string::npos);
}

TEST_F(Errors, ExitCodeDecision) {
  struct Row {
    bool handlerRan;
    int32_t result;
    int32_t code;
  };
  const Row rows[] = {
      {false, 0, 1}, {false, 3, 1}, {true, 3, 3},   {true, 1, 1},     {true, 0, 1},
      {true, 256, 1}, {true, -256, 1}, {true, 255, 255}, {true, -1, -1}, {true, 257, 257},
  };
  for (const Row& r : rows) {
    const int32_t code = Exception_ExitCode(r.handlerRan, r.result);
    EXPECT_EQ(code, r.code) << r.handlerRan << " " << r.result;
    EXPECT_NE(code & 0xFF, 0) << "a fatal error never exits cleanly";
  }
}

TEST_F(Errors, TheDefaultFatalPathLogsAndKeepsTheReport) {
  Error_Report("the report", true);
  EXPECT_EQ(Error_LastReport(), "the report");
}

}  // namespace
