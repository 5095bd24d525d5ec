// Ogg Vorbis images written with libvorbisenc for the tests.
#include "audio_fixture.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>

namespace audiotest {

// Encodes a sine into an in-memory Ogg Vorbis image: header packets first, then blocks of up to
// 1024 frames, each drained through analysis, bitrate management and paging before the next goes
// in. Channel c is shifted by c radians, so the channels differ.
std::vector<uint8_t> MakeOgg(uint32_t rate, int channels, size_t frames, float frequency) {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, long(rate), 0.4f) != 0) abort();
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1234);
  ogg_packet h, hc, hcode;
  vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
  ogg_stream_packetin(&os, &h);
  ogg_stream_packetin(&os, &hc);
  ogg_stream_packetin(&os, &hcode);
  ogg_page og;
  // Copies the current page at once, because its header and body point into memory that the stream
  // reuses.
  auto put = [&] {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  };
  while (ogg_stream_flush(&os, &og)) put();
  size_t done = 0;
  bool eos = false;
  while (!eos) {
    // With 2500 frames, n runs 1024, 1024, 452 and then 0.
    size_t n = std::min<size_t>(1024, frames - done);
    if (n == 0) {
      // Writing zero frames marks the end of input, so the encoder releases its last blocks and
      // flags the final packet.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, int(n));
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
          buf[c][i] = 0.5f * std::sin(2.0f * 3.14159265f * frequency * float(done + i) / float(rate) + float(c));
      vorbis_analysis_wrote(&vd, int(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          put();
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // Pages leave above only when full enough; this pushes out the rest and ends the loop even if
    // no page carried the end flag.
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &og)) {
        put();
        if (ogg_page_eos(&og)) eos = true;
      }
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace audiotest
