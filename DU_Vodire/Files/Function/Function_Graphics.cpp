// The graphics family's registration in its order, its direct forms and value
// helpers, and the built-ins that have no module of their own: screenshots and
// pixels, the colour conversions, draw_path, the texture queries, sprite_get_info,
// the vector antialiasing and skeleton blend-mode switches. The skeleton built-ins
// come from the sprite subsystem (Function_SpriteSkeleton.cpp). The debug
// overlay's names keep their places (the ids of the names after them depend on
// it) and raise a clear error in programs built without it; the overlay's
// library replaces them.
#include "DU_Vodire/Files/Function/Function_Graphics.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Code/Code_ArgReaders.h"
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Code/Code_PaddedArgs.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_RoomDraw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Surface.h"
#include "DU_Vodire/Files/Graphics/Graphics_Text.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics/Graphics_WindowBuiltins.h"
#include "DU_Vodire/Files/Graphics/Graphics_WindowM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/Graphics_ReadBack.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Path/Path.h"
#include "DU_Vodire/Files/Sequence/SequenceObjects.h"
#include "DU_Vodire/Files/Sequence/Sequence_Data.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Files/Variable/Array.h"
#include "DU_Vodire/Files/Variable/BuiltinVars_Common.h"
#include "DU_Vodire/Platform/Instance.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Platform/ObjectBase.h"
#include "DU_Vodire/Platform/ObjectRefs.h"

// g_GraphicsSwitches lives with the vector sprite drawing that reads it (Sprite_VectorDraw.cpp).

namespace {

// The flags shared by the members of the structs built below, so scripts can list, change and
// remove them.
constexpr uint32_t kMember = MEMBER_ENUMERABLE | MEMBER_CONFIGURABLE | MEMBER_WRITABLE;

// Frees what the result held before writing over it, so a reference left there is not lost.
void Number(RValue& result, double d) {
  RValue_Free(&result);
  RValue_FromReal(&result, d);
}

// ---------------------------------------------------------------- screenshots and pixels

// The texture being drawn to: the colour target of stage 0, else the frame.
Texture* CurrentTarget() {
  const RenderTargetFrame* f = GR_D3D_CurrentRenderTargets();
  return f != nullptr && f->colour[0] != nullptr ? f->colour[0] : GR_D3D_FrameTarget;
}

// Writes the pixels of a rectangle of the current target as an opaque PNG.
void SaveFrameRect(const char* builtin, const char* file, int32_t x, int32_t y, int32_t w, int32_t h) {
  // Draws still waiting in the batch must reach the target first, or the picture would lack them.
  GR_D3D_FlushBatch();
  Texture* target = CurrentTarget();
  if (target == nullptr) return;
  uint8_t* pixels = GR_D3D_ReadTexturePixels(target, x, y, w, h);
  if (pixels == nullptr) return;
  if (target->format != 6) {
    // The pixels are released before the error is raised, so that no way out of this branch keeps
    // them.
    MemoryManager::Free(pixels);
    ZRError("%s() trying to save screen from surface with unsupported format %s", builtin,
            GR_Surface_FormatName(target->format));
    return;
  }
  // Sets the alpha byte of each pixel to 255. Otherwise blending that left low alpha in the target
  // would make parts of the saved image see-through. The count is 64 bits wide, so a large w * h
  // does not overflow.
  for (int64_t i = 0, n = static_cast<int64_t>(w) * h; i < n; ++i) pixels[i * 4 + 3] = 255;
  write_png_file(file, pixels, w, h);
  MemoryManager::Free(pixels);
}

void F_ScreenSave(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  const char* file = a.S(0);
  float l, t, r, b;
  GR_Window_GetAppSurfaceRect(&l, &t, &r, &b);
  // The size is taken from the float difference and then cut to whole pixels, so a rectangle from
  // 0.5 to 100.0 is 99 wide.
  const int32_t w = static_cast<int32_t>(r - l), h = static_cast<int32_t>(b - t);
  if (file == nullptr || w < 1 || h < 1) return;
  SaveFrameRect("screen_save", file, static_cast<int32_t>(l), static_cast<int32_t>(t), w, h);
}

void F_ScreenSavePart(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 5);
  const char* file = a.S(0);
  int32_t x = a.I(1), y = a.I(2), w = a.I(3), h = a.I(4);
  // A rectangle starting left of the window loses the part outside it: x = -10 with w = 100
  // becomes x = 0 with w = 90. This comes before the right-hand clip, which needs the final x.
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  // With a window 800 wide, x = 750 and w = 90 leaves w = 50. If x lies beyond the window, w
  // becomes negative and the test below ends the call.
  if (w > GR_Window_GetWidth() - x) w = GR_Window_GetWidth() - x;
  if (h > GR_Window_GetHeight() - y) h = GR_Window_GetHeight() - y;
  if (file == nullptr || w < 1 || h < 1) return;
  SaveFrameRect("screen_save_part", file, x, y, w, h);
}

// The pixel of the current target under a room position of the view being drawn,
// through Pixel_ToValue (a number, or an array for the float formats).
void GetPixel(RValue& result, float x, float y) {
  int32_t px = static_cast<int32_t>(x), py = static_cast<int32_t>(y);
  // With no view mapping active the position is taken as a pixel of the target as it stands.
  // Otherwise the current view's mapping replaces px and py.
  if (GR_View_ActiveMappingCount() > 0) GR_View_RoomToPort(g_RoomDraw.currentView, x, y, &px, &py);
  GR_D3D_FlushBatch();
  Texture* target = CurrentTarget();
  uint8_t* pixel = target != nullptr ? GR_D3D_ReadTexturePixels(target, px, py, 1, 1) : nullptr;
  // Without a target there is no pixel either, and Pixel_ToValue then gives 0, so the format 6
  // passed in that case has no effect.
  Pixel_ToValue(&result, pixel, target != nullptr ? target->format : 6);
  if (pixel != nullptr) MemoryManager::Free(pixel);
}

void F_DrawGetpixelExt(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 2);
  const float x = a.F(0), y = a.F(1);
  GetPixel(result, x, y);
}

// The same read as draw_getpixel_ext with the alpha taken off afterwards, so the two cannot differ
// in position or conversion.
void F_DrawGetpixel(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 2);
  const float x = a.F(0), y = a.F(1);
  GetPixel(result, x, y);
  // A number keeps its low 24 bits, so 0xFF0000FF becomes 255. It goes through a 64-bit integer
  // because values with high alpha do not fit in a signed 32-bit one. An array is cut to three
  // items; the fourth is a plain real, so there is nothing to release.
  if (RValue_Kind(result) == VALUE_REAL)
    result.val = static_cast<double>(static_cast<uint32_t>(static_cast<int64_t>(result.val)) & 0xFFFFFFu);
  else if (RValue_Kind(result) == VALUE_ARRAY && result.pRefArray != nullptr && result.pRefArray->length > 3)
    result.pRefArray->length = 3;
}

