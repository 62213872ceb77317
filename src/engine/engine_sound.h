// The engine's sound: both sound managers on the mixer, seen through the frame step's interface.
#pragma once

#include <memory>

#include "engine/engine_services.h"
#include "media/sound_system.h"

namespace kavelin {

class CEngineSound final : public IEngineSound {
 public:
  explicit CEngineSound(std::unique_ptr<CSoundSystem> system) : system_(std::move(system)) {}
  // Closes the audio file of an automated run; a write failure is reported on standard error.
  ~CEngineSound() override;

  CSoundSystem& system() { return *system_; }

  void Reset() override { system_->Reset(); }
  void Update(std::uint32_t now) override { system_->Update(now); }
  void ApplyVolumes(std::int32_t bgm, std::int32_t se, std::int32_t video) override;
  void SetMuted(bool muted) override;
  // Sound ids name sounds of the sound tags, which keep the id → handle table: none here yet.
  bool IsPlaying(const std::string&, std::int32_t) const override { return false; }
  bool IsSyncSoundPlaying() const override { return false; }
  bool IsVideoPlaying() const override { return false; }
  void StopVideo() override {}

 private:
  std::unique_ptr<CSoundSystem> system_;
};

}  // namespace kavelin
