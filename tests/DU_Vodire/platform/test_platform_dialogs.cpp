// Dialogs answered by the scripted answerer: modal results, asynchronous
// requests delivered as dialog events one after another, file choosers; and the
// high-score table with its file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Debug/Debug_Messages.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Function/Function_Dialog.h"
#include "DU_Vodire/Files/Function/Function_Platform.h"
#include "DU_Vodire/Files/Function/Function_Platform_HighScore.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Object/Object_AsyncEvents.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Files/Variable/BuiltinVars.h"
#include "DU_Vodire/Platform/RefCountedString.h"
#include "drivers/dialog/dialog.h"
#include "drivers/window/window.h"
#include "tests/common/builtin_calls.h"
#include "tests/common/recording_console.h"

namespace {

using test_common::Call;
using test_common::Num;
using test_common::Str;
using test_common::Text;

// Answers message boxes without opening a window. It keeps a copy of the request and returns at
// once, so a test never waits for a user and can look at the text and flags afterwards.
struct RecordingBoxes : wnd::MessageBoxes {
  std::vector<wnd::MessageBoxRequest> shown;
  int32_t Show(const wnd::MessageBoxRequest& r) override {
    shown.push_back(r);
    return 1;
  }
};

// One delivered event: its sub-type and its map as texts.
struct Event {
  int32_t subType;
  std::map<std::string, std::string> map;
};
// Global because Record is installed as a plain function and has no fixture to write to. SetUp
// empties it, so indexes count from the current test's first event.
std::vector<Event> g_Events;

// A string comes back as its own text, with a null text read as empty; any other kind is printed
// from val with %g, so 1.0 becomes "1". %g keeps six significant digits, so expected numbers
// should pass through here too, as the id checks do.
std::string ValueText(const RValue& v) {
  if (RValue_Kind(v) == VALUE_STRING) return RValue_StringText(&v) != nullptr ? RValue_StringText(&v) : "";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", v.val);
  return buffer;
}

// Installed as the dispatch, so it runs inside AsyncEvents_Deliver and reads the map that is
// current at that moment. Values are copied as text, so the tests do not need the map later. A key
// the map lacks is left out, and reading it with [] then gives "", the same as an empty value.
void Record(int32_t subType) {
  Event e{subType, {}};
  if (CDS_Map* map = DS_GetMap(Async_CurrentMap())) {
    for (const char* key : {"id", "status", "result", "value", "username", "password"}) {
      RValue k;
      k.kind = VALUE_UNDEFINED;
      RValue_SetStringCopy(&k, key);
      if (DsMapPair* p = map->Find(&k)) e.map[key] = ValueText(p->value);
      // The key's string copy belongs to this round of the loop and is released whether or not the
      // key was found.
      RValue_Free(&k);
    }
  }
  g_Events.push_back(e);
}

// Connects the dialog built-ins to scripted answers, recorded boxes and a text console, and sends
// delivered events to Record. All of these are reached through globals, so TearDown has to undo
// each one before the members are destroyed.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg::Set(&answers_);
    wnd::SetMessageBoxes(&boxes_);
    saveMain_ = g_MainConsole;
    g_MainConsole = &main_;
    Async_SetDispatch(Record);
    g_Events.clear();
    // The function table is emptied before registering, so the family starts at index 0; the
    // registration test looks names up by index.
    Function_Clear();
    Interaction_RegisterFunctions();
  }
  void TearDown() override {
    // Pending requests and queued dialogs are dropped first, so a test that stops early leaves
    // nothing to be delivered into the next one.
    Async_FreeAll();
    Dialog_ForgetQueue();
    Async_SetDispatch(nullptr);
    Function_Clear();
    dlg::Set(nullptr);
    wnd::SetMessageBoxes(nullptr);
    g_MainConsole = saveMain_;
  }

  dlg::ScriptedDialogs answers_;
  RecordingBoxes boxes_;
  test_common::TextConsole main_;
  // The console that was installed before the test. main_ dies with the fixture, so the global
  // pointer must go back to this one.
  tagIConsole* saveMain_ = nullptr;
};

