// The overlay's log window: the runner console's text and a command line with
// completion and history; the console commands it runs.
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Code/Code_VM.h"
#include "DU_Vodire/Files/DebugOverlay/DebugOverlay.h"
#include "DU_Vodire/Files/DebugOverlay/DebugViews.h"
#include "DU_Vodire/Files/DebugOverlay/DebugWindows.h"
#include "DU_Vodire/Files/Object/Object.h"
#include "DU_Vodire/Files/Object/Object_World.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Script/Script_Main.h"
#include "DU_Vodire/Files/Variable/Variable.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/RefCountedString.h"

// Keeps the console text in one bounded string and offers a window that shows it above a command
// line. The sink appends and trims under a mutex, and the window draws the same string under that
// mutex. Enter splits the line into words and executes them, and the output comes back through the
// sink. Tab fills a popup with candidate names, and a pick made there is put into the line by the
// input callback on a later frame. This limit is in bytes.
int32_t g_DebugLogLimit = 10240;

namespace {

// Guards g_Text. It is not recursive, so code that holds it must not call the sink,
// DebugOverlay_LogText or DebugOverlay_ClearLog.
std::mutex g_TextMutex;
std::string g_Text;

// The end of the line break that starts at i (0 when none starts there).
size_t BreakEnd(const std::string& t, size_t i) {
  // "\r\n" and "\n\r" count as one break, while "\n\n" is two. A real end is at least i + 1, which
  // leaves 0 free to mean none. i must be below the size.
  if (t[i] == '\r') return (i + 1 < t.size() && t[i + 1] == '\n') ? i + 2 : i + 1;
  if (t[i] == '\n') return (i + 1 < t.size() && t[i + 1] == '\r') ? i + 2 : i + 1;
  return 0;
}

// Drops whole lines from the front; the caller holds g_TextMutex. With a limit of 10,
// "abcd\nefgh\nij" has 12 characters, so cut is 2; the first break ends at 5, beyond the cut, and
// "efgh\nij" remains.
void Trim() {
  const size_t limit = static_cast<size_t>(std::max(g_DebugLogLimit, 0));
  if (g_Text.size() <= limit) return;
  const size_t cut = g_Text.size() - limit;
  for (size_t i = 0; i < g_Text.size(); ++i) {
    const size_t end = BreakEnd(g_Text, i);
    if (end == 0) continue;
    if (end > cut) {
      g_Text.erase(0, end);
      return;
    }
    // With the loop's ++i the scan goes on right after the break, so the second half of a pair is
    // not taken for another break.
    i = end - 1;
  }
  // No break ends beyond the cut: a single long line stays.
}

// Draw and Callback share the state here: Draw runs the input line and sets m_chosen, while
// Callback, called from inside InputText, edits the text and moves the selection.
class KVLogWindow : public KVDebugWindowBase {
 public:
  KVLogWindow() : KVDebugWindowBase("Log", 4) {}
  void Draw() override;

  bool m_autoScroll = true;
  // A one-shot request: the next Draw gives the input line the keyboard and clears it.
  bool m_focus = true;
  char m_line[1024] = {};
  std::vector<std::string> m_history;
  // Index into m_history, whose oldest line comes first; -1 while no history line is being shown.
  int32_t m_historyPos = -1;
  // Completion.
  bool m_popup = false;
  // The highlighted row of the popup, moved by the arrow keys; -1 for none.
  int32_t m_selected = -1;
  // The row accepted by Enter or a click, waiting for the callback to insert it; -1 when nothing
  // waits.
  int32_t m_chosen = -1;
  // Length of the word last looked up, its leading blank included. Tab at the same length does not
  // search again; inserting a candidate resets it to -1.
  int32_t m_lastWordLength = -1;
  bool m_scrollToSelection = false;
  // Borrowed pointers to names held by the function, variable, object and string tables; the
  // window does not free them.
  std::vector<const char*> m_candidates;

