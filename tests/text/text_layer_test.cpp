// Text layout of message layers over a font of fixed metrics (half-width 12, full-width 24 at size
// 24), so that every line break and position is an exact integer.
#include "text/text_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "display/tween.h"
#include "display/tween_registry.h"
#include "fixed_font.h"
#include "graphics/surface.h"
#include "text/font_renderer.h"
#include "text/glyph_cache.h"

namespace kavelin {
namespace {

using Property = CTextLayer::CProperty;
using TweenInfo = CTextLayer::CTweenInfo;

// Layout fixture: the fixed font is the only source, glyphs go to memory surfaces, and the tween
// registry belongs to the fixture so tests drive time by hand. A width of 240 holds exactly ten
// full-width (24) or twenty half-width (12) characters, and 1000 is tall enough that nothing
// overflows.
struct SLayout {
  std::shared_ptr<test::CFixedFont> font = std::make_shared<test::CFixedFont>();
  std::shared_ptr<CFontRenderer> renderer = std::make_shared<CFontRenderer>(
      std::vector<std::shared_ptr<CFont>>{font}, std::make_shared<CMemorySurfaceFactory>(), kEncodingUtf8,
      std::make_shared<CGlyphCache>());
  std::shared_ptr<CTweenRegistry> tweens = std::make_shared<CTweenRegistry>();
  std::shared_ptr<CTextLayer> layer;

  // A box of width x height; no glyph layers are made (layout only).
  explicit SLayout(float width = 240, float height = 1000) {
    // The null second argument means no glyph layers are made, as the constructor's comment says.
    layer = std::make_shared<CTextLayer>(renderer, nullptr, tweens, kEncodingUtf8);
    property_.width = width;
    property_.height = height;
    // Main and ruby text both use the fixed font, so ruby characters are 8 wide.
    property_.face = "fixed";
    property_.rubyFace = "fixed";
    layer->setProperty(property_);
  }
  // Changes to the property take effect with apply.
  Property& edit() { return property_; }
  // Edits to property_ reach the layer only through this call.
  void apply() { layer->setProperty(property_); }

