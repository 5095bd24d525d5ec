// The image decoders' shared glue: format detection, the size limits, the global
// texture scale and halving, the asynchronous launchers, and JPEG over libjpeg.
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"

#include <atomic>
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <cstring>

#include "DU_Vodire/Files/File/JobManager.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// Atomic because it may be read and set on different threads. Relaxed order is enough, since the
// number stands alone and publishes no other data.
std::atomic<int32_t> g_TextureScale{1};

}  // namespace

// Fewer than four bytes, or null, gives Unknown, so the fixed four-byte compares stay inside the
// data. JPEG is told by three bytes only, because the fourth varies between files.
ImageKind Image_Kind(const void* data, int64_t size) {
  const uint8_t* d = static_cast<const uint8_t*>(data);
  if (d == nullptr || size < 4) return ImageKind::Unknown;
  if (std::memcmp(d, "RAW ", 4) == 0) return ImageKind::Raw;
  if (std::memcmp(d, "\x89PNG", 4) == 0) return ImageKind::Png;
  if (std::memcmp(d, "fioq", 4) == 0) return ImageKind::Qoi;
  if (std::memcmp(d, "2zoq", 4) == 0) return ImageKind::Qoi2;
  if (std::memcmp(d, "GIF8", 4) == 0) return ImageKind::Gif;
  if (d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return ImageKind::Jpeg;
  if (std::memcmp(d, "DDS ", 4) == 0) return ImageKind::Dds;
  return ImageKind::Unknown;
}

// The sides are tested before the product, so the multiplication cannot overflow for huge
// arguments. Both limits matter: 16384 x 4096 is exactly 67108864 pixels and passes, while 16384 x
// 16384 passes the side test but fails on pixels. Sizes of zero or below are refused without a
// console line.
bool Image_SizeAllowed(int64_t width, int64_t height) {
  if (width > 0 && height > 0 && width <= kImageMaxSide && height <= kImageMaxSide && width * height <= kImageMaxPixels)
    return true;
  if (width > 0 && height > 0)
    g_MainConsole->Output("Image too large: %lld x %lld\n", static_cast<long long>(width), static_cast<long long>(height));
  return false;
}

// Zero and negative scales are stored as 1, which means no halving.
void Image_SetTextureScale(int32_t scale) { g_TextureScale.store(scale > 0 ? scale : 1, std::memory_order_relaxed); }
int32_t Image_GetTextureScale() { return g_TextureScale.load(std::memory_order_relaxed); }

void Image_FreePixels(void* pixels) {
  if (pixels != nullptr) MemoryManager::Free(pixels);
}

// Each new pixel is the mean of a 2 x 2 block whose top-left corner comes from stepping through
// the source in 16.16 fixed point. Going from 5 columns to 2, the step is 163840 (2.5), so the
// blocks start at columns 0 and 2, and column 4 is not read. Working in place holds only while
// neither side grows: pixels are written in raster order, and a later pixel then never reads from
// a position already overwritten.
void Image_Downsample(int32_t newWidth, int32_t newHeight, uint8_t* destination, int32_t oldWidth, int32_t oldHeight,
                      const uint8_t* source) {
  if (newWidth < 1 || newHeight < 1 || oldWidth < 1 || oldHeight < 1) return;
  const int64_t stepX = int64_t{oldWidth} * 65536 / newWidth;
  const int64_t stepY = int64_t{oldHeight} * 65536 / newHeight;
  for (int32_t y = 0; y < newHeight; ++y) {
    const int64_t sy = (y * stepY) >> 16;
    // On the last row or column the neighbour is the pixel itself, so a source one pixel high or
    // wide is not read past its end.
    const int64_t sy1 = sy + 1 < oldHeight ? sy + 1 : sy;
    for (int32_t x = 0; x < newWidth; ++x) {
      const int64_t sx = (x * stepX) >> 16;
      const int64_t sx1 = sx + 1 < oldWidth ? sx + 1 : sx;
      const uint8_t* a = source + (sy * oldWidth + sx) * 4;
      const uint8_t* b = source + (sy * oldWidth + sx1) * 4;
      const uint8_t* c = source + (sy1 * oldWidth + sx) * 4;
      const uint8_t* d = source + (sy1 * oldWidth + sx1) * 4;
      uint8_t px[4];
      // The sum is taken as int and the division truncates: 10, 11, 11, 11 add up to 43 and give
      // 10.
      for (int ch = 0; ch < 4; ++ch) px[ch] = static_cast<uint8_t>((a[ch] + b[ch] + c[ch] + d[ch]) / 4);
      std::memcpy(destination + (int64_t{y} * newWidth + x) * 4, px, 4);
    }
  }
}

void Image_ApplyTextureScale(uint8_t* pixels, int32_t* width, int32_t* height) {
  if (pixels == nullptr) return;
  // The factor is halved by integer division, so 4 halves the image twice and 3 only once. The
  // block is not reallocated: the smaller image sits at its front, and the pointer to free stays
  // the same.
  for (int32_t factor = Image_GetTextureScale(); factor > 1; factor /= 2) {
    if (*width < 2 || *height < 2) break;
    const int32_t w = *width / 2, h = *height / 2;
    Image_Downsample(w, h, pixels, *width, *height, pixels);
    *width = w;
    *height = h;
  }
}

// ---------------------------------------------------------------- JPEG

namespace {

// The manager must stay the first member: JpegFatal casts the library's error pointer back to this
// struct to reach the jump buffer and the message.
struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The text is formatted into the job first, then
// control jumps to the setjmp in JpegRun, which returns false.
void JpegFatal(j_common_ptr info) {
  JpegError* e = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, e->message);
  longjmp(e->back, 1);
}

// Warnings and trace text go to stderr and do not stop the decode.
void JpegOutput(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  std::fprintf(stderr, "%s\n", text);
}

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void SourceNothing(j_decompress_ptr) {}
// Cut data ends in an end-of-image marker, so that the library finishes (with a
// warning) instead of asking for more forever.
boolean SourceRefill(j_decompress_ptr info) {
  info->src->next_input_byte = kEndOfImage;
  info->src->bytes_in_buffer = 2;
  return TRUE;
}
// A skip may run beyond the data. With 3 bytes left and a skip of 10, the count falls to 7, then
// 5, 3 and 1 over four refills, and the last byte is taken from the current marker.
void SourceSkip(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = info->src;
  while (count > static_cast<long>(src->bytes_in_buffer)) {
    count -= static_cast<long>(src->bytes_in_buffer);
    SourceRefill(info);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

// Needs a created decompressor, as the source comes from its memory pool. The permanent pool lasts
// until jpeg_destroy_decompress, so it survives the reset after a tables-only stream. The bytes
// are not copied and must outlive the decode.
void MemorySource(j_decompress_ptr info, const uint8_t* data, int32_t size) {
  jpeg_source_mgr* src = static_cast<jpeg_source_mgr*>(
      (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
  src->init_source = SourceNothing;
  src->fill_input_buffer = SourceRefill;
  src->skip_input_data = SourceSkip;
  src->resync_to_restart = jpeg_resync_to_restart;
  src->term_source = SourceNothing;
  src->next_input_byte = data;
  src->bytes_in_buffer = static_cast<size_t>(size);
  info->src = src;
}

// Reads the header (and with `pixels` the image). The row buffer and the pixel block
// live in `out` so that an error jump can free them.
struct JpegJob {
  jpeg_decompress_struct info;
  JpegError error;
  uint8_t* row = nullptr;
  uint8_t* pixels = nullptr;
  int32_t width = -1, height = -1;
};

// Cleans up nothing itself: on every return, true or false, the caller destroys the decompressor
// and frees the row and the pixels. State that must survive a jump is kept in the job, since
// locals changed after setjmp have no dependable value after longjmp.
bool JpegRun(JpegJob* j, const uint8_t* data, int32_t size, bool decode) {
  j->info.err = jpeg_std_error(&j->error.manager);
  j->error.manager.error_exit = JpegFatal;
  j->error.manager.output_message = JpegOutput;
  // Set before jpeg_create_decompress, because that call can already raise a fatal error.
  if (setjmp(j->error.back)) return false;
  jpeg_create_decompress(&j->info);
  MemorySource(&j->info, data, size);
  int rc;
  // A stream holding only tables is passed over to reach the image behind it. The loop cannot spin
  // on exhausted data: the refill then supplies an end marker where a start marker is expected,
  // which is a fatal error.
  do {
    rc = jpeg_read_header(&j->info, FALSE);
  } while (rc == JPEG_HEADER_TABLES_ONLY);
  if (rc != JPEG_HEADER_OK) {
    std::snprintf(j->error.message, sizeof j->error.message, "no image in the data");
    return false;
  }
  if (!Image_SizeAllowed(j->info.image_width, j->info.image_height)) {
    std::snprintf(j->error.message, sizeof j->error.message, "image too large");
    return false;
  }
  j->width = static_cast<int32_t>(j->info.image_width);
  j->height = static_cast<int32_t>(j->info.image_height);
  if (!decode) return true;
  jpeg_start_decompress(&j->info);
  const int32_t w = static_cast<int32_t>(j->info.output_width), h = static_cast<int32_t>(j->info.output_height);
  const int comps = j->info.output_components;
  if (!Image_SizeAllowed(w, h)) return false;
  j->row = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(w) * comps, __FILE__, __LINE__, false));
  j->pixels = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(w) * h * 4, __FILE__, __LINE__, true));
  while (j->info.output_scanline < j->info.output_height) {
    // Taken before the read, which advances output_scanline.
    const int32_t y = static_cast<int32_t>(j->info.output_scanline);
    JSAMPROW rows[1] = {j->row};
    if (jpeg_read_scanlines(&j->info, rows, 1) != 1) break;
    uint8_t* dst = j->pixels + static_cast<int64_t>(y) * w * 4;
    for (int32_t x = 0; x < w; ++x, dst += 4) {
      const uint8_t* s = j->row + static_cast<int64_t>(x) * comps;
      // Grey is copied to the three colours, and one- and three-component rows get an opaque alpha
      // of 255.
      if (comps == 1) {
        dst[0] = dst[1] = dst[2] = s[0];
        dst[3] = 255;
      } else if (comps == 3) {
        dst[0] = s[0], dst[1] = s[1], dst[2] = s[2], dst[3] = 255;
      } else if (comps == 4) {
        std::memcpy(dst, s, 4);
      }
    }
  }
  // If the loop stopped before the last row, the library treats this call as a fatal error, so a
  // short image ends as a failure.
  jpeg_finish_decompress(&j->info);
  j->width = w;
  j->height = h;
  return true;
}

}  // namespace

