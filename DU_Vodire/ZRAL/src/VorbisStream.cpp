// Compressed streams: the loop-region rules of every stream, and Ogg Vorbis
// decoded through libvorbisfile from memory or from a file opened through the
// library's file table. Output is interleaved signed 16-bit in machine order.
#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace zral {

// Opens a Vorbis source, reads its format and lengths, and decodes it into caller-supplied
// buffers, jumping back at the loop end. The state is 0 when closed, 1 while opening, 2 when ready
// to decode, 3 at the end of the data and 4 after a failure, with the error text kept. Positions
// and loop bounds count frames, one sample per channel. Changing the loop or seeking calls Rearm,
// which takes an ended stream back to state 2 if frames remain or its loop still applies. Memory
// and file streams differ in how they open and in the callbacks that feed libvorbisfile.
void CompressedAudioStream::Rearm() {
  if (State() != 3) return;
  if (m_position >= m_total && !(m_looping && InLoopRegion())) return;
  m_state = 2;
}

void CompressedAudioStream::SetLooping(bool on) {
  m_looping = on;
  Rearm();
}

void CompressedAudioStream::SetLoopStart(double seconds) {
  int64_t n = int64_t(m_info.sampleRate * seconds);
  // A start at or past the loop end moves to one frame before it: at 48000 Hz with 96000 frames
  // and a loop end of 72000, 1.75 seconds gives 84000 and is stored as 71999.
  if (n >= m_total) m_loopStart = std::max<int64_t>(m_total - 1, 0);
  else if (n >= 0 && n >= m_loopEnd) m_loopStart = std::max<int64_t>(m_loopEnd - 1, 0);
  else if (n < 0) m_loopStart = 0;
  else m_loopStart = n;
  Rearm();
}

void CompressedAudioStream::SetLoopEnd(double seconds) {
  int64_t n = int64_t(m_info.sampleRate * seconds);
  // Zero stands for the end of the stream, and so does a time shorter than one frame, since the
  // cast truncates. An end at or before the start moves to one frame after it: with a start of
  // 48000, a requested 24000 becomes 48001.
  if (n == 0) m_loopEnd = m_total;
  else if (n > m_total) m_loopEnd = m_total;
  else if (n < 0) m_loopEnd = 1;
  else if (n <= m_loopStart) m_loopEnd = std::min(m_total, m_loopStart + 1);
  else m_loopEnd = n;
  Rearm();
}

const char* VorbisErrorText(int code) {
  switch (code) {
    case OV_FALSE: return "The call returned a 'false' status.\n";
    case OV_EOF: return "Reached end of file.\n";
    case OV_HOLE:
      return "There was an interruption in the data (one of: garbage between pages, loss of sync followed by "
             "recapture, or a corrupt page)\n";
    case OV_EREAD: return "A read from media returned an error.\n";
    case OV_EFAULT: return "Internal logic fault; indicates a bug or heap/stack corruption.\n";
    case OV_EIMPL: return "The bitstream makes use of a feature not implemented in this library version.\n";
    case OV_EINVAL: return "Invalid argument value.\n";
    case OV_ENOTVORBIS: return "Bitstream/page/packet is not Vorbis data.\n";
    case OV_EBADHEADER: return "Invalid Vorbis bitstream header.\n";
    case OV_EVERSION: return "Vorbis version mismatch.\n";
    case OV_ENOTAUDIO: return "Packet data submitted to vorbis_synthesis is not audio data.\n";
    case OV_EBADPACKET: return "Invalid packet submitted to vorbis_synthesis.\n";
    case OV_EBADLINK:
      return "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt.\n";
    case OV_ENOSEEK: return "Bitstream is not seekable.\n";
    default: return "Unknown error code.\n";
  }
}

