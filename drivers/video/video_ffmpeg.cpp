// The FFmpeg back end of the media reader.
#include "drivers/video/video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace videodrv {

std::unique_ptr<Reader> OpenFFmpegReader(const char* path, const uint8_t* data, size_t size, int32_t* error,
                                         const ReaderOptions& options);

namespace {

constexpr AVRational kHundredNs = {1, 10000000};
constexpr int kIoBufferSize = 32768;

// A file image in memory behind a custom I/O context.
struct MemorySource {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
};

int MemoryRead(void* opaque, uint8_t* buf, int n) {
  auto* m = static_cast<MemorySource*>(opaque);
  const size_t left = m->size - m->pos;
  if (left == 0) return AVERROR_EOF;
  const size_t take = std::min(left, static_cast<size_t>(n));
  std::memcpy(buf, m->data + m->pos, take);
  m->pos += take;
  return static_cast<int>(take);
}

int64_t MemorySeek(void* opaque, int64_t offset, int whence) {
  auto* m = static_cast<MemorySource*>(opaque);
  if (whence & AVSEEK_SIZE) return static_cast<int64_t>(m->size);
  int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(m->pos); break;
    case SEEK_END: base = static_cast<int64_t>(m->size); break;
    default: return AVERROR(EINVAL);
  }
  if (offset > INT64_MAX - base) return AVERROR(EINVAL);
  const int64_t to = base + offset;
  if (to < 0 || to > static_cast<int64_t>(m->size)) return AVERROR(EINVAL);
  m->pos = static_cast<size_t>(to);
  return to;
}

int32_t ClampRate(int rate) { return std::clamp(rate, 8000, 48000); }

// Bytes in a converted row of `width` 32-bit pixels.
int32_t AlignedRow(int width) { return (width * 4 + kPictureRowAlign - 1) / kPictureRowAlign * kPictureRowAlign; }

class FFmpegReader final : public Reader {
 public:
  ~FFmpegReader() override {
    sws_freeContext(rgb32_.sws);
    sws_freeContext(rgba_.sws);
    av_frame_free(&picture_frame_);
    swr_free(&swr_);
    av_channel_layout_uninit(&swrLayout_);
    avcodec_free_context(&vdec_);
    avcodec_free_context(&adec_);
    av_frame_free(&frame_);
    av_packet_free(&pkt_);
    avformat_close_input(&fmt_);
    if (io_ != nullptr) {
      av_freep(&io_->buffer);
      avio_context_free(&io_);
    }
  }

  int32_t Open(const char* path, const uint8_t* data, size_t size, const ReaderOptions& options) {
    fmt_ = avformat_alloc_context();
    pkt_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    picture_frame_ = av_frame_alloc();
    if (fmt_ == nullptr || pkt_ == nullptr || frame_ == nullptr || picture_frame_ == nullptr) return kErrOutOfMemory;
    deferConversion_ = options.deferVideoConversion;
    fmt_->probesize = std::max(options.probeBytes, 32);
    fmt_->max_analyze_duration = 5 * AV_TIME_BASE;
    AVDictionary* opts = nullptr;
    if (data != nullptr) {
      mem_ = {data, size, 0};
      auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
      if (buffer == nullptr) return kErrOutOfMemory;
      io_ = avio_alloc_context(buffer, kIoBufferSize, 0, &mem_, MemoryRead, nullptr, MemorySeek);
      if (io_ == nullptr) {
        av_free(buffer);
        return kErrOutOfMemory;
      }
      fmt_->pb = io_;
      fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
      // An image in memory names no other resource: playlists and references
      // inside it open nothing.
      av_dict_set(&opts, "protocol_whitelist", "none", 0);
    } else {
      // Local files, and the web addresses scripts may pass; never the protocols
      // that stitch other files or commands together.
      av_dict_set(&opts, "protocol_whitelist", "file,http,https,tcp,tls", 0);
    }
    int r = avformat_open_input(&fmt_, data != nullptr ? nullptr : path, nullptr, &opts);
    av_dict_free(&opts);
    if (r < 0) return r;  // fmt_ is freed by the failed open
    r = avformat_find_stream_info(fmt_, nullptr);
    if (r < 0) return r;

    for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
      const AVStream* s = fmt_->streams[i];
      const AVMediaType t = s->codecpar->codec_type;
      if (t == AVMEDIA_TYPE_VIDEO && vIndex_ < 0 && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) vIndex_ = int(i);
      if (t == AVMEDIA_TYPE_AUDIO && aIndex_ < 0) aIndex_ = int(i);
    }
    if (vIndex_ < 0 && aIndex_ < 0) return kErrNoStreams;
    if (vIndex_ >= 0) {
      r = OpenVideo(options);
      if (r < 0) return r;
    }
    // Sound this build cannot decode leaves a silent video.
    if (aIndex_ >= 0 && OpenAudio() < 0) {
      avcodec_free_context(&adec_);
      aIndex_ = -1;
    }
    if (vIndex_ < 0 && aIndex_ < 0) return kErrNoStreams;

