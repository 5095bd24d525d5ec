// The remote debugger link: a debugger server of the network layer on the
// loopback host, which one external debugger logs in to (the greeting, login
// and confirmation blocks of every server), then exchanges debugger packets with: status, game description,
// pause, resume and step, breakpoints, watches, and reads of instances, structs,
// arrays and the game state.
//
// The link is closed unless the start-up rule opens it: the command-line option
// "-debugger <port>" (Debug_StartServer). Closed, the per-frame service is one
// test and nothing listens.
//
// Every packet comes from outside: a stream that is not a login followed by
// debugger packets, a packet larger than kMaxDebugPacket, or a request whose
// body does not hold what its counts announce closes that connection, and
// nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Debug/Debug_Messages.h"

class DebugWriter;
class DebugReader;

constexpr uint32_t kDebugMagic = 0xBE11C0DEu;
constexpr uint32_t kDebugInWord = 44;
constexpr uint32_t kMaxDebugPacket = 4u << 20;
constexpr uint32_t kDebugProtocolVersion = 18;


// The link.
bool Debug_StartServer(uint16_t port);  // 0: any free port; false when it cannot listen
uint16_t Debug_ServerPort();
bool Debug_ServerOpen();
void Debug_StopServer();
void Debug_NetworkUpdate();
bool Debug_IsConnected();
bool Debug_IsPaused();
// The paused loop: services the link until a resume or a step (true for a step).
bool Debug_WaitWhilePaused();

// The instance picker: while the game is held, a press of the left mouse button
// picks the first live instance of the room whose mask meets the mouse's room
// point (-1: none). The program installs the window-to-room conversion (the
// views live above the link); without it the window point is taken.
void Debug_PickInstance();
int32_t Debug_PickedInstance();
extern void (*g_DebugMouseInRoom)(int32_t* x, int32_t* y);
// A resume (and a debugger that goes while the game is held) brings the game's
// window to the front unless it is fullscreen: the program installs it (the
// window lives above the link); without it nothing is raised.
extern void (*g_DebugBringToFront)();

// Pings: while no debugger is connected, "KVS:Ping" goes to the debugger's
// address as one framed datagram twice a second ("PingIP" on the console); the
// socket goes once a debugger logs in. False while the link is closed.
bool Debug_SetPingTarget(const char* address, uint16_t port);
int32_t Debug_PingSocket();  // its socket-table slot, -1 none

// The game waits, held, until a debugger has connected, sent its breakpoints
// and let it go (or the game is told to quit).
void Debug_WaitForDebugger();
bool Debug_IsWaiting();

// Modal dialogs while a debugger is connected: the "Debugger Thread" serves the
// link while the main thread waits inside the dialog.
void Debug_StartThread();
void Debug_StopThread();
bool Debug_ThreadRunning();

// The console's lines while a debugger is connected, sent with its status and
// the held game's state (whole lines, up to 32 KB between two sends).
void Debug_CaptureConsole(const char* text);

// A whole incoming packet (header included), as the server cuts it from the
// debugger's stream; replies are appended to `out` (each a whole outgoing
// packet). False when it is malformed (the connection then closes).
bool Debug_ProcessPacket(const uint8_t* bytes, size_t size, std::vector<std::vector<uint8_t>>* out);

// Breakpoints (at most 255; an address must be an instruction word of a loaded
// bytecode block).
constexpr int32_t kDebugBreakpointSlots = 256;
bool Debug_AddBreakpoint(uint64_t address, const uint8_t* condition, uint32_t conditionSize);
bool Debug_RemoveBreakpoint(uint64_t address);
void Debug_ClearBreakpoints();
int32_t Debug_BreakpointCount();

// Step state (read by tests and the interpreter's hook).
struct DebugStepState {
  int32_t mode = -1;  // -1 none, 0 into, 1 over, 2 out
  int32_t line = -1;
  const char* code = nullptr;
  int32_t depth = 0;
};
const DebugStepState& Debug_StepState();