  // Static because ImGui takes a plain function pointer; the window itself arrives through
  // UserData.
  static int Callback(ImGuiInputTextCallbackData* data);
};

// The word before the cursor, from the last white space before it (included).
int32_t WordStart(const char* buf, int32_t cursor) {
  int32_t s = cursor;
  while (s > 0 && buf[s - 1] != ' ' && buf[s - 1] != '\t') --s;
  // Steps back onto the blank in front of the word: in "foo bar" with the cursor at 7 the word
  // starts at 4 and 3 is returned. The first word of the line gives 0.
  return s > 0 ? s - 1 : 0;
}

int KVLogWindow::Callback(ImGuiInputTextCallbackData* data) {
  auto* w = static_cast<KVLogWindow*>(data->UserData);
  switch (data->EventFlag) {
    case ImGuiInputTextFlags_CallbackCompletion: {
      const int32_t start = WordStart(data->Buf, data->CursorPos);
      std::string word(data->Buf + start, static_cast<size_t>(data->CursorPos - start));
      while (!word.empty() && (word[0] == ' ' || word[0] == '\t')) word.erase(0, 1);
      const int32_t length = data->CursorPos - start;
      // One letter would match too many names, so a search needs at least two.
      if (word.size() >= 2 && length != w->m_lastWordLength) {
        w->m_lastWordLength = length;
        Console_Candidates(word.c_str(), &w->m_candidates);
        if (!w->m_candidates.empty()) {
          w->m_popup = true;
          w->m_selected = 0;
          w->m_focus = true;
        }
      }
      break;
    }
    case ImGuiInputTextFlags_CallbackHistory: {
      const bool up = data->EventKey == ImGuiKey_UpArrow;
      // While the popup is open the arrow keys move its selection instead of walking the history.
      if (w->m_popup) {
        const int32_t n = static_cast<int32_t>(w->m_candidates.size());
        if (n == 0) break;
        // Wraps at both ends: with three candidates, up from 0 goes to 2 and down from 2 goes to
        // 0.
        w->m_selected = up ? (w->m_selected - 1 < 0 ? n - 1 : w->m_selected - 1) : (w->m_selected + 1) % n;
        w->m_scrollToSelection = true;
        break;
      }
      const int32_t n = static_cast<int32_t>(w->m_history.size());
      if (n == 0) break;
      // Either key starts at the newest line when m_historyPos is -1. After that up goes towards
      // older lines and wraps from the oldest to the newest, and down does the reverse.
      if (up)
        w->m_historyPos = (w->m_historyPos < 0 || w->m_historyPos == 0) ? n - 1 : w->m_historyPos - 1;
      else
        w->m_historyPos = w->m_historyPos < 0 ? n - 1 : (w->m_historyPos + 1 >= n ? 0 : w->m_historyPos + 1);
      // The text is replaced through `data` because ImGui works on its own buffer while the input
      // is active; a write to m_line would be lost.
      data->DeleteChars(0, data->BufTextLen);
      data->InsertChars(0, w->m_history[static_cast<size_t>(w->m_historyPos)].c_str());
      break;
    }
    case ImGuiInputTextFlags_CallbackAlways:
      // A pick is made in Draw, outside the input, but the text can be edited just here, so
      // m_chosen carries it over.
      if (w->m_popup && w->m_chosen >= 0) {
        if (w->m_chosen < static_cast<int32_t>(w->m_candidates.size())) {
          const int32_t start = WordStart(data->Buf, data->CursorPos);
          data->DeleteChars(start, data->CursorPos - start);
          // The deleted range began with the blank before the word, so a space is put back, except
          // at the line's start. "foo ba" with the cursor at 6 loses " ba" and gains a space and
          // the candidate.
          std::string insert(start > 0 ? 1 : 0, ' ');
          insert.append(w->m_candidates[static_cast<size_t>(w->m_chosen)]);
          data->InsertChars(start, insert.c_str());
        }
        w->m_popup = false;
        w->m_chosen = w->m_selected = -1;
        w->m_lastWordLength = -1;
      }
      break;
    default: break;
  }
  return 0;
}

// Draws the console window, then the completion popup as a second window under the input line. The
// popup comes after the first End, so it uses the item rectangle and the focus state saved from
// the console window.
void KVLogWindow::Draw() {
  ImGui::SetNextWindowPos(ImVec2(10, 290), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
  bool focused = false;
  ImVec2 lineMin, lineMax;
  if (ImGui::Begin("console", &m_open)) {
    std::lock_guard<std::mutex> guard(g_TextMutex);
    // Height kept free under the scrolling text for the separator and the input row; the negative
    // child height below means "all but this much".
    const float footer = ImGui::GetStyle().ItemSpacing.y + ImGui::GetFrameHeightWithSpacing();
    ImGui::BeginChild("scrolling", ImVec2(0, -footer), false, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 1));
    // Drawn unformatted with an explicit end, so percent signs in the log stay plain text.
    ImGui::TextUnformatted(g_Text.data(), g_Text.data() + g_Text.size());
    if (m_autoScroll) ImGui::SetScrollHereY(1.0f);
    ImGui::PopStyleVar();
    ImGui::EndChild();
    ImGui::Separator();
    if (ImGui::IsWindowAppearing() || m_focus) {
      ImGui::SetKeyboardFocusHere();
      m_focus = false;
    }
    // A negative width leaves that much room at the right for the two buttons: 96 pixels at an
    // item spacing of 8.
    ImGui::PushItemWidth(-12 * ImGui::GetStyle().ItemSpacing.x);
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCompletion |
                                ImGuiInputTextFlags_CallbackHistory | ImGuiInputTextFlags_CallbackAlways;
    if (m_popup) flags |= ImGuiInputTextFlags_AlwaysOverwrite;
    const bool entered = ImGui::InputText("##Console", m_line, sizeof m_line, flags, Callback, this);
    // These read the last item submitted, so they have to follow InputText directly.
    lineMin = ImGui::GetItemRectMin();
    lineMax = ImGui::GetItemRectMax();
    if (entered) {
      // With the popup open Enter accepts the highlighted candidate and the command line is not
      // run.
      if (!m_popup) {
        m_autoScroll = true;
        std::string line = m_line;
        // Console_SplitWords writes terminators into its input, so it gets a copy and `line` stays
        // whole for the history and the echo. The words point into the copy, which must outlive
        // Console_Execute.
        std::vector<char> copy(line.begin(), line.end());
        copy.push_back('\0');
        char** words = nullptr;
        const int32_t n = Console_SplitWords(copy.data(), &words);
        // A blank line gives no words; it is neither run nor remembered.
        if (n > 0) {
          m_history.push_back(line);
          // The command's output reaches the log through the sink: the lock is not held meanwhile.
          g_TextMutex.unlock();
          if (g_MainConsole != nullptr) g_MainConsole->Output(">%s\n", line.c_str());
          Console_Execute(n, words, false);
          g_TextMutex.lock();
        }
        // Frees the pointer array alone, as the words themselves belong to `copy`.
        delete[] words;
        m_line[0] = '\0';
        m_focus = true;
        m_historyPos = -1;
        m_popup = false;
        m_selected = -1;
      } else {
        m_chosen = m_selected;
      }
    }
    // -1 means the previous item, the input line. The callback that inserts the pick runs while
    // that input is active, so after a click in the popup it needs the focus back.
    if (m_chosen >= 0) ImGui::SetKeyboardFocusHere(-1);
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !ImGui::IsAnyItemActive() &&
        !ImGui::IsMouseClicked(0)) {
      if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
        m_popup = false;
        m_chosen = m_selected = -1;
        m_line[0] = '\0';
      }
      ImGui::SetKeyboardFocusHere(-1);
    }
    ImGui::PopItemWidth();
    ImGui::SameLine();
    if (ImGui::Button("Clear")) {
      // Cleared directly, since g_TextMutex is already held here and DebugOverlay_ClearLog would
      // lock it again.
      g_Text.clear();
      g_Text.shrink_to_fit();
    }
    ImGui::SameLine();
    if (ImGui::Button("Copy")) ImGui::SetClipboardText(g_Text.c_str());
    focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
  }
  RecordCollapsed();
  // ImGui wants End after each Begin, even when Begin returned false, so it stands outside the
  // block.
  ImGui::End();
  if (!m_popup) return;
  bool popupFocused = false;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::SetNextWindowPos(ImVec2(lineMin.x, lineMax.y));
  ImGui::SetNextWindowSize(ImVec2(lineMax.x - lineMin.x - 60, ImGui::GetFrameHeightWithSpacing() * 4));
  if (ImGui::Begin("input_popup", nullptr,
                   ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_HorizontalScrollbar |
                       ImGuiWindowFlags_NoFocusOnAppearing)) {
    for (size_t i = 0; i < m_candidates.size(); ++i) {
      // The same name can come from more than one table; the index keeps the ImGui ids distinct.
      ImGui::PushID(static_cast<int>(i));
      const bool sel = static_cast<int32_t>(i) == m_selected;
      if (sel) ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(1, 0, 0, 1));
      if (ImGui::Selectable(m_candidates[i], sel)) m_chosen = static_cast<int32_t>(i);
      if (sel) {
        ImGui::PopStyleColor();
        // Scrolls once after an arrow key, so the mouse wheel can move the list freely afterwards.
        if (m_scrollToSelection) {
          ImGui::SetScrollHereY(0.5f);
          m_scrollToSelection = false;
        }
      }
      ImGui::PopID();
    }
    popupFocused = ImGui::IsWindowFocused();
  }
  ImGui::End();
  ImGui::PopStyleVar();
  // The popup stays while either window has the focus and closes once it goes elsewhere.
  if (!focused && !popupFocused) m_popup = false;
}

