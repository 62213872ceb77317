// libFuzzer target: MJA indexing and playback of every frame on a manual clock.
#include <cstddef>
#include <cstdint>

#include "graphics/mja_video.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavelin;
  CManualClock clock;
  CMja video(clock);
  auto file = std::make_shared<test::CMemoryFile>(std::string(reinterpret_cast<const char*>(data), size));
  if (video.open(std::make_shared<CSurface>(), file, size % 2 == 0)) return 0;
  for (int i = 0; i < 64 && video.isPlaying(); ++i) {
    video.update();
    clock.Advance(17);
  }
  return 0;
}
