/*
 * Keeps the running calls as a linked list threaded through records the callers own, so push and
 * pop allocate nothing, and turns that list into text for reports. Pops must come in the reverse
 * order of pushes, because the head is set from the popped frame alone. Texts are made by counting
 * the frames, then measuring and printing each one.
 */
#include "DU_Vodire/Files/Code/Code_StackTrace.h"

#include <cstdio>
#include <cstring>

#include "DU_Vodire/Platform/MemoryManager.h"

StackTraceFrame* g_StackTraceHead = nullptr;

void StackTraceFrame_Push(StackTraceFrame* frame, const char* name, int32_t line) {
  frame->previous = g_StackTraceHead;
  frame->name = name;
  frame->line = line;
  g_StackTraceHead = frame;
}

void StackTraceFrame_Pop(StackTraceFrame* frame) { g_StackTraceHead = frame->previous; }

int32_t StackTrace_Depth() {
  int32_t n = 0;
  for (const StackTraceFrame* f = g_StackTraceHead; f != nullptr; f = f->previous) ++n;
  return n;
}

int StackTrace_FrameText(const StackTraceFrame* frame, char* out, int size) {
  const char* name = frame->name != nullptr ? frame->name : "<unknown>";
  if (frame->line >= 0) return std::snprintf(out, static_cast<size_t>(size), "%s (line %d)", name, frame->line);
  return std::snprintf(out, static_cast<size_t>(size), "%s", name);
}

char** StackTrace_CollectTexts(int32_t* count) {
  const int32_t n = StackTrace_Depth();
  *count = n;
  if (n == 0) return nullptr;
  auto** texts = static_cast<char**>(MM_ALLOC_ZERO(sizeof(char*) * static_cast<size_t>(n)));
  int32_t i = 0;
  for (const StackTraceFrame* f = g_StackTraceHead; f != nullptr && i < n; f = f->previous, ++i) {
    const int len = StackTrace_FrameText(f, nullptr, 0);
    const size_t size = static_cast<size_t>(len < 0 ? 0 : len) + 1;
    auto* text = static_cast<char*>(MM_ALLOC(size));
    if (len < 0) {
      text[0] = '\0';
    } else {
      StackTrace_FrameText(f, text, static_cast<int>(size));
    }
    texts[i] = text;
  }
  return texts;
}

void StackTrace_FreeTexts(char** texts, int32_t count) {
  if (texts == nullptr) return;
  for (int32_t i = 0; i < count; ++i)
    if (texts[i] != nullptr) MM_FREE(texts[i]);
  MM_FREE(texts);
}

const char* StackTrace_InnermostName() {
  if (g_StackTraceHead == nullptr || g_StackTraceHead->name == nullptr) return "unknown";
  return g_StackTraceHead->name;
}