// Case-sensitive, matches anywhere in the name, and a null name does not match.
bool Contains(const char* name, const char* word) { return name != nullptr && std::strstr(name, word) != nullptr; }

// The reference of the asset called `name` (of any type), as asset_get_index
// gives it; false when no asset has the name. The asset tables are searched
// through the built-in, the one place that knows them all.
bool AssetReference(const char* name, RValue* out) {
  int32_t id = -1;
  if (!Function_Find("asset_get_index", &id) || id < 0 || id >= Function_Count()) return false;
  RValue arg, result;
  RValue_SetNewString(&arg, name);
  RValue_SetUndefined(&result);
  Function_Get(id)->function(result, reinterpret_cast<CInstance*>(g_GlobalStruct),
                             reinterpret_cast<CInstance*>(g_GlobalStruct), 1, &arg);
  RValue_Free(&arg);
  // The index is the low 32 bits read as signed, so 0xFFFFFFFF is -1 and counts as not found.
  if (RValue_Kind(result) != VALUE_REF || static_cast<int32_t>(result.v64 & 0xFFFFFFFF) < 0) {
    RValue_Free(&result);
    return false;
  }
  *out = result;
  return true;
}

}  // namespace

std::unique_ptr<KVDebugWindowBase> DebugLog_MakeWindow() { return std::make_unique<KVLogWindow>(); }

