// The vertex format table and the vertex_format_* built-ins.
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexFormatM.h"

#include <map>
#include <memory>
#include <string>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_Function.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

namespace {

// Owns the finished formats, keyed by id. A format is assembled apart from this table, in
// g_Building: begin creates it, each add appends one element, and end stamps the id, builds the
// device layout and moves it in here. From then on lookups hand out raw pointers into the table,
// which stay good until the format is deleted or the whole table is freed.
std::map<uint32_t, std::unique_ptr<VertexFormat>> g_Formats;
// The last format VertexFormat_Find returned, or null after a miss. It points into g_Formats
// without owning anything, so whatever erases an entry must clear it too.
VertexFormat* g_FindCache = nullptr;
// Low part of the next id: the first format gets 0x1000000, the second 0x1000001. Freeing the
// table does not restart it, so later formats do not take over the ids of freed ones.
uint32_t g_CreationCount = 0;
// Non-null only between a begin and its end; that is how the add and end calls know whether a
// format has been started.
std::unique_ptr<VertexFormat> g_Building;
// The bit the next added element receives: 1, 2, 4 and so on. The shift after the 32nd element
// leaves 0, which VertexFormat_Add takes as full.
uint32_t g_NextBit = 0;

const char* const kUsageNames[] = {"INVALID",      "POSITION", "COLOR",     "NORMAL",     "TEXCOORD",
                                   "BLENDWEIGHT",  "BLENDINDICES", "PSIZE", "TANGENT",    "BINORMAL",
                                   "TESSFACTOR",   "POSITIONT", "FOG",      "DEPTH",      "SAMPLE"};

void BuildInputElements(VertexFormat* f) {
  f->inputElements.clear();
  for (size_t i = 0; i < f->elements.size(); ++i) {
    const VertexFormatElement& e = f->elements[i];
    gpu::InputElementDesc d;
    d.semanticName = VertexFormat_UsageName(e.usage);
    uint32_t index = 0;
    // The semantic index counts earlier elements of the same usage, so texcoord, colour, texcoord
    // becomes TEXCOORD0, COLOR0, TEXCOORD1.
    for (size_t j = 0; j < i; ++j)
      if (f->elements[j].usage == e.usage) ++index;
    d.semanticIndex = index;
    d.format = VertexFormat_TypeDeviceFormat(e.type);
    d.alignedByteOffset = e.offset;
    f->inputElements.push_back(d);
  }
}

}  // namespace

// Types 1 to 4 are that many floats; 5 and 6 are four bytes packed into one 32-bit value. Type 0
// and unknown types take no room.
uint32_t VertexFormat_TypeSize(uint32_t type) {
  static const uint32_t kSize[] = {0, 4, 8, 12, 16, 4, 4};
  return type <= 6 ? kSize[type] : 0;
}
// The packed types 5 and 6 count as one component of 4 bytes, so count times component size equals
// VertexFormat_TypeSize for every type.
uint32_t VertexFormat_TypeComponentCount(uint32_t type) {
  static const uint32_t kCount[] = {0, 1, 2, 3, 4, 1, 1};
  return type <= 6 ? kCount[type] : 0;
}
uint32_t VertexFormat_TypeComponentSize(uint32_t type) { return type >= 1 && type <= 6 ? 4 : 0; }
gpu::Format VertexFormat_TypeDeviceFormat(uint32_t type) {
  switch (type) {
    case 1: return gpu::Format::R32Float;
    case 2: return gpu::Format::R32G32Float;
    case 3: return gpu::Format::R32G32B32Float;
    case 4: return gpu::Format::R32G32B32A32Float;
    case 5: return gpu::Format::R8G8B8A8Unorm;
    case 6: return gpu::Format::R8G8B8A8Uint;
    default: return gpu::Format::Unknown;
  }
}
const char* VertexFormat_UsageName(uint32_t usage) { return usage <= 14 ? kUsageNames[usage] : kUsageNames[0]; }

VertexFormat* VertexFormat_Find(uint32_t id) {
  if (g_FindCache != nullptr && static_cast<uint32_t>(g_FindCache->id) == id) return g_FindCache;
  // Ids without the script bit are never in the table, so this returns early and leaves the cached
  // format in place.
  if (!(id & kVertexFormatScriptBit)) return nullptr;
  auto it = g_Formats.find(id);
  g_FindCache = it == g_Formats.end() ? nullptr : it->second.get();
  return g_FindCache;
}

uint32_t VertexFormat_Stride(uint32_t id) {
  if (!(id & kVertexFormatScriptBit)) return id == 16 || id == 24 || id == 36 ? id : 0;
  const VertexFormat* f = VertexFormat_Find(id);
  return f == nullptr ? 0 : f->stride;
}

