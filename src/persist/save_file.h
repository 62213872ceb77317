// The save file container: "BOW", a kind byte, the version, the stream's length and the stream
// compressed with zlib (level 9). Readers accept the two older uncompressed versions and are
// bounded: nothing is allocated for a length the file cannot hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "persist/serializer.h"

namespace kavelin {

// The kind byte of the three kinds of save file.
inline constexpr char kSaveKindSlot = 'S';
inline constexpr char kSaveKindGlobal = 'G';
inline constexpr char kSaveKindSystem = 'X';

inline constexpr std::uint32_t kSaveFileVersion = 1002;
// The largest stream a save file may hold, and so the largest a save may write: a file the loader
// refuses would be a lost save.
inline constexpr std::size_t kMaxSaveStream = std::size_t{256} << 20;
inline constexpr std::size_t kSaveHeaderSize = 12;
inline constexpr std::size_t kMaxSaveFile = kMaxSaveStream + kSaveHeaderSize;

// The whole file for a finished stream. True when the stream is too large (or zlib fails).
bool EncodeSaveFile(char kind, const std::vector<std::uint8_t>& stream, std::vector<std::uint8_t>& file);

// A save file's stream, ready to read.
struct SSaveStream {
  char kind = 0;
  std::uint32_t version = 0;
  std::unique_ptr<CSerializer> stream;
};

// Checks the header (magic, a version of 1000 to 1099, a known kind), inflates version 1002 and
// later (exactly the stored length) and parses the stream's index. True on failure: the file is
// refused as a whole.
bool DecodeSaveFile(const std::uint8_t* data, std::size_t size, SSaveStream& out);

// Reads a regular file of at most kMaxSaveFile bytes (the case-insensitive fallback applies).
// True when it is missing, unreadable or too large.
bool ReadSaveFileBytes(const std::string& os_path, std::vector<std::uint8_t>& bytes);

}  // namespace kavelin
