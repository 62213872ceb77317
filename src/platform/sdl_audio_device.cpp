// The audio device through SDL's audio callback.
#include <SDL.h>

#include "platform/audio_device.h"

namespace kavelin {
namespace {

class CSdlAudioDevice final : public IAudioDevice {
 public:
  explicit CSdlAudioDevice(AudioRenderFunction render) : render_(std::move(render)) {}
  ~CSdlAudioDevice() override {
    if (device_) SDL_CloseAudioDevice(device_);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return true;
    initialised_ = true;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &CSdlAudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts if the card wants another format.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return true;
    SDL_PauseAudioDevice(device_, 0);
    return false;
  }

 private:
  static void Callback(void* self, Uint8* stream, int bytes) {
    static_cast<CSdlAudioDevice*>(self)->render_(reinterpret_cast<std::int16_t*>(stream),
                                                 static_cast<std::size_t>(bytes) / 4);
  }

  AudioRenderFunction render_;
  SDL_AudioDeviceID device_ = 0;
  bool initialised_ = false;
};

}  // namespace

std::unique_ptr<IAudioDevice> OpenAudioDevice(AudioRenderFunction render) {
  auto device = std::make_unique<CSdlAudioDevice>(std::move(render));
  // With no sound card the audio subsystem may still start ("alsa") and only the open fails.
  if (device->Open()) return nullptr;
  return device;
}

}  // namespace kavelin