// Elements are packed in the order added, without padding: a 3D position, a colour and a texcoord
// land at offsets 0, 12 and 16, for a stride of 24. The usage is a shift count in the mask, so it
// must stay below 32.
void VertexFormat_AddElement(VertexFormat* f, uint32_t type, uint32_t usage, uint32_t bit) {
  uint32_t offset = 0;
  for (const VertexFormatElement& e : f->elements) offset += VertexFormat_TypeSize(e.type);
  f->elements.push_back({offset, type, usage, bit});
  f->bits |= bit;
  f->stride = offset + VertexFormat_TypeSize(type);
  f->usageMask |= 1u << usage;
  ++f->elementCount;
}

// Order counts, since offset and bit both follow from an element's place. The ids are not
// compared, and null equals nothing, not even another null.
bool VertexFormat_Equal(const VertexFormat* a, const VertexFormat* b) {
  if (a == nullptr || b == nullptr || a->elementCount != b->elementCount) return false;
  for (int32_t i = 0; i < a->elementCount; ++i) {
    const VertexFormatElement &x = a->elements[static_cast<size_t>(i)], &y = b->elements[static_cast<size_t>(i)];
    if (x.offset != y.offset || x.type != y.type || x.usage != y.usage || x.bit != y.bit) return false;
  }
  return true;
}

void VertexFormat_FreeAll() {
  // The open batch may still be using one of these formats, so it is submitted while the table can
  // still describe it.
  GR_D3D_FlushBatch();
  g_Formats.clear();
  g_FindCache = nullptr;
}

int32_t VertexFormat_Count() { return static_cast<int32_t>(g_Formats.size()); }

bool VertexFormat_Begin() {
  if (g_Building) {
    ZRError("vertex_format_begin(): Can't start a new format, still creating another one.");
    return false;
  }
  g_Building = std::make_unique<VertexFormat>();
  g_NextBit = 1;
  return true;
}

bool VertexFormat_Add(const char* name, uint32_t type, uint32_t usage) {
  if (!g_Building) {
    ZRError("%s(): haven't started a new format.", name);
    return false;
  }
  if (g_NextBit == 0) {
    ZRError("%s(): Too many elements", name);
    return false;
  }
  VertexFormat_AddElement(g_Building.get(), type, usage, g_NextBit);
  g_NextBit <<= 1;
  return true;
}

bool VertexFormat_AddCustom(int32_t type, int32_t usage) {
  if (type < 1 || type > 6) {
    ZRError("vertex_format_add_custom(): illegal types");
    return false;
  }
  if (usage < 1 || usage > 14) {
    ZRError("vertex_format_add_custom(): illegal usage");
    return false;
  }
  // Blend weights and blend indices are stored as texture coordinates, so they share the TEXCOORD
  // numbering, and vertex_format_get_info reports them as usage 4.
  if (usage == 5 || usage == 6) usage = 4;
  return VertexFormat_Add("vertex_format_add_custom", static_cast<uint32_t>(type), static_cast<uint32_t>(usage));
}

// Returns the id widened from unsigned, so a real id is never negative and -1 can only mean that
// no format was started.
int64_t VertexFormat_End() {
  if (!g_Building) {
    ZRError("vertex_format_end(): Can't end format, you haven't started one yet.");
    return -1;
  }
  VertexFormat* f = g_Building.get();
  f->id = static_cast<int32_t>(g_CreationCount++ | kVertexFormatScriptBit);
  // The layout is built once, here, because the semantic indices need the complete element list.
  BuildInputElements(f);
  const uint32_t id = static_cast<uint32_t>(f->id);
  // The move leaves g_Building null, which is what lets the next begin succeed.
  g_Formats[id] = std::move(g_Building);
  g_NextBit = 0;
  return id;
}

void VertexFormat_Delete(uint32_t id) {
  // Flushes even when the id turns out to be unknown; for a known one, the batch has to be drawn
  // before its format goes.
  GR_D3D_FlushBatch();
  auto it = g_Formats.find(id);
  if (it == g_Formats.end()) return;
  if (g_FindCache == it->second.get()) g_FindCache = nullptr;
  g_Formats.erase(it);
}

// ---------------------------------------------------------------- built-ins

