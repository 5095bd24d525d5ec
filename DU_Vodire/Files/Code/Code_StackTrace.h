// The script call stack: every compiled script function and every
// engine callback pushes one StackTraceFrame on entry and pops it on every exit
// (also while a script exception unwinds through it). Error reports
// and debug_get_callstack read the list.
//
// The line: the game's functions are C++ written by hand, not compiled from
// script source, so they have no script lines to store before each statement:
// their frames carry -1, and error reports and debug_get_callstack name them
// without a line. Code that has lines of its own sets them through
// ScopedStackTraceFrame::SetLine.
#pragma once

#include <cstdint>

struct StackTraceFrame {
  StackTraceFrame* previous;  // the next outer frame
  const char* name;           // script or event name (constant text, not owned)
  int32_t line;               // the current source line; -1 when none
};

// The list head: the innermost frame, null when nothing runs. Main thread only.
extern StackTraceFrame* g_StackTraceHead;

// Fills the caller's frame record and makes it the list head.
void StackTraceFrame_Push(StackTraceFrame* frame, const char* name, int32_t line);
// The list head becomes the frame's previous frame.
void StackTraceFrame_Pop(StackTraceFrame* frame);

// Pushes on construction, pops on destruction (so a script exception passing
// through pops the frame while it unwinds).
struct ScopedStackTraceFrame {
  StackTraceFrame frame;
  ScopedStackTraceFrame(const char* name, int32_t line = -1) { StackTraceFrame_Push(&frame, name, line); }
  ~ScopedStackTraceFrame() { StackTraceFrame_Pop(&frame); }
  void SetLine(int32_t line) { frame.line = line; }
  ScopedStackTraceFrame(const ScopedStackTraceFrame&) = delete;
  ScopedStackTraceFrame& operator=(const ScopedStackTraceFrame&) = delete;
};

// Number of frames on the list.
int32_t StackTrace_Depth();

// The text of one frame: its name followed by " (line %d)" when the line is 0
// or more, the bare name when it is negative ("<unknown>" for a null name).
// Writes at most size - 1 characters and returns the full length.
int StackTrace_FrameText(const StackTraceFrame* frame, char* out, int size);

// The texts of every frame from the innermost (index 0) to the outermost, each a
// block of the memory manager (ZRAlloc), in an array block of the memory manager;
// null with *count 0 when the stack is empty. Exception_Create takes
// the texts over and frees them; StackTrace_FreeTexts frees texts and array.
char** StackTrace_CollectTexts(int32_t* count);
void StackTrace_FreeTexts(char** texts, int32_t count);

// The name of the innermost frame, "unknown" when the stack is empty.
const char* StackTrace_InnermostName();
