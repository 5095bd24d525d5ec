// Texture pages and groups from scripts: readiness, prefetch and flush of a page,
// a group or a sprite's pages, the lists a group holds, loading and unloading
// dynamic groups, the loader's mode, and the log lines of texture debug messages.
#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_Debug.h"
#include "DU_Vodire/Files/Function/Function_Resource.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureGroups.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Sprite/Sprite_Class.h"
#include "DU_Vodire/Files/Sprite/Sprite_Skeleton.h"
#include "DU_Vodire/Files/Variable/Array.h"

namespace {

using resource::Args;
using resource::SetReal;

// Level 0 silences LogPage, level 1 prints pages that belong to a group, and a level above 1 also
// prints pages without one. F_DebugMessages sets it.
int32_t g_TextureDebugLevel = 0;
bool g_TextureDebugView = false;
// The overlay flag of the texture-group window. F_GroupSetMode sets and clears it in
// g_DebugOverlay.windowFlags, so it must not overlap another window's bit.
constexpr uint32_t kWindowTextureGroupsBit = 0x80;

// Runs from the two texture hooks set in Resource_RegisterTextures, so it must cope with a null
// texture and with one that has no page index (-1). Both are skipped without a line.
void LogPage(const char* what, Texture* texture) {
  if (g_TextureDebugLevel == 0 || texture == nullptr || texture->pageIndex == -1) return;
  // The group is looked up anew for each message. At level 1 a page outside any group prints
  // nothing, since the else branch needs level 2 or more.
  if (const TextureGroup* g = TextureGroup_FindByPage(texture->pageIndex))
    g_MainConsole->Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what, g->name,
                          texture->pageIndex, static_cast<int32_t>(texture->width),
                          static_cast<int32_t>(texture->height));
  else if (g_TextureDebugLevel > 1)
    g_MainConsole->Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what,
                          texture->pageIndex, static_cast<int32_t>(texture->width),
                          static_cast<int32_t>(texture->height));
}

// A page counts as ready when it loaded and its texture is on the device.
bool PageReady(int32_t id) {
  const TexturePage* p = GR_Texture_Lookup(id);
  // The null test has to come before the field reads. A borrowed page never counts as ready here,
  // and PrefetchPage and FlushPage skip its texture by the same test.
  return p != nullptr && p->loadFailed == 0 && p->texture != nullptr && p->borrowed == 0 &&
         p->texture->device != nullptr;
}
// Fetches a page and makes it resident; false when it has no usable record.
bool PrefetchPage(int32_t id) {
  // The fetch goes before the lookup, so that the checks below see the record as it stands after
  // the fetch, including a load failure.
  GR_Texture_Get(id, false, true, true, false);
  const TexturePage* p = GR_Texture_Lookup(id);
  if (p == nullptr || p->loadFailed != 0) return false;
  // A page with no texture or a borrowed one is left as it is, yet the function still returns
  // true, because its record exists. True therefore means "the record can be read", not "the
  // texture is on the device".
  if (p->texture != nullptr && p->borrowed == 0) GR_D3D_PrefetchTexture(p->texture);
  return true;
}
void FlushPage(int32_t id) {
  const TexturePage* p = GR_Texture_Lookup(id);
  // A page that is unknown, failed, borrowed or has no texture is skipped silently, so callers can
  // pass any id without checking it first.
  if (p != nullptr && p->loadFailed == 0 && p->texture != nullptr && p->borrowed == 0)
    GR_D3D_FlushTexture(p->texture);
}

// The group named by a text argument; null (index -1) for another value or a missing group.
TextureGroup* GroupArg(Args& a, int i, int32_t* index) {
  *index = -1;
  // The kind is tested first, so a number is never read as a group name.
  if (RValue_Kind(a[i]) != VALUE_STRING) return nullptr;
  return TextureGroup_Find(a.S(i), index);
}

