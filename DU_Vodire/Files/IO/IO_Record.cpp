/*
 * Stores input frames and plays them back in two separate formats. The raw form is a fixed-size
 * image of the frame side, one per call, in a file named on the command line. The recorder
 * collects frames in a growing buffer behind a header with the random generator's state and
 * compresses it on saving; loading restores that state, IO_BeginPlayback raises the playing flag,
 * and IO_PlaybackFrame then takes one frame per call. Both playbacks write directly into
 * g_IOState.frame. Neither format names its fields, so each writer and its reader must keep the
 * same order.
 */
#include "DU_Vodire/Files/IO/IO_Record.h"

#include <cstring>
#include <string>

#include "DU_Vodire/Files/Buffer/Buffer.h"
#include "DU_Vodire/Files/Buffer/Buffer_Value.h"
#include "DU_Vodire/Files/Buffer/Buffer_Table.h"
#include "DU_Vodire/Files/File/LoadSave.h"
#include "DU_Vodire/Files/IO/IO_InputMain.h"
#include "DU_Vodire/Files/IO/IO_InputState.h"
#include "DU_Vodire/Files/Run/Random.h"
#include "DU_Vodire/Files/Runner/Console.h"
#include "DU_Vodire/Files/Support/DS_Manager.h"
#include "DU_Vodire/Platform/MemoryManager.h"
#include "DU_Vodire/Win32/CommandLine.h"

// A negative buffer index means there is no buffer; 0 is a valid index.
InputRecorder g_InputRecorder;

namespace {

FILE* s_rawFile = nullptr;
// These two follow the command line, not the file: they stay set when the file could not be
// opened, so the frame functions test s_rawFile themselves.
bool s_rawPlayback = false;
bool s_rawRecord = false;

void Log(const char* text) {
  if (g_MainConsole != nullptr) g_MainConsole->Output("%s", text);
}

// ---- raw records: little-endian fields in a fixed order ----
struct RawWriter {
  // Advances with each field and checks no bounds; the caller's array must hold the whole frame.
  uint8_t* p;
  void Bytes(const void* src, size_t n) {
    std::memcpy(p, src, n);
    p += n;
  }
  void I32(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    // Bytes are split by shifts, lowest first, so the layout does not depend on the machine:
    // 0x12345678 is written as 78 56 34 12.
    const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                          static_cast<uint8_t>(u >> 24)};
    Bytes(b, 4);
  }
};
struct RawReader {
  const uint8_t* p;
  void Bytes(void* dst, size_t n) {
    std::memcpy(dst, p, n);
    p += n;
  }
  int32_t I32() {
    // The top byte is made unsigned before the shift; as a plain int, a value of 0x80 or more
    // would reach the sign bit.
    const uint32_t u = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    p += 4;
    return static_cast<int32_t>(u);
  }
};

// ---- recorder values through the buffer ----
void Put(IBuffer* b, int32_t type, double v) {
  RValue r;
  RValue_FromReal(&r, v);
  b->Write(type, &r);
}
int32_t Get(IBuffer* b) {
  RValue r;
  RValue_FromReal(&r, 0.0);
  b->Read(eBuffer_S32, &r);
  // Anything that is not numeric reads as 0. Unsigned header words are read as signed too, and the
  // caller's cast brings them back: -1 becomes 0xFFFFFFFF.
  const int32_t v = RValue_IsNumericKind(RValue_Kind(r)) ? BufferValue_Int32(&r) : 0;
  RValue_Free(&r);
  return v;
}

int32_t DeviceCount(int32_t flags) {
  // All devices wins when both device flags are set. With neither, no device is recorded.
  if (flags & IO_RECORD_ALL_DEVICES) return IO_DEVICE_COUNT;
  if (flags & IO_RECORD_DEVICE0) return 1;
  return 0;
}

void EndPlayback() {
  InputRecorder& r = g_InputRecorder;
  if (g_MainConsole != nullptr)
    g_MainConsole->Output("Ending playback as we have reached the end of the buffer %d\n", r.playDataSize);
  // Only the flag drops; the buffer stays allocated until another recording replaces it or
  // IO_ResetRecorder frees it.
  r.playing = false;
  const DsMapTriple pairs[] = {{"type", 0.0, "ReplayPlaybackStopped"}};
  IO_PostAsyncMapEvent(DsMap_CreateFromPairs(1, pairs), 75);
}

}  // namespace

