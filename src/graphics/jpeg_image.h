// JPEG through libjpeg-turbo, decoded straight into surface rows as B, G, R, 255 (or grey), with
// an optional second greyscale JPEG whose levels become the alpha bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/image_loader.h"

namespace kavelin {

class CJpg final : public IImageLoader {
 public:
  void extensions(std::vector<std::string>& out) const override;
  bool sniff(const std::uint8_t* head, std::size_t size) const override;
  // Reads the whole file and decodes it without a mask. Safe to call from several threads.
  bool load(ISurface& surface, CFile& file) override;
  // Colour (3 components) -> format 1, or 2 with a mask; grey without a mask -> format 0. The
  // mask must be a JPEG of the colour image's size. A surface already of the right size and
  // format is reused. true = failure. With a mask, uses this object's scratch buffer: one
  // thread at a time.
  bool decodeMemory(ISurface& surface, const std::uint8_t* data, std::size_t size, const std::uint8_t* mask,
                    std::size_t mask_size);

 private:
  std::vector<std::uint8_t> mask_pixels_;  // decoded mask, reused across calls
};

}  // namespace kavelin