// The texture group named by the first argument (a string); null after the
// console's "not found" line for the calling built-in.
const TextureGroup* NamedGroup(Args& a, const char* fn, int32_t* index) {
  const TextureGroup* g = TextureGroup_Find(a.S(0), index);
  // A missing group only costs a console line, not a script error. The caller sees null and keeps
  // the result it set beforehand.
  if (g == nullptr) g_MainConsole->Output("%s(): Texture group %s not found\n", fn, a.S(0));
  return g;
}

// A number or other non-string argument asks about one page, a string about a whole group. The
// result starts at 0, so a missing group and the first page that is not ready both leave 0. A
// group with no pages gives 1.
void F_TextureIsReady(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, 0);
  if (RValue_Kind(a[0]) != VALUE_STRING) return SetReal(r, PageReady(a.I(0)) ? 1 : 0);
  int32_t index = -1;
  const TextureGroup* g = NamedGroup(a, "texture_is_ready", &index);
  if (g == nullptr) return;
  for (int32_t page : g->pages)
    if (!PageReady(page)) return;
  SetReal(r, 1);
}
// A non-string argument is taken as a page id, a string as a group name. The result is -1 on every
// path, so a script learns the outcome from texture_is_ready or texturegroup_get_status instead.
void F_TexturePrefetch(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, -1);
  if (RValue_Kind(a[0]) != VALUE_STRING) {
    const int32_t id = a.I(0);
    // The status is refreshed only after a successful fetch, and the record is looked up again to
    // learn which group the page belongs to.
    if (PrefetchPage(id))
      if (const TexturePage* p = GR_Texture_Lookup(id)) TextureGroup_UpdateStatus(p->groupIndex);
    return;
  }
  int32_t index = -1;
  const TextureGroup* g = NamedGroup(a, "texture_prefetch", &index);
  if (g == nullptr) return;
  for (int32_t page : g->pages) PrefetchPage(page);
  // One refresh after the loop covers the whole group. The results of the single pages are not
  // looked at, so one failed page does not stop the others.
  TextureGroup_UpdateStatus(index);
}
// Works on a page or a named group, like F_TexturePrefetch, but leaves the group's status alone.
// The result is -1 on every path.
void F_TextureFlush(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, -1);
  if (RValue_Kind(a[0]) != VALUE_STRING) {
    const int32_t id = a.I(0);
    // Requests are cancelled before the page is released. In the other order, a request still
    // waiting could bring the page back after the flush.
    if (g_TextureLoadManager != nullptr) g_TextureLoadManager->CancelTextureRequests(id, true);
    return FlushPage(id);
  }
  int32_t index = -1;
  const TextureGroup* g = NamedGroup(a, "texture_flush", &index);
  if (g == nullptr) return;
  // The whole group's requests are cancelled before its first page is released, for the same
  // reason as with a single page.
  if (g_TextureLoadManager != nullptr) g_TextureLoadManager->CancelGroupRequests(index, true);
  for (int32_t page : g->pages) FlushPage(page);
}

