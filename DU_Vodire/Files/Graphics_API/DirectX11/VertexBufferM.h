// Script vertex buffers: vertex data written vertex by vertex in a script-made
// format between vertex_begin and vertex_end, submitted through the vertex batch,
// or frozen into a device vertex buffer that later submissions draw directly.
//
// The writers here are the validating ones: each value goes to its element's
// offset, out-of-order writes are warned about, and every misuse is a script
// error. Buffers are known by their index in the table (a new buffer takes the
// first empty slot; the table grows to 32 slots, then doubles).
//
// Main thread only.
#pragma once

#include <cstdint>

struct DeviceVertexBuffer;
struct Texture;
struct VertexFormat;

struct VertexBuffer {
  uint8_t* data = nullptr;
  uint32_t capacity = 0;
  uint32_t writePosition = 0;
  uint32_t elementIndex = 0;
  uint32_t elementsPerVertex = 0;
  uint32_t writtenBits = 0;
  int32_t vertexCount = 0;
  uint8_t frozen = 0;
  int32_t buildingFormat = -1;
  int32_t contentsFormat = -1;
  VertexFormat* format = nullptr;
  DeviceVertexBuffer* device = nullptr;
};

constexpr uint32_t kRefTypeVertexBuffer = 0x8000002;

VertexBuffer* VertexBuffer_Get(int32_t index);
int32_t VertexBuffer_Create(uint32_t capacity);
void VertexBuffer_Delete(int32_t index);
int32_t VertexBuffer_TableSize();
bool VertexBuffer_Begin(int32_t index, uint32_t formatId);
bool VertexBuffer_End(int32_t index);

// A validating writer: `name` for messages, the element matched by usage and
// type (usage 0: by type alone), the bytes of the element's values.
bool VertexBuffer_Write(const char* name, int32_t index, uint32_t usage, uint32_t type, const void* values,
                        uint32_t bytes);
// A release-mode writer: no element is looked at; the bytes go to the write
// position, which moves on by their count, and every elements-per-vertex values
// make a vertex. The data grows first so that both a vertex and the value fit. A
// buffer that does not exist, is frozen or was not begun takes nothing.
void VertexBuffer_WriteRelease(int32_t index, const void* values, uint32_t bytes);
// The capacity set to exactly `bytes` (contents kept as far as they fit).
void VertexBuffer_Resize(VertexBuffer* buffer, uint32_t bytes);
// After a fill or an update: the contents are `format`'s, the write position the
// end of the bytes written (kept when already further), nothing is being built.
void VertexBuffer_SetFilled(VertexBuffer* buffer, const VertexFormat* format, uint32_t end, int32_t vertexCount);
// Whether a byte offset within a vertex falls on a component of one of the format's elements.
bool VertexBuffer_OnComponent(const VertexFormat* format, uint32_t offset);
// Every record's device buffer is released and nothing stays being built (game
// end: the formats go with the game).
void VertexBuffer_GameEnd();
// The colour word vertex_colour writes: (colour AND 0xFFFFFF) OR the alpha byte.
uint32_t VertexBuffer_ColourWord(uint32_t colour, double alpha);

int32_t VertexBuffer_Freeze(VertexBuffer* buffer);
// Draws count vertices from first (a negative count: all) with the texture (null: none).
void VertexBuffer_Submit(int32_t index, int32_t primitive, Texture* texture, int32_t first, int32_t count);
void VertexBuffer_ReleaseDeviceBuffers();
void VertexBuffer_FreeAll();