// A debugger's code block (a watch or a breakpoint condition), parsed.
struct DebugCodeBlock {
  std::string name;
  std::vector<uint8_t> code;
  struct Var {
    std::string name;
    std::vector<std::pair<uint32_t, uint32_t>> uses;  // (scope kind, offset)
  };
  std::vector<Var> variables;
  struct Fn {
    std::string name;
    std::vector<uint32_t> offsets;
  };
  std::vector<Fn> functions;
  std::vector<std::string> strings;
  std::vector<uint32_t> locals;
};
bool Debug_ReadCodeBlock(DebugReader& in, DebugCodeBlock* block);
// Links and runs a watch; "Unable to evaluate" (a string value) when a name does
// not resolve, an offset lies outside the code, the checks refuse it or the run
// raised an error.
struct RValue;
void Debug_EvaluateWatch(DebugCodeBlock& block, RValue* result);

// Records (Debug_GameData.cpp).
void Debug_WriteValue(DebugWriter& out, const RValue* value);
struct CInstance;
void Debug_WriteInstance(DebugWriter& out, CInstance* instance);
bool Debug_WriteStructMembers(DebugWriter& out, uint64_t handle);
bool Debug_WriteArray(DebugWriter& out, uint64_t handle);
void Debug_WriteGlobals(DebugWriter& out, bool wanted);
void Debug_WriteInstanceList(DebugWriter& out, bool wanted);
// The data structures (Debug_DataStructures.cpp): the sizes of the tables of
// lists, stacks, maps, queues, priority queues and grids; a page of one
// structure's values by kind (0 list, 1 map, 2 stack, 3 queue, 4 priority queue,
// 5 grid) from start (negative: the whole structure when small), u32 0xFFFFFFFF
// alone when it does not exist; and the debugger's edit of one value, false
// (nothing changed) when the structure or the position does not exist.
void Debug_WriteDsSummary(DebugWriter& out);
// The game description's sections (Debug_Description.cpp), each with its tag:
// every object with its own handlers by event type, the scripts, the rooms'
// creation codes and their instances' ones, the time lines' moments; code by
// its index and the address of its first bytecode word (0 for compiled code).
void Debug_WriteObjects(DebugWriter& out);
void Debug_WriteScripts(DebugWriter& out);
void Debug_WriteRoomCodes(DebugWriter& out);
void Debug_WriteTimeLines(DebugWriter& out);
void Debug_WriteDsView(DebugWriter& out, uint32_t kind, uint32_t index, int32_t start);
bool Debug_SetDsValue(uint32_t kind, uint32_t index, uint32_t position, uint32_t second, const RValue* value);
// The held game's drawing (switch bits 1 and 2 of the game state): u32 40, the
// requested render states of ids 1 to 37, the draw colour, the draw alpha (0 to
// 255) and u32 0 (u32 0 alone when not wanted); u32 texture count, u32 surface
// count, the id of every texture page in use, then {surface id, its colour
// page} for every surface in id order (the two counts 0 when not wanted).
void Debug_WriteRenderState(DebugWriter& out, bool wanted);
void Debug_WriteGraphicsState(DebugWriter& out, bool wanted);
// An image for the debugger: the texture page (isTexture) or the colour page of
// the surface with that id, when graphics are up and the page is 32-bit RGBA:
// s32 page, s32 surface (-1 for a page), u32 width, u32 height, u32 byte count
// and the pixels read back; else s32 -1 alone.
void Debug_WriteImage(DebugWriter& out, int32_t id, bool isTexture);
// Self or other of a run: u32 id for an instance, else u32 0xFFFFFFFF and the
// object's value record (unset for none).
void Debug_WriteSelfOrOther(DebugWriter& out, CInstance* object);
// A locals object's members in table order: s32 slot, value record (count 0
// alone when not wanted).
struct ZRObjectBase;
void Debug_WriteLocals(DebugWriter& out, const ZRObjectBase* locals, bool wanted);
// The interpreter's call stack where it stands (u32 0xFFFFFFFF when not
// wanted): the current arguments, then a frame for every run outside the
// innermost and for every call inside each run, innermost first.
void Debug_WriteCallStack(DebugWriter& out, bool wanted);
// Handles of arrays and structs sent to the debugger: only these, while their
// object lives, are accepted back.
uint64_t Debug_HandleOf(const RValue* value);
void Debug_ForgetHandles();
// The variable name threshold (set by the game description).
extern int32_t g_DebugNameThreshold;
