// The decoder interface: each image format claims extensions and fills a caller's surface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/file.h"
#include "graphics/surface.h"

namespace kavelin {

class IImageLoader {
 public:
  virtual ~IImageLoader() = default;
  // Appends the extensions this loader claims, most common first.
  virtual void extensions(std::vector<std::string>& out) const = 0;
  // true when the first bytes of a file look like this format (at most 16 are needed).
  virtual bool sniff(const std::uint8_t* head, std::size_t size) const = 0;
  // Decodes an opened file into the surface, starting from the file's first byte (the content
  // pass hands one file to each loader in turn). true = failure; the surface is then unusable.
  virtual bool load(ISurface& surface, CFile& file) = 0;
};

// Anything that turns an image name into pixels: the loader registry, or a test's stand-in.
class IImageSource {
 public:
  virtual ~IImageSource() = default;
  // true = failure. Called from the loader thread and the main thread at once.
  virtual bool loadByName(ISurface& surface, const std::string& name) = 0;
};

// Reads up to 16 bytes from the start of the file for sniffing; returns the count read.
std::size_t ReadHead(CFile& file, std::uint8_t (&head)[16]);

// Decoded images may claim at most this many output bytes per input byte. The bound lies above
// what any valid file reaches (deflate expands at most 1032:1 and a 1-bit palette PNG row grows
// 32-fold; every JPEG block codes its DC term in at least one bit) and stops a short, damaged
// header from allocating a gigabyte before the data runs out.
inline constexpr std::uint64_t kMaxExpansionRatio = 34000;
bool DecodedSizePlausible(std::uint64_t width, std::uint64_t height, int bytes_per_pixel, std::uint64_t input_size);

}  // namespace kavelin
