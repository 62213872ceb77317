/*
 * Builds and reads the save file container: EncodeSaveFile compresses a finished serializer stream
 * behind a 12-byte header, DecodeSaveFile checks that header and hands the stream to CSerializer,
 * and ReadSaveFileBytes loads a file's bytes under the same size limit. Each function returns true
 * on failure. The header holds the magic and the kind byte, then the version and the stream length
 * as little-endian 32-bit words at offsets 4 and 8. Version 1000 is read as form 1 and version
 * 1001 as form 0, both uncompressed from offset 8; later versions are inflated first.
 */
#include "persist/save_file.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "files/os_path.h"

namespace kavelin {

namespace {

constexpr std::uint32_t kFirstVersion = 1000;
constexpr std::uint32_t kLastVersion = 1099;
// Deflate never shrinks data by more than about 1032:1; a stored length beyond that is a lie
// and is refused before the buffer for it is allocated.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

void PutU32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

bool IsKnownKind(char kind) { return kind == kSaveKindSlot || kind == kSaveKindGlobal || kind == kSaveKindSystem; }

}  // namespace

bool EncodeSaveFile(char kind, const std::vector<std::uint8_t>& stream, std::vector<std::uint8_t>& file) {
  // Refused before compressing, so a save never writes a stream that the loader's kMaxSaveStream
  // check would reject.
  if (stream.size() > kMaxSaveStream) return true;
  // compressBound is zlib's worst case, so the buffer is large enough; compress2 rewrites packed
  // with the real size, and the second resize trims the buffer to it.
  uLongf packed = compressBound(static_cast<uLong>(stream.size()));
  file.resize(kSaveHeaderSize + packed);
  if (compress2(file.data() + kSaveHeaderSize, &packed, stream.data(), static_cast<uLong>(stream.size()), 9) != Z_OK) {
    return true;
  }
  file.resize(kSaveHeaderSize + packed);
  std::memcpy(file.data(), "BOW", 3);
  file[3] = static_cast<std::uint8_t>(kind);
  PutU32(file.data() + 4, kSaveFileVersion);
  PutU32(file.data() + 8, static_cast<std::uint32_t>(stream.size()));
  return false;
}

bool DecodeSaveFile(const std::uint8_t* data, std::size_t size, SSaveStream& out) {
  if (size < 8 || size > kMaxSaveFile || std::memcmp(data, "BOW", 3) != 0) return true;
  const char kind = static_cast<char>(data[3]);
  const std::uint32_t version = GetU32(data + 4);
  if (version < kFirstVersion || version > kLastVersion || !IsKnownKind(kind)) return true;
  std::unique_ptr<CSerializer> stream;
  // Old versions have no length word, so their stream starts right after the version, and only
  // 1000 uses form 1.
  if (version <= 1001) {
    stream = std::make_unique<CSerializer>(data + 8, size - 8, version == 1000);
  } else {
    if (size < kSaveHeaderSize) return true;
    const std::uint32_t length = GetU32(data + 8);
    const std::size_t packed = size - kSaveHeaderSize;
    // Example: 100 packed bytes allow at most 100 * 1032 + 64 = 103264 inflated bytes, and a
    // larger claimed length is refused with nothing allocated.
    if (length > kMaxSaveStream || length > packed * kMaxDeflateRatio + 64) return true;
    std::vector<std::uint8_t> inflated(length);
    uLongf got = length;
    // A buffer of at least one byte: zlib refuses a null output even for an empty stream.
    std::uint8_t empty = 0;
    // got must equal the stored length exactly, so a stream that inflates to fewer bytes is
    // refused too.
    if (uncompress(length ? inflated.data() : &empty, &got, data + kSaveHeaderSize, static_cast<uLong>(packed)) !=
            Z_OK ||
        got != length) {
      return true;
    }
    stream = std::make_unique<CSerializer>(std::move(inflated), false);
  }
  if (stream->HadError()) return true;
  out.kind = kind;
  out.version = version;
  out.stream = std::move(stream);
  return false;
}

bool ReadSaveFileBytes(const std::string& os_path, std::vector<std::uint8_t>& bytes) {
  std::FILE* file = OpenRegularFile(os_path);
  if (!file) return true;
  struct stat st;
  bool failed =
      ::fstat(::fileno(file), &st) != 0 || st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > kMaxSaveFile;
  if (!failed) {
    // The size is a hint only: a file that grew meanwhile is still read to its end, within the limit.
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t have = std::fread(bytes.data(), 1, bytes.size(), file);
    std::uint8_t chunk[65536];
    // Further chunks are read only while the first read filled the buffer, and a file that shrank
    // keeps only what was read through resize(have). Example: stat says 100 but 150 bytes exist;
    // the first read gets 100, one chunk adds 50, and the next read returns 0.
    for (std::size_t got; have == bytes.size() && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
      if (bytes.size() + got > kMaxSaveFile) {
        failed = true;
        break;
      }
      bytes.insert(bytes.end(), chunk, chunk + got);
      have = bytes.size();
    }
    bytes.resize(have);
    failed = failed || std::ferror(file) != 0;
  }
  std::fclose(file);
  return failed;
}

}  // namespace kavelin
