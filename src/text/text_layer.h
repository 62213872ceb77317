// The text of a message layer: a display object owning lines of unbreakable blocks of glyphs.
// Text arrives piece by piece (print, line break, page break, ruby); the layer splits it into
// units, breaks lines with the Japanese rules (prohibited starts and ends, hanging punctuation,
// carrying the previous character down), keeps hanging indents after opening brackets, reports
// overflow of its box, aligns lines, and brings new characters in with per-character tweens.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "display/display_object.h"
#include "display/layer.h"
#include "persist/serializable.h"

namespace kavelin {

class CFontRenderer;
class CTweenRegistry;

class CTextLayer : public CDisplayObject, public std::enable_shared_from_this<CTextLayer> {
 public:
  // Style bits of the property (the renderer numbers its bits differently).
  enum : std::uint32_t {
    kStyleSingle = 0x01,
    kStyleShadow = 0x02,
    kStyleOutline = 0x04,
    kStyleBold = 0x08,
    kStyleItalic = 0x10,
    kStyleUnderline = 0x20,
    kStyleStrikeout = 0x40,
  };
  enum : int { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2, kAlignEqualize = 3 };
  // print and printUnit results.
  enum : int { kUnitTooLarge = -1, kOverflow = -2 };

  // The font and box values text is laid out with. Alphas 0..1, scales 1 = 100 %.
  struct CProperty {
    float left = 0, top = 0, width = 640, height = 480;
    float entireAnchorX = 0, entireAnchorY = 0;
    bool anchorCenter = true;
    float entireAlpha = 1, entireXScale = 1, entireYScale = 1, entireRotate = 0;
    int layerMode = 0;
    bool visible = true;
    float alpha = 1, xScale = 1, yScale = 1, rotate = 0;
    std::string face = DefaultFace(), rubyFace = DefaultFace();
    std::uint8_t size = 24, rubySize = 8;
    float spaceTop = 0, spaceMiddle = 0, spaceBottom = 0;
    float kerning = 0, rubyKerning = 0;
    std::uint32_t color = 0xFFFFFF, shadowColor = 0, outlineColor = 0;
    int align = kAlignLeft;
    std::uint32_t style = 0;
    bool vertical = false;
    bool hung = true;
    int overflow = 0;

    // The height of a line of this font without ruby text: ruby size, the spaces, the size, and
    // what shadow and outline add.
    float lineHeight() const;
    bool operator==(const CProperty&) const = default;
    // "ＭＳ ゴシック" in the process-wide encoding.
    static std::string DefaultFace();
  };

  // One text tween description, saved with the backlog's tween lists.
  struct CTweenInfo : public ISerializable {
    enum : int { kLeft = 0, kTop = 1, kAlpha = 2, kXScale = 3, kYScale = 4, kRotate = 5 };
    int param = kAlpha;
    bool whole = false;  // tweens the blocks ("entire" parameters) instead of the characters
    int ease = 0;
    float diff = 0;
    int duration = 0;  // milliseconds
    int delay = 0;     // milliseconds per character (or block) order
    bool random = false;
    int yoyo = 0;
    bool leave = false;  // from the value to value + diff, rather than from value + diff to the value
    // Set by deserialize when the stream holds an older form without a version: nothing was read.
    bool oldForm = false;

    void serialize(CSerializer& stream) const override;
    void deserialize(CSerializer& stream) override;
  };
  using TweenList = std::vector<CTweenInfo>;

  class COneLine;

  // One glyph: a child layer showing the glyph's rectangle of its atlas page.
  class COneChar final : public CDisplayObject {
   public:
    COneChar(int sequence, bool ruby) : sequence_(sequence), ruby_(ruby) {}
    void endFrame() override;
    unsigned getDirty() const override;
    float getWidth() const override { return width_; }
    float getHeight() const override { return height_; }

    int sequence() const { return sequence_; }
    bool ruby() const { return ruby_; }
    float advance() const { return advance_; }
    const CLayerPtr& glyph() const { return glyph_; }
    // x and y inside the block.
    float x() const { return getLeft(); }
    float y() const { return getTop(); }

   protected:
    void onInput(const CMatrix2D& world, float opacity, unsigned dirty) override;
    void onDraw(const CMatrix2D& world, float opacity, unsigned dirty) override;

   private:
    friend class CTextLayer;
    int sequence_;
    bool ruby_;
    float advance_ = 0;
    float width_ = 0, height_ = 0;  // the glyph cell
    CLayerPtr glyph_;               // null for an empty glyph
  };
  using CharPtr = std::shared_ptr<COneChar>;

