// The glyph renderer: cells, styles, atlas packing, the glyph cache and the font cache folder.
#include "text/font_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "box_font.h"
#include "graphics/image_loaders.h"
#include "graphics/png_image.h"
#include "graphics/software_renderer.h"
#include "text/glyph_cache.h"
#include "text/glyph_compose.h"
#include "text_test_support.h"
#include "vars/dynamic_variables.h"

namespace kavelin {
namespace {

using CClippedSurface = CFontRenderer::CClippedSurface;

struct SRendererFixture {
  std::shared_ptr<test::CBoxFont> font = std::make_shared<test::CBoxFont>();
  std::shared_ptr<CMemorySurfaceFactory> surfaces = std::make_shared<CMemorySurfaceFactory>();
  std::shared_ptr<CGlyphCache> cache = std::make_shared<CGlyphCache>();
  CFontRenderer renderer{{font}, surfaces, kEncodingUtf8, cache};
};

std::uint32_t Pixel(const CClippedSurface& glyph, int x, int y) {
  return *glyph.page->getPixel(static_cast<int>(glyph.rect.left) + x, static_cast<int>(glyph.rect.top) + y);
}

std::string TempFolder(const std::string& name) {
  const std::string folder = std::string(KAVELIN_BINARY_DIR "/test-home/text_font_renderer_test/") + name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(GlyphCompose, OverStaysBelow255) {
  // A white pixel of full coverage over nothing: 255 x 255 / 256 = 254, opaque.
  std::uint8_t pixel[4] = {0, 0, 0, 0};
  Over(pixel, 0xFFFFFF, 255);
  EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{254, 254, 254, 255}));
  // Half over an opaque black pixel.
  std::uint8_t black[4] = {0, 0, 0, 255};
  Over(black, 0x0000FF, 128);
  EXPECT_EQ(std::vector<int>(black, black + 4), (std::vector<int>{127, 0, 0, 128 + ((255 * 127) >> 8)}));
  // No alpha: nothing changes.
  std::uint8_t kept[4] = {10, 20, 30, 255};
  Over(kept, 0xFFFFFF, 0);
  EXPECT_EQ(std::vector<int>(kept, kept + 4), (std::vector<int>{10, 20, 30, 255}));
  // Over every source and cell alpha, white on white never exceeds 254 and never wraps.
  for (int s = 1; s < 256; ++s) {
    for (int a = 0; a < 256; ++a) {
      std::uint8_t p[4] = {255, 255, 255, static_cast<std::uint8_t>(a)};
      Over(p, 0xFFFFFF, s);
      ASSERT_LE(p[0], 254) << s << " " << a;
      ASSERT_GE(p[3], std::max(s, a) - 1);
    }
  }
}

// The outline is a 3 x 3 maximum: ImageMagick's Dilate with Square:1 computes the same mask.
TEST(GlyphCompose, OutlineMaskIsImageMagicksDilation) {
  std::mt19937 random(7);
  const int width = 23, height = 19;
  std::vector<std::uint8_t> coverage(15 * 13);
  for (auto& v : coverage) v = random() % 3 == 0 ? static_cast<std::uint8_t>(random() % 256) : 0;
  SGlyph glyph;
  glyph.bitmap = coverage.data();
  glyph.width = 15, glyph.rows = 13, glyph.pitch = 15, glyph.bytesPerPixel = 1, glyph.left = 3, glyph.top = 2;
  std::vector<std::uint8_t> mask;
  BuildOutlineMask(glyph, 1, {}, width, height, mask);
  // The coverage placed in the cell at the body position, as a PGM for ImageMagick.
  std::vector<std::uint8_t> placed(static_cast<std::size_t>(width) * height, 0);
  for (int y = 0; y < glyph.rows; ++y) {
    for (int x = 0; x < glyph.width; ++x) placed[(y + 3) * width + x + 4] = coverage[y * 15 + x];
  }
  const std::string folder = TempFolder("dilate");
  {
    std::ofstream out(folder + "/placed.pgm", std::ios::binary);
    out << "P5\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(placed.data()), placed.size());
  }
  test::RunCommand("convert " + folder + "/placed.pgm -morphology Dilate Square:1 " + folder + "/dilated.pgm");
  std::ifstream in(folder + "/dilated.pgm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  std::vector<std::uint8_t> dilated(static_cast<std::size_t>(width) * height);
  in.read(reinterpret_cast<char*>(dilated.data()), dilated.size());
  ASSERT_EQ(magic, "P5");
  ASSERT_EQ(w, width);
  ASSERT_EQ(h, height);
  EXPECT_EQ(mask, dilated);
  // Bars enter as full rows r and r + 2 of each bar row r.
  BuildOutlineMask(SGlyph{}, 1, {{5, 2}}, width, height, mask);
  for (int y = 0; y < height; ++y) {
    const bool full = y == 5 || y == 6 || y == 7 || y == 8;
    EXPECT_EQ(mask[y * width], full ? 255 : 0) << y;
    EXPECT_EQ(mask[y * width + width - 1], full ? 255 : 0) << y;
  }
}

TEST(FontRenderer, CellSizesAndStyles) {
  SRendererFixture f;
  ASSERT_FALSE(f.renderer.setFont("box", 24, false, false, false, false));
  const CClippedSurface plain = f.renderer.renderChar('A', 0xFFFFFF, 0x000000, 0x000000);
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(plain.rect.width, 24);
  EXPECT_EQ(plain.rect.height, 24);
  // Without shadow or outline the coverage is written as it is, in the text colour.
  EXPECT_EQ(Pixel(plain, 2, 3), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(plain, 2 + 5, 3 + 4), (static_cast<std::uint32_t>((5 * 7 + 4 * 13) % 256) << 24) | 0xFFFFFF);
  EXPECT_EQ(Pixel(plain, 0, 0), 0u);

  f.renderer.setShadow(true);
  const CClippedSurface shadow = f.renderer.renderChar('A', 0xFFFFFF, 0x0000FF, 0x000000);
  EXPECT_EQ(shadow.rect.width, 25);
  EXPECT_EQ(shadow.rect.height, 25);
  // The shadow one pixel down and right, the body over it.
  EXPECT_EQ(Pixel(shadow, 2 + 20, 3 + 18), 0xFF0000FFu);
  EXPECT_EQ(Pixel(shadow, 2, 3), 0xFFFEFEFEu);

  f.renderer.setOutline(true);
  const CClippedSurface both = f.renderer.renderChar('A', 0xFFFFFF, 0x0000FF, 0xFF0000);
  EXPECT_EQ(both.rect.width, 27);
  EXPECT_EQ(both.rect.height, 27);
  // The outline ring around the body at (3, 4), the shadow at (5, 6), the body on top.
  EXPECT_EQ(Pixel(both, 2, 3) >> 24, 255u);
  EXPECT_EQ(Pixel(both, 2, 3) & 0xFFFFFF, 0xFE0000u) << "outline over the empty cell: 255 x 255 / 256";
  EXPECT_EQ(Pixel(both, 3, 4), 0xFFFEFEFEu);
  EXPECT_EQ(Pixel(both, 1, 1), 0u);
  EXPECT_EQ(Pixel(both, 5 + 19, 6 + 17) >> 24, 255u);

  f.renderer.setShadow(false);
  const CClippedSurface outline = f.renderer.renderChar('A', 0xFFFFFF, 0x0000FF, 0xFF0000);
  EXPECT_EQ(outline.rect.width, 26);
  EXPECT_EQ(Pixel(outline, 2, 3), 0xFFFF0000u) << "outline written directly";
  EXPECT_EQ(Pixel(outline, 3, 4), 0xFFFEFEFEu);
}

TEST(FontRenderer, BarsAndBlankCells) {
  SRendererFixture f;
  f.font->setBars(20, 2, 10, 1);
  ASSERT_FALSE(f.renderer.setFont("box", 24, false, false, true, false));
  // An underlined space draws its bar across the whole cell.
  f.font->advance = 12;
  const CClippedSurface space = f.renderer.renderChar(0x20, 0x00FF00, 0, 0);
  ASSERT_FALSE(space.empty());
  EXPECT_EQ(space.rect.width, 12);
  for (int x = 0; x < 12; ++x) {
    EXPECT_EQ(Pixel(space, x, 20), 0xFF00FF00u);
    EXPECT_EQ(Pixel(space, x, 21), 0xFF00FF00u);
    EXPECT_EQ(Pixel(space, x, 22), 0u);
  }
  // Without bars a space takes its cell and stays transparent.
  ASSERT_FALSE(f.renderer.setFont("box", 24, false, false, false, false));
  const CClippedSurface blank = f.renderer.renderChar(0x3000, 0x00FF00, 0, 0);
  ASSERT_FALSE(blank.empty());
  EXPECT_EQ(blank.rect.width, 12);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 12; ++x) ASSERT_EQ(Pixel(blank, x, y), 0u);
  }
  // Strikeout with shadow: the bar in the shadow colour one row lower, the text colour on top.
  f.font->advance = 24;
  ASSERT_FALSE(f.renderer.setFont("box", 24, false, false, false, true));
  f.renderer.setShadow(true);
  const CClippedSurface struck = f.renderer.renderChar('B', 0x00FF00, 0x0000FF, 0);
  EXPECT_EQ(Pixel(struck, 0, 10), 0xFF00FF00u);
  EXPECT_EQ(Pixel(struck, 0, 11), 0xFF0000FFu);
  EXPECT_EQ(Pixel(struck, 24, 10), 0xFF00FF00u);
}

