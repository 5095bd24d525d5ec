// Run-time image load requests: a sprite added at run time from image files
// (sprite_add_ext and its kin) loads in the background like a page and ends with
// the asynchronous "image loaded" event (sub-type 60) carrying "filename", "id"
// (the sprite), "http_status" and "status" (0 success, -2 aborted, -3 nothing to
// load, -4 / -5 a waiting job could not be queued, -6 the frames could not be made).
// A request lives in the load manager's image list and is advanced once a frame by
// its pump; job threads find it by id under "TextureLoadMutex" and hand over file
// data and decoded pixels per image.
//
// The sprite code owns the description of a multi-image load and the making of
// frames; it plugs in through ImageRequestSprites.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct ImageLoadRequest {
  int32_t id = 0;
  int32_t sprite = -1;
  int32_t imageCount = 0;
  int32_t xOrigin = 0, yOrigin = 0;
  uint8_t prefetch = 0;
  std::string fileName;
  int32_t httpStatus = 200;
  // The image files to read (filled by the sprite code before state 2).
  std::vector<std::string> imageNames;
  bool hasDescription = false;
  // One slot an image, filled by the job threads.
  std::vector<uint8_t*> fileData;
  std::vector<uint32_t> fileSize;
  std::vector<uint8_t*> pixels;
  std::vector<int32_t> width, height;
  std::atomic<int32_t> pending{0};
  std::atomic<int32_t> state{0};
  std::atomic<uint8_t> cancelled{0};
  std::atomic<uint8_t> aborted{0};
  uint8_t transferred = 0;  // the sprite took the decoded data
};

struct ImageRequestSprites {
  bool (*exists)(int32_t sprite) = nullptr;
  // Makes the sprite's frames from the request's images; sets `transferred` when it
  // keeps the data.
  bool (*createFrames)(int32_t sprite, ImageLoadRequest* request) = nullptr;
};
extern ImageRequestSprites g_ImageRequestSprites;

// A new request (state 0, HTTP status 200) with the next id.
ImageLoadRequest* ImageLoadRequest_Init(const char* fileName, int32_t sprite, int32_t imageCount, int32_t xOrigin,
                                        int32_t yOrigin, bool prefetch);
void ImageLoadRequest_Destroy(ImageLoadRequest* request);

// Advances one state; true when the request ended in this call by success, abort or
// cancellation. The first call appends it to the manager's list.
bool ImageRequest_Process(ImageLoadRequest* request);
ImageLoadRequest* ImageRequest_Find(int32_t id);  // under the manager's mutex
void ImageRequest_CancelForSprite(int32_t sprite);
// Moves a request waiting in state 1 on (the sprite code's description parse).
void ImageRequest_SetState(ImageLoadRequest* request, int32_t state);
size_t ImageRequest_Count();
// The pump's part (TextureLoadManager::Update): one step each, removal at 11.
void ImageRequest_UpdateAll();
void ImageRequest_FreeAll();
