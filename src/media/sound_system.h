// Everything that plays sound, as the engine owns it: the mixer and its output (an audio device,
// or mixing in step with the engine clock into nothing or a WAVE file), the decoders, the fades,
// and the two managers: background music, and sound effects with voices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media/mixed_output.h"
#include "media/mixer.h"
#include "media/sound_fades.h"
#include "media/sound_manager.h"
#include "platform/audio_device.h"

namespace kavelin {

class CSoundSystem {
 public:
  // Fades and pan sweeps run on `fades` when given (the engine's tween registry), else on a runner
  // of the system's own that Update advances (tests and tools without a stage).
  explicit CSoundSystem(std::shared_ptr<const IFileFactory> files, std::unique_ptr<ISoundFades> fades = nullptr);
  ~CSoundSystem();
  CSoundSystem(const CSoundSystem&) = delete;
  CSoundSystem& operator=(const CSoundSystem&) = delete;

  // Plays through the device from now on; a null device keeps mixing in step with the clock.
  void UseDevice(std::unique_ptr<IAudioDevice> device);
  // Writes what is mixed in step with the clock to a 16-bit stereo 44100 Hz WAVE file.
  // true = the file cannot be created.
  bool WriteTo(const std::string& path);
  // Closes the WAVE file. true = it could not be written completely.
  bool Finish();

  // Its own fades first, then the samples due by `now` (without a device), then every player's refill.
  void Update(std::uint32_t now);
  // Both managers replaced by empty ones: every sound stops at once.
  void Reset();

  CMixer& mixer() { return mixer_; }
  CSoundFades& fades() { return fades_; }
  CSoundManager& bgm() { return *bgm_; }
  CSoundManager& se() { return *se_; }
  // The time of the last Update (1 before the first).
  std::uint32_t now() const { return now_; }
  // Sample frames mixed in step with the clock so far.
  std::uint64_t mixed_frames() const { return output_.frames(); }

 private:
  // Destroyed in reverse order: the managers (and their voices) before the device and the mixer.
  CMixer mixer_;
  CClockedMixerOutput output_;
  std::unique_ptr<IAudioDevice> device_;
  CSoundFades fades_;
  std::unique_ptr<ISoundFades> external_fades_;  // used instead of fades_ when set
  std::shared_ptr<CSoundLoaders> loaders_;
  std::shared_ptr<CSoundPlayerFactory> players_;
  std::unique_ptr<CSoundManager> bgm_;
  std::unique_ptr<CSoundManager> se_;
  std::uint32_t now_ = 1;
};

}  // namespace kavelin