// ---------------------------------------------------------------- colours

float Clamp255(float v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

void F_MakeColourHSV(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 3);
  // Hue, saturation and value all run from 0 to 255 here, so a hue above 255 stops at 255 and does
  // not wrap round.
  const float hsv[3] = {Clamp255(a.F(0)), Clamp255(a.F(1)), Clamp255(a.F(2))};
  Number(result, Colour_HSVToRGB(hsv));
}

// One body serves the three getters. The table below instantiates it with 0 for hue, 1 for
// saturation and 2 for value, so Channel must stay within 0 to 2.
template <int Channel>
void F_ColourGetHSV(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  float hsv[3];
  Colour_ToHSV(hsv, a.C(0));
  Number(result, hsv[Channel]);
}

// ---------------------------------------------------------------- paths

void F_DrawPath(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 4);
  const int32_t index = a.I(0);
  const float x = a.F(1), y = a.F(2);
  const bool absolute = a.B(3);
  // The path is looked up after the arguments have been read, and a missing one raises an error
  // and draws nothing.
  const CPath* path = Path_Find(index);
  if (path == nullptr) {
    ZRError("Trying to drawn non-existing path.");
    return;
  }
  static std::vector<float> s_vertices;  // kept between calls: no allocation once grown
  // An absolute path is drawn at its own coordinates, so x and y are replaced by 0. The vertices
  // come back as a flat list of x, y pairs.
  path->BuildDrawVertices(absolute ? 0.0f : x, absolute ? 0.0f : y, absolute, &s_vertices);
  // Fewer than four floats is fewer than two points, which makes no line.
  if (s_vertices.size() < 4) return;
  GR_Primitive_Begin(kPrimLineStrip, -1);
  for (size_t i = 0; i + 1 < s_vertices.size(); i += 2) GR_Primitive_Vertex(s_vertices[i], s_vertices[i + 1]);
  GR_Primitive_End();
}

// ---------------------------------------------------------------- textures

// A script texture value above the page count names a page entry; only entries
// the texture table knows are read, so a stray number gives the neutral result
// instead of a read through it.
const TexturePageEntry* KnownEntry(int64_t value) {
  if (value <= GR_Texture_PageCount() || value == -1 || value == 0) return nullptr;
  if (GR_Texture_PageOfValue(value) < 0) return nullptr;
  // Only a value the texture table has confirmed reaches this cast. The check above must stay in
  // front of it, as the number comes straight from a script.
  return reinterpret_cast<const TexturePageEntry*>(static_cast<intptr_t>(value));
}

// Resolves the value in two ways: first as a page number, then as the address of a page entry
// whose page is used instead. A value that fits neither gives 1.0, the extent of a whole texture.
float UVExtent(int64_t value, bool height) {
  if (value == -1) return 1.0f;
  int32_t page = static_cast<int32_t>(value);
  // The range test comes before the load request, so a 64-bit address cut down to 32 bits is not
  // mistaken for a page.
  if (value < 0 || value > INT32_MAX || !GR_Texture_RequestLoad(page, true, false, false, true)) {
    // Numbers this low, negative ones included, cannot be page entries, so the search ends here.
    if (value < GR_Texture_PageCount()) return 1.0f;
    const TexturePageEntry* e = KnownEntry(value);
    if (e == nullptr) return 1.0f;
    page = e->page;
  }
  const TexturePage* p = GR_Texture_Get(page, true, false, false, true);
  if (p == nullptr) return 1.0f;
  // The page's size times its stored inverse: a width of 512 with an inverse of 1/1024 gives 0.5.
  return height ? p->height * p->inverseHeight : p->width * p->inverseWidth;
}

void F_TextureGetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  Number(result, UVExtent(ZRGetPtrOrInt(a.v(), 0), false));
}

void F_TextureGetHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  Number(result, UVExtent(ZRGetPtrOrInt(a.v(), 0), true));
}

void F_TextureGetUvs(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  const int64_t value = ZRGetPtrOrInt(a.v(), 0);
  // Stands for the whole texture. It is returned as it is for a page number or an unknown value,
  // and only a known entry replaces it.
  double v[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  if (const TexturePageEntry* e = KnownEntry(value)) GR_Texture_EntryUvs(e, v);
  corelib::SetReals(result, v, 8);
}

void F_TexturePreload(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  // Turns either form of the value, page number or page entry, into a page. A negative answer
  // means unknown, and the call then does nothing.
  const int32_t page = GR_Texture_PageOfValue(ZRGetPtrOrInt(a.v(), 0));
  if (page >= 0 && GR_Texture_RequestLoad(page, false, false, false, true)) GR_Texture_Get(page, false, true, false, true);
}

void F_TextureSetPriority(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 2);
  const int32_t page = GR_Texture_PageOfValue(ZRGetPtrOrInt(a.v(), 0));
  a.I(1);  // the priority is not kept
  if (page >= 0) GR_Texture_Get(page, false, false, false, true);
}

void F_TextureGlobalScale(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  const int32_t scale = a.I(0);
  // A power of two has a single bit set, so scale & (scale - 1) is 0: 8 & 7 = 0 passes, while 6 &
  // 5 = 4 is refused. Zero and negatives are caught by the first test.
  if (scale <= 0 || (scale & (scale - 1)) != 0) {
    ZRError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    return;
  }
  Image_SetTextureScale(scale);
}

// ---------------------------------------------------------------- sprite information

