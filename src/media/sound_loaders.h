// The registry that turns a script's sound name into an opened source.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/sound.h"

namespace kavelin {

class CSoundLoaders final : public ISoundLoader {
 public:
  explicit CSoundLoaders(std::shared_ptr<const IFileFactory> files) : files_(std::move(files)) {}

  void extensions(std::vector<std::string>&) const override {}
  // The first loader in list order that accepts the file.
  bool load(ISoundPtr& out, const CFilePtr& file) override;
  // Appends a loader; true for a null loader. A loader already listed is not added twice.
  bool add(ISoundLoaderPtr loader);
  // A name that opens as given goes to the loaders claiming its extension (exact case), then to
  // every loader; a name that does not open is tried with each loader's extensions appended
  // ("se01" → se01.ogg, se01.OGG, se01.wav, se01.WAV). true = failure.
  bool loadByName(ISoundPtr& out, const std::string& name);

 private:
  std::shared_ptr<const IFileFactory> files_;
  std::vector<ISoundLoaderPtr> loaders_;
};

// The registry the engine uses: Ogg Vorbis first, then WAVE.
std::shared_ptr<CSoundLoaders> CreateSoundLoaders(std::shared_ptr<const IFileFactory> files);

}  // namespace kavelin
