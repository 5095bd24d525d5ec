// The dialogs of the "Interaction" family: modal and asynchronous input,
// question, message and login dialogs (drivers/dialog), the message box (the
// window layer's), file choosers, and the high-score built-ins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Asynchronous dialog event sub-type.
constexpr int32_t kAsyncDialog = 63;

// Files the player chose, newest last (the file sandbox may let scripts reach them).
extern std::vector<std::string> g_ChosenOpenFiles;
extern std::vector<std::string> g_ChosenSaveFiles;

// draw_highscore's text drawing: name left at x1, score right-aligned at x2. Set
// by the drawing subsystem; null draws nothing.
using HighScoreDrawFn = void (*)(int32_t x1, int32_t x2, int32_t y, const char* name, const char* score);
extern HighScoreDrawFn g_HighScoreDraw;

// Queued asynchronous dialogs (the one on screen included).
int32_t Dialog_QueueLength();
// Forgets the queue without touching the requests (the request list owns them; tests).
void Dialog_ForgetQueue();
