// Image decoding and the PNG writer: image files held in memory become blocks of
// 32-bit pixels (red, green, blue, alpha bytes, top row first, rows without gaps,
// from the memory manager; the caller frees them with Image_FreePixels), and
// 32-bit pixels are written out as PNG files.
//
// The first four bytes choose the format (Image_Kind): "RAW " raw pixels, PNG,
// "fioq" (the runner's own run/delta format) and "2zoq" (the same wrapped in
// bzip2), GIF, JPEG, and DDS files of compressed blocks (header only; the blocks
// go to the device as they are).
//
// Each format has a decoder, a launcher that decodes on a job-manager worker and
// reports through a callback (pixels or null, width, height, user value; -1, -1 on
// failure), and a size probe. Every decoder is fed outside data: it never reads
// past the data it is given, refuses images above kImageMaxSide pixels a side or
// kImageMaxPixels pixels ("Image too large: %d x %d\n" on the runner console), and
// frees what it made when it fails.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kImageMaxSide = 16384;
constexpr int64_t kImageMaxPixels = int64_t{8192} * 8192;

enum class ImageKind { Unknown, Raw, Png, Qoi, Qoi2, Gif, Jpeg, Dds };
// The kind named by the leading bytes.
ImageKind Image_Kind(const void* data, int64_t size);
// True when width x height may be decoded (both above 0, within the limits); logs
// the refusal otherwise.
bool Image_SizeAllowed(int64_t width, int64_t height);

// The global texture scale (1, 2, 4...): scalable images are halved while it asks.
void Image_SetTextureScale(int32_t scale);
int32_t Image_GetTextureScale();

using ImageCallback = void (*)(uint8_t* pixels, int32_t width, int32_t height, void* user);

// --- PNG -----------------------------------------------------------------------

// Decodes into the one shared read context (main thread, one image at a time):
// while the context exists it returns that image without reading the new data;
// PNG_FreeContext releases it. With applyScale the image is halved as the global
// texture scale asks. Null (width and height -1) on failure.
uint8_t* PNG_LoadImage(const void* data, int32_t size, int32_t* width, int32_t* height, bool applyScale);
void PNG_FreeContext();
bool PNG_GetSize(const void* data, int32_t size, int32_t* width, int32_t* height);
// A decode with a private context; the pixels belong to the caller.
uint8_t* PNG_Decode(const void* data, int32_t size, int32_t* width, int32_t* height, bool applyScale);
bool PNG_LoadImageAsync(const void* data, int32_t size, ImageCallback callback, void* user, int32_t token,
                        bool applyScale);

// --- the runner's own format ---------------------------------------------------

uint8_t* QOI_Decode(const void* data, int32_t size, int32_t* width, int32_t* height);
bool QOI_GetSize(const void* data, int32_t size, int32_t* width, int32_t* height);
bool QOI_DecodeAsync(const void* data, int32_t size, ImageCallback callback, void* user, int32_t token, bool flag);

// --- GIF -----------------------------------------------------------------------

// The first image; with bleed every transparent pixel takes the average colour of
// its opaque neighbours.
uint8_t* ReadGIF(const void* data, int32_t size, int32_t* width, int32_t* height, bool bleed);
bool GIF_GetSize(const void* data, int32_t size, int32_t* width, int32_t* height);
bool GIF_LoadImageAsync(const void* data, int32_t size, ImageCallback callback, void* user, int32_t token, bool flag);

// --- JPEG ----------------------------------------------------------------------

// The library's fatal errors end the decode with "ReadJPEG :: <message>\n" on the
// runner console and a null result, on any thread.
uint8_t* ReadJPEG(const void* data, int32_t size, int32_t* width, int32_t* height);
bool JPEG_GetSize(const void* data, int32_t size, int32_t* width, int32_t* height);
bool JPEG_LoadImageAsync(const void* data, int32_t size, ImageCallback callback, void* user, int32_t token, bool flag);

// --- DDS -----------------------------------------------------------------------

// The header of a DDS of compressed blocks: BC3 ("DXT5", texture format 5), BC7
// ("DX10" with format 98, texture format 16), the private form 0xFFFFFFFF (format 17
// with two extra words), other "DX10" formats (accepted, format unchanged). The
// block data must lie inside the file. Every other file is refused.
bool DDS_GetInfo(const void* file, int32_t size, int32_t* width, int32_t* height, int32_t* mipCount,
                 int32_t* textureFormat, uint32_t* extra1, uint32_t* extra2);
// Where the block data starts (128, or 148 after the "DX10" extension).
int32_t DDS_DataOffset(const void* file, int32_t size);

// --- shared ----------------------------------------------------------------------

void Image_FreePixels(void* pixels);
// Box-filter halving in 16.16 fixed point; source and destination may be the same.
void Image_Downsample(int32_t newWidth, int32_t newHeight, uint8_t* destination, int32_t oldWidth,
                      int32_t oldHeight, const uint8_t* source);
// Halves in place while the global texture scale asks (and both sides are 2 or more).
void Image_ApplyTextureScale(uint8_t* pixels, int32_t* width, int32_t* height);

// Writes width x height pixels as an RGBA PNG into the save area; false when the file
// cannot be made or written.
bool write_png_file(const char* path, const uint8_t* pixels, int32_t width, int32_t height);
// The same into memory (the packer's and the tests' form); false on failure.
bool PNG_Encode(const uint8_t* pixels, int32_t width, int32_t height, void (*sink)(void* user, const void*, size_t),
                void* user);

// Plugs the decoders into device texture creation (image sizes, decoding with the
// texture scale, DDS headers and their block data). Called once at start-up.
void Image_InstallDecoders();
// Decodes any image kind that has a decoder (PNG, the run/delta format, GIF with
// bleeding, JPEG); null for other data.
uint8_t* Image_Decode(const void* data, int32_t size, int32_t* width, int32_t* height, bool applyScale);
// The size from the header of any decodable kind; false otherwise.
bool Image_GetSize(const void* data, int32_t size, int32_t* width, int32_t* height);