void DebugOverlay_LogSink(const char* text) {
  if (text == nullptr) return;
  std::lock_guard<std::mutex> guard(g_TextMutex);
  g_Text += text;
  Trim();
}

// Returns a copy taken under the lock, so the caller can use it while other threads keep logging.
std::string DebugOverlay_LogText() {
  std::lock_guard<std::mutex> guard(g_TextMutex);
  return g_Text;
}

void DebugOverlay_ClearLog() {
  std::lock_guard<std::mutex> guard(g_TextMutex);
  g_Text.clear();
}

// Cuts `line` in place and returns pointers into it in a new null-terminated array, which the
// caller frees with delete[]. The quotes stay in the word, because Console_Execute tells a string
// by them: show "a b" 3 gives three words, the second still in quotes.
int32_t Console_SplitWords(char* line, char*** words) {
  std::vector<char*> out;
  char* p = line;
  while (*p != '\0') {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (*p == '\0') break;
    char* start = p;
    bool quoted = false;
    while (*p != '\0' && (quoted || !(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))) {
      if (*p == '"') quoted = !quoted;
      ++p;
    }
    out.push_back(start);
    // The blank after the word becomes its terminator, and p steps past it; at the end of the line
    // p stays on the final zero so that the outer loop stops.
    if (*p != '\0') *p++ = '\0';
  }
  *words = new char*[out.size() + 1];
  std::copy(out.begin(), out.end(), *words);
  (*words)[out.size()] = nullptr;
  return static_cast<int32_t>(out.size());
}

