// The frame step's volume and mute calls on the two managers, and the sound ids' table.
#include "engine/engine_sound.h"

#include <cstdio>

#include "display/tween.h"
#include "display/tween_registry.h"
#include "vars/kavelin_variables.h"

namespace kavelin {

int CTweenSoundFades::start(int from, int to, std::uint32_t ms, std::function<void(int)> setter,
                            std::function<void()> done) {
  // A linear int tween from `from` to `to` over ms passes each value to setter, and done runs when
  // it completes; the returned registry id is what cancel takes.
  auto tween = std::make_unique<TTween<int>>(from, to, ms, std::move(setter));
  tween->onComplete = std::move(done);
  return tweens_.registerTween(std::move(tween));
}

void CTweenSoundFades::cancel(int id) { tweens_.killById(id); }

CEngineSound::~CEngineSound() {
  // Finish returns true on failure, which a destructor cannot return, so it is reported on
  // standard error.
  if (system_->Finish()) std::fprintf(stderr, "kavelin: the audio file could not be written completely\n");
}

// The video volume is not applied here.
void CEngineSound::ApplyVolumes(std::int32_t bgm, std::int32_t se, std::int32_t /*video*/) {
  system_->bgm().setMasterVolume(bgm);
  system_->se().setMasterVolume(se);
}

void CEngineSound::SetMuted(bool muted) {
  system_->bgm().mute(muted);
  system_->se().mute(muted);
  // Unlike the volumes, muting reaches the video too.
  video_->setMuted(muted);
}

void CEngineSound::Reset() {
  // The video stops first, then every sound; the handles and the tables are cleared afterwards.
  video_->stop();
  system_->Reset();
  bgm_handle = 0;
  fading_bgm_handle = 0;
  records_ = SSoundRecords();
  sync_ids.clear();  // an auto-mode setting: the reset starts auto mode afresh
}

bool CEngineSound::IsPlaying(const std::string& sound_id, std::int32_t handle) const {
  const auto found = records_.se_handles.find(sound_id);
  // True only while the id still maps to this handle and its state is nonzero, so an older handle
  // reports false once a newer sound takes the same id.
  return found != records_.se_handles.end() && found->second == handle && system_->se().state(handle) != 0;
}

std::optional<SSoundInfo> CEngineSound::FindSound(const std::string& sound_id) const {
  const auto found = records_.se_handles.find(sound_id);
  if (found == records_.se_handles.end()) return std::nullopt;
  return SSoundInfo{found->second, system_->se().length(found->second)};
}

bool CEngineSound::IsSyncSoundPlaying() const {
  for (const std::string& id : sync_ids) {
    const auto found = records_.se_handles.find(id);
    // Requires state 1 exactly, whereas IsPlaying accepts any nonzero state.
    if (found != records_.se_handles.end() && system_->se().state(found->second) == 1) return true;
  }
  return false;
}

void CEngineSound::ApplySoundGains(CKavelinVariables& variables) {
  CSoundManager& se = system_->se();
  std::string name = "s.segain.";
  // One name buffer is cut back to the prefix for each id, e.g. id "rain" gives "s.segain.rain".
  const std::size_t prefix = name.size();
  for (auto entry = records_.se_handles.begin(); entry != records_.se_handles.end();) {
    const auto& [id, handle] = *entry;
    if (se.state(handle) == 0) {
      // A sound in state 0 leaves the table; erase returns the next iterator, so the loop must not
      // advance again.
      entry = records_.se_handles.erase(entry);
      continue;
    }
    name.resize(prefix);
    name += id;
    if (const CVariant* value = variables.Find(name)) {
      const std::int32_t gain = value->ToInt();
      // The gain is written only when the variable differs from the slot's current value.
      if (gain != se.gainSlot(handle, CSoundManager::kSystemSlot))
        se.setGain(handle, CSoundManager::kSystemSlot, gain, 0);
    }
    ++entry;
  }
}

}  // namespace kavelin