namespace {

// The member key of o becomes an array of the texts, in their order.
void AddTexts(ZRObjectBase* o, const char* key, const std::vector<std::string>& texts) {
  RValue list;
  // The array gets its full length at once and each text goes to its own index. An empty list
  // still gives an array, of length 0.
  RValue_SetArray(&list, Array_NewWithLength(static_cast<int32_t>(texts.size())));
  for (size_t i = 0; i < texts.size(); ++i) {
    RValue item;
    RValue_SetNewString(&item, texts[i].c_str());
    Array_SetElement(&list, &item, nullptr, static_cast<int32_t>(i));
    // The pattern used throughout these builders: fill a local value, hand it to the array or
    // struct, then free the local one. A new member should keep all three steps.
    RValue_Free(&item);
  }
  ZRObjectBase::AddValue(o, key, &list, kMember);
  RValue_Free(&list);
}

// The skeleton's atlas pages, and with its data loaded its animations, skins,
// bones and slots.
void AddSkeletonInfo(ZRObjectBase* o, const CSkeletonSprite& sk) {
  const int32_t pages = sk.GetAtlasPageCount();
  ZRObjectBase::AddReal(o, "num_atlas", pages, kMember);
  RValue textures;
  RValue_SetArray(&textures, Array_NewWithLength(pages));
  for (int32_t i = 0; i < pages; ++i) {
    RValue item;
    // A real holds no reference, so unlike the text and struct items this one needs no free.
    RValue_FromReal(&item, sk.GetAtlasPageTexture(i));
    Array_SetElement(&textures, &item, nullptr, i);
  }
  ZRObjectBase::AddValue(o, "atlas_textures", &textures, kMember);
  RValue_Free(&textures);
  ZRObjectBase::AddBool(o, "premultiplied", sk.premultiplied, kMember);
  // Without the data the struct ends here: animation_names, skin_names, bones and slots are then
  // absent, not empty.
  if (sk.data == nullptr) return;
  const sk::SkeletonData& d = *sk.data;
  std::vector<std::string> names;
  for (const sk::Animation& a : d.animations) names.push_back(a.name);
  AddTexts(o, "animation_names", names);
  names.clear();
  // A null skin adds an empty name, so the positions in the list still match those in the
  // skeleton's skin list.
  for (const auto& skin : d.skins) names.push_back(skin != nullptr ? skin->name : std::string());
  AddTexts(o, "skin_names", names);
  // Builds a list of structs: it makes an empty struct for each index, lets fill add the members,
  // and stores it at that same index. Bones and slots differ only in their fill.
  auto listOf = [o](const char* key, size_t count, const auto& fill) {
    RValue list;
    RValue_SetArray(&list, Array_NewWithLength(static_cast<int32_t>(count)));
    for (size_t i = 0; i < count; ++i) {
      RValue item;
      Struct_New(&item);
      fill(item.pObj, i);
      Array_SetElement(&list, &item, nullptr, static_cast<int32_t>(i));
      RValue_Free(&item);
    }
    ZRObjectBase::AddValue(o, key, &list, kMember);
    RValue_Free(&list);
  };
  listOf("bones", d.bones.size(), [&d](ZRObjectBase* b, size_t i) {
    const sk::BoneData& bone = d.bones[i];
    // A root bone, or a parent index outside the list, gets an undefined parent, so the key exists
    // on each bone and names[] is not read out of range.
    if (bone.parent >= 0 && static_cast<size_t>(bone.parent) < d.bones.size()) {
      ZRObjectBase::AddString(b, "parent", d.bones[static_cast<size_t>(bone.parent)].name.c_str(), kMember);
    } else {
      RValue none;
      RValue_SetUndefined(&none);
      ZRObjectBase::AddValue(b, "parent", &none, kMember);
    }
    ZRObjectBase::AddString(b, "name", bone.name.c_str(), kMember);
    ZRObjectBase::AddReal(b, "index", bone.index, kMember);
    const struct {
      const char* key;
      float value;
    } reals[] = {{"length", bone.length},   {"x", bone.x},           {"y", bone.y},
                 {"rotation", bone.rotation}, {"scale_x", bone.scaleX}, {"scale_y", bone.scaleY},
                 {"shear_x", bone.shearX},  {"shear_y", bone.shearY}};
    for (const auto& r : reals) ZRObjectBase::AddReal(b, r.key, r.value, kMember);
    // The transform mode, like the slots' blend mode below, is given as its enum's number, so
    // reordering those enums would change what scripts see.
    ZRObjectBase::AddReal(b, "transform_mode", static_cast<int32_t>(bone.inherit), kMember);
  });
  listOf("slots", d.slots.size(), [&d](ZRObjectBase* t, size_t i) {
    const sk::SlotData& slot = d.slots[i];
    ZRObjectBase::AddString(t, "name", slot.name.c_str(), kMember);
    ZRObjectBase::AddReal(t, "index", slot.index, kMember);
    const bool hasBone = slot.bone >= 0 && static_cast<size_t>(slot.bone) < d.bones.size();
    // Here a missing bone is the text "(none)", unlike a bone's missing parent, which is
    // undefined.
    ZRObjectBase::AddString(t, "bone", hasBone ? d.bones[static_cast<size_t>(slot.bone)].name.c_str() : "(none)",
                            kMember);
    ZRObjectBase::AddString(t, "attachment", slot.attachment.c_str(), kMember);
    ZRObjectBase::AddReal(t, "red", slot.color.r, kMember);
    ZRObjectBase::AddReal(t, "green", slot.color.g, kMember);
    ZRObjectBase::AddReal(t, "blue", slot.color.b, kMember);
    ZRObjectBase::AddReal(t, "alpha", slot.color.a, kMember);
    ZRObjectBase::AddReal(t, "blend_mode", static_cast<int32_t>(slot.blend), kMember);
    // The four dark members exist only for slots with a dark colour, so a script has to test for
    // them.
    if (slot.hasDark) {
      ZRObjectBase::AddReal(t, "dark_red", slot.dark.r, kMember);
      ZRObjectBase::AddReal(t, "dark_green", slot.dark.g, kMember);
      ZRObjectBase::AddReal(t, "dark_blue", slot.dark.b, kMember);
      ZRObjectBase::AddReal(t, "dark_alpha", slot.dark.a, kMember);
    }
    // Gathers the attachment names for this slot over all skins. The set drops repeats and sorts:
    // if two skins both have "hat" here, it is listed once.
    std::set<std::string> attachments;
    for (const auto& skin : d.skins)
      if (skin != nullptr)
        for (const sk::Skin::Entry& e : skin->entries)
          if (static_cast<size_t>(e.slot) == i) attachments.insert(e.name);
    AddTexts(t, "attachments", std::vector<std::string>(attachments.begin(), attachments.end()));
  });
}

// The keys of the sprite's sequence: its messages ("messages") and the images of
// its sprite-frames track ("frame_info", the track the animation steps by), each
// undefined when the sequence has none.
void AddSequenceInfo(ZRObjectBase* o, const CSequence& seq) {
  // Shared by both keys. The list starts as undefined and becomes an array only if the store has
  // keyframes; the member is added either way. fill gets the running count n because one keyframe
  // may add no items or several.
  auto keysOf = [o](const char* key, const CKeyFrameStore* store, const auto& fill) {
    RValue list;
    RValue_SetUndefined(&list);
    if (store != nullptr && !store->keyframes.empty()) {
      RValue_SetArray(&list, Array_NewWithLength(0));
      int32_t n = 0;
      for (const Keyframe* k : store->keyframes)
        if (k != nullptr) fill(&list, &n, *k);
    }
    ZRObjectBase::AddValue(o, key, &list, kMember);
    RValue_Free(&list);
  };
  // Appends one struct at index *n and moves the count on, so the items stay without gaps even
  // where keyframes are skipped.
  auto append = [](RValue* list, int32_t* n, const auto& members) {
    RValue item;
    Struct_New(&item);
    members(item.pObj);
    Array_SetElement(list, &item, nullptr, (*n)++);
    RValue_Free(&item);
  };
  keysOf("messages", seq.messageEventKeyframes, [&append](RValue* list, int32_t* n, const Keyframe& k) {
    const CTrackKey* key = k.GetFirstKey();
    if (key == nullptr) return;
    // One keyframe can carry several messages: two events at frame 12 give two items, both with
    // frame 12. An event without text is listed with an empty message.
    for (const std::optional<std::string>& text : key->events)
      append(list, n, [&](ZRObjectBase* m) {
        ZRObjectBase::AddReal(m, "frame", k.frame, kMember);
        ZRObjectBase::AddString(m, "message", text ? text->c_str() : "", kMember);
      });
  });
  const CSequenceBaseTrack* frames = seq.SpriteFramesTrack();
  // A sequence without a sprite-frames track passes a null store, which leaves frame_info
  // undefined.
  keysOf("frame_info", frames != nullptr ? frames->GetKeyframeStore() : nullptr,
         [&append](RValue* list, int32_t* n, const Keyframe& k) {
           const CTrackKey* key = k.GetFirstKey();
           append(list, n, [&](ZRObjectBase* m) {
             ZRObjectBase::AddReal(m, "frame", k.frame, kMember);
             ZRObjectBase::AddReal(m, "duration", k.length, kMember);
             // A keyframe without a key is still listed, with image 0, so its frame and duration
             // are not lost.
             ZRObjectBase::AddReal(m, "image_index", key != nullptr ? key->index : 0, kMember);
           });
         });
}

}  // namespace

