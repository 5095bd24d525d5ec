// The "Interaction" family's dialogs, messages and high-score built-ins.
//
// Modal dialogs block the step until answered. Asynchronous ones are requests on
// the asynchronous request list: queued oldest first, shown one at a time, and
// delivered at the next step as the dialog event (63) with a ds_map; the next
// queued dialog is shown when the previous one is delivered.
#include "DU_Vodire/Files/Function/Function_Dialog.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Debug/Debug_Messages.h"
#include "DU_Vodire/Files/Debug/Debug_NetworkInterface.h"
#include "DU_Vodire/Files/Function/Function_Platform.h"
#include "DU_Vodire/Files/Function/Function_Platform_HighScore.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Graphics/Graphics_Text.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/Mutex.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "DU_Vodire/Win32/Platform_Services.h"
#include "DU_Vodire/Win32/Window.h"
#include "drivers/dialog/dialog.h"

// Runs the built-in dialogs and high-score functions that scripts call. Modal calls turn their
// arguments into a dlg::Request, wait in Show and write the answer straight to the result.
// Asynchronous calls pass through Request, which queues a context and returns its id. ShowNext
// shows the front of the queue and Complete stores the answer in it; Deliver later turns that
// answer into a ds_map, removes the context and calls ShowNext again.
// Interaction_RegisterFunctions has to run first, since it registers the functions and also sets
// the caption that most dialogs use.
std::vector<std::string> g_ChosenOpenFiles;
std::vector<std::string> g_ChosenSaveFiles;