namespace {

// Packs a script reference: the reference type in the high 32 bits, the format id in the low 32.
void SetFormatRef(RValue& result, uint32_t id) {
  RValue_Free(&result);
  result.v64 = static_cast<int64_t>((static_cast<uint64_t>(kRefTypeVertexFormat) << 32) | id);
  result.flags = 0;
  result.kind = VALUE_REF;
}

#define ADD_BUILTIN(fn, name, type, usage) \
  void fn(RValue&, CInstance*, CInstance*, int, RValue*) { VertexFormat_Add(name, type, usage); }
ADD_BUILTIN(F_AddPosition, "vertex_format_add_position", 2, 1)
ADD_BUILTIN(F_AddPosition3D, "vertex_format_add_position_3d", 3, 1)
ADD_BUILTIN(F_AddColour, "vertex_format_add_colour", 5, 2)
ADD_BUILTIN(F_AddNormal, "vertex_format_add_normal", 3, 3)
ADD_BUILTIN(F_AddTexcoord, "vertex_format_add_textcoord", 2, 4)
#undef ADD_BUILTIN

void F_Begin(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  if (argc != 0) {
    ZRError("vertex_format_begin(): Illegal argument count");
    return;
  }
  if (VertexFormat_Begin()) {
    RValue_Free(&result);
    RValue_FromReal(&result, -1);
  }
}
void F_AddCustom(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  const int32_t type = ZRGetInt32(argv, 0);
  const int32_t usage = ZRGetInt32(argv, 1);
  VertexFormat_AddCustom(type, usage);
}
void F_End(RValue& result, CInstance*, CInstance*, int, RValue*) {
  const int64_t id = VertexFormat_End();
  if (id >= 0) SetFormatRef(result, static_cast<uint32_t>(id));
}
void F_Delete(RValue&, CInstance*, CInstance*, int, RValue* argv) {
  VertexFormat_Delete(static_cast<uint32_t>(ZRGetInt32(argv, 0)));
}
void F_GetInfo(RValue& result, CInstance*, CInstance*, int, RValue* argv) {
  const uint32_t id = static_cast<uint32_t>(ZRGetInt32(argv, 0));
  // Searches the table directly, so the find cache is untouched. For an id not in the table,
  // built-in formats included, the result is left as it came in.
  auto it = g_Formats.find(id);
  if (it == g_Formats.end()) return;
  const VertexFormat* f = it->second.get();
  RValue info;
  Struct_New(&info);
  ZRObjectBase::AddInt(info.pObj, "stride", static_cast<int32_t>(f->stride), 0);
  ZRObjectBase::AddInt(info.pObj, "num_elements", f->elementCount, 0);
  RefCountedArray* rec = Array_NewWithLength(f->elementCount);
  rec->owner = g_CurrentArrayOwner;
  for (int32_t i = 0; i < f->elementCount; ++i) {
    const VertexFormatElement& e = f->elements[static_cast<size_t>(i)];
    RValue element;
    Struct_New(&element);
    ZRObjectBase::AddInt(element.pObj, "usage", static_cast<int32_t>(e.usage), 0);
    ZRObjectBase::AddInt(element.pObj, "type", static_cast<int32_t>(e.type), 0);
    ZRObjectBase::AddInt(element.pObj, "size", static_cast<int32_t>(VertexFormat_TypeSize(e.type)), 0);
    ZRObjectBase::AddInt(element.pObj, "offset", static_cast<int32_t>(e.offset), 0);
    // The slot's old value is released before it is overwritten; the local struct is not freed
    // afterwards, because the array slot now holds it.
    RValue_Free(&rec->items[i]);
    rec->items[i] = element;
  }
  RValue elements;
  elements.v64 = 0;
  RValue_SetArray(&elements, rec);
  ZRObjectBase::AddValue(info.pObj, "elements", &elements, 0);
  RValue_Free(&elements);
  RValue_Free(&result);
  result = info;
}

}  // namespace

void VertexFormat_RegisterFunctions() {
  Function_Add("vertex_format_begin", F_Begin, 0, true);
  Function_Add("vertex_format_add_position", F_AddPosition, 0, true);
  Function_Add("vertex_format_add_position_3d", F_AddPosition3D, 0, true);
  Function_Add("vertex_format_add_colour", F_AddColour, 0, true);
  Function_Add("vertex_format_add_color", F_AddColour, 0, true);
  Function_Add("vertex_format_add_normal", F_AddNormal, 0, true);
  Function_Add("vertex_format_add_textcoord", F_AddTexcoord, 0, true);
  Function_Add("vertex_format_add_texcoord", F_AddTexcoord, 0, true);
  Function_Add("vertex_format_add_custom", F_AddCustom, 2, true);
  Function_Add("vertex_format_end", F_End, 0, true);
  Function_Add("vertex_format_delete", F_Delete, 1, true);
  Function_Add("vertex_format_get_info", F_GetInfo, 1, true);
}
