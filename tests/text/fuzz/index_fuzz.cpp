// Fuzz target: a font cache index.dat read into a glyph cache over two real pages.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../test_files.h"
#include "graphics/image_loaders.h"
#include "graphics/png_image.h"
#include "text/font_renderer.h"
#include "text/glyph_cache.h"

namespace {

// Encodes a square page of the given side in the alpha format, filled with one colour, so the
// index is read against real images of known size.
std::string PagePng(int side) {
  kavelin::CSurface page;
  page.create(side, side, kavelin::kSurfaceFormatAlpha);
  page.fill(0x80FF8040);
  std::vector<std::uint8_t> bytes;
  kavelin::CPng().encode(page, bytes);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kavelin;
  // Static, so the two pages (64 and 32 pixels, giving different bounds) are encoded once per
  // process rather than for every input.
  static const std::string page0 = PagePng(64), page1 = PagePng(32);
  auto files = std::make_shared<test::CMapFileFactory>();
  files->files["c/0.png"] = page0;
  files->files["c/1.png"] = page1;
  files->files["c/index.dat"] = std::string(reinterpret_cast<const char*>(data), size);
  auto images = CreateImageLoaders(files);
  auto cache = std::make_shared<CGlyphCache>();
  CMemorySurfaceFactory surfaces;
  cache->load("c/", *files, *images, surfaces);
  // Whatever was entered must lie inside its page.
  std::vector<CGlyphCache::SIndexEntry> entries;
  // The same bytes are parsed again to list every key the index names; entries that load did not
  // enter give a null find and are skipped.
  CGlyphCache::ParseIndex(files->files["c/index.dat"], entries);
  for (const auto& entry : entries) {
    const auto* glyph = cache->find(entry.key.view());
    // Any entry the cache holds must start at or after the page's left edge and end before its
    // right and bottom edges; if it does not, the trap makes the fuzzer record a crash.
    if (glyph && (glyph->rect.left < 0 || glyph->rect.right() >= glyph->page->getWidth() ||
                  glyph->rect.bottom() >= glyph->page->getHeight())) {
      __builtin_trap();
    }
  }
  return 0;
}
