/*
 * Registers image decoders and picks one for a file. Loaders are kept in registration order
 * together with the extensions each claims. loadByName tries, for a name that opens as given, the
 * loaders claiming its extension and then those whose sniff matches the first bytes, skipping any
 * that already failed. For a name that does not open, it appends each claimed extension in turn.
 * CreateImageLoaders registers PNG, JPEG and PSD, which is also the order they are tried.
 */
#include "graphics/image_loaders.h"

#include <algorithm>

#include "graphics/jpeg_image.h"
#include "graphics/png_image.h"
#include "graphics/psd_loader.h"

namespace kavelin {

std::size_t ReadHead(CFile& file, std::uint8_t (&head)[16]) {
  // A failed seek reports zero bytes; short reads repeat until 16 bytes arrive or a read returns
  // 0.
  if (file.Seek(0, 0) != 0) return 0;
  std::size_t got = 0;
  while (got < sizeof head) {
    const std::size_t n = file.Read(head + got, sizeof head - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

bool DecodedSizePlausible(std::uint64_t width, std::uint64_t height, int bytes_per_pixel, std::uint64_t input_size) {
  // For example, 1000x1000 at 4 bytes is 4,000,000 bytes, accepted from 118 input bytes
  // (4,012,000) but not from 117; an empty input counts as one byte.
  const std::uint64_t bytes = width * height * static_cast<std::uint64_t>(bytes_per_pixel);
  return bytes <= std::max<std::uint64_t>(input_size, 1) * kMaxExpansionRatio;
}

std::string ImageNameExtension(const std::string& name) {
  const std::size_t slash = name.find_last_of("\\/");
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  // Only a dot after the last slash or backslash counts: "a.b/c" has no extension, "dir/x.png"
  // gives "png", and a trailing dot gives an empty string.
  if (dot == std::string::npos || dot < start) return {};
  return name.substr(dot + 1);
}

bool CImageLoaders::sniff(const std::uint8_t* head, std::size_t size) const {
  return std::any_of(loaders_.begin(), loaders_.end(),
                     [&](const CEntry& entry) { return entry.loader->sniff(head, size); });
}

bool CImageLoaders::add(std::shared_ptr<IImageLoader> loader) {
  // Null fails; a loader already registered (the same pointer) succeeds without a second entry.
  // Its extensions are read once, here.
  if (!loader) return true;
  for (const CEntry& entry : loaders_) {
    if (entry.loader == loader) return false;
  }
  CEntry entry{std::move(loader), {}};
  entry.loader->extensions(entry.extensions);
  loaders_.push_back(std::move(entry));
  return false;
}

bool CImageLoaders::loadByContent(ISurface& surface, CFile& file, const std::vector<const IImageLoader*>& skip) {
  std::uint8_t head[16];
  const std::size_t got = ReadHead(file, head);
  // The first loader that both sniffs the head and loads wins; true when none does.
  for (const CEntry& entry : loaders_) {
    // A loader that already failed on this file, or whose magic does not match, would fail again.
    if (std::find(skip.begin(), skip.end(), entry.loader.get()) != skip.end()) continue;
    if (!entry.loader->sniff(head, got)) continue;
    if (!entry.loader->load(surface, file)) return false;
  }
  return true;
}

bool CImageLoaders::load(ISurface& surface, CFile& file) { return loadByContent(surface, file, {}); }

bool CImageLoaders::loadByName(ISurface& surface, const std::string& name) {
  CFilePtr file = files_->NewFile();
  if (!file) return true;
  // Open returns false on success: loaders claiming the extension go first, and each failure is
  // recorded so the content pass skips it.
  if (!file->Open(name)) {
    const std::string extension = ImageNameExtension(name);
    std::vector<const IImageLoader*> tried;
    if (!extension.empty()) {
      for (const CEntry& entry : loaders_) {
        if (std::find(entry.extensions.begin(), entry.extensions.end(), extension) == entry.extensions.end()) continue;
        if (!entry.loader->load(surface, *file)) return false;
        tried.push_back(entry.loader.get());
      }
    }
    return loadByContent(surface, *file, tried);
  }
  // The name did not open as given, so each claimed extension is appended in turn; names that do
  // not open are passed over.
  for (const CEntry& entry : loaders_) {
    for (const std::string& extension : entry.extensions) {
      if (file->Open(name + "." + extension)) continue;
      if (!entry.loader->load(surface, *file)) return false;
    }
  }
  return true;
}

std::shared_ptr<CImageLoaders> CreateImageLoaders(std::shared_ptr<IFileFactory> files) {
  auto loaders = std::make_shared<CImageLoaders>(std::move(files));
  loaders->add(std::make_shared<CPng>());
  loaders->add(std::make_shared<CJpg>());
  loaders->add(std::make_shared<CPsdLoader>());
  return loaders;
}

}  // namespace kavelin