namespace {

// Reads the information of an open reader; returns the failure text or null.
const char* ReadVorbisInfo(OggVorbis_File* vf, StreamInfo* info, int64_t* encoded, int64_t* total) {
  vorbis_info* vi = ov_info(vf, -1);
  if (!vi) return "Failed to retrieve vorbis info\n";
  info->sampleRate = int32_t(vi->rate);
  if (vi->rate < 1) return "Sample rate was invalid\n";
  info->channels = vi->channels;
  if (vi->channels < 1) return "Number of channels was invalid\n";
  ogg_int64_t raw = ov_raw_total(vf, -1);
  // OV_EINVAL is itself negative, so it has to be tested before the check for an empty stream to
  // get its own message.
  if (raw == OV_EINVAL) return "Failed to read the length of the encoded stream\n";
  if (raw <= 0) return "Encoded stream contained no data\n";
  ogg_int64_t pcm = ov_pcm_total(vf, -1);
  if (pcm == OV_EINVAL) return "Failed to read the length of the decoded stream\n";
  if (pcm <= 0) return "Decoded stream contained no data\n";
  info->duration = double(pcm) / double(vi->rate);
  *encoded = raw;
  *total = pcm;
  return nullptr;
}

// A byte range in memory read through libvorbisfile's callbacks.
struct MemorySource {
  const uint8_t* data;
  uint64_t size;
  uint64_t cursor = 0;
};

size_t MemRead(void* ptr, size_t size, size_t count, void* src) {
  auto* m = static_cast<MemorySource*>(src);
  if (size == 0) return 0;
  uint64_t want = uint64_t(size) * count;
  // Limiting the cursor to the size keeps the unsigned subtraction from wrapping. With 100 bytes,
  // the cursor at 90 and 20 wanted, 10 are copied; the next read returns 0, which means end of
  // data.
  uint64_t left = m->size - std::min(m->cursor, m->size);
  uint64_t n = std::min(want, left);
  if (n == 0) return 0;
  memcpy(ptr, m->data + m->cursor, n);
  m->cursor += n;
  return size_t(n);
}
int MemSeek(void* src, ogg_int64_t offset, int origin) {
  auto* m = static_cast<MemorySource*>(src);
  int64_t base;
  if (origin == SEEK_SET) base = 0;
  else if (origin == SEEK_CUR) base = int64_t(m->cursor);
  else if (origin == SEEK_END) base = int64_t(m->size);
  else return -1;
  int64_t target = base + offset;
  // The end itself is a valid target, because libvorbisfile finds the length by seeking to
  // SEEK_END and then asking for the position. A target outside the range moves the cursor to the
  // nearer end and still reports failure.
  if (target < 0 || uint64_t(target) > m->size) {
    m->cursor = target < 0 ? 0 : m->size;
    return -1;
  }
  m->cursor = uint64_t(target);
  return 0;
}
// The bytes belong to the caller, so there is nothing to free. This must not touch its argument:
// the base destructor calls ov_clear after the derived stream's MemorySource member is already
// gone.
int MemClose(void*) { return 0; }
long MemTell(void* src) { return long(static_cast<MemorySource*>(src)->cursor); }
constexpr ov_callbacks kMemoryCallbacks = {MemRead, MemSeek, MemClose, MemTell};

size_t FileRead(void* ptr, size_t size, size_t count, void* f) { return g_files.read(ptr, size, count, f); }
int FileSeek(void* f, ogg_int64_t offset, int origin) { return g_files.seek(f, offset, origin); }
int FileClose(void* f) { return g_files.close(f); }
long FileTell(void* f) { return long(g_files.tell(f)); }
constexpr ov_callbacks kFileCallbacks = {FileRead, FileSeek, FileClose, FileTell};

class VorbisStream : public CompressedAudioStream {
 public:
  ~VorbisStream() override {
    if (m_readerOpen) ov_clear(&m_vf);
  }
  void Close() override {
    if (IsOpen() && m_readerOpen) {
      ov_clear(&m_vf);
      m_readerOpen = false;
    }
    m_state = 0;
  }
  void Fail(const std::string& message) override {
    if (IsOpen() && m_readerOpen) {
      ov_clear(&m_vf);
      m_readerOpen = false;
    }
    m_error = message;
    m_state = 4;
  }
  // Needs an open reader. Fills the buffer until it has no free bytes, the data ends or decoding
  // fails, looping because ov_read may return far less than it was asked for.
  void Decode(StreamBuffer* b) override {
    uint32_t frameBytes = uint32_t(m_info.channels) * 2;
    b->SetFormat(uint32_t(m_info.sampleRate), uint32_t(m_info.channels), 2);
    // Ties the current byte offset in the buffer to a stream position, as the bytes alone do not
    // show where a loop jumped.
    b->AddMarker(b->used, m_position);
    for (;;) {
      int64_t space = int64_t(b->FreeBytes());
      if (space < 1) return;
      // Inside a loop the request stops at the loop end: with 4096 free bytes, 4-byte stereo
      // frames and 100 frames left, it is min(1024, 100) * 4 = 400 bytes.
      if (m_looping && InLoopRegion())
        space = std::min<int64_t>(space / frameBytes, m_loopEnd - m_position) * frameBytes;
      if (space < 1) space = frameBytes;  // never ask for nothing
      int section = 0;
      long got = ov_read(&m_vf, reinterpret_cast<char*>(b->WritePosition()), int(std::min<int64_t>(space, 1 << 20)),
                         0, 2, 1, &section);
      // Every negative code ends the stream as failed, OV_HOLE included.
      if (got < 0) return Fail(VorbisErrorText(int(got)));
      if (got == 0) {
        m_state = 3;
        return;
      }
      // Never let a frame be split: libvorbisfile returns whole frames.
      b->Advance(uint64_t(got));
      int64_t previous = m_position;
      m_position = ov_pcm_tell(&m_vf);
      // Only a read that crosses the loop end jumps back, so a position already past it plays on
      // to the end of the data. For a loop from 1000 to 5000, reaching 5000 seeks to 1000 and adds
      // a marker there. When the loop end is the stream's end, the jump comes before ov_read can
      // report the end.
      if (m_looping && previous < m_loopEnd && m_position >= m_loopEnd) {
        if (int r = ov_pcm_seek(&m_vf, m_loopStart)) return Fail(VorbisErrorText(r));
        m_position = ov_pcm_tell(&m_vf);
        b->AddMarker(b->used, m_position);
      }
    }
  }
  void Seek(double seconds) override {
    int64_t target = int64_t(m_info.sampleRate * seconds);
    if (target == m_position) return;
    if (int r = ov_pcm_seek(&m_vf, std::clamp<int64_t>(target, 0, std::max<int64_t>(m_total, 0))))
      return Fail(VorbisErrorText(r));
    m_position = ov_pcm_tell(&m_vf);
    // Must follow the position update, because Rearm compares the new position with the total.
    Rearm();
  }

