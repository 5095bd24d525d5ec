// libFuzzer target of the Ogg Vorbis reader: any bytes are decoded whole, read for
// their information, and decoded block by block as a looping stream with a seek,
// the way a decoding task does; nothing may read outside the data.
#include <cmath>
#include <cstdint>
#include <vector>

#include <vorbis/vorbisenc.h>

#include "DU_Vodire/ZRAL/src/ZRAL_Internal.h"
#include "audio_fuzz_seed.h"

namespace {

// Start-up encodes a short sine tone as the corpus seed and silences the library's log. Each input
// then goes through the three readers in turn, and block decoding runs only if the opened stream
// reaches state 2.
void NoLog(int, const char*, ...) {}

std::vector<uint8_t> SeedOgg() {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  vorbis_encode_init_vbr(&vi, 1, 8000, 0.1f);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 3);
  ogg_packet h, hc, hcode;
  vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
  ogg_stream_packetin(&os, &h);
  ogg_stream_packetin(&os, &hc);
  ogg_stream_packetin(&os, &hcode);
  ogg_page og;
  // Copies the page at once, because its header and body point into memory the stream state reuses
  // on later calls.
  auto put = [&] {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  };
  while (ogg_stream_flush(&os, &og)) put();
  // 2000 samples at 8000 Hz last 0.25 s, so the loop from 0.01 to 0.2 and the seek to 0.05 fall
  // inside the seed.
  float** buf = vorbis_analysis_buffer(&vd, 2000);
  for (int i = 0; i < 2000; ++i) buf[0][i] = 0.5f * std::sin(0.1f * float(i));
  vorbis_analysis_wrote(&vd, 2000);
  // A count of zero marks the end of the input; without it the encoder would hold back the last
  // blocks.
  vorbis_analysis_wrote(&vd, 0);
  while (vorbis_analysis_blockout(&vd, &vb) == 1) {
    vorbis_analysis(&vb, nullptr);
    vorbis_bitrate_addblock(&vb);
    ogg_packet op;
    while (vorbis_bitrate_flushpacket(&vd, &op)) {
      ogg_stream_packetin(&os, &op);
      while (ogg_stream_pageout(&os, &og)) put();
    }
  }
  while (ogg_stream_flush(&os, &og)) put();
  ogg_stream_clear(&os);
  // The block and the analysis state go before the info, which the analysis state still points to.
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedIfEmpty(*argc, *argv, "seed.ogg", SeedOgg());
  ZRAL_LoggingFunctions log{NoLog};
  ZRAL_SetLoggingFunctions(&log);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A heap copy of exactly the input's size lets the address sanitizer catch a read past the end.
  std::vector<uint8_t> image(data, data + size);
  if (auto whole = zral::DecodeWholeMemoryStream(image.data(), image.size())) zral::g_alloc.free(whole->data);
  zral::StreamInfo info;
  zral::ReadStreamInfoFromMemory(image.data(), image.size(), &info);

  auto stream = zral::MakeVorbisMemoryStream(image.data(), image.size());
  stream->Open();
  if (stream->State() != 2) return 0;
  std::vector<uint8_t> block(16384);
  // An odd input length loops, an even one plays once.
  stream->SetLooping(size & 1);
  stream->SetLoopStart(0.01);
  stream->SetLoopEnd(0.2);
  // The limit of 64 blocks ends a looping stream that would otherwise keep decoding.
  for (int i = 0; i < 64 && stream->State() == 2; ++i) {
    zral::StreamBuffer b(block.data(), block.size(), 1);
    stream->Decode(&b);
    if (b.used > b.capacity) __builtin_trap();
    if (i == 3) stream->Seek(0.05);
  }
  stream->Close();
  return 0;
}