TEST(FontRenderer, ColourGlyphs) {
  SRendererFixture f;
  f.font->color = true;
  ASSERT_FALSE(f.renderer.setFont("box", 24, false, false, false, false));
  const CClippedSurface glyph = f.renderer.renderChar('A', 0xFFFFFF, 0, 0);
  // Copied unchanged: B = x * 10, G = y * 10, R = 200, the coverage as alpha.
  EXPECT_EQ(Pixel(glyph, 2 + 3, 3 + 2),
            (static_cast<std::uint32_t>((3 * 7 + 2 * 13) % 256) << 24) | 200u << 16 | 20u << 8 | 30u);
  // Their alpha is the coverage of the shadow.
  f.renderer.setShadow(true);
  const CClippedSurface shadowed = f.renderer.renderChar('A', 0xFFFFFF, 0x123456, 0);
  EXPECT_EQ(Pixel(shadowed, 2 + 20, 3 + 18), 0xFF123456u);
}

TEST(FontRenderer, CacheKeysAndSharing) {
  SRendererFixture f;
  auto second_font = std::make_shared<test::CBoxFont>();
  CFontRenderer second({second_font}, f.surfaces, kEncodingUtf8, f.cache);
  ASSERT_FALSE(f.renderer.setFont("box", 24, false, false, false, false));
  ASSERT_FALSE(second.setFont("box", 24, false, false, false, false));
  const CClippedSurface a = f.renderer.renderChar('A', 0xFFFFFF, 0, 0);
  const CClippedSurface b = second.renderChar('A', 0xFFFFFF, 0, 0);
  EXPECT_EQ(a.page, b.page);
  EXPECT_EQ(a.rect, b.rect);
  EXPECT_EQ(second_font->calls, 0) << "served from the cache";
  // The outline colour is part of the key even without the outline style.
  const std::size_t before = f.cache->size();
  const CClippedSurface c = f.renderer.renderChar('A', 0xFFFFFF, 0, 0x00FF00);
  EXPECT_EQ(f.cache->size(), before + 1);
  EXPECT_NE(c.rect, a.rect);
  // The alpha byte of a colour is not.
  f.renderer.renderChar('A', 0xFF000000 | 0xFFFFFF, 0, 0);
  EXPECT_EQ(f.cache->size(), before + 1);
  // Code 0 is always empty.
  EXPECT_TRUE(f.renderer.renderChar(0, 0xFFFFFF, 0, 0).empty());
}

