// Ogg Vorbis through vorbisfile's callback interface over our file objects, so archived entries
// stream exactly like loose files.
#include "media/vorbis_sound.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace kavelin {
namespace {

// Returns 0, as at end of file, for a zero size or when size * count would overflow size_t;
// otherwise asks the CFile for size * count bytes.
std::size_t ReadCallback(void* buffer, std::size_t size, std::size_t count, void* source) {
  if (size == 0 || count > std::numeric_limits<std::size_t>::max() / size) return 0;
  return static_cast<CFile*>(source)->Read(buffer, size * count);
}

// Maps the stdio whence values onto the CFile origins 0, 1 and 2 (start, current position, end);
// any other whence, or a failed Seek, gives -1.
int SeekCallback(void* source, ogg_int64_t offset, int whence) {
  const int origin = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? 1 : whence == SEEK_END ? 2 : -1;
  if (origin < 0) return -1;
  return static_cast<CFile*>(source)->Seek(offset, origin) == 0 ? 0 : -1;
}

long TellCallback(void* source) { return static_cast<long>(static_cast<CFile*>(source)->Tell()); }

// The close callback is null, so vorbisfile never closes the file on ov_clear: file_ stays the
// owner.
constexpr ov_callbacks kCallbacks = {ReadCallback, SeekCallback, nullptr, TellCallback};

// The encoded file kept in memory by preload; it keeps the name so the companion rule still applies.
class CPreloadedFile final : public CFile {
 public:
  CPreloadedFile(std::string bytes, const std::string& name) : bytes_(std::move(bytes)) { name_ = name; }
  bool Open(const std::string&) override { return true; }
  std::size_t Read(void* buffer, std::size_t count) override {
    // Seek keeps position_ within bytes_.size(), so this subtraction cannot wrap; at the end n is
    // 0 and nothing is copied.
    const std::size_t n = std::min(count, bytes_.size() - position_);
    if (n) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  int Seek(std::int64_t offset, int origin) override {
    // Example with 100 bytes: Seek(-10, 2) moves to 90, while Seek(5, 2) or any target below 0
    // returns -1 and keeps the position.
    const std::int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<std::int64_t>(position_) : GetSize();
    if (origin < 0 || origin > 2 || base + offset < 0 || base + offset > GetSize()) return -1;
    position_ = static_cast<std::size_t>(base + offset);
    return 0;
  }
  std::int64_t Tell() override { return static_cast<std::int64_t>(position_); }
  std::int64_t GetSize() override { return static_cast<std::int64_t>(bytes_.size()); }
  int Close() override { return 0; }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

}  // namespace

CVorbis::CVorbis() : stream_(std::make_unique<OggVorbis_File>()) {}

CVorbis::~CVorbis() { CloseStream(); }

// Can run in any state: ov_clear only on an opened stream, and ended_ and the carry are reset, so
// no leftover bytes of the old stream reach the next one.
void CVorbis::CloseStream() {
  if (stream_open_) ov_clear(stream_.get());
  stream_open_ = false;
  ended_ = false;
  carry_start_ = carry_end_ = 0;
}

bool CVorbis::OpenStream() {
  // True means failure, as throughout; stream_open_ stays false, so CloseStream will not clear it
  // again.
  if (ov_open_callbacks(file_.get(), stream_.get(), nullptr, 0, kCallbacks) != 0) return true;  // cleared by vorbisfile
  stream_open_ = true;
  const vorbis_info* info = ov_info(stream_.get(), -1);
  const ogg_int64_t frames = ov_pcm_total(stream_.get(), -1);
  // A stream whose length cannot be known (unseekable or broken) could not be sized by a player;
  // nor can one whose last page claims years of sound.
  constexpr ogg_int64_t kMaxFrames = ogg_int64_t{1} << 40;
  if (!info || frames < 0 || frames > kMaxFrames || info->channels <= 0 || info->rate <= 0) {
    CloseStream();
    return true;
  }
  sample_rate_ = static_cast<std::uint32_t>(info->rate);
  channels_ = static_cast<std::uint16_t>(info->channels);
  // Example: 44100 stereo frames give 44100 * 2 * 2 = 176400 bytes, two bytes per sample as read
  // asks of ov_read; the kMaxFrames bound keeps this product within 64 bits.
  data_bytes_ = static_cast<std::uint64_t>(frames) * channels_ * 2;
  return false;
}

// Everything is reset first, so a failed open leaves no file, companion or stream; a companion is
// looked for only once this stream has opened.
bool CVorbis::open(CFilePtr file) {
  CloseStream();
  companion_.reset();
  in_companion_ = false;
  file_ = std::move(file);
  if (!file_ || OpenStream()) {
    file_.reset();
    return true;
  }
  companion_ = OpenCompanion<CVorbis>(*file_);
  return false;
}

// Swaps the streamed file for an in-memory copy and reopens the stream on it, which restarts
// decoding at the beginning; if reopening fails the file is dropped and read returns -1.
void CVorbis::preload() {
  if (file_ && stream_open_) {
    std::string bytes;
    if (!file_->Seek(0, 0) && !file_->ReadAll(bytes)) {
      auto copy = std::make_shared<CPreloadedFile>(std::move(bytes), file_->GetName());
      CloseStream();
      file_ = std::move(copy);
      if (OpenStream()) file_.reset();
    }
  }
  if (companion_) companion_->preload();
}

// Serves the carry first, then vorbisfile; once this stream yields nothing and a companion exists,
// reading moves to the companion and stays there.
int CVorbis::read(void* buffer, int bytes) {
  if (in_companion_) return companion_->read(buffer, bytes);
  if (!file_ || !stream_open_) return -1;
  char* out = static_cast<char*>(buffer);
  int total = 0;
  int holes = 0;
  while (total < bytes) {
    if (carry_start_ < carry_end_) {
      const int n = std::min(bytes - total, carry_end_ - carry_start_);
      std::memcpy(out + total, carry_.data() + carry_start_, static_cast<std::size_t>(n));
      carry_start_ += n;
      total += n;
      continue;
    }
    long got = 0;
    if (!ended_) {
      // vorbisfile refuses a length shorter than one sample frame: short requests go through the carry.
      const bool via_carry = bytes - total < static_cast<int>(carry_.size());
      int bitstream = 0;
      // Arguments 0, 2, 1: little-endian, two bytes per sample, signed.
      got = via_carry ? ov_read(stream_.get(), carry_.data(), static_cast<int>(carry_.size()), 0, 2, 1, &bitstream)
                      : ov_read(stream_.get(), out + total, bytes - total, 0, 2, 1, &bitstream);
      // A hole is a gap in the pages: decoding goes on after it. Any other error ends the stream.
      if (got == OV_HOLE && ++holes < 64) continue;
      if (got < 0) {
        ended_ = true;
        got = 0;
      }
      if (got > 0 && via_carry) {
        carry_start_ = 0;
        carry_end_ = static_cast<int>(got);
        continue;
      }
      total += static_cast<int>(got);
    }
    // got is 0 both at the stream's end and once ended_ is set; the companion then fills the rest
    // of this request.
    if (got == 0) {
      if (companion_) {
        in_companion_ = true;
        const int more = companion_->read(out + total, bytes - total);
        if (more > 0) total += more;
      }
      break;
    }
  }
  return total;
}

// Inside the companion, only the companion rewinds; otherwise the stream reopens from byte 0, and
// a failed seek or reopen drops the file.
void CVorbis::rewind() {
  if (in_companion_) {
    companion_->rewind();
    return;
  }
  if (!file_) return;
  CloseStream();
  if (file_->Seek(0, 0) || OpenStream()) file_.reset();
}

void CVorbisLoader::extensions(std::vector<std::string>& out) const {
  out.push_back("ogg");
  out.push_back("OGG");
}

// out is set only when the file opened.
bool CVorbisLoader::load(ISoundPtr& out, const CFilePtr& file) {
  auto sound = std::make_shared<CVorbis>();
  if (sound->open(file)) return true;
  out = std::move(sound);
  return false;
}

}  // namespace kavelin
