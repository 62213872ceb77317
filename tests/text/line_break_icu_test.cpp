// The line-breaking rules against ICU: the default prohibited characters have the line-break
// classes that forbid a break before (head) or after (foot) them, and every line the layout starts
// starts at a break opportunity of ICU's strict Japanese line breaking.
#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <random>

#include "core/encoding.h"
#include "display/tween.h"
#include "display/tween_registry.h"
#include "fixed_font.h"
#include "graphics/surface.h"
#include "text/font_renderer.h"
#include "text/glyph_cache.h"
#include "text/text_layer.h"

namespace kavelin {
namespace {

// Decodes through UTF-16, so a code point outside the BMP still comes back whole rather than as
// one surrogate.
UChar32 CodePoint(const std::string& utf8) {
  const icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
  return s.char32At(0);
}

TEST(LineBreakIcu, DefaultSetsHaveTheirBreakClasses) {
  for (const std::string& c : DefaultHeadProhibited(kEncodingUtf8)) {
    const int lb = u_getIntPropertyValue(CodePoint(c), UCHAR_LINE_BREAK);
    // A head-prohibited character may have any of these six classes, each of which ICU does not
    // let start a line.
    EXPECT_TRUE(lb == U_LB_CLOSE_PUNCTUATION || lb == U_LB_CLOSE_PARENTHESIS || lb == U_LB_EXCLAMATION ||
                lb == U_LB_INFIX_NUMERIC || lb == U_LB_NONSTARTER || lb == U_LB_POSTFIX_NUMERIC)
        << c << " has class " << lb;
  }
  for (const std::string& c : DefaultFootProhibited(kEncodingUtf8)) {
    EXPECT_EQ(u_getIntPropertyValue(CodePoint(c), UCHAR_LINE_BREAK), U_LB_OPEN_PUNCTUATION) << c;
  }
  // ICU cannot tell 〉 from 〕: the Shift_JIS tables, decoded by iconv, must be the UTF-8 ones.
  for (const bool head : {true, false}) {
    // iconv's CP932 decodes each Shift_JIS entry, and the results are compared as a set, so order
    // does not matter.
    const std::set<std::string> sjis =
        head ? DefaultHeadProhibited(kEncodingShiftJis) : DefaultFootProhibited(kEncodingShiftJis);
    std::set<std::string> decoded;
    for (const std::string& c : sjis) {
      std::string out;
      ASSERT_FALSE(ConvertEncoding("CP932", "UTF-8", c, out)) << c;
      decoded.insert(out);
    }
    EXPECT_EQ(decoded, head ? DefaultHeadProhibited(kEncodingUtf8) : DefaultFootProhibited(kEncodingUtf8));
  }
}

// Encodes a single code point as UTF-8 for appending to the test text.
std::string Utf8(UChar32 c) {
  std::string out;
  icu::UnicodeString(c).toUTF8String(out);
  return out;
}

TEST(LineBreakIcu, EveryLineStartsAtAStrictBreakOpportunity) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createLineInstance(icu::Locale("ja@lb=strict"), status));
  ASSERT_TRUE(U_SUCCESS(status));
  // Hiragana without small kana, kanji, and the full-width default punctuation.
  std::vector<UChar32> letters;
  // Small kana are left out because ICU's strict breaking forbids a line to start with them.
  const std::u32string small = U"ぁぃぅぇぉっゃゅょゎゕゖ";
  for (UChar32 c = 0x3042; c <= 0x3093; ++c)
    if (small.find(static_cast<char32_t>(c)) == std::u32string::npos) letters.push_back(c);
  // 200 consecutive kanji from U+4E00, added to the hiragana あ to ん taken above.
  for (UChar32 c = 0x4E00; c < 0x4E00 + 200; ++c) letters.push_back(c);
  std::vector<std::string> punctuation;
  for (const std::set<std::string>& set : {DefaultHeadProhibited(kEncodingUtf8), DefaultFootProhibited(kEncodingUtf8)})
    for (const std::string& c : set)
      if (c.size() > 1) punctuation.push_back(c);

  auto font = std::make_shared<test::CFixedFont>();
  auto glyphs = std::make_shared<CFontRenderer>(std::vector<std::shared_ptr<CFont>>{font},
                                                std::make_shared<CMemorySurfaceFactory>(), kEncodingUtf8,
                                                std::make_shared<CGlyphCache>());
  // Fixed seed, so a failing text is the same on every run.
  std::mt19937 random(12345);
  for (int round = 0; round < 60; ++round) {
    std::string text;
    // Starting as true means the text opens with a letter, and punctuation only ever follows a
    // letter, about one time in eight.
    bool lastWasPunctuation = true;
    for (int i = 0; i < 300; ++i) {
      if (!lastWasPunctuation && random() % 8 == 0) {
        text += punctuation[random() % punctuation.size()];
        lastWasPunctuation = true;
      } else {
        text += Utf8(letters[random() % letters.size()]);
        lastWasPunctuation = false;
      }
    }
    for (const bool hung : {true, false}) {
      CTextLayer layer(glyphs, nullptr, std::weak_ptr<CTweenRegistry>(), kEncodingUtf8);
      CTextLayer::CProperty property;
      property.face = "fixed";
      property.width = 240;
      // A height this large lets all 300 characters fit, which the next assertion checks.
      property.height = 1e9f;
      property.hung = hung;
      layer.setProperty(property);
      ASSERT_EQ(layer.printText(text), 300);
      const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
      breaks->setText(unicode);
      // Counts characters laid out so far, which is also the UTF-16 offset where the next line
      // begins.
      int index = 0;  // every character is one UTF-16 unit here
      for (const auto& line : layer.lines()) {
        // The first line and empty lines are skipped: offset 0 is always a boundary, and an empty
        // line adds no characters.
        if (index > 0 && line->charCount() > 0) {
          EXPECT_TRUE(breaks->isBoundary(index))
              << "hung " << hung << ", a line starts at character " << index << ": " << [&] {
                   std::string around;
                   // Shows four characters on each side of the break, with a bar at the line
                   // start, in the failure message.
                   unicode.tempSubString(index - 4, 4).toUTF8String(around);
                   around += "|";
                   unicode.tempSubString(index, 4).toUTF8String(around);
                   return around;
                 }();
        }
        index += line->charCount();
      }
      // The lines together must hold every character exactly once.
      EXPECT_EQ(index, 300);
    }
  }
}

}  // namespace
}  // namespace kavelin