void F_SpriteGetInfo(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  const int32_t index = ZRGetRefIndex(a.v(), 0, builtinvars::kRefSprite, Sprite_Count(), nullptr, false, false);
  const CSprite* s = Sprite_Get(index);
  // No such sprite: the result stays as the caller passed it and no struct is made.
  if (s == nullptr) return;
  RValue_Free(&result);
  Struct_New(&result);
  // The struct belongs to result, and o is only a shortcut to it for adding members.
  ZRObjectBase* o = result.pObj;
  ZRObjectBase::AddReal(o, "width", s->width, kMember);
  ZRObjectBase::AddReal(o, "height", s->height, kMember);
  ZRObjectBase::AddReal(o, "xoffset", s->xorigin, kMember);
  ZRObjectBase::AddReal(o, "yoffset", s->yorigin, kMember);
  ZRObjectBase::AddBool(o, "transparent", s->transparent, kMember);
  ZRObjectBase::AddBool(o, "smooth", s->smooth, kMember);
  ZRObjectBase::AddBool(o, "preload", s->preload, kMember);
  ZRObjectBase::AddReal(o, "type", s->kind, kMember);
  ZRObjectBase::AddReal(o, "bbox_left", s->bboxLeft, kMember);
  ZRObjectBase::AddReal(o, "bbox_top", s->bboxTop, kMember);
  ZRObjectBase::AddReal(o, "bbox_right", s->bboxRight, kMember);
  ZRObjectBase::AddReal(o, "bbox_bottom", s->bboxBottom, kMember);
  ZRObjectBase::AddString(o, "name", s->name != nullptr ? s->name : "", kMember);
  int32_t frames = s->frameCount;
  // A sprite of kind 0 that has entries but none for its first frame is reported as having no
  // images. The frames list below uses the same corrected number, so its length agrees with
  // num_subimages.
  if (s->kind == 0 && frames > 0 && !s->entries.empty() && s->FrameEntry(0) == nullptr) frames = 0;
  ZRObjectBase::AddReal(o, "num_subimages", frames, kMember);
  const CSequence* seq = s->sequence;
  // A sprite with a sequence plays at the sequence's speed, so that speed and its type are
  // reported in place of the sprite's own.
  ZRObjectBase::AddReal(o, "frame_speed", seq != nullptr ? seq->playbackSpeed : s->playbackSpeed, kMember);
  ZRObjectBase::AddReal(o, "frame_type", seq != nullptr ? seq->playbackSpeedType : s->playbackSpeedType, kMember);
  ZRObjectBase::AddBool(o, "use_mask", s->maskKind == 1, kMember);
  ZRObjectBase::AddBool(o, "rotated_bounds", s->maskKind == 2, kMember);
  // Sprites from the game data carry a stored mask count, while for the others the masks held now
  // are counted.
  const int32_t masks = s->fromGameData ? s->storedMaskCount : static_cast<int32_t>(s->masks.size());
  ZRObjectBase::AddReal(o, "num_masks", masks, kMember);
  if (s->kind == 0) {
    RValue list;
    RValue_SetArray(&list, Array_NewWithLength(frames));
    for (int32_t f = 0; f < frames; ++f) {
      RValue item;
      Struct_New(&item);
      const TexturePageEntry* e = s->FrameEntry(f);
      // A frame without an entry is still listed, with zeros for its geometry, and its page then
      // comes from FramePage. none must outlive t, which may refer to it.
      const TexturePageEntry none{};
      const TexturePageEntry& t = e != nullptr ? *e : none;
      const int32_t page = e != nullptr ? t.page : s->FramePage(f);
      const struct {
        const char* key;
        int32_t value;
      } fields[] = {{"x", t.sourceX},           {"y", t.sourceY},
                    {"w", t.sourceWidth},       {"h", t.sourceHeight},
                    {"x_offset", t.targetX},    {"y_offset", t.targetY},
                    {"crop_width", t.targetWidth}, {"crop_height", t.targetHeight},
                    {"original_width", t.boundingWidth}, {"original_height", t.boundingHeight},
                    {"texture", page}};
      for (const auto& field : fields) ZRObjectBase::AddReal(item.pObj, field.key, field.value, kMember);
      Array_SetElement(&list, &item, nullptr, f);
      RValue_Free(&item);
    }
    ZRObjectBase::AddValue(o, "frames", &list, kMember);
    RValue_Free(&list);
  }
  if (s->kind == kSpriteKindSkeleton && s->skeleton != nullptr) AddSkeletonInfo(o, *s->skeleton);
  // One undefined value serves the keys that do not apply below. They are added all the same, so
  // nineslice, frame_info and messages are present on each struct this function completes.
  RValue undefined;
  RValue_SetUndefined(&undefined);
  if (s->nineSlice != nullptr) {
    const CNineSliceData* n = s->nineSlice;
    RValue slice;
    Struct_New(&slice);
    ZRObjectBase::AddBool(slice.pObj, "enabled", n->enabled, kMember);
    ZRObjectBase::AddReal(slice.pObj, "left", n->left, kMember);
    ZRObjectBase::AddReal(slice.pObj, "top", n->top, kMember);
    ZRObjectBase::AddReal(slice.pObj, "right", n->right, kMember);
    ZRObjectBase::AddReal(slice.pObj, "bottom", n->bottom, kMember);
    RValue modes;
    // Array_CreateReals reads its variable arguments as doubles, and an integer passed there would
    // be misread. The casts are therefore needed, and the 5 must match the number of values.
    Array_CreateReals(&modes, 5, static_cast<double>(n->tileModes[0]), static_cast<double>(n->tileModes[1]),
                      static_cast<double>(n->tileModes[2]), static_cast<double>(n->tileModes[3]),
                      static_cast<double>(n->tileModes[4]));
    ZRObjectBase::AddValue(slice.pObj, "tilemode", &modes, kMember);
    RValue_Free(&modes);
    ZRObjectBase::AddValue(o, "nineslice", &slice, kMember);
    RValue_Free(&slice);
  } else {
    ZRObjectBase::AddValue(o, "nineslice", &undefined, kMember);
  }
  // Adds by hand the two keys that AddSequenceInfo would otherwise supply.
  if (seq == nullptr) {
    ZRObjectBase::AddValue(o, "frame_info", &undefined, kMember);
    ZRObjectBase::AddValue(o, "messages", &undefined, kMember);
    return;
  }
  AddSequenceInfo(o, *seq);
}

