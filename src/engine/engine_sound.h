// The engine's sound: both sound managers on the mixer, seen through the frame step's interface,
// with what the sound tags keep beside them: the music's handles, the table of sound ids and the
// records a load rebuilds the sound from.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_services.h"
#include "media/sound_system.h"
#include "media/window_video.h"

namespace kavelin {

class CKavelinVariables;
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

// The id → handle table the waits and queries read: sound id → handle in the sound-effect
// manager; the id of a tag without one is "". (What a load replays lives in the save record.)
struct SSoundRecords {
  std::map<std::string, std::int32_t> se_handles;
};

class CEngineSound final : public IEngineSound {
 public:
  // wait_for_video: fixed-step runs wait each frame for the full-window video's picture and sound.
  explicit CEngineSound(std::unique_ptr<CSoundSystem> system, bool wait_for_video = false)
      : system_(std::move(system)), video_(std::make_unique<CVideo>(system_->mixer(), wait_for_video)) {}
  // Closes the audio file of an automated run; a write failure is reported on standard error.
  ~CEngineSound() override;

  CSoundSystem& system() { return *system_; }
  CSoundManager& bgm() { return system_->bgm(); }
  CSoundManager& se() { return system_->se(); }
  SSoundRecords& records() { return records_; }
  const SSoundRecords& records() const { return records_; }
  // The music playing now, and the one an sxfade fades out; 0 = none.
  std::int32_t bgm_handle = 0;
  std::int32_t fading_bgm_handle = 0;
  // Auto mode's "syncse" ids: auto mode waits while one of them plays once.
  std::vector<std::string> sync_ids;

  // ---- IEngineSound ----
  // Every sound and the video stop; the handles, the id table, the records and the sync ids are
  // cleared.
  void Reset() override;
  // The video first: its sound must be queued before the frame's samples are mixed.
  void Update(std::uint32_t now) override {
    video_->update(now);
    system_->Update(now);
  }
  void ApplyVolumes(std::int32_t bgm, std::int32_t se, std::int32_t video) override;
  void SetMuted(bool muted) override;
  CEngineSound* GetSound() override { return this; }
  bool IsPlaying(const std::string& sound_id, std::int32_t handle) const override;
  std::optional<SSoundInfo> FindSound(const std::string& sound_id) const override;
  bool IsSyncSoundPlaying() const override;
  bool IsVideoPlaying() const override { return video_->isPlaying(); }
  void StopVideo() override { video_->stop(); }
  bool StartVideo(const std::string& os_path, int volume_mb) override { return video_->play(os_path, volume_mb); }
  // The full-window video's picture, which the stage draws last.
  CVideo& video() { return *video_; }

  // The frame step's second half: "s.segain." + id sets gain slot 1 of each playing sound of that
  // id when it differs; ids whose sound is gone or stopped leave the table.
  void ApplySoundGains(CKavelinVariables& variables);

 private:
  std::unique_ptr<CSoundSystem> system_;
  std::unique_ptr<CVideo> video_;  // before the system goes: its voice is the mixer's
  SSoundRecords records_;
};

}  // namespace kavelin
