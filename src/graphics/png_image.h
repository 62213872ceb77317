// PNG through libpng: decoding into a surface, the tEXt chunks of a file, and encoding a surface
// with tEXt chunks (screenshots, saved layers).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "graphics/image_loader.h"

namespace kavelin {

class CPng final : public IImageLoader {
 public:
  // buffered: read the whole file into memory first and let libpng read from there.
  explicit CPng(bool buffered = false) : buffered_(buffered) {}

  void extensions(std::vector<std::string>& out) const override;
  bool sniff(const std::uint8_t* head, std::size_t size) const override;
  // Grey -> format 0; RGB and palette without tRNS -> 1 (byte 3 = 255); RGBA, grey + alpha and
  // palette with tRNS -> 2. 16-bit samples keep their high byte. true = failure.
  bool load(ISurface& surface, CFile& file) override;

  // Keyword -> text of every tEXt chunk up to IEND; a later keyword overwrites an earlier one.
  // true = failure (not a PNG, a short read, a length beyond the file).
  bool readTextChunks(CFile& file, std::map<std::string, std::string>& out);
  // Writes the surface as an 8-bit, unfiltered, non-interlaced PNG into out (replacing its
  // contents), one uncompressed tEXt chunk per entry. true = failure.
  bool encodeWithText(ISurface& surface, std::vector<std::uint8_t>& out,
                      const std::map<std::string, std::string>& text);
  bool encode(ISurface& surface, std::vector<std::uint8_t>& out) { return encodeWithText(surface, out, {}); }

  static constexpr std::size_t kInitialEncodeCapacity = 102400;

 private:
  bool buffered_;
};

}  // namespace kavelin
