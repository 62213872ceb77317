// The Theora decoder: header reading, the decoder thread, the clock-driven targets and the
// table-driven YCbCr to BGRA conversion.
#include "media/theora_video.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "files/file_name.h"

namespace kavelin {
namespace {

// Colour conversion terms by byte value, built once; every term is exact in 16.16 fixed point,
// so a pixel costs table look-ups and additions only.
struct SColourTables {
  std::array<int, 256> blue;
  std::array<int, 256> red;
  std::array<int, 256> green_cb;         // 16.16, with the rounding half
  std::array<int, 256> green_cr;         // 16.16
  std::array<std::uint8_t, 1280> clamp;  // index + 512: the sums stay within -512..767

  SColourTables() {
    for (int i = 0; i < 256; ++i) {
      red[i] = (91881 * i - 11728000) >> 16;
      blue[i] = (116130 * i - 14831872) >> 16;
      green_cb[i] = 2919552 - 22553 * i;
      green_cr[i] = 5990656 - 46802 * i;
    }
    for (int i = 0; i < 1280; ++i) clamp[i] = static_cast<std::uint8_t>(std::clamp(i - 512, 0, 255));
  }
};

const SColourTables& Tables() {
  static const SColourTables tables;
  return tables;
}

constexpr std::size_t kHeaderChunk = 4096;
constexpr std::size_t kDataChunk = 65536;

bool IsHeader(const ogg_packet& packet) { return packet.bytes > 0 && (packet.packet[0] & 0x80) != 0; }

// A 0-byte packet repeats the previous frame: it has no first byte and is no key frame.
bool IsKeyFrame(const ogg_packet& packet) {
  return packet.bytes > 0 && ((packet.packet[0] & 0x80) != 0 || (packet.packet[0] & 0x40) == 0);
}

}  // namespace

struct CTheora::CStream {
  ogg_sync_state sync;
  ogg_stream_state stream;
  th_info info;
  th_comment comment;
  th_dec_ctx* decoder = nullptr;
  bool stream_ready = false;
  // Chroma subsampling of the pixel format, as shifts.
  int chroma_x = 1;
  int chroma_y = 1;

  CStream() {
    ogg_sync_init(&sync);
    th_info_init(&info);
    th_comment_init(&comment);
  }
  ~CStream() {
    if (decoder) th_decode_free(decoder);
    if (stream_ready) ogg_stream_clear(&stream);
    th_comment_clear(&comment);
    th_info_clear(&info);
    ogg_sync_clear(&sync);
  }

  // Appends up to `bytes` from the file to the sync state; false at the end of the file.
  bool Feed(CFile& file, std::size_t bytes) {
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes));
    if (!buffer) return false;
    const std::size_t got = file.Read(buffer, bytes);
    ogg_sync_wrote(&sync, static_cast<long>(got));
    return got > 0;
  }
};

CTheora::CTheora(IClock& clock) : clock_(clock) { Tables(); }

CTheora::~CTheora() { close(); }

bool CTheora::readHeaders() {
  stream_ = std::make_unique<CStream>();
  CStream& s = *stream_;
  if (!file_ || file_->Seek(0, 0) != 0) return true;
  th_setup_info* setup = nullptr;
  int headers = 0;
  ogg_page page;
  // Beginning-of-stream pages: the first stream whose first packet is a Theora header wins.
  bool more_pages = true;
  while (more_pages) {
    while (ogg_sync_pageout(&s.sync, &page) != 1) {
      if (!s.Feed(*file_, kHeaderChunk)) {
        th_setup_free(setup);
        return true;
      }
    }
    if (!ogg_page_bos(&page)) {
      if (s.stream_ready) ogg_stream_pagein(&s.stream, &page);
      more_pages = false;
      break;
    }
    ogg_stream_state candidate;
    ogg_stream_init(&candidate, ogg_page_serialno(&page));
    ogg_packet packet;
    if (!s.stream_ready && ogg_stream_pagein(&candidate, &page) == 0 &&
        ogg_stream_packetout(&candidate, &packet) == 1 &&
        th_decode_headerin(&s.info, &s.comment, &setup, &packet) > 0) {
      s.stream = candidate;
      s.stream_ready = true;
      headers = 1;
    } else {
      ogg_stream_clear(&candidate);
    }
  }
  if (!s.stream_ready) return true;
  // The remaining header packets, from the stream's pages only (others are refused by pagein).
  while (headers < 3) {
    ogg_packet packet;
    const int got = ogg_stream_packetout(&s.stream, &packet);
    if (got == 1) {
      // 0 would be the first picture packet: the headers ended early.
      if (th_decode_headerin(&s.info, &s.comment, &setup, &packet) <= 0) {
        th_setup_free(setup);
        return true;
      }
      ++headers;
      continue;
    }
    if (got < 0) {
      th_setup_free(setup);
      return true;
    }
    if (ogg_sync_pageout(&s.sync, &page) == 1) {
      ogg_stream_pagein(&s.stream, &page);
    } else if (!s.Feed(*file_, kHeaderChunk)) {
      th_setup_free(setup);
      return true;
    }
  }
  const th_info& info = s.info;
  if (info.fps_numerator == 0 || info.fps_denominator == 0 || info.pic_width == 0 || info.pic_height == 0 ||
      info.pic_width > static_cast<unsigned>(kMaxSurfaceSide) ||
      info.pic_height > static_cast<unsigned>(kMaxSurfaceSide) || info.pixel_fmt == TH_PF_RSVD) {
    th_setup_free(setup);
    return true;
  }
  s.chroma_x = info.pixel_fmt == TH_PF_444 ? 0 : 1;
  s.chroma_y = info.pixel_fmt == TH_PF_420 ? 1 : 0;
  s.decoder = th_decode_alloc(&s.info, setup);
  th_setup_free(setup);
  if (!s.decoder) return true;
  if (surface_ &&
      surface_->create(static_cast<int>(info.pic_width), static_cast<int>(info.pic_height), kSurfaceFormatAlpha)) {
    return true;
  }
  frame_duration_ = 1000.0 * info.fps_denominator / info.fps_numerator;
  fps_numerator_ = info.fps_numerator;
  fps_denominator_ = info.fps_denominator;
  catch_up_limit_ = static_cast<int>(
      std::min<double>(std::ceil(static_cast<double>(info.fps_numerator) / info.fps_denominator), 1 << 20));
  return false;
}