// ---------------------------------------------------------------- raw frames

void IO_WriteRawFrame(uint8_t out[IO_RAW_FRAME_SIZE]) {
  const IOFrameState& f = g_IOState.frame;
  RawWriter w{out};
  w.I32(f.lastChar);
  for (uint32_t c : f.text) w.I32(static_cast<int32_t>(c));
  w.I32(f.lastKey);
  w.I32(f.currentKey);
  // The order is held, released, pressed, which differs from the struct, so the struct cannot be
  // copied as one block. The fields add up to 5146 bytes; wheel amounts, mouse deltas and the key
  // map are not among them.
  w.Bytes(f.keyHeld, 256);
  w.Bytes(f.keyReleased, 256);
  w.Bytes(f.keyPressed, 256);
  for (int32_t v : f.mouseLastButton) w.I32(v);
  for (int32_t v : f.mouseButton) w.I32(v);
  // 50 is ten devices times five buttons, and 10 below is one flag per device. These literals have
  // to follow if the device or button count changes.
  w.Bytes(f.buttonHeld, 50);
  w.Bytes(f.buttonReleased, 50);
  w.Bytes(f.buttonPressed, 50);
  w.Bytes(f.wheelUp, 10);
  w.Bytes(f.wheelDown, 10);
  w.I32(f.cursorScreenX);
  w.I32(f.cursorScreenY);
  w.I32(f.mouseX);
  w.I32(f.mouseY);
}

void IO_ReadRawFrame(const uint8_t in[IO_RAW_FRAME_SIZE]) {
  IOFrameState& f = g_IOState.frame;
  RawReader r{in};
  f.lastChar = r.I32();
  for (uint32_t& c : f.text) c = static_cast<uint32_t>(r.I32());
  // The bytes come from a file and may hold no zero, so the last entry is forced to end the text.
  f.text[IO_TEXT_CAPACITY - 1] = 0;
  f.lastKey = r.I32();
  f.currentKey = r.I32();
  r.Bytes(f.keyHeld, 256);
  r.Bytes(f.keyReleased, 256);
  r.Bytes(f.keyPressed, 256);
  for (int32_t& v : f.mouseLastButton) v = r.I32();
  for (int32_t& v : f.mouseButton) v = r.I32();
  r.Bytes(f.buttonHeld, 50);
  r.Bytes(f.buttonReleased, 50);
  r.Bytes(f.buttonPressed, 50);
  r.Bytes(f.wheelUp, 10);
  r.Bytes(f.wheelDown, 10);
  f.cursorScreenX = r.I32();
  f.cursorScreenY = r.I32();
  f.mouseX = r.I32();
  f.mouseY = r.I32();
  // The frame holds the pointer of device 0 only; mouse_x and the device
  // queries read the device's own position, which the replay sets as a live
  // update would.
  f.deviceRawX[0] = f.mouseX;
  f.deviceRawY[0] = f.mouseY;
}

void IO_OpenRawFile() {
  // Closing first keeps a second call from leaking the open file, and it resets both flags.
  IO_CloseRawFile();
  s_rawPlayback = g_CommandLine.playbackInput;
  // Playback wins when the command line asks for both.
  s_rawRecord = g_CommandLine.recordInput && !s_rawPlayback;
  if ((!s_rawPlayback && !s_rawRecord) || !g_CommandLine.inputFile || g_CommandLine.inputFile->empty()) return;
  // Recording truncates a file that already exists.
  s_rawFile = LoadSave_fopen(g_CommandLine.inputFile->c_str(), s_rawPlayback ? "rb" : "w+b");
  // Buffering is switched off before the first read or write, as setvbuf requires.
  if (s_rawFile != nullptr) setvbuf(s_rawFile, nullptr, _IONBF, 0);
}

void IO_CloseRawFile() {
  if (s_rawFile != nullptr) std::fclose(s_rawFile);
  s_rawFile = nullptr;
  s_rawPlayback = s_rawRecord = false;
}

bool IO_RawPlaybackActive() { return s_rawPlayback; }
bool IO_RawRecordActive() { return s_rawRecord; }

