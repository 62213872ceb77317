// RIFF WAVE: the fmt chunk must describe plain PCM with consistent sizes; the data chunk is read in place.
#include "media/wave_sound.h"

#include <algorithm>
#include <cstring>

namespace kavelin {
namespace {

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

bool ReadU32(CFile& file, std::uint32_t& value) {
  std::uint8_t bytes[4];
  if (file.ReadExactly(bytes, 4)) return true;
  value = Le32(bytes);
  return false;
}

// Moves to position + size. Sizes are 32-bit and unchecked in the file, so a target past the end
// fails here: an archived entry would otherwise stay put and read the next id from inside the body.
bool SkipTo(CFile& file, std::int64_t position, std::uint32_t size) {
  const std::int64_t target = position + static_cast<std::int64_t>(size);
  const std::int64_t file_size = file.GetSize();
  if (position < 0 || file_size < 0 || target > file_size) return true;
  return file.Seek(target, 0) != 0;
}

// Reads ids and sizes until the chunk `id`, skipping the others; leaves the file at its body.
bool FindChunk(CFile& file, const char (&id)[5], std::uint32_t& size) {
  for (;;) {
    char chunk[4];
    if (file.ReadExactly(chunk, 4) || ReadU32(file, size)) return true;
    if (std::memcmp(chunk, id, 4) == 0) return false;
    if (SkipTo(file, file.Tell(), size)) return true;
  }
}

}  // namespace

bool CWave::open(CFilePtr file) {
  is_open_ = false;
  in_companion_ = false;
  companion_.reset();
  file_.reset();
  if (!file || file->Seek(0, 0)) return true;
  char riff[12];
  if (file->ReadExactly(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    return true;
  }
  std::uint32_t size = 0;
  if (FindChunk(*file, "fmt ", size)) return true;
  // The 16 bytes every PCM format chunk has; a shorter one would be read from the next chunk.
  std::uint8_t fmt[16];
  const std::int64_t body = file->Tell();
  if (size < sizeof fmt || file->ReadExactly(fmt, sizeof fmt)) return true;
  const std::uint16_t tag = Le16(fmt);
  const std::uint16_t channels = Le16(fmt + 2);
  const std::uint32_t rate = Le32(fmt + 4);
  const std::uint32_t byte_rate = Le32(fmt + 8);
  const std::uint16_t block_align = Le16(fmt + 12);
  const std::uint16_t bits = Le16(fmt + 14);
  const std::uint32_t frame_bytes = bits / 8u * channels;
  if (tag != 1 || (channels != 1 && channels != 2) || block_align != frame_bytes ||
      byte_rate != std::uint64_t{rate} * frame_bytes) {
    return true;
  }
  if (SkipTo(*file, body, size)) return true;
  if (FindChunk(*file, "data", size)) return true;

  sample_rate_ = rate;
  channels_ = channels;
  bits_per_sample_ = bits;
  data_bytes_ = size;
  data_start_ = file->Tell();
  position_ = 0;
  file_ = std::move(file);
  is_open_ = true;
  companion_ = OpenCompanion<CWave>(*file_);
  return false;
}

int CWave::read(void* buffer, int bytes) {
  if (in_companion_) return companion_->read(buffer, bytes);
  if (!is_open_ || bytes <= 0) return 0;
  const std::uint32_t wanted = std::min<std::uint32_t>(static_cast<std::uint32_t>(bytes), data_bytes_ - position_);
  const std::size_t got = wanted ? file_->Read(buffer, wanted) : 0;
  position_ += static_cast<std::uint32_t>(got);
  int total = static_cast<int>(got);
  if (position_ >= data_bytes_ && companion_) {
    in_companion_ = true;
    const int more = companion_->read(static_cast<std::uint8_t*>(buffer) + total, bytes - total);
    if (more > 0) total += more;
  }
  return total;
}

void CWave::rewind() {
  if (in_companion_) {
    companion_->rewind();
  } else if (is_open_) {
    file_->Seek(data_start_, 0);
    position_ = 0;
  }
}

void CWaveLoader::extensions(std::vector<std::string>& out) const {
  out.push_back("wav");
  out.push_back("WAV");
}

bool CWaveLoader::load(ISoundPtr& out, const CFilePtr& file) {
  auto sound = std::make_shared<CWave>();
  if (sound->open(file)) return true;
  out = std::move(sound);
  return false;
}
}  // namespace kavelin
