// Texture groups, the load manager's page and group requests, and the page lookup
// that queues loads on demand.
#include "DU_Vodire/Files/Graphics/Graphics_TextureGroups.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Graphics/Graphics_Texture.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureImages.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/TexturesM.h"
#include "DU_Vodire/Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Runner/GameDataTextures.h"
#include "DU_Vodire/Platform/MemoryManager.h"

TextureLoadManager* g_TextureLoadManager = nullptr;
std::vector<TextureGroup> g_TextureGroups;

namespace {

int32_t g_PageRequestCounter = 0;
int32_t g_GroupRequestCounter = 0;
std::atomic<int32_t> g_DebugLevel{0};

int32_t NextId(int32_t* counter) {
  const int32_t id = *counter;
  *counter = id == INT32_MAX ? 0 : id + 1;
  return id;
}

void* IdToUser(int32_t id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }
int32_t UserToId(void* user) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(user)); }

class Lock {
 public:
  explicit Lock(Mutex* m) : m_(m) { Mutex::Lock(m_); }
  ~Lock() { Mutex::Unlock(m_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  Mutex* m_;
};

bool OwnTexture(const TexturePage* p) { return p != nullptr && p->texture != nullptr && !p->borrowed; }
bool Resident(const TexturePage* p) { return OwnTexture(p) && p->texture->device != nullptr; }

char* CopyText(const char* text) {
  const size_t n = std::strlen(text);
  char* out = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
  std::memcpy(out, text, n + 1);
  return out;
}

void FreeData(TextureLoadRequest* r) {
  if (uint8_t* d = r->data.exchange(nullptr)) MemoryManager::Free(d);
  if (uint8_t* p = r->pixels.exchange(nullptr)) Image_FreePixels(p);
}

void UpdatePageGroup(const TexturePage* p) {
  if (p != nullptr && p->groupIndex >= 0) TextureGroup_UpdateStatus(p->groupIndex);
}

bool IsDynamic(const TexturePage* p) {
  const TextureGroup* g = TextureGroup_Get(p->groupIndex);
  return g != nullptr && g->loadType == 1;
}

}  // namespace

void Texture_SetDebugLevel(int32_t level) { g_DebugLevel.store(level); }

// ---------------------------------------------------------------- the manager

TextureLoadManager::TextureLoadManager() = default;

TextureLoadManager::~TextureLoadManager() {
  ImageRequest_FreeAll();
  Lock lock(&m_mutex);
  for (TextureLoadRequest* r : m_pages) FreePageRequest(r);
  for (TextureGroupLoadRequest* r : m_groups) delete r;
  m_pages.clear();
  m_groups.clear();
}

void TextureLoadManager::Init() {
  if (m_initialised) return;
  Mutex::Init(&m_mutex, "TextureLoadMutex");
  m_initialised = true;
}

TextureLoadManager* TextureLoadManager_Start() {
  if (g_TextureLoadManager == nullptr) g_TextureLoadManager = new TextureLoadManager();
  g_TextureLoadManager->Init();
  return g_TextureLoadManager;
}

void TextureLoadManager_Stop() {
  delete g_TextureLoadManager;
  g_TextureLoadManager = nullptr;
}

TextureLoadRequest* TextureLoadManager::NewPageRequest(int32_t pageId, bool fetch) {
  TextureLoadRequest* r = new TextureLoadRequest();
  {
    Lock lock(&m_mutex);
    r->id = NextId(&g_PageRequestCounter);
  }
  r->pageId = pageId;
  r->fetch = fetch ? 1 : 0;
  return r;
}

TextureGroupLoadRequest* TextureLoadManager::NewGroupRequest(int32_t group, bool fetch) {
  TextureGroupLoadRequest* r = new TextureGroupLoadRequest();
  {
    Lock lock(&m_mutex);
    r->id = NextId(&g_GroupRequestCounter);
  }
  r->group = group;
  r->fetch = fetch ? 1 : 0;
  return r;
}

void TextureLoadManager::FreePageRequest(TextureLoadRequest* r) {
  FreeData(r);
  if (r->fileName != nullptr) MemoryManager::Free(r->fileName);
  delete r;
}

TextureLoadRequest* TextureLoadManager::FindById(int32_t id) {
  for (TextureLoadRequest* r : m_pages)
    if (r->id == id) return r;
  return nullptr;
}

size_t TextureLoadManager::PageRequestCount() {
  Lock lock(&m_mutex);
  return m_pages.size();
}

size_t TextureLoadManager::GroupRequestCount() {
  Lock lock(&m_mutex);
  return m_groups.size();
}

void TextureLoadManager::OnFileRead(uint8_t* data, uint32_t size, void* user) {
  TextureLoadManager* m = g_TextureLoadManager;
  if (m == nullptr) {
    if (data != nullptr) MemoryManager::Free(data);
    return;
  }
  Lock lock(&m->m_mutex);
  TextureLoadRequest* r = m->FindById(UserToId(user));
  if (r == nullptr) {
    if (data != nullptr) MemoryManager::Free(data);
    return;
  }
  if (data != nullptr && size > 0) {
    r->size.store(size);
    r->data.store(data);
    r->state.exchange(r->fetch ? kTexReqChooseDecode : kTexReqCreateFromFile);
  } else {
    if (data != nullptr) MemoryManager::Free(data);
    r->state.exchange(kTexReqNoData);
  }
}

void TextureLoadManager::OnDecoded(uint8_t* pixels, int32_t width, int32_t height, void* user) {
  TextureLoadManager* m = g_TextureLoadManager;
  if (m == nullptr) {
    Image_FreePixels(pixels);
    return;
  }
  Lock lock(&m->m_mutex);
  TextureLoadRequest* r = m->FindById(UserToId(user));
  if (r == nullptr) {
    Image_FreePixels(pixels);
    return;
  }
  if (pixels != nullptr) {
    r->width.store(width);
    r->height.store(height);
    r->pixels.store(pixels);
    r->state.exchange(kTexReqCreateFromPixels);
  } else {
    r->state.exchange(kTexReqDecodeFailed);
  }
}

bool TextureLoadManager::ProcessPageRequest(TextureLoadRequest* r, bool async) {
  bool result = false;
  for (;;) {
    const int32_t state = r->state.load();
    TexturePage* p = r->page;
    auto to = [r](int32_t s) { r->state.exchange(s); };
    auto fail = [&](int32_t s) {
      if (p != nullptr) p->loadFailed = -1;
      to(s);
    };
    switch (state) {
      case kTexReqNew:
        r->page = GR_Texture_Lookup(r->pageId);
        to(r->page != nullptr ? kTexReqRead : kTexReqNoPage);
        if (async) {
          Lock lock(&m_mutex);
          m_pages.push_back(r);
          return true;
        }
        break;
      case kTexReqRead: {
        if (r->cancelled) { to(kTexReqCancelled); break; }
        if (p == nullptr) { to(kTexReqNoPage); break; }
        if (OwnTexture(p)) { to(r->fetch ? kTexReqFetch : kTexReqDone); break; }
        char name[1024];
        const TextureGroup* g = TextureGroup_Get(p->groupIndex);
        if (g != nullptr && g->directory != nullptr && g->directory[0] != '\0')
          std::snprintf(name, sizeof name, "%s/%s_%d%s", g->directory, g->name, p->indexInGroup, g->extension ? g->extension : "");
        else if (g != nullptr)
          std::snprintf(name, sizeof name, "%s_%d%s", g->name, p->indexInGroup, g->extension ? g->extension : "");
        else
          std::snprintf(name, sizeof name, "texture_%d.zrtex", p->fileIndex);
        if (r->fileName != nullptr) MemoryManager::Free(r->fileName);
        r->fileName = CopyText(name);
        uint8_t* data = nullptr;
        uint32_t size = 0;
        if (LoadSave_SaveFileExists(name)) {
          data = LoadSave_ReadSaveFile(name, &size);
        } else if (async) {
          to(kTexReqReading);
          if (!LoadSave_ReadBundleFileAsync(name, OnFileRead, IdToUser(r->id))) fail(kTexReqNoData);
          return false;
        } else {
          data = LoadSave_ReadBundleFile(name, &size);
        }
        if (data == nullptr || size == 0) {
          if (data != nullptr) MemoryManager::Free(data);
          fail(kTexReqNoData);
          break;
        }
        r->data.store(data);
        r->size.store(size);
        to(async && r->fetch ? kTexReqChooseDecode : kTexReqCreateFromFile);
        break;
      }
      case kTexReqReading:
      case kTexReqDecoding:
        return false;  // a job moves it on
      case kTexReqChooseDecode: {
        if (r->cancelled) { FreeData(r); to(kTexReqCancelled); break; }
        if (p == nullptr) { to(kTexReqNoPage); break; }
        if (OwnTexture(p)) { FreeData(r); to(r->fetch ? kTexReqFetch : kTexReqDone); break; }
        uint8_t* data = r->data.load();
        const int32_t size = static_cast<int32_t>(r->size.load());
        if (data == nullptr) { fail(kTexReqNoData); break; }
        bool queued = false;
        to(kTexReqDecoding);
        switch (Image_Kind(data, size)) {
          case ImageKind::Png: queued = PNG_LoadImageAsync(data, size, OnDecoded, IdToUser(r->id), -1, true); break;
          case ImageKind::Qoi:
          case ImageKind::Qoi2: queued = QOI_DecodeAsync(data, size, OnDecoded, IdToUser(r->id), -1, true); break;
          case ImageKind::Gif: queued = GIF_LoadImageAsync(data, size, OnDecoded, IdToUser(r->id), -1, true); break;
          case ImageKind::Jpeg: queued = JPEG_LoadImageAsync(data, size, OnDecoded, IdToUser(r->id), -1, true); break;
          default: break;
        }
        if (!queued) {
          to(kTexReqCreateFromFile);
          break;
        }
        return false;
      }
      case kTexReqCreateFromFile:
      case kTexReqCreateFromPixels: {
        if (r->cancelled) { FreeData(r); to(kTexReqCancelled); break; }
        if (p == nullptr) { to(kTexReqNoPage); break; }
        if (OwnTexture(p)) {
          FreeData(r);
          to(state == kTexReqCreateFromFile && r->fetch ? kTexReqFetch : kTexReqDone);
          break;
        }
        uint8_t* data = r->data.load();
        const uint32_t size = r->size.load();
        if (data == nullptr) { fail(kTexReqNoData); break; }
        if (g_DebugLevel.load() > 0)
          g_MainConsole->Output("Loaded texture - %s - %d(%08x)\n", r->fileName ? r->fileName : "", static_cast<int>(size), size);
        TextureInfo info;
        Texture* t = GR_D3D_CreateTextureFromImage(data, size, &info, false);
        if (t == nullptr) {
          FreeData(r);
          fail(kTexReqNoData);
          break;
        }
        r->data.store(nullptr);  // the texture keeps the file
        t->pageIndex = r->pageId;
        p->width = static_cast<uint16_t>(info.width);
        p->height = static_cast<uint16_t>(info.height);
        p->textureWidth = static_cast<uint16_t>(info.width);
        p->textureHeight = static_cast<uint16_t>(info.height);
        p->inverseWidth = info.width ? 1.0f / info.width : 1.0f;
        p->inverseHeight = info.height ? 1.0f / info.height : 1.0f;
        p->texture = t;
        p->borrowed = 0;
        p->loadFailed = 0;
        if (state == kTexReqCreateFromPixels) {
          if (uint8_t* px = r->pixels.exchange(nullptr)) {
            GR_D3D_UpdateTexture(t, px, static_cast<uint32_t>(r->width.load()), static_cast<uint32_t>(r->height.load()));
            Image_FreePixels(px);
          }
          to(kTexReqDone);
        } else {
          to(r->fetch ? kTexReqFetch : kTexReqDone);
        }
        break;
      }
      case kTexReqFetch:
        if (r->cancelled) { to(kTexReqCancelled); break; }
        if (OwnTexture(p)) GR_D3D_PrefetchTexture(p->texture);
        to(kTexReqDone);
        break;
      case kTexReqDone:
        UpdatePageGroup(p);
        result = true;
        to(kTexReqFinished);
        break;
      case kTexReqCancelled:
        UpdatePageGroup(p);
        result = p != nullptr;
        to(kTexReqFinished);
        break;
      case kTexReqFinished:
        return result;
      default:  // 11 to 14: failures
        UpdatePageGroup(p);
        result = false;
        to(kTexReqFinished);
        break;
    }
    if (async) return result;
  }
}

bool TextureLoadManager::RunPageRequest(int32_t pageId, bool fetch) {
  TextureLoadRequest* r = NewPageRequest(pageId, fetch);
  const bool ok = ProcessPageRequest(r, false);
  FreePageRequest(r);
  return ok;
}

bool TextureLoadManager::ProcessGroupRequest(TextureGroupLoadRequest* r, bool async) {
  bool result = true;
  for (;;) {
    TextureGroup* g = TextureGroup_Get(r->group);
    switch (r->state.load()) {
      case 0:
        if (g == nullptr) {
          r->state.exchange(5);
          break;
        }
        for (int32_t page : g->pages) {
          if (GR_Texture_Lookup(page) == nullptr) continue;
          if (async)
            ProcessPageRequest(NewPageRequest(page, r->fetch != 0), true);
          else
            RunPageRequest(page, r->fetch != 0);
        }
        r->state.exchange(1);
        if (async) {
          Lock lock(&m_mutex);
          m_groups.push_back(r);
          return true;
        }
        break;
      case 1:
        if (r->cancelled) r->state.exchange(3);
        else if (g == nullptr) r->state.exchange(5);
        else if (g->failed) r->state.exchange(6);
        else if (g->loaded && (!r->fetch || g->fetched)) r->state.exchange(2);
        else if (!async) r->state.exchange(6);  // every page ran to its end and the group is still not loaded
        else return true;
        break;
      case 2:
      case 3:
        r->state.exchange(4);
        break;
      case 5:
      case 6:
        result = false;
        r->state.exchange(4);
        break;
      default:
        return result;
    }
    if (async) return result;
  }
}

bool TextureLoadManager::LoadGroup(int32_t group, bool fetch, bool asynchronous) {
  TextureGroup* g = TextureGroup_Get(group);
  if (g == nullptr) {
    g_MainConsole->Output("TextureLoadManager::LoadGroup(): Texture group with index %d not found\n", group);
    return false;
  }
  if (g->loadType == 0) {
    g_MainConsole->Output(
        "TextureLoadManager::LoadGroup(): Only dynamic groups can be loaded with texturegroup_load() - \"%s\" is of "
        "type Default\n",
        g->name);
    return true;
  }
  if (g->loaded && (!fetch || g->fetched)) return true;
  if (FindGroupRequest(group, fetch) != -1) return false;
  TextureGroupLoadRequest* r = NewGroupRequest(group, fetch);
  if (asynchronous) return ProcessGroupRequest(r, true);
  ProcessGroupRequest(r, false);
  delete r;
  return g->loaded && (!fetch || g->fetched);
}

bool TextureLoadManager::UnloadGroup(int32_t group) {
  TextureGroup* g = TextureGroup_Get(group);
  if (g == nullptr) {
    g_MainConsole->Output("TextureLoadManager::UnloadGroup(): Texture group with index %d not found\n", group);
    return false;
  }
  if (g->loadType == 0) {
    g_MainConsole->Output("TextureLoadManager::UnloadGroup(): Texture group %s is in WAD and can't be unloaded\n",
                          g->name);
    return false;
  }
  CancelGroupRequests(group, true);
  GR_D3D_FlushBatch();
  for (int32_t page : g->pages)
    if (GR_Texture_Lookup(page) != nullptr) GR_Texture_Free(page);
  TextureGroup_UpdateStatus(group);
  return true;
}

void TextureLoadManager::Update() {
  Lock lock(&m_mutex);
  for (auto it = m_pages.begin(); it != m_pages.end();) {
    TextureLoadRequest* r = *it;
    ProcessPageRequest(r, true);
    if (r->state.load() == kTexReqFinished) {
      it = m_pages.erase(it);
      FreePageRequest(r);
    } else {
      ++it;
    }
  }
  ImageRequest_UpdateAll();
  for (auto it = m_groups.begin(); it != m_groups.end();) {
    TextureGroupLoadRequest* r = *it;
    ProcessGroupRequest(r, true);
    if (r->state.load() == 4) {
      it = m_groups.erase(it);
      delete r;
    } else {
      ++it;
    }
  }
}

int32_t TextureLoadManager::FindTextureRequest(int32_t pageId) {
  Lock lock(&m_mutex);
  for (TextureLoadRequest* r : m_pages)
    if (r->pageId == pageId && r->state.load() < kTexReqFinished) return r->id;
  return -1;
}

int32_t TextureLoadManager::FindGroupRequest(int32_t group, bool fetch) {
  Lock lock(&m_mutex);
  for (TextureGroupLoadRequest* r : m_groups)
    if (r->group == group && (!fetch || r->fetch) && r->state.load() < 4) return r->id;
  return -1;
}

void TextureLoadManager::CancelTextureRequests(int32_t pageId, bool withGroup) {
  Lock lock(&m_mutex);
  for (TextureLoadRequest* r : m_pages)
    if (r->pageId == pageId) r->cancelled = 1;
  if (!withGroup) return;
  const TexturePage* p = GR_Texture_Lookup(pageId);
  if (p == nullptr) return;
  for (TextureGroupLoadRequest* r : m_groups)
    if (r->group == p->groupIndex) r->cancelled = 1;
}

void TextureLoadManager::CancelGroupRequests(int32_t group, bool withPages) {
  Lock lock(&m_mutex);
  for (TextureGroupLoadRequest* r : m_groups)
    if (r->group == group) r->cancelled = 1;
  if (!withPages) return;
  const TextureGroup* g = TextureGroup_Get(group);
  if (g == nullptr) return;
  for (int32_t page : g->pages) CancelTextureRequests(page, false);
}

// ---------------------------------------------------------------- the page lookup

bool GR_Texture_RequestLoad(int32_t page, bool report, bool force, bool synchronous, bool wholeGroup) {
  TexturePage* p = GR_Texture_Lookup(page);
  if (p == nullptr) return false;
  bool ready = OwnTexture(p);
  TextureLoadManager* m = g_TextureLoadManager;
  if (m == nullptr) return ready;
  if (!force && !p->internal && !m->implicitLoading) return report || ready;
  const bool async = !synchronous && m->asynchronousLoading;
  if (wholeGroup && IsDynamic(p)) {
    TextureGroup* g = TextureGroup_Get(p->groupIndex);
    if (g->loaded) return true;
    if (m->FindGroupRequest(p->groupIndex, true) != -1) return report || ready;
    TextureGroupLoadRequest* r = m->NewGroupRequest(p->groupIndex, true);
    m->ProcessGroupRequest(r, async);
    if (!async) delete r;
    if (p->texture != nullptr) return report || !p->borrowed || ready;
    return report || ready;
  }
  if (ready) return true;
  if (m->FindTextureRequest(page) != -1) return report || ready;
  TextureLoadRequest* r = m->NewPageRequest(page, true);
  m->ProcessPageRequest(r, async);
  if (!async) TextureLoadManager::FreePageRequest(r);
  ready = OwnTexture(p);
  return report || ready;
}

// ---------------------------------------------------------------- groups

bool TextureGroup_Load(const GameDataTextureChunks& chunks) {
  g_TextureGroups.clear();
  for (const GameDataTextureGroup& in : chunks.groups) {
    TextureGroup g;
    g.name = in.name != nullptr ? in.name : "";
    g.directory = in.directory;
    g.extension = in.extension;
    g.loadType = in.loadType;
    g.loaded = in.loadType == 0 ? 1 : 0;
    g.pages = in.lists[0];
    g.sprites = in.lists[1];
    g.fonts = in.lists[2];
    g.tilesets = in.lists[3];
    g_TextureGroups.push_back(std::move(g));
  }
  return true;
}

void TextureGroup_RemapPages() {
  for (TextureGroup& g : g_TextureGroups)
    for (int32_t& page : g.pages)
      if (page >= 0 && page < TXTR_EntryCount()) page = TXTR_PageIndex(page);
}

void TextureGroup_AssignPages() {
  for (size_t i = 0; i < g_TextureGroups.size(); ++i) {
    const bool internal = std::strncmp(g_TextureGroups[i].name, "__ZR__", 6) == 0;
    for (int32_t page : g_TextureGroups[i].pages) {
      if (page < 0 || page >= GR_Texture_PageCount()) continue;
      if (TexturePage* p = GR_Texture_Lookup(page)) {
        p->groupIndex = static_cast<int32_t>(i);
        p->internal = internal ? 1 : 0;
      }
    }
  }
}

void TextureGroup_FreeAll() { g_TextureGroups.clear(); }
int32_t TextureGroup_Count() { return static_cast<int32_t>(g_TextureGroups.size()); }

TextureGroup* TextureGroup_Find(const char* name, int32_t* index) {
  if (name == nullptr) return nullptr;
  for (size_t i = 0; i < g_TextureGroups.size(); ++i) {
    if (strcasecmp(g_TextureGroups[i].name, name) != 0) continue;
    if (index != nullptr) *index = static_cast<int32_t>(i);
    return &g_TextureGroups[i];
  }
  return nullptr;
}

TextureGroup* TextureGroup_FindByPage(int32_t page) {
  for (TextureGroup& g : g_TextureGroups)
    for (int32_t p : g.pages)
      if (p == page) return &g;
  return nullptr;
}

void TextureGroup_UpdateStatus(int32_t group) {
  TextureGroup* g = TextureGroup_Get(group);
  if (g == nullptr) return;
  g->loaded = g->fetched = 1;
  g->failed = 0;
  bool stopped = false;
  for (int32_t id : g->pages) {
    const TexturePage* p = GR_Texture_Lookup(id);
    if (p == nullptr) {
      stopped = true;
      break;
    }
    if (p->loadFailed != 0) g->failed = 1;
    if (!OwnTexture(p)) {
      stopped = true;
      break;
    }
    if (!Resident(p)) g->fetched = 0;
  }
  if (stopped) g->loaded = g->fetched = 0;
}

int32_t TextureGroup_GetStatus(int32_t group) {
  TextureGroup* g = TextureGroup_Get(group);
  if (g == nullptr || g_TextureLoadManager == nullptr) return -1;
  if (g->fetched) return 3;
  if (g->loaded) return 2;
  return g_TextureLoadManager->FindGroupRequest(group, false) != -1 ? 1 : 0;
}