bool IO_RawPlaybackFrame() {
  // feof turns true only after a read has met the end, so the first attempt past the last frame is
  // caught by the size check below.
  if (s_rawFile == nullptr || std::feof(s_rawFile)) return false;
  uint8_t frame[IO_RAW_FRAME_SIZE];
  // Reading into a local array first means a cut-off frame leaves the input state untouched.
  if (std::fread(frame, 1, sizeof frame, s_rawFile) != sizeof frame) return false;
  IO_ReadRawFrame(frame);
  // The frame holds the mouse's window position; the position the window and
  // room read is the mouse device's (device 0), as the live update sets it.
  g_IOState.frame.deviceRawX[0] = g_IOState.frame.mouseX;
  g_IOState.frame.deviceRawY[0] = g_IOState.frame.mouseY;
  return true;
}

void IO_RawRecordFrame() {
  if (s_rawFile == nullptr) return;
  uint8_t frame[IO_RAW_FRAME_SIZE];
  IO_WriteRawFrame(frame);
  std::fwrite(frame, 1, sizeof frame, s_rawFile);
  // Each frame is pushed out at once, so a run that ends abruptly still leaves its earlier frames
  // in the file.
  std::fflush(s_rawFile);
}

// ---------------------------------------------------------------- recorder

int32_t IO_RecordedFrameSize(int32_t flags) {
  // A device takes 21 values: 4 numbers, 5 buttons with 3 flags and 2 wheel flags. The keyboard
  // takes 773: 2 keys, 256 * 3 flags and 3 any-key flags. Each is 4 bytes, so device 0 with
  // keyboard gives 794 * 4 = 3176. It must change together with IO_RecordFrame and
  // IO_PlaybackFrame.
  return (DeviceCount(flags) * 21 + ((flags & IO_RECORD_KEYBOARD) ? 773 : 0)) * 4;
}

void IO_StartRecording(int32_t flags) {
  InputRecorder& r = g_InputRecorder;
  if (r.playing) return Log("Input already playing back, can't record\n");
  if (r.recording) return Log("Input already recording, can't record\n");
  // A buffer can outlast its recording, for instance when compressing failed in IO_SaveRecording.
  // It has to be saved or dropped with IO_ResetRecorder before a new start.
  if (r.recordBuffer >= 0) return Log("Record buffer already set, can't record\n");
  r.recordBuffer = Buffer_Create(1024, eBuffer_Grow, 1);
  IBuffer* b = Buffer_Get(r.recordBuffer);
  if (b == nullptr) {
    r.recordBuffer = -1;
    return;
  }
  r.recording = true;
  r.flags = flags;
  RandomState rs;
  // The generator's state goes into the header so that a replay draws the same random numbers from
  // here on.
  Random_GetState(&rs);
  Put(b, eBuffer_S32, IO_RECORDING_VERSION);
  Put(b, eBuffer_U32, rs.seed);
  Put(b, eBuffer_U32, rs.index);
  for (uint32_t w : rs.words) Put(b, eBuffer_U32, w);
  Put(b, eBuffer_S32, r.headerValue);
  // The number of frames is not known yet. Its position is kept and a 0 written, which
  // IO_SaveRecording replaces.
  r.frameCountOffset = b->m_Position;
  r.frameCount = 0;
  Put(b, eBuffer_S32, 0);
  Put(b, eBuffer_S32, flags);
  b->WriteString(r.text != nullptr ? r.text : "");
  r.frameIndex = 0;
}

