// Font files of the game data through FreeType, checked against an independent rasterization of
// the same files (python3-freetype).
#include "text/freetype_font.h"

#include <gtest/gtest.h>

#include "text/font_faces.h"
#include "text_test_support.h"

namespace kavelin {
namespace {

using test::CFolderFileFactory;

const char* kIpaFolder = "/usr/share/fonts/opentype/ipafont-gothic";
const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";

std::string Hex(std::uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", code);
  return text;
}

// Every glyph of every size and style matches the oracle's pixels, advance, cell and placement.
TEST(FreeTypeFont, GlyphsMatchAnIndependentRasterization) {
  struct SCase {
    const char* folder;
    const char* file;
    std::vector<std::uint32_t> codes;
  };
  const SCase cases[] = {
      {kIpaFolder, "ipag.ttf", {0x41, 0x67, 0x20, 0x3042, 0x6F22, 0x3000}},
      {kDejaVuFolder, "DejaVuSans.ttf", {0x41, 0x67, 0x20, 0xE9, 0x2014}},
  };
  for (const SCase& c : cases) {
    for (int size : {12, 24, 48}) {
      for (bool bold : {false, true}) {
        CFreeTypeFont font(std::make_shared<CFolderFileFactory>(c.folder), kEncodingUtf8);
        ASSERT_FALSE(font.setFont(c.file, kShiftJisCharset, size, bold, false));
        std::string arguments =
            std::string("game ") + c.folder + "/" + c.file + " " + std::to_string(size) + (bold ? " 1" : " 0");
        for (std::uint32_t code : c.codes) arguments += " " + Hex(code);
        const test::SOracle oracle = test::RunOracle(arguments);
        SCOPED_TRACE(std::string(c.file) + " size " + std::to_string(size) + (bold ? " bold" : ""));
        EXPECT_EQ(test::DescribeMetrics(font), oracle.metrics);
        for (std::uint32_t code : c.codes)
          EXPECT_EQ(test::DescribeGlyph(font, code), oracle.glyphs.at(code)) << Hex(code);
      }
    }
  }
}

TEST(FreeTypeFont, IpaGothicCellAndAdvances) {
  CFreeTypeFont font(std::make_shared<CFolderFileFactory>(kIpaFolder), kEncodingShiftJis);
  ASSERT_FALSE(font.setFont("ipag.ttf", kShiftJisCharset, 24, false, false));
  SGlyph glyph;
  ASSERT_FALSE(font.renderGlyph('A', glyph));
  EXPECT_EQ(glyph.advance, 12);
  EXPECT_EQ(glyph.cellHeight, 24);
  // Shift_JIS codes go through the code page: 0x82A0 is U+3042.
  ASSERT_FALSE(font.renderGlyph(0x82A0, glyph));
  EXPECT_EQ(glyph.advance, 24);
  SGlyph unicode;
  CFreeTypeFont utf8(std::make_shared<CFolderFileFactory>(kIpaFolder), kEncodingUtf8);
  ASSERT_FALSE(utf8.setFont("ipag.ttf", kShiftJisCharset, 24, false, false));
  ASSERT_FALSE(utf8.renderGlyph(0x3042, unicode));
  EXPECT_EQ(glyph.width, unicode.width);
  EXPECT_EQ(glyph.rows, unicode.rows);
  // The underline position is FreeType's centred one (post -246 becomes -298): the bar's top sits
  // at E (A - T/2 - P) / U = 24 (1802 - 52 + 298) / 2048 = 24, which is the size, so it moves up.
  EXPECT_EQ(font.getUnderlineOffset(), 24 - font.getUnderlineThickness());
}

TEST(FreeTypeFont, RefusesWhatIsNoScalableFont) {
  auto files = std::make_shared<CFolderFileFactory>(KAVELIN_TEST_DIR "/fonts");
  CFreeTypeFont font(files, kEncodingUtf8);
  EXPECT_TRUE(font.setFont("missing.ttf", kShiftJisCharset, 24, false, false));
  EXPECT_TRUE(font.setFont("notafont.ttf", kShiftJisCharset, 24, false, false));
  // FreeType reads the BDF font, but it has one 8-pixel strike and no outlines.
  EXPECT_TRUE(font.setFont("tiny.bdf", kShiftJisCharset, 24, false, false));
  EXPECT_TRUE(font.setFont("tiny.bdf", kShiftJisCharset, 8, false, false));
  SGlyph glyph;
  EXPECT_TRUE(font.renderGlyph('A', glyph));
  EXPECT_EQ(CFontFaces::find("tiny.bdf"), nullptr);
}

TEST(FreeTypeFont, SharesFacesAndKeepsEachSize) {
  auto files = std::make_shared<CFolderFileFactory>(kIpaFolder);
  CFontFaces::dropKept();
  CFreeTypeFont small(files, kEncodingUtf8), large(files, kEncodingUtf8);
  const std::uint64_t opens = FontCounters().faceOpens;
  ASSERT_FALSE(small.setFont("ipag.ttf", kShiftJisCharset, 12, false, false));
  ASSERT_FALSE(large.setFont("ipag.ttf", kShiftJisCharset, 48, false, false));
  ASSERT_FALSE(small.setFont("ipag.ttf", kShiftJisCharset, 12, false, false));
  EXPECT_EQ(FontCounters().faceOpens, opens + 1) << "one open for both sources and the repeated call";
  // Each source keeps its own size on the shared face.
  SGlyph a, b;
  ASSERT_FALSE(small.renderGlyph(0x3042, a));
  ASSERT_FALSE(large.renderGlyph(0x3042, b));
  ASSERT_FALSE(small.renderGlyph(0x3042, a));
  EXPECT_EQ(a.advance, 12);
  EXPECT_EQ(b.advance, 48);
  // The face goes with its last user and is read again after that.
  {
    CFreeTypeFont other(files, kEncodingUtf8);
    ASSERT_FALSE(other.setFont("ipag.ttf", kShiftJisCharset, 24, false, false));
  }
  EXPECT_NE(CFontFaces::find("ipag.ttf"), nullptr);
}

TEST(FreeTypeFont, LastUserFreesTheFace) {
  auto files = std::make_shared<CFolderFileFactory>(kDejaVuFolder);
  {
    CFreeTypeFont font(files, kEncodingUtf8);
    ASSERT_FALSE(font.setFont("DejaVuSansMono.ttf", kShiftJisCharset, 16, false, false));
    EXPECT_NE(CFontFaces::find("DejaVuSansMono.ttf"), nullptr);
    // Switching faces lets go of the old one; it stays open only while it is among the last used.
    ASSERT_FALSE(font.setFont("DejaVuSerif.ttf", kShiftJisCharset, 16, false, false));
    EXPECT_NE(CFontFaces::find("DejaVuSansMono.ttf"), nullptr);
    CFontFaces::dropKept();
    EXPECT_EQ(CFontFaces::find("DejaVuSansMono.ttf"), nullptr);
    // A failed change keeps the current face.
    EXPECT_TRUE(font.setFont("nothing.ttf", kShiftJisCharset, 16, false, false));
    SGlyph glyph;
    EXPECT_FALSE(font.renderGlyph('x', glyph));
  }
  CFontFaces::dropKept();
  EXPECT_EQ(CFontFaces::find("DejaVuSerif.ttf"), nullptr);
}

}  // namespace
}  // namespace kavelin
