// Whether a reference names something that exists (the test handle_parse and the
// JSON reader apply to reference texts), and the asset names of JSON's reference
// tags. They read tables of libraries above the core built-in library, so they
// are installed from here when the resource family registers.
#include <cstdint>
#include <string>

#include "DU_Vodire/Files/Code/Code_Conversions.h"
#include "DU_Vodire/Files/Function/Function_Json.h"
#include "DU_Vodire/Files/Function/Function_Resource.h"
#include "DU_Vodire/Files/Function/Function_TimeSource.h"
#include "DU_Vodire/Files/Function/Function_Type.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/DebugOverlay/DebugViews.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBufferM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexFormatM.h"
#include "DU_Vodire/Files/Particle/Particle_Main.h"
#include "DU_Vodire/Files/Room/Room_Main.h"

namespace {

// The ds_exists kind number of a data-structure reference type.
int32_t DsKindOfCode(uint32_t code) {
  switch (code) {
    case 0x2000002u: return 1;   // ds_map
    case 0x2000001u: return 2;   // ds_list
    case 0x2000010u: return 3;   // ds_stack
    case 0x2000008u: return 4;   // ds_queue
    case 0x2000004u: return 5;   // ds_grid
    case 0x2000020u: return 6;   // ds_priority
    default: return 0;
  }
}

bool DsExists(uint32_t code, int32_t index) {
  // Asked of the built-in itself, so the answer is the one scripts get.
  int32_t id = -1;
  if (!Function_Find("ds_exists", &id) || id < 0 || id >= Function_Count()) return true;
  RValue args[2];
  args[0].v64 = (static_cast<int64_t>(code) << 32) | static_cast<uint32_t>(index);
  args[0].flags = 0;
  args[0].kind = VALUE_REF;
  RValue_FromReal(&args[1], DsKindOfCode(code));
  RValue result;
  RValue_SetUndefined(&result);
  Function_Get(id)->function(result, nullptr, nullptr, 2, args);
  const bool live = RValue_AsBool(&result);
  RValue_Free(&result);
  return live;
}

// Most tables are tested against their length only (a freed slot inside still
// counts); a negative index names nothing.
bool Below(int32_t index, int32_t count) { return index >= 0 && index < count; }

}  // namespace

bool Resource_HandleExists(uint32_t code, int32_t index) {
  if ((code >> 24) == 1) {
    std::string name;
    return Asset_GetName(index, static_cast<int32_t>(code & 0xFFFFFFu), &name);
  }
  if ((code >> 24) == 2) return DsExists(code, index);
  switch (code) {
    case 0x4000001u: return index >= 0 && index <= Room_LastInstanceId();  // instance
    case 0x4000002u: return Below(index, DBGRef_Count());                  // dbgref
    case 0x4000004u: return Below(index, ParticleSystem_Count());          // particle_system_instance
    case 0x4000010u: return Below(index, ParticleType_Count());            // particle_type
    case 0x8000001u: return Below(index, Buffer_SlotCount());              // buffer
    case 0x8000002u: return Below(index, VertexBuffer_TableSize());        // vertex_buffer
    case 0x8000003u: return Below(index, VertexFormat_Count());             // vertex_format
    // Surfaces are kept by id rather than in a table, so the id itself is looked up.
    case 0x8000004u: return GR_Surface_Exists(index);                      // surface
    case 0x8000005u: return TimeSource_Exists(index);                      // time_source
    default: return true;  // emitters, layers, panels...
  }
}

void Resource_InstallHandleTest() {
  g_pHandleExistsHook = Resource_HandleExists;
  g_pJsonAssetNameHook = Asset_GetName;
  g_pJsonAssetFindHook = Asset_FindByName;
}
