// The full-window video player on libavformat, libavcodec, libswscale and libswresample.
#include "media/window_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>

namespace kavelin {
namespace {

constexpr std::size_t kFramesAhead = 3;     // pictures the worker decodes ahead of the clock
constexpr std::size_t kMaxFrames = 24;      // more only while the sound lags; never past this
constexpr std::size_t kAudioAhead = 22050;  // frames of sound (0.5 s) the worker keeps queued
constexpr std::size_t kAudioNeed = 2048;    // what one engine frame may take, with room to spare
constexpr std::size_t kAudioCapacity = 4 * CMixer::kRate;

}  // namespace

SLetterbox SLetterbox::Fit(int w, int h, int cw, int ch) {
  SLetterbox box;
  if (w <= 0 || h <= 0 || cw <= 0 || ch <= 0) return box;
  if (std::int64_t{w} * ch < std::int64_t{cw} * h) {
    box.height = ch;
    box.width = static_cast<int>(std::int64_t{ch} * w / h);
    box.x = (cw - box.width) / 2;
  } else {
    box.width = cw;
    box.height = static_cast<int>(std::int64_t{cw} * h / w);
    box.y = (ch - box.height) / 2;
  }
  if (box.width <= 0 || box.height <= 0) return {};
  return box;
}

// ---- the picture ----

void CVideoPicture::show(bool on) {
  showing_ = on;
  if (!on) has_frame_ = false;
}

void CVideoPicture::setFrame(SVideoFrame& frame) {
  std::swap(frame_, frame);
  has_frame_ = true;
  changed_ = true;
}

void CVideoPicture::setClientSize(int width, int height) {
  client_w_.store(width);
  client_h_.store(height);
}

void CVideoPicture::draw(IGraphicsRenderer& renderer) {
  const int cw = renderer.getWidth(), ch = renderer.getHeight();
  setClientSize(cw, ch);
  renderer.clear();
  const SLetterbox& box = frame_.box;
  if (!has_frame_ || box.width <= 0 || box.height <= 0) return;
  if (!surface_) surface_ = renderer.createSurface();
  if (!surface_) return;
  bool rebuilt = false;
  if (changed_) {
    if (surface_->getWidth() != box.width || surface_->getHeight() != box.height ||
        surface_->getFormat() != kSurfaceFormatOpaque) {
      if (surface_->create(box.width, box.height, kSurfaceFormatOpaque)) return;
      rebuilt = true;
    }
    surface_->lock();
    const std::size_t row_bytes = static_cast<std::size_t>(box.width) * 4;
    for (int y = 0; y < box.height; ++y) {
      std::uint8_t* row = surface_->row(y);
      if (row) std::memcpy(row, frame_.pixels.data() + y * row_bytes, row_bytes);
    }
  }
  SLayerDraw layer;
  layer.object = this;
  layer.image = surface_.get();
  // Made for another client size (the first pictures, or a window resized since): fitted anew,
  // stretched by the renderer until the worker's pictures have the new size.
  SLetterbox place = box;
  if (frame_.client_w != cw || frame_.client_h != ch) place = SLetterbox::Fit(box.width, box.height, cw, ch);
  if (place.width <= 0 || place.height <= 0) return;
  const float sx = static_cast<float>(place.width) / box.width;
  const float sy = static_cast<float>(place.height) / box.height;
  layer.world = {sx, 0.0f, static_cast<float>(place.x), 0.0f, sy, static_cast<float>(place.y)};
  layer.dirty = changed_ ? 4u : 0u;
  layer.worldRebuilt = rebuilt || !(layer.world == last_world_);
  last_world_ = layer.world;
  layer.cache = &cache_;
  changed_ = false;
  renderer.drawLayer(layer);
}

// ---- the decoder ----

struct CVideo::CDecoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int video_index = -1;
  int audio_index = -1;
  AVRational video_base{1, 1000};
  AVRational audio_base{1, 1000};
  std::int64_t start_ms = 0;     // the file's start time: media time 0
  std::int64_t frame_ms = 33;    // nominal picture duration
  std::int64_t next_pts_ms = 0;  // for pictures without a time stamp
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  bool audio_started = false;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<std::int16_t> pcm;