uint8_t* ReadJPEG(const void* data, int32_t size, int32_t* width, int32_t* height) {
  *width = *height = -1;
  if (data == nullptr || size < 3) return nullptr;
  // The parentheses zero the whole job, so the cleanup below sees null pointers for whatever was
  // not reached.
  JpegJob* j = new JpegJob();
  const bool ok = JpegRun(j, static_cast<const uint8_t*>(data), size, true);
  // Runs after success and failure alike, and before the job that holds the decompressor is
  // deleted.
  jpeg_destroy_decompress(&j->info);
  if (j->row != nullptr) MemoryManager::Free(j->row);
  uint8_t* pixels = j->pixels;
  if (!ok) {
    g_MainConsole->Output("ReadJPEG :: %s\n", j->error.message);
    // An error in the middle of the image leaves a partly filled block, which is dropped here.
    if (pixels != nullptr) MemoryManager::Free(pixels);
    pixels = nullptr;
  } else {
    *width = j->width;
    *height = j->height;
  }
  delete j;
  return pixels;
}

// Stops after the header, so no row or pixel block exists to free. A failure leaves both sizes at
// -1.
bool JPEG_GetSize(const void* data, int32_t size, int32_t* width, int32_t* height) {
  *width = *height = -1;
  if (data == nullptr || size < 3) return false;
  JpegJob* j = new JpegJob();
  const bool ok = JpegRun(j, static_cast<const uint8_t*>(data), size, false);
  jpeg_destroy_decompress(&j->info);
  if (ok) {
    *width = j->width;
    *height = j->height;
  }
  delete j;
  return ok;
}

