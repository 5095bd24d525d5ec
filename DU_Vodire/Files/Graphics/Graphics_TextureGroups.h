// Texture groups and the texture load manager. The game data groups its pages
// (TGIN chunk): default groups, whose pages the game data holds or names as
// external files, and dynamic groups, whose pages are separate files loaded and
// unloaded explicitly. The load manager turns the need for a page into a file
// read, an image decode on a job thread, a Texture and, when asked, device
// residency; each pending load is a small state machine advanced once a frame by
// TextureLoadManager::Update, so a frame never waits for a file or a decode.
//
// Requests are created, advanced and removed on the main thread; the lists are
// changed under "TextureLoadMutex". Job threads come back through OnFileRead and
// OnDecoded, which find their request by id under the mutex and hand the data over
// through the request's atomic fields; the state is the hand-over point.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <vector>

#include "DU_Vodire/Platform/Mutex.h"

struct GameDataTextureChunks;
struct TexturePage;

struct TextureGroup {
  const char* name = "";
  const char* directory = nullptr;
  const char* extension = nullptr;
  uint32_t loadType = 0;  // 0 default, 1 dynamic
  uint8_t loaded = 0;
  uint8_t fetched = 0;
  uint8_t failed = 0;
  std::vector<int32_t> pages;  // page ids once the TXTR chunk is read
  std::vector<int32_t> sprites, fonts, tilesets;
};

// Page request states.
enum TextureRequestState : int32_t {
  kTexReqNew = 0, kTexReqRead = 1, kTexReqReading = 2, kTexReqChooseDecode = 3, kTexReqDecoding = 4,
  kTexReqCreateFromFile = 5, kTexReqCreateFromPixels = 6, kTexReqFetch = 7, kTexReqDone = 8,
  kTexReqCancelled = 9, kTexReqFinished = 10, kTexReqNoPage = 11, kTexReqNoData = 12, kTexReqDecodeFailed = 13,
  kTexReqFailed = 14,
};

struct TextureLoadRequest {
  int32_t id = 0;
  int32_t pageId = -1;
  TexturePage* page = nullptr;
  uint8_t fetch = 1;
  char* fileName = nullptr;
  std::atomic<uint8_t*> data{nullptr};
  std::atomic<uint32_t> size{0};
  std::atomic<uint8_t*> pixels{nullptr};
  std::atomic<int32_t> width{0}, height{0};
  std::atomic<int32_t> state{kTexReqNew};
  uint8_t cancelled = 0;
};

struct TextureGroupLoadRequest {
  int32_t id = 0;
  int32_t group = -1;
  uint8_t fetch = 1;
  std::atomic<int32_t> state{0};
  uint8_t cancelled = 0;
};

class TextureLoadManager {
 public:
  TextureLoadManager();
  ~TextureLoadManager();
  TextureLoadManager(const TextureLoadManager&) = delete;
  TextureLoadManager& operator=(const TextureLoadManager&) = delete;

  void Init();
  bool LoadGroup(int32_t group, bool fetch, bool asynchronous);
  bool UnloadGroup(int32_t group);
  // The per-frame pump (main loop, once a frame).
  void Update();

  int32_t FindTextureRequest(int32_t pageId);
  int32_t FindGroupRequest(int32_t group, bool fetch);
  void CancelTextureRequests(int32_t pageId, bool withGroup);
  void CancelGroupRequests(int32_t group, bool withPages);

  // Job-thread callbacks; user is the request id.
  static void OnFileRead(uint8_t* data, uint32_t size, void* user);
  static void OnDecoded(uint8_t* pixels, int32_t width, int32_t height, void* user);

  // Advance one request (one state asynchronously; to the end synchronously).
  bool ProcessPageRequest(TextureLoadRequest* request, bool asynchronous);
  bool ProcessGroupRequest(TextureGroupLoadRequest* request, bool asynchronous);
  TextureLoadRequest* NewPageRequest(int32_t pageId, bool fetch);
  TextureGroupLoadRequest* NewGroupRequest(int32_t group, bool fetch);
  static void FreePageRequest(TextureLoadRequest* request);

  size_t PageRequestCount();
  size_t GroupRequestCount();
  Mutex* GetMutex() { return &m_mutex; }

  uint8_t implicitLoading = 1;
  uint8_t asynchronousLoading = 1;
  int32_t fallbackSprite = -1;

 private:
  TextureLoadRequest* FindById(int32_t id);  // under the mutex
  // Runs a page request to its end outside the lists (synchronous loads).
  bool RunPageRequest(int32_t pageId, bool fetch);

  Mutex m_mutex;
  bool m_initialised = false;
  std::list<TextureLoadRequest*> m_pages;
  std::list<TextureGroupLoadRequest*> m_groups;
};

extern TextureLoadManager* g_TextureLoadManager;
// Makes and initialises the manager (game start); Stop frees it with its requests.
TextureLoadManager* TextureLoadManager_Start();
void TextureLoadManager_Stop();

// "texture_debug_messages": above 0, loaded pages are reported.
void Texture_SetDebugLevel(int32_t level);

// --- groups ----------------------------------------------------------------------

// The TGIN records become groups; TextureGroup_RemapPages then turns their TXTR
// entry numbers into page ids and TextureGroup_AssignPages marks the pages.
bool TextureGroup_Load(const GameDataTextureChunks& chunks);
void TextureGroup_RemapPages();
void TextureGroup_AssignPages();
void TextureGroup_FreeAll();
int32_t TextureGroup_Count();
// The groups in game-data order (TextureGroup_Load); read through TextureGroup_Get.
extern std::vector<TextureGroup> g_TextureGroups;
// The group of the index; null for an index that names none. In line: every
// sprite draw asks it of its page.
inline TextureGroup* TextureGroup_Get(int32_t group) {
  return group >= 0 && static_cast<size_t>(group) < g_TextureGroups.size()
             ? &g_TextureGroups[static_cast<size_t>(group)]
             : nullptr;
}
TextureGroup* TextureGroup_Find(const char* name, int32_t* index);
TextureGroup* TextureGroup_FindByPage(int32_t page);
void TextureGroup_UpdateStatus(int32_t group);
// -1 unknown group or no manager, 3 fetched, 2 loaded, 1 pending, 0 otherwise.
int32_t TextureGroup_GetStatus(int32_t group);