// Tries the first word as a function, then as a script, then as a built-in variable whose value is
// printed. `silent` holds back results, not errors.
void Console_Execute(int32_t count, char** words, bool silent) {
  if (count < 1) return;
  tagIConsole* console = g_MainConsole;
  int32_t id = -1;
  // A function's name, else a script's (also by the name its compiled code goes by).
  bool found = Function_Find(words[0], &id);
  if (!found) {
    id = Script_Find(words[0]);
    found = id >= 0;
  }
  if (found) {
    // Element 0 takes the id in place of the command word and the other words follow, which is the
    // argument list script_execute is given. So the number of arguments equals `count`.
    std::vector<RValue> args(static_cast<size_t>(count));
    RValue_FromReal(&args[0], id);
    for (int32_t i = 1; i < count; ++i) {
      RValue& a = args[static_cast<size_t>(i)];
      RValue_SetUndefined(&a);
      const char* w = words[i];
      const size_t len = std::strlen(w);
      double number = 0;
      // The order of these tests matters: quoted text stays a string even if it spells a number or
      // an asset, an asset name wins over a number, and a word that fits nothing becomes a string.
      if (w[0] == '"') {
        // Removes both quotes: "abc" in quotes has length 5 and yields 3 characters. A lone quote
        // gives an empty string instead of a negative length.
        RValue_SetNewString(&a, std::string(w + 1, len >= 2 ? len - 2 : 0).c_str());
      } else if (std::strcmp(w, "global") == 0) {
        RValue_FromObject(&a, g_GlobalStruct);
      } else if (std::strcmp(w, "true") == 0) {
        RValue_FromBool(&a, 1);
      } else if (std::strcmp(w, "false") == 0) {
        RValue_FromBool(&a, 0);
      } else if (AssetReference(w, &a)) {
      } else if (String_ParseReal(w, &number)) {
        RValue_FromReal(&a, number);
      } else {
        RValue_SetNewString(&a, w);
      }
    }
    RValue result;
    RValue_SetUndefined(&result);
    int32_t exec = -1;
    // Exceptions end inside this function, so a failing command does not unwind into the window's
    // drawing code, and the frees after the handlers still run.
    try {
      if (!Function_Find("script_execute", &exec) || exec < 0 || exec >= Function_Count()) {
        if (console != nullptr) console->Output("ERROR : unhandled exception\n");
      } else {
        const BuiltinFunction* f = Function_Get(exec);
        f->function(result, reinterpret_cast<CInstance*>(g_GlobalStruct), reinterpret_cast<CInstance*>(g_GlobalStruct), count,
                    args.data());
        if (!silent && console != nullptr) {
          ValueTextScratch text(64);
          text.Append(&result);
          console->Output("%s\n", text.Text() != nullptr ? text.Text() : "");
        }
      }
    } catch (const ZRKVLException& e) {
      if (console != nullptr) {
        if (e.info != nullptr) {
          console->Output("ERROR : %s\n", e.info->message.c_str());
          for (const std::string& line : e.info->stacktrace) console->Output("%s\n", line.c_str());
        } else {
          console->Output("ERROR : %s\n", "unhandled exception");
        }
      }
    } catch (...) {
      if (console != nullptr) console->Output("ERROR : unhandled exception\n");
    }
    RValue_Free(&result);
    for (RValue& a : args) RValue_Free(&a);
    return;
  }
  // Reached when the word names neither a function nor a script. The variable is read with the
  // global struct as the instance, and further words are ignored.
  const int32_t builtin = Variable_BuiltinIndex(words[0]);
  if (builtin >= 0) {
    RValue v;
    RValue_SetUndefined(&v);
    Variable_GetBuiltin(reinterpret_cast<CInstance*>(g_GlobalStruct), builtin, VARIABLE_NO_INDEX, &v);
    if (!silent && console != nullptr) {
      ValueTextScratch text(64);
      text.Append(&v);
      console->Output("%s\n", text.Text() != nullptr ? text.Text() : "");
    }
    RValue_Free(&v);
    return;
  }
  if (console != nullptr) console->Output("ERROR : unknown command \"%s\"\n", words[0]);
}

// Collects the names that contain `word` from four sources, then puts the likeliest first. The
// list is cleared first, so an empty one means no match.
void Console_Candidates(const char* word, std::vector<const char*>* out) {
  out->clear();
  for (int32_t i = 0; i < Function_Count(); ++i) {
    const BuiltinFunction* f = Function_Get(i);
    // Leaves out names with '@' as first or second character. The test for an empty name comes
    // before the second character is read.
    if (f == nullptr || f->name == nullptr || f->name[0] == '@' || (f->name[0] != '\0' && f->name[1] == '@')) continue;
    if (Contains(f->name, word)) out->push_back(f->name);
  }
  for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
    const char* n = Variable_BuiltinName(i);
    // Contains goes first because it rejects a null name before n[0] is read.
    if (Contains(n, word) && n[0] != '<') out->push_back(n);
  }
  for (int32_t i = 0; i < Object_Count(); ++i) {
    const char* n = Object_GetName(i);
    if (Contains(n, word)) out->push_back(n);
  }
  // Names the game's code uses: the strings of the game data that hold no space,
  // line break or "@", once each.
  for (const char* n : VM_Strings()) {
    if (n == nullptr || std::strpbrk(n, " \r\n@") != nullptr || !Contains(n, word)) continue;
    // Compared by content with everything found so far, so a string equal to a function's or
    // object's name is not listed twice.
    if (std::none_of(out->begin(), out->end(), [n](const char* o) { return std::strcmp(o, n) == 0; })) out->push_back(n);
  }
  const std::string w = word;
  // Names that start with the word come first, then shorter ones, then alphabetical order. For
  // "draw" that gives draw_text (9), draw_sprite (11), then event_draw (10), which merely contains
  // it.
  std::stable_sort(out->begin(), out->end(), [&](const char* a, const char* b) {
    const bool pa = std::strncmp(a, word, w.size()) == 0, pb = std::strncmp(b, word, w.size()) == 0;
    if (pa != pb) return pa;
    const size_t la = std::strlen(a), lb = std::strlen(b);
    if (la != lb) return la < lb;
    return std::strcmp(a, b) < 0;
  });
}