namespace {

constexpr size_t kDialogTextLimit = 8193;  // bytes of an answer, before the terminator
// Add raises this for each registration, and Interaction_RegisterFunctions compares it with the
// expected total.
int32_t g_InteractionCount = 0;
std::string g_DialogCaption;

// Applied both to preset texts going into a dialog and to answers coming back, so neither side
// handles more than the limit. Longer text is shortened, not refused.
std::string Cut(std::string s) {
  if (s.size() > kDialogTextLimit) s.resize(kDialogTextLimit);
  return s;
}

// One queued dialog. The meaning of the three strings depends on kind: for a login they are user
// name, password and nothing; for the others they are caption, prompt and preset text. ShowNext
// relies on this layout, so a new kind must be handled there, in Complete and in Deliver.
struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT {
  DIALOG_REQ_CONTEXT(AsyncProcessFn process, int32_t kind, std::string first, std::string second, std::string third)
      : HTTP_REQ_CONTEXT(nullptr, 0, process, nullptr, nullptr, false),
        kind(kind),
        first(std::move(first)),
        second(std::move(second)),
        third(std::move(third)) {}
  int32_t kind;  // 0 input, 1 question, 2 message, 3 login
  std::string first, second, third;
  // Filled on completion, under the lock.
  int32_t status = 0;
  std::string answer;
  std::string password;
};

// Oldest first; the front is the dialog on screen.
std::deque<DIALOG_REQ_CONTEXT*> g_DialogQueue;

// Gives argument i as text, or an empty string when the caller passed fewer arguments, so handlers
// can ask for optional arguments without checking argc. The converted text is a fresh buffer,
// which is copied into the string before ZRFree releases it.
std::string TextOf(int argc, RValue* args, int i) {
  if (i >= argc) return std::string();
  char* text = RValue_ToNewText(&args[i]);
  std::string s = text != nullptr ? text : "";
  ZRFree(text);
  return s;
}

// The old content is released before the new value is written, because writing over it directly
// could lose whatever it still held.
void SetReal(RValue& r, double d) {
  RValue_Free(&r);
  RValue_FromReal(&r, d);
}

void SetText(RValue& r, const std::string& text) {
  RValue_Free(&r);
  RValue_SetStringCopy(&r, text.c_str());
}

void Complete(DIALOG_REQ_CONTEXT* r, const dlg::Answer& a) {
  // The state is set to completed before the answer is stored, so the lock must cover the whole
  // function: another thread that takes it can't see a completed request with half an answer.
  Mutex::Lock(Async_Mutex());
  r->state = kAsyncCompleted;
  if (r->kind == 3) {
    r->answer = a.ok ? Cut(a.text) : std::string();
    r->password = a.ok ? Cut(a.password) : std::string();
    // A login's status is the length of the user name plus one, so "anna" gives 5. A cancelled
    // login or an empty user name gives 0, even if a password was typed.
    r->status = a.ok && !r->answer.empty() ? static_cast<int32_t>(r->answer.size()) + 1 : 0;
  } else {
    r->status = a.ok ? 1 : 0;
    r->answer = a.ok ? Cut(a.text) : std::string();
  }
  Mutex::Unlock(Async_Mutex());
}

// Shows the front request and completes it before returning, since Show hands back the answer
// directly. The request stays at the front afterwards; Deliver is what removes it, and until then
// no later dialog is shown.
void ShowNext() {
  if (g_DialogQueue.empty()) return;
  DIALOG_REQ_CONTEXT* r = g_DialogQueue.front();
  dlg::Request q;
  switch (r->kind) {
    case 0:
      q.kind = dlg::Kind::Input;
      break;
    case 1:
      q.kind = dlg::Kind::Question;
      break;
    case 2:
      q.kind = dlg::Kind::Message;
      break;
    default:
      q.kind = dlg::Kind::Login;
      break;
  }
  if (r->kind == 3) {
    q.caption = "Login";
    q.text = Cut(r->first);
    q.password = Cut(r->second);
  } else {
    q.caption = r->first;
    q.prompt = r->second;
    q.text = Cut(r->third);
  }
  // The lock is not held while the dialog is open; Complete takes it only to store the answer.
  const dlg::Answer a = dlg::Get().Show(q);
  if (r->kind == 1) g_MainConsole->Output(a.ok ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
  Complete(r, a);
}

// Builds the event's map from the finished request, takes the request off the queue, then shows
// the next one. The returned sub-type selects the event that receives the map.
int32_t Deliver(HTTP_REQ_CONTEXT* request, void*, int32_t* map) {
  auto* r = static_cast<DIALOG_REQ_CONTEXT*>(request);
  const double id = r->id;
  switch (r->kind) {
    case 0:
    case 1: {
      // Number and text requests share this map, so both forms are filled in: an answer of "12.5"
      // gives result "12.5" and value 12.5, while "abc" gives value 0. A cancelled dialog has an
      // empty result, value 0 and status 0.
      const DsMapTriple t[] = {{"id", id, nullptr},
                               {"result", 0, r->answer.c_str()},
                               {"value", std::atof(r->answer.c_str()), nullptr},
                               {"status", static_cast<double>(r->status), nullptr}};
      *map = DsMap_CreateFromPairs(4, t);
      break;
    }
    case 2: {
      // A message has nothing to choose, so its status is 1 however it was closed.
      const DsMapTriple t[] = {{"id", id, nullptr}, {"status", 1, nullptr}};
      *map = DsMap_CreateFromPairs(2, t);
      break;
    }
    default: {
      const DsMapTriple t[] = {{"id", id, nullptr},
                               {"username", 0, r->answer.c_str()},
                               {"password", 0, r->password.c_str()},
                               {"status", static_cast<double>(r->status), nullptr}};
      *map = DsMap_CreateFromPairs(4, t);
      break;
    }
  }
  // The request must leave the queue before ShowNext runs, or the same dialog would be at the
  // front and be shown again. The search also copes with a request that is no longer queued, as
  // after Dialog_ForgetQueue.
  for (auto it = g_DialogQueue.begin(); it != g_DialogQueue.end(); ++it) {
    if (*it == r) {
      g_DialogQueue.erase(it);
      break;
    }
  }
  ShowNext();
  return kAsyncDialog;
}

// Queues a dialog and returns the id that its event will carry. With an empty queue the dialog is
// shown at once, so it has been answered by the time the id is returned. Otherwise it waits until
// Deliver has dealt with the ones ahead of it.
int32_t Request(int32_t kind, std::string first, std::string second, std::string third) {
  auto* r = new DIALOG_REQ_CONTEXT(Deliver, kind, std::move(first), std::move(second), std::move(third));
  // Must be read before the push, which makes the queue non-empty.
  const bool wasEmpty = g_DialogQueue.empty();
  g_DialogQueue.push_back(r);
  const int32_t id = r->id;
  if (wasEmpty) ShowNext();
  return id;
}

// A modal dialog while a debugger is connected: its thread keeps the link served
// while this one waits for the answer.
struct DebuggerKeptAlive {
  // The thread is started only with a debugger connected, while the destructor calls the stop in
  // either case. Copying is disabled so that one guard makes one stop call.
  DebuggerKeptAlive() {
    if (Debug_IsConnected()) Debug_StartThread();
  }
  ~DebuggerKeptAlive() { Debug_StopThread(); }
  DebuggerKeptAlive(const DebuggerKeptAlive&) = delete;
  DebuggerKeptAlive& operator=(const DebuggerKeptAlive&) = delete;
};

// Shows a modal input box with the shared caption. Returns false on cancel and then leaves *answer
// untouched; an empty answer that was confirmed returns true.
bool InputQuery(const std::string& prompt, const std::string& text, std::string* answer) {
  dlg::Request q;
  q.kind = dlg::Kind::Input;
  q.caption = g_DialogCaption;
  q.prompt = prompt;
  q.text = Cut(text);
  DebuggerKeptAlive alive;
  const dlg::Answer a = dlg::Get().Show(q);
  if (!a.ok) return false;
  *answer = Cut(a.text);
  return true;
}

#define BUILTIN(fn) void fn(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

// A modal dialog while a debugger is connected tells it so, unless the game was built
// without the debugger's messages.
void NoteModalDialog() {
  if (Debug_IsConnected() && BuiltinGameInfo_DebuggerMessagesOn()) Debug_AddMessage(kDebugMsgOutput, "Show modal dialog");
}

BUILTIN(F_ShowMessage) {
  (void)result;
  NoteModalDialog();
  {
    // The inner block ends the guard, and with it the debugger thread, before IO_Clear runs.
    DebuggerKeptAlive alive;
    ShowMessageBox(TextOf(argc, args, 0).c_str());
  }
  IO_Clear();
}
BUILTIN(F_ShowQuestion) {
  dlg::Request q;
  q.kind = dlg::Kind::Question;
  q.caption = g_DialogCaption;
  q.prompt = TextOf(argc, args, 0);
  bool yes;
  NoteModalDialog();
  {
    DebuggerKeptAlive alive;
    yes = dlg::Get().Show(q).ok;
  }
  g_MainConsole->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
  SetReal(result, yes ? 1.0 : 0.0);
  IO_Clear();
}
BUILTIN(F_ShowMessageAsync) {
  SetReal(result, Request(2, g_DialogCaption, TextOf(argc, args, 0), std::string()));
  IO_Clear();
}
BUILTIN(F_ShowQuestionAsync) {
  SetReal(result, Request(1, g_DialogCaption, TextOf(argc, args, 0), std::string()));
  IO_Clear();
}
BUILTIN(F_ShowError) {
  (void)result;
  if (argc > 1) RValue_AsBool(&args[1]);
  // Execution continues past this call only in the suppressed case, so code that must always run
  // has to come before it.
  ZRErrorText(TextOf(argc, args, 0).c_str());
  // Reached only while errors are suppressed: the debugger hears of it instead.
  if (BuiltinGameInfo_DebuggerMessagesOn()) Debug_AddMessage(kDebugMsgOutput, "Show error");
}
BUILTIN(F_ShowInfo) {
  (void)result, (void)argc, (void)args;
  g_MainConsole->Output("show_info(str) not supported\n");
  IO_Clear();
}
BUILTIN(F_GetInteger) {
  std::string answer;
  // The text is converted with atof and not rounded, so "3.7" returns 3.7 and text that is no
  // number returns 0. On cancel the result is not written.
  if (InputQuery(TextOf(argc, args, 0), TextOf(argc, args, 1), &answer)) SetReal(result, std::atof(answer.c_str()));
  IO_Clear();
}
BUILTIN(F_GetString) {
  std::string answer;
  // Cancel and a confirmed empty answer look the same to the script: both return an empty string.
  if (!InputQuery(TextOf(argc, args, 0), TextOf(argc, args, 1), &answer)) answer.clear();
  SetText(result, answer);
  IO_Clear();
}
BUILTIN(F_GetInputAsync) {
  SetReal(result, Request(0, g_DialogCaption, TextOf(argc, args, 0), TextOf(argc, args, 1)));
}
BUILTIN(F_GetLoginAsync) { SetReal(result, Request(3, TextOf(argc, args, 0), TextOf(argc, args, 1), std::string())); }

// Shared by the four file choosers. The plain forms leave directory and caption at the request's
// defaults; the ext forms read them from arguments 2 and 3. Cancelling returns an empty string and
// grants no file access.
void FileDialog(RValue& result, int argc, RValue* args, bool save, bool ext) {
  dlg::Request q;
  q.kind = save ? dlg::Kind::SaveFile : dlg::Kind::OpenFile;
  q.filter = TextOf(argc, args, 0);
  q.fileName = TextOf(argc, args, 1);
  // A longer suggested name is cut to 259 bytes, and the chooser still opens.
  if (q.fileName.size() > 259) q.fileName.resize(259);
  if (ext) {
    q.directory = TextOf(argc, args, 2);
    q.caption = TextOf(argc, args, 3);
  }
  const dlg::Answer a = dlg::Get().Show(q);
  if (a.ok && !a.text.empty()) {
    (save ? g_ChosenSaveFiles : g_ChosenOpenFiles).push_back(a.text);
    // The player's choice becomes reachable through the file sandbox: an opened file
    // for reading, a saved one for writing, exactly that path.
    LoadSave_AddPermittedPath(save ? &g_WritePermittedPaths : &g_ReadPermittedPaths, a.text.c_str(), false);
    SetText(result, a.text);
  } else {
    SetText(result, "");
  }
  IO_Clear();
}
BUILTIN(F_GetOpenFilename) { FileDialog(result, argc, args, false, false); }
BUILTIN(F_GetSaveFilename) { FileDialog(result, argc, args, true, false); }
BUILTIN(F_GetOpenFilenameExt) { FileDialog(result, argc, args, false, true); }
BUILTIN(F_GetSaveFilenameExt) { FileDialog(result, argc, args, true, true); }

BUILTIN(F_HighscoreClear) {
  (void)result, (void)argc, (void)args;
  HighScore_Reset();
}
BUILTIN(F_HighscoreAdd) {
  (void)result;
  if (argc < 2) return;
  HighScore_Insert(ZRGetString(args, 0), ZRGetInt32(args, 1));
}
BUILTIN(F_HighscoreValue) { SetReal(result, argc > 0 ? HighScore_GetScore(ZRGetInt32(args, 0)) : 0); }
BUILTIN(F_HighscoreName) { SetText(result, argc > 0 ? HighScore_GetName(ZRGetInt32(args, 0)) : std::string()); }
BUILTIN(F_DrawHighscore) {
  (void)result;
  if (argc < 4) return;
  const int32_t x1 = ZRGetInt32(args, 0), y1 = ZRGetInt32(args, 1);
  const int32_t x2 = ZRGetInt32(args, 2), y2 = ZRGetInt32(args, 3);
  // Integer division drops the remainder: y1 = 100 and y2 = 305 give rows of 20, so entry 1 is
  // drawn at 100 and entry 3 at 140.
  const int32_t row = (y2 - y1) / 10;
  // Names left-aligned at x1, scores right-aligned at x2, in the current font,
  // colour and alignment.
  for (int32_t p = 1; p <= kHighScoreEntries; ++p) {
    const float y = static_cast<float>(y1 + (p - 1) * row);
    const std::string score = std::to_string(HighScore_GetScore(p));
    GR_Text_Draw(static_cast<float>(x1), y, HighScore_GetName(p).c_str(), -1, -1);
    // The score's measured width is subtracted from x2 so that its right edge lands there,
    // whatever its number of digits.
    GR_Text_Draw(static_cast<float>(x2 - GR_Text_Width(score.c_str(), -1, -1)), y, score.c_str(), -1, -1);
  }
}

#undef BUILTIN

void Add(const char* name, TBuiltinFunction fn, int32_t argc) {
  Function_Add(name, fn, argc, false);
  ++g_InteractionCount;
}

}  // namespace

void Interaction_RegisterFunctions() {
  // The caption is copied here, so a later change to the startup settings doesn't reach the
  // dialogs until this runs again.
  g_DialogCaption = g_WindowStartup.caption;
  // Reset so that a second registration counts from zero and doesn't report a false mismatch.
  g_InteractionCount = 0;
  Add("show_message", F_ShowMessage, 1);
  Add("show_question", F_ShowQuestion, 1);
  Add("show_message_async", F_ShowMessageAsync, 1);
  Add("show_question_async", F_ShowQuestionAsync, 1);
  Add("show_error", F_ShowError, 2);
  Add("show_info", F_ShowInfo, 0);
  // load_info: with the input family.
  Add("highscore_clear", F_HighscoreClear, 0);
  Add("highscore_add", F_HighscoreAdd, 2);
  Add("highscore_value", F_HighscoreValue, 1);
  Add("highscore_name", F_HighscoreName, 1);
  Add("draw_highscore", F_DrawHighscore, 4);
  Add("get_integer", F_GetInteger, 2);
  Add("get_integer_async", F_GetInputAsync, 2);
  Add("get_string", F_GetString, 2);
  Add("get_string_async", F_GetInputAsync, 2);
  Add("get_login_async", F_GetLoginAsync, 2);
  Add("get_open_filename", F_GetOpenFilename, 2);
  Add("get_save_filename", F_GetSaveFilename, 2);
  Add("get_open_filename_ext", F_GetOpenFilenameExt, 4);
  Add("get_save_filename_ext", F_GetSaveFilenameExt, 4);
  // A mismatch only prints a line on the console; the functions stay registered.
  if (g_InteractionCount != kInteractionBuiltinCount)
    g_MainConsole->Output("Interaction built-ins: registered %d, expected %d\n", g_InteractionCount,
                          kInteractionBuiltinCount);
}

int32_t Interaction_RegisteredCount() { return g_InteractionCount; }

int32_t Dialog_QueueLength() { return static_cast<int32_t>(g_DialogQueue.size()); }

void Dialog_ForgetQueue() { g_DialogQueue.clear(); }