// One body serves four built-ins, and List picks both the name in messages and the vector to copy.
// The numbers here, the order of kNames and the registrations at the end must agree.
template <int List>  // 0 pages, 1 sprites, 2 fonts, 3 tile sets
void F_GroupList(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  static const char* const kNames[] = {"texturegroup_get_textures", "texturegroup_get_sprites",
                                       "texturegroup_get_fonts", "texturegroup_get_tilesets"};
  SetReal(r, -1);
  if (argc != 1) return ZRError("%s() - needs the name of the texture group", kNames[List]);
  Args a(argv, argc, 1);
  // The result depends on what is wrong: a non-string argument leaves -1, while a name that
  // matches no group goes on and gives an empty array.
  if (RValue_Kind(a[0]) != VALUE_STRING) return;  // no name: no list
  int32_t index = -1;
  const TextureGroup* g = GroupArg(a, 0, &index);
  const std::vector<int32_t>* list = nullptr;
  if (g != nullptr) list = List == 0 ? &g->pages : List == 1 ? &g->sprites : List == 2 ? &g->fonts : &g->tilesets;
  const int32_t n = list != nullptr ? static_cast<int32_t>(list->size()) : 0;
  RefCountedArray* array = Array_NewWithLength(n);
  // The script gets a new array holding the numbers, so changing it does not touch the group's own
  // list.
  for (int32_t i = 0; i < n; ++i) RValue_FromReal(&array->items[i], (*list)[static_cast<size_t>(i)]);
  RValue_Free(&r);
  RValue_SetArray(&r, array);
}
// Each name sits at its group's index in the array. With no groups at all the function returns
// before writing to r.
void F_GroupNames(RValue& r, CInstance*, CInstance*, int, RValue*) {
  const int32_t n = TextureGroup_Count();
  if (n <= 0) return;
  RefCountedArray* array = Array_NewWithLength(n);
  for (int32_t i = n - 1; i >= 0; --i) {
    const TextureGroup* g = TextureGroup_Get(i);
    // The slot is made undefined first, so that the string is stored over an initialized value. A
    // group without a name gets an empty string, which keeps the later positions equal to the
    // group indices.
    RValue_SetUndefined(&array->items[i]);
    RValue_SetStringCopy(&array->items[i], g != nullptr && g->name != nullptr ? g->name : "");
  }
  RValue_Free(&r);
  RValue_SetArray(&r, array);
}
// The result is 0 only when the loader accepts the group. A non-string argument, an unknown name,
// no load manager or a refusal all leave -1.
void F_GroupLoad(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 2);
  SetReal(r, -1);
  int32_t index = -1;
  if (RValue_Kind(a[0]) != VALUE_STRING) return;
  // Prefetching is the default when the second argument is left out. The argc test comes first, so
  // the argument is read only if it was passed.
  const bool prefetch = argc < 2 || a.B(1);
  if (GroupArg(a, 0, &index) == nullptr)
    return g_MainConsole->Output("texturegroup_load(): Texture group \"%s\" not found\n", a.S(0));
  // Whether the load runs in the background is not the script's choice per call: the manager's own
  // asynchronousLoading setting is passed on.
  if (g_TextureLoadManager != nullptr &&
      g_TextureLoadManager->LoadGroup(index, prefetch, g_TextureLoadManager->asynchronousLoading != 0))
    SetReal(r, 0);
}
// Gives 0 when the manager reports the unload as done, and -1 for a non-string argument, an
// unknown group, no manager or a refusal.
void F_GroupUnload(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, -1);
  int32_t index = -1;
  if (RValue_Kind(a[0]) != VALUE_STRING) return;
  if (NamedGroup(a, "texturegroup_unload", &index) == nullptr) return;
  if (g_TextureLoadManager != nullptr && g_TextureLoadManager->UnloadGroup(index)) SetReal(r, 0);
}
void F_GroupStatus(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, -1);
  int32_t index = -1;
  if (RValue_Kind(a[0]) != VALUE_STRING) return;
  if (NamedGroup(a, "texturegroup_get_status", &index) == nullptr) return;
  const int32_t status = TextureGroup_GetStatus(index);
  // A negative status is not handed to the script as it is: it prints a line and the result stays
  // -1. A status of 0 or more is returned unchanged.
  if (status < 0)
    return g_MainConsole->Output("texturegroup_get_status(): Texture group %s status can't be determined\n", a.S(0));
  SetReal(r, status);
}
// Each argument is applied only if it was passed, so a call with one argument changes the loading
// mode and leaves the debug view and the fallback sprite alone. The result is -1 in every case.
void F_GroupSetMode(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 3);
  SetReal(r, -1);
  // The sense is reversed: true for the first argument means explicit loading, so it stores 0 in
  // implicitLoading, and false stores 1.
  if (argc >= 1 && g_TextureLoadManager != nullptr) g_TextureLoadManager->implicitLoading = a.B(0) ? 0 : 1;
  if (argc >= 2) {
    // The debug view shows the overlay with its texture-group window.
    g_TextureDebugView = a.B(1);
    // Turning the view on sets the overlay's visible bit as well as the window's bit. Turning it
    // off clears the window's bit alone, so an overlay that shows other windows stays open.
    if (g_TextureDebugView)
      g_DebugOverlay.windowFlags |= kDebugOverlayVisible | kWindowTextureGroupsBit;
    else
      g_DebugOverlay.windowFlags &= ~kWindowTextureGroupsBit;
  }
  if (argc >= 3) {
    int32_t sprite = a.I(2);
    // -1 asks for the default sprite itself: nothing to switch back from.
    if (sprite != -1 && !Sprite_Exists(sprite)) {
      g_MainConsole->Output("texturegroup_mode: Specified sprite %d does not exist, switching back to default\n",
                            sprite);
      sprite = -1;
    }
    if (g_TextureLoadManager != nullptr) g_TextureLoadManager->fallbackSprite = sprite;
  }
}
void F_DebugMessages(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, -1);
  // The level is kept twice: here for LogPage, and in the texture code through
  // Texture_SetDebugLevel. Both have to change together.
  g_TextureDebugLevel = a.I(0);
  Texture_SetDebugLevel(g_TextureDebugLevel);
}

