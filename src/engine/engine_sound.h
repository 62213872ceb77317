// The engine's sound: both sound managers on the mixer, seen through the frame step's interface.
#pragma once

#include <memory>

#include "engine/engine_services.h"
#include "media/sound_system.h"

namespace kavelin {

class CTweenRegistry;

// Sound fades and pan sweeps as linear integer tweens of the stage's registry, so they advance with
// every other tween of the frame (also in the frames a modal loop draws).
class CTweenSoundFades final : public ISoundFades {
 public:
  // tweens must outlive this object (the stage's registry outlives the sound system).
  explicit CTweenSoundFades(CTweenRegistry& tweens) : tweens_(tweens) {}
  int start(int from, int to, std::uint32_t ms, std::function<void(int)> setter, std::function<void()> done) override;
  void cancel(int id) override;

 private:
  CTweenRegistry& tweens_;
};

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
