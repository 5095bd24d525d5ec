// Vertex formats made by scripts: an ordered list of elements (data type and
// usage) packed one after the other, completed into a format table under ids with
// bit 24 set (0x1000000 plus a creation count that is never lowered). Ids without
// that bit are the three fixed layouts of the built-in drawing (16, 24, 36).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "drivers/gpu/gpu.h"

struct VertexFormatElement {
  uint32_t offset;
  uint32_t type;
  uint32_t usage;
  uint32_t bit;
};

struct VertexFormat {
  int32_t id = 0;
  int32_t elementCount = 0;
  std::vector<VertexFormatElement> elements;
  std::vector<gpu::InputElementDesc> inputElements;  // built when the format is completed
  uint32_t bits = 0;
  uint32_t stride = 0;
  uint32_t usageMask = 0;
};

// Reference type code of vertex formats (high 32 bits of a reference value).
constexpr uint32_t kRefTypeVertexFormat = 0x8000003;

uint32_t VertexFormat_TypeSize(uint32_t type);
uint32_t VertexFormat_TypeComponentCount(uint32_t type);
uint32_t VertexFormat_TypeComponentSize(uint32_t type);
gpu::Format VertexFormat_TypeDeviceFormat(uint32_t type);
// "POSITION" ... "SAMPLE" for usages 1..14, "INVALID" otherwise.
const char* VertexFormat_UsageName(uint32_t usage);

VertexFormat* VertexFormat_Find(uint32_t id);
void VertexFormat_AddElement(VertexFormat* format, uint32_t type, uint32_t usage, uint32_t bit);
bool VertexFormat_Equal(const VertexFormat* a, const VertexFormat* b);
void VertexFormat_FreeAll();
int32_t VertexFormat_Count();
// The byte size of a vertex of any format id (fixed or script-made); 0 for an unknown id.
uint32_t VertexFormat_Stride(uint32_t id);

// The built-ins' operations (errors raised through ZRError with the built-ins' texts).
bool VertexFormat_Begin();
// A named add of the built-in `name`, or vertex_format_add_custom when custom.
bool VertexFormat_Add(const char* name, uint32_t type, uint32_t usage);
bool VertexFormat_AddCustom(int32_t type, int32_t usage);
// The new format's id, or -1 when none was being built.
int64_t VertexFormat_End();
void VertexFormat_Delete(uint32_t id);

void VertexFormat_RegisterFunctions();