  Property property_;
};

// Where a character's cell starts, in layer coordinates.
TPointF Origin(const CTextLayer::COneLine& line, const CTextLayer::COneBlock& block, const CTextLayer::COneChar& c) {
  // The line, block and character transforms are composed in that order, so a line's rotation
  // turns the positions of its characters too.
  CMatrix2D m;
  line.applyLocalTransform(m);
  block.applyLocalTransform(m);
  c.applyLocalTransform(m);
  return m.map(0, 0);
}

std::string Number(float v) {
  std::ostringstream out;
  // Values within 0.001 of an integer print as that integer, e.g. 215.9996 as "216"; adding 0.0f
  // turns a rounded -0 into 0. Others print as they are, e.g. 32/3 as "10.6667".
  out << (std::fabs(v - std::round(v)) < 0.001f ? std::round(v) + 0.0f : v);
  return out.str();
}

// One entry a line: "Y: cX cX ..." with every main character at its x (y when vertical is given as x,y).
std::vector<std::string> Describe(CTextLayer& layer, bool withY = false) {
  // Positions are read only after finishLayout.
  layer.finishLayout();
  std::vector<std::string> out;
  for (const auto& line : layer.lines()) {
    std::string text = Number(line->getTop()) + ":";
    for (const auto& block : line->blocks()) {
      const std::string& unit = block->text();
      std::size_t at = 0;
      for (const auto& c : block->mains()) {
        // The block's text is split into characters in step with mains(), one main per character;
        // a space gets a main too, as "Hello " shows.
        const std::size_t n = CharLength(kEncodingUtf8, unit.data() + at, unit.data() + unit.size());
        const TPointF p = Origin(*line, *block, *c);
        text += " " + unit.substr(at, n) + Number(p.x);
        if (withY) text += "," + Number(p.y);
        at += n;
      }
    }
    out.push_back(text);
  }
  return out;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

using Lines = std::vector<std::string>;

TEST(TextLayer, LineBreakingRules) {
  struct SCase {
    const char* name;
    std::string text;
    bool hung;
    Lines expected;
    // Most cases use the full 240; only the Latin case narrows the box.
    float width = 240;
  };
  // Nine characters end at 216, leaving room for exactly one more full-width character.
  const std::string nine = "あいうえおかきくけ";
  // Lines are 32 apart: the ruby row of 8 plus the 24 of the text. In "Hello world" at 108, "Hello
  // " ends at 72 and "world" would end at 132, so the whole word moves down; in the hung cases 。
  // sits at 240, past the width, and the next line stays empty.
  const std::vector<SCase> cases = {
      {"a full line breaks before the next character",
       nine + "こさ",
       true,
       {"0: あ0 い24 う48 え72 お96 か120 き144 く168 け192 こ216", "32: さ0"}},
      {"a Latin word is never broken",
       "Hello world",
       true,
       {"0: H0 e12 l24 l36 o48  60", "32: w0 o12 r24 l36 d48"},
       108},
      {"a line start of 。 hangs at the end of the previous line",
       nine + "こ。",
       true,
       {"0: あ0 い24 う48 え72 お96 か120 き144 く168 け192 こ216 。240", "32:"}},
      {"with hung off the previous character comes down with 。",
       nine + "こ。",
       false,
       {"0: あ0 い24 う48 え72 お96 か120 き144 く168 け192", "32: こ0 。24"}},
      {"a second head-prohibited character takes the one before it down too",
       nine + "お。」",
       true,
       {"0: あ0 い24 う48 え72 お96 か120 き144 く168 け192", "32: お0 。24 」48"}},
      {"「 never ends a line",
       nine + "「こ",
       true,
       {"0: あ0 い24 う48 え72 お96 か120 き144 く168 け192", "32: 「0 こ24"}},
      {"two openers go down together",
       "あいうえおかきく「（こ",
       true,
       {"0: あ0 い24 う48 え72 お96 か120 き144 く168", "32: 「0 （24 こ48"}},
      {"an opener alone on its line stays",
       "「abcdefghijklmnopqrst",
       true,
       {"0: 「0", "32: a0 b12 c24 d36 e48 f60 g72 h84 i96 j108 k120 l132 m144 n156 o168 p180 q192 r204 s216 t228"}},
  };
  for (const SCase& c : cases) {
    SLayout f(c.width);
    f.edit().hung = c.hung;
    f.apply();
    // printText returns a count, or a negative code when printing stops.
    EXPECT_GE(f.layer->printText(c.text), 0) << c.name;
    EXPECT_EQ(Describe(*f.layer), c.expected) << c.name;
  }
}

// Every default head character at a line start and every foot character at a line end.
TEST(TextLayer, EveryDefaultProhibitedCharacter) {
  const std::string ten = "あいうえおかきくけこ";
  for (const std::string& head : DefaultHeadProhibited(kEncodingUtf8)) {
    // An ASCII prohibited character is one byte and half width (12); every other one is 24 wide.
    const float width = static_cast<float>(head.size() == 1 ? 12 : 24);
    for (bool hung : {true, false}) {
      SLayout f;
      f.edit().hung = hung;
      f.apply();
      ASSERT_GE(f.layer->printText(ten + head), 0);
      const auto& lines = f.layer->lines();
      ASSERT_EQ(lines.size(), 2u) << head;
      if (hung) {
        EXPECT_EQ(lines[0]->charCount(), 11) << head;
        EXPECT_EQ(lines[0]->getWidth(), 240 + width) << head;
        EXPECT_EQ(lines[1]->charCount(), 0) << head;
      } else {
        EXPECT_EQ(lines[0]->charCount(), 9) << head;
        ASSERT_EQ(lines[1]->blocks().size(), 2u) << head;
        EXPECT_EQ(lines[1]->blocks()[1]->text(), head);
      }
    }
  }
  for (const std::string& foot : DefaultFootProhibited(kEncodingUtf8)) {
    SLayout f;
    ASSERT_GE(f.layer->printText("あいうえおかきくけ" + foot + "い"), 0);
    const auto& lines = f.layer->lines();
    ASSERT_EQ(lines.size(), 2u) << foot;
    EXPECT_EQ(lines[0]->charCount(), 9) << foot;
    ASSERT_EQ(lines[1]->blocks().size(), 2u) << foot;
    EXPECT_EQ(lines[1]->blocks()[0]->text(), foot);
    EXPECT_EQ(lines[1]->blocks()[0]->getLeft(), 0);
  }
  // An explicit set replaces the default one.
  SLayout f;
  // The first set is the head set and the second the foot set; resetProhibit returns to the
  // encoding's defaults.
  f.layer->setProhibit({"x"}, {"y"});
  EXPECT_EQ(f.layer->headProhibited(), std::set<std::string>{"x"});
  f.layer->resetProhibit();
  EXPECT_EQ(f.layer->headProhibited(), DefaultHeadProhibited(kEncodingUtf8));
}

TEST(TextLayer, DefaultSetsInShiftJis) {
  const std::set<std::string> head = DefaultHeadProhibited(kEncodingShiftJis);
  EXPECT_TRUE(head.count("\x81\x42"));  // 。
  EXPECT_TRUE(head.count("!"));
  EXPECT_TRUE(DefaultFootProhibited(kEncodingShiftJis).count("\x81\x75"));  // 「
  // EUC-JP has the ASCII characters only.
  EXPECT_EQ(DefaultHeadProhibited(kEncodingEucJp).size(), 10u);
}

// 「 at 0 opens an indent at 24, where the text after it starts; lines start at 24 until 」 closes
// it, and the third line starts at 0 again.
TEST(TextLayer, HangingIndents) {
  SLayout f;
  f.layer->setIndent({{"「", "」"}}, 0, false);
  ASSERT_GE(f.layer->printText("「あいうえおかきくけこさしすせそたち」つてとなにぬねのは"), 0);
  EXPECT_EQ(Describe(*f.layer), (Lines{"0: 「0 あ24 い48 う72 え96 お120 か144 き168 く192 け216",
                                       "32: こ24 さ48 し72 す96 せ120 そ144 た168 ち192 」216",
                                       "64: つ0 て24 と48 な72 に96 ぬ120 ね144 の168 は192"}));
  EXPECT_TRUE(f.layer->indents().empty()) << "」 ends the indent";
  // A closer at a line start hangs; the line after it still starts indented.
  SLayout hang;
  hang.layer->setIndent({{"「", "」"}}, 0, false);
  hang.layer->printText("「あいうえおかきくけこさしすせそたちつ」て");
  EXPECT_EQ(Describe(*hang.layer).back(), "64: て24");

  // Range: an opener further along its line than the range opens no indent.
  SLayout ranged;
  // With a range of 2, 「 as the fourth character (at 72) opens no indent; as the second (at 24) it
  // opens one at 48.
  ranged.layer->setIndent({{"「", "」"}}, 2, false);
  ranged.layer->printText("あいう「え");
  EXPECT_TRUE(ranged.layer->indents().empty());
  ranged.layer->newLine(false);
  ranged.layer->printText("あ「え");
  EXPECT_EQ(ranged.layer->indents(), std::vector<float>{48});
}

// The indent that no longer leaves room ends: 「 closes line 1 at x = 240 and the closer wraps.
TEST(TextLayer, IndentEndedByAWrapIsPoppedOnce) {
  SLayout f;
  f.layer->setIndent({{"「", "」"}}, 0, false);
  // The indent that 「 at 216 would open starts lines at 240, leaving no room; the wrap ends it,
  // and 」 closes nothing further.
  ASSERT_EQ(f.layer->printText("あいうえおかきくけ「」"), 11);
  EXPECT_EQ(Describe(*f.layer), (Lines{"0: あ0 い24 う48 え72 お96 か120 き144 く168 け192", "32: 「0 」24"}));
  EXPECT_TRUE(f.layer->indents().empty());
}

// An opener after an indent spacer at the end of a line: the spacer is no block of text, so the
// opener is not set aside again and again.
TEST(TextLayer, IndentSpacerNeverCountsAsABlock) {
  SLayout f;
  f.layer->setIndent({{"「", "」"}}, 0, false);
  ASSERT_GE(f.layer->printText("「あいうえおかきくけ"), 0);
  ASSERT_GE(f.layer->printText("「" + Repeat("x", 17)), 0);
  EXPECT_EQ(Describe(*f.layer)[1], "32: 「24");
  EXPECT_EQ(Describe(*f.layer)[2].substr(0, 11), "64: x24 x36");
}

TEST(TextLayer, DeepIndentNestingIsBounded) {
  SLayout f(240, 1e6f);
  // With the true flag, 200 nested openers leave at most 10 indents, and the text keeps laying out
  // over many lines; the height of 1e6 keeps overflow out of it.
  f.layer->setIndent({{"「", "」"}}, 0, true);
  EXPECT_GE(f.layer->printText(Repeat("「", 200) + "あ"), 0);
  EXPECT_LE(f.layer->indents().size(), 10u);
  EXPECT_GT(f.layer->lines().size(), 10u);
}

TEST(TextLayer, Overflow) {
  // Two lines of 32.
  SLayout f(240, 64);
  std::size_t remainder = 0;
  const std::string text = Repeat("あ", 25);
  // remainder is the byte offset where printing stopped: 20 あ of 3 bytes each fit, so 60.
  EXPECT_EQ(f.layer->print(text, &remainder), CTextLayer::kOverflow);
  EXPECT_EQ(remainder, 20u * 3);
  EXPECT_EQ(f.layer->lines()[0]->charCount() + f.layer->lines()[1]->charCount(), 20);
  EXPECT_EQ(f.layer->getTextHeight(), 64);

  // A set-aside opener stays where it was when the new line does not fit.
  SLayout one(240, 32);
  // One line only: こ must wrap, and 「 would go down with it, but there is no next line, so 「 stays
  // at 216 and the offset counts it.
  EXPECT_EQ(one.layer->print("あいうえおかきくけ「こ", &remainder), CTextLayer::kOverflow);
  EXPECT_EQ(remainder, std::string("あいうえおかきくけ「").size());
  EXPECT_EQ(Describe(*one.layer), (Lines{"0: あ0 い24 う48 え72 お96 か120 き144 く168 け192 「216"}));

  // A unit that cannot fit an empty page: too wide or too tall. Never an endless page loop.
  SLayout narrow(20, 1000);
  // x (12) fits in 20, but あ (24) is wider than the empty line, so printing stops at byte 1.
  EXPECT_EQ(narrow.layer->print("xあ", &remainder), CTextLayer::kUnitTooLarge);
  EXPECT_EQ(remainder, 1u);
  EXPECT_EQ(narrow.layer->lines()[0]->charCount(), 1);
  SLayout low(240, 20);
  // A line is 32 tall, over the height of 20, so not even the first character is printed.
  EXPECT_EQ(low.layer->print("あ", &remainder), CTextLayer::kUnitTooLarge);
  EXPECT_EQ(remainder, 0u);
}

TEST(TextLayer, Alignment) {
  struct SCase {
    int align;
    std::string text;
    std::string expected;
  };
  // Three characters are 72 wide: centre puts them at (240 − 72) / 2 = 84, right at 168, and
  // equalize splits the 168 of slack over two gaps of 84, giving 0, 108, 216; one character stays
  // left, and "ab" (24 wide) centres at 108.
  const std::vector<SCase> cases = {
      {CTextLayer::kAlignLeft, "あいう", "0: あ0 い24 う48"},
      {CTextLayer::kAlignCenter, "あいう", "0: あ84 い108 う132"},
      {CTextLayer::kAlignRight, "あいう", "0: あ168 い192 う216"},
      {CTextLayer::kAlignEqualize, "あいう", "0: あ0 い108 う216"},
      {CTextLayer::kAlignEqualize, "あ", "0: あ0"},
      {CTextLayer::kAlignCenter, "ab", "0: a108 b120"},
  };
  for (const SCase& c : cases) {
    SLayout f;
    f.edit().align = c.align;
    f.apply();
    f.layer->printText(c.text);
    EXPECT_EQ(Describe(*f.layer), Lines{c.expected}) << c.align << " " << c.text;
  }
}

TEST(TextLayer, Ruby) {
  // Ruby wider than its base: the base is spread with equal gaps; ruby characters are 8 wide.
  SLayout f;
  // Ruby of five is 40 wide, over the 24 of 漢, so the block is 40 and the base sits (40 − 24) / 2
  // = 8 in, below the ruby row at y 8.
  ASSERT_EQ(f.layer->printUnit("漢", "かんじです"), 0);
  // Ruby narrower: its characters are spread over the base.
  ASSERT_EQ(f.layer->printUnit("漢字", "かん"), 0);
  f.layer->finishLayout();
  const auto& blocks = f.layer->currentLine()->blocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]->getWidth(), 40);
  EXPECT_EQ(blocks[0]->mains()[0]->x(), 8);
  EXPECT_EQ(blocks[0]->mains()[0]->y(), 8);
  std::vector<float> xs;
  for (const auto& c : blocks[0]->rubies()) {
    xs.push_back(c->x());
    EXPECT_EQ(c->y(), 0);
  }
  EXPECT_EQ(xs, (std::vector<float>{0, 8, 16, 24, 32}));
  EXPECT_EQ(blocks[1]->getWidth(), 48);
  EXPECT_EQ(blocks[1]->getLeft(), 40);
  // The ruby of 漢字 is 16 wide over a base of 48: the 32 of slack makes three gaps of 32/3, before,
  // between and after the two ruby characters.
  EXPECT_FLOAT_EQ(blocks[1]->rubies()[0]->x(), 32.0f / 3);
  EXPECT_FLOAT_EQ(blocks[1]->rubies()[1]->x(), 32.0f / 3 * 2 + 8);
  EXPECT_EQ(blocks[1]->mains()[1]->x(), 24);
}

TEST(TextLayer, HeightsWithShadowOutlineAndEmptyLines) {
  SLayout f;
  // Line height becomes 8 + 2 + 24 + 2 + 4 = 40, and an empty line keeps that height.
  f.edit().style = CTextLayer::kStyleShadow | CTextLayer::kStyleOutline;
  f.edit().spaceTop = 2;
  f.apply();
  f.layer->printText("あ\n\nい");
  // 8 ruby + 2 space + 24 + 2 shadow + 4 outline; the glyph cell grows by 3.
  EXPECT_EQ(Describe(*f.layer, true), (Lines{"0: あ0,13", "40:", "80: い0,93"}));
  EXPECT_EQ(f.layer->currentLine()->blocks()[0]->mains()[0]->advance(), 27);
  // An omitted break on an empty line does nothing.
  f.layer->newLine(false);
  f.layer->newLine(true);
  EXPECT_EQ(f.layer->lines().size(), 4u);
  // The text height is three lines of 40.
  EXPECT_EQ(f.layer->getTextHeight(), 120);
}

TEST(TextLayer, VerticalLinesTurnAQuarter) {
  SLayout f;
  f.edit().vertical = true;
  f.apply();
  // Each character sits at x −8, and y runs 0, 24, 48 down the line.
  f.layer->printText("あ。い");
  // A line turned clockwise: x runs down, the glyphs lie left of the line's origin.
  EXPECT_EQ(Describe(*f.layer, true), (Lines{"0: あ-8,0 。-8,24 い-8,48"}));
  EXPECT_EQ(f.layer->currentLine()->getRotate(), 90);
}

TEST(TextLayer, WordPartsAndUnits) {
  SLayout f;
  // あ and い join the word before them: "ああい" is one block and う another; printText still counts
  // four characters.
  f.layer->setWordParts({"あ", "い"});
  EXPECT_EQ(f.layer->printText("ああいう"), 4);
  const auto& blocks = f.layer->currentLine()->blocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0]->text(), "ああい");
  // A cut multibyte character is a unit of its own and never read past.
  SLayout cut;
  // "a" and the cut two bytes are counted as two units.
  EXPECT_EQ(cut.layer->printText(std::string("a\xE3\x81")), 2);
}

