// Small shell services other parts lean on: the topmost message box with the
// game's caption (through the window layer's replaceable message boxes) and the
// runner's folder helpers.
#pragma once

#include <string>

// A topmost message box with one OK button, titled with the window's caption.
void ShowMessageBox(const char* text);
// The game file's folder with a trailing '/' (the whole path when it has no separator).
std::string Runner_GetGameFolder(const char* gameFile);
