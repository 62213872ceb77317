// Message layers on a stage drawn by the software renderer: printed text through an installed
// font matches the same glyphs placed by hand.
#include "text/message_layer.h"

#include <gtest/gtest.h>

#include "core/encoding.h"
#include "display/stage.h"
#include "display/tween.h"
#include "display/tween_registry.h"
#include "graphics/software_renderer.h"
#include "graphics/surface.h"
#include "text/font_renderer.h"
#include "text/glyph_cache.h"
#include "text/system_font.h"

namespace kavelin {
namespace {

TEST(MessageLayer, PrintedTextMatchesGlyphsPlacedByHand) {
  SetPathEncoding(kEncodingUtf8);
  auto screen = std::make_shared<CSoftwareRenderer>();
  ASSERT_FALSE(screen->init(120, 48));
  CStage stage(screen, nullptr, nullptr, 120, 48);
  auto tweens = std::make_shared<CTweenRegistry>();
  // The default face reaches IPAGothic with an em of exactly the size.
  auto glyphs =
      std::make_shared<CFontRenderer>(std::vector<std::shared_ptr<CFont>>{std::make_shared<CSystemFont>(kEncodingUtf8)},
                                      screen, kEncodingUtf8, std::make_shared<CGlyphCache>());
  TextLayerPtr text = CreateMessageLayer(stage, "message0", glyphs, tweens, kEncodingUtf8);
  ASSERT_EQ(MessageTextLayer(stage, "message0"), text);
  CTextLayer::CProperty property;
  property.left = 10;
  property.top = 6;
  property.width = 100;
  property.color = 0xFFC080;
  text->setProperty(property);
  ASSERT_EQ(text->printText("あ漢A"), 3);
  stage.update();
  ASSERT_TRUE(stage.draw());
  const CSurface& shown = screen->backBuffer();

  // The same glyphs from the cache, drawn at x = 10, 34, 58 and y = 6 + 8 (the ruby row).
  auto reference = std::make_shared<CSoftwareRenderer>();
  ASSERT_FALSE(reference->init(120, 48));
  reference->beginFrame();
  reference->clear();
  const std::uint32_t codes[] = {0x3042, 0x6F22, 'A'};
  for (int k = 0; k < 3; ++k) {
    const CFontRenderer::CClippedSurface glyph = glyphs->renderChar(codes[k], 0xFFC080, 0, 0);
    ASSERT_FALSE(glyph.empty());
    if (k < 2) {
      EXPECT_EQ(glyph.rect.width, 24) << "full width at size 24";
    }
    SLayerDraw draw;
    draw.object = &codes[k];
    draw.image = glyph.page.get();
    draw.world = {1, 0, 10.0f + 24.0f * k, 0, 1, 14};
    draw.clipLeft = glyph.rect.left, draw.clipTop = glyph.rect.top;
    draw.clipWidth = glyph.rect.width, draw.clipHeight = glyph.rect.height;
    draw.dirty = 4;
    draw.worldRebuilt = true;
    reference->drawLayer(draw);
  }
  const CSurface& expected = reference->backBuffer();
  int lit = 0, differing = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 120; ++x) {
      const std::uint32_t a = *shown.getPixel(x, y), b = *expected.getPixel(x, y);
      if (a != b) ++differing;
      if (b & 0xFFFFFF) ++lit;
    }
  }
  EXPECT_GT(lit, 100) << "the glyphs have ink";
  EXPECT_EQ(differing, 0);

  // Replacing the message layer lets the old one go; its glyphs stay in the cache.
  stage.setMessageLayer("message0", nullptr);
  EXPECT_EQ(MessageTextLayer(stage, "message0"), nullptr);
}

// IPAGothic is fixed pitch: widths, line breaks and the overflow point by hand.
TEST(MessageLayer, IpaGothicWidthsAndOverflowPoint) {
  SetPathEncoding(kEncodingUtf8);
  auto glyphs = std::make_shared<CFontRenderer>(
      std::vector<std::shared_ptr<CFont>>{std::make_shared<CSystemFont>(kEncodingUtf8)},
      std::make_shared<CMemorySurfaceFactory>(), kEncodingUtf8, std::make_shared<CGlyphCache>());
  struct SCase {
    std::uint32_t style;
    int perLine;       // full-width characters on a line of 240
    float lineHeight;  // ruby 8 + 24, + 2 shadow, + 4 outline
  };
  for (const SCase& c : {SCase{0, 10, 32}, SCase{CTextLayer::kStyleShadow | CTextLayer::kStyleOutline, 8, 38}}) {
    CTextLayer layer(glyphs, nullptr, std::weak_ptr<CTweenRegistry>(), kEncodingUtf8);
    CTextLayer::CProperty property;
    property.width = 240;
    property.height = 2 * c.lineHeight;
    property.style = c.style;
    layer.setProperty(property);
    std::string text;
    for (int i = 0; i < 30; ++i) text += "漢";
    std::size_t remainder = 0;
    EXPECT_EQ(layer.print("AB", &remainder), 2);
    EXPECT_EQ(layer.getLastLineWidth(), c.style ? 30 : 24) << "half width: 12 each";
    layer.newLine(false);
    EXPECT_EQ(layer.print(text, &remainder), CTextLayer::kOverflow);
    // The first line holds AB; the second is full.
    EXPECT_EQ(remainder, static_cast<std::size_t>(c.perLine) * 3) << c.style;
    ASSERT_EQ(layer.lines().size(), 2u);
    EXPECT_EQ(layer.lines()[1]->charCount(), c.perLine);
    EXPECT_EQ(layer.getTextHeight(), 2 * c.lineHeight);
  }
}

}  // namespace
}  // namespace kavelin
