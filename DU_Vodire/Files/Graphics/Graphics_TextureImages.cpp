// Run-time image load requests: the state machine, the job-thread steps that fill
// a request, and the image-loaded event.
#include "DU_Vodire/Files/Graphics/Graphics_TextureImages.h"

#include <cstring>
#include <list>

#include "DU_Vodire/Files/File/JobManager.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Graphics/Graphics_TextureGroups.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/IO/Async_Request.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/MemoryManager.h"

// Loads a sprite's images at run time without making the frame wait for bundle reads or decodes.
// ImageRequest_UpdateAll moves the listed requests on by a step per call, while jobs fill their
// arrays and take them out of states 3 and 5. Files are read in state 2, decoded in state 4 if
// prefetch is set, and handed to createFrames in state 6. The list is shared under the texture
// load manager's mutex, and jobs carry an id rather than a pointer, because the request may be
// gone when they run.
ImageRequestSprites g_ImageRequestSprites;

namespace {

std::list<ImageLoadRequest*> g_Requests;  // under the manager's mutex
int32_t g_Counter = 0;

Mutex* ManagerMutex() { return g_TextureLoadManager != nullptr ? g_TextureLoadManager->GetMutex() : nullptr; }

// Scoped hold on the manager's mutex; does nothing while there is no manager. Holds nest on one
// thread (UpdateAll, then Process, Store and ImageRequest_Find), so the mutex must allow relocking
// by its owner.
class Lock {
 public:
  Lock() : m_(ManagerMutex()) {
    if (m_) Mutex::Lock(m_);
  }
  ~Lock() {
    if (m_) Mutex::Unlock(m_);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  Mutex* m_;
};

// What a job needs to find its slot: the request id and the image number.
struct Slot {
  int32_t id;
  int32_t image;
};

// The "id" in the event is the sprite, not the request id. A status of 0 means loaded; the other
// statuses posted are negative.
void PostEvent(ImageLoadRequest* r, int32_t status) {
  const DsMapTriple pairs[] = {
      {"filename", 0.0, r->fileName.c_str()},
      {"id", static_cast<double>(r->sprite), nullptr},
      {"http_status", static_cast<double>(r->httpStatus), nullptr},
      {"status", static_cast<double>(status), nullptr},
  };
  Async_PostMapEvent(DsMap_CreateFromPairs(4, pairs), kAsyncImageLoaded);
}

// A file read for one image (on a job thread, or at once).
void Store(uint8_t* data, uint32_t size, void* user) {
  Slot* slot = static_cast<Slot*>(user);
  {
    Lock lock;
    ImageLoadRequest* r = ImageRequest_Find(slot->id);
    if (r == nullptr) {
      if (data != nullptr) MemoryManager::Free(data);
    } else {
      if (data != nullptr && size >= 1) {
        // The request owns the buffer from here; ImageLoadRequest_Destroy frees it.
        r->fileData[static_cast<size_t>(slot->image)] = data;
        r->fileSize[static_cast<size_t>(slot->image)] = size;
      } else if (data != nullptr) {
        MemoryManager::Free(data);
      }
      // Counts down even when the read gave nothing, otherwise WaitForReads would requeue itself
      // without end.
      r->pending.fetch_sub(1);
    }
  }
  delete slot;
}

void Decoded(uint8_t* pixels, int32_t width, int32_t height, void* user) {
  Slot* slot = static_cast<Slot*>(user);
  {
    Lock lock;
    ImageLoadRequest* r = ImageRequest_Find(slot->id);
    // The request ended before its decode did, so nobody else would free the pixels.
    if (r == nullptr) {
      Image_FreePixels(pixels);
    } else {
      const size_t i = static_cast<size_t>(slot->image);
      r->pixels[i] = pixels;
      r->width[i] = width;
      r->height[i] = height;
    }
  }
  delete slot;
}

void* IdToUser(int32_t id) { return reinterpret_cast<void*>(static_cast<intptr_t>(id)); }

// Requeues itself until every read is in, then moves the request on.
void WaitForReads(void* user) {
  const int32_t id = static_cast<int32_t>(reinterpret_cast<intptr_t>(user));
  bool again = false;
  {
    Lock lock;
    ImageLoadRequest* r = ImageRequest_Find(id);
    if (r == nullptr) return;
    // With prefetch the files go on to decoding (4); without it createFrames gets the file data
    // and null pixels (6).
    if (r->pending.load() > 0)
      again = true;
    else
      r->state.exchange(r->prefetch ? 4 : 6);
  }
  if (again && JobManager::Get() != nullptr && JobManager::Get()->AddJob(WaitForReads, user) == -1) {
    Lock lock;
    if (ImageLoadRequest* r = ImageRequest_Find(id)) r->state.exchange(13);
  }
}

void FinishDecodes(void* user) {
  const int32_t id = static_cast<int32_t>(reinterpret_cast<intptr_t>(user));
  Lock lock;
  if (ImageLoadRequest* r = ImageRequest_Find(id)) r->state.exchange(6);
}

bool Decodable(ImageKind k) {
  return k == ImageKind::Png || k == ImageKind::Qoi || k == ImageKind::Qoi2 || k == ImageKind::Gif ||
         k == ImageKind::Jpeg;
}

}  // namespace

// The new request is not in the list yet, so ImageRequest_Find misses it until the caller runs
// ImageRequest_Process once in state 0.
ImageLoadRequest* ImageLoadRequest_Init(const char* fileName, int32_t sprite, int32_t imageCount, int32_t xOrigin,
                                        int32_t yOrigin, bool prefetch) {
  ImageLoadRequest* r = new ImageLoadRequest();
  {
    Lock lock;
    r->id = g_Counter;
    // Wraps from 2147483647 to 0, which avoids signed overflow and keeps ids non-negative.
    g_Counter = g_Counter == INT32_MAX ? 0 : g_Counter + 1;
  }
  r->fileName = fileName != nullptr ? fileName : "";
  r->sprite = sprite;
  r->imageCount = imageCount > 0 ? imageCount : 0;
  r->xOrigin = xOrigin;
  r->yOrigin = yOrigin;
  r->prefetch = prefetch ? 1 : 0;
  return r;
}

// Does not touch the list; the caller must take the request out. Pixels are freed only if they
// were not handed over in state 7.
void ImageLoadRequest_Destroy(ImageLoadRequest* r) {
  for (uint8_t* d : r->fileData)
    if (d != nullptr) MemoryManager::Free(d);
  if (!r->transferred)
    for (uint8_t* p : r->pixels) Image_FreePixels(p);
  delete r;
}

// The lock ends on return, so a caller that uses the result against other threads must already
// hold its own Lock.
ImageLoadRequest* ImageRequest_Find(int32_t id) {
  Lock lock;
  for (ImageLoadRequest* r : g_Requests)
    if (r->id == id) return r;
  return nullptr;
}

// Only sets a flag. States 2, 4 and 6 act on it, and the request then ends through state 8 with an
// event of status -2.
void ImageRequest_CancelForSprite(int32_t sprite) {
  Lock lock;
  for (ImageLoadRequest* r : g_Requests)
    if (r->sprite == sprite) r->aborted.store(1);
}

// Process has no step out of state 1, so a listed request waits there until it is moved on from
// outside, for example to 2 once its description and image names are filled in.
void ImageRequest_SetState(ImageLoadRequest* r, int32_t state) { r->state.exchange(state); }

size_t ImageRequest_Count() {
  Lock lock;
  return g_Requests.size();
}

bool ImageRequest_Process(ImageLoadRequest* r) {
  auto to = [r](int32_t s) { r->state.exchange(s); };
  switch (r->state.load()) {
    case 0: {
      to(1);
      Lock lock;
      g_Requests.push_back(r);
      return false;
    }
    case 2: {
      // Cancelled is tested before aborted and wins if both are set: state 9 ends without an
      // event, state 8 posts one.
      if (r->cancelled.load()) { to(9); return false; }
      if (r->aborted.load()) { to(8); return false; }
      if (!r->hasDescription || r->imageNames.empty()) { to(12); return false; }
      const size_t n = r->imageNames.size();
      r->fileData.assign(n, nullptr);
      r->fileSize.assign(n, 0);
      r->pixels.assign(n, nullptr);
      r->width.assign(n, 0);
      r->height.assign(n, 0);
      // Set to the full count before the first read, since Store may run at once. With three
      // images, one saved, one missing and one read asynchronously, the loop leaves 1 and the last
      // Store brings it to 0.
      r->pending.store(static_cast<int32_t>(n));
      for (size_t i = 0; i < n; ++i) {
        const char* name = r->imageNames[i].c_str();
        Slot* slot = new Slot{r->id, static_cast<int32_t>(i)};
        uint8_t* data = nullptr;
        uint32_t size = 0;
        // A file in the save area takes precedence over one of the same name in the bundle.
        if (LoadSave_SaveFileExists(name)) {
          data = LoadSave_ReadSaveFile(name, &size);
        } else if (LoadSave_FileExists(name)) {
          if (LoadSave_ReadBundleFileAsync(name, Store, slot)) continue;
          data = LoadSave_ReadBundleFile(name, &size);
        }
        if (data == nullptr) {  // present nowhere: counted as done
          delete slot;
          r->pending.fetch_sub(1);
          continue;
        }
        Store(data, size, slot);
      }
      // The state is set before the job is queued, so it cannot overwrite what the job sets.
      to(3);
      if (JobManager::Get() == nullptr || JobManager::Get()->AddJob(WaitForReads, IdToUser(r->id)) == -1) to(13);
      return false;
    }
    case 4: {
      if (r->cancelled.load()) { to(9); return false; }
      if (r->aborted.load()) { to(8); return false; }
      if (!r->hasDescription || r->fileData.empty()) { to(12); return false; }
      JobManager* jobs = JobManager::Get();
      if (jobs == nullptr) { to(14); return false; }
      const int32_t token = jobs->CreateTaskToken();
      for (size_t i = 0; i < r->fileData.size(); ++i) {
        uint8_t* data = r->fileData[i];
        const int32_t size = static_cast<int32_t>(r->fileSize[i]);
        // Missing files and other kinds are skipped without failing the request; their pixels stay
        // null.
        if (data == nullptr || !Decodable(Image_Kind(data, size))) continue;
        Slot* slot = new Slot{r->id, static_cast<int32_t>(i)};
        bool queued = false;
        switch (Image_Kind(data, size)) {
          case ImageKind::Png: queued = PNG_LoadImageAsync(data, size, Decoded, slot, token, false); break;
          case ImageKind::Gif: queued = GIF_LoadImageAsync(data, size, Decoded, slot, token, false); break;
          case ImageKind::Jpeg: queued = JPEG_LoadImageAsync(data, size, Decoded, slot, token, false); break;
          default: queued = QOI_DecodeAsync(data, size, Decoded, slot, token, false); break;
        }
        // No callback will come for a decode that was not queued, so the slot is freed here.
        if (!queued) delete slot;
      }
      jobs->ReleaseTaskToken(token);
      to(5);
      if (jobs->AddJob(FinishDecodes, IdToUser(r->id), -1, &token, 1) == -1) to(14);
      return false;
    }
    case 6:
      if (r->cancelled.load()) { to(9); return false; }
      if (r->aborted.load()) { to(8); return false; }
      if (g_ImageRequestSprites.exists != nullptr && !g_ImageRequestSprites.exists(r->sprite)) { to(12); return false; }
      to(g_ImageRequestSprites.createFrames != nullptr && g_ImageRequestSprites.createFrames(r->sprite, r) ? 7 : 15);
      return false;
    case 7:
      PostEvent(r, 0);
      // Keeps Destroy from freeing pixels that createFrames has taken.
      r->transferred = 1;
      to(11);
      return true;
    case 8:
      PostEvent(r, -2);
      to(11);
      return true;
    case 9:
      to(11);
      return true;
    case 10:
      to(11);
      return false;
    case 12: case 13: case 14: case 15: {
      static const int32_t kStatus[] = {-3, -4, -5, -6};
      // States 12 to 15 index the table from 0: state 13 gives entry 1, status -4.
      PostEvent(r, kStatus[r->state.load() - 12]);
      to(10);
      return false;
    }
    default:  // 1, 3, 5: a job moves it on; 11: finished
      return false;
  }
}

void ImageRequest_UpdateAll() {
  Lock lock;
  for (auto it = g_Requests.begin(); it != g_Requests.end();) {
    ImageLoadRequest* r = *it;
    ImageRequest_Process(r);
    if (r->state.load() == 11) {
      // Tests the state, not Process's result, because failed requests reach 11 through state 10,
      // which returns false.
      it = g_Requests.erase(it);
      ImageLoadRequest_Destroy(r);
    } else {
      ++it;
    }
  }
}

void ImageRequest_FreeAll() {
  Lock lock;
  for (ImageLoadRequest* r : g_Requests) ImageLoadRequest_Destroy(r);
  g_Requests.clear();
}
