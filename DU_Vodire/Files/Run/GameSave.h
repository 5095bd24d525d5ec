// Game save and load: the whole running state of the game in one buffer (the
// header's settings, the global variables, the cameras, every live room with
// its layers and instances, and the virtual keys), written at once by
// game_save / game_save_buffer, and a queued load that the next frame applies
// before input and the game step, without running any event.
//
// A save is outside input. A load first reads and checks the whole of it
// (every count and size against the bytes that are there, every index against
// the running game, no raw pointer values) and only then replaces anything: a
// cut or damaged save is refused whole and leaves the running game as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class IBuffer;
struct CRoom;
struct InstanceSaveIO;

// The first value of every save (and of its virtual-key block).
constexpr int32_t kGameSaveMark = 853;

// game_save: the save written to the file of that name in the save area. False
// when nothing was written (a room with a physics world raises its error first).
bool Game_SaveToFile(const char* name);
// game_save_buffer: the save written at the buffer's position. False when no
// buffer has the id or the save does not fit (a fixed buffer too small); then
// the buffer is left as it was.
bool Game_SaveToBuffer(int32_t bufferId);
// The save appended to a buffer at its position (alignment 1 whatever the
// buffer's alignment). False as above.
bool Game_WriteSave(IBuffer* buffer);

// game_load: the file (the save area's, else the bundle's) read and queued.
void Game_QueueLoadFile(const char* name);
// game_load_buffer: the buffer queued (the script keeps owning it).
bool Game_QueueLoadBuffer(int32_t bufferId);
// The frame's first step: applies the queued load, if any. True when a load was
// applied.
bool Game_ApplyQueuedLoad();
bool Game_LoadQueued();
// Forgets a queued load (game end and restart), freeing a file's buffer.
void Game_ClearQueuedLoad();
// The version (first value) of the last save loaded, 0 before any.
int32_t Game_LastLoadVersion();

// Where each part of a checked save lies in its bytes.
struct GameSaveLayout {
  size_t globals = 0;
  size_t cameras = 0;
  size_t camerasEnd = 0;
  size_t rooms = 0;
  size_t virtualKeys = 0;
  int32_t maxLayerId = 0;
};
// Reads the whole save and checks it against itself and the running game
// without changing anything. False with *why saying what is wrong; *formatChanged
// is set when the save belongs to a game with other global variables.
bool Game_CheckSave(const uint8_t* data, size_t size, GameSaveLayout* layout, std::string* why,
                    bool* formatChanged);
// Checks the save and, only when the whole of it is sound, loads it.
bool Game_LoadFromMemory(const uint8_t* data, size_t size);

// The room part of a save (a live room with its views, layers and instances).
void Room_Serialise(CRoom* room, InstanceSaveIO* out);
// Reads a room written by Room_Serialise into a fresh room. With link, its
// active instances enter the instance-id table and their layers. The data must
// have passed Game_CheckSave.
bool Room_Deserialise(CRoom* room, InstanceSaveIO* in, bool link);