// ---------------------------------------------------------------- sprite pages

// Prefetch (Flush false) or flush of one sprite's pages. 0 handled, -1 a kind
// that ends a walk; the console names the calling built-in.
int32_t SpritePages(const char* fn, int32_t index, bool flush) {
  const CSprite* s = Sprite_Get(index);
  if (s == nullptr) {
    g_MainConsole->Output("%s: Sprite id %d not found\n", fn, index);
    // A missing sprite counts as handled, so F_SpriteMulti reports it and goes on with the next
    // element.
    return 0;
  }
  if (s->kind == kSpriteKindVector || s->kind == kSpriteKindVector2) {
    g_MainConsole->Output("%s: not supported for vector sprites (sprite id %d)\n", fn, index);
    return -1;
  }
  if (s->kind == kSpriteKindSkeleton) {
    // The atlas pages are fetched or released; a skeleton still ends a walk.
    if (s->skeleton == nullptr || !s->skeleton->IsValid()) {
      g_MainConsole->Output("%s: spine sprite does not have skeleton (sprite id %d)\n", fn, index);
      return -1;
    }
    for (int32_t n = 0; n < s->skeleton->GetAtlasPageCount(); ++n) {
      const int32_t page = s->skeleton->GetAtlasPageTexture(n);
      if (page < 0 || GR_Texture_Lookup(page) == nullptr) {
        g_MainConsole->Output("%s: spine sprite atlas texture not valid (sprite id %d)\n", fn, index);
        // One bad atlas page is reported and skipped, and the remaining pages are still processed.
        continue;
      }
      if (flush) {
        FlushPage(page);
      } else if (PrefetchPage(page)) {
        // The record can be read without a null test because PrefetchPage returns true only after
        // finding it.
        TextureGroup_UpdateStatus(GR_Texture_Lookup(page)->groupIndex);
      }
    }
    return -1;
  }
  // Remembers the last page fetched successfully. If the frames use pages 4, 5 and 6 and page 6
  // fails, it ends as 5. It stays -1 when no page could be fetched.
  int32_t lastPage = -1;
  for (int32_t f = 0; f < s->frameCount; ++f) {
    const TexturePageEntry* e = s->FrameEntry(f);
    // A frame with a page entry takes its page from there, and one without an entry falls back to
    // FramePage. Frames that share a page repeat the call for it.
    const int32_t page = e != nullptr ? e->page : s->FramePage(f);
    if (flush) {
      FlushPage(page);
    } else if (PrefetchPage(page)) {
      lastPage = page;
    }
  }
  if (!flush) {
    const TexturePage* p = lastPage >= 0 ? GR_Texture_Lookup(lastPage) : nullptr;
    // The status is refreshed once after the loop, for the group of the last fetched page. Without
    // such a page, -1 is passed.
    TextureGroup_UpdateStatus(p != nullptr ? p->groupIndex : -1);
  }
  return 0;
}

