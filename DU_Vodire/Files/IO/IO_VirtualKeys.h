// On-screen keys: rectangles in GUI coordinates that act as a keyboard key or a
// mouse button of device 0 while a contact is on them.
#pragma once

#include <cstdint>

class IBuffer;

#pragma pack(push, 1)
struct VirtualKey {
  uint16_t flags;  // bit 0 in use, bit 1 shown
  uint16_t id;
  int32_t left, top, right, bottom;
  int32_t width, height;
  int32_t reserved0, reserved1;
  int32_t key;     // 0: a mouse button
  int32_t button;  // mouse button 1..5 of device 0 when key is 0
};
#pragma pack(pop)
static_assert(sizeof(VirtualKey) == 44);

constexpr int32_t IO_VIRTUAL_KEY_COUNT = 128;
constexpr uint16_t IO_VKEY_IN_USE = 1, IO_VKEY_SHOWN = 2;
constexpr int32_t IO_VIRTUAL_KEY_SAVE_MAGIC = 853;

extern VirtualKey* g_VirtualKeys;  // null without a table
extern int32_t g_VirtualKeyCount;
extern uint32_t g_VirtualKeyHitMask;

// The slots (kept with the input state): the first free one from slot 0 up, null
// when every slot is taken (the caller claims it by setting its flags); freeing one
// slot (index = handle - 1; nothing outside the table); freeing all (room end).
// Only the flags word changes: a freed slot keeps its rectangle and key.
VirtualKey* IO_VirtualKey_FindFree();
void IO_VirtualKey_Delete(int32_t index);
void IO_VirtualKey_DeleteAll();

void IO_CreateVirtualKeys();
void IO_FreeVirtualKeys();
// Handle (slot + 1) or -1 when the table is full.
int32_t IO_AddVirtualKey(int32_t x, int32_t y, int32_t width, int32_t height, int32_t key);
void IO_VirtualKeysHitTest();
// The shown keys as white quads: (left, top, right, bottom) in window pixels,
// four numbers a key; returns the number of keys written (at most `capacity`).
int32_t IO_VirtualKeyQuads(float* out, int32_t capacity, int32_t guiWidth, int32_t guiHeight, int32_t windowWidth,
                           int32_t windowHeight, int32_t offsetX, int32_t offsetY);
void IO_SaveVirtualKeys(IBuffer* buffer);
bool IO_LoadVirtualKeys(IBuffer* buffer);