TEST(FontRenderer, FailedFontChangesLeaveNoSource) {
  SRendererFixture f;
  f.font->failingFaces = {"gone", "restored"};
  ASSERT_FALSE(f.renderer.setFont("box", 24, false, false, false, false));
  const CClippedSurface cached = f.renderer.renderChar('A', 0xFFFFFF, 0, 0);
  EXPECT_TRUE(f.renderer.setFont("gone", 24, false, false, false, false));
  EXPECT_EQ(f.renderer.getCurrentSource(), nullptr);
  EXPECT_TRUE(f.renderer.renderChar('A', 0xFFFFFF, 0, 0).empty()) << "nothing of the old font under the new key";
  // A face that only the cache holds (a restored font cache) is shown without a source.
  const SGlyphKeyView key{
      "restored", 0xFFFFFF, 0, 0, 24u << 16 | 'Z', HashGlyph(HashFace("restored"), 0xFFFFFF, 0, 0, 24u << 16 | 'Z')};
  f.cache->insert(key, cached);
  EXPECT_FALSE(f.renderer.setFont("restored", 24, false, false, false, false));
  const CClippedSurface served = f.renderer.renderChar('Z', 0xFFFFFF, 0, 0);
  EXPECT_EQ(served.page, cached.page);
  EXPECT_EQ(served.rect, cached.rect);
  EXPECT_TRUE(f.renderer.renderChar('Y', 0xFFFFFF, 0, 0).empty());
  // A source failing a glyph gives an empty glyph, and nothing is cached.
  ASSERT_FALSE(f.renderer.setFont("box", 24, false, false, false, false));
  const std::size_t size = f.cache->size();
  f.font->advance = 0, f.font->width = 0, f.font->cellHeight = 0, f.font->rows = 0;
  EXPECT_TRUE(f.renderer.renderChar('Q', 0xFFFFFF, 0, 0).empty());
  EXPECT_EQ(f.cache->size(), size + 1) << "a glyph without pixels is remembered as empty";
}