bool CTheora::open(SurfacePtr surface, CFilePtr file, bool loop) {
  close();
  surface_ = std::move(surface);
  file_ = std::move(file);
  loop_ = loop;
  if (readHeaders()) {
    stream_.reset();
    file_.reset();
    return true;
  }
  if (surface_) openMask();
  start_time_ = 0;
  finished_ = false;
  frame_ready_ = false;
  decoded_ = -1;
  target_ = 0;
  playing_ = true;
  thread_ = std::thread([this] { run(); });
  return false;
}

void CTheora::openMask() {
  const CFileName name(file_->GetName());
  const std::string extension = name.GetExtension();
  CFilePtr mask_file = file_->Clone(false);
  if (!mask_file || mask_file->Open(name.GetPathWithoutExtension() + "_m" + (extension.empty() ? "" : "." + extension)))
    return;
  auto mask = std::make_unique<CTheora>(clock_);
  if (mask->open(nullptr, std::move(mask_file), loop_)) return;
  // The mask's luma is read at the video's picture positions: another size would read outside it.
  const th_info& mine = stream_->info;
  const th_info& theirs = mask->stream_->info;
  if (mine.pic_width != theirs.pic_width || mine.pic_height != theirs.pic_height) return;
  mask_ = std::move(mask);
}

void CTheora::setDelayMargin(int milliseconds) {
  std::lock_guard lock(mutex_);
  delay_margin_ = milliseconds;
}

int CTheora::decodedCount() const {
  std::lock_guard lock(mutex_);
  return decoded_;
}

int CTheora::targetCount() const {
  std::lock_guard lock(mutex_);
  return target_;
}

void CTheora::run() {
  CStream& s = *stream_;
  bool skipping = false;
  bool data_this_pass = false;  // a looping file without a single picture packet must not spin
  for (;;) {
    ogg_packet packet;
    const int got = ogg_stream_packetout(&s.stream, &packet);
    if (got < 0) continue;  // a hole in the data: go on with the next packet
    if (got == 0) {
      ogg_page page;
      if (ogg_sync_pageout(&s.sync, &page) == 1) {
        ogg_stream_pagein(&s.stream, &page);
        continue;
      }
      if (s.Feed(*file_, kDataChunk)) continue;
      if (!loop_ || !data_this_pass || file_->Seek(0, 0) != 0) {
        std::lock_guard lock(mutex_);
        finished_ = true;
        wake_.notify_all();
        return;
      }
      // From the start again: the header packets come back and are passed over uncounted.
      ogg_sync_reset(&s.sync);
      ogg_stream_reset(&s.stream);
      data_this_pass = false;
      continue;
    }
    if (IsHeader(packet)) continue;
    data_this_pass = true;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return decoded_ != target_ || finished_; });
      if (finished_) return;
      if (target_ - decoded_ > 1) skipping = true;
    }
    bool ready = false;
    if (!skipping || IsKeyFrame(packet)) {
      if (packet.granulepos >= 0) {
        ogg_int64_t granule = packet.granulepos;
        th_decode_ctl(s.decoder, TH_DECCTL_SET_GRANPOS, &granule, sizeof granule);
      }
      const int result = th_decode_packetin(s.decoder, &packet, nullptr);
      // A repeated frame (0-byte packet) leaves the picture as it is; rejected packets are ignored.
      ready = result == 0;
      if (result >= 0) skipping = false;
    }
    std::lock_guard lock(mutex_);
    if (ready) frame_ready_ = true;
    ++decoded_;
    wake_.notify_all();
  }
}