  ~CDecoder() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(scaler);
    swr_free(&resampler);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&format);
  }

  static AVCodecContext* OpenCodec(AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context || avcodec_parameters_to_context(context, stream->codecpar) < 0 ||
        avcodec_open2(context, codec, nullptr) < 0) {
      avcodec_free_context(&context);
      return nullptr;
    }
    return context;
  }

  // true = failure: no stream that can be decoded.
  bool Open(const std::string& path) {
    if (!packet || !frame) return true;
    // A plain file, never a URL or another protocol the name might spell ("concat:", "http:").
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&format, ("file:" + path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return true;
    if (avformat_find_stream_info(format, nullptr) < 0) return true;
    if (format->start_time != AV_NOPTS_VALUE) start_ms = av_rescale(format->start_time, 1000, AV_TIME_BASE);
    const int v = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // A cover picture of a sound file is no video.
    if (v >= 0 && !(format->streams[v]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      AVStream* stream = format->streams[v];
      video = OpenCodec(stream);
      if (video && video->width > 0 && video->height > 0 && video->width <= kMaxSurfaceSide &&
          video->height <= kMaxSurfaceSide) {
        video_index = v;
        video_base = stream->time_base;
        AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
        if (rate.num > 0 && rate.den > 0) frame_ms = std::max<std::int64_t>(1, av_rescale(1000, rate.den, rate.num));
      } else {
        avcodec_free_context(&video);
      }
    }
    const int a = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (a >= 0) {
      audio = OpenCodec(format->streams[a]);
      if (audio) {
        audio_index = a;
        audio_base = format->streams[a]->time_base;
      }
    }
    return video_index < 0 && audio_index < 0;
  }

  std::int64_t Milliseconds(std::int64_t pts, AVRational base) const {
    return av_rescale_q(pts, base, AVRational{1, 1000}) - start_ms;
  }
};

CVideo::CVideo(CMixer& mixer, bool wait_for_decoder) : mixer_(mixer), wait_(wait_for_decoder) {
  // A damaged file is refused or ends the video; the libraries' own reports would only be noise.
  av_log_set_level(AV_LOG_QUIET);
}

CVideo::~CVideo() { stop(); }

bool CVideo::play(const std::string& os_path, std::int32_t millibels) {
  stop();
  auto decoder = std::make_unique<CDecoder>();
  if (decoder->Open(os_path)) return true;
  if (decoder->audio_index >= 0) {
    voice_ = mixer_.CreatePushedVoice(kAudioCapacity);
    volume_ = millibels;
    voice_->SetVolume(muted_ ? kSilentMillibels : volume_);
    voice_->Play();
  }
  decoder_ = std::move(decoder);
  {
    std::lock_guard lock(mutex_);
    frames_.clear();
    quit_ = false;
    video_done_ = decoder_->video_index < 0;
    audio_done_ = decoder_->audio_index < 0;
  }
  playing_ = true;
  started_ = false;
  media_time_ = 0;
  shown_end_ = 0;
  dropped_ = 0;
  picture_->show(true);
  thread_ = std::thread([this] { run(); });
  return false;
}

void CVideo::stop() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    wake_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  decoder_.reset();
  voice_.reset();
  std::lock_guard lock(mutex_);
  // The pixel buffers are kept only while a video plays.
  frames_.clear();
  spare_.clear();
  playing_ = false;
  picture_->show(false);
}

void CVideo::setMuted(bool muted) {
  muted_ = muted;
  if (voice_) voice_->SetVolume(muted_ ? kSilentMillibels : volume_);
}

std::int64_t CVideo::clockTime(std::uint32_t now) {
  if (!started_) {
    started_ = true;
    clock_start_ = now;
    clock_base_ = 0;
  }
  if (voice_) {
    bool sounding;
    {
      std::lock_guard lock(mutex_);
      sounding = !audio_done_ || voice_->Queued() > 0;
    }
    if (sounding) {
      // The sound is the clock while it plays; the frame clock carries on from it afterwards.
      clock_base_ = static_cast<std::int64_t>(voice_->Played() * 1000 / CMixer::kRate);
      clock_start_ = now;
      return clock_base_;
    }
  }
  return clock_base_ + static_cast<std::int64_t>(now - clock_start_);
}