  // An unbreakable unit: one character, a word, or a ruby group.
  class COneBlock final : public CDisplayObject {
   public:
    enum : unsigned {
      kHeadProhibited = 0x01,
      kFootProhibited = 0x02,
      kIndentOpener = 0x04,
      kIndentCloser = 0x08,
      kSpacer = 0x100,  // the space a hanging indent leaves at the start of a line
    };
    void endFrame() override;
    unsigned getDirty() const override;
    float getWidth() const override { return width_; }
    float getHeight() const override { return height_; }

    unsigned flags() const { return flags_; }
    bool spacer() const { return (flags_ & kSpacer) != 0; }
    const std::string& text() const { return text_; }
    const std::vector<CharPtr>& mains() const { return mains_; }
    const std::vector<CharPtr>& rubies() const { return rubies_; }
    float yOffset() const { return yOffset_; }
    // The property the block was built with.
    const std::shared_ptr<const CProperty>& property() const { return property_; }
    const DisplayObjectPtr& attached() const { return attached_; }

   protected:
    void onInput(const CMatrix2D& world, float opacity, unsigned dirty) override;
    void onDraw(const CMatrix2D& world, float opacity, unsigned dirty) override;

   private:
    friend class CTextLayer;
    void visitChildren(const CMatrix2D& world, float opacity, bool drawing);

    float width_ = 0, height_ = 0, yOffset_ = 0;
    unsigned flags_ = 0;
    std::string text_;  // the unit
    std::vector<CharPtr> mains_, rubies_;
    std::shared_ptr<const CProperty> property_;
    DisplayObjectPtr attached_;  // the click-wait glyph holder, drawn as part of the block
  };
  using BlockPtr = std::shared_ptr<COneBlock>;

  class COneLine final : public CDisplayObject {
   public:
    void endFrame() override;
    unsigned getDirty() const override;
    float getWidth() const override { return width_; }
    float getHeight() const override { return height_; }

    const std::vector<BlockPtr>& blocks() const { return blocks_; }
    // Main characters on the line.
    int charCount() const { return count_; }
    // Blocks other than the indent spacer.
    int textBlocks() const;
    void addBlock(BlockPtr block);
    BlockPtr popBlock();

   protected:
    void onInput(const CMatrix2D& world, float opacity, unsigned dirty) override;
    void onDraw(const CMatrix2D& world, float opacity, unsigned dirty) override;

   private:
    friend class CTextLayer;
    float width_ = 0, height_ = 0;
    int count_ = 0;
    std::vector<BlockPtr> blocks_;
  };
  using LinePtr = std::shared_ptr<COneLine>;

  // renderer draws the glyphs (shared by the layers of one stage); makeLayer makes the child
  // layer of a glyph (the stage's createLayer); tweens runs the text tweens (may be empty: tweens
  // then end at once).
  CTextLayer(std::shared_ptr<CFontRenderer> renderer, std::function<CLayerPtr()> makeLayer,
             std::weak_ptr<CTweenRegistry> tweens, int encoding);
  ~CTextLayer() override;
  CTextLayer(const CTextLayer&) = delete;
  CTextLayer& operator=(const CTextLayer&) = delete;

  // A new empty text layer with the same renderer and settings; copyState copies placement too.
  DisplayObjectPtr clone(bool copyState) const override;
  // Both passes lay the text out first; the input pass also lets go of old lines whose leave
  // tweens have ended.
  void processInput(const CMatrix2D& parent, float parentOpacity) override;
  void draw(const CMatrix2D& parent, float parentOpacity) override;
  void endFrame() override;
  unsigned getDirty() const override;

  // --- queries ---
  virtual float getTextWidth() const;
  virtual float getTextHeight() const;
  virtual float getLastLineWidth() const;
  virtual int getEncoding() const { return encoding_; }

  // --- settings ---
  virtual void setEncoding(int encoding);
  // Each set holds single characters in the layer's encoding; an empty set selects the default.
  virtual void setProhibit(const std::set<std::string>& head, const std::set<std::string>& foot);
  virtual void resetProhibit() { setProhibit({}, {}); }
  // pairs: opener -> closer; range: the most characters before the opener on its line (0 = any);
  // nest: an opener inside an indent starts a deeper one.
  virtual void setIndent(const std::map<std::string, std::string>& pairs, int range, bool nest);
  virtual void setWordParts(const std::set<std::string>& parts);
  const std::set<std::string>& headProhibited() const { return head_; }
  const std::set<std::string>& footProhibited() const { return foot_; }
  // The font state of the text printed from now on.
  void setProperty(const CProperty& property);
  const CProperty& property() const { return *property_; }