    duration_ = fmt_->duration != AV_NOPTS_VALUE && fmt_->duration > 0
                    ? av_rescale_q(fmt_->duration, AVRational{1, AV_TIME_BASE}, kHundredNs)
                    : 0;
    canSeek_ = fmt_->pb != nullptr && (fmt_->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
    return 0;
  }

  int32_t StreamCount() const override { return static_cast<int32_t>(fmt_->nb_streams); }
  StreamType TypeOfStream(int32_t index) const override {
    if (index < 0 || index >= StreamCount()) return StreamType::Other;
    switch (fmt_->streams[index]->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO: return StreamType::Video;
      case AVMEDIA_TYPE_AUDIO: return StreamType::Audio;
      default: return StreamType::Other;
    }
  }
  int32_t FirstVideoStream() const override { return vIndex_; }
  int32_t FirstAudioStream() const override { return aIndex_; }
  int64_t Duration() const override { return duration_; }
  bool CanSeek() const override { return canSeek_; }
  bool GetVideoFormat(VideoFormat* out) const override {
    if (vIndex_ < 0) return false;
    *out = vfmt_;
    return true;
  }
  bool GetAudioFormat(AudioFormat* out) const override {
    if (aIndex_ < 0) return false;
    *out = afmt_;
    return true;
  }

  int32_t ReadSample(Sample* out) override {
    *out = Sample{};
    for (;;) {
      if (vdec_ != nullptr && !vDrained_) {
        const int r = avcodec_receive_frame(vdec_, frame_);
        if (r == 0) {
          const bool done = ConvertVideo(out);
          av_frame_unref(frame_);
          if (done) return 0;
          continue;
        }
        if (r == AVERROR_EOF || (r != AVERROR(EAGAIN) && demuxDone_)) vDrained_ = true;
      }
      if (adec_ != nullptr && !aDrained_) {
        const int r = avcodec_receive_frame(adec_, frame_);
        if (r == 0) {
          const bool done = ConvertAudio(out);
          av_frame_unref(frame_);
          if (done) return 0;
          continue;
        }
        if (r == AVERROR_EOF || (r != AVERROR(EAGAIN) && demuxDone_)) aDrained_ = true;
      }
      if (demuxDone_) {
        if ((vdec_ == nullptr || vDrained_) && (adec_ == nullptr || aDrained_)) {
          out->flags = kFlagEndOfStream;
          return 0;
        }
        continue;
      }
      const int r = av_read_frame(fmt_, pkt_);
      if (r == AVERROR(EAGAIN)) continue;
      if (r < 0) {
        // The end of the data, or data that cannot be read past: either way the
        // decoders give what they hold and the media ends.
        demuxDone_ = true;
        if (vdec_ != nullptr) avcodec_send_packet(vdec_, nullptr);
        if (adec_ != nullptr) avcodec_send_packet(adec_, nullptr);
        continue;
      }
      // A packet the decoder refuses is skipped; the next key frame recovers.
      if (pkt_->stream_index == vIndex_ && vdec_ != nullptr) avcodec_send_packet(vdec_, pkt_);
      else if (pkt_->stream_index == aIndex_ && adec_ != nullptr) avcodec_send_packet(adec_, pkt_);
      av_packet_unref(pkt_);
    }
  }

  int32_t SetPosition(int64_t time) override {
    if (!canSeek_) return kErrNotSeekable;
    int64_t ts = av_rescale_q(std::max<int64_t>(time, 0), kHundredNs, AVRational{1, AV_TIME_BASE});
    if (fmt_->start_time != AV_NOPTS_VALUE) ts += fmt_->start_time;
    int r = avformat_seek_file(fmt_, -1, INT64_MIN, ts, ts, 0);
    if (r < 0) r = av_seek_frame(fmt_, -1, ts, AVSEEK_FLAG_BACKWARD);
    if (r < 0) return r;
    if (vdec_ != nullptr) avcodec_flush_buffers(vdec_);
    if (adec_ != nullptr) avcodec_flush_buffers(adec_);
    if (swr_ != nullptr) swr_init(swr_);  // drops what the resampler held back
    demuxDone_ = vDrained_ = aDrained_ = false;
    lastVideoEnd_ = lastAudioEnd_ = -1;
    av_frame_unref(picture_frame_);
    pictureReady_ = false;
    return 0;
  }

