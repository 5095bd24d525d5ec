// The scripted answerer, the selection of the back end and the filter helpers.
#include "drivers/dialog/dialog.h"

namespace dlg {

namespace {
// Null selects GTK. The pointer is not owned, so a replacement must outlive its use here.
Dialogs* g_Dialogs = nullptr;
}

// The request is recorded even when no answer is queued and the dialog counts as cancelled.
Answer ScriptedDialogs::Show(const Request& request) {
  shown_.push_back(request);
  if (answers_.empty()) return Answer{};
  Answer a = std::move(answers_.front());
  answers_.pop_front();
  return a;
}

Dialogs& Get() { return g_Dialogs != nullptr ? *g_Dialogs : GtkDialogs(); }
void Set(Dialogs* dialogs) { g_Dialogs = dialogs; }

std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Running up to and including size() keeps an empty last part, so "Any|" still gives the pair
  // "Any" and "".
  while (start <= filter.size() && !filter.empty()) {
    size_t bar = filter.find('|', start);
    if (bar == std::string::npos) bar = filter.size();
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
  return pairs;
}

// "Images|*.png;*.jpg" gives "png" and "Archives|*.tar.gz" gives "tar.gz". Without a bar, or a dot
// after it, the result is empty.
std::string DefaultExtension(const std::string& filter) {
  const size_t bar = filter.find('|');
  if (bar == std::string::npos) return std::string();
  const size_t dot = filter.find('.', bar + 1);
  if (dot == std::string::npos) return std::string();
  const size_t end = filter.find_first_of("|;", dot + 1);
  return filter.substr(dot + 1, (end == std::string::npos ? filter.size() : end) - dot - 1);
}

}  // namespace dlg
