// Crash reports. When crash dumps are asked for ("-minidump", "-fullminidump",
// "-headless"), signal handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT
// run on an alternate stack and write a text report (the signal, its code, the
// faulting address and the script call stack) into a file named by a new UUID
// with the extension ".dmp", in the "-minidumpdir" folder or the save area; the
// process then ends with exit code 1. Everything the handler does is
// async-signal-safe: no allocation, no C++ exception, output through write(2).
#pragma once

#include <cstddef>
#include <cstdint>

struct CommandLineSettings;

// Installs the handlers when the settings ask for crash dumps; the save area
// is the folder used without "-minidumpdir" (null or empty: the current
// folder). Returns whether the handlers are installed. Installing again
// replaces the folder and the dump kind.
bool Crash_Install(const CommandLineSettings& settings, const char* saveAreaFolder);
// The same with the three settings given directly.
bool Crash_InstallWith(bool crashHandling, bool fullDump, const char* dumpFolder);
// Puts the previous handlers back.
void Crash_Uninstall();
bool Crash_Installed();

// The folder reports are written to.
const char* Crash_DumpFolder();

// CreateMiniDump: writes the report of a fault (signal number, signal code,
// faulting address) into a new file of the dump folder and prints the dump
// lines on standard output. Async-signal-safe. Returns whether the file was
// written; its path goes to pathOut (when given).
bool CreateMiniDump(int signal, int code, const void* address, char* pathOut, size_t pathSize);

// The unhandled-fault path itself (what the signal handler runs): prints the
// script call stack on standard output, writes the report and ends the process
// with exit code 1.
[[noreturn]] void Crash_UnhandledFault(int signal, int code, const void* address);

// The run-time-check hook: prints "Error type %d at %s line %d in %s" on
// standard output and ends the process with exit code 1.
[[noreturn]] void Crash_RunTimeCheckFailed(int type, const char* file, int line, const char* module);

// The name of the code the interpreter is running when the fault happens (its
// current run's), null when none runs (compiled scripts have no run). Reads one
// pointer chain: safe in a signal handler.
const char* Crash_FailingFunction();