TEST(TextLayer, FontWithoutSourceBuildsEmptyBlocks) {
  SLayout f;
  // The fixed font refuses this face, so printing still counts both characters but builds blocks
  // with no glyphs and no width.
  f.font->failingFaces = {"missing"};
  f.edit().face = "missing";
  f.apply();
  EXPECT_EQ(f.layer->printText("あい"), 2);
  EXPECT_TRUE(f.layer->currentLine()->blocks()[0]->mains().empty());
  EXPECT_EQ(f.layer->getTextWidth(), 0);
}

class CHolder final : public CDisplayObject {
 public:
  // Only the width matters to the layer's placement.
  float getWidth() const override { return 24; }
};

// On an empty layer placeGlyph makes a block holding the object.
TEST(TextLayer, GlyphHolderAttachesAfterTheText) {
  SLayout f;
  auto holder = std::make_shared<CHolder>();
  f.layer->placeGlyph(holder);
  ASSERT_EQ(f.layer->currentLine()->blocks().size(), 1u);
  EXPECT_EQ(f.layer->currentLine()->blocks()[0]->attached(), holder);
  f.layer->printText(Repeat("あ", 10));
  // After ten あ the line is full (240), and the holder goes below its first block, at top 32.
  f.layer->placeGlyph(holder);
  // A full line: below the line's first block.
  const auto line = f.layer->currentLine();
  EXPECT_EQ(line->blocks()[0]->attached(), holder);
  EXPECT_EQ(holder->getTop(), 32);
  f.layer->newLine(false);
  f.layer->printText("あ");
  // The holder moves to the block after あ, at left 24 and top 0, and the earlier block no longer
  // holds it.
  f.layer->placeGlyph(holder);
  EXPECT_EQ(f.layer->currentLine()->blocks().back()->attached(), holder);
  EXPECT_EQ(holder->getLeft(), 24);
  EXPECT_EQ(holder->getTop(), 0);
  EXPECT_EQ(line->blocks()[0]->attached(), nullptr);
}