// ---------------------------------------------------------------- asynchronous decodes

namespace {

// Holds the caller's data pointer, not a copy, so the data must stay valid until the callback has
// run.
struct DecodeRequest {
  const void* data;
  int32_t size;
  bool flag;
  ImageCallback callback;
  void* user;
  ImageKind kind;
};

// Owns the request and deletes it after the callback. The pixels pass to the callback, which must
// release them with Image_FreePixels. The flag reaches only the PNG decoder; GIF always bleeds.
void DecodeJob(void* arg) {
  DecodeRequest* r = static_cast<DecodeRequest*>(arg);
  int32_t w = -1, h = -1;
  uint8_t* pixels = nullptr;
  switch (r->kind) {
    case ImageKind::Png: pixels = PNG_Decode(r->data, r->size, &w, &h, r->flag); break;
    // Serves both "fioq" and "2zoq" data, since QOI_Decode tells them apart by the leading word.
    case ImageKind::Qoi: pixels = QOI_Decode(r->data, r->size, &w, &h); break;
    case ImageKind::Gif: pixels = ReadGIF(r->data, r->size, &w, &h, true); break;
    case ImageKind::Jpeg: pixels = ReadJPEG(r->data, r->size, &w, &h); break;
    default: break;
  }
  if (pixels == nullptr) w = h = -1;
  r->callback(pixels, w, h, r->user);
  delete r;
}

// False means that no job was queued and the callback will not be called. True says only that the
// job was accepted; a decode failure arrives later as null pixels with sizes of -1.
bool Launch(ImageKind kind, const void* data, int32_t size, ImageCallback callback, void* user, int32_t token,
            bool flag) {
  if (data == nullptr || size <= 0 || callback == nullptr) return false;
  JobManager* jobs = JobManager::Get();
  if (jobs == nullptr) return false;
  DecodeRequest* r = new DecodeRequest{data, size, flag, callback, user, kind};
  // Once accepted, the request belongs to DecodeJob and may already be deleted, so it is touched
  // here only when the job was refused.
  if (jobs->AddJob(DecodeJob, r, token) == -1) {
    delete r;
    return false;
  }
  return true;
}

}  // namespace

bool PNG_LoadImageAsync(const void* data, int32_t size, ImageCallback callback, void* user, int32_t token,
                        bool applyScale) {
  return Launch(ImageKind::Png, data, size, callback, user, token, applyScale);
}
bool QOI_DecodeAsync(const void* data, int32_t size, ImageCallback callback, void* user, int32_t token, bool flag) {
  return Launch(ImageKind::Qoi, data, size, callback, user, token, flag);
}
bool GIF_LoadImageAsync(const void* data, int32_t size, ImageCallback callback, void* user, int32_t token, bool flag) {
  return Launch(ImageKind::Gif, data, size, callback, user, token, flag);
}
bool JPEG_LoadImageAsync(const void* data, int32_t size, ImageCallback callback, void* user, int32_t token, bool flag) {
  return Launch(ImageKind::Jpeg, data, size, callback, user, token, flag);
}