TEST(FontRenderer, ShelfPacking) {
  std::size_t bytes = 0;
  CFontRenderer::CAtlas atlas(std::make_shared<CMemorySurfaceFactory>(), &bytes, 64, 64);
  CClippedSurface a, b, c, d, big, e;
  ASSERT_FALSE(atlas.allocate(30, 10, a));
  ASSERT_FALSE(atlas.allocate(30, 20, b));
  EXPECT_EQ(b.rect, (TRectF{31, 0, 30, 20}));
  // The first cell that does not fit starts a shelf one pixel below the tallest of the last one.
  ASSERT_FALSE(atlas.allocate(30, 5, c));
  EXPECT_EQ(c.rect, (TRectF{0, 21, 30, 5}));
  EXPECT_EQ(bytes, 64u * 64 * 4);
  // A cell larger than a page gets a page of exactly its size; the shelf goes on as it was.
  ASSERT_FALSE(atlas.allocate(100, 30, big));
  EXPECT_EQ(big.rect, (TRectF{0, 0, 100, 30}));
  EXPECT_EQ(big.page->getWidth(), 100);
  EXPECT_EQ(big.page->getHeight(), 30);
  EXPECT_EQ(bytes, 64u * 64 * 4 + 100 * 30 * 4);
  ASSERT_FALSE(atlas.allocate(20, 5, d));
  EXPECT_EQ(d.rect, (TRectF{31, 21, 20, 5}));
  EXPECT_EQ(d.page, a.page);
  // A cell below the page bottom opens a new page.
  ASSERT_FALSE(atlas.allocate(64, 40, e));
  EXPECT_NE(e.page, a.page);
  EXPECT_EQ(e.rect, (TRectF{0, 0, 64, 40}));
  EXPECT_TRUE(atlas.allocate(0, 5, e));
}

