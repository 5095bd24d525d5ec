// The page table as the per-draw paths read it in line: the page an entry is
// drawn from when it is the usual one, and the room of an entry's quad taken on
// a device that draws nothing. Everything else goes through Graphics_Texture.h.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DU_Vodire/Files/Graphics/Graphics_Draw.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureGroups.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"

// The pages by id (Graphics_Texture.cpp owns them).
extern std::vector<TexturePage*> g_TexturePages;

// The page GR_Texture_Get gives an entry when that needs no asking: one with its
// own texture, not of a dynamic group that is not loaded yet. Null for every
// other entry (the caller then asks GR_Texture_Get).
inline TexturePage* GR_Texture_UsualPageOf(const TexturePageEntry* entry) {
  const int32_t page = entry->page;
  if (page < 0 || static_cast<size_t>(page) >= g_TexturePages.size()) return nullptr;
  TexturePage* p = g_TexturePages[static_cast<size_t>(page)];
  if (!p->valid || p->texture == nullptr || p->borrowed) return nullptr;
  const TextureGroup* g = TextureGroup_Get(p->groupIndex);
  return g == nullptr || g->loadType != 1 || g->loaded ? p : nullptr;
}

// GR_Texture_ReserveTPE with its usual case in line: an entry of a usual page
// with a target size takes its quad's room here, as the call would.
[[gnu::always_inline]] inline bool GR_Texture_ReserveTPEInLine(TexturePageEntry* e, uint32_t colour, float alpha) {
  if (e != nullptr && e->targetWidth != 0 && e->targetHeight != 0) {
    if (TexturePage* p = GR_Texture_UsualPageOf(e)) {
      GR_Color_NoteQuadCorners(colour, alpha);
      GR_D3D_AllocQuadsOf<VertexTex>(p->texture, 1, kQuadAround);
      return true;
    }
  }
  return GR_Texture_ReserveTPE(e, colour, alpha);
}
