// The dialogs a script can raise: a line of input, a yes/no question, a message,
// a user name and password, and open and save file choosers. One interface with
// two back ends: GTK 3 (a real desktop) and a scripted answerer that replays
// answers a test queued (or, with none queued, cancels) so no person is needed.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace dlg {

enum class Kind { Input, Question, Message, Login, OpenFile, SaveFile };

struct Request {
  Kind kind = Kind::Input;
  std::string caption;
  std::string prompt;       // input, question, message
  std::string text;         // default text; login: default user name
  std::string password;     // login: default password
  std::string filter;       // file dialogs: "Text files|*.txt|All files|*.*"
  std::string fileName;     // file dialogs: initial name
  std::string directory;    // file dialogs: initial folder ("" none)
};

struct Answer {
  bool ok = false;        // OK / Yes / a file chosen
  std::string text;       // input text, user name, or the chosen path
  std::string password;   // login
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual const char* Name() const = 0;
  // Shows the dialog and waits for the answer.
  virtual Answer Show(const Request& request) = 0;
};

// GTK 3 dialogs; when no display can be opened every dialog is cancelled.
Dialogs& GtkDialogs();

// Answers queued by a test, oldest first; with none queued it cancels. Keeps
// every request it was shown.
class ScriptedDialogs : public Dialogs {
 public:
  const char* Name() const override { return "scripted"; }
  Answer Show(const Request& request) override;
  void Queue(Answer answer) { answers_.push_back(std::move(answer)); }
  void QueueOk(const std::string& text, const std::string& password = std::string()) {
    Queue(Answer{true, text, password});
  }
  void QueueCancel() { Queue(Answer{}); }
  const std::vector<Request>& Shown() const { return shown_; }
  size_t Pending() const { return answers_.size(); }
  void Reset() {
    answers_.clear();
    shown_.clear();
  }

 private:
  std::deque<Answer> answers_;
  std::vector<Request> shown_;
};

// The dialogs in use (GTK by default).
Dialogs& Get();
// Replaces them (nullptr restores GTK).
void Set(Dialogs* dialogs);

// "Text files|*.txt|All files|*.*" -> {{"Text files", "*.txt"}, {"All files", "*.*"}};
// a trailing description without a pattern is dropped.
std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& filter);
// The default extension of a save dialog: the text after the first '.' of the
// first pattern, up to the next ';' ("txt" for the filter above).
std::string DefaultExtension(const std::string& filter);

}  // namespace dlg