TEST(FontRenderer, ThousandsOfGlyphsFillPagesWithoutOverlap) {
  SRendererFixture f;
  ASSERT_FALSE(f.renderer.setFont("box", 24, false, false, false, false));
  f.renderer.setShadow(true);
  f.renderer.setOutline(true);
  std::map<ISurface*, std::vector<TRectF>> pages;
  for (std::uint32_t code = 0x4E00; code < 0x4E00 + 2000; ++code) {
    const CClippedSurface glyph = f.renderer.renderChar(code, 0xFFFFFF, 0, 0x202020);
    ASSERT_FALSE(glyph.empty());
    ASSERT_EQ(glyph.rect.width, 27);
    ASSERT_LE(glyph.rect.right(), glyph.page->getWidth() - 1);
    ASSERT_LE(glyph.rect.bottom(), glyph.page->getHeight() - 1);
    pages[glyph.page.get()].push_back(glyph.rect);
  }
  // 18 x 18 cells of 27 + 1 pixels a page.
  EXPECT_EQ(pages.size(), 7u);
  EXPECT_EQ(f.cache->pageBytes(), 7u * 512 * 512 * 4);
  for (const auto& [page, rects] : pages) {
    EXPECT_LE(rects.size(), 324u);
    for (std::size_t i = 0; i < rects.size(); ++i) {
      for (std::size_t j = i + 1; j < rects.size(); ++j) {
        const TRectF& p = rects[i];
        const TRectF& q = rects[j];
        const bool apart =
            p.right() + 1 < q.left || q.right() + 1 < p.left || p.bottom() + 1 < q.top || q.bottom() + 1 < p.top;
        ASSERT_TRUE(apart) << "cells touch or overlap";
      }
    }
  }
}

TEST(FontRenderer, PagesMarkOnlyTheNewGlyph) {
  SRendererFixture f;
  ASSERT_FALSE(f.renderer.setFont("box", 24, false, false, false, false));
  const CClippedSurface first = f.renderer.renderChar('A', 0xFFFFFF, 0, 0);
  int left, top, width, height;
  ASSERT_TRUE(first.page->takeChanged(left, top, width, height));
  const CClippedSurface second = f.renderer.renderChar('B', 0xFFFFFF, 0, 0);
  ASSERT_TRUE(second.page->takeChanged(left, top, width, height));
  EXPECT_EQ((TRectF{static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
                    static_cast<float>(height)}),
            second.rect);
  f.renderer.renderChar('B', 0xFFFFFF, 0, 0);
  EXPECT_FALSE(second.page->takeChanged(left, top, width, height)) << "a cache hit writes nothing";
}

// Pages come from the renderer and draw through it, cut to the glyph's rectangle.
TEST(FontRenderer, PagesOfTheSoftwareRendererDrawClipped) {
  auto renderer = std::make_shared<CSoftwareRenderer>();
  ASSERT_FALSE(renderer->init(80, 48));
  auto font = std::make_shared<test::CBoxFont>();
  CFontRenderer glyphs({font}, renderer, kEncodingUtf8, std::make_shared<CGlyphCache>());
  ASSERT_FALSE(glyphs.setFont("box", 24, false, false, false, false));
  glyphs.renderChar('A', 0xFFFFFF, 0, 0);
  const CClippedSurface b = glyphs.renderChar('B', 0x00FF00, 0, 0);
  ASSERT_EQ(b.rect.left, 25);
  renderer->beginFrame();
  renderer->clear();
  SLayerDraw draw;
  draw.object = &b;
  draw.image = b.page.get();
  draw.world = {1, 0, 40, 0, 1, 5};
  draw.clipLeft = b.rect.left, draw.clipTop = b.rect.top, draw.clipWidth = b.rect.width,
  draw.clipHeight = b.rect.height;
  draw.dirty = 4;
  draw.worldRebuilt = true;
  renderer->drawLayer(draw);
  CSurface& back = renderer->backBuffer();
  // The frame of "B" and its far corner, green (the renderer's blend gives 254 or 255).
  for (const auto& [x, y] : {std::pair{40 + 2, 5 + 3}, std::pair{40 + 21, 5 + 20}}) {
    const std::uint32_t pixel = *back.getPixel(x, y);
    EXPECT_EQ(pixel & 0xFF00FF, 0u);
    EXPECT_GE((pixel >> 8) & 0xFF, 254u);
  }
  // "A" lies left of the rectangle on the page: cut away.
  EXPECT_EQ(*back.getPixel(40 + 2 - 25, 5 + 3) & 0xFFFFFF, 0u);
}

