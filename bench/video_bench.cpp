// Video: the Theora layer video against bare libtheora on the same packets (and its conversion
// against a memcpy of the frame), and the full-window player against bare libavcodec decoding of
// the same file (10 s), with its dropped pictures and picture-to-sound drift in real time.
// Decoding runs on worker threads: times are wall-clock.
// Pairs sit next to each other; compare their time per frame within the same run.
#include <benchmark/benchmark.h>
#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "graphics/surface.h"
#include "made_files.h"
#include "media/mixed_output.h"
#include "media/theora_video.h"
#include "media/window_video.h"

namespace {

namespace fs = std::filesystem;

// Videos made by ffmpeg (scripts/install-deps.sh), once per run.
std::filesystem::path Video(const std::string& name, const std::string& command) {
  return kavelin::bench::MadeFile(name, command);
}

const fs::path& Theora720() {
  static const fs::path p = Video("t720.ogv",
                                  "ffmpeg -y -f lavfi -i testsrc2=size=1280x720:rate=30 -frames:v 90 -pix_fmt yuv420p "
                                  "-c:v libtheora -q:v 6 -g 30 t720.ogv");
  return p;
}

const fs::path& H264At1080() {
  static const fs::path p = Video("h1080.mp4",
                                  "ffmpeg -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i "
                                  "sine=frequency=440:sample_rate=48000 -t 10 -pix_fmt yuv420p -c:v libx264 -preset "
                                  "ultrafast -g 30 -c:a aac -shortest h1080.mp4");
  return p;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every packet of the first Theora stream, headers first.
std::vector<std::string> TheoraPackets(const std::string& bytes) {
  std::vector<std::string> packets;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
  std::memcpy(buffer, bytes.data(), bytes.size());
  ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
  ogg_stream_state stream;
  bool have_stream = false;
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    if (!have_stream) {
      ogg_stream_init(&stream, ogg_page_serialno(&page));
      have_stream = true;
    }
    if (ogg_stream_pagein(&stream, &page) != 0) continue;
    ogg_packet packet;
    while (ogg_stream_packetout(&stream, &packet) == 1)
      packets.emplace_back(reinterpret_cast<const char*>(packet.packet), static_cast<std::size_t>(packet.bytes));
  }
  if (have_stream) ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  return packets;
}

void BM_TheoraBareLibrary720p(benchmark::State& state) {
  const std::vector<std::string> packets = TheoraPackets(ReadAll(Theora720()));
  std::int64_t frames = 0;
  for (auto _ : state) {
    th_info info;
    th_comment comment;
    th_setup_info* setup = nullptr;
    th_info_init(&info);
    th_comment_init(&comment);
    std::size_t i = 0;
    for (; i < packets.size(); ++i) {
      ogg_packet packet{};
      packet.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(packets[i].data()));
      packet.bytes = static_cast<long>(packets[i].size());
      packet.b_o_s = i == 0;
      if (th_decode_headerin(&info, &comment, &setup, &packet) <= 0) break;
    }
    th_dec_ctx* decoder = th_decode_alloc(&info, setup);
    th_setup_free(setup);
    for (; i < packets.size(); ++i) {
      ogg_packet packet{};
      packet.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(packets[i].data()));
      packet.bytes = static_cast<long>(packets[i].size());
      if (th_decode_packetin(decoder, &packet, nullptr) == 0) {
        th_ycbcr_buffer picture;
        th_decode_ycbcr_out(decoder, picture);
        benchmark::DoNotOptimize(picture[0].data);
      }
      ++frames;
    }
    th_decode_free(decoder);
    th_comment_clear(&comment);
    th_info_clear(&info);
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TheoraBareLibrary720p)->Unit(benchmark::kMillisecond)->UseRealTime();

