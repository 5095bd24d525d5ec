// Frames as a player sees them, for the drawing benchmarks: a window of our own
// on the current SDL video driver that the runner presents into, and the sustained
// frame time of a run of frames that follow each other without waiting for the
// GPU (one finish ends the run, so the rasteriser's last frame is counted too).
#pragma once

#include <SDL.h>
#include <time.h>

#include <chrono>

#include "drivers/gpu/gpu.h"

namespace bench_common {

// A window the renderer can present into (hidden by the offscreen driver), or null.
inline SDL_Window* OpenPresentWindow(int32_t width, int32_t height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  gpu::PrepareWindowAttributes();
  return SDL_CreateWindow("benchmark", 0, 0, width, height, gpu::WindowFlags());
}

// CPU time of the calling thread in milliseconds.
inline double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Runs `frames` frames back to back, then `finish` once; the wall time per frame
// in seconds, and the calling thread's CPU milliseconds per frame in *threadMs.
template <class Frame, class Finish>
double SustainedFrameSeconds(int32_t frames, Frame&& frame, Finish&& finish, double* threadMs) {
  const double cpu = ThreadCpuMs();
  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < frames; ++f) frame();
  finish();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (threadMs != nullptr) *threadMs = (ThreadCpuMs() - cpu) / frames;
  return took.count() / frames;
}

}  // namespace bench_common
