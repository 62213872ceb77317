// Name resolution for sounds: the extension picks the loader, and a bare name gets each
// loader's extensions appended.
#include "media/sound_loaders.h"

#include <algorithm>

#include "files/file_name.h"
#include "media/vorbis_sound.h"
#include "media/wave_sound.h"

namespace kavelin {

// The stem is the path without its extension.
std::string CompanionName(const std::string& name) {
  const CFileName parts(name);
  std::string stem = parts.GetPathWithoutExtension();
  // "op_b.ogg" and a one-character stem both give an empty name.
  if (stem.size() < 2 || stem.compare(stem.size() - 2, 2, "_a") != 0) return {};
  stem.resize(stem.size() - 2);
  return stem + "_b." + parts.GetExtension();
}

// Loaders are tried in the order they were added, and the first that accepts the file wins. True
// means none accepts it.
bool CSoundLoaders::load(ISoundPtr& out, const CFilePtr& file) {
  for (const ISoundLoaderPtr& loader : loaders_) {
    if (!loader->load(out, file)) return false;
  }
  return true;
}

// A null loader is refused with true. Adding the same pointer twice keeps only the first.
bool CSoundLoaders::add(ISoundLoaderPtr loader) {
  if (!loader) return true;
  if (std::find(loaders_.begin(), loaders_.end(), loader) == loaders_.end()) loaders_.push_back(std::move(loader));
  return false;
}

bool CSoundLoaders::loadByName(ISoundPtr& out, const std::string& name) {
  std::vector<std::string> extensions;
  CFilePtr file = files_->NewFile();
  // Open returns false on success. When the name opens as given, the loaders claiming its
  // extension go first, then every loader in order, including those already tried.
  if (!file->Open(name)) {
    const std::string extension = CFileName(name).GetExtension();
    for (const ISoundLoaderPtr& loader : loaders_) {
      extensions.clear();
      loader->extensions(extensions);
      if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end() && !loader->load(out, file)) {
        return false;
      }
    }
    return load(out, file);
  }
  // When the name does not open, each loader's extensions are appended in loader order, then
  // extension order. The first candidate that opens and loads wins.
  for (const ISoundLoaderPtr& loader : loaders_) {
    extensions.clear();
    loader->extensions(extensions);
    for (const std::string& extension : extensions) {
      CFilePtr candidate = files_->NewFile();
      if (!candidate->Open(name + "." + extension) && !loader->load(out, candidate)) return false;
    }
  }
  return true;
}

std::shared_ptr<CSoundLoaders> CreateSoundLoaders(std::shared_ptr<const IFileFactory> files) {
  auto loaders = std::make_shared<CSoundLoaders>(std::move(files));
  // Adding Vorbis first means its extensions and reader are tried before Wave's.
  loaders->add(std::make_shared<CVorbisLoader>());
  loaders->add(std::make_shared<CWaveLoader>());
  return loaders;
}

}  // namespace kavelin