TEST(FontRenderer, CharacterCodes) {
  struct SCase {
    int encoding;
    std::string bytes;
    std::uint16_t code;
  };
  const SCase cases[] = {
      {kEncodingShiftJis, "A", 0x41},
      {kEncodingShiftJis, "\x82\xA0", 0x82A0},
      {kEncodingShiftJis, "\x82", 0x82},  // cut
      {kEncodingShiftJis, "\xB1", 0xB1},  // half-width katakana
      {kEncodingEucJp, "\xA4\xA2", 0xA4A2},
      {kEncodingEucJp, "\x8E\xB1", 0x8EB1},
      {kEncodingUtf8, "\xE3\x81\x82", 0x3042},
      {kEncodingUtf8, "\xC3\xA9", 0xE9},
      {kEncodingUtf8, "\xF0\x9F\x98\x80", 0xD83D},  // the first UTF-16 unit
      {kEncodingUtf8, "\xE3\x81", 0xE3},            // cut
      {kEncodingUtf8, "\xC0\xAF", 0xC0},            // overlong
      {kEncodingUtf8, "\xED\xA0\x80", 0xED},        // a surrogate
      {kEncodingUtf8, "\x80", 0x80},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(CFontRenderer::CharCode(c.encoding, c.bytes.data(), c.bytes.data() + c.bytes.size()), c.code)
        << c.encoding << " " << c.bytes;
  }
  EXPECT_EQ(CFontRenderer::CharCode(kEncodingUtf8, nullptr, nullptr), 0);
}

// Saved and read back, the cache gives byte-identical glyphs; the folder passes an outside check.
TEST(FontCache, SavedAndLoadedBack) {
  SRendererFixture f;
  ASSERT_FALSE(f.renderer.setFont("ＭＳ ゴシック", 24, false, false, false, false));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> requests;
  for (std::uint32_t code = 0x41; code < 0x41 + 40; ++code) requests.push_back({code, 0xFFFFFF});
  for (std::uint32_t code = 0x3041; code < 0x3041 + 400; ++code) requests.push_back({code, 0x80FF80});
  std::vector<CClippedSurface> made;
  for (const auto& [code, color] : requests) made.push_back(f.renderer.renderChar(code, color, 0, 0));
  f.font->advance = 600;  // a glyph larger than a page
  made.push_back(f.renderer.renderChar(0x5000, 0xFFFFFF, 0, 0));
  requests.push_back({0x5000, 0xFFFFFF});

  const std::string folder = TempFolder("save");
  CDynamicVariables::Instance().SetString("GameDataPath", folder);
  ASSERT_FALSE(f.renderer.saveFontCache("cache/"));
  const std::string check =
      test::RunCommand("/usr/bin/python3 " KAVELIN_TEST_DIR "/check_font_cache.py " + folder + "/cache/ 2>&1");
  EXPECT_EQ(check, "ok 441 entries on 3 pages\n");

  // The same cache writes the same files.
  std::ifstream first_index(folder + "/cache/index.dat", std::ios::binary);
  std::stringstream first;
  first << first_index.rdbuf();
  ASSERT_FALSE(f.renderer.saveFontCache("again/"));
  std::ifstream second_index(folder + "/again/index.dat", std::ios::binary);
  std::stringstream second;
  second << second_index.rdbuf();
  EXPECT_EQ(first.str(), second.str());

  auto files = std::make_shared<test::CFolderFileFactory>(folder);
  auto images = CreateImageLoaders(files);
  SRendererFixture restored;
  restored.font->failingFaces = {"ＭＳ ゴシック"};
  ASSERT_FALSE(restored.renderer.loadFontCache("cache/", *files, *images));
  EXPECT_EQ(restored.cache->size(), made.size());
  ASSERT_FALSE(restored.renderer.setFont("ＭＳ ゴシック", 24, false, false, false, false));
  for (std::size_t i = 0; i < made.size(); ++i) {
    const CClippedSurface glyph = restored.renderer.renderChar(requests[i].first, requests[i].second, 0, 0);
    ASSERT_FALSE(glyph.empty()) << i;
    ASSERT_EQ(glyph.rect.width, made[i].rect.width);
    ASSERT_EQ(glyph.rect.height, made[i].rect.height);
    for (int y = 0; y < glyph.rect.height; ++y) {
      for (int x = 0; x < glyph.rect.width; ++x) ASSERT_EQ(Pixel(glyph, x, y), Pixel(made[i], x, y)) << i;
    }
  }
  EXPECT_EQ(restored.font->calls, 0);
}

