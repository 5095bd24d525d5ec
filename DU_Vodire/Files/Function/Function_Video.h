// The video built-ins: video_open, video_close, video_draw and the rest drive the
// one video player (Graphics_Video); video_draw hands its frames to scripts as a
// surface, through a staging buffer the player copies into.
#pragma once

#include <cstdint>

struct RValue;
struct CInstance;

#define VIDEO_BUILTIN(fn) void fn(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VIDEO_BUILTIN(F_VideoOpen);
VIDEO_BUILTIN(F_VideoClose);
VIDEO_BUILTIN(F_VideoDraw);
VIDEO_BUILTIN(F_VideoSetVolume);
VIDEO_BUILTIN(F_VideoPause);
VIDEO_BUILTIN(F_VideoResume);
VIDEO_BUILTIN(F_VideoEnableLoop);
VIDEO_BUILTIN(F_VideoSeekTo);
VIDEO_BUILTIN(F_VideoGetDuration);
VIDEO_BUILTIN(F_VideoGetPosition);
VIDEO_BUILTIN(F_VideoGetStatus);
VIDEO_BUILTIN(F_VideoGetFormat);
VIDEO_BUILTIN(F_VideoIsLooping);
VIDEO_BUILTIN(F_VideoGetVolume);
#undef VIDEO_BUILTIN

// The frame surface and staging buffer of video_draw (-1 when none), and their
// release (game end; tests).
int32_t Video_FrameSurface();
int32_t Video_FrameBuffer();
void Video_FreeFrameState();