// ---------------------------------------------------------------- switches

void F_DrawEnableSvgAA(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  // Only stores the switch. The vector sprite drawing reads it later, so it affects draws made
  // after this call.
  g_GraphicsSwitches.svgAntialias = a.B(0);
}
void F_DrawEnableSwfAA(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  g_GraphicsSwitches.swfAntialias = a.B(0);
}
// Limits an antialiasing level to 0 to 1, so 1.5 is kept as 1 and the getters return the limited
// value.
float Unit(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
void F_DrawSetSvgAALevel(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  g_GraphicsSwitches.svgAntialiasLevel = Unit(a.F(0));
}
void F_DrawSetSwfAALevel(RValue&, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  g_GraphicsSwitches.swfAntialiasLevel = Unit(a.F(0));
}
void F_DrawGetSvgAALevel(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Number(result, g_GraphicsSwitches.svgAntialiasLevel);
}
void F_DrawGetSwfAALevel(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Number(result, g_GraphicsSwitches.swfAntialiasLevel);
}
void F_DrawEnableSkeletonBlendmodes(RValue& result, CInstance*, CInstance*, int argc, RValue* argv) {
  PaddedArgs a(argv, argc, 1);
  g_GraphicsSwitches.skeletonBlendModes = a.B(0);
  // The setting lives in two places and this is where they are kept equal. Code that changes one
  // must change the other, since the getter below reads only the switch.
  g_SkeletonBlendModes = g_GraphicsSwitches.skeletonBlendModes;
  Number(result, -1);
}
void F_DrawGetEnableSkeletonBlendmodes(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Number(result, g_GraphicsSwitches.skeletonBlendModes ? 1 : 0);
}

// Stand-ins for programs built without the debug overlay (its library replaces
// them in their places when it registers): it never wants the mouse or the keyboard.
void F_IsOverlayUsing(RValue& result, CInstance*, CInstance*, int, RValue*) {
  RValue_Free(&result);
  RValue_FromBool(&result, 0);
}



void F_DebugOverlayUnavailable(RValue&, CInstance*, CInstance*, int, RValue*) {
  // One function stands behind many names, so the name for the message is asked for at the time of
  // the call.
  ZRError("%s() - the debug overlay is not available in this runner", Function_CurrentName());
}

// The names of the family after the display and window prefix, in order.
constexpr const char* kOrder[] = {
    "screen_save", "screen_save_part", "draw_getpixel", "draw_getpixel_ext", "draw_set_color", "draw_set_colour",
    "draw_set_alpha", "draw_get_color", "draw_get_colour", "draw_get_alpha", "make_color_rgb", "make_colour_rgb",
    "make_color_hsv", "make_colour_hsv", "color_get_red", "colour_get_red", "color_get_green", "colour_get_green",
    "color_get_blue", "colour_get_blue", "color_get_hue", "colour_get_hue", "color_get_saturation",
    "colour_get_saturation", "color_get_value", "colour_get_value", "merge_color", "merge_colour", "draw_clear",
    "draw_clear_alpha", "draw_clear_depth", "draw_clear_stencil", "draw_clear_ext", "draw_point", "draw_line",
    "draw_line_width", "draw_rectangle", "draw_roundrect", "draw_roundrect_ext", "draw_triangle", "draw_circle",
    "draw_ellipse", "draw_arrow", "draw_button", "draw_healthbar", "draw_path", "draw_point_color",
    "draw_point_colour", "draw_line_color", "draw_line_colour", "draw_line_width_color", "draw_line_width_colour",
    "draw_rectangle_color", "draw_rectangle_colour", "draw_roundrect_color", "draw_roundrect_colour",
    "draw_roundrect_color_ext", "draw_roundrect_colour_ext", "draw_triangle_color", "draw_triangle_colour",
    "draw_circle_color", "draw_circle_colour", "draw_ellipse_color", "draw_ellipse_colour",
    "draw_get_circle_precision", "draw_set_circle_precision", "draw_primitive_begin",
    "draw_primitive_begin_texture", "draw_primitive_end", "draw_vertex", "draw_vertex_color", "draw_vertex_colour",
    "draw_vertex_texture", "draw_vertex_texture_color", "draw_vertex_texture_colour", "sprite_get_uvs",
    "font_get_uvs", "font_get_info", "font_cache_glyph", "sprite_get_texture", "sprite_get_info",
    "font_get_texture", "font_enable_sdf", "font_get_sdf_enabled", "font_sdf_spread", "font_get_sdf_spread",
    "font_enable_effects", "texture_get_width", "texture_get_height", "texture_preload", "texture_set_priority",
    "texture_global_scale", "texture_get_uvs", "draw_get_font", "draw_set_font", "draw_get_halign",
    "draw_set_halign", "draw_get_valign", "draw_set_valign", "string_width", "string_height", "string_width_ext",
    "string_height_ext", "draw_text", "draw_text_ext", "draw_text_transformed", "draw_text_ext_transformed",
    "draw_text_color", "draw_text_colour", "draw_text_transformed_color", "draw_text_transformed_colour",
    "draw_text_ext_color", "draw_text_ext_colour", "draw_text_ext_transformed_color",
    "draw_text_ext_transformed_colour", "draw_self", "draw_sprite", "draw_sprite_ext", "draw_sprite_pos",
    "draw_sprite_stretched", "draw_sprite_stretched_ext", "draw_sprite_part", "draw_sprite_part_ext",
    "draw_sprite_general", "draw_sprite_tiled", "draw_sprite_tiled_ext", "shader_enable_corner_id",
    "surface_create", "surface_create_ext", "surface_format_is_supported", "surface_get_format", "surface_resize",
    "surface_free", "surface_exists", "surface_get_width", "surface_get_height", "surface_get_texture",
    "surface_get_texture_depth", "surface_get_target", "surface_get_target_depth", "surface_set_target",
    "surface_get_target_ext", "surface_set_target_ext", "surface_reset_target", "surface_depth_disable",
    "surface_get_depth_disable", "surface_has_depth", "draw_surface", "draw_surface_ext", "draw_surface_stretched",
    "draw_surface_stretched_ext", "draw_surface_part", "draw_surface_part_ext", "draw_surface_general",
    "draw_surface_tiled", "draw_surface_tiled_ext", "surface_save", "surface_save_part", "surface_getpixel",
    "surface_getpixel_ext", "surface_copy", "surface_copy_part", "skeleton_animation_set",
    "skeleton_animation_get", "skeleton_animation_mix", "skeleton_animation_set_ext", "skeleton_animation_get_ext",
    "skeleton_animation_get_duration", "skeleton_animation_get_frames", "skeleton_animation_clear",
    "skeleton_skin_set", "skeleton_skin_get", "skeleton_skin_create", "skeleton_attachment_set",
    "skeleton_attachment_get", "skeleton_attachment_create", "skeleton_attachment_create_colour",
    "skeleton_attachment_create_color", "skeleton_attachment_replace", "skeleton_attachment_replace_colour",
    "skeleton_attachment_replace_color", "skeleton_attachment_destroy", "skeleton_attachment_exists",
    "skeleton_collision_draw_set", "skeleton_bone_data_get", "skeleton_bone_data_set", "skeleton_bone_state_get",
    "skeleton_bone_state_set", "draw_skeleton", "draw_skeleton_time", "draw_skeleton_instance",
    "draw_skeleton_collision", "draw_enable_skeleton_blendmodes", "draw_get_enable_skeleton_blendmodes",
    "skeleton_animation_list", "skeleton_skin_list", "skeleton_bone_list", "skeleton_slot_list",
    "skeleton_slot_data", "skeleton_slot_data_instance", "skeleton_slot_colour_set", "skeleton_slot_color_set",
    "skeleton_slot_colour_get", "skeleton_slot_color_get", "skeleton_slot_alpha_get",
    "skeleton_animation_get_frame", "skeleton_animation_set_frame", "skeleton_animation_is_looping",
    "skeleton_animation_is_finished", "skeleton_animation_get_position", "skeleton_animation_set_position",
    "skeleton_animation_get_event_frames", "skeleton_get_minmax", "skeleton_get_num_bounds", "skeleton_get_bounds",
    "skeleton_find_slot", "draw_enable_swf_aa", "draw_set_swf_aa_level", "draw_get_swf_aa_level",
    "draw_enable_svg_aa", "draw_set_svg_aa_level", "draw_get_svg_aa_level", "ref_create", "dbg_view",
    "dbg_section", "dbg_slider", "dbg_drop_down", "dbg_watch", "dbg_same_line", "dbg_button", "dbg_text_input",
    "dbg_checkbox", "dbg_colour", "dbg_color", "dbg_text", "dbg_text_separator", "dbg_sprite", "dbg_view_delete",
    "dbg_view_exists", "dbg_section_delete", "dbg_section_exists", "dbg_slider_int", "dbg_add_font_glyphs",
    "dbg_sprite_button", "is_mouse_over_debug_overlay", "is_keyboard_used_debug_overlay",
};
// A name added to or removed from kOrder stops the build until kGraphicsBuiltinCount agrees. It
// also catches a forgotten comma, which would join two names into one string.
static_assert(sizeof kOrder / sizeof kOrder[0] == kGraphicsBuiltinCount - 67);

// A linear search with an exact, case-sensitive match. It runs only while registering, so its cost
// does not touch drawing.
const BuiltinFunction* FindIn(const BuiltinFunction* table, int32_t count, const char* name) {
  for (int32_t i = 0; i < count; ++i)
    if (std::strcmp(table[i].name, name) == 0) return &table[i];
  return nullptr;
}

}  // namespace