TEST_F(DialogTest, TheFamilyRegistersItsNamesInOrder) {
  EXPECT_EQ(Interaction_RegisteredCount(), kInteractionBuiltinCount);
  EXPECT_EQ(Function_Count(), kInteractionBuiltinCount);
  // Checks at the start, the middle and index 19 pin the order: a name inserted or removed between
  // them shifts a later index.
  EXPECT_STREQ(Function_Get(0)->name, "show_message");
  EXPECT_STREQ(Function_Get(6)->name, "highscore_clear");
  EXPECT_STREQ(Function_Get(19)->name, "get_save_filename_ext");
  EXPECT_EQ(Function_Get(19)->argumentCount, 4);
}

TEST_F(DialogTest, ModalAnswers) {
  // Queued answers are used up in order, one per dialog. The leading digits count and the rest is
  // dropped, so "12abc" gives 12.
  answers_.QueueOk("12abc");
  EXPECT_EQ(Call("get_integer", {Str("How many?"), Num(3)}).val, 12.0);
  EXPECT_EQ(answers_.Shown().back().prompt, "How many?");
  // The numeric default 3 reaches the dialog as the text "3".
  EXPECT_EQ(answers_.Shown().back().text, "3");
  answers_.QueueOk("abc");
  EXPECT_EQ(Call("get_integer", {Str("p"), Num(0)}).val, 0.0);
  // Cancel differs from an unreadable answer: "abc" above gives the number 0, while Cancel gives
  // undefined.
  answers_.QueueCancel();
  EXPECT_EQ(RValue_Kind(Call("get_integer", {Str("p"), Num(0)})), VALUE_UNDEFINED);
  answers_.QueueCancel();
  EXPECT_EQ(Text(Call("get_string", {Str("p"), Str("d")})), "");  // a string, not undefined
  answers_.QueueOk("Ada");
  EXPECT_EQ(Text(Call("get_string", {Str("Name?"), Str("")})), "Ada");
  answers_.QueueOk("1");
  EXPECT_EQ(Call("show_question", {Str("Sure?")}).val, 1.0);
  answers_.QueueCancel();
  EXPECT_EQ(Call("show_question", {Str("Sure?")}).val, 0.0);
  // Two lines for the two show_question calls, in call order; the number and string dialogs write
  // nothing to the console.
  EXPECT_EQ(main_.text, "Finished dialog - IDOK\nFinished dialog - IDCANCEL\n");
}

TEST_F(DialogTest, MessagesGoThroughTheWindowLayersTopmostBox) {
  // The argument is a number on purpose: the box must receive it converted to the text "42".
  Call("show_message", {Num(42)});
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "42");
  EXPECT_TRUE(boxes_.shown[0].topmost);
  // The scripted answerer sees nothing, since show_message goes to the message boxes and not to
  // the dialog driver.
  EXPECT_TRUE(answers_.Shown().empty());
}

TEST_F(DialogTest, ShowErrorRaisesTheTextAsWritten) {
  std::string message;
  try {
    // The %d must survive unchanged, which shows that the message is not used as a format string.
    // If nothing is thrown, message stays empty and the comparison below fails.
    Call("show_error", {Str("bad %d thing"), Num(1)});
  } catch (const ZRKVLException& e) {
    message = e.info != nullptr ? e.info->message : "";
  }
  EXPECT_EQ(message, "bad %d thing");
  // With errors suppressed the call returns, and the debugger's log hears of it unless
  // the game was built without its messages.
  const bool suppressed = g_ErrorsSuppressed;
  const uint32_t flags = g_BuiltinGameInfo.headerFlags;
  g_ErrorsSuppressed = true;
  // Flags 0 must log one message and flags 1 none, with errors suppressed in both rounds.
  for (const uint32_t header : {0u, 1u}) {
    g_BuiltinGameInfo.headerFlags = header;
    // Emptied in each round, so the count below belongs to this call alone.
    Debug_ClearMessages();
    Call("show_error", {Str("quiet"), Num(0)});
    if (header == 0) {
      ASSERT_EQ(Debug_MessageCount(), 1u);
      EXPECT_EQ(Debug_Messages()[0].type, uint32_t{kDebugMsgOutput});
      EXPECT_EQ(Debug_Messages()[0].text, "Show error");
    } else {
      EXPECT_EQ(Debug_MessageCount(), 0u);
    }
  }
  g_ErrorsSuppressed = suppressed;
  g_BuiltinGameInfo.headerFlags = flags;
  Debug_ClearMessages();
}

