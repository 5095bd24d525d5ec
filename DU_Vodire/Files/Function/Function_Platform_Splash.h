// The splash image shown while the game starts: "splash.png" among the game's
// files, read and decoded once. A file that is missing or does not decode shows
// nothing (a damaged file is refused with one console line, never half-drawn).
#pragma once

#include <cstdint>
#include <vector>

struct SplashImage {
  bool loaded = false;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top row first
};

// The part of the window the image covers (letterboxed to keep its shape).
struct SplashRect {
  float left, top, right, bottom;
};

// True when the game has a "splash.png" and the splash mode does not ask for the
// platform's own image (1 or 4), which this system does not have.
bool Splash_Show(int32_t splashMode);
// Decodes the bytes of a splash file; false (and an empty image) when they are
// not an image.
bool Splash_Decode(const uint8_t* bytes, uint32_t size, SplashImage* out);
// Reads and decodes "splash.png" once; the image stays until Splash_Free.
const SplashImage* Splash_Load();
void Splash_Free();
SplashRect Splash_Letterbox(float windowWidth, float windowHeight, float imageWidth, float imageHeight);

// Draws the splash for start-up frame `frame` (0 to 4) into the frame the caller
// started: cleared to opaque black, the image letterboxed over the window with
// linear filtering. Every call after the first sleeps 500 ms first, so the five
// frames last about two seconds. A negative frame frees the image and its
// texture. Splash modes 1 and 4 ask for the platform's own image, which this
// system does not have: nothing is drawn for them.
void Splash_Draw(int32_t frame, int32_t splashMode);
// The calls of Splash_Draw so far (the count restarts when the splash is freed).
int32_t Splash_DrawCount();
// Replaces the 500 ms sleep between frames (tests); null restores it.
void Splash_SetSleep(void (*sleep)(int32_t milliseconds));
