// The sound card: a device thread that asks for 44100 Hz stereo 16-bit frames a period at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace kavelin {

class IAudioDevice {
 public:
  // Stops the device thread; the render function is not called afterwards.
  virtual ~IAudioDevice() = default;
};

// Fills `frames` interleaved stereo frames. Runs on the device's thread.
using AudioRenderFunction = std::function<void(std::int16_t* out, std::size_t frames)>;

// The default output device at 44100 Hz, stereo, signed 16-bit, 512-frame periods, playing at once.
// Null when there is none (no sound card, or a driver that cannot open it).
std::unique_ptr<IAudioDevice> OpenAudioDevice(AudioRenderFunction render);

}  // namespace kavelin
