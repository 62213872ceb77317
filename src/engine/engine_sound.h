// The engine's sound: both sound managers on the mixer, seen through the frame step's interface.
#pragma once

#include <memory>

#include "engine/engine_services.h"
#include "media/sound_system.h"
#include "media/window_video.h"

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
  // wait_for_video: fixed-step runs wait each frame for the full-window video's picture and sound.
  explicit CEngineSound(std::unique_ptr<CSoundSystem> system, bool wait_for_video = false)
      : system_(std::move(system)), video_(std::make_unique<CVideo>(system_->mixer(), wait_for_video)) {}
  // Closes the audio file of an automated run; a write failure is reported on standard error.
  ~CEngineSound() override;

  CSoundSystem& system() { return *system_; }

  void Reset() override {
    video_->stop();
    system_->Reset();
  }
  // The video first: its sound must be queued before the frame's samples are mixed.
  void Update(std::uint32_t now) override {
    video_->update(now);
    system_->Update(now);
  }
  void ApplyVolumes(std::int32_t bgm, std::int32_t se, std::int32_t video) override;
  void SetMuted(bool muted) override;
  // Sound ids name sounds of the sound tags, which keep the id → handle table: none here yet.
  bool IsPlaying(const std::string&, std::int32_t) const override { return false; }
  bool IsSyncSoundPlaying() const override { return false; }
  bool IsVideoPlaying() const override { return video_->isPlaying(); }
  void StopVideo() override { video_->stop(); }
  bool StartVideo(const std::string& os_path, int volume_mb) override { return video_->play(os_path, volume_mb); }
  // The full-window video's picture, which the stage draws last.
  CVideo& video() { return *video_; }

 private:
  std::unique_ptr<CSoundSystem> system_;
  std::unique_ptr<CVideo> video_;  // before the system goes: its voice is the mixer's
};

}  // namespace kavelin