  // --- text ---
  // Line breaking for one block; true on overflow (the block is dropped).
  virtual bool addBlock(BlockPtr block);
  // Prints text: the number of characters printed (0 or more), or kUnitTooLarge / kOverflow with
  // remainder set to the offset of the first byte not printed.
  virtual int print(std::string_view text, std::size_t* remainder);
  virtual int printText(std::string_view text) { return print(text, nullptr); }
  // One unit with its ruby text: 0, kUnitTooLarge (dropped) or kOverflow (not printed).
  virtual int printUnit(std::string_view unit, std::string_view ruby);
  // A line break; omitBlankLine ignores it on a line without text.
  virtual void newLine(bool omitBlankLine);
  // Attaches the click-wait glyph holder after the text (null only detaches).
  virtual void placeGlyph(DisplayObjectPtr holder);
  // A page break: the lines play the leave tweens and go.
  virtual void clearPage(const TweenList& leave);
  virtual void clearNow() { clearPage({}); }

  // --- tweens ---
  // Starts the entrance tweens of the characters printed since the last call (continueText), or
  // of every character on the page.
  virtual void applyTweens(const TweenList& list, bool continueText);
  virtual void finishTweens();
  virtual void finishTweensAndRelayout();
  virtual bool areTweensDone() const;
  virtual bool areOldTweensDone() const;

  // --- building blocks ---
  virtual LinePtr createLine();
  virtual BlockPtr createBlock(std::string_view unit, std::string_view ruby);
  virtual CharPtr createChar(std::uint32_t code, bool ruby);
  // Lays out the current line and places every line; runs before drawing, input and tweens.
  virtual void finishLayout();

  // --- what the layout made (tests, links, the backlog) ---
  const std::vector<LinePtr>& lines() const { return lines_; }
  const std::vector<LinePtr>& oldLines() const { return oldLines_; }
  const LinePtr& currentLine() const { return lines_.back(); }
  int printedCount() const { return printed_; }
  bool layoutDone() const { return layoutDone_; }
  // The indent x positions in force, innermost last.
  const std::vector<float>& indents() const { return indents_; }
  const std::shared_ptr<CFontRenderer>& renderer() const { return renderer_; }
  // The order of random text tweens is drawn from this generator.
  void seedRandom(std::uint32_t seed) { random_.seed(seed); }

 protected:
  void onInput(const CMatrix2D& world, float opacity, unsigned dirty) override;
  void onDraw(const CMatrix2D& world, float opacity, unsigned dirty) override;

  // Places the blocks of a line (alignment, bottom alignment, vertical rotation) and sets its height.
  void layoutLine(COneLine& line) const;
  // The height a line gets when laid out now.
  float measuredHeight(const COneLine& line) const;

 protected:
  // What a derived layer (links, the backlog) builds on: the helpers and the page state.
  struct SOrders {
    std::vector<std::shared_ptr<CDisplayObject>> chars, blocks;
    std::vector<int> charOrders, blockOrders;
  };
  // The character and block orders of everything printed from the first-th main character on.
  void computeOrders(int first, SOrders& out) const;
  void startTweens(const TweenList& list, SOrders& orders, std::set<int>& ids);
  void killTweens(std::set<int>& ids);
  bool anyRunning(const std::set<int>& ids) const;
  void startNewLine();
  BlockPtr makeSpacer(float width) const;
  void popIndent();
  // The previous line, or null on the first.
  COneLine* previousLine() const { return lines_.size() >= 2 ? lines_[lines_.size() - 2].get() : nullptr; }
  // Lays a finished line out again and corrects the running y for its new height.
  void relayoutPrevious(COneLine& line);
  void resetPage();

  std::shared_ptr<CFontRenderer> renderer_;
  std::function<CLayerPtr()> makeLayer_;
  std::weak_ptr<CTweenRegistry> tweens_;
  std::shared_ptr<const CProperty> property_;
  int encoding_;
  std::set<std::string> head_, foot_;
  std::map<std::string, std::string> indentPairs_;
  int indentRange_ = 0;
  bool indentNest_ = false;
  std::set<std::string> wordParts_;
  bool layoutDone_ = false;
  bool carrying_ = false;
  bool fontFailed_ = false;           // the last font change found no source: blocks get no characters
  std::vector<std::string> closers_;  // in step with indents_
  std::vector<float> indents_;
  float y_ = 0;       // heights of the finished lines
  int sequence_ = 0;  // characters made on this page
  int printed_ = 0;   // main characters already shown by applyTweens
  std::vector<LinePtr> lines_, oldLines_;
  std::set<int> tweenIds_, oldTweenIds_;
  std::mt19937 random_{5489u};
};

using TextLayerPtr = std::shared_ptr<CTextLayer>;

// The default head- and foot-prohibited characters in an encoding.
std::set<std::string> DefaultHeadProhibited(int encoding);
std::set<std::string> DefaultFootProhibited(int encoding);

}  // namespace kavelin