// ---- tweens ----

TweenInfo Fade(int delay, bool leave = false) {
  // An alpha tween of 100 ms for each character, each order starting delay ms after the one
  // before; the expectations below show a diff of −1 starting characters at alpha 0 and ending
  // them at 1.
  TweenInfo t;
  t.param = TweenInfo::kAlpha;
  t.diff = leave ? -1.0f : -1.0f;
  t.duration = 100;
  t.delay = delay;
  t.leave = leave;
  return t;
}

// Alphas of main characters in line, block and character order.
std::vector<float> Alphas(const CTextLayer& layer) {
  std::vector<float> out;
  for (const auto& line : layer.lines())
    for (const auto& b : line->blocks())
      for (const auto& c : b->mains()) out.push_back(c->getAlpha());
  return out;
}

TEST(TextLayer, TypewriterTweens) {
  SLayout f;
  f.layer->printText("あいう");
  // The true flag tweens only characters printed since the last call; the first call therefore
  // covers all three.
  f.layer->applyTweens({Fade(10)}, true);
  EXPECT_EQ(Alphas(*f.layer), (std::vector<float>{0, 0, 0})) << "the start value applies at once";
  EXPECT_FALSE(f.layer->areTweensDone());
  // The first update fixes the start time; by 1050, order 0 has had 50 of 100 ms (0.5), order 1 40
  // ms (0.4) and order 2 30 ms (0.3).
  f.tweens->updateAll(1000);
  f.tweens->updateAll(1050);
  const std::vector<float> mid = Alphas(*f.layer);
  EXPECT_NEAR(mid[0], 0.5f, 1e-5);
  EXPECT_NEAR(mid[1], 0.4f, 1e-5);
  EXPECT_NEAR(mid[2], 0.3f, 1e-5);
  // Continue: only the new characters, with orders from 0 again.
  f.layer->printText("え");
  // え gets order 0 again and starts from 1060, reaching 1 by 1160, while the others keep their own
  // tweens.
  f.layer->applyTweens({Fade(10)}, true);
  EXPECT_EQ(Alphas(*f.layer)[3], 0);
  EXPECT_NEAR(Alphas(*f.layer)[0], 0.5f, 1e-5);
  f.tweens->updateAll(1060);
  f.tweens->updateAll(1160);
  EXPECT_NEAR(Alphas(*f.layer)[3], 1.0f, 1e-5);
  f.tweens->updateAll(2000);
  EXPECT_TRUE(f.layer->areTweensDone());

  // finishTweens completes at once.
  f.layer->applyTweens({Fade(10)}, false);
  // With false every character, old and new, restarts from alpha 0.
  EXPECT_EQ(Alphas(*f.layer), (std::vector<float>{0, 0, 0, 0}));
  f.layer->finishTweens();
  EXPECT_EQ(Alphas(*f.layer), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_TRUE(f.layer->areTweensDone());
}

TEST(TextLayer, RubyAndBlockOrders) {
  // あ is order 0, so 漢 and 字 get orders 1 and 2, and the three ruby characters orders 1, 1, 2.
  SLayout f;
  f.layer->printText("あ");
  f.layer->printUnit("漢字", "かんじ");
  TweenInfo spec = Fade(100);
  f.layer->applyTweens({spec}, false);
  f.tweens->updateAll(0);
  f.tweens->updateAll(150);
  const auto& block = f.layer->currentLine()->blocks()[1];
  // Main orders 1, 2; ruby orders 1 + floor(k * 2 / 3) = 1, 1, 2.
  EXPECT_NEAR(block->mains()[0]->getAlpha(), 0.5f, 1e-5);
  EXPECT_NEAR(block->rubies()[0]->getAlpha(), 0.5f, 1e-5);
  EXPECT_NEAR(block->rubies()[1]->getAlpha(), 0.5f, 1e-5);
  // At 150 ms with a delay of 100, order 1 is halfway and order 2 has not started.
  EXPECT_NEAR(block->rubies()[2]->getAlpha(), 0.0f, 1e-5);
  f.layer->finishTweens();

  // Whole-block tweens move the blocks, ordered by the main characters before them.
  TweenInfo whole;
  // A whole-block top tween starts each block 10 down and moves it to 0; the first block has no
  // main characters before it (order 0), the second has one (order 1).
  whole.param = TweenInfo::kTop;
  whole.whole = true;
  whole.diff = 10;
  whole.duration = 100;
  whole.delay = 100;
  f.layer->applyTweens({whole}, false);
  EXPECT_EQ(f.layer->currentLine()->blocks()[0]->getTop(), 10);
  f.tweens->updateAll(1000);
  f.tweens->updateAll(1150);
  EXPECT_EQ(f.layer->currentLine()->blocks()[0]->getTop(), 0);
  // At 150 ms block 0 is done, and block 1 has had 50 of 100 ms: 10 − 5 = 5.
  EXPECT_EQ(f.layer->currentLine()->blocks()[1]->getTop(), 5) << "order 1 starts 100 ms later";
}

TEST(TextLayer, RandomOrderIsASeededPermutation) {
  const auto orders = [](std::uint32_t seed) {
    SLayout f;
    f.layer->seedRandom(seed);
    f.layer->printText("あいうえおかき");
    TweenInfo spec = Fade(10);
    spec.random = true;
    // With no duration a character jumps to alpha 1 as soon as its delay passes, so sampling every
    // 10 ms over 70 reads off the order in which the seven appear.
    spec.duration = 0;
    f.layer->applyTweens({spec}, false);
    std::vector<int> shown;
    f.tweens->updateAll(0);
    for (std::uint32_t t = 0; t <= 70; t += 10) {
      f.tweens->updateAll(t);
      const std::vector<float> a = Alphas(*f.layer);
      for (int i = 0; i < 7; ++i)
        if (a[i] == 1 && std::find(shown.begin(), shown.end(), i) == shown.end()) shown.push_back(i);
    }
    return shown;
  };
  const std::vector<int> a = orders(1), b = orders(1), c = orders(2);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  std::vector<int> sorted = a;
  std::sort(sorted.begin(), sorted.end());
  // Each index appearing exactly once makes the order a permutation.
  EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(TextLayer, ClearPageKeepsOldLinesUntilTheirTweensEnd) {
  SLayout f;
  f.layer->printText("あい\nう");
  // The old lines keep their leaving tweens; the new page has one line and no height.
  f.layer->clearPage({Fade(0, true)});
  EXPECT_EQ(f.layer->oldLines().size(), 2u);
  EXPECT_EQ(f.layer->lines().size(), 1u);
  EXPECT_EQ(f.layer->getTextHeight(), 0);
  // processInput drops old lines only once their tweens are done.
  f.layer->processInput(CMatrix2D(), 1);
  EXPECT_EQ(f.layer->oldLines().size(), 2u) << "still leaving";
  EXPECT_FALSE(f.layer->areOldTweensDone());
  f.tweens->updateAll(0);
  f.tweens->updateAll(100);
  EXPECT_TRUE(f.layer->areOldTweensDone());
  f.layer->processInput(CMatrix2D(), 1);
  EXPECT_TRUE(f.layer->oldLines().empty());

  // Without tweens the old lines go at once; a new page starts fresh.
  f.layer->printText("え");
  // clearNow drops the old lines at once, and the next text starts at the top again.
  f.layer->clearNow();
  EXPECT_TRUE(f.layer->oldLines().empty());
  f.layer->printText("お");
  EXPECT_EQ(Describe(*f.layer), Lines{"0: お0"});
}

TEST(TextLayer, DestroyingTheLayerKillsItsTweens) {
  SLayout f;
  f.layer->printText("あい");
  f.layer->applyTweens({Fade(10)}, false);
  // One tween for each of the two characters.
  ASSERT_EQ(f.tweens->size(), 2u);
  f.layer.reset();
  f.tweens->updateAll(0);
  // Once the layer is gone, the next update leaves none of its tweens in the registry.
  EXPECT_EQ(f.tweens->size(), 0u);
}

}  // namespace
}  // namespace kavelin