bool CVideo::workerAhead() const {
  if (frames_.size() >= kMaxFrames) return true;
  const bool pictures = video_done_ || frames_.size() >= kFramesAhead;
  const bool sound = audio_done_ || voice_->Queued() >= kAudioAhead;
  return pictures && sound;
}

bool CVideo::decoderSettled(std::int64_t time) const {
  // A worker that is far enough ahead decodes nothing more until this thread takes something.
  if (quit_ || workerAhead()) return true;
  const bool pictures = video_done_ || (!frames_.empty() && frames_.back().pts_ms > time);
  const bool sound = audio_done_ || voice_->Queued() >= kAudioNeed;
  return pictures && sound;
}

void CVideo::update(std::uint32_t now) {
  if (!playing_) return;
  const std::int64_t time = clockTime(now);
  media_time_ = time;
  SVideoFrame shown;
  bool have = false;
  std::unique_lock lock(mutex_);
  for (;;) {
    bool popped = false;
    while (!frames_.empty() && frames_.front().pts_ms <= time) {
      if (have) {
        ++dropped_;
        spare_.push_back(std::move(shown));
      }
      shown = std::move(frames_.front());
      frames_.pop_front();
      have = popped = true;
    }
    if (popped) wake_.notify_all();  // room again for the worker
    if (!wait_ || decoderSettled(time)) break;
    wake_.wait(lock);
  }
  const bool video_over = video_done_ && frames_.empty();
  const bool audio_over = audio_done_ && (!voice_ || voice_->Queued() == 0);
  lock.unlock();
  if (have) {
    shown_end_ = shown.end_ms;
    picture_->setFrame(shown);  // the previous picture's buffer comes back in shown
    lock.lock();
    spare_.push_back(std::move(shown));
    lock.unlock();
  }
  // The end: every picture shown for its time and every sample played.
  if (video_over && audio_over && time >= shown_end_) stop();
}

