// The merged composite image of an 8-bit RGB Photoshop file (raw or PackBits), read directly.
#pragma once

#include "graphics/image_loader.h"

namespace kavelin {

class CPsdLoader final : public IImageLoader {
 public:
  // unmatte: undo the white matte that a composite with partial alpha carries.
  explicit CPsdLoader(bool unmatte = true) : unmatte_(unmatte) {}

  void extensions(std::vector<std::string>& out) const override;
  bool sniff(const std::uint8_t* head, std::size_t size) const override;
  // 3 channels -> format 1, 4 channels -> format 2 (fully opaque when every alpha byte is 0).
  bool load(ISurface& surface, CFile& file) override;

 private:
  bool unmatte_;
};

}  // namespace kavelin
