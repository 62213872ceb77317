// libFuzzer target: PNG decoding (file and buffered reads), text chunks, and re-encoding.
#include <cstddef>
#include <cstdint>

#include "graphics/png_image.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavelin;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Each input goes through both read modes, so a fault in either the file or the buffered path
  // shows up.
  for (const bool buffered : {false, true}) {
    CPng png(buffered);
    test::CMemoryFile file(bytes);
    CSurface surface;
    // Re-encoding with a text chunk runs only when the unbuffered load returns false, and never on
    // the buffered pass.
    if (!png.load(surface, file) && !buffered) {
      std::vector<std::uint8_t> out;
      png.encodeWithText(surface, out, {{"Title", "fuzz"}});
    }
    std::map<std::string, std::string> text;
    // Text chunks are read from the same file object, whatever the load returned.
    png.readTextChunks(file, text);
  }
  return 0;
}
