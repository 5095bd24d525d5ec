// GTK 3 dialogs. Each dialog runs its own modal loop and is destroyed before
// Show returns; the pending GTK events are drained afterwards so the dialog is
// gone from the screen when the game goes on.
#include <gtk/gtk.h>

#include "drivers/dialog/dialog.h"

namespace dlg {

namespace {

// GTK would otherwise set the program's locale from the environment, and from
// the first dialog on, numbers would be read and written with the user's
// decimal separator ("0,5" under a German locale): the runner's number texts
// are the C locale's.
bool GtkReady() {
  static const bool ready = [] {
    gtk_disable_setlocale();
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  return ready;
}

void Drain() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// The prompt label: long prompts wrap at a readable width and the dialog grows
// to the lines they take; line feeds in the prompt start new lines.
GtkWidget* PromptLabel(const std::string& prompt) {
  GtkWidget* label = gtk_label_new(prompt.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  return label;
}

GtkWidget* AddEntry(GtkWidget* box, const char* label, const std::string& text, bool secret) {
  if (label != nullptr) gtk_box_pack_start(GTK_BOX(box), gtk_label_new(label), FALSE, FALSE, 2);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
  gtk_entry_set_visibility(GTK_ENTRY(entry), secret ? FALSE : TRUE);
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 2);
  return entry;
}

Answer ShowEntryDialog(const Request& r) {
  const bool login = r.kind == Kind::Login;
  GtkWidget* dialog = gtk_dialog_new_with_buttons(login ? "Login" : r.caption.c_str(), nullptr, GTK_DIALOG_MODAL,
                                                  "_Cancel", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  GtkWidget* box = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  GtkWidget* first = nullptr;
  GtkWidget* second = nullptr;
  if (login) {
    first = AddEntry(box, "Username", r.text, false);
    second = AddEntry(box, "Password", r.password, true);
  } else {
    gtk_box_pack_start(GTK_BOX(box), PromptLabel(r.prompt), FALSE, FALSE, 2);
    first = AddEntry(box, nullptr, r.text, false);
  }
  gtk_widget_show_all(dialog);
  Answer a;
  a.ok = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
  if (a.ok) {
    a.text = gtk_entry_get_text(GTK_ENTRY(first));
    if (second != nullptr) a.password = gtk_entry_get_text(GTK_ENTRY(second));
  }
  gtk_widget_destroy(dialog);
  Drain();
  return a;
}

Answer ShowMessageDialog(const Request& r) {
  const bool question = r.kind == Kind::Question;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL,
                                             question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                             question ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s", r.prompt.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), r.caption.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  Drain();
  Answer a;
  a.ok = response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK;
  if (a.ok) a.text = question ? "1" : "OK";
  return a;
}

Answer ShowFileDialog(const Request& r) {
  const bool save = r.kind == Kind::SaveFile;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      r.caption.empty() ? (save ? "Save As" : "Open") : r.caption.c_str(), nullptr,
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
      save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  for (const auto& [description, patterns] : ParseFilter(r.filter)) {
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, description.c_str());
    size_t start = 0;
    while (start <= patterns.size()) {
      size_t semi = patterns.find(';', start);
      if (semi == std::string::npos) semi = patterns.size();
      const std::string p = patterns.substr(start, semi - start);
      if (!p.empty()) gtk_file_filter_add_pattern(f, p.c_str());
      start = semi + 1;
    }
    gtk_file_chooser_add_filter(chooser, f);
  }
  if (!r.directory.empty()) gtk_file_chooser_set_current_folder(chooser, r.directory.c_str());
  if (save && !r.fileName.empty()) gtk_file_chooser_set_current_name(chooser, r.fileName.c_str());
  Answer a;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* path = gtk_file_chooser_get_filename(chooser)) {
      a.ok = true;
      a.text = path;
      g_free(path);
    }
  }
  gtk_widget_destroy(dialog);
  Drain();
  return a;
}

class GtkBackEnd : public Dialogs {
 public:
  const char* Name() const override { return "gtk"; }
  Answer Show(const Request& r) override {
    if (!GtkReady()) return Answer{};
    switch (r.kind) {
      case Kind::Input:
      case Kind::Login:
        return ShowEntryDialog(r);
      case Kind::Question:
      case Kind::Message:
        return ShowMessageDialog(r);
      case Kind::OpenFile:
      case Kind::SaveFile:
        return ShowFileDialog(r);
    }
    return Answer{};
  }
};

}  // namespace

Dialogs& GtkDialogs() {
  static GtkBackEnd backEnd;
  return backEnd;
}

}  // namespace dlg