// Flush picks the built-in at compile time. The value of SpritePages goes straight to the script:
// 0 for plain sprites and missing ones, -1 for vector and skeleton sprites, even when the
// skeleton's pages were processed.
template <bool Flush>
void F_SpriteOne(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, -1);
  const int32_t index =
      resource::CheckedIndex(a.v(), 0, Asset_RefCode(kAssetSprite), Sprite_Count(), Sprite_Exists);
  // Pending batched drawing is sent before any page is released, because it may still refer to
  // those pages.
  if (Flush) GR_D3D_FlushBatch();
  SetReal(r, SpritePages(Flush ? "sprite_flush" : "sprite_prefetch", index, Flush));
}
// Walks an array of sprites and gives 0 only if the walk reaches its end. When SpritePages returns
// -1 the walk stops with -1; sprites before that point stay processed and later ones are not
// touched.
template <bool Flush>
void F_SpriteMulti(RValue& r, CInstance*, CInstance*, int argc, RValue* argv) {
  Args a(argv, argc, 1);
  SetReal(r, -1);
  const char* fn = Flush ? "sprite_flush_multi" : "sprite_prefetch_multi";
  if (RValue_Kind(a[0]) != VALUE_ARRAY)
    return g_MainConsole->Output("%s: parameter should be array of sprite indices\n", fn);
  const RefCountedArray* array = a[0].pRefArray;
  // Null items are accepted for an array of length 0. The loop then does nothing and the result is
  // 0.
  if (array == nullptr || (array->length > 0 && array->items == nullptr))
    return g_MainConsole->Output("%s: array parameter invalid\n", fn);
  if (Flush) GR_D3D_FlushBatch();
  for (int32_t i = 0; i < array->length; ++i) {
    const int32_t index = resource::CheckedIndex(array->items, i, Asset_RefCode(kAssetSprite), Sprite_Count(),
                                                 Sprite_Exists);
    if (SpritePages(fn, index, Flush) < 0) return;
  }
  SetReal(r, 0);
}

}  // namespace

void Resource_RegisterTextures() {
  // A hook is set only while its slot is empty, so one installed earlier is kept and a second
  // registration changes nothing. The lambdas capture nothing, which lets them convert to plain
  // function pointers.
  if (g_GR_TextureHooks.resident == nullptr)
    g_GR_TextureHooks.resident = [](Texture* t) { LogPage("unpacked", t); };
  if (g_GR_TextureHooks.released == nullptr)
    g_GR_TextureHooks.released = [](Texture* t) { LogPage("flushed", t); };
  Function_Add("sprite_prefetch", F_SpriteOne<false>, 1, false);
  Function_Add("sprite_prefetch_multi", F_SpriteMulti<false>, 1, false);
  Function_Add("sprite_flush", F_SpriteOne<true>, 1, false);
  Function_Add("sprite_flush_multi", F_SpriteMulti<true>, 1, false);
  Function_Add("texture_is_ready", F_TextureIsReady, 1, false);
  Function_Add("texture_prefetch", F_TexturePrefetch, 1, false);
  Function_Add("texture_flush", F_TextureFlush, 1, false);
  Function_Add("texturegroup_get_textures", F_GroupList<0>, 1, false);
  Function_Add("texturegroup_get_sprites", F_GroupList<1>, 1, false);
  Function_Add("texturegroup_get_fonts", F_GroupList<2>, 1, false);
  Function_Add("texturegroup_get_tilesets", F_GroupList<3>, 1, false);
  Function_Add("texturegroup_get_names", F_GroupNames, 0, false);
  // Registered with -1 rather than a fixed count because the second argument is optional. The same
  // holds for texturegroup_set_mode, which takes up to three.
  Function_Add("texturegroup_load", F_GroupLoad, -1, false);
  Function_Add("texturegroup_unload", F_GroupUnload, 1, false);
  Function_Add("texturegroup_get_status", F_GroupStatus, 1, false);
  Function_Add("texturegroup_set_mode", F_GroupSetMode, -1, false);
  Function_Add("texture_debug_messages", F_DebugMessages, 1, false);
}