TEST_F(DialogTest, AsynchronousDialogsArriveOneAfterAnotherInRequestOrder) {
  answers_.QueueOk("first");
  answers_.QueueOk("second");
  const double a = Call("get_string_async", {Str("One"), Str("")}).val;
  const double b = Call("get_string_async", {Str("Two"), Str("")}).val;
  EXPECT_EQ(b, a + 1);
  // Only the first is on screen until it is delivered.
  EXPECT_EQ(answers_.Shown().size(), 1u);
  // The queue length includes the dialog already on screen: two requests give 2 although one has
  // been shown.
  EXPECT_EQ(Dialog_QueueLength(), 2);
  // The second comes up at the first's delivery; the scripted answer completes it
  // at once, so the same pass delivers it too, after the first.
  AsyncEvents_Deliver();
  ASSERT_EQ(g_Events.size(), 2u);
  EXPECT_EQ(g_Events[0].subType, 63);
  // The id is compared as text, so the expected number takes the same %g route as the recorded
  // one.
  EXPECT_EQ(g_Events[0].map["id"], ValueText(Num(a)));
  EXPECT_EQ(g_Events[0].map["result"], "first");
  EXPECT_EQ(g_Events[0].map["status"], "1");
  EXPECT_EQ(g_Events[1].map["id"], ValueText(Num(b)));
  EXPECT_EQ(g_Events[1].map["result"], "second");
  EXPECT_EQ(answers_.Shown().size(), 2u);
  EXPECT_EQ(Dialog_QueueLength(), 0);
}

TEST_F(DialogTest, AsynchronousQuestionMessageAndLoginMaps) {
  // Each request is delivered before the next answer is queued, so events 0 to 4 match the five
  // calls in order.
  answers_.QueueOk("1");
  Call("show_question_async", {Str("Q")});
  AsyncEvents_Deliver();
  answers_.QueueCancel();
  Call("show_question_async", {Str("Q")});
  AsyncEvents_Deliver();
  answers_.QueueOk("OK");
  Call("show_message_async", {Str("M")});
  AsyncEvents_Deliver();
  answers_.QueueOk("ada", "secret");
  Call("get_login_async", {Str("u"), Str("p")});
  AsyncEvents_Deliver();
  // The password is filled in, so the empty user name alone decides the status of event 4.
  answers_.QueueOk("", "secret");
  Call("get_login_async", {Str("u"), Str("p")});
  AsyncEvents_Deliver();
  ASSERT_EQ(g_Events.size(), 5u);
  EXPECT_EQ(g_Events[0].map["result"], "1");
  EXPECT_EQ(g_Events[0].map["value"], "1");
  EXPECT_EQ(g_Events[1].map["result"], "");
  EXPECT_EQ(g_Events[1].map["value"], "0");
  EXPECT_EQ(g_Events[1].map["status"], "0");
  EXPECT_EQ(g_Events[2].map["status"], "1");
  EXPECT_EQ(g_Events[3].map["username"], "ada");
  EXPECT_EQ(g_Events[3].map["password"], "secret");
  // For "ada" that is 3 + 1 = 4, so a non-zero status here is more than a yes or no.
  EXPECT_EQ(g_Events[3].map["status"], "4");  // the user name's length + 1
  EXPECT_EQ(g_Events[4].map["status"], "0");  // OK with an empty user name counts as Cancel
  // Index 3 is the first login dialog, after two questions and one message. The two script
  // arguments prefill the name and the password.
  EXPECT_EQ(answers_.Shown()[3].caption, "Login");
  EXPECT_EQ(answers_.Shown()[3].text, "u");
  EXPECT_EQ(answers_.Shown()[3].password, "p");
  // The question dialog says how it ended, shown modally or not.
  EXPECT_EQ(main_.text, "Finished dialog - IDOK\nFinished dialog - IDCANCEL\n");
}