// The order here has no effect, because kOrder decides the order of registration. An entry whose
// name is not in kOrder is never registered, so a new built-in needs a line in both.
const BuiltinFunction kGraphicsBuiltins[] = {
    {"screen_save", F_ScreenSave, 1},
    {"screen_save_part", F_ScreenSavePart, 5},
    {"draw_getpixel", F_DrawGetpixel, 2},
    {"draw_getpixel_ext", F_DrawGetpixelExt, 2},
    {"make_color_hsv", F_MakeColourHSV, 3},
    {"make_colour_hsv", F_MakeColourHSV, 3},
    {"color_get_hue", F_ColourGetHSV<0>, 1},
    {"colour_get_hue", F_ColourGetHSV<0>, 1},
    {"color_get_saturation", F_ColourGetHSV<1>, 1},
    {"colour_get_saturation", F_ColourGetHSV<1>, 1},
    {"color_get_value", F_ColourGetHSV<2>, 1},
    {"colour_get_value", F_ColourGetHSV<2>, 1},
    {"draw_path", F_DrawPath, 4},
    {"sprite_get_info", F_SpriteGetInfo, 1},
    {"texture_get_width", F_TextureGetWidth, 1},
    {"texture_get_height", F_TextureGetHeight, 1},
    {"texture_preload", F_TexturePreload, 1},
    {"texture_set_priority", F_TextureSetPriority, 2},
    {"texture_global_scale", F_TextureGlobalScale, 1},
    {"texture_get_uvs", F_TextureGetUvs, 1},
    {"draw_enable_skeleton_blendmodes", F_DrawEnableSkeletonBlendmodes, 1},
    {"draw_get_enable_skeleton_blendmodes", F_DrawGetEnableSkeletonBlendmodes, 0},
    {"draw_enable_swf_aa", F_DrawEnableSwfAA, 1},
    {"draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1},
    {"draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0},
    {"draw_enable_svg_aa", F_DrawEnableSvgAA, 1},
    {"draw_set_svg_aa_level", F_DrawSetSvgAALevel, 1},
    {"draw_get_svg_aa_level", F_DrawGetSvgAALevel, 0},
    {"ref_create", F_DebugOverlayUnavailable, -1},
    {"dbg_view", F_DebugOverlayUnavailable, -1},
    {"dbg_section", F_DebugOverlayUnavailable, -1},
    {"dbg_slider", F_DebugOverlayUnavailable, -1},
    {"dbg_drop_down", F_DebugOverlayUnavailable, -1},
    {"dbg_watch", F_DebugOverlayUnavailable, -1},
    {"dbg_same_line", F_DebugOverlayUnavailable, 0},
    {"dbg_button", F_DebugOverlayUnavailable, -1},
    {"dbg_text_input", F_DebugOverlayUnavailable, -1},
    {"dbg_checkbox", F_DebugOverlayUnavailable, -1},
    {"dbg_colour", F_DebugOverlayUnavailable, -1},
    {"dbg_color", F_DebugOverlayUnavailable, -1},
    {"dbg_text", F_DebugOverlayUnavailable, 1},
    {"dbg_text_separator", F_DebugOverlayUnavailable, -1},
    {"dbg_sprite", F_DebugOverlayUnavailable, -1},
    {"dbg_view_delete", F_DebugOverlayUnavailable, 1},
    {"dbg_view_exists", F_DebugOverlayUnavailable, 1},
    {"dbg_section_delete", F_DebugOverlayUnavailable, 1},
    {"dbg_section_exists", F_DebugOverlayUnavailable, 1},
    {"dbg_slider_int", F_DebugOverlayUnavailable, -1},
    {"dbg_add_font_glyphs", F_DebugOverlayUnavailable, -1},
    {"dbg_sprite_button", F_DebugOverlayUnavailable, -1},
    {"is_mouse_over_debug_overlay", F_IsOverlayUsing, -1},
    {"is_keyboard_used_debug_overlay", F_IsOverlayUsing, -1},
};
const int32_t kGraphicsBuiltinTableCount = static_cast<int32_t>(sizeof kGraphicsBuiltins / sizeof kGraphicsBuiltins[0]);

// Registers the prefix first, then walks kOrder and takes each name's entry from whichever table
// has it. This keeps the sequence fixed while the built-ins themselves are spread over several
// modules.
void Function_Graphics_Register() {
  // The display and window built-ins open the family (display_get_width ..
  // window_views_mouse_set).
  Function_Graphics_RegisterDisplayWindow();
  // Searched from top to bottom, and the first hit counts: a name present in two tables is taken
  // from the earlier one.
  const struct {
    const BuiltinFunction* table;
    int32_t count;
  } tables[] = {{kGraphicsBuiltins, kGraphicsBuiltinTableCount},
                {kGR_DrawBuiltins, kGR_DrawBuiltinCount},
                {kGR_TextBuiltins, kGR_TextBuiltinCount},
                {kSprite_GraphicsBuiltins, kSprite_GraphicsBuiltinCount},
                {kSkeleton_Builtins, kSkeleton_BuiltinCount},
                {kGraphicsSurfaceBuiltins, kGraphicsSurfaceBuiltinCount}};
  for (const char* name : kOrder) {
    const BuiltinFunction* entry = nullptr;
    for (const auto& t : tables)
      if ((entry = FindIn(t.table, t.count, name)) != nullptr) break;
    if (entry == nullptr) {
      char report[160];
      // Cuts the text to the size of the buffer, so a long name cannot run past it.
      std::snprintf(report, sizeof report, "The graphics built-in %s has no implementation\n", name);
      Error_Report(report, true);
      // A name without an entry is left out, and the loop goes on with the next one.
      continue;
    }
    Function_Add(entry->name, entry->function, entry->argumentCount, true);
  }
}

// ---------------------------------------------------------------- direct forms

void Direct_draw_set_font(int32_t font) { GR_Text_SetFont(font); }
void Direct_draw_set_halign(int32_t align) { GR_Text_SetHAlign(align); }
void Direct_draw_set_valign(int32_t align) { GR_Text_SetVAlign(align); }

void Direct_draw_self(CInstance* self) { Sprite_DrawSelf(self); }

namespace {
// Chooses the frame for the direct draws: a negative subimage, such as -1, means the drawing
// instance's own current image. Without an instance, or with an object of another kind that has no
// image index, it is frame 0.
float DirectFrame(CInstance* self, float subimage) {
  if (subimage >= 0) return subimage;
  return self != nullptr && self->m_objectKind == OBJECT_KIND_INSTANCE ? self->GetImageIndex() : 0.0f;
}
}  // namespace

void Direct_draw_sprite(CInstance* self, int32_t sprite, float subimage, float x, float y) {
  CSprite* s = Sprite_Get(sprite);
  if (s == nullptr) {
    // Unlike sprite_get_info, a draw of a sprite that does not exist raises an error.
    ZRError("Unable to render sprite %d\n", sprite);
    return;
  }
  s->DrawSimple(DirectFrame(self, subimage), x, y);
}

void Direct_draw_sprite_ext(CInstance* self, int32_t sprite, float subimage, float x, float y, float xscale,
                            float yscale, float angle, int32_t colour, float alpha) {
  CSprite* s = Sprite_Get(sprite);
  if (s == nullptr) {
    ZRError("Unable to render sprite %d\n", sprite);
    return;
  }
  // A skeleton sprite drawn by its own instance shows (and advances) that
  // instance's skeleton state, as the generic built-in's draw does.
  CInstance* const saved = g_SkeletonDrawingInstance;
  // Set only if self is showing this very sprite. For another sprite it is cleared, so the draw
  // cannot pick up the state of whichever instance was drawing before.
  g_SkeletonDrawingInstance = self != nullptr && self->m_spriteIndex == sprite ? self : nullptr;
  // Only the low 24 bits are colour: -1 becomes 0xFFFFFF, which is white. Alpha comes from its own
  // argument.
  s->Draw(DirectFrame(self, subimage), x, y, xscale, yscale, angle, static_cast<uint32_t>(colour) & 0xFFFFFFu, alpha);
  // Puts the outer value back, as this draw can be made while another instance is being drawn.
  g_SkeletonDrawingInstance = saved;
}

bool Direct_surface_set_target(int32_t surface, int32_t depthSurface) {
  // A depth surface of -1 means the colour surface also supplies the depth.
  return GR_Surface_SetTarget(0, surface, depthSurface == -1 ? surface : depthSurface);
}

// ---------------------------------------------------------------- value helpers

void Array_CreateReals(RValue* result, int32_t n, ...) {
  // A negative count gives an empty array; the loop below then does not run and reads no
  // arguments.
  RefCountedArray* array = Array_NewWithLength(n < 0 ? 0 : n);
  va_list list;
  va_start(list, n);
  // The items are written straight into the new array, so n has to equal the number of doubles
  // passed.
  for (int32_t i = 0; i < n; ++i) RValue_FromReal(&array->items[i], va_arg(list, double));
  va_end(list);
  // The result is set last and is not freed here. The callers in this file pass a fresh value or
  // one that holds only a number.
  RValue_SetArray(result, array);
}

// Takes n pairs of a double and a text pointer. A text that is not null wins over the number: the
// pairs (0.0, "a") and (3.0, null) give ["a", 3].
void Array_CreateMixed(RValue* result, int32_t n, ...) {
  RefCountedArray* array = Array_NewWithLength(n < 0 ? 0 : n);
  va_list list;
  va_start(list, n);
  for (int32_t i = 0; i < n; ++i) {
    // Both halves of a pair are read each time, even if only one is used, or the next pair would
    // be read from the wrong place. The caller must therefore pass a real pointer for the text,
    // not a bare 0.
    const double number = va_arg(list, double);
    const char* text = va_arg(list, const char*);
    if (text != nullptr)
      RValue_SetStringCopy(&array->items[i], text);
    else
      RValue_FromReal(&array->items[i], number);
  }
  va_end(list);
  RValue_SetArray(result, array);
}

void Array_AppendToRecord(RefCountedArray* record, const RValue* value) {
  if (record == nullptr || value == nullptr) return;
  // The old length is the index of the new item, so it is read before the array grows.
  const int32_t at = record->length;
  // If the array cannot grow, the value is not added and the caller is not told.
  if (!Array_Grow(record, at + 1)) return;
  RValue_Copy(&record->items[at], value);
}

// The form for script values: anything that is not an array is left alone, without an error.
void Array_AppendValue(RValue* target, const RValue* value) {
  if (target == nullptr || RValue_Kind(*target) != VALUE_ARRAY || target->pRefArray == nullptr) return;
  Array_AppendToRecord(target->pRefArray, value);
}

// -1 means the value is not an array, which keeps it apart from an empty one with length 0.
int32_t Array_Length(const RValue* value) {
  if (value == nullptr || RValue_Kind(*value) != VALUE_ARRAY || value->pRefArray == nullptr) return -1;
  return value->pRefArray->length;
}

namespace {
// Unpacks a 16-bit float: 1 sign bit, 5 exponent bits and 10 mantissa bits. 0x3C00 has exponent 15
// and mantissa 0, so it gives 1024 * 2^(15 - 25) = 1.
float HalfToFloat(uint16_t h) {
  const uint32_t sign = (h >> 15) & 1u, exponent = (h >> 10) & 31u, mantissa = h & 1023u;
  float v;
  // With exponent 0 there is no hidden leading bit: 0x0001 is 2^-24, the smallest value above
  // zero, and a mantissa of 0 gives zero.
  if (exponent == 0)
    v = std::ldexp(static_cast<float>(mantissa), -24);
  else if (exponent == 31)
    v = mantissa != 0 ? NAN : INFINITY;
  else
    v = std::ldexp(static_cast<float>(mantissa | 1024u), static_cast<int>(exponent) - 25);
  // The sign is applied last, so negative zero and negative infinity come out right too.
  return sign != 0 ? -v : v;
}
}  // namespace

// Turns one pixel into a script value and returns 1 if it was converted, 0 if there was no pixel
// and -1 for a format it does not know. The caller must supply as many bytes as the format's case
// reads, from 1 up to 16.
int32_t Pixel_ToValue(RValue* result, const void* pixel, uint32_t format) {
  RValue_Free(result);
  // Frees the old value and makes the result a real 0. The cases below can then set val alone, and
  // the failing paths already have their answer.
  RValue_FromReal(result, 0);
  if (pixel == nullptr) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(pixel);
  switch (format) {
    case 6: {
      uint32_t v;
      // Copied and not read through a cast pointer, since the pixel bytes need not be aligned for
      // a wider type.
      std::memcpy(&v, p, 4);
      result->val = v;
      return 1;
    }
    // Four channels of 4 bits each, widened to 8 and put in the byte order of format 6. The pixel
    // 0xF00F has 15 in its lowest and highest groups, so it becomes 0xFFFF0000.
    case 11: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      auto scale = [](uint32_t f) {
        // Maps 0 to 15 onto 0 to 255, so a full channel stays full.
        const int32_t s = static_cast<int32_t>(f / 15.0 * 255.0);
        return static_cast<uint32_t>(s > 255 ? 255 : s);
      };
      const uint32_t out = scale((v >> 8) & 15u) | (scale((v >> 4) & 15u) << 8) | (scale(v & 15u) << 16) |
                           (scale((v >> 12) & 15u) << 24);
      result->val = out;
      return 1;
    }
    // A single channel is returned as its raw number, 0 to 255, and is not spread into a grey
    // colour.
    case 12: result->val = p[0]; return 1;
    // Also a raw number, but read from two bytes, so it can reach 65535.
    case 13: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      result->val = v;
      return 1;
    }
    // One half float. The array has four items as for the wider float formats, the rest being 0,
    // so scripts can index them all alike: 0x3C00 gives [1, 0, 0, 0].
    case 9: {
      uint16_t h;
      std::memcpy(&h, p, 2);
      Array_CreateReals(result, 4, static_cast<double>(HalfToFloat(h)), 0.0, 0.0, 0.0);
      return 1;
    }
    case 10: {
      float f;
      std::memcpy(&f, p, 4);
      Array_CreateReals(result, 4, static_cast<double>(f), 0.0, 0.0, 0.0);
      return 1;
    }
    // Four half floats in 8 bytes. Nothing is limited to 0 to 1 here, so bright, negative,
    // infinite and not-a-number values pass through as they are.
    case 14: {
      uint16_t h[4];
      std::memcpy(h, p, 8);
      Array_CreateReals(result, 4, static_cast<double>(HalfToFloat(h[0])), static_cast<double>(HalfToFloat(h[1])),
                        static_cast<double>(HalfToFloat(h[2])), static_cast<double>(HalfToFloat(h[3])));
      return 1;
    }
    case 15: {
      float f[4];
      std::memcpy(f, p, 16);
      Array_CreateReals(result, 4, static_cast<double>(f[0]), static_cast<double>(f[1]), static_cast<double>(f[2]),
                        static_cast<double>(f[3]));
      return 1;
    }
    // An unknown format leaves the result at 0, and only the return value tells it apart from a
    // black pixel.
    default: return -1;
  }
}