void IO_RecordFrame() {
  InputRecorder& r = g_InputRecorder;
  if (!r.recording) return Log("Not recording, can't record frame\n");
  IBuffer* b = Buffer_Get(r.recordBuffer);
  if (b == nullptr) return Log("Unable to find RecordBuffer, can't record frame\n");
  ++r.frameCount;
  ++r.frameIndex;
  const IOFrameState& f = g_IOState.frame;
  for (int32_t d = 0; d < DeviceCount(r.flags); ++d) {
    // Field order and the four-byte width are shared with IO_PlaybackFrame. Flags are stored as
    // full 32-bit values of 0 or 1, which keeps the frame size a simple multiple of 4.
    Put(b, eBuffer_S32, f.deviceRawX[d]);
    Put(b, eBuffer_S32, f.deviceRawY[d]);
    Put(b, eBuffer_S32, f.mouseLastButton[d]);
    Put(b, eBuffer_S32, f.mouseButton[d]);
    for (int32_t i = d * IO_BUTTON_COUNT; i < (d + 1) * IO_BUTTON_COUNT; ++i) {
      Put(b, eBuffer_S32, f.buttonHeld[i] ? 1 : 0);
      Put(b, eBuffer_S32, f.buttonReleased[i] ? 1 : 0);
      Put(b, eBuffer_S32, f.buttonPressed[i] ? 1 : 0);
    }
    Put(b, eBuffer_S32, f.wheelUp[d] ? 1 : 0);
    Put(b, eBuffer_S32, f.wheelDown[d] ? 1 : 0);
  }
  if (r.flags & IO_RECORD_KEYBOARD) {
    Put(b, eBuffer_S32, f.lastKey);
    Put(b, eBuffer_S32, f.currentKey);
    for (int32_t k = 0; k < IO_KEY_COUNT; ++k) {
      Put(b, eBuffer_S32, f.keyHeld[k] ? 1 : 0);
      Put(b, eBuffer_S32, f.keyReleased[k] ? 1 : 0);
      Put(b, eBuffer_S32, f.keyPressed[k] ? 1 : 0);
    }
    Put(b, eBuffer_S32, f.anyKeyPressed ? 1 : 0);
    Put(b, eBuffer_S32, f.anyKeyReleased ? 1 : 0);
    Put(b, eBuffer_S32, f.anyKeyHeld ? 1 : 0);
  }
}

void IO_SaveRecording(const char* name) {
  InputRecorder& r = g_InputRecorder;
  // Recording ends even if a later step fails; the buffer is then kept.
  r.recording = false;
  IBuffer* b = Buffer_Get(r.recordBuffer);
  if (b == nullptr) return Log("Unable to find RecordBuffer, can't save recording\n");
  // Taken before the seek, since writing the frame count moves the position; it is also the length
  // to compress.
  const int32_t end = b->m_Position;
  b->Seek(0, r.frameCountOffset);
  Put(b, eBuffer_S32, r.frameCount);
  b->Seek(0, end);
  int32_t size = 0;
  uint8_t* packed = b->Compress(0, end, &size);
  if (packed == nullptr || size < 1) {
    if (packed != nullptr) MM_FREE(packed);
    return Log("Unable to Compress buffer\n");
  }
  LoadSave_WriteSaveFile(name, packed, size);
  MM_FREE(packed);
  Buffer_Free(r.recordBuffer);
  r.recordBuffer = -1;
}

void IO_StartPlaybackFromMemory(const uint8_t* data, int32_t size) {
  InputRecorder& r = g_InputRecorder;
  if (data == nullptr || size < 1) return;
  // Works on its own copy, so the caller keeps ownership of the data.
  IBuffer packed(size, eBuffer_Fixed, 1);
  std::memcpy(packed.m_pData, data, static_cast<size_t>(size));
  // The memcpy bypasses the buffer's write functions, so the used size is set by hand.
  packed.m_UsedSize = size;
  int32_t unpackedSize = 0;
  uint8_t* unpacked = packed.Decompress(&unpackedSize);
  if (unpacked == nullptr || unpackedSize < 1) {
    if (unpacked != nullptr) MM_FREE(unpacked);
    return Log("Unable to decompress input playback\n");
  }
  // The old buffer goes only after the new data has unpacked, so a file that fails to decompress
  // leaves an earlier recording loaded.
  if (r.playBuffer >= 0) Buffer_Free(r.playBuffer);
  r.playBuffer = Buffer_CreateFromMemory(unpacked, unpackedSize, true, eBuffer_Fixed, 1);
  IBuffer* b = Buffer_Get(r.playBuffer);
  if (b == nullptr) {
    r.playBuffer = -1;
    return;
  }
  const int32_t version = Get(b);
  // Checked before the random state is set, so a recording with another version number does not
  // disturb the generator.
  if (version != IO_RECORDING_VERSION) {
    if (g_MainConsole != nullptr)
      g_MainConsole->Output("Version mismatch in input playback %d to %d \n", version, IO_RECORDING_VERSION);
    return;
  }
  RandomState rs;
  rs.seed = static_cast<uint32_t>(Get(b));
  // The mask keeps the index within 0 to 15 whatever the file holds; 17 becomes 1.
  rs.index = static_cast<uint32_t>(Get(b)) & 15u;
  for (uint32_t& w : rs.words) w = static_cast<uint32_t>(Get(b));
  Random_SetState(&rs);
  // Read to move the position on to the frame count; the value is dropped.
  Get(b);  // the header value
  r.frameCount = Get(b);
  r.flags = Get(b);
  if (r.text != nullptr) MM_FREE(r.text);
  r.text = b->ReadString();
  r.playDataSize = unpackedSize;
  r.frameIndex = 0;
  if (g_MainConsole != nullptr) g_MainConsole->Output("Found input playback of %d frames \n", r.frameCount);
}

