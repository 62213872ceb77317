// libFuzzer target: WAVE open, read to the end, rewind and read again.
#include <cstddef>
#include <cstdint>

#include "media/wave_sound.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavelin;
  CWave sound;
  if (sound.open(std::make_shared<test::CMemoryFile>(std::string(reinterpret_cast<const char*>(data), size)))) return 0;
  char buffer[4099];
  for (int pass = 0; pass < 2; ++pass) {
    // The data size is forged freely; the file's own bytes bound what can come out.
    std::size_t total = 0;
    for (int n; (n = sound.read(buffer, static_cast<int>(sizeof buffer))) > 0;) {
      total += static_cast<std::size_t>(n);
      if (total > size) __builtin_trap();
    }
    sound.rewind();
  }
  return 0;
}