TEST(FontCache, FixtureFolderWithAMissingPage) {
  auto files = std::make_shared<test::CFolderFileFactory>(KAVELIN_TEST_DIR "/fixtures");
  auto images = CreateImageLoaders(files);
  SRendererFixture f;
  // Pages 0 and 1 load, there is no 2: entries on page 2, and the one leaving page 1, are skipped.
  EXPECT_FALSE(f.renderer.loadFontCache("cache/", *files, *images));
  EXPECT_EQ(f.cache->size(), 3u);
  EXPECT_EQ(f.cache->pageBytes(), (64u * 64 + 32 * 32) * 4);
  f.font->failingFaces = {"cached", "ＭＳ ゴシック"};
  ASSERT_FALSE(f.renderer.setFont("cached", 16, false, false, false, false));
  const CClippedSurface b = f.renderer.renderChar('B', 0x112233, 0x445566, 0x778899);
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b.rect, (TRectF{2, 3, 8, 16}));
  EXPECT_EQ(b.page->getWidth(), 32);
  EXPECT_TRUE(f.renderer.renderChar('C', 0x112233, 0x445566, 0x778899).empty());
  EXPECT_TRUE(f.renderer.renderChar('D', 0x112233, 0x445566, 0x778899).empty());
  ASSERT_FALSE(f.renderer.setFont("ＭＳ ゴシック", 24, false, false, false, false));
  f.renderer.setShadow(true);
  f.renderer.setOutline(true);
  const CClippedSurface a = f.renderer.renderChar('A', 0xFFFFFF, 0, 0);
  EXPECT_EQ(a.rect, (TRectF{27, 0, 14, 27}));
  EXPECT_TRUE(f.renderer.loadFontCache("nothing/", *files, *images)) << "no index.dat";
}

TEST(FontCache, DamagedIndexStopsAtTheFirstBadEntry) {
  std::string index;
  const auto u32 = [&](std::uint32_t v) { index.append(reinterpret_cast<const char*>(&v), 4); };
  const auto entry = [&](const std::string& face, std::uint32_t code) {
    u32(static_cast<std::uint32_t>(face.size()));
    index += face;
    u32(0xFFFFFF), u32(0), u32(0), u32(24u << 16 | code), u32(0);
    const float rect[4] = {0, 0, 9, 9};
    index.append(reinterpret_cast<const char*>(rect), 16);
  };
  u32(3);
  entry("a", 'A');
  entry("b", 'B');
  entry("c", 'C');
  std::vector<CGlyphCache::SIndexEntry> entries;
  EXPECT_FALSE(CGlyphCache::ParseIndex(index, entries));
  EXPECT_EQ(entries.size(), 3u);
  // Every cut keeps the whole entries before it.
  const std::size_t entry_size = (index.size() - 4) / 3;
  for (std::size_t cut = 0; cut < index.size(); ++cut) {
    EXPECT_TRUE(CGlyphCache::ParseIndex(std::string_view(index).substr(0, cut), entries));
    EXPECT_EQ(entries.size(), cut < 4 ? 0 : (cut - 4) / entry_size) << cut;
  }
  // A forged face length and a forged count.
  std::string forged = index;
  const std::uint32_t huge = 0xFFFFFFF0u;
  std::memcpy(forged.data() + 4 + entry_size, &huge, 4);
  EXPECT_TRUE(CGlyphCache::ParseIndex(forged, entries));
  EXPECT_EQ(entries.size(), 1u);
  forged = index;
  std::memcpy(forged.data(), &huge, 4);
  EXPECT_TRUE(CGlyphCache::ParseIndex(forged, entries));
  EXPECT_EQ(entries.size(), 3u);
}

}  // namespace
}  // namespace kavelin
