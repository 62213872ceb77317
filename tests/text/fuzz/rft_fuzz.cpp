// Fuzz target: an .rft file read as a pre-rendered font in both encodings, its glyphs rendered
// into atlas pages with every style.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../test_files.h"
#include "graphics/image_loaders.h"
#include "text/font_renderer.h"
#include "text/glyph_cache.h"
#include "text/rendered_font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavelin;
  // A new name per input: version 3 headers are remembered by file name.
  static unsigned serial = 0;
  const std::string face = "f" + std::to_string(serial++);
  auto files = std::make_shared<test::CMapFileFactory>();
  files->files[face + "_16.rft"] = std::string(reinterpret_cast<const char*>(data), size);
  auto images = CreateImageLoaders(files);
  for (int encoding : {kEncodingShiftJis, kEncodingUtf8}) {
    auto font = std::make_shared<CRenderedFont>(images, files, encoding);
    CFontRenderer renderer({font}, std::make_shared<CMemorySurfaceFactory>(), encoding,
                           std::make_shared<CGlyphCache>());
    if (renderer.setFont(face, 16, false, false, true, true)) continue;
    for (unsigned style = 0; style < 4; ++style) {
      renderer.setShadow(style & 1);
      renderer.setOutline(style & 2);
      for (std::uint32_t code : {0x20u, 0x41u, 0x42u, 0x80u, 0x8140u, 0x889Fu, 0x3000u, 0xFFFFu}) {
        renderer.renderChar(code, 0xFFFFFF, 0x000000, 0x808080);
      }
    }
  }
  return 0;
}
