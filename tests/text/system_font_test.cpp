// Installed fonts through fontconfig + FreeType, under a private configuration (fonts/fonts.conf)
// that shows only the IPA and DejaVu fonts. Checked against fc-list, fc-match, fonttools and
// python3-freetype.
#include "text/system_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "graphics/image_loaders.h"
#include "text/font_faces.h"
#include "text/font_renderer.h"
#include "text/freetype_font.h"
#include "text/glyph_cache.h"
#include "text/installed_fonts.h"
#include "text/rendered_font.h"
#include "text_test_support.h"

namespace kavelin {
namespace {

// Each output line of fc-list is one font, and its family field can hold several comma-separated
// names for that font, so every name becomes its own entry; the set also merges names repeated
// across the fonts of one family.
std::set<std::string> FcListFamilies(const std::string& pattern) {
  std::set<std::string> names;
  std::istringstream lines(test::RunCommand("fc-list " + test::Quote(pattern) + " family"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream parts(line);
    for (std::string name; std::getline(parts, name, ',');) names.insert(name);
  }
  return names;
}

TEST(SystemFont, FamiliesAreFontconfigsWithTheDefaultNames) {
  // The counts below hold only under the private configuration; without FONTCONFIG_FILE, fc-list
  // and the code under test would both see the host's fonts.
  ASSERT_NE(std::getenv("FONTCONFIG_FILE"), nullptr);
  // ":outline=True" restricts the listing to scalable fonts.
  const std::set<std::string> listed = FcListFamilies(":outline=True");
  ASSERT_TRUE(listed.count("IPAGothic")) << "the private configuration is not in effect";
  const std::set<std::string>& families = InstalledFamilies();
  // Every family fontconfig lists must be known; the size check below then limits what else may be
  // in the set.
  for (const std::string& name : listed) EXPECT_TRUE(families.count(name)) << name;
  for (const char* name :
       {"IPAゴシック", "ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "ＭＳ Ｐ明朝", "MS UI Gothic"}) {
    EXPECT_TRUE(families.count(name)) << name;
  }
  EXPECT_FALSE(families.count("Noto Sans CJK JP"));
  // Together with the loop above, this pins InstalledFamilies to the listed families plus exactly
  // 12 default names, so a default name whose target is absent from this configuration would
  // change the count.
  EXPECT_EQ(families.size(), listed.size() + 12) << "every default name has its target here";
}

// ListInstalledFonts(false) gives every family for the list; ListInstalledFonts(true) gives only
// fixed-pitch ones, as the two Ｐ-face checks show.
TEST(SystemFont, FontListOfTheVarTag) {
  const std::set<std::string> japanese = FcListFamilies(":lang=ja:outline=True");
  const std::vector<std::string> all = ListInstalledFonts(false);
  const std::vector<std::string> mono = ListInstalledFonts(true);
  // Sortedness is checked first because the binary_search calls below are only meaningful on a
  // sorted range.
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  for (const char* name : {"IPAGothic", "IPAPGothic", "IPAMincho", "ＭＳ ゴシック", "ＭＳ Ｐゴシック"}) {
    EXPECT_TRUE(std::binary_search(all.begin(), all.end(), name)) << name;
  }
  // DejaVu Sans is installed and listed by fc-list, yet absent here: the list keeps only Japanese
  // families and default names, as the last loop checks.
  EXPECT_FALSE(std::binary_search(all.begin(), all.end(), std::string("DejaVu Sans")));
  EXPECT_TRUE(std::binary_search(mono.begin(), mono.end(), std::string("ＭＳ ゴシック")));
  EXPECT_FALSE(std::binary_search(mono.begin(), mono.end(), std::string("ＭＳ Ｐゴシック")));
  for (const std::string& name : all) {
    // Each entry must be a family fc-list reports for lang ja, or a default name with a target.
    EXPECT_TRUE(japanese.count(name) || DefaultFontTarget(name)) << name;
  }
}

// Each family, size and style gives the oracle's metrics and pixels: the oracle asks fc-match for
// the file and the synthetic styles, fonttools for the OS/2 and post values, python3-freetype for
// the bitmaps.
TEST(SystemFont, GlyphsMatchAnIndependentRasterization) {
  struct SCase {
    const char* family;
    int size;
    bool bold, italic;
  };
  // The cases mix default names, a family's own name, synthetic bold and italic, and a
  // non-Japanese font at the odd size 13.
  const SCase cases[] = {
      {"ＭＳ ゴシック", 24, false, false}, {"ＭＳ ゴシック", 24, true, true}, {"IPAGothic", 24, false, false},
      {"IPAゴシック", 16, true, false},    {"ＭＳ Ｐ明朝", 16, false, true},  {"DejaVu Sans", 24, true, false},
      {"DejaVu Sans", 13, false, true},
  };
  // Latin letters, a descender, both spaces, a kana and a kanji; the oracle must agree even for
  // codes a font cannot draw.
  const std::vector<std::uint32_t> codes = {0x41, 0x67, 0x20, 0x3000, 0x3042, 0x6F22};
  for (const SCase& c : cases) {
    CSystemFont font(kEncodingUtf8);
    ASSERT_FALSE(font.setFont(c.family, kShiftJisCharset, c.size, c.bold, c.italic)) << c.family;
    const char* target = DefaultFontTarget(c.family);
    // For {"IPAGothic", 24, false, false} this builds "system", the quoted family, "24 0 0", a
    // quoted empty target, then 65 103 32 12288 12354 28450.
    std::string arguments = "system " + test::Quote(c.family) + " " + std::to_string(c.size) + (c.bold ? " 1" : " 0") +
                            (c.italic ? " 1 " : " 0 ") + test::Quote(target ? target : "");
    for (std::uint32_t code : codes) arguments += " " + std::to_string(code);
    const test::SOracle oracle = test::RunOracle(arguments);
    // Labels every failure inside the loop with the case it came from.
    SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.size) + (c.bold ? " bold" : "") +
                 (c.italic ? " italic" : ""));
    EXPECT_EQ(test::DescribeMetrics(font), oracle.metrics);
    // at() throws when the oracle gave no line for a code, so a missing answer fails the test
    // instead of comparing against an empty string.
    for (std::uint32_t code : codes) EXPECT_EQ(test::DescribeGlyph(font, code), oracle.glyphs.at(code)) << code;
  }
}

// setFont and renderGlyph return false on success throughout these tests.
TEST(SystemFont, DefaultNamesUseTheSizeAsTheEm) {
  CSystemFont font(kEncodingShiftJis);
  // "ＭＳ ゴシック" in Shift_JIS.
  ASSERT_FALSE(
      font.setFont("\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e", kShiftJisCharset, 24, false, false));
  SGlyph glyph;
  // With a default name the size is the em: 'A' takes half of 24 and あ all of it.
  ASSERT_FALSE(font.renderGlyph('A', glyph));
  EXPECT_EQ(glyph.advance, 12);
  ASSERT_FALSE(font.renderGlyph(0x82A0, glyph));  // あ
  EXPECT_EQ(glyph.advance, 24);
  ASSERT_FALSE(font.renderGlyph(0x8140, glyph));  // the full-width space: twice the average width
  EXPECT_EQ(glyph.advance, 24);
  // The full-width space carries no pixel format, only its advance.
  EXPECT_EQ(glyph.bytesPerPixel, 0);
  // The family's own name keeps the cell-height rule: a smaller em.
  ASSERT_FALSE(font.setFont("IPAGothic", kShiftJisCharset, 24, false, false));
  ASSERT_FALSE(font.renderGlyph(0x82A0, glyph));
  // Under the cell-height rule 24 is the line's height, so the em and the advance of あ come out
  // below 24.
  EXPECT_LT(glyph.advance, 24);
}

// A failed setFont drops the previous face instead of keeping it, so the glyph request after it
// fails.
TEST(SystemFont, UnknownFamiliesFailAndReleaseTheFont) {
  CSystemFont font(kEncodingUtf8);
  ASSERT_FALSE(font.setFont("DejaVu Sans", kShiftJisCharset, 20, false, false));
  // fontconfig would answer an unknown name with a default family; it is not taken.
  EXPECT_TRUE(font.setFont("No Such Family", kShiftJisCharset, 20, false, false));
  SGlyph glyph;
  EXPECT_TRUE(font.renderGlyph('A', glyph));
  // An empty name fails like an unknown one.
  EXPECT_TRUE(font.setFont("", kShiftJisCharset, 20, false, false));
  // Codes without a glyph fail, except the spaces.
  ASSERT_FALSE(font.setFont("DejaVu Sans", kShiftJisCharset, 20, false, false));
  // DejaVu Sans has no あ, so this code fails with a face loaded.
  EXPECT_TRUE(font.renderGlyph(0x3042, glyph));
  CSystemFont euc(kEncodingEucJp);
  ASSERT_FALSE(euc.setFont("DejaVu Sans", kShiftJisCharset, 20, false, false));
  EXPECT_TRUE(euc.renderGlyph('A', glyph));
}

// Round 0 fills whatever the font code keeps between calls; round 1 must then add no fontconfig
// match and no face open, even though the two objects alternate families, sizes and bold every
// step.
TEST(SystemFont, AlternatingFacesNeitherReopensNorRematches) {
  CSystemFont first(kEncodingUtf8), second(kEncodingUtf8);
  for (int round = 0; round < 2; ++round) {
    // FontCounters is read before and after the round, so only the calls in round 1 are measured.
    const SFontCounters before = FontCounters();
    for (int k = 0; k < 5; ++k) {
      ASSERT_FALSE(first.setFont("ＭＳ 明朝", kShiftJisCharset, 24, false, false));
      ASSERT_FALSE(second.setFont("ＭＳ ゴシック", kShiftJisCharset, 24, k % 2 == 0, false));
      ASSERT_FALSE(first.setFont("ＭＳ ゴシック", kShiftJisCharset, 20, false, false));
      ASSERT_FALSE(second.setFont("ＭＳ 明朝", kShiftJisCharset, 20, false, false));
    }
    if (round == 1) {
      EXPECT_EQ(FontCounters().fontMatches, before.fontMatches);
      EXPECT_EQ(FontCounters().faceOpens, before.faceOpens);
    }
  }
}

// The renderer asks the game's font files first, then pre-rendered fonts, then installed fonts.
TEST(FontSources, FirstSourceThatAcceptsTheFaceWins) {
  namespace fs = std::filesystem;
  // Under the build folder; create_directories and overwrite_existing let the test run again over
  // files left by an earlier run.
  const fs::path folder = KAVELIN_BINARY_DIR "/test-home/text_system_font_test/game";
  fs::create_directories(folder);
  // A game font file named like an installed family.
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder / "IPAGothic",
                fs::copy_options::overwrite_existing);
  fs::copy_file(KAVELIN_TEST_DIR "/fixtures/sjis0_24.rft", folder / "sjis0_24.rft",
                fs::copy_options::overwrite_existing);
  auto files = std::make_shared<test::CFolderFileFactory>(folder.string());
  // The sources come in the order game font files, pre-rendered fonts, installed fonts, and the
  // renderer takes the first that accepts a face.
  const auto sources = CreateFontSources(files, CreateImageLoaders(files), kEncodingUtf8);
  CFontRenderer renderer(sources, std::make_shared<CMemorySurfaceFactory>(), kEncodingUtf8,
                         std::make_shared<CGlyphCache>());
  ASSERT_FALSE(renderer.setFont("IPAGothic", 24, false, false, false, false));
  // The copied DejaVu file named "IPAGothic" is accepted before the installed family of that name.
  EXPECT_NE(dynamic_cast<CFreeTypeFont*>(renderer.getCurrentSource()), nullptr);
  SGlyph glyph;
  ASSERT_FALSE(renderer.getCurrentSource()->renderGlyph('A', glyph));
  EXPECT_NE(glyph.advance, 12) << "DejaVu's A, not IPAGothic's";
  // "sjis0" at size 24 is found as sjis0_24.rft by the pre-rendered source.
  ASSERT_FALSE(renderer.setFont("sjis0", 24, false, false, false, false));
  EXPECT_NE(dynamic_cast<CRenderedFont*>(renderer.getCurrentSource()), nullptr);
  // No game file matches "IPAPGothic", so the installed fonts answer.
  ASSERT_FALSE(renderer.setFont("IPAPGothic", 24, false, false, false, false));
  EXPECT_NE(dynamic_cast<CSystemFont*>(renderer.getCurrentSource()), nullptr);
  EXPECT_FALSE(renderer.renderChar(0x3042, 0xFFFFFF, 0, 0).empty());
  // When no source accepts the face, setFont fails and the current source becomes null.
  EXPECT_TRUE(renderer.setFont("No Such Font", 24, false, false, false, false));
  EXPECT_EQ(renderer.getCurrentSource(), nullptr);
}

}  // namespace
}  // namespace kavelin
