// libFuzzer target: Theora headers and packets, played to the end (bounded) once plainly and once
// looping with a delay margin, so the catch-up path reads damaged packets too.
#include <cstddef>
#include <cstdint>

#include "graphics/surface.h"
#include "media/theora_video.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavelin;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const bool loop : {false, true}) {
    CManualClock clock;
    CTheora video(clock);
    auto surface = std::make_shared<CSurface>();
    if (video.open(surface, std::make_shared<test::CMemoryFile>(bytes), loop)) return 0;
    if (loop) video.setDelayMargin(0);
    for (int i = 0; i < 40 && video.isPlaying(); ++i) {
      video.update();
      clock.Advance(loop ? 100 : 34);
    }
  }
  return 0;
}
