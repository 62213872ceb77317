// The frame step's volume and mute calls on the two managers.
#include "engine/engine_sound.h"

#include <cstdio>

namespace kavelin {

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
}

}  // namespace kavelin
