// drivers/video: the media reader the video player stands on.
//
// A reader opens one file and hands out its decoded samples one at a time, in
// file order, the way a synchronous source reader does: video frames already
// converted to 32-bit RGB (bytes blue, green, red, unused; rows of `stride`
// bytes, top row first, always at the frame size reported at open) and sound
// already converted to interleaved 16-bit signed PCM (mono stays mono, anything
// with more channels becomes stereo) at a rate the audio layer plays (8000 to
// 48000 Hz; other rates are resampled to the nearest end).
//
//   * FFmpeg back end: libavformat for the container, libavcodec for the codecs,
//     libswscale and libswresample for the conversions. Files and memory images.
//   * Null back end: nothing opens (kErrNoReader); for runs without media support.
//
// Times are in 100-nanosecond units from the start of the media. Result codes
// are 0 for success and negative numbers for failures; the player prints them
// in hexadecimal after its own message.
//
// Threading: a reader belongs to the thread that uses it; readers on different
// threads are independent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace videodrv {

enum class Backend { FFmpeg, Null };

// Result codes (besides 0). Decoder and container failures pass FFmpeg's own
// negative error numbers through.
constexpr int32_t kErrNoReader = -0x3E00;        // the null back end, or no path
constexpr int32_t kErrNoStreams = -0x3E01;       // neither a video nor an audio stream
constexpr int32_t kErrFrameSize = -0x3E02;       // a frame size of 0 or beyond kMaxFrameSide
constexpr int32_t kErrNoVideo = -0x3E03;         // a video question of a file without video
constexpr int32_t kErrUnsupported = -0x3E04;     // a codec this build cannot decode
constexpr int32_t kErrNotSeekable = -0x3E05;
constexpr int32_t kErrOutOfMemory = -0x3E06;

// The largest frame edge accepted; bigger frames fail the open (kErrFrameSize).
constexpr int32_t kMaxFrameSide = 8192;

enum class StreamType { Other, Video, Audio };

// Flags of a read.
constexpr uint32_t kFlagEndOfStream = 1;
constexpr uint32_t kFlagCurrentTypeChanged = 2;

struct VideoFormat {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;  // bytes per row of a converted frame
  int32_t frameRateNum = 0;
  int32_t frameRateDen = 1;
};

// The wave format of the converted sound.
struct AudioFormat {
  uint16_t formatTag = 1;  // integer PCM
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 16;
};

// One read. A video sample's `data` stays valid until the next video sample (or
// SetPosition, or the end of the reader); an audio sample's until the next read.
struct Sample {
  int32_t stream = -1;  // the stream index; -1 when the read gave no sample
  StreamType type = StreamType::Other;
  uint32_t flags = 0;
  int64_t time = 0;
  int64_t duration = 0;
  const uint8_t* data = nullptr;
  size_t size = 0;
};

struct ReaderOptions {
  // Decoder threads for video (0: as many as the codec likes, 1: none).
  int32_t videoThreads = 0;
  // Bound on the bytes probed to find the streams (hostile files probe forever).
  int32_t probeBytes = 5 << 20;
  // Bound on a frame's pixels (width x height); bigger frames fail the open.
  int64_t maxFramePixels = int64_t(kMaxFrameSide) * kMaxFrameSide;
  // Video samples come without data (their size still stated): the last one's
  // picture is converted when asked for (VideoPicture, CopyVideoPictureRGBA), so
  // frames passed over are never converted.
  bool deferVideoConversion = false;
};

// The colour converter's vector code works in blocks of 16 pixels: in rows of
// exactly the picture's width it leaves the pixels past the last whole block
// unconverted, and for a picture narrower than a block it writes a whole block
// past the end. So converted rows are kPictureRowAlign bytes a multiple (a
// frame's stride), and a destination it writes into directly has kPictureSlack
// bytes of room past the picture.
constexpr int32_t kPictureRowAlign = 64;
constexpr size_t kPictureSlack = 256;

class Reader {
 public:
  virtual ~Reader() = default;

  virtual int32_t StreamCount() const = 0;
  virtual StreamType TypeOfStream(int32_t index) const = 0;
  // The first stream of each kind (-1 when there is none).
  virtual int32_t FirstVideoStream() const = 0;
  virtual int32_t FirstAudioStream() const = 0;
  // The length of the media (0 when the container does not say).
  virtual int64_t Duration() const = 0;
  virtual bool CanSeek() const = 0;
  // The converted forms; false without such a stream.
  virtual bool GetVideoFormat(VideoFormat* out) const = 0;
  virtual bool GetAudioFormat(AudioFormat* out) const = 0;

  // The next sample of the first video or first audio stream. With nothing left
  // the read succeeds with kFlagEndOfStream and no sample, and keeps doing so
  // until SetPosition. A failed decode of one packet skips the packet; only a
  // failure of the container ends in a negative result.
  virtual int32_t ReadSample(Sample* out) = 0;
  // Goes to the key frame at or before `time`; the next reads continue from there.
  virtual int32_t SetPosition(int64_t time) = 0;

  // The last video sample's picture in 32-bit RGB (what its `data` holds when
  // conversion is not deferred); null when there is none or it cannot be
  // converted. Valid as a video sample's data is.
  virtual const uint8_t* VideoPicture() = 0;
  // The last video sample's picture in red, green, blue, alpha 255 rows of
  // width x 4 bytes, at the size given at open, into a destination of `room`
  // bytes; nothing is written past `room`. When the rows are a multiple of
  // kPictureRowAlign bytes and there are kPictureSlack bytes of room past the
  // picture it is converted straight into it, in one pass where the 32-bit RGB
  // form and a reordering copy would take two; otherwise it goes through the
  // reader's own picture and a copy. False when there is none or it does not fit.
  virtual bool CopyVideoPictureRGBA(uint8_t* destination, size_t room) = 0;
};

void SetDefaultBackend(Backend backend);
Backend DefaultBackend();

// Opens a file. Null and the failing step's code in *error when it cannot.
std::unique_ptr<Reader> OpenReader(const char* path, int32_t* error, const ReaderOptions& options = {});
// Opens a file image held in memory (not copied: it must outlive the reader).
std::unique_ptr<Reader> OpenReaderFromMemory(const uint8_t* data, size_t size, int32_t* error,
                                             const ReaderOptions& options = {});

// The library versions of the back end as text (for logs).
const char* BackendVersion();

}  // namespace videodrv
