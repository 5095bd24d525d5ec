// PNG reading and writing over libpng, from and to memory.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "DU_Vodire/Files/File/BufferFile.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/Graphics_API/JPEG_Main.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Platform/MemoryManager.h"

namespace {

// Whatever a read acquires is kept here and not in locals, so it can still be released after
// libpng has jumped out of the middle of a call.
struct PngReadContext {
  bool error = false;
  const uint8_t* data = nullptr;
  int32_t size = 0;
  int32_t cursor = 0;
  int32_t width = -1;
  int32_t height = -1;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop endInfo = nullptr;
  uint8_t* pixels = nullptr;
  png_bytep* rows = nullptr;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  PngReadContext* c = static_cast<PngReadContext*>(png_get_io_ptr(png));
  // The cursor never passes size, so the difference is not negative. png_error does not return,
  // which keeps the copy below from running on a short file.
  if (count > static_cast<png_size_t>(c->size - c->cursor)) png_error(png, "read past the end of the data");
  std::memcpy(out, c->data + c->cursor, count);
  c->cursor += static_cast<int32_t>(count);
}

// The pointers are cleared so that a second call does nothing: after a failed read both ReadPNG
// and FreeContext come through here.
void DestroyStructs(PngReadContext* c) {
  if (c->png != nullptr) png_destroy_read_struct(&c->png, c->info ? &c->info : nullptr, c->endInfo ? &c->endInfo : nullptr);
  c->png = nullptr;
  c->info = c->endInfo = nullptr;
}

// Reads up to the updated info (rows of 8-bit RGBA); false on any libpng error or
// an image over the limits.
bool ReadPNGHeaderInto(PngReadContext* c) {
  if (c->data == nullptr || c->size < 8 || png_sig_cmp(c->data, 0, 8) != 0) {
    g_MainConsole->Output("Not a PNG\n");
    return false;
  }
  c->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (c->png == nullptr) return false;
  c->info = png_create_info_struct(c->png);
  c->endInfo = png_create_info_struct(c->png);
  if (c->info == nullptr || c->endInfo == nullptr) return false;
  // libpng errors from here on land at this point and become a false return. The structs stay in
  // the context for the caller to destroy.
  if (setjmp(png_jmpbuf(c->png))) return false;
  // Makes libpng itself reject a side over the limit while it reads the header; Image_SizeAllowed
  // below judges the two sides together.
  png_set_user_limits(c->png, kImageMaxSide, kImageMaxSide);
  // The signature was already checked straight from the data, so reading starts after its 8 bytes.
  // The cursor and png_set_sig_bytes must agree on that number.
  c->cursor = 8;
  png_set_read_fn(c->png, c, ReadFromMemory);
  png_set_sig_bytes(c->png, 8);
  png_read_info(c->png, c->info);
  const int depth = png_get_bit_depth(c->png, c->info);
  const int type = png_get_color_type(c->png, c->info);
  const bool hasTrns = png_get_valid(c->png, c->info, PNG_INFO_tRNS) != 0;
  if (depth == 16) png_set_strip_16(c->png);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(c->png);
  if ((type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) && depth < 8)
    png_set_expand_gray_1_2_4_to_8(c->png);
  // Alpha comes from exactly one place: the tRNS chunk, the file's own alpha channel, or the 0xFF
  // filler added below. A palette image without tRNS goes from index to RGB and then gets 255 as
  // its fourth byte.
  if (hasTrns) png_set_tRNS_to_alpha(c->png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(c->png);
  if (!hasTrns && (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_PALETTE))
    png_set_add_alpha(c->png, 0xFF, PNG_FILLER_AFTER);
  // Lets png_read_image run all the passes of an interlaced file; it must be asked for before the
  // info is updated.
  png_set_interlace_handling(c->png);
  png_uint_32 w = 0, h = 0;
  int d = 0, t = 0;
  png_get_IHDR(c->png, c->info, &w, &h, &d, &t, nullptr, nullptr, nullptr);
  // Refuses the image before any pixel memory is allocated for it.
  if (!Image_SizeAllowed(w, h)) return false;
  c->width = static_cast<int32_t>(w);
  c->height = static_cast<int32_t>(h);
  // Must follow all the transform calls: it makes png_get_rowbytes report the converted row. At
  // width 100 that has to be 400, the row size ReadPNGImageInto allocates.
  png_read_update_info(c->png, c->info);
  // Every transform above ends in four 8-bit samples a pixel.
  return png_get_rowbytes(c->png, c->info) == static_cast<png_size_t>(c->width) * 4;
}

bool ReadPNGImageInto(PngReadContext* c) {
  // A new return point is needed because the one set in ReadPNGHeaderInto died when that function
  // returned.
  if (setjmp(png_jmpbuf(c->png))) return false;
  const size_t rowBytes = static_cast<size_t>(c->width) * 4;
  if (c->pixels == nullptr)
    c->pixels = static_cast<uint8_t*>(MemoryManager::Alloc(rowBytes * c->height, __FILE__, __LINE__, true));
  // The row table is kept in the context too, so FreeContext releases it even when png_read_image
  // fails halfway.
  c->rows = static_cast<png_bytep*>(MemoryManager::Alloc(sizeof(png_bytep) * c->height, __FILE__, __LINE__, false));
  for (int32_t y = 0; y < c->height; ++y) c->rows[y] = c->pixels + rowBytes * y;
  png_read_image(c->png, c->rows);
  return true;
}

// On failure the libpng structs go at once, while pixels and rows stay until FreeContext. On
// success the structs also stay alive for the caller to release. The message is printed only when
// the signature matched, since "Not a PNG" has already been reported otherwise.
bool ReadPNG(PngReadContext* c) {
  const bool ok = ReadPNGHeaderInto(c) && ReadPNGImageInto(c);
  if (!ok) {
    c->error = true;
    DestroyStructs(c);
    if (c->data != nullptr && c->size >= 8 && png_sig_cmp(c->data, 0, 8) == 0)
      g_MainConsole->Output("ReadPNG :: a PNG error occured\n");
  }
  return ok;
}

// For contexts made with new only, as it deletes the context itself; PNG_GetSize keeps its own on
// the stack and calls DestroyStructs instead.
void FreeContext(PngReadContext* c) {
  DestroyStructs(c);
  if (c->pixels != nullptr) MemoryManager::Free(c->pixels);
  if (c->rows != nullptr) MemoryManager::Free(c->rows);
  delete c;
}

// The one image held between PNG_LoadImage and PNG_FreeContext; null when none is held.
PngReadContext* g_SharedContext = nullptr;

}  // namespace

uint8_t* PNG_Decode(const void* data, int32_t size, int32_t* width, int32_t* height, bool applyScale) {
  *width = *height = -1;
  PngReadContext* c = new PngReadContext();
  c->data = static_cast<const uint8_t*>(data);
  c->size = size;
  if (!ReadPNG(c)) {
    FreeContext(c);
    return nullptr;
  }
  uint8_t* pixels = c->pixels;
  // Detaches the pixels so that FreeContext leaves them alone. They now belong to the caller, who
  // releases them with MemoryManager::Free.
  c->pixels = nullptr;
  int32_t w = c->width, h = c->height;
  FreeContext(c);
  if (applyScale) Image_ApplyTextureScale(pixels, &w, &h);
  *width = w;
  *height = h;
  return pixels;
}

// While an image is held, a call returns it again and ignores data, size and applyScale;
// PNG_FreeContext must come before another file can be loaded. The pixels stay owned by the
// context, so the caller must not free them.
uint8_t* PNG_LoadImage(const void* data, int32_t size, int32_t* width, int32_t* height, bool applyScale) {
  if (g_SharedContext != nullptr) {
    *width = g_SharedContext->width;
    *height = g_SharedContext->height;
    return g_SharedContext->pixels;
  }
  g_SharedContext = new PngReadContext();
  g_SharedContext->data = static_cast<const uint8_t*>(data);
  g_SharedContext->size = size;
  if (!ReadPNG(g_SharedContext)) {
    // Drops the failed context, so that the next call reads its data instead of returning this
    // one's null pixels.
    PNG_FreeContext();
    *width = *height = -1;
    return nullptr;
  }
  // The scaled size is stored back in the context, so repeated calls report the size that matches
  // the pixels.
  if (applyScale) Image_ApplyTextureScale(g_SharedContext->pixels, &g_SharedContext->width, &g_SharedContext->height);
  *width = g_SharedContext->width;
  *height = g_SharedContext->height;
  return g_SharedContext->pixels;
}

// Ends the life of the pointer PNG_LoadImage returned. Does nothing when no image is held.
void PNG_FreeContext() {
  if (g_SharedContext == nullptr) return;
  FreeContext(g_SharedContext);
  g_SharedContext = nullptr;
}

// Stops after the header, so no pixels are allocated or decoded. The size is the file's own,
// without the texture scale that the two loaders can apply.
bool PNG_GetSize(const void* data, int32_t size, int32_t* width, int32_t* height) {
  *width = *height = -1;
  PngReadContext c;
  c.data = static_cast<const uint8_t*>(data);
  c.size = size;
  const bool ok = ReadPNGHeaderInto(&c);
  if (ok) {
    *width = c.width;
    *height = c.height;
  }
  DestroyStructs(&c);
  return ok;
}

// ---------------------------------------------------------------- writing

namespace {

struct PngWriteTarget {
  void (*sink)(void* user, const void*, size_t);
  void* user;
};

// The sink returns nothing, so libpng cannot learn of a failed write through it.
void WriteToSink(png_structp png, png_bytep bytes, png_size_t count) {
  PngWriteTarget* t = static_cast<PngWriteTarget*>(png_get_io_ptr(png));
  t->sink(t->user, bytes, count);
}
// A real function is passed because libpng, given a null flush, may fall back to its stdio one,
// which would treat the target as a FILE.
void FlushNothing(png_structp) {}

// The stages of a write, each with its error return point and message.
bool WriteStages(png_structp png, png_infop info, PngWriteTarget* target, const uint8_t* pixels, int32_t width,
                 int32_t height, png_bytep* rows) {
  // Each setjmp replaces the return point before it, so an error prints the message of the stage
  // it happened in. Nothing is freed here: png, info and rows belong to PNG_Encode.
  if (setjmp(png_jmpbuf(png))) {
    g_MainConsole->Output("[write_png_file] Error during init_io\n");
    return false;
  }
  png_set_write_fn(png, target, WriteToSink, FlushNothing);
  if (setjmp(png_jmpbuf(png))) {
    g_MainConsole->Output("[write_png_file] Error during writing header\n");
    return false;
  }
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (setjmp(png_jmpbuf(png))) {
    g_MainConsole->Output("[write_png_file] Error during writing bytes");
    return false;
  }
  // The rows point into the caller's pixels, packed at width * 4 bytes: at width 100, row 3 starts
  // at byte 1200. The cast is only for libpng's non-const row type.
  for (int32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels) + static_cast<size_t>(width) * 4 * y;
  png_write_image(png, rows);
  if (setjmp(png_jmpbuf(png))) {
    g_MainConsole->Output("[write_png_file] Error during end of write");
    return false;
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool PNG_Encode(const uint8_t* pixels, int32_t width, int32_t height, void (*sink)(void* user, const void*, size_t),
                void* user) {
  if (pixels == nullptr || width < 1 || height < 1 || width > kImageMaxSide || height > kImageMaxSide) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    g_MainConsole->Output("[write_png_file] png_create_write_struct failed\n");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    g_MainConsole->Output("[write_png_file] png_create_info_struct failed\n");
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  PngWriteTarget target{sink, user};
  png_bytep* rows = static_cast<png_bytep*>(MemoryManager::Alloc(sizeof(png_bytep) * height, __FILE__, __LINE__, false));
  // The jumps land inside WriteStages, so png, info and rows keep their values here and are
  // released the same way on success and failure.
  const bool ok = WriteStages(png, info, &target, pixels, width, height, rows);
  MemoryManager::Free(rows);
  png_destroy_write_struct(&png, &info);
  return ok;
}

bool write_png_file(const char* path, const uint8_t* pixels, int32_t width, int32_t height) {
  char full[2048];
  if (path == nullptr || !LoadSave_GetSaveFileName(full, sizeof full, path) || full[0] == '\0') return false;
  File_CreateDirectoriesForPath(full);
  BufferFile* file = BufferFile_Open(path, "wb");
  if (file == nullptr) return false;
  const bool ok = PNG_Encode(
      pixels, width, height,
      [](void* user, const void* bytes, size_t n) {
        BufferFile_Write(bytes, 1, static_cast<int32_t>(n), static_cast<BufferFile*>(user));
      },
      file);
  // Closed before the results are combined, because a close placed after ok && would be skipped
  // when encoding failed.
  const bool written = BufferFile_Close(file);
  return ok && written;
}
