// The tile-set queries: a tile set's texture and the texture coordinates of its
// page entry, its name, and tileset_get_info's description of its image size,
// page, tile layout and tile animations. The layer family registers them at
// their place in its order.
#include <cstring>

#include "DU_Vodire/Files/Background/Background_Class.h"
#include "DU_Vodire/Files/Background/Background_Main.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Function/Function_Resource.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

namespace {

using resource::Args;
using resource::SetReal;

// Members of the info struct can be listed, changed and removed by the script. They are a
// snapshot, so changing them does not alter the tile set.
constexpr uint32_t kMember = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;

// The tile set of argument 1, raising the tile-set error for an unknown index.
const CBackground* Checked(Args& a) {
  const int32_t index = a.I(0);
  // The index is tested before Background_Find. Callers must still test for null, and they set r
  // to -1 beforehand so that it holds a defined value on this path.
  if (!Background_Exists(index)) {
    ZRError("Trying to get texture from non-existing tileset.");
    return nullptr;
  }
  return Background_Find(index);
}

// Hands the texture value to the script as a pointer-kind value, not a number, since it can be the
// address of the tile set's page entry as well as a page number.
void F_GetTexture(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, -1);
  const CBackground* b = Checked(a);
  if (b == nullptr) return;
  // The old content of r is released first, because the next lines write its fields directly.
  RValue_Free(&r);
  r.ptr = reinterpret_cast<void*>(Background_GetTexture(b));
  r.flags = 0;
  r.kind = VALUE_PTR;
}

void F_GetUvs(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, -1);
  const CBackground* b = Checked(a);
  if (b == nullptr) return;
  // These corners cover a whole texture and are the answer when the tile set has no page entry of
  // its own. GR_Texture_EntryUvs overwrites them otherwise.
  double v[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  const intptr_t value = Background_GetTexture(b);
  // A value above the page count is the tile set's own page entry.
  if (value > GR_Texture_PageCount() && value != -1 && value != 0 && value == reinterpret_cast<intptr_t>(b->pageEntry)) {
    GR_Texture_EntryUvs(b->pageEntry, v);
  }
  corelib::SetReals(r, v, 8);
}

// Does not go through Checked, so an unknown index raises no tile-set error here.
void F_GetName(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  resource::SetText(r, Background_GetName(a.I(0)));
}

// Frame words are 4 bytes each, so word 40 starts at byte 160. The 64-bit index keeps the product
// from overflowing for large tile sets.
uint32_t FrameWord(const CBackground& b, int64_t i) {
  uint32_t w = 0;
  std::memcpy(&w, b.frames + i * 4, 4);  // the image holds them unaligned
  return w;
}

void F_GetInfo(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  const CBackground* b = Background_Find(a.I(0));
  // An unknown tile set raises no error here and leaves r untouched.
  if (b == nullptr) return;
  RValue s;
  RValue_SetUndefined(&s);
  Struct_New(&s);
  ZRObjectBase* o = s.pObj;
  const intptr_t texture = Background_GetTexture(b);
  // The page number comes from the entry when there is one, because the texture value may then be
  // an address and would make no sense cut to 32 bits.
  const int32_t page = b->pageEntry != nullptr ? b->pageEntry->page : static_cast<int32_t>(texture);
  const struct {
    const char* name;
    double value;
  } members[] = {
      {"width", static_cast<double>(b->GetWidth())},
      {"height", static_cast<double>(b->GetHeight())},
      {"texture", static_cast<double>(page)},
      {"tile_width", static_cast<double>(b->tile_width)},
      {"tile_height", static_cast<double>(b->tile_height)},
      {"tile_horizontal_separator", static_cast<double>(b->tile_horizontal_separator)},
      {"tile_vertical_separator", static_cast<double>(b->tile_vertical_separator)},
      {"tile_columns", static_cast<double>(b->tile_columns)},
      {"tile_count", static_cast<double>(b->tile_count)},
      {"frame_count", static_cast<double>(b->frame_count)},
      {"frame_length_ms", static_cast<double>(b->FrameLengthMs())},
  };
  for (const auto& m : members) ZRObjectBase::AddReal(o, m.name, m.value, kMember);
  RValue frames;
  RValue_SetUndefined(&frames);
  Struct_New(&frames);
  const int32_t perTile = b->frame_count;
  // Each tile owns perTile consecutive words: with 8 frames per tile, tile 5 uses words 40 to 47.
  // A missing table or a frame count of 0 skips the loop, which leaves "frames" an empty struct.
  for (int32_t t = 0; b->frames != nullptr && perTile > 0 && t < b->tile_count; ++t) {
    const int64_t first = static_cast<int64_t>(t) * perTile;
    if (FrameWord(*b, first) == 0) continue;
    int32_t length = 0;
    bool animated = false;
    // A zero word ends the sequence early. For tile 3 with four frames, the words 3, 3, 7, 0 give
    // length 3 and count as animated because of the 7. The words 3, 3, 3, 3 only show the tile
    // itself, so it is left out.
    while (length < perTile && FrameWord(*b, first + length) != 0) {
      if (FrameWord(*b, first + length) != static_cast<uint32_t>(t)) animated = true;
      ++length;
    }
    if (!animated) continue;
    RefCountedArray* array = Array_NewWithLength(length);
    for (int32_t k = 0; k < length; ++k) RValue_FromReal(&array->items[k], FrameWord(*b, first + k));
    RValue list;
    RValue_SetUndefined(&list);
    RValue_SetArray(&list, array);
    // The member's name is the tile index in decimal, such as "3", so scripts look an animation up
    // by tile number. Tiles without one have no member.
    const std::string name = std::to_string(t);
    ZRObjectBase::AddValue(frames.pObj, name.c_str(), &list, kMember);
    RValue_Free(&list);
  }
  ZRObjectBase::AddValue(o, "frames", &frames, kMember);
  RValue_Free(&frames);
  RValue_Free(&r);
  // The struct is handed over by plain assignment once r has been released. s must not be freed
  // after this, since r now holds the same object.
  r = s;
}

}  // namespace

void Resource_RegisterTilesetQueries() {
  // Each takes the tile set's index as its one argument.
  Function_Add("tileset_get_texture", F_GetTexture, 1, false);
  Function_Add("tileset_get_uvs", F_GetUvs, 1, false);
  Function_Add("tileset_get_name", F_GetName, 1, false);
  Function_Add("tileset_get_info", F_GetInfo, 1, false);
}
