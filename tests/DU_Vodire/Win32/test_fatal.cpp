// Fatal errors: the report by event kind, the error dialog's choices through a
// scripted message-box answerer, the release-console line, the aborting state,
// and the names of events and keys.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_StackTrace.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Option/GameOptions.h"
#include "DU_Vodire/Files/Run/Run_Control.h"
#include "DU_Vodire/Files/Run/Run_Seams.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Win32/CommandLine.h"
#include "DU_Vodire/Win32/FatalError.h"
#include "DU_Vodire/Win32/Window.h"
#include "drivers/window/window.h"
#include "tests/common/recording_console.h"

namespace {

using test_common::RecordingConsole;

// Answers each message box with the next scripted button id and keeps the requests.
class ScriptedBoxes : public wnd::MessageBoxes {
 public:
  std::deque<int32_t> answers;
  std::vector<wnd::MessageBoxRequest> requests;
  int32_t Show(const wnd::MessageBoxRequest& request) override {
    requests.push_back(request);
    if (answers.empty()) return ERROR_FORM_ID_ABORT;
    const int32_t id = answers.front();
    answers.pop_front();
    return id;
  }
};

// The runner's own state the fatal path reads and writes.
bool& g_Headless = g_CommandLine.headless;
bool& g_ShowErrors = g_CommandLine.showErrors;
bool& g_AbortAll = g_GameOptions.errorsEndGame;
int32_t& g_RoomCode = g_RunState.roomCode;
int g_ClearInputCalls = 0;
ErrorReportContext g_Context;

struct FatalErrorTest : ::testing::Test {
  void SetUp() override {
    wnd::Set(wnd::MakeNullDriver());
    wnd::SetMessageBoxes(&boxes);
    savedShowOrThrow = g_pErrorShowOrThrow;
    savedReport = g_pErrorReport;
    savedContext = g_pErrorReportContext;
    FatalError_Install();
    savedIoClear = g_RunServices.ioClear;
    g_RunServices.ioClear = [] { ++g_ClearInputCalls; };
    g_pErrorReportContext = [](ErrorReportContext* c) { *c = g_Context; };
    g_ErrorFormPauseMs = 0;
    g_Headless = false;
    g_ShowErrors = true;
    g_AbortAll = false;
    g_RoomCode = -1;
    g_ClearInputCalls = 0;
    g_Context = ErrorReportContext{};
    g_ErrorOccurred = false;
    g_ErrorAborting = false;
  }
  void TearDown() override {
    wnd::SetMessageBoxes(nullptr);
    g_pErrorShowOrThrow = savedShowOrThrow;
    g_pErrorReport = savedReport;
    g_pErrorReportContext = savedContext;
    g_RunServices.ioClear = savedIoClear;
    g_Headless = false;
    g_ShowErrors = true;
    g_AbortAll = false;
    g_RunState = RunState();
    g_ErrorFormPauseMs = 100;
    g_ErrorAborting = false;
    g_ErrorOccurred = false;
    wnd::Set(wnd::MakeNullDriver());
  }
  static bool QuitPosted() {
    wnd::Message m;
    while (wnd::Get().PeekMessage(&m))
      if (m.message == wnd::WM_QUIT) return true;
    return false;
  }
  ScriptedBoxes boxes;
  RecordingConsole release{&g_ReleaseConsole};
  TErrorShowOrThrow savedShowOrThrow = nullptr;
  void (*savedReport)(const char*, bool) = nullptr;
  void (*savedContext)(ErrorReportContext*) = nullptr;
  void (*savedIoClear)() = nullptr;
};

// ---------------------------------------------------------------- report heads

struct HeadCase {
  const char* label;
  ErrorReportContext context;
  const char* expected;
};

ErrorReportContext Ctx(int32_t type, int32_t number, int32_t action, bool fragment = false) {
  ErrorReportContext c;
  c.eventType = type;
  c.eventNumber = number;
  c.actionNumber = action;
  c.objectName = "obj_player";
  c.roomName = "rm_start";
  c.timelineName = "tl_intro";
  c.shaderName = "sh_glow";
  c.fragmentShader = fragment;
  c.eventName = Event_GetName(type, number);
  return c;
}

TEST_F(FatalErrorTest, ReportHeadsByEventKind) {
  g_Headless = true;  // no dialog: the report is only logged
  const HeadCase cases[] = {
      {"room creation", Ctx(-2, 0, 1), "FATAL ERROR in Room Creation Code for room rm_start\n\n\nboom\n"},
      {"fragment shader", Ctx(-1, 0, 1, true),
       "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n"},
      {"vertex shader", Ctx(-1, 0, 1, false),
       "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n"},
      {"timeline", Ctx(100000, 30, 2), "ERROR in action number 2\nat time step30 of time line tl_intro:\nboom"},
      {"create event", Ctx(0, 0, 1), "ERROR in action number 1\nof Create Event for object obj_player:\nboom"},
      {"alarm", Ctx(2, 4, 1), "ERROR in action number 1\nof Alarm Event for alarm 4 for object obj_player:\nboom"},
      {"key press", Ctx(9, 65, 3),
       "ERROR in action number 3\nof Key Press Event for A-key Key for object obj_player:\nboom"},
  };
  for (const HeadCase& c : cases) {
    g_Context = c.context;
    // Event_GetName answers in one shared buffer: read it for this case.
    g_Context.eventName = Event_GetName(c.context.eventType, c.context.eventNumber);
    g_ErrorAborting = false;
    Error_ShowOrThrow("boom", false, true);
    EXPECT_EQ(FatalError_LastText(), std::string(c.expected)) << c.label;
  }
}

TEST_F(FatalErrorTest, ActionNumberOfACompiledEventComesFromItsName) {
  g_Headless = true;
  g_Context = Ctx(0, 0, 9);
  g_Context.hasRun = true;
  g_Context.runHasCode = true;
  g_Context.runName = "kvl_Object_obj_player_Create_12";
  g_Context.runLine = 4;
  g_Context.runSourceLine = "x = y;";
  Error_ShowOrThrow("boom", false, true);
  EXPECT_EQ(std::string(FatalError_LastText()),
            "ERROR in action number 12\nof Create Event for object obj_player:\nboom at "
            "kvl_Object_obj_player_Create_12 (line 4) - x = y;\n");
}

TEST_F(FatalErrorTest, WithShowOffTheErrorIsThrownAndNothingIsShown) {
  g_Context = Ctx(0, 0, 1);
  ScopedStackTraceFrame frame("kvl_Script_step", 7);
  try {
    Error_ShowOrThrow("thrown", true, false);
    FAIL() << "no exception";
  } catch (const ZRKVLException& e) {
    ASSERT_NE(e.info, nullptr);
    EXPECT_EQ(e.info->message, "thrown");
    EXPECT_EQ(e.info->longMessage, "ERROR in action number 1\nof Create Event for object obj_player:\nthrown");
    ASSERT_EQ(e.info->stacktrace.size(), 1u);
    EXPECT_EQ(e.info->stacktrace[0], "kvl_Script_step (line 7)");
  }
  EXPECT_TRUE(boxes.requests.empty());
  EXPECT_EQ(release.Text(), "");
  EXPECT_FALSE(g_ErrorOccurred);
}

TEST_F(FatalErrorTest, BeforeTheRuntimeIsReadyErrorsAreFatal) {
  g_ErrorThrowEnabled = false;
  g_Headless = true;
  g_Context = Ctx(0, 0, 1);
  EXPECT_NO_THROW(Error_ShowOrThrow("early", true, false));
  g_ErrorThrowEnabled = true;
  EXPECT_TRUE(g_ErrorAborting);
  EXPECT_NE(release.Text().find("ERROR!!! :: ERROR in action number 1"), std::string::npos);
}

// ---------------------------------------------------------------- dialog choices

TEST_F(FatalErrorTest, IgnoreGoesOnWithTheErrorFlagSet) {
  boxes.answers = {ERROR_FORM_ID_IGNORE};
  FatalError_Report("bad thing", false);
  ASSERT_EQ(boxes.requests.size(), 1u);
  const wnd::MessageBoxRequest& r = boxes.requests[0];
  EXPECT_EQ(r.title, "Code Error");
  ASSERT_EQ(r.buttons.size(), 4u);
  EXPECT_EQ(r.buttons[0].text, "Abort");
  EXPECT_EQ(r.buttons[1].text, "Ignore");
  EXPECT_EQ(r.buttons[2].text, "Copy");
  EXPECT_EQ(r.buttons[3].text, "Clear");
  EXPECT_TRUE(g_ErrorOccurred);
  EXPECT_FALSE(g_ErrorAborting);
  EXPECT_EQ(g_RoomCode, -1);
  EXPECT_FALSE(QuitPosted());
  EXPECT_EQ(release.Text(), "ERROR!!! :: bad thing\n");
  EXPECT_EQ(g_ClearInputCalls, 1);
}

// The dialog is shown over a window that has left full screen the display's
// way: the runner block no longer asks for full screen either.
TEST_F(FatalErrorTest, TheDialogLeavesFullscreenThroughTheDisplay) {
  SharedRunnerBlock_ResetToDefaults();
  Window_GetDisplay().SetFullscreen(true);
  ASSERT_EQ(g_pSharedRunnerBlock->fullscreenWanted, 1);
  boxes.answers = {ERROR_FORM_ID_IGNORE};
  FatalError_Report("bad thing", false);
  ASSERT_EQ(boxes.requests.size(), 1u);
  EXPECT_EQ(g_pSharedRunnerBlock->fullscreenWanted, 0);
  EXPECT_EQ(wnd::Get().Fullscreen(), wnd::FullscreenMode::Windowed);
  SharedRunnerBlock_ResetToDefaults();
}

TEST_F(FatalErrorTest, AbortEndsTheGameAfterTheFrame) {
  boxes.answers = {ERROR_FORM_ID_ABORT};
  FatalError_Report("bad thing", false);
  EXPECT_TRUE(g_ErrorAborting);
  EXPECT_EQ(g_RoomCode, ROOM_CODE_ERROR_END);
  EXPECT_TRUE(QuitPosted());
}

TEST_F(FatalErrorTest, CopyPutsTheReportOnTheClipboardAndClearBlanksIt) {
  boxes.answers = {ERROR_FORM_ID_COPY, ERROR_FORM_ID_CLEAR, ERROR_FORM_ID_IGNORE};
  FatalError_Report("a\tb\nc", false);
  std::string clip;
  ASSERT_TRUE(wnd::Get().GetClipboardText(&clip));
  EXPECT_EQ(clip, "\r\n" + std::string(43, '_') + "\r\na       b\r\nc");
  ASSERT_EQ(boxes.requests.size(), 3u);
  EXPECT_EQ(boxes.requests[1].text, clip);  // Copy keeps the dialog open
  EXPECT_EQ(boxes.requests[2].text, " ");   // Clear leaves a single space
  EXPECT_FALSE(g_ErrorAborting);
}

TEST_F(FatalErrorTest, AbortOnEveryErrorOffersNoIgnore) {
  g_AbortAll = true;
  boxes.answers = {ERROR_FORM_ID_IGNORE};  // not offered: counts as Abort
  FatalError_Report("bad", false);
  ASSERT_EQ(boxes.requests.size(), 1u);
  for (const wnd::MessageBoxButton& b : boxes.requests[0].buttons) EXPECT_NE(b.text, "Ignore");
  EXPECT_TRUE(g_ErrorAborting);
}

TEST_F(FatalErrorTest, TheErrorsEndTheGameOptionAbortsOnEveryError) {
  for (bool option : {false, true}) {
    g_ErrorAborting = false;
    g_RoomCode = -1;
    g_GameOptions.errorsEndGame = option;
    g_ShowErrors = false;
    FatalError_Report("bad", false);
    EXPECT_EQ(g_ErrorAborting, option) << option;
    EXPECT_EQ(g_RoomCode, option ? -400 : -1) << option;
    QuitPosted();
  }
  g_GameOptions.errorsEndGame = false;
}

TEST_F(FatalErrorTest, ErrorsNotShownAreLoggedAndTheGameGoesOn) {
  g_ShowErrors = false;
  FatalError_Report("quiet", false);
  EXPECT_TRUE(boxes.requests.empty());
  EXPECT_EQ(release.Text(), "ERROR!!! :: quiet\n");
  EXPECT_FALSE(g_ErrorAborting);
  FatalError_Report("forced", true);
  EXPECT_TRUE(g_ErrorAborting);
}

TEST_F(FatalErrorTest, ASecondErrorWhileAbortingChangesNothing) {
  boxes.answers = {ERROR_FORM_ID_ABORT};
  FatalError_Report("first", false);
  ASSERT_TRUE(g_ErrorAborting);
  const std::string logged = release.Text();
  FatalError_Report("second", false);
  EXPECT_EQ(boxes.requests.size(), 1u);
  EXPECT_EQ(release.Text(), logged);
  EXPECT_STREQ(FatalError_LastText(), "first");
  FatalError_ResetForRestart();
  EXPECT_FALSE(g_ErrorAborting);
}

TEST_F(FatalErrorTest, ABoxThatNeverClosesEndsAsAbort) {
  for (int i = 0; i < 200; ++i) boxes.answers.push_back(ERROR_FORM_ID_COPY);
  g_ErrorForm.text = "x";
  g_ErrorForm.allowIgnore = true;
  EXPECT_EQ(ErrorForm_Show(), ERROR_FORM_ABORT);
  boxes.answers = {-1};  // closed without a button
  EXPECT_EQ(ErrorForm_Show(), ERROR_FORM_ABORT);
}

// With the break switched on and no debugger tracing the tests, the dialog is
// shown as before.
TEST_F(FatalErrorTest, TheBreakOnErrorSwitchWithoutADebuggerShowsTheDialog) {
  ASSERT_FALSE(Error_NativeDebuggerAttached());
  g_ErrorBreakIntoDebugger = true;
  boxes.answers = {ERROR_FORM_ID_IGNORE};
  g_ErrorForm.text = "x";
  g_ErrorForm.allowIgnore = true;
  EXPECT_EQ(ErrorForm_Show(), ERROR_FORM_IGNORE);
  g_ErrorBreakIntoDebugger = false;
}

TEST_F(FatalErrorTest, UnhandledScriptExceptionUsesTheFatalPath) {
  void (*savedExit)(int32_t) = g_pProcessExit;
  struct Exited {
    int32_t code;
  };
  g_pProcessExit = [](int32_t code) { throw Exited{code}; };
  boxes.answers = {ERROR_FORM_ID_IGNORE};
  g_Context = Ctx(0, 0, 1);
  try {
    Error_ShowOrThrow("uncaught", true, false);
  } catch (const ZRKVLException& e) {
    try {
      Exception_Unhandled(e);
    } catch (const Exited& x) {
      EXPECT_EQ(x.code, 1);
    }
  }
  g_pProcessExit = savedExit;
  ASSERT_EQ(boxes.requests.size(), 1u);
  EXPECT_NE(boxes.requests[0].text.find("uncaught"), std::string::npos);
  EXPECT_NE(release.Text().find("ERROR!!! :: "), std::string::npos);
}

// ---------------------------------------------------------------- texts

TEST(FatalErrorText, DialogTextFormat) {
  const std::string rule = "\r\n" + std::string(43, '_') + "\r\n";
  const struct {
    const char* in;
    std::string out;
  } cases[] = {
      {"a\tb\nc", rule + "a       b\r\nc"},
      {"one\r\ntwo", rule + "one\r\ntwo"},
      {"one\n\rtwo", rule + "one\r\ntwo"},
      {"one\n\n\ntwo", rule + "one\r\n\r\ntwo"},
      {"end\n", rule + "end\r\n"},
      {"", rule},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorForm_FormatText(c.in), c.out) << c.in;
}

TEST(FatalErrorText, EventNames) {
  Object_AddForTest(3, "obj_wall", -1);
  const struct {
    int32_t type, number;
    const char* name;
  } cases[] = {
      {0, 0, "Create Event"},
      {1, 0, "Destroy Event"},
      {2, 11, "Alarm Event for alarm 11"},
      {3, 1, " Step Event1"},
      {4, 3, "Collision Event with object obj_wall"},
      {4, 9, "Collision Event with object <undefined>"},
      {5, 32, "Keyboard Event for <Space> Key"},
      {6, 0, "Mouse Event for Left Button"},
      {6, 18, "Mouse Event for Joystick 1 Up"},
      {6, 28, "Mouse Event for Joystick 1 Button 8"},
      {6, 34, "Mouse Event for Joystick 2 Down"},
      {6, 36, "Mouse Event for Joystick 2 Button 1"},
      {6, 58, "Mouse Event for Glob Middle Released"},
      {6, 61, "Mouse Event for Mouse Wheel Down"},
      {6, 20, "Mouse Event for <unknown>"},
      {7, 2, "Other Event: Game Start"},
      {7, 25, "Other Event: User Defined 15"},
      {7, 47, "Other Event: Outside View 7"},
      {7, 50, "Other Event: Boundary View 0"},
      {7, 58, "Other Event: Animation Update"},
      {7, 59, "Other Event: <unknown>"},
      {7, 62, "Async Event: HTTP"},
      {7, 80, "Async Event: Audio Playback Ended"},
      {7, 64, "Async Event: <unknown>"},
      {8, 0, "Draw Event"},
      {9, 13, "Key Press Event for <Enter> Key"},
      {10, 112, "Key Release Event for F1 Key"},
      {14, 0, "PreCreate Event"},
      {12, 0, "<Unknown Event>"},
  };
  for (const auto& c : cases) EXPECT_STREQ(Event_GetName(c.type, c.number), c.name) << c.type << "/" << c.number;
  EXPECT_STREQ(Event_GetName(4, 5), "Collision Event with object <undefined>");
  Object_FreeAll();
}

TEST(FatalErrorText, KeyNames) {
  const struct {
    int32_t code;
    const char* name;
  } cases[] = {
      {0, "<no key>"},   {1, "<any key>"},   {8, "<Backspace>"}, {27, "<Escape>"}, {46, "<Delete>"},
      {48, "0-key"},     {90, "Z-key"},      {96, "Keypad-0"},   {105, "Keypad-9"}, {106, "Keypad *"},
      {111, "Keypad /"}, {112, "F1"},        {123, "F12"},       {124, "<unknown>"}, {-5, "<unknown>"},
      {108, "<unknown>"},
  };
  for (const auto& c : cases) EXPECT_STREQ(Key_GetName(c.code), c.name) << c.code;
}

}  // namespace
