/*
 * Encodes a short synthetic clip with libavcodec and muxes it with libavformat into a file, and
 * for callers that want bytes reads that file back into memory. WriteTestVideo sets up the muxer
 * and the encoders, writes the header, then loops over the pictures, sending the sound due by the
 * end of a picture before the picture itself. Pictures and sound both pass through Writer::Encode,
 * which hands the packets to the muxer. The order is fixed: streams before the header, the header
 * before packets, both encoders flushed before the trailer.
 */
#include "tests/drivers/video/testfile/video_testfile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace videotest {

namespace {

// Owns the FFmpeg objects of one encode, so an early return from WriteTestVideo needs no cleanup
// of its own. Members start null because the destructor may run before they are all made, and the
// free functions it calls accept null. The two streams belong to fmt and go with it.
struct Writer {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* venc = nullptr;
  AVCodecContext* aenc = nullptr;
  AVStream* vs = nullptr;
  AVStream* as = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  SwsContext* sws = nullptr;
  bool headerWritten = false;

  ~Writer() {
    sws_freeContext(sws);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&venc);
    avcodec_free_context(&aenc);
    if (fmt != nullptr) {
      // avformat_free_context does not close the output, so the file is flushed and closed here
      // first.
      if (fmt->pb != nullptr) avio_closep(&fmt->pb);
      avformat_free_context(fmt);
    }
  }

  // Sends one frame (null flushes) and writes every packet that comes out.
  bool Encode(AVCodecContext* c, AVStream* s, AVFrame* f) {
    if (avcodec_send_frame(c, f) < 0) return false;
    for (;;) {
      const int r = avcodec_receive_packet(c, pkt);
      // EAGAIN means the encoder wants another frame, EOF that a flush has given its last packet;
      // both end the loop as success.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // The muxer may choose its own time base when the header is written. Matroska counts
      // milliseconds, so at 10 fps the picture with pts 3 is written at 300.
      av_packet_rescale_ts(pkt, c->time_base, s->time_base);
      pkt->stream_index = s->index;
      if (av_interleaved_write_frame(fmt, pkt) < 0) return false;
    }
  }
};

// Returns false so that a failing step can set its text and leave in one statement.
bool Fail(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
  return false;
}

// Writes packed RGB, width * 3 bytes a row, so rgb must hold at least width * height * 3 bytes.
// The result depends on desc and index alone and is the same on each run.
void FillPicture(const TestVideoDesc& desc, int index, std::vector<uint8_t>& rgb) {
  const int w = desc.width, h = desc.height;
  if (!desc.busyPicture) {
    const size_t n = desc.colours.size();
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // 2 for the lower half plus 1 for the right half. With three colours, picture 2 has
        // colours[5 % 3] = colours[2] at the bottom right, the same as at the top left; four
        // colours keep the quadrants apart.
        const int q = desc.quadrants ? (y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0) : 0;
        const uint32_t c = desc.colours[size_t(index + q) % n];
        uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
        p[0] = uint8_t(c >> 16);
        p[1] = uint8_t(c >> 8);
        p[2] = uint8_t(c);
      }
    }
    return;
  }
  // Xorshift state, stepped once a pixel. Seeding it from the index gives the pictures different
  // noise that still repeats from run to run.
  uint32_t seed = 2463534242u + uint32_t(index) * 977u;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
      p[0] = uint8_t((x + index * 4) * 255 / (w + 1));
      p[1] = uint8_t((y * 2 + index * 3) & 0xFF);
      p[2] = uint8_t(((x ^ y) + index * 7 + (seed & 31)) & 0xFF);
    }
  }
}

}  // namespace