void CVideo::run() {
  CDecoder& d = *decoder_;
  // Hands a picture over; false when the player is stopping.
  auto deliver = [&](AVFrame* frame) {
    std::int64_t pts = frame->best_effort_timestamp;
    const std::int64_t pts_ms = pts == AV_NOPTS_VALUE ? d.next_pts_ms : d.Milliseconds(pts, d.video_base);
    d.next_pts_ms = pts_ms + d.frame_ms;
    int cw = picture_->clientWidth(), ch = picture_->clientHeight();
    if (cw <= 0 || ch <= 0) {
      cw = frame->width;
      ch = frame->height;
    }
    const SLetterbox box = SLetterbox::Fit(frame->width, frame->height, cw, ch);
    if (box.width <= 0) return true;
    SVideoFrame out;
    {
      std::unique_lock lock(mutex_);
      if (!spare_.empty()) {
        out = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    out.pts_ms = pts_ms;
    out.end_ms = pts_ms + d.frame_ms;
    out.client_w = cw;
    out.client_h = ch;
    out.box = box;
    out.pixels.resize(static_cast<std::size_t>(box.width) * box.height * 4);
    d.scaler = sws_getCachedContext(d.scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                    box.width, box.height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!d.scaler) return true;
    std::uint8_t* planes[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {box.width * 4, 0, 0, 0};
    sws_scale(d.scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    std::unique_lock lock(mutex_);
    if (quit_) return false;
    frames_.push_back(std::move(out));
    wake_.notify_all();
    return true;
  };
  // Pushes PCM, waiting for room; false when the player is stopping.
  auto push = [&](const std::int16_t* samples, std::size_t count) {
    while (count > 0) {
      const std::size_t n = voice_->Push(samples, count);
      samples += 2 * n;
      count -= n;
      std::unique_lock lock(mutex_);
      if (quit_) return false;
      if (n > 0) {
        wake_.notify_all();
        continue;
      }
      // The mixer takes sound at its own pace and tells nobody: look again shortly.
      wake_.wait_for(lock, std::chrono::milliseconds(2));
    }
    return true;
  };
  // Converts a frame of sound (null: what the resampler still holds) and pushes it.
  auto convert = [&](AVFrame* frame) {
    if (!frame && !d.resampler) return true;
    if (!d.resampler) {
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      if (swr_alloc_set_opts2(&d.resampler, &stereo, AV_SAMPLE_FMT_S16, static_cast<int>(CMixer::kRate),
                              &frame->ch_layout, static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                              nullptr) < 0) {
        swr_free(&d.resampler);
        return false;
      }
      // Mono plays at full level on both sides, as the mixer plays mono sounds.
      static const double kMonoToStereo[2] = {1.0, 1.0};
      if (frame->ch_layout.nb_channels == 1) swr_set_matrix(d.resampler, kMonoToStereo, 1);
      if (swr_init(d.resampler) < 0) {
        swr_free(&d.resampler);
        return false;
      }
    }
    if (frame && !d.audio_started) {
      d.audio_started = true;
      // Sound that starts late is preceded by silence, so that the sound's clock is media time.
      const std::int64_t pts = frame->best_effort_timestamp;
      const std::int64_t lead = pts == AV_NOPTS_VALUE ? 0 : d.Milliseconds(pts, d.audio_base);
      if (lead > 0 && lead < 60000) {
        const std::vector<std::int16_t> silence(static_cast<std::size_t>(lead * CMixer::kRate / 1000) * 2, 0);
        if (!push(silence.data(), silence.size() / 2)) return false;
      }
    }
    const int room = swr_get_out_samples(d.resampler, frame ? frame->nb_samples : 0);
    if (room <= 0) return true;
    d.pcm.resize(static_cast<std::size_t>(room) * 2);
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(d.pcm.data());
    const int n = frame ? swr_convert(d.resampler, &out, room, const_cast<const std::uint8_t**>(frame->extended_data),
                                      frame->nb_samples)
                        : swr_convert(d.resampler, &out, room, nullptr, 0);
    return n <= 0 || push(d.pcm.data(), static_cast<std::size_t>(n));
  };
  // Sends a packet (null: the end) and takes every frame out; false when the player is stopping.
  auto decode = [&](AVCodecContext* codec, const AVPacket* packet, bool is_video) {
    // A damaged packet is passed over; the frames around it still come.
    if (avcodec_send_packet(codec, packet) < 0 && packet) return true;
    while (avcodec_receive_frame(codec, d.frame) >= 0) {
      const bool going = is_video ? deliver(d.frame) : convert(d.frame);
      av_frame_unref(d.frame);
      if (!going) return false;
    }
    return true;
  };

  for (;;) {
    {
      std::unique_lock lock(mutex_);
      // The sound drains without a word to this thread: pictures taken wake it, else it looks again.
      while (!quit_ && workerAhead()) wake_.wait_for(lock, std::chrono::milliseconds(2));
      if (quit_) return;
    }
    if (av_read_frame(d.format, d.packet) < 0) break;  // the end, or a read error: the same to a viewer
    bool going = true;
    if (d.packet->stream_index == d.video_index) {
      going = decode(d.video, d.packet, true);
    } else if (d.packet->stream_index == d.audio_index) {
      going = decode(d.audio, d.packet, false);
    }
    av_packet_unref(d.packet);
    if (!going) return;
  }
  // Drain the decoders and the resampler.
  if (d.video && !decode(d.video, nullptr, true)) return;
  {
    std::lock_guard lock(mutex_);
    video_done_ = true;
    wake_.notify_all();
  }
  if (d.audio && (!decode(d.audio, nullptr, false) || (d.resampler && !convert(nullptr)))) return;
  std::lock_guard lock(mutex_);
  audio_done_ = true;
  wake_.notify_all();
}

}  // namespace kavelin
