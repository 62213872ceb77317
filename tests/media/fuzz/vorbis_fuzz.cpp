// libFuzzer target: Ogg Vorbis open, read to the end with odd request sizes, rewind, read again.
#include <cstddef>
#include <cstdint>

#include "media/vorbis_sound.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavelin;
  CVorbis sound;
  if (sound.open(std::make_shared<test::CMemoryFile>(std::string(reinterpret_cast<const char*>(data), size)))) return 0;
  char buffer[4099];
  const int requests[] = {4099, 3, 1};
  for (int pass = 0; pass < 2; ++pass) {
    // Bounded: a stream claiming hours of audio must not keep the fuzzer busy.
    for (int i = 0, n = 1; i < 20000 && n > 0; ++i) n = sound.read(buffer, requests[i % 3]);
    sound.rewind();
  }
  return 0;
}
