// Input recording and playback.
//
// Two independent ways: the raw frame file ("-record <file>", "-playback <file>"),
// one fixed 5146-byte record of the frame side per frame, without header; and the
// recorder of the recording built-ins, which writes selected device and keyboard
// values of every frame into a buffer saved compressed with the random
// generator's state, and plays such a file back. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int32_t IO_RAW_FRAME_SIZE = 5146;
constexpr int32_t IO_RECORDING_VERSION = 20817;

// Recording flags.
constexpr int32_t IO_RECORD_DEVICE0 = 1;
constexpr int32_t IO_RECORD_ALL_DEVICES = 2;
constexpr int32_t IO_RECORD_KEYBOARD = 4;

// ---- raw frame file ----
// The frame side as one raw record / a raw record over the frame side.
void IO_WriteRawFrame(uint8_t out[IO_RAW_FRAME_SIZE]);
void IO_ReadRawFrame(const uint8_t in[IO_RAW_FRAME_SIZE]);
// Opens the raw file the command line asked for (playback wins over recording).
void IO_OpenRawFile();
void IO_CloseRawFile();
bool IO_RawPlaybackActive();  // "-playback" was given (the live update is replaced)
bool IO_RawRecordActive();
// Reads one record over the frame side; false (and nothing changed) at the end
// of the file or when only part of a record is left.
bool IO_RawPlaybackFrame();
void IO_RawRecordFrame();

// ---- recorder ----
struct InputRecorder {
  char* text = nullptr;
  int32_t headerValue = 0;
  int32_t recordBuffer = -1;
  int32_t playBuffer = -1;
  int32_t frameCount = 0;
  int32_t frameCountOffset = 0;
  int32_t playDataSize = 0;
  int32_t flags = 0;
  int32_t frameIndex = 0;
  bool playing = false;
  bool recording = false;
};
extern InputRecorder g_InputRecorder;

void IO_StartRecording(int32_t flags);
void IO_RecordFrame();
void IO_SaveRecording(const char* name);
void IO_StartPlayback(const char* name);
// As IO_StartPlayback, from the bytes of a recording file.
void IO_StartPlaybackFromMemory(const uint8_t* data, int32_t size);
void IO_BeginPlayback();
void IO_PlaybackFrame();
// Frees the recorder's buffers and text and puts it back to idle.
void IO_ResetRecorder();
// Bytes of one recorded frame for the flags.
int32_t IO_RecordedFrameSize(int32_t flags);