// The container comes from desc, not from the path's extension. After a failure a partly written
// file may remain at path.
bool WriteTestVideo(const std::string& path, const TestVideoDesc& desc, std::string* error) {
  Writer w;
  if (avformat_alloc_output_context2(&w.fmt, nullptr, desc.container.c_str(), path.c_str()) < 0 || w.fmt == nullptr)
    return Fail(error, "no muxer " + desc.container);
  w.pkt = av_packet_alloc();
  w.frame = av_frame_alloc();

  const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (vc == nullptr) return Fail(error, "no MPEG-4 encoder");
  w.venc = avcodec_alloc_context3(vc);
  w.venc->width = desc.width;
  w.venc->height = desc.height;
  w.venc->pix_fmt = AV_PIX_FMT_YUV420P;
  w.venc->time_base = AVRational{1, desc.fps};
  w.venc->framerate = AVRational{desc.fps, 1};
  w.venc->gop_size = desc.gop;
  // Without B-frames the packets leave the encoder in picture order.
  w.venc->max_b_frames = 0;
  w.venc->flags |= AV_CODEC_FLAG_QSCALE;
  // A fixed quantiser instead of a bit rate; global_quality is in lambda units, hence the factor.
  w.venc->global_quality = FF_QP2LAMBDA * desc.quality;
  // Matroska, for one, keeps the codec's set-up data in the file header. The flag must be set
  // before avcodec_open2, which makes that data, and the parameters are copied to the stream after
  // it.
  if (w.fmt->oformat->flags & AVFMT_GLOBALHEADER) w.venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(w.venc, vc, nullptr) < 0) return Fail(error, "MPEG-4 encoder refused the settings");
  w.vs = avformat_new_stream(w.fmt, nullptr);
  avcodec_parameters_from_context(w.vs->codecpar, w.venc);
  w.vs->time_base = w.venc->time_base;
  w.vs->avg_frame_rate = w.venc->framerate;

  if (desc.audio) {
    const AVCodec* ac = avcodec_find_encoder_by_name(desc.audioCodec.c_str());
    if (ac == nullptr) return Fail(error, "no encoder " + desc.audioCodec);
    w.aenc = avcodec_alloc_context3(ac);
    const AVSampleFormat* fmts = ac->sample_fmts;
    w.aenc->sample_fmt = fmts != nullptr ? fmts[0] : AV_SAMPLE_FMT_S16;
    w.aenc->sample_rate = desc.audioRate;
    av_channel_layout_default(&w.aenc->ch_layout, desc.audioChannels);
    w.aenc->time_base = AVRational{1, desc.audioRate};
    w.aenc->bit_rate = 128000;
    if (w.fmt->oformat->flags & AVFMT_GLOBALHEADER) w.aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.aenc, ac, nullptr) < 0) return Fail(error, desc.audioCodec + " refused the settings");
    // The sample loop below writes these two layouts: interleaved 16-bit and planar float.
    if (w.aenc->sample_fmt != AV_SAMPLE_FMT_S16 && w.aenc->sample_fmt != AV_SAMPLE_FMT_FLTP)
      return Fail(error, "unexpected sample format of " + desc.audioCodec);
    w.as = avformat_new_stream(w.fmt, nullptr);
    avcodec_parameters_from_context(w.as->codecpar, w.aenc);
    w.as->time_base = w.aenc->time_base;
  }

  if (!(w.fmt->oformat->flags & AVFMT_NOFILE) && avio_open(&w.fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
    return Fail(error, "cannot write " + path);
  if (avformat_write_header(w.fmt, nullptr) < 0) return Fail(error, "header not written");

  // Pictures and sound alternate by time so that the file interleaves them.
  // With room after the picture: the converter's vector code reads whole blocks.
  std::vector<uint8_t> rgb(size_t(desc.width) * desc.height * 3 + 256);
  w.sws = sws_getContext(desc.width, desc.height, AV_PIX_FMT_RGB24, desc.width, desc.height, AV_PIX_FMT_YUV420P,
                         SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  AVFrame* vf = av_frame_alloc();
  vf->format = AV_PIX_FMT_YUV420P;
  vf->width = desc.width;
  vf->height = desc.height;
  av_frame_get_buffer(vf, 0);
  const int64_t audioTotal = desc.audio ? AudioFrames(desc) : 0;
  // PCM encoders report a frame size of 0 and take any count, so 1024 is used. An encoder with a
  // fixed size needs that many samples in a frame, except in the last.
  const int chunk = (w.aenc != nullptr && w.aenc->frame_size > 0) ? w.aenc->frame_size : 1024;
  // Samples in one cycle of about 440 Hz: 48000 / 440 = 109, so the level flips after 54. The
  // minimum of 2 keeps period / 2 from being a zero divisor.
  const int period = std::max(2, desc.audioRate / 440);
  int64_t audioDone = 0;
  bool ok = true;
  for (int i = 0; i < desc.frames && ok; ++i) {
    // Sound due by the end of picture i. At 48000 Hz and 10 fps that is 4800 samples for picture
    // 0; in chunks of 1024 five go out, 5120 samples, and picture 1 carries on from there up to
    // 9600.
    const int64_t audioUntil = std::min(audioTotal, int64_t(i + 1) * desc.audioRate / desc.fps);
    while (ok && w.aenc != nullptr && audioDone < audioUntil) {
      const int n = int(std::min<int64_t>(chunk, audioTotal - audioDone));
      AVFrame* af = av_frame_alloc();
      af->format = w.aenc->sample_fmt;
      af->nb_samples = n;
      af->sample_rate = desc.audioRate;
      av_channel_layout_copy(&af->ch_layout, &w.aenc->ch_layout);
      av_frame_get_buffer(af, 0);
      for (int s = 0; s < n; ++s) {
        // Counted from the start of the clip, so the wave runs on unbroken from one chunk to the
        // next.
        const int64_t k = audioDone + s;
        const int16_t v = ((k / (period / 2)) & 1) ? int16_t(-desc.audioLevel) : desc.audioLevel;
        for (int c = 0; c < desc.audioChannels; ++c) {
          if (af->format == AV_SAMPLE_FMT_S16) reinterpret_cast<int16_t*>(af->data[0])[s * desc.audioChannels + c] = v;
          else reinterpret_cast<float*>(af->extended_data[c])[s] = float(v) / 32768.0f;
        }
      }
      af->pts = audioDone;
      audioDone += n;
      ok = w.Encode(w.aenc, w.as, af);
      av_frame_free(&af);
    }
    FillPicture(desc, i, rgb);
    // The encoder may still hold a reference to the last picture's buffer; this gives vf a buffer
    // of its own before it is overwritten.
    av_frame_make_writable(vf);
    const uint8_t* src[1] = {rgb.data()};
    const int srcStride[1] = {desc.width * 3};
    sws_scale(w.sws, src, srcStride, 0, desc.height, vf->data, vf->linesize);
    vf->pts = i;
    ok = ok && w.Encode(w.venc, w.vs, vf);
  }
  // Writer does not own this frame, so it is freed before the first return that follows the loop.
  av_frame_free(&vf);
  if (!ok) return Fail(error, "encoding failed");
  if (!w.Encode(w.venc, w.vs, nullptr)) return Fail(error, "video flush failed");
  if (w.aenc != nullptr && !w.Encode(w.aenc, w.as, nullptr)) return Fail(error, "audio flush failed");
  if (av_write_trailer(w.fmt) < 0) return Fail(error, "trailer not written");
  return true;
}

// Gives an empty vector on failure, with the text in *error when error is not null.
std::vector<uint8_t> MakeTestVideo(const TestVideoDesc& desc, std::string* error) {
  char name[] = "/tmp/spd_video_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) {
    Fail(error, "no temporary file");
    return {};
  }
  // mkstemp has created the file and filled in its unique name; the muxer opens it again by path.
  close(fd);
  std::vector<uint8_t> bytes;
  // Writer is destroyed before the call returns, so the file is closed and complete when it is
  // read.
  if (WriteTestVideo(name, desc, error)) {
    std::ifstream in(name, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::remove(name);
  return bytes;
}

}  // namespace videotest