TEST_F(DialogTest, FileChoosersKeepWhatWasChosen) {
  // The list is global, so files chosen by earlier tests are removed before the comparison below.
  g_ChosenOpenFiles.clear();
  answers_.QueueOk("/home/p/notes.txt");
  EXPECT_EQ(Text(Call("get_open_filename", {Str("Text files|*.txt"), Str("n.txt")})), "/home/p/notes.txt");
  answers_.QueueCancel();
  EXPECT_EQ(Text(Call("get_save_filename_ext", {Str("Text files|*.txt"), Str("n"), Str("/tmp"), Str("Save")})), "");
  // The accepted open is listed once, and the cancelled save adds nothing.
  EXPECT_EQ(g_ChosenOpenFiles, std::vector<std::string>{"/home/p/notes.txt"});
  EXPECT_EQ(answers_.Shown()[1].kind, dlg::Kind::SaveFile);
  EXPECT_EQ(answers_.Shown()[1].directory, "/tmp");
  EXPECT_EQ(answers_.Shown()[1].caption, "Save");
}

TEST_F(DialogTest, ChosenFilesBecomeReachableThroughTheSandbox) {
  LoadSave_Reset();
  // The process id keeps test processes running at the same time out of each other's folders.
  const std::string dir = ::testing::TempDir() + "chosen_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir + "/save");
  std::filesystem::create_directories(dir + "/bundle");
  std::filesystem::create_directories(dir + "/elsewhere");
  LoadSave_SetSaveDirectory((dir + "/save/").c_str());
  LoadSave_SetBundleDirectory((dir + "/bundle/").c_str());
  const std::string picked = dir + "/elsewhere/picked.txt", written = dir + "/elsewhere/out.txt";
  std::ofstream(picked) << "hello";
  // The file is already on disk, so this false comes from the sandbox. It makes the true after the
  // dialog a result of the choice.
  EXPECT_FALSE(LoadSave_FileExists(picked.c_str()));  // outside both areas
  answers_.QueueOk(picked);
  EXPECT_EQ(Text(Call("get_open_filename", {Str("Text files|*.txt"), Str("")})), picked);
  EXPECT_TRUE(LoadSave_FileExists(picked.c_str()));
  EXPECT_TRUE(LoadSave_IsPermittedPath(g_ReadPermittedPaths, picked.c_str()));
  // Permission covers the chosen file and not its folder: a neighbour in the same directory stays
  // refused.
  EXPECT_FALSE(LoadSave_IsPermittedPath(g_ReadPermittedPaths, (dir + "/elsewhere/other.txt").c_str()));
  EXPECT_FALSE(LoadSave_IsPermittedPath(g_WritePermittedPaths, picked.c_str()));  // opened: read only
  answers_.QueueOk(written);
  EXPECT_EQ(Text(Call("get_save_filename", {Str("Text files|*.txt"), Str("")})), written);
  EXPECT_TRUE(LoadSave_IsPermittedPath(g_WritePermittedPaths, written.c_str()));
  // The path lies outside the save directory, so this write succeeds through the permission that
  // the save dialog granted.
  EXPECT_TRUE(LoadSave_WriteSaveFile(written.c_str(), "data", 4));
  EXPECT_TRUE(std::filesystem::exists(written));
  // A cancelled dialog grants nothing.
  answers_.QueueCancel();
  EXPECT_EQ(Text(Call("get_open_filename", {Str(""), Str("")})), "");
  // The one entry is the opened file; neither the save dialog nor the cancelled one may add to the
  // read list.
  int n = 0;
  for (const PermittedPath* p = g_ReadPermittedPaths; p != nullptr; p = p->next) ++n;
  EXPECT_EQ(n, 1);
  LoadSave_Reset();
  std::filesystem::remove_all(dir);
}