void CTheora::waitForDecoder(std::unique_lock<std::mutex>& lock) {
  wake_.wait(lock, [&] { return finished_ || decoded_ >= target_; });
}

void CTheora::setTarget(int target) {
  std::lock_guard lock(mutex_);
  target_ = target;
  wake_.notify_all();
}

void CTheora::update() {
  if (!stream_ || !playing_) return;
  if (start_time_ == 0) start_time_ = clock_.Now();
  const std::uint32_t elapsed = clock_.Now() - start_time_;  // unsigned: survives the clock's wrap
  // Counted in integers: with a rate such as 30/1 the frame length in double is slightly above
  // 100/3 ms, so 500 ms would fall just short of frame 15.
  const std::uint64_t frames = std::uint64_t{elapsed} * fps_numerator_ / (std::uint64_t{fps_denominator_} * 1000);
  const int due = static_cast<int>(std::min<std::uint64_t>(frames, 1 << 30));

  std::unique_lock lock(mutex_);
  waitForDecoder(lock);
  // The decoder runs one frame ahead: its picture is shown once the clock reaches it.
  if (frame_ready_ && decoded_ <= due) {
    const int frame = decoded_;
    lock.unlock();
    convertFrame(frame);
    lock.lock();
    frame_ready_ = false;
  }
  if (finished_ && !frame_ready_ && decoded_ < due) {
    // The last frame has had its time.
    lock.unlock();
    close();
    // Last, on a copy: the handler may delete this video (and its handler).
    if (const std::function<void()> handler = finish_) handler();
    return;
  }
  const int lag = due - decoded_;
  if (lag >= 0 && !finished_) {
    int target = target_ + 1;
    if (lag > 0 && delay_margin_ >= 0 && lag * frame_duration_ > delay_margin_)
      target += std::min(lag, catch_up_limit_);
    target_ = target;
    wake_.notify_all();
    lock.unlock();
    if (mask_) mask_->setTarget(target);
  }
}

void CTheora::convertFrame(int frame) {
  CStream& s = *stream_;
  th_ycbcr_buffer picture;
  if (th_decode_ycbcr_out(s.decoder, picture) != 0) return;
  const th_info& info = s.info;
  const int width = static_cast<int>(info.pic_width);
  const int height = static_cast<int>(info.pic_height);
  const int left = static_cast<int>(info.pic_x);
  const int top = static_cast<int>(info.pic_y);

  th_ycbcr_buffer mask_picture;
  const th_img_plane* alpha = nullptr;
  int mask_left = 0, mask_top = 0;
  if (mask_) {
    // The mask decodes in step with this decoder: wait for its picture of the same frame.
    std::unique_lock mask_lock(mask_->mutex_);
    mask_->wake_.wait(mask_lock, [&] { return mask_->finished_ || mask_->decoded_ >= frame; });
    if (mask_->decoded_ >= 0 && th_decode_ycbcr_out(mask_->stream_->decoder, mask_picture) == 0) {
      alpha = &mask_picture[0];
      mask_left = static_cast<int>(mask_->stream_->info.pic_x);
      mask_top = static_cast<int>(mask_->stream_->info.pic_y);
    }
  }

  const SColourTables& t = Tables();
  const std::uint8_t* clamp = t.clamp.data() + 512;
  const int cx = s.chroma_x, cy = s.chroma_y;
  surface_->lock();
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = surface_->row(y);
    if (!out) break;
    const unsigned char* luma = picture[0].data + static_cast<std::ptrdiff_t>(top + y) * picture[0].stride + left;
    const std::ptrdiff_t chroma_row = static_cast<std::ptrdiff_t>((top + y) >> cy);
    const unsigned char* cb = picture[1].data + chroma_row * picture[1].stride;
    const unsigned char* cr = picture[2].data + chroma_row * picture[2].stride;
    const unsigned char* a =
        alpha ? alpha->data + static_cast<std::ptrdiff_t>(mask_top + y) * alpha->stride + mask_left : nullptr;
    for (int x = 0; x < width; ++x, out += 4) {
      const int c = (left + x) >> cx;
      const int l = luma[x];
      const int u = cb[c];
      const int v = cr[c];
      out[0] = clamp[l + t.blue[u]];
      out[1] = clamp[l + ((t.green_cb[u] + t.green_cr[v]) >> 16)];
      out[2] = clamp[l + t.red[v]];
      out[3] = a ? a[x] : 255;
    }
  }
}

void CTheora::close() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
    wake_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  mask_.reset();
  stream_.reset();
  file_.reset();
  playing_ = false;
}

}  // namespace kavelin
