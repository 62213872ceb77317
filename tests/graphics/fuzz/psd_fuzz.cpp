// libFuzzer target: PSD composite decoding with and without the matte fix-up.
#include <cstddef>
#include <cstdint>

#include "graphics/psd_loader.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavelin;
  for (const bool unmatte : {true, false}) {
    CPsdLoader psd(unmatte);
    test::CMemoryFile file(std::string(reinterpret_cast<const char*>(data), size));
    CSurface surface;
    psd.load(surface, file);
  }
  return 0;
}
