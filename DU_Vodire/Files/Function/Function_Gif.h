// Animated GIF writing: gif_open starts an animation, frames are added from
// RGBA pixels (gif_add_surface: a surface's read-back) reduced to 256 colours by a fixed palette
// or by the neural-net colour quantiser, and gif_save / gif_save_buffer encode
// the animation with giflib into an engine buffer.
#pragma once

#include <cstddef>
#include <cstdint>

struct CoreLibEntry;

// The fixed palette entry nearest to a colour.
int32_t Gif_NearestFixedIndex(uint8_t red, uint8_t green, uint8_t blue);
// The colour of a fixed palette entry.
void Gif_FixedColour(int32_t index, uint8_t* red, uint8_t* green, uint8_t* blue);

// A new animation of the size; its index, or -1.
int32_t Gif_Open(int32_t width, int32_t height);
bool Gif_IsOpen(int32_t gif);
void Gif_SetBackground(int32_t gif, uint32_t colour);  // red in the low byte
// Appends a frame taken from RGBA pixels (4 bytes each) of a source of the given
// size, read at (x + xOffset, y + yOffset); delay in hundredths of a second.
// False for a bad index. Quantising needs at least 503 pixels ("Gif too small").
bool Gif_AddFrame(int32_t gif, const uint8_t* rgba, int32_t sourceWidth, int32_t sourceHeight, int32_t delay,
                  int32_t xOffset, int32_t yOffset, bool quantise);
// Encodes the animation into its buffer and frees the slot; the buffer's index,
// or -1 for a bad index.
int32_t Gif_Finish(int32_t gif);
// Frees every open animation (game end).
void Gif_FreeAll();

// The quantiser: learns 256 colours from pixels (red in the low byte, then green,
// then blue) and answers palette positions.
class GifQuantiser {
 public:
  GifQuantiser(const uint32_t* pixels, int32_t count, int32_t sampleFactor = 30);
  // The step along the pixels used while learning.
  int32_t Step() const { return m_step; }
  // The palette in its sorted order: red, green, blue of 256 entries.
  void Palette(uint8_t* rgb) const;
  // The palette position for a colour.
  int32_t Lookup(int32_t blue, int32_t green, int32_t red) const;

 private:
  void Learn();
  int32_t Contest(double b, double g, double r);
  int32_t Reserved(double b, double g, double r) const;
  void AlterSingle(double alpha, int32_t i, double b, double g, double r);
  void AlterNeighbours(double alpha, int32_t rad, int32_t i, double b, double g, double r);
  void BuildIndex();

  const uint32_t* m_pixels;
  int32_t m_count;
  int32_t m_sampleFactor;
  int32_t m_step = 499;
  double m_network[256][3];  // blue, green, red
  double m_freq[256];
  double m_bias[256];
  int32_t m_map[256][4];  // blue, green, red, neuron
  int32_t m_index[256];
};

// gif_open, gif_add_surface (frames read back from surfaces), gif_save, gif_save_buffer.
extern const CoreLibEntry g_GifEntries[];
extern const size_t g_GifEntryCount;
