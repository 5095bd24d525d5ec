// The one video player: a media reader (drivers/video) opened on a file, whose
// frames are read when the game draws the video and whose sound goes to the audio
// layer through a play queue fed from a ring of 16 engine buffers of 4096 bytes.
// Start and end reach scripts as asynchronous events of sub-type 70 with a map
// {"type": "video_start"} or {"type": "video_end"}.
//
// The player is one record, made on the first open and kept after the video ends
// (state 9) for the next open; a failed open frees it. The video clock ("target")
// moves by one game frame in Video_Update; Video_ReadFrame reads samples until a
// video sample ends past it, so a slow game skips frames instead of falling behind.
//
// Main thread only (built-ins, the frame loop, video_draw); the state is written
// with atomic exchanges. Failures are lines on the runner console, never script
// errors.
#pragma once

#include <cstddef>
#include <cstdint>

// Player states.
constexpr uint32_t kVideoNone = 0;
constexpr uint32_t kVideoOpening = 1;
constexpr uint32_t kVideoPlaying = 2;
constexpr uint32_t kVideoPaused = 5;
constexpr uint32_t kVideoEnding = 8;  // close asked for, or the end reached
constexpr uint32_t kVideoClosed = 9;

// The sound ring: buffers and the bytes each holds.
constexpr int32_t kVideoAudioBuffers = 16;
constexpr int32_t kVideoAudioBlock = 4096;

void Video_Open(const char* path);
void Video_Close();
void Video_Pause();
void Video_Resume();
void Video_SetLoop(double loop);
double Video_IsLooping();
void Video_Seek(double milliseconds);
void Video_SetVolume(double volume);
double Video_GetVolume();
double Video_GetDuration();   // milliseconds
double Video_GetPosition();   // milliseconds
double Video_GetStatus();     // 1 opening, 2 playing, 3 paused, else 0
double Video_GetFormat();     // always 0
double Video_GetWidth();
double Video_GetHeight();
double Video_GetDrawStatus();  // -1 without a player or once closed, else 0
// Copies the frame due now into width x height RGBA pixels, in a destination of
// `room` bytes: 0 when it does not fit the decoded frame or the room (or there is
// no player), 1 for a new frame, 2 for none. Nothing is written past the pixels.
// A frame a multiple of 16 pixels wide is converted straight into a destination
// with kVideoFrameSlack bytes of room past them; other frames and destinations
// go through a copy.
constexpr size_t kVideoFrameSlack = 256;
int32_t Video_ReadFrame(uint8_t* destination, size_t room, int32_t width, int32_t height);
// Once a frame from the frame loop: the volume, the video clock, and the end of a
// video that is ending: at once after a close; after the end of the media, once
// the sound already read has played (at most 5 seconds later).
void Video_Update();
// Game end: the video and its sound torn down without an event and the record freed.
void Video_Shutdown();

// Picture decoder threads of the videos opened from now on: 0 (the start value)
// lets the codec choose, 1 decodes on the calling thread.
void Video_SetDecoderThreads(int32_t threads);

// For tests and the built-ins: whether a record exists, its state (kVideoNone
// without one), and the sound ring's queue and sound instance (-1 when none).
bool Video_Exists();
uint32_t Video_State();
int32_t Video_AudioQueue();
int32_t Video_AudioInstance();
// Sound bytes waiting for a free buffer of the ring.
int32_t Video_AudioPendingBytes();