void IO_StartPlayback(const char* name) {
  uint32_t size = 0;
  // The bundle is asked first, so a bundled recording wins over a save file of the same name.
  uint8_t* data = LoadSave_ReadBundleFile(name, &size);
  if (data == nullptr) data = LoadSave_ReadSaveFile(name, &size);
  if (data == nullptr) {
    if (g_MainConsole != nullptr) g_MainConsole->Output("Unable to load file unable to playback input %s\n", name != nullptr ? name : "");
    return;
  }
  // A size above the signed 32-bit range is capped, as a plain cast would turn it negative.
  IO_StartPlaybackFromMemory(data, size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(size));
  MM_FREE(data);
}

void IO_BeginPlayback() {
  InputRecorder& r = g_InputRecorder;
  if (r.playing) return Log("Input already playing back\n");
  if (r.recording) return Log("Input already recording, can't playback\n");
  // Nothing checks for a loaded recording here; without one, the first IO_PlaybackFrame lowers the
  // flag again.
  r.playing = true;
}

void IO_PlaybackFrame() {
  InputRecorder& r = g_InputRecorder;
  if (r.recording) return Log("Recording, can't playback frame\n");
  IBuffer* b = Buffer_Get(r.playBuffer);
  if (b == nullptr) {
    // A refused file leaves nothing to play: the replay stops instead of logging every frame.
    r.playing = false;
    return Log("Unable to find PlayBuffer, can't playback frame\n");
  }
  // A frame that is not all there (a cut recording) ends the replay as well.
  const int32_t left = r.playDataSize - b->m_Position;
  // Playback ends near the end of the data or when less than a whole frame is left: with keyboard
  // only, a frame is 3092 bytes, so 3000 left ends it. A frame size of 0 must end it too, since
  // the position would not advance and the replay would run forever.
  if (b->m_Position >= r.playDataSize - 16 || left < IO_RecordedFrameSize(r.flags) ||
      IO_RecordedFrameSize(r.flags) == 0) {
    EndPlayback();
    return;
  }
  ++r.frameIndex;
  IOFrameState& f = g_IOState.frame;
  auto flag = [&] { return static_cast<uint8_t>(Get(b) != 0 ? 1 : 0); };
  // Devices that were not recorded, and the keyboard if its flag is missing, keep what the frame
  // side already holds.
  for (int32_t d = 0; d < DeviceCount(r.flags); ++d) {
    f.deviceRawX[d] = Get(b);
    f.deviceRawY[d] = Get(b);
    f.mouseLastButton[d] = Get(b);
    f.mouseButton[d] = Get(b);
    for (int32_t i = d * IO_BUTTON_COUNT; i < (d + 1) * IO_BUTTON_COUNT; ++i) {
      f.buttonHeld[i] = flag();
      f.buttonReleased[i] = flag();
      f.buttonPressed[i] = flag();
    }
    f.wheelUp[d] = flag();
    f.wheelDown[d] = flag();
  }
  if (r.flags & IO_RECORD_KEYBOARD) {
    f.lastKey = Get(b);
    f.currentKey = Get(b);
    for (int32_t k = 0; k < IO_KEY_COUNT; ++k) {
      f.keyHeld[k] = flag();
      f.keyReleased[k] = flag();
      f.keyPressed[k] = flag();
    }
    f.anyKeyPressed = flag();
    f.anyKeyReleased = flag();
    f.anyKeyHeld = flag();
  }
}

void IO_ResetRecorder() {
  InputRecorder& r = g_InputRecorder;
  // Buffers and text are released before the assignment overwrites their only handles here. An
  // unsaved recording is lost.
  if (r.recordBuffer >= 0) Buffer_Free(r.recordBuffer);
  if (r.playBuffer >= 0) Buffer_Free(r.playBuffer);
  if (r.text != nullptr) MM_FREE(r.text);
  r = InputRecorder{};
}
