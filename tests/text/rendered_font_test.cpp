// Pre-rendered .rft fonts, on fixtures written by fixtures/make_fixtures.py from the format alone.
#include "text/rendered_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "graphics/image_loaders.h"
#include "text_test_support.h"

namespace kavelin {
namespace {

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(KAVELIN_TEST_DIR "/fixtures/") + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct SFontFixture {
  std::shared_ptr<test::CFolderFileFactory> files =
      std::make_shared<test::CFolderFileFactory>(KAVELIN_TEST_DIR "/fixtures");
  std::shared_ptr<CImageLoaders> images = CreateImageLoaders(files);
};

TEST(RenderedFont, CodeRangesOfEachVersion) {
  SRenderedFontLayout layout;
  layout.version = 0;
  EXPECT_EQ(CRenderedFontFile::EntryIndex(layout, 0x21), 0);
  EXPECT_EQ(CRenderedFontFile::EntryIndex(layout, 0xA1), 94);
  EXPECT_EQ(CRenderedFontFile::EntryIndex(layout, 0x8140), -1);
  EXPECT_EQ(CRenderedFontFile::EntryIndex(layout, 0x8141), 157);
  EXPECT_EQ(CRenderedFontFile::EntryIndex(layout, 0xF9FC), 94 + 63 + 7868 + 2661 + 2493 - 1);
  EXPECT_EQ(CRenderedFontFile::EntryIndex(layout, 0x20), -1);
  layout.version = 2;
  EXPECT_EQ(CRenderedFontFile::EntryIndex(layout, 0x8140), 157);
  EXPECT_EQ(CRenderedFontFile::EntryIndex(layout, 0xE040), 157 + 7869);
  layout.version = 3;
  EXPECT_EQ(CRenderedFontFile::EntryIndex(layout, 0), 0);
  EXPECT_EQ(CRenderedFontFile::EntryIndex(layout, 0x8140), 158);
  layout.utf8 = true;
  EXPECT_EQ(CRenderedFontFile::EntryIndex(layout, 0x3042), 1 + 94 + (0x3042 - 0x80));
  EXPECT_EQ(CRenderedFontFile::EntryIndex(layout, 0xD800), -1);
  EXPECT_EQ(CRenderedFontFile::EntryIndex(layout, 0xFFFF), 1 + 94 + 55168 + 8191);
  layout.version = -1;
  EXPECT_EQ(CRenderedFontFile::EntryIndex(layout, 0x41), -1);
}

TEST(RenderedFont, ShiftJisVersion0) {
  SFontFixture fixture;
  CRenderedFont font(fixture.images, fixture.files, kEncodingShiftJis);
  EXPECT_TRUE(font.setFont("sjis0", kShiftJisCharset, 16, false, false)) << "no sjis0_16.rft";
  ASSERT_FALSE(font.setFont("sjis0", kShiftJisCharset, 24, false, false));
  EXPECT_FALSE(font.isColor());
  EXPECT_EQ(test::DescribeMetrics(font), "0 0 0 0");
  SGlyph glyph;
  ASSERT_FALSE(font.renderGlyph('A', glyph));
  EXPECT_EQ(glyph.advance, 12);
  EXPECT_EQ(glyph.cellHeight, 24);
  EXPECT_EQ(glyph.width, 12);
  EXPECT_EQ(glyph.rows, 24);
  EXPECT_EQ(glyph.bytesPerPixel, 1);
  EXPECT_EQ(glyph.pitch, 12);
  EXPECT_EQ(glyph.bitmap[0], 255);                               // the frame
  EXPECT_EQ(glyph.bitmap[5 * 12 + 5], (1 * 37 + 5 * 16) % 256);  // the diagonal
  EXPECT_EQ(glyph.bitmap[5 * 12 + 6], 0);
  ASSERT_FALSE(font.renderGlyph(0x889F, glyph));
  EXPECT_EQ(glyph.advance, 24);
  // Version 0 has no entry for the full-width space: it advances by the size; a space by half.
  ASSERT_FALSE(font.renderGlyph(0x8140, glyph));
  EXPECT_EQ(glyph.advance, 24);
  EXPECT_EQ(glyph.bitmap, nullptr);
  ASSERT_FALSE(font.renderGlyph(0x20, glyph));
  EXPECT_EQ(glyph.advance, 12);
  EXPECT_EQ(glyph.cellHeight, 24);
  EXPECT_TRUE(font.renderGlyph('C', glyph));
  // A failed change keeps the current file.
  EXPECT_TRUE(font.setFont("missing", kShiftJisCharset, 24, false, false));
  EXPECT_FALSE(font.renderGlyph('B', glyph));
}

TEST(RenderedFont, Version3HeaderWithUtf8Ranges) {
  SFontFixture fixture;
  CRenderedFont font(fixture.images, fixture.files, kEncodingUtf8);
  ASSERT_FALSE(font.setFont("utf8", kShiftJisCharset, 24, false, false));
  EXPECT_EQ(test::DescribeMetrics(font), "2 11 1 21");
  EXPECT_FALSE(font.isColor());
  SGlyph glyph;
  ASSERT_FALSE(font.renderGlyph(0x3042, glyph));
  EXPECT_EQ(glyph.advance, 24);
  EXPECT_EQ(glyph.bitmap[0], 255);
  ASSERT_FALSE(font.renderGlyph(0x3000, glyph));  // missing: the full-width space rule
  EXPECT_EQ(glyph.advance, 24);
  EXPECT_TRUE(font.renderGlyph(0x3043, glyph));
}

TEST(RenderedFont, ColourFonts) {
  SFontFixture fixture;
  CRenderedFont font(fixture.images, fixture.files, kEncodingShiftJis);
  // Only "A": no header, no metrics; version 2 makes it a colour font.
  ASSERT_FALSE(font.setFont("onlya", kShiftJisCharset, 16, false, false));
  EXPECT_TRUE(font.isColor());
  SGlyph glyph;
  ASSERT_FALSE(font.renderGlyph('A', glyph));
  EXPECT_EQ(glyph.bytesPerPixel, 4);
  EXPECT_EQ(glyph.pitch, 32);
  EXPECT_EQ(glyph.advance, 8);
  // B, G, R, A of pixel (1, 0): R = (6 * 50 + 9) % 256, G = 0, B = 0, alpha 255 as (1 + 0) % 3 != 0.
  EXPECT_EQ(std::vector<int>(glyph.bitmap + 4, glyph.bitmap + 8), (std::vector<int>{0, 0, (6 * 50 + 9) % 256, 255}));
  // A grey glyph image in a colour font is refused, not read as four bytes a pixel.
  ASSERT_FALSE(font.setFont("greyin2", kShiftJisCharset, 16, false, false));
  EXPECT_FALSE(font.renderGlyph('A', glyph));
  EXPECT_TRUE(font.renderGlyph('B', glyph));
  // A version 3 header without CHARSET uses the Shift_JIS ranges; COLOR_32 makes it a colour font.
  ASSERT_FALSE(font.setFont("sjis3", kShiftJisCharset, 16, false, false));
  EXPECT_TRUE(font.isColor());
  ASSERT_FALSE(font.renderGlyph(0x8140, glyph));
  EXPECT_EQ(glyph.bytesPerPixel, 4);
  EXPECT_EQ(glyph.advance, 16);
}

// Damaged files: every cut, and forged entries, are refused without reading outside the file.
TEST(RenderedFont, DamagedFilesAreRefused) {
  const std::string original = ReadFixture("sjis0_24.rft");
  ASSERT_GT(original.size(), 1000u);
  auto files = std::make_shared<test::CMapFileFactory>();
  auto images = CreateImageLoaders(files);
  const std::size_t a_slot = 4 + 8 * ('A' - 0x21);
  std::uint32_t a_offset, a_size;
  std::memcpy(&a_offset, original.data() + a_slot, 4);
  std::memcpy(&a_size, original.data() + a_slot + 4, 4);
  // Cuts: the font opens exactly when the whole "A" entry is there.
  for (std::size_t cut = 0; cut < original.size(); cut += cut < 200 ? 1 : 97) {
    files->files["cut_24.rft"] = original.substr(0, cut);
    CRenderedFont font(images, files, kEncodingShiftJis);
    EXPECT_EQ(font.setFont("cut", kShiftJisCharset, 24, false, false), cut < a_offset + a_size) << cut;
  }
  const auto forged = [&](std::uint32_t offset, std::uint32_t size) {
    std::string bytes = original;
    std::memcpy(bytes.data() + a_slot, &offset, 4);
    std::memcpy(bytes.data() + a_slot + 4, &size, 4);
    files->files["forged_24.rft"] = bytes;
    CRenderedFont font(images, files, kEncodingShiftJis);
    return font.setFont("forged", kShiftJisCharset, 24, false, false);
  };
  EXPECT_FALSE(forged(a_offset, a_size));
  EXPECT_TRUE(forged(a_offset, 0));
  EXPECT_TRUE(forged(0xFFFFFFF0u, 0x20));
  EXPECT_TRUE(forged(a_offset, 0xFFFFFFFFu));
  EXPECT_TRUE(forged(static_cast<std::uint32_t>(original.size()), 1));
  // An entry that holds no image opens, but its glyph fails.
  EXPECT_FALSE(forged(0, 16));
  CRenderedFont font(images, files, kEncodingShiftJis);
  ASSERT_FALSE(font.setFont("forged", kShiftJisCharset, 24, false, false));
  SGlyph glyph;
  EXPECT_TRUE(font.renderGlyph('A', glyph));
  // Not an .rft file at all.
  files->files["other_24.rft"] = "rft9" + original.substr(4);
  EXPECT_TRUE(font.setFont("other", kShiftJisCharset, 24, false, false));
}

TEST(RenderedFont, EntryWindowClampsReads) {
  auto files = std::make_shared<test::CMapFileFactory>();
  std::string bytes = "rft1";
  bytes.resize(4 + 8 * 40, '\0');
  const std::uint32_t entry[2] = {static_cast<std::uint32_t>(bytes.size()), 5};
  std::memcpy(bytes.data() + 4 + 8 * ('A' - 0x21), entry, 8);
  bytes += "helloWORLD";
  files->files["w.rft"] = bytes;
  CFilePtr rft = files->NewFile();
  ASSERT_FALSE(rft->Open("w.rft"));
  SRenderedFontLayout layout;
  ASSERT_FALSE(CRenderedFontFile::ReadLayout(rft, layout));
  EXPECT_EQ(layout.version, 1);
  CRenderedFontFile window(rft, layout);
  ASSERT_FALSE(window.OpenEntry('A'));
  EXPECT_EQ(window.GetSize(), 5);
  std::string text;
  EXPECT_FALSE(window.ReadAll(text));
  EXPECT_EQ(text, "hello");
  EXPECT_EQ(window.Seek(2, 0), 0);
  char two[8] = {};
  EXPECT_EQ(window.Read(two, 8), 3u);
  EXPECT_STREQ(two, "llo");
  EXPECT_EQ(window.Seek(-1, 0), -1);
  EXPECT_TRUE(window.OpenEntry('B'));
}

}  // namespace
}  // namespace kavelin