// The layer video with its thread, clock and conversion, one update per frame time; the worst
// time one update spent waiting for the decoder is reported too.
void BM_TheoraLayerVideo720p(benchmark::State& state) {
  const fs::path path = Theora720();
  std::int64_t frames = 0;
  double worst_ms = 0.0;
  for (auto _ : state) {
    kavelin::CManualClock clock(1000);
    kavelin::CTheora video(clock);
    auto file = std::make_shared<kavelin::CFile>();
    if (file->Open(path.string())) {
      state.SkipWithError("no video");
      return;
    }
    auto surface = std::make_shared<kavelin::CSurface>();
    video.open(surface, file, false);
    for (int frame = 0; video.isPlaying() && frame < 200; ++frame) {
      const auto start = std::chrono::steady_clock::now();
      video.update();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      worst_ms = std::max(worst_ms, ms);
      clock.Set(1000 + static_cast<std::uint32_t>((frame + 1) * 1000 / 30 + 1));
      ++frames;
    }
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["worst_update_ms"] = worst_ms;
}
BENCHMARK(BM_TheoraLayerVideo720p)->Unit(benchmark::kMillisecond)->UseRealTime();

// The conversion's baseline: copying one 720p BGRA frame.
void BM_Memcpy720pFrame(benchmark::State& state) {
  std::vector<std::uint8_t> from(1280 * 720 * 4, 1), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * from.size()));
}
BENCHMARK(BM_Memcpy720pFrame)->Unit(benchmark::kMicrosecond);

void BM_AvcodecBareDecode1080p(benchmark::State& state) {
  const std::string path = H264At1080().string();
  std::int64_t frames = 0;
  for (auto _ : state) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0) {
      state.SkipWithError("no video");
      return;
    }
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[index]->codecpar);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == index && avcodec_send_packet(context, packet) >= 0)
        while (avcodec_receive_frame(context, frame) >= 0) ++frames;
      av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    while (avcodec_receive_frame(context, frame) >= 0) ++frames;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AvcodecBareDecode1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// The player as a fixed-step run drives it (waiting for every picture): decoding, scaling to a
// 1280x720 back buffer and the sound, as fast as they go.
void BM_WindowPlayer1080pFixedStep(benchmark::State& state) {
  const std::string path = H264At1080().string();
  std::int64_t frames = 0;
  for (auto _ : state) {
    kavelin::CMixer mixer;
    kavelin::CClockedMixerOutput output(mixer, nullptr);
    kavelin::CVideo video(mixer, true);
    video.picture()->setClientSize(1280, 720);
    if (video.play(path, 0)) {
      state.SkipWithError("no video");
      return;
    }
    for (int frame = 0; video.isPlaying() && frame < 60 * 12; ++frame) {
      const std::uint32_t now = 1 + static_cast<std::uint32_t>(frame * 1000 / 60);
      video.update(now);
      output.Advance(now);
    }
    frames += 300;  // the file's pictures
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowPlayer1080pFixedStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Real time at 60 frames per second, the mixer pulled in step like a device: the share of
// pictures dropped and the largest distance between the sound's clock and the picture shown.
void BM_WindowPlayer1080pRealTime(benchmark::State& state) {
  const std::string path = H264At1080().string();
  for (auto _ : state) {
    kavelin::CMixer mixer;
    kavelin::CClockedMixerOutput output(mixer, nullptr);
    kavelin::CVideo video(mixer, false);
    video.picture()->setClientSize(1280, 720);
    if (video.play(path, 0)) {
      state.SkipWithError("no video");
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    double drift = 0.0;
    int frames = 0;
    for (; video.isPlaying() && frames < 60 * 12; ++frames) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(frames * 1000000 / 60));
      const auto now = static_cast<std::uint32_t>(
          1 + std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
      video.update(now);
      output.Advance(now);
      // The picture shown should be the one due: how far it lags the sound's clock beyond its
      // own 33 ms is the drift.
      const double distance = static_cast<double>(video.mediaTime() - video.picture()->frame().pts_ms) - 1000.0 / 30.0;
      if (frames > 30 && video.isPlaying()) drift = std::max(drift, std::max(0.0, distance));
    }
    state.counters["dropped_%"] = 100.0 * static_cast<double>(video.droppedFrames()) / 300.0;
    state.counters["av_drift_ms"] = drift;
    state.counters["engine_frames"] = frames;
  }
}
BENCHMARK(BM_WindowPlayer1080pRealTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