 private:
  static int32_t OpenDecoder(const AVStream* s, AVCodecContext** out, int threads) {
    const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
    if (codec == nullptr) return kErrUnsupported;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (c == nullptr) return kErrOutOfMemory;
    *out = c;
    int r = avcodec_parameters_to_context(c, s->codecpar);
    if (r < 0) return r;
    c->pkt_timebase = s->time_base;
    c->thread_count = threads;
    if (threads != 1) c->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    return avcodec_open2(c, codec, nullptr);
  }

  int32_t OpenVideo(const ReaderOptions& options) {
    const AVStream* s = fmt_->streams[vIndex_];
    const int w = s->codecpar->width, h = s->codecpar->height;
    if (w <= 0 || h <= 0 || w > kMaxFrameSide || h > kMaxFrameSide || int64_t(w) * h > options.maxFramePixels)
      return kErrFrameSize;
    const int32_t r = OpenDecoder(s, &vdec_, std::max(options.videoThreads, 0));
    if (r < 0) return r;
    vfmt_.width = w;
    vfmt_.height = h;
    vfmt_.stride = AlignedRow(w);
    AVRational rate = s->avg_frame_rate.num > 0 && s->avg_frame_rate.den > 0 ? s->avg_frame_rate : s->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) rate = {0, 1};
    vfmt_.frameRateNum = rate.num;
    vfmt_.frameRateDen = rate.den;
    pictureBytes_ = size_t(vfmt_.stride) * size_t(h);
    picture_.assign(pictureBytes_ + kPictureSlack, 0);
    return 0;
  }

  int32_t OpenAudio() {
    const AVStream* s = fmt_->streams[aIndex_];
    const int channels = s->codecpar->ch_layout.nb_channels;
    if (channels <= 0 || s->codecpar->sample_rate <= 0) return kErrUnsupported;
    const int32_t r = OpenDecoder(s, &adec_, 1);
    if (r < 0) return r;
    afmt_.channels = channels == 1 ? 1 : 2;
    afmt_.sampleRate = uint32_t(ClampRate(s->codecpar->sample_rate));
    afmt_.blockAlign = uint16_t(afmt_.channels * 2);
    afmt_.avgBytesPerSec = afmt_.sampleRate * afmt_.blockAlign;
    return 0;
  }

  // Start time of a stream in its own units (0 when unknown).
  int64_t StreamStart(int index) const {
    const int64_t s = fmt_->streams[index]->start_time;
    return s == AV_NOPTS_VALUE ? 0 : s;
  }

  // The frame's time and length in 100-ns units; a frame without a time follows
  // the one before.
  void FrameTimes(const AVFrame* f, int index, int64_t fallbackDuration, int64_t* lastEnd, Sample* out) const {
    const AVRational tb = fmt_->streams[index]->time_base;
    int64_t ts = f->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = f->pts;
    int64_t t = ts != AV_NOPTS_VALUE ? av_rescale_q(ts - StreamStart(index), tb, kHundredNs) : std::max<int64_t>(*lastEnd, 0);
    if (t < 0) t = 0;
    int64_t d = f->pkt_duration > 0 ? av_rescale_q(f->pkt_duration, tb, kHundredNs) : fallbackDuration;
    if (d < 0) d = 0;
    out->time = t;
    out->duration = d;
    *lastEnd = t + d;
  }

  template <typename E>
  static int RawEnum(const E& e) {
    static_assert(sizeof(E) == sizeof(int));
    int v;
    std::memcpy(&v, &e, sizeof v);
    return v;
  }

  // One colour converter a target order, made again when the decoded pictures
  // change form.
  struct Converter {
    SwsContext* sws = nullptr;
    // What the colour details were set for: a context made again may come back
    // at the address of the one it replaced, so the source's form is compared.
    const SwsContext* configured = nullptr;
    int sourceWidth = 0, sourceHeight = 0, sourceFormat = -1;
    int colorspace = -1;
    int fullRange = -1;
  };

  // The picture of the last video frame into rows of `stride` bytes in `order`,
  // at the size given at open (a frame of another size is scaled to it, whatever
  // the stream does on the way).
  bool Convert(Converter& c, AVPixelFormat order, uint8_t* dst, int stride) {
    const AVFrame* f = picture_frame_;
    c.sws = sws_getCachedContext(c.sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), vfmt_.width,
                                 vfmt_.height, order, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (c.sws == nullptr) return false;
    // Some decoders copy these from the stream unchecked, so they are read as
    // the numbers they hold and anything outside the known values counts as
    // unspecified (limited range, the default matrix).
    const int rawSpace = RawEnum(f->colorspace);
    const int cs = rawSpace >= 0 && rawSpace < AVCOL_SPC_NB && rawSpace != AVCOL_SPC_UNSPECIFIED
                       ? rawSpace
                       : SWS_CS_DEFAULT;
    const int full = RawEnum(f->color_range) == AVCOL_RANGE_JPEG ? 1 : 0;
    if (c.sws != c.configured || f->width != c.sourceWidth || f->height != c.sourceHeight ||
        f->format != c.sourceFormat || cs != c.colorspace || full != c.fullRange) {
      sws_setColorspaceDetails(c.sws, sws_getCoefficients(cs), full, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                               1 << 16, 1 << 16);
      c.configured = c.sws;
      c.sourceWidth = f->width;
      c.sourceHeight = f->height;
      c.sourceFormat = f->format;
      c.colorspace = cs;
      c.fullRange = full;
    }
    uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    return sws_scale(c.sws, f->data, f->linesize, 0, f->height, planes, strides) > 0;
  }

  bool ConvertVideo(Sample* out) {
    if (frame_->width <= 0 || frame_->height <= 0 || frame_->format < 0) return false;
    // The decoded picture is kept; its 32-bit RGB form is made now, or on the
    // first request for it when conversion is deferred.
    av_frame_unref(picture_frame_);
    av_frame_move_ref(picture_frame_, frame_);
    pictureReady_ = false;
    if (!deferConversion_) {
      if (!Convert(rgb32_, AV_PIX_FMT_BGRA, picture_.data(), vfmt_.stride)) return false;
      pictureReady_ = true;
    }
    int64_t fallback = 0;
    if (vfmt_.frameRateNum > 0) fallback = av_rescale(10000000, vfmt_.frameRateDen, vfmt_.frameRateNum);
    FrameTimes(picture_frame_, vIndex_, fallback, &lastVideoEnd_, out);
    out->stream = vIndex_;
    out->type = StreamType::Video;
    out->data = pictureReady_ ? picture_.data() : nullptr;
    out->size = pictureBytes_;
    return true;
  }

 public:
  const uint8_t* VideoPicture() override {
    if (picture_frame_ == nullptr || picture_frame_->width <= 0) return nullptr;
    if (!pictureReady_) {
      if (!Convert(rgb32_, AV_PIX_FMT_BGRA, picture_.data(), vfmt_.stride)) return nullptr;
      pictureReady_ = true;
    }
    return picture_.data();
  }

  bool CopyVideoPictureRGBA(uint8_t* dst, size_t room) override {
    if (picture_frame_ == nullptr || picture_frame_->width <= 0) return false;
    const size_t bytes = size_t(vfmt_.width) * vfmt_.height * 4;
    if (room < bytes) return false;
    // Pictures with their own alpha would carry it through; the opaque result is
    // then made from the 32-bit RGB form instead.
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture_frame_->format));
    if (d == nullptr || (d->flags & AV_PIX_FMT_FLAG_ALPHA)) {
      const uint8_t* rgb32 = VideoPicture();
      if (rgb32 == nullptr) return false;
      for (size_t i = 0, n = size_t(vfmt_.width) * vfmt_.height; i < n; ++i) {
        const uint8_t* p = rgb32 + (i / vfmt_.width) * size_t(vfmt_.stride) + (i % vfmt_.width) * 4;
        dst[i * 4 + 0] = p[2];
        dst[i * 4 + 1] = p[1];
        dst[i * 4 + 2] = p[0];
        dst[i * 4 + 3] = 255;
      }
      return true;
    }
    const size_t row = size_t(vfmt_.width) * 4;
    if (row == size_t(vfmt_.stride) && room - bytes >= kPictureSlack)
      return Convert(rgba_, AV_PIX_FMT_RGBA, dst, vfmt_.width * 4);
    // Rows the converter cannot fill, or no room for it past the picture: it
    // writes into a picture of its own first.
    if (rgbaPicture_.empty()) rgbaPicture_.assign(pictureBytes_ + kPictureSlack, 0);
    if (!Convert(rgba_, AV_PIX_FMT_RGBA, rgbaPicture_.data(), vfmt_.stride)) return false;
    for (int y = 0; y < vfmt_.height; ++y)
      std::memcpy(dst + row * size_t(y), rgbaPicture_.data() + size_t(vfmt_.stride) * size_t(y), row);
    return true;
  }

 private:
  bool ConvertAudio(Sample* out) {
    const int inChannels = frame_->ch_layout.nb_channels;
    if (frame_->nb_samples <= 0 || inChannels <= 0 || frame_->sample_rate <= 0 || frame_->format < 0) return false;
    if (swr_ == nullptr || frame_->format != swrFormat_ || frame_->sample_rate != swrRate_ ||
        av_channel_layout_compare(&frame_->ch_layout, &swrLayout_) != 0) {
      AVChannelLayout in{};
      if (frame_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, inChannels);
      else if (av_channel_layout_copy(&in, &frame_->ch_layout) < 0) return false;
      AVChannelLayout outLayout{};
      av_channel_layout_default(&outLayout, afmt_.channels);
      swr_free(&swr_);
      int r = swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_S16, int(afmt_.sampleRate), &in,
                                  static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate, 0, nullptr);
      av_channel_layout_uninit(&in);
      av_channel_layout_uninit(&outLayout);
      if (r < 0 || swr_init(swr_) < 0) {
        swr_free(&swr_);
        return false;
      }
      av_channel_layout_uninit(&swrLayout_);
      if (av_channel_layout_copy(&swrLayout_, &frame_->ch_layout) < 0) {
        swr_free(&swr_);
        return false;
      }
      swrFormat_ = frame_->format;
      swrRate_ = frame_->sample_rate;
    }
    const int room = swr_get_out_samples(swr_, frame_->nb_samples);
    if (room <= 0) return false;
    const size_t bytes = size_t(room) * afmt_.blockAlign;
    if (sound_.size() < bytes) sound_.resize(bytes);
    uint8_t* dst = sound_.data();
    const int n = swr_convert(swr_, &dst, room, const_cast<const uint8_t**>(frame_->extended_data),
                              frame_->nb_samples);
    if (n <= 0) return false;
    const int64_t fallback = av_rescale(n, 10000000, afmt_.sampleRate);
    FrameTimes(frame_, aIndex_, fallback, &lastAudioEnd_, out);
    out->duration = fallback;
    out->stream = aIndex_;
    out->type = StreamType::Audio;
    out->data = sound_.data();
    out->size = size_t(n) * afmt_.blockAlign;
    return true;
  }

  AVFormatContext* fmt_ = nullptr;
  AVIOContext* io_ = nullptr;
  MemorySource mem_;
  AVCodecContext* vdec_ = nullptr;
  AVCodecContext* adec_ = nullptr;
  AVPacket* pkt_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVFrame* picture_frame_ = nullptr;  // the last video frame as decoded
  bool pictureReady_ = false;          // picture_ holds its 32-bit RGB form
  bool deferConversion_ = false;
  Converter rgb32_;
  Converter rgba_;
  SwrContext* swr_ = nullptr;
  int swrFormat_ = -1;
  int swrRate_ = 0;
  AVChannelLayout swrLayout_{};
  int vIndex_ = -1;
  int aIndex_ = -1;
  VideoFormat vfmt_;
  AudioFormat afmt_;
  int64_t duration_ = 0;
  bool canSeek_ = false;
  bool demuxDone_ = false;
  bool vDrained_ = false;
  bool aDrained_ = false;
  int64_t lastVideoEnd_ = -1;
  int64_t lastAudioEnd_ = -1;
  std::vector<uint8_t> picture_;      // rows of vfmt_.stride, with room for the converter after them
  size_t pictureBytes_ = 0;           // the picture itself: vfmt_.stride x height
  std::vector<uint8_t> rgbaPicture_;  // the same for the RGBA form, when it cannot go straight out
  std::vector<uint8_t> sound_;
};

}  // namespace

std::unique_ptr<Reader> OpenFFmpegReader(const char* path, const uint8_t* data, size_t size, int32_t* error,
                                         const ReaderOptions& options) {
  // The player reports failures in its own words; the libraries' own lines about
  // damaged data would only repeat them on stderr.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  auto reader = std::make_unique<FFmpegReader>();
  const int32_t r = reader->Open(path, data, size, options);
  if (error != nullptr) *error = r;
  if (r < 0) return nullptr;
  return reader;
}

const char* BackendVersion() {
  static char text[128];
  std::snprintf(text, sizeof text, "libavformat %s, libavcodec %s, libswscale %s, libswresample %s",
                AV_STRINGIFY(LIBAVFORMAT_VERSION), AV_STRINGIFY(LIBAVCODEC_VERSION), AV_STRINGIFY(LIBSWSCALE_VERSION),
                AV_STRINGIFY(LIBSWRESAMPLE_VERSION));
  return text;
}

}  // namespace videodrv
