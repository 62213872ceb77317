// The loader registry: resolves an image name through the game's file factory and picks a
// loader by extension, by trying extensions, or by content.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/file.h"
#include "graphics/image_loader.h"

namespace kavelin {

class CImageLoaders final : public IImageLoader, public IImageSource {
 public:
  explicit CImageLoaders(std::shared_ptr<IFileFactory> files) : files_(std::move(files)) {}

  void extensions(std::vector<std::string>&) const override {}
  bool sniff(const std::uint8_t* head, std::size_t size) const override;
  // Tries every loader in order; the first success wins.
  bool load(ISurface& surface, CFile& file) override;
  // true = failure: a null loader. A loader already present is not added again. Set-up only:
  // not safe while loads run.
  bool add(std::shared_ptr<IImageLoader> loader);
  // Opens name as given: a loader claiming its extension (exact case) first, then every loader
  // on the content. When name does not open, tries name + "." + each claimed extension.
  bool loadByName(ISurface& surface, const std::string& name) override;

 private:
  struct CEntry {
    std::shared_ptr<IImageLoader> loader;
    std::vector<std::string> extensions;
  };
  bool loadByContent(ISurface& surface, CFile& file, const std::vector<const IImageLoader*>& skip);

  std::shared_ptr<IFileFactory> files_;
  std::vector<CEntry> loaders_;
};

// The game's registry: PNG, JPEG and PSD, in that order.
std::shared_ptr<CImageLoaders> CreateImageLoaders(std::shared_ptr<IFileFactory> files);

// The extension of a name: after the last "." of the last path component ("\" or "/"); empty
// when there is none.
std::string ImageNameExtension(const std::string& name);

}  // namespace kavelin
