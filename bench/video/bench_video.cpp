// Decoding a 1280x720 MPEG-4 video into 32-bit RGBA frames through the video
// player (the reader's decode and conversion, then the player's copy into the
// draw buffer), against plain libavformat/libavcodec calls that decode the same
// file and convert each frame to raw RGBA with libswscale, in the same run. The
// pair runs twice: with one decoding thread (the goal's figure: it does not move
// with the machine's other load) and with the codec's own threading. A decode to
// raw frames without any conversion is measured too, for scale. The video is
// written at start with Debian's encoder (smaller under SPD_BENCH_SMOKE=1).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "DU_Vodire/Files/Graphics/Graphics_Video.h"
#include "DU_Vodire/Files/Sound/Audio_Interface.h"
#include "DU_Vodire/Win32/Clock.h"
#include "common/ratio_main.h"
#include "tests/drivers/video/testfile/video_testfile.h"

namespace {

videotest::TestVideoDesc g_Desc;
std::string g_Path;

bool Smoke() {
  const char* s = std::getenv("SPD_BENCH_SMOKE");
  return s != nullptr && s[0] == '1';
}

// Plays the whole video through the player, one video frame a game frame.
int PlayerFrames(std::vector<uint8_t>& rgba, int threads) {
  Video_SetDecoderThreads(threads);
  Video_Open(g_Path.c_str());
  int frames = 0;
  for (int i = 0; i < g_Desc.frames * 2 && Video_State() != kVideoClosed; ++i) {
    frames += Video_ReadFrame(rgba.data(), rgba.size(), g_Desc.width, g_Desc.height) == 1;
    Video_Update();
  }
  Video_Close();
  Video_Update();
  return frames;
}

// The same file decoded with plain library calls; `convert` turns each frame into
// raw RGBA as well.
int ReferenceFrames(std::vector<uint8_t>& rgba, bool convert, int threads) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, g_Path.c_str(), nullptr, nullptr) < 0) return -1;
  avformat_find_stream_info(fmt, nullptr);
  const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = avcodec_find_decoder(fmt->streams[index]->codecpar->codec_id);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(c, fmt->streams[index]->codecpar);
  c->thread_count = threads;
  if (threads != 1) c->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  avcodec_open2(c, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* sws = nullptr;
  int frames = 0;
  auto drain = [&] {
    while (avcodec_receive_frame(c, frame) == 0) {
      if (convert) {
        sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                   frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        uint8_t* dst[4] = {rgba.data(), nullptr, nullptr, nullptr};
        const int stride[4] = {frame->width * 4, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
      }
      benchmark::DoNotOptimize(frame->data[0][0]);
      ++frames;
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == index) {
      avcodec_send_packet(c, pkt);
      drain();
    }
    av_packet_unref(pkt);
  }
  avcodec_send_packet(c, nullptr);
  drain();
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&c);
  avformat_close_input(&fmt);
  return frames;
}

void Report(benchmark::State& state, int frames) {
  if (frames != g_Desc.frames) state.SkipWithError("not every frame was decoded");
  state.counters["fps"] = benchmark::Counter(double(frames) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// range(0): decoding threads (1, or 0 for the codec's choice).
void BM_player_decode_convert(benchmark::State& state) {
  std::vector<uint8_t> rgba(size_t(g_Desc.width) * g_Desc.height * 4 + kVideoFrameSlack);  // as the video draw gives it
  int frames = 0;
  for (auto _ : state) frames = PlayerFrames(rgba, int(state.range(0)));
  Report(state, frames);
}

void BM_reference_decode_convert(benchmark::State& state) {
  std::vector<uint8_t> rgba(size_t(g_Desc.width) * g_Desc.height * 4);
  int frames = 0;
  for (auto _ : state) frames = ReferenceFrames(rgba, true, int(state.range(0)));
  Report(state, frames);
}

void BM_reference_decode_only(benchmark::State& state) {
  std::vector<uint8_t> rgba;
  int frames = 0;
  for (auto _ : state) frames = ReferenceFrames(rgba, false, int(state.range(0)));
  Report(state, frames);
}

BENCHMARK(BM_player_decode_convert)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_reference_decode_convert)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_reference_decode_only)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The machine is shared: the pair is also timed alternately, one run of each per
// round, and the medians compared, so that a burst of other load falls on both.
void AlternatedRatio(int threads, int rounds) {
  std::vector<uint8_t> rgba(size_t(g_Desc.width) * g_Desc.height * 4 + kVideoFrameSlack);  // as the video draw gives it
  std::vector<double> ours, reference;
  auto time = [](auto&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  for (int i = 0; i < rounds; ++i) {
    ours.push_back(time([&] { PlayerFrames(rgba, threads); }));
    reference.push_back(time([&] { ReferenceFrames(rgba, true, threads); }));
  }
  std::sort(ours.begin(), ours.end());
  std::sort(reference.begin(), reference.end());
  const double a = ours[ours.size() / 2], b = reference[reference.size() / 2];
  std::printf("alternated, %s: player %.1f ms (%.0f frames/s), reference %.1f ms (%.0f frames/s), ratio %.2f%s\n",
              threads == 1 ? "one decoding thread" : "the codec's threads", a, g_Desc.frames * 1000.0 / a, b,
              g_Desc.frames * 1000.0 / b, a / b, threads == 1 ? " (goal: at most 1.2)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  g_Desc.width = Smoke() ? 320 : 1280;
  g_Desc.height = Smoke() ? 180 : 720;
  g_Desc.fps = 30;
  g_Desc.frames = Smoke() ? 6 : 90;
  g_Desc.gop = 30;
  g_Desc.quality = 4;
  g_Desc.busyPicture = true;
  g_Desc.audio = false;
  g_Path = "/tmp/spd_bench_video_" + std::to_string(getpid()) + ".mkv";
  std::string error;
  if (!videotest::WriteTestVideo(g_Path, g_Desc, &error)) {
    std::fprintf(stderr, "bench_video: %s\n", error.c_str());
    return 1;
  }
  g_AudioDisabled = true;  // pictures only: the reference decodes no sound
  g_GameClock.SetFPS(g_Desc.fps);
  bench_common::RatioReporter reporter;
  const bool ok = bench_common::RunWithRatios(&argc, argv, &reporter);
  bench_common::PrintRatio(reporter, "BM_player_decode_convert/1/real_time",
                           "BM_reference_decode_convert/1/real_time", "one decoding thread; goal: at most 1.2");
  bench_common::PrintRatio(reporter, "BM_player_decode_convert/0/real_time",
                           "BM_reference_decode_convert/0/real_time", "the codec's threads; moves with the load");
  bench_common::PrintRatio(reporter, "BM_player_decode_convert/1/real_time", "BM_reference_decode_only/1/real_time",
                           "for scale: decoding without converting");
  AlternatedRatio(1, Smoke() ? 1 : 9);
  AlternatedRatio(0, Smoke() ? 1 : 9);
  std::remove(g_Path.c_str());
  return ok ? 0 : 1;
}