 protected:
  void OpenWith(void* source, const ov_callbacks& cb) {
    int r = ov_open_callbacks(source, &m_vf, nullptr, 0, cb);
    if (r < 0) {
      m_readerOpen = false;
      return Fail(VorbisErrorText(r));
    }
    // Set before the information is read, so that Fail clears the reader if that step goes wrong.
    m_readerOpen = true;
    m_state = 2;
    int64_t encoded = 0, total = 0;
    if (const char* err = ReadVorbisInfo(&m_vf, &m_info, &encoded, &total)) return Fail(err);
    m_encodedSize = uint64_t(encoded);
    m_total = total;
    m_loopEnd = total;
  }
  OggVorbis_File m_vf{};
  bool m_readerOpen = false;
};

class VorbisMemoryStream : public VorbisStream {
 public:
  VorbisMemoryStream(const void* data, uint64_t size) : m_source{static_cast<const uint8_t*>(data), size} {}
  void Open() override {
    m_state = 1;
    // libvorbisfile keeps this address for later reads, so the stream object must stay in place
    // while its reader is open.
    OpenWith(&m_source, kMemoryCallbacks);
  }

 private:
  MemorySource m_source;
};

class VorbisFileStream : public VorbisStream {
 public:
  explicit VorbisFileStream(std::string path) : m_path(std::move(path)) {}
  void Open() override {
    m_state = 1;
    // The callbacks have no captures and reach the stream through the user pointer, so the object
    // must still exist when they run.
    g_files.open(
        m_path.c_str(), this,
        [](void* file, void* user) {
          auto* self = static_cast<VorbisFileStream*>(user);
          int r = ov_open_callbacks(file, &self->m_vf, nullptr, 0, kFileCallbacks);
          if (r < 0) {
            // After a failed open libvorbisfile has not taken over the file, and ov_clear will not
            // run, so it is closed here.
            g_files.close(file);
            self->Fail(VorbisErrorText(r));
            return 0;
          }
          self->m_readerOpen = true;
          self->m_state = 2;
          int64_t encoded = 0, total = 0;
          if (const char* err = ReadVorbisInfo(&self->m_vf, &self->m_info, &encoded, &total)) {
            self->Fail(err);
            return 0;
          }
          self->m_encodedSize = uint64_t(encoded);
          self->m_total = total;
          self->m_loopEnd = total;
          return 0;
        },
        [](void* user) {
          static_cast<VorbisFileStream*>(user)->Fail("Failed to open file stream");
          return 0;
        });
  }

