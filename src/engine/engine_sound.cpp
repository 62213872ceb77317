// The frame step's volume and mute calls on the two managers.
#include "engine/engine_sound.h"

#include <cstdio>

#include "display/tween.h"
#include "display/tween_registry.h"

namespace kavelin {

int CTweenSoundFades::start(int from, int to, std::uint32_t ms, std::function<void(int)> setter,
                            std::function<void()> done) {
  auto tween = std::make_unique<TTween<int>>(from, to, ms, std::move(setter));
  tween->onComplete = std::move(done);
  return tweens_.registerTween(std::move(tween));
}

void CTweenSoundFades::cancel(int id) { tweens_.killById(id); }

CEngineSound::~CEngineSound() {
  if (system_->Finish()) std::fprintf(stderr, "kavelin: the audio file could not be written completely\n");
}

void CEngineSound::ApplyVolumes(std::int32_t bgm, std::int32_t se, std::int32_t /*video*/) {
  system_->bgm().setMasterVolume(bgm);
  system_->se().setMasterVolume(se);
}

void CEngineSound::SetMuted(bool muted) {
  system_->bgm().mute(muted);
  system_->se().mute(muted);
  video_->setMuted(muted);
}

}  // namespace kavelin
