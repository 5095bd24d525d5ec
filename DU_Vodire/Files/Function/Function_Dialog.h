// The dialogs of the "Interaction" family: modal and asynchronous input,
// question, message and login dialogs (drivers/dialog), the message box (the
// window layer's), file choosers, and the high-score built-ins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Asynchronous dialog event sub-type.
constexpr int32_t kAsyncDialog = 63;

// Files the player chose, newest last; each is also granted in the file sandbox's
// read (opened) or write (saved) permission list.
extern std::vector<std::string> g_ChosenOpenFiles;
extern std::vector<std::string> g_ChosenSaveFiles;

// Queued asynchronous dialogs (the one on screen included).
int32_t Dialog_QueueLength();
// Forgets the queue without touching the requests (the request list owns them; tests).
void Dialog_ForgetQueue();
