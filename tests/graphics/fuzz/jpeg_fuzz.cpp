// libFuzzer target: JPEG decoding, alone and with the input's second half as a mask.
#include <cstddef>
#include <cstdint>

#include "graphics/jpeg_image.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavelin;
  CJpg jpeg;
  test::CMemoryFile file(std::string(reinterpret_cast<const char*>(data), size));
  CSurface surface;
  jpeg.load(surface, file);
  const std::size_t half = size / 2;
  jpeg.decodeMemory(surface, data, size, data + half, size - half);
  return 0;
}