 private:
  std::string m_path;
};

}  // namespace

// The stream comes back unopened and keeps only the pointer, so the data must outlive it.
std::unique_ptr<CompressedAudioStream> MakeVorbisMemoryStream(const void* data, uint64_t size) {
  return std::make_unique<VorbisMemoryStream>(data, size);
}

std::unique_ptr<CompressedAudioStream> MakeVorbisFileStream(const std::string& path) {
  return std::make_unique<VorbisFileStream>(path);
}

std::unique_ptr<StreamBuffer> DecodeWholeMemoryStream(const void* data, uint64_t size) {
  VorbisMemoryStream stream(data, size);
  stream.Open();
  if (stream.State() != 2) {
    ZRAL_LOG(2, "%s", stream.ErrorText().c_str());
    return nullptr;
  }
  // The decoded length comes from the last page of the data: a damaged image may
  // claim far more than it holds. Whole decodes are sized from it only while it
  // stays within what Vorbis can expand such an image to.
  uint64_t bytes = uint64_t(stream.Info().channels) * uint64_t(stream.Total()) * 2;
  // For an image of 1000 bytes the limit is 1089536: 48000 stereo frames need 192000 bytes and
  // pass, 300000 need 1200000 and are refused.
  if (bytes == 0 || bytes > 0x7FFFFFFFu || bytes > size * 1024 + 65536) {
    ZRAL_LOG(2, "Error: Decoded stream is longer than its data can hold\n");
    return nullptr;
  }
  auto* block = static_cast<uint8_t*>(g_alloc.allocate(bytes));
  if (!block) return nullptr;
  auto b = std::make_unique<StreamBuffer>(block, bytes, 0xFFFFFFFFu);
  stream.Decode(b.get());
  if (stream.State() == 4) {
    ZRAL_LOG(2, "%s", stream.ErrorText().c_str());
    // The block is freed by hand on failure; on success it stays with the returned buffer.
    g_alloc.free(block);
    return nullptr;
  }
  // The buffer has exactly the expected size, so Decode normally returns because it is full,
  // before seeing the end of data. That is why the byte count and position are compared here and
  // not state 3. A mismatch is only logged and the buffer is still returned.
  if (b->used != bytes || stream.Position() != stream.Total())
    ZRAL_LOG(3, "Warning: Memory stream did not finish where expected\n");
  stream.Close();
  return b;
}

bool ReadStreamInfoFromMemory(const void* data, uint64_t size, StreamInfo* out) {
  VorbisMemoryStream stream(data, size);
  stream.Open();
  if (stream.State() != 2) {
    ZRAL_LOG(2, "%s", stream.ErrorText().c_str());
    return false;
  }
  *out = stream.Info();
  stream.Close();
  return true;
}

bool ReadStreamInfoFromFile(const char* path, StreamInfo* out) {
  // Carries the result out of the callbacks; ok stays false unless all the information was read.
  struct Ctx {
    StreamInfo* info;
    bool ok;
  } ctx{out, false};
  g_files.open(
      path, &ctx,
      [](void* file, void* user) {
        auto* c = static_cast<Ctx*>(user);
        OggVorbis_File vf;
        int r = ov_open_callbacks(file, &vf, nullptr, 0, kFileCallbacks);
        if (r < 0) {
          g_files.close(file);
          ZRAL_LOG(2, "Error: Failed to open file stream: %s", VorbisErrorText(r));
          return 0;
        }
        int64_t encoded = 0, total = 0;
        if (const char* err = ReadVorbisInfo(&vf, c->info, &encoded, &total)) ZRAL_LOG(2, "%s", err);
        else c->ok = true;
        // Also closes the file, through FileClose, whether or not the information was valid.
        ov_clear(&vf);
        return 0;
      },
      [](void*) {
        ZRAL_LOG(2, "Error: Failed to open file stream\n");
        return 0;
      });
  return ctx.ok;
}

void StreamBuffer::SetFormat(uint32_t rate, uint32_t channels, uint32_t bytesPerSample) {
  sampleRate = rate;
  format = LookupBufferFormat(channels, bytesPerSample);
  // A failed lookup is only logged, and format keeps the negative value.
  if (format < 0) ZRAL_LOG(2, "Error: Failed to set buffer format\n");
}

}  // namespace zral