// ---- High scores

TEST(HighScore, InsertKeepsEqualScoresAhead) {
  HighScore_Reset();
  // Fills all ten places: p0 has 100, p4 has 60 and p9 has 10.
  for (int i = 0; i < 10; ++i) HighScore_Insert(("p" + std::to_string(i)).c_str(), 100 - i * 10);
  // The inserts above set the flag, so it is cleared to let the next check speak for "tie" alone.
  g_HighScores.changed = false;
  HighScore_Insert("tie", 60);  // equal to the fifth: goes sixth
  EXPECT_EQ(HighScore_GetName(5), "p4");
  EXPECT_EQ(HighScore_GetName(6), "tie");
  // Positions count from 1. "tie" takes the sixth place and moves p5 to p8 down by one, which
  // pushes p9 off the end.
  EXPECT_EQ(HighScore_GetName(10), "p8");
  EXPECT_TRUE(g_HighScores.changed);
  g_HighScores.changed = false;
  // The last entry is now p8 with 20, so 10 finds no place and the table stays unchanged.
  HighScore_Insert("low", 10);  // not above any
  EXPECT_FALSE(g_HighScores.changed);
  // Positions 0 and 11 lie just outside the table and give an empty name and a zero score instead
  // of failing.
  EXPECT_EQ(HighScore_GetName(0), "");
  EXPECT_EQ(HighScore_GetScore(11), 0);
}

TEST(HighScore, FileFormatAndDamagedFiles) {
  HighScore_Reset();
  HighScore_Insert("abcde", 50);
  HighScore_Insert("abcd", 40);
  const std::vector<uint8_t> bytes = HighScore_Serialise(g_HighScores);
  // "HISC", the length, then "abcde" padded with three 0xF0, "abcd" unpadded.
  ASSERT_GE(bytes.size(), 32u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "HISC");
  // The length is stored low byte first; two bytes are enough for a table this small.
  EXPECT_EQ(bytes[4] | bytes[5] << 8, static_cast<int>(bytes.size()));
  EXPECT_EQ(bytes[8], 5);
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 17), "abcde");
  EXPECT_EQ(bytes[17], 0xF0);
  EXPECT_EQ(bytes[19], 0xF0);
  // The first entry starts at 8: four bytes of length, five of name, three of padding and four of
  // score bring the second entry to 24.
  EXPECT_EQ(bytes[24], 4);

  HighScoreTable t;
  ASSERT_TRUE(HighScore_Parse(bytes.data(), bytes.size(), &t));
  EXPECT_EQ(t.entries[0].name, "abcde");
  EXPECT_EQ(t.entries[1].score, 40);

  // Every truncation and every corrupted byte is refused or read within the bytes.
  for (size_t n = 0; n < bytes.size(); ++n) {
    HighScoreTable u;
    HighScore_Parse(bytes.data(), n, &u);
  }
  std::vector<uint8_t> bad = bytes;
  bad[8] = 0xFF;  // a name length above 256: reading stops, the entries keep their values
  HighScoreTable v;
  // A preset name shows that a true result does not mean the entries were filled in.
  v.entries[0].name = "kept";
  EXPECT_TRUE(HighScore_Parse(bad.data(), bad.size(), &v));
  EXPECT_EQ(v.entries[0].name, "kept");
  std::vector<uint8_t> longer = bytes;
  longer[4] = 0xFF;  // stored length beyond the file: not a table
  EXPECT_FALSE(HighScore_Parse(longer.data(), longer.size(), &v));
  // The stored length 8 agrees with the size passed, which leaves the wrong fourth letter as the
  // reason to refuse. The size is given by hand because the literal's closing zero makes the array
  // nine bytes long.
  const uint8_t foreign[] = "HISX\x08\0\0\0";
  EXPECT_FALSE(HighScore_Parse(foreign, 8, &v));
}

}  // namespace
