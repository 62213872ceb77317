// A game's sound as the engine's frame step drives it, without the sound tags: fixed-step frames
// (frame n at 1 + floor(n × 1000 / 60) ms), Update first and then what the frame's tags would do.
// Writes the mix to the WAVE file named on the command line; audio_checks.py checks it.
//   frame 0:   BGM stereo_44100.ogg, looped, panned full left, fade-in 1000 ms
//   frame 60:  SE s16_stereo_44100.wav, static buffer, panned full right, SE volume 500
//   frame 120: BGM stopped with a 500 ms fade-out
//   frames up to 180 (3000 ms of clock: 132300 sample frames)
#include <cstdio>
#include <string>

#include "media/sound_system.h"

int main(int argc, char** argv) {
  using namespace kavelin;
  if (argc != 3) {
    std::fprintf(stderr, "usage: audio_scenario FIXTURES_DIR OUT.wav\n");
    return 2;
  }
  const std::string fixtures = std::string(argv[1]) + "/";
  CSoundSystem sound(std::make_shared<CFileFactory>());
  if (sound.WriteTo(argv[2])) return 1;
  int bgm = 0, se = 0;
  for (std::uint32_t frame = 0; frame <= 180; ++frame) {
    sound.Update(1 + frame * 1000 / 60);
    sound.se().setMasterVolume(500);
    if (frame == 0) {
      bgm = sound.bgm().create(fixtures + "stereo_44100.ogg", 0);
      sound.bgm().setPan(bgm, -1000, 0);
      if (!bgm || sound.bgm().play(bgm, 1000, true)) return 1;
    } else if (frame == 60) {
      se = sound.se().create(fixtures + "s16_stereo_44100.wav", -1);
      sound.se().setPan(se, 1000, 0);
      if (!se || sound.se().play(se, 0, false)) return 1;
    } else if (frame == 120) {
      sound.bgm().stop(bgm, 500);
    }
  }
  if (sound.bgm().state(bgm) != 0 || sound.se().state(se) != 0) {
    std::fprintf(stderr, "audio_scenario: the sounds should have ended\n");
    return 1;
  }
  return sound.Finish() ? 1 : 0;
}
