// The sound system's wiring and its frame step.
#include "media/sound_system.h"

namespace kavelin {

CSoundSystem::CSoundSystem(std::shared_ptr<const IFileFactory> files, std::unique_ptr<ISoundFades> fades)
    : output_(mixer_, nullptr),
      external_fades_(std::move(fades)),
      loaders_(CreateSoundLoaders(std::move(files))),
      players_(std::make_shared<CSoundPlayerFactory>(mixer_, [this] { return now_; })) {
  Reset();
}

CSoundSystem::~CSoundSystem() {
  bgm_.reset();
  se_.reset();
  // The keep-alive voice and the device go before the mixer they use.
  mixer_.set_keep_alive(nullptr);
  device_.reset();
  Finish();
}

void CSoundSystem::UseDevice(std::unique_ptr<IAudioDevice> device) { device_ = std::move(device); }

bool CSoundSystem::WriteTo(const std::string& path) {
  auto writer = std::make_unique<CWaveWriter>();
  if (writer->Open(path)) return true;
  output_.SetWriter(std::move(writer));
  return false;
}

bool CSoundSystem::Finish() { return output_.Finish(); }

void CSoundSystem::Update(std::uint32_t now) {
  now_ = now;
  if (!external_fades_) fades_.update(now);
  if (!device_) output_.Advance(now);
  bgm_->update();
  se_->update();
}

void CSoundSystem::Reset() {
  // The old managers go first, so their sounds are gone before the new ones exist.
  bgm_.reset();
  se_.reset();
  ISoundFades& fades = external_fades_ ? *external_fades_ : static_cast<ISoundFades&>(fades_);
  bgm_ = std::make_unique<CSoundManager>(players_, loaders_, fades);
  se_ = std::make_unique<CSoundManager>(players_, loaders_, fades);
}

}  // namespace kavelin
