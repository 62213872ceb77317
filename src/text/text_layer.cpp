// Line breaking, block building, line layout and the text tweens of a message layer.
#include "text/text_layer.h"

#include <algorithm>
#include <cmath>

#include "core/encoding.h"
#include "display/tween.h"
#include "display/tween_registry.h"
#include "text/font_renderer.h"

namespace kavelin {

namespace {

// Longest run of word-part bytes that print treats as one unit.
constexpr std::size_t kMaxWordPartRun = 1023;
// Longest run of ASCII letters that print treats as one unit.
constexpr std::size_t kMaxAsciiWord = 1022;

// Text written here in UTF-8, in the encoding of the game.
std::string Encoded(int encoding, std::string_view utf8) {
  // UTF-8 games need no conversion. A failed conversion gives an empty string, so any set built
  // from it stays empty.
  if (encoding == kEncodingUtf8) return std::string(utf8);
  std::string out;
  if (ConvertEncoding("UTF-8", EncodingName(encoding), utf8, out)) return {};
  return out;
}

// Every character of utf8 as its own entry, in the encoding of the game.
std::set<std::string> EncodedSet(int encoding, std::string_view utf8) {
  const std::string text = Encoded(encoding, utf8);
  std::set<std::string> out;
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p < end;) {
    // Steps by the encoding's character length, so each entry is one whole character.
    const std::size_t length = CharLength(encoding, p, end);
    out.emplace(p, length);
    p += length;
  }
  return out;
}

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

float GetParam(const CDisplayObject& object, int param) {
  switch (param) {
    case CTextLayer::CTweenInfo::kLeft:
      return object.getLeft();
    case CTextLayer::CTweenInfo::kTop:
      return object.getTop();
    case CTextLayer::CTweenInfo::kXScale:
      return object.getXScale();
    case CTextLayer::CTweenInfo::kYScale:
      return object.getYScale();
    case CTextLayer::CTweenInfo::kRotate:
      return object.getRotate();
    default:
      // Any value other than the listed ones reads alpha; SetParam mirrors this.
      return object.getAlpha();
  }
}

void SetParam(CDisplayObject& object, int param, float value) {
  switch (param) {
    case CTextLayer::CTweenInfo::kLeft:
      object.setLeft(value);
      break;
    case CTextLayer::CTweenInfo::kTop:
      object.setTop(value);
      break;
    case CTextLayer::CTweenInfo::kXScale:
      object.setXScale(value);
      break;
    case CTextLayer::CTweenInfo::kYScale:
      object.setYScale(value);
      break;
    case CTextLayer::CTweenInfo::kRotate:
      object.setRotate(value);
      break;
    default:
      object.setAlpha(value);
      break;
  }
}

}  // namespace

// ---- property ----

float CTextLayer::CProperty::lineHeight() const {
  // Ruby row, the three gaps, main size, plus 2 for a shadow and 4 for an outline. For example,
  // ruby 10, spaceTop 2, spaceMiddle 0, size 24, spaceBottom 2 with an outline gives 42.
  return static_cast<float>(rubySize) + spaceTop + spaceMiddle + static_cast<float>(size) + spaceBottom +
         ((style & kStyleShadow) ? 2.0f : 0.0f) + ((style & kStyleOutline) ? 4.0f : 0.0f);
}

std::string CTextLayer::CProperty::DefaultFace() {
  // Cached per encoding: every new property starts with it.
  static const std::string faces[3] = {Encoded(kEncodingShiftJis, "ＭＳ ゴシック"),
                                       Encoded(kEncodingEucJp, "ＭＳ ゴシック"), "ＭＳ ゴシック"};
  const int encoding = GetPathEncoding();
  // Indexed by the path encoding's value; a value outside 0 to 2 uses the first entry.
  return faces[encoding >= 0 && encoding <= 2 ? encoding : 0];
}

std::set<std::string> DefaultHeadProhibited(int encoding) {
  // The ASCII marks are always included. The full-width marks are added only for Shift_JIS and
  // UTF-8 games.
  std::set<std::string> set = EncodedSet(kEncodingUtf8, "!?%)]},.:;");
  if (encoding == kEncodingShiftJis || encoding == kEncodingUtf8) {
    std::set<std::string> wide = EncodedSet(encoding, "、。，．・：；！？」』）｝〕］】");
    set.insert(wide.begin(), wide.end());
  }
  return set;
}

std::set<std::string> DefaultFootProhibited(int encoding) {
  std::set<std::string> set = EncodedSet(kEncodingUtf8, "([{");
  if (encoding == kEncodingShiftJis || encoding == kEncodingUtf8) {
    std::set<std::string> wide = EncodedSet(encoding, "「『（｛〔［【");
    set.insert(wide.begin(), wide.end());
  }
  return set;
}

// ---- characters, blocks, lines ----

unsigned CTextLayer::COneChar::getDirty() const {
  unsigned bits = CDisplayObject::getDirty();
  // A hidden character does not report changes in its glyph layer.
  if (glyph_ && getVisible()) bits |= glyph_->getDirty();
  return bits;
}

void CTextLayer::COneChar::endFrame() {
  // The glyph layer's frame ends before the character's own.
  if (glyph_) glyph_->endFrame();
  CDisplayObject::endFrame();
}

// Characters take no pointer input.
void CTextLayer::COneChar::onInput(const CMatrix2D&, float, unsigned) {}

void CTextLayer::COneChar::onDraw(const CMatrix2D& world, float opacity, unsigned) {
  if (glyph_) glyph_->draw(world, opacity);
}

unsigned CTextLayer::COneBlock::getDirty() const {
  unsigned bits = CDisplayObject::getDirty();
  if (!getVisible()) return bits;
  // A hidden block reports only its own changes.
  for (const CharPtr& c : mains_) bits |= c->getDirty();
  for (const CharPtr& c : rubies_) bits |= c->getDirty();
  if (attached_) bits |= attached_->getDirty();
  return bits;
}

void CTextLayer::COneBlock::endFrame() {
  for (const CharPtr& c : mains_) c->endFrame();
  for (const CharPtr& c : rubies_) c->endFrame();
  if (attached_) attached_->endFrame();
  CDisplayObject::endFrame();
}

void CTextLayer::COneBlock::visitChildren(const CMatrix2D& world, float opacity, bool drawing) {
  if (drawing) {
    // Ruby draws first and the attached object last, so the attached object sits on top.
    for (const CharPtr& c : rubies_) c->draw(world, opacity);
    for (const CharPtr& c : mains_) c->draw(world, opacity);
    if (attached_) attached_->draw(world, opacity);
  } else if (attached_) {
    attached_->processInput(world, opacity);
  }
}

void CTextLayer::COneBlock::onInput(const CMatrix2D& world, float opacity, unsigned) {
  visitChildren(world, opacity, false);
}

void CTextLayer::COneBlock::onDraw(const CMatrix2D& world, float opacity, unsigned) {
  visitChildren(world, opacity, true);
}

int CTextLayer::COneLine::textBlocks() const {
  int count = 0;
  // Indent spacers do not count as text.
  for (const BlockPtr& b : blocks_) count += b->spacer() ? 0 : 1;
  return count;
}

void CTextLayer::COneLine::addBlock(BlockPtr block) {
  // width_ and count_ stay equal to the sums over the blocks; popBlock undoes exactly these steps.
  width_ += block->width_;
  count_ += static_cast<int>(block->mains_.size());
  blocks_.push_back(std::move(block));
}

CTextLayer::BlockPtr CTextLayer::COneLine::popBlock() {
  // Null on an empty line.
  if (blocks_.empty()) return nullptr;
  BlockPtr block = std::move(blocks_.back());
  blocks_.pop_back();
  width_ -= block->width_;
  count_ -= static_cast<int>(block->mains_.size());
  return block;
}

unsigned CTextLayer::COneLine::getDirty() const {
  unsigned bits = CDisplayObject::getDirty();
  if (!getVisible()) return bits;
  for (const BlockPtr& b : blocks_) bits |= b->getDirty();
  return bits;
}

void CTextLayer::COneLine::endFrame() {
  for (const BlockPtr& b : blocks_) b->endFrame();
  CDisplayObject::endFrame();
}

void CTextLayer::COneLine::onInput(const CMatrix2D& world, float opacity, unsigned) {
  for (const BlockPtr& b : blocks_) b->processInput(world, opacity);
}

void CTextLayer::COneLine::onDraw(const CMatrix2D& world, float opacity, unsigned) {
  for (const BlockPtr& b : blocks_) b->draw(world, opacity);
}

// ---- the layer ----

CTextLayer::CTextLayer(std::shared_ptr<CFontRenderer> renderer, std::function<CLayerPtr()> makeLayer,
                       std::weak_ptr<CTweenRegistry> tweens, int encoding)
    : renderer_(std::move(renderer)),
      makeLayer_(std::move(makeLayer)),
      tweens_(std::move(tweens)),
      property_(std::make_shared<const CProperty>()),
      encoding_(encoding) {
  // Sets the default prohibit sets for the encoding and one empty line, so lines_.back() is valid
  // from the start.
  resetProhibit();
  resetPage();
}

CTextLayer::~CTextLayer() {
  // Stops this layer's tweens, both current and leaving, in the registry.
  killTweens(tweenIds_);
  killTweens(oldTweenIds_);
}

DisplayObjectPtr CTextLayer::clone(bool copyState) const {
  // The copy shares renderer, layer maker and registry, but starts on an empty page: lines and
  // tweens are not copied.
  auto copy = std::make_shared<CTextLayer>(renderer_, makeLayer_, tweens_, encoding_);
  if (copyState) copy->copyStateFrom(*this);
  copy->property_ = property_;
  copy->head_ = head_;
  copy->foot_ = foot_;
  copy->indentPairs_ = indentPairs_;
  copy->indentRange_ = indentRange_;
  copy->indentNest_ = indentNest_;
  copy->wordParts_ = wordParts_;
  return copy;
}

void CTextLayer::processInput(const CMatrix2D& parent, float parentOpacity) {
  // Old lines go at the first update after their last leave tween ended.
  if (!oldLines_.empty() && !anyRunning(oldTweenIds_)) {
    oldTweenIds_.clear();
    oldLines_.clear();
    addDirty(kDirtyAppearance);
  }
  if (auto registry = tweens_.lock()) {
    // Drops ids the registry no longer knows, so the set does not keep ended tweens.
    std::erase_if(tweenIds_, [&](int id) { return !registry->find(id); });
  }
  // Layout finishes lazily here and in draw, after whatever was printed since the last frame.
  if (!layoutDone_) finishLayout();
  CDisplayObject::processInput(parent, parentOpacity);
}

void CTextLayer::draw(const CMatrix2D& parent, float parentOpacity) {
  if (!layoutDone_) finishLayout();
  CDisplayObject::draw(parent, parentOpacity);
}

void CTextLayer::onInput(const CMatrix2D& world, float opacity, unsigned) {
  for (const LinePtr& line : lines_) line->processInput(world, opacity);
}

void CTextLayer::onDraw(const CMatrix2D& world, float opacity, unsigned) {
  // Old lines draw first, under the new page, while they leave.
  for (const LinePtr& line : oldLines_) line->draw(world, opacity);
  for (const LinePtr& line : lines_) line->draw(world, opacity);
}

unsigned CTextLayer::getDirty() const {
  unsigned bits = CDisplayObject::getDirty();
  if (!getVisible()) return bits;
  // A pending layout counts as a change of appearance.
  if (!layoutDone_) bits |= kDirtyAppearance;
  for (const LinePtr& line : oldLines_) bits |= line->getDirty();
  for (const LinePtr& line : lines_) bits |= line->getDirty();
  return bits;
}

void CTextLayer::endFrame() {
  for (const LinePtr& line : oldLines_) line->endFrame();
  for (const LinePtr& line : lines_) line->endFrame();
  CDisplayObject::endFrame();
}

float CTextLayer::getTextWidth() const {
  float widest = 0;
  for (const LinePtr& line : lines_) widest = std::max(widest, line->width_);
  return widest;
}

float CTextLayer::getTextHeight() const {
  // lines_ is never empty: resetPage and every line break leave a last line.
  const COneLine& line = *lines_.back();
  // An empty last line adds no height; otherwise its tallest block is added to y_, the top of that
  // line.
  if (line.count_ == 0) return y_;
  float tallest = 0;
  for (const BlockPtr& b : line.blocks_) tallest = std::max(tallest, b->height_);
  return y_ + tallest;
}

float CTextLayer::getLastLineWidth() const { return lines_.back()->width_; }

void CTextLayer::setEncoding(int encoding) {
  encoding_ = encoding;
  if (renderer_) renderer_->setEncoding(encoding);
  // The prohibit sets are rebuilt in the new encoding, and custom sets give way to the defaults.
  resetProhibit();
}

void CTextLayer::setProhibit(const std::set<std::string>& head, const std::set<std::string>& foot) {
  // An empty set restores the encoding's default.
  head_ = head.empty() ? DefaultHeadProhibited(encoding_) : head;
  foot_ = foot.empty() ? DefaultFootProhibited(encoding_) : foot;
}

void CTextLayer::setIndent(const std::map<std::string, std::string>& pairs, int range, bool nest) {
  indentPairs_ = pairs;
  // A negative range becomes 0, which printUnit reads as no limit.
  indentRange_ = std::max(range, 0);
  indentNest_ = nest;
}

void CTextLayer::setWordParts(const std::set<std::string>& parts) { wordParts_ = parts; }

void CTextLayer::setProperty(const CProperty& property) {
  // Equal properties keep the same shared object, which existing blocks point at. A change makes a
  // new object and calls for layout.
  if (property == *property_) return;
  property_ = std::make_shared<const CProperty>(property);
  layoutDone_ = false;
}

CTextLayer::LinePtr CTextLayer::createLine() { return std::make_shared<COneLine>(); }

CTextLayer::BlockPtr CTextLayer::makeSpacer(float width) const {
  auto spacer = std::make_shared<COneBlock>();
  // A spacer carries no characters; it only holds an indent width.
  spacer->flags_ = COneBlock::kSpacer;
  spacer->width_ = width;
  spacer->property_ = property_;
  return spacer;
}

void CTextLayer::startNewLine() {
  lines_.push_back(createLine());
  layoutDone_ = false;
}

void CTextLayer::popIndent() {
  // indents_ and closers_ are pushed together in printUnit and popped together here.
  if (!indents_.empty()) indents_.pop_back();
  if (!closers_.empty()) closers_.pop_back();
}

void CTextLayer::resetPage() {
  lines_.clear();
  lines_.push_back(createLine());
  y_ = 0;
  sequence_ = 0;
  printed_ = 0;
  indents_.clear();
  closers_.clear();
  carrying_ = false;
  layoutDone_ = false;
}

CTextLayer::CharPtr CTextLayer::createChar(std::uint32_t code, bool ruby) {
  const CProperty& p = *property_;
  // sequence_ numbers characters in print order across the page.
  auto c = std::make_shared<COneChar>(sequence_++, ruby);
  c->setAlpha(p.alpha);
  c->setXScale(p.xScale);
  c->setYScale(p.yScale);
  c->setRotate(p.rotate);
  CFontRenderer::CClippedSurface glyph;
  // With no renderer or an empty glyph, the character has zero size but still advances by the
  // kerning.
  if (renderer_) glyph = renderer_->renderChar(code, p.color, p.shadowColor, p.outlineColor);
  if (!glyph.empty()) {
    c->width_ = glyph.rect.width;
    c->height_ = glyph.rect.height;
    if (makeLayer_) {
      if (CLayerPtr layer = makeLayer_()) {
        layer->setSurface(glyph.page);
        layer->setClip(glyph.rect);
        layer->setLayerMode(p.layerMode);
        // Each character gets its own layer showing its clip of the atlas page.
        c->glyph_ = std::move(layer);
      }
    }
  }
  // The advance includes kerning, so each row's sum carries one kerning too many; createBlock
  // removes it when comparing rows.
  c->advance_ = c->width_ + (ruby ? p.rubyKerning : p.kerning);
  // Scaled and turned about the glyph's centre.
  c->setAnchorX(c->width_ * 0.5f);
  c->setAnchorY(c->height_ * 0.5f);
  return c;
}

CTextLayer::BlockPtr CTextLayer::createBlock(std::string_view unit, std::string_view ruby) {
  const CProperty& p = *property_;
  auto b = std::make_shared<COneBlock>();
  b->property_ = property_;
  b->text_ = unit;
  // Flags apply only to a unit of exactly one character, so a multi-letter word is never
  // prohibited or treated as an indent mark.
  if (!unit.empty() && CharLength(encoding_, unit.data(), unit.data() + unit.size()) == unit.size()) {
    const std::string key(unit);
    if (head_.count(key)) b->flags_ |= COneBlock::kHeadProhibited;
    if (foot_.count(key)) b->flags_ |= COneBlock::kFootProhibited;
    // An opener is never also marked as a closer. The closer is only the one the innermost open
    // indent waits for.
    if (indentPairs_.count(key))
      b->flags_ |= COneBlock::kIndentOpener;
    else if (!closers_.empty() && closers_.back() == key)
      b->flags_ |= COneBlock::kIndentCloser;
  }
  const bool shadow = (p.style & kStyleShadow) != 0, outline = (p.style & kStyleOutline) != 0;
  const auto build = [&](std::string_view text, const std::string& face, int size, bool isRuby,
                         std::vector<CharPtr>& out) {
    if (size == 0 || text.empty() || !renderer_) return;
    const bool bold = p.style & kStyleBold, italic = p.style & kStyleItalic, underline = p.style & kStyleUnderline,
               strikeout = p.style & kStyleStrikeout;
    const unsigned style = (bold ? CFontRenderer::kBold : 0) | (italic ? CFontRenderer::kItalic : 0) |
                           (underline ? CFontRenderer::kUnderline : 0) | (strikeout ? CFontRenderer::kStrikeout : 0);
    const unsigned fontBits =
        CFontRenderer::kBold | CFontRenderer::kItalic | CFontRenderer::kUnderline | CFontRenderer::kStrikeout;
    // The renderer is reset only when face, size or font style differs. Shadow and outline are set
    // on every call.
    if (renderer_->getFaceName() != face || renderer_->getSize() != size ||
        (renderer_->getStyle() & fontBits) != style) {
      fontFailed_ = renderer_->setFont(face, size, bold, italic, underline, strikeout);
    }
    // A failed font leaves this row empty, so the block may be zero wide.
    if (fontFailed_) return;
    renderer_->setShadow(shadow);
    renderer_->setOutline(outline);
    const char* end = text.data() + text.size();
    for (const char* q = text.data(); q < end;) {
      // charCode reads the character at q and CharLength decides how far to move, so both depend
      // on the same encoding.
      out.push_back(createChar(renderer_->charCode(q, end), isRuby));
      q += CharLength(encoding_, q, end);
    }
  };
  build(unit, p.face, p.size, false, b->mains_);
  build(ruby, p.rubyFace, p.rubySize, true, b->rubies_);

  const auto sum = [](const std::vector<CharPtr>& row) {
    float total = 0;
    for (const CharPtr& c : row) total += c->advance_;
    return total;
  };
  const float mainSum = sum(b->mains_), rubySum = sum(b->rubies_);
  // Rows are compared without the trailing kerning. For example, two main characters 20 wide with
  // kerning 2 sum to 44 but measure 42.
  const float main = b->mains_.empty() ? 0 : mainSum - p.kerning;
  const float rubyWidth = b->rubies_.empty() ? 0 : rubySum - p.rubyKerning;
  // The block is as wide as the full sum, kerning included, of the wider row.
  b->width_ = rubyWidth > main ? rubySum : mainSum;
  // The narrower row gets equal gaps before, between and after its characters.
  const auto place = [](std::vector<CharPtr>& row, float spread, float y) {
    // Example: ruby 60 wide over main text 40 wide gives a spread of 20, so two main characters
    // get gaps of 20/3 before, between and after them.
    const float gap = row.empty() ? 0 : spread / static_cast<float>(row.size() + 1);
    float x = gap;
    for (const CharPtr& c : row) {
      c->setLeft(x);
      c->setTop(y);
      x += c->advance_ + gap;
    }
  };
  const float rubyHeight = p.rubySize,
              mainY = rubyHeight + p.spaceTop + p.spaceMiddle + (shadow ? 1.0f : 0.0f) + (outline ? 2.0f : 0.0f);
  place(b->mains_, rubyWidth > main ? rubyWidth - main : 0, mainY);
  place(b->rubies_, main > rubyWidth ? main - rubyWidth : 0, p.spaceTop);
  b->height_ = p.lineHeight();
  b->setAlpha(p.entireAlpha);
  b->setXScale(p.entireXScale);
  b->setYScale(p.entireYScale);
  b->setRotate(p.entireRotate);
  b->setVisible(p.visible);
  return b;
}

float CTextLayer::measuredHeight(const COneLine& line) const {
  // A line with no text, whether empty or holding only a spacer, takes the current property's line
  // height.
  if (line.textBlocks() == 0) return property_->lineHeight();
  float tallest = 0;
  for (const BlockPtr& b : line.blocks_) tallest = std::max(tallest, b->height_);
  return tallest;
}

void CTextLayer::layoutLine(COneLine& line) const {
  const CProperty& p = *property_;
  float width = 0;
  for (const BlockPtr& b : line.blocks_) width += b->width_;
  line.width_ = width;
  const std::size_t n = line.blocks_.size();
  int align = p.align;
  // Equalize needs at least two blocks to put gaps between; otherwise the line is left-aligned.
  if (align == kAlignEqualize && n < 2) align = kAlignLeft;
  float x = align == kAlignCenter ? (p.width - width) * 0.5f : align == kAlignRight ? p.width - width : 0.0f;
  // Spreads the free width over the n-1 gaps. For example, a box 100 wide with 3 blocks totalling
  // 80 gives gaps of 10.
  const float gap = align == kAlignEqualize ? (p.width - width) / static_cast<float>(n - 1) : 0.0f;
  line.height_ = measuredHeight(line);
  for (std::size_t k = 0; k < n; ++k) {
    COneBlock& b = *line.blocks_[k];
    b.setLeft(x + gap * static_cast<float>(k));
    // Blocks align to the bottom of the line; shorter ones move down by the difference.
    b.yOffset_ = line.height_ - b.height_;
    b.setTop(b.yOffset_);
    x += b.width_;
  }
  // Vertical text turns each line a quarter turn.
  line.setRotate(p.vertical ? 90.0f : 0.0f);
}

void CTextLayer::relayoutPrevious(COneLine& line) {
  const float before = line.height_;
  layoutLine(line);
  y_ += line.height_ - before;
}

bool CTextLayer::addBlock(BlockPtr b) {
  layoutDone_ = false;
  const float boxWidth = property_->width, boxHeight = property_->height;
  COneLine& line = *lines_.back();
  // The block would pass the right edge of the box.
  if (line.width_ + b->width_ > boxWidth) {
    if (line.textBlocks() == 0 && !line.blocks_.empty()) {
      // Only an indent spacer: a new line would not help, the indent ends here instead.
      while (!line.blocks_.empty()) line.popBlock();
      popIndent();
      // With the line now empty, the block is tried again.
      return addBlock(std::move(b));
    }
    if (line.textBlocks() > 0) {
      // Blocks that may not end a line go down with b; the spacer never counts as one.
      std::size_t keep = line.blocks_.size();
      int text = line.textBlocks();
      float needed = b->height_;
      // For example, a line ending with an opening bracket sends the bracket down with b. At least
      // one text block always stays behind.
      while (text >= 2 && (line.blocks_[keep - 1]->flags_ & COneBlock::kFootProhibited)) {
        needed = std::max(needed, line.blocks_[keep - 1]->height_);
        --keep;
        --text;
      }
      // Nothing moves unless the new line fits: text already printed must never vanish.
      if (y_ + measuredHeight(line) + needed > boxHeight) return true;
      std::vector<BlockPtr> aside(line.blocks_.begin() + static_cast<std::ptrdiff_t>(keep), line.blocks_.end());
      while (line.blocks_.size() > keep) line.popBlock();
      layoutLine(line);
      // y_ moves to the top of the new line.
      y_ += line.height_;
      startNewLine();
      // The indent goes on only if b fits after it; otherwise the indent ends.
      if (!indents_.empty()) {
        if (indents_.back() + b->width_ <= boxWidth)
          lines_.back()->addBlock(makeSpacer(indents_.back()));
        else
          popIndent();
      }
      // Re-adding through addBlock lets the moved blocks break again if they still do not fit.
      for (BlockPtr& a : aside) addBlock(std::move(a));
      return addBlock(std::move(b));
    }
    // An empty line: the block is as wide as it gets, it goes here.
  }
  // Vertical overflow: the block is not placed, and the line is left as it was.
  if (y_ + b->height_ > boxHeight) return true;
  COneLine* previous = previousLine();
  // A head-prohibited block that is about to start a line after an earlier one.
  if ((b->flags_ & COneBlock::kHeadProhibited) && previous && line.textBlocks() == 0) {
    // It hangs only when hanging is on, no carry is in progress, and the previous line has text
    // within the box.
    if (property_->hung && !carrying_ && previous->width_ != 0 && previous->width_ <= boxWidth) {
      // Hangs beyond the edge of the box at the end of the previous line.
      previous->addBlock(std::move(b));
      relayoutPrevious(*previous);
      return false;
    }
    // Otherwise blocks are pulled down. A previous line with a single text block keeps it, and b
    // starts the new line.
    if (previous->textBlocks() >= 2) {
      carrying_ = true;
      // The previous line's last block comes down first. A line never starts with a
      // head-prohibited block nor ends with a foot-prohibited one: while the block to carry or the
      // one left before it is such a block, that one comes down too (one block of text stays).
      const std::size_t firstText = previous->blocks_.front()->spacer() ? 1 : 0;
      std::size_t from = previous->blocks_.size() - 1;
      // Example: the previous line is A, 「, B and b is 。. from starts at B. The block before B is
      // foot-prohibited, so from moves to 「 and A stays. The loop stops once from - 1 reaches
      // firstText.
      while (from - 1 > firstText && ((previous->blocks_[from]->flags_ & COneBlock::kHeadProhibited) ||
                                      (previous->blocks_[from - 1]->flags_ & COneBlock::kFootProhibited)))
        --from;
      std::vector<BlockPtr> carried(previous->blocks_.begin() + static_cast<std::ptrdiff_t>(from),
                                    previous->blocks_.end());
      while (previous->blocks_.size() > from) previous->popBlock();
      relayoutPrevious(*previous);
      for (BlockPtr& c : carried) line.addBlock(std::move(c));
      // carrying_ stays set through the recursion, so b cannot hang onto the line just shortened.
      return addBlock(std::move(b));
    }
  }
  // Any ordinary placement ends a carry.
  carrying_ = false;
  line.addBlock(std::move(b));
  return false;
}

int CTextLayer::printUnit(std::string_view unit, std::string_view ruby) {
  if (unit == "\n" && ruby.empty()) {
    newLine(false);
    return 0;
  }
  BlockPtr b = createBlock(unit, ruby);
  // A block that cannot fit an empty page would overflow every page after it.
  if (b->width_ > property_->width || b->height_ > property_->height) return kUnitTooLarge;
  const unsigned flags = b->flags_;
  // Flags and text are read before b moves into the line.
  const std::string text = b->text_;
  if (addBlock(std::move(b))) return kOverflow;
  if (flags & COneBlock::kIndentOpener) {
    const COneLine& line = *lines_.back();
    // An opener sets an indent at the current line width. It does so only within indentRange_
    // characters of the line start (0 means any), and only at one level unless nesting is on.
    if ((indentRange_ == 0 || line.count_ <= indentRange_) && (indents_.empty() || indentNest_)) {
      indents_.push_back(line.width_);
      // The opener flag is set only for keys of indentPairs_, so this lookup finds its key.
      closers_.push_back(indentPairs_.at(text));
    }
  } else if ((flags & COneBlock::kIndentCloser) && !closers_.empty() && closers_.back() == text) {
    // Adding the closer may already have ended its indent (a line too narrow for it).
    popIndent();
  }
  return 0;
}

int CTextLayer::print(std::string_view text, std::size_t* remainder) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  int printed = 0;
  for (const char* p = begin; p < end;) {
    std::size_t length = 0;
    int characters = 1;
    // With word parts set, a run of listed characters up to kMaxWordPartRun bytes is one unit, and
    // any other character is a unit of its own.
    if (!wordParts_.empty()) {
      characters = 0;
      for (const char* q = p; q < end;) {
        const std::size_t n = CharLength(encoding_, q, end);
        if (!wordParts_.count(std::string(q, n)) || length + n > kMaxWordPartRun) break;
        length += n;
        q += n;
        ++characters;
      }
      if (length == 0) {
        length = CharLength(encoding_, p, end);
        characters = 1;
      }
    } else if (IsLeadByte(encoding_, static_cast<unsigned char>(*p))) {
      length = CharLength(encoding_, p, end);
    } else if (IsAsciiLetter(static_cast<unsigned char>(*p))) {
      // A run of ASCII letters up to kMaxAsciiWord bytes is one unit, so a word wraps as a whole.
      while (p + length < end && length < kMaxAsciiWord && IsAsciiLetter(static_cast<unsigned char>(p[length])))
        ++length;
      characters = static_cast<int>(length);
    } else {
      length = 1;
    }
    const std::string_view unit(p, length);
    const int result = printUnit(unit, {});
    if (result < 0) {
      // On overflow or a unit too large, remainder receives the byte offset of the first unit not
      // printed, so the caller can resume there.
      if (remainder) *remainder = static_cast<std::size_t>(p - begin);
      return result;
    }
    // Counts printed characters, not counting newlines.
    if (unit != "\n") printed += characters;
    p += length;
  }
  return printed;
}

void CTextLayer::newLine(bool omitBlankLine) {
  COneLine& line = *lines_.back();
  // A line with no characters and no text is not ended. An indent spacer on it is reset to the
  // current indent width.
  if (omitBlankLine && line.count_ == 0 && line.textBlocks() == 0) {
    if (!line.blocks_.empty()) line.blocks_.front()->width_ = line.width_ = indents_.empty() ? 0 : indents_.back();
    return;
  }
  layoutLine(line);
  y_ += line.height_;
  startNewLine();
  // The new line starts at the current indent.
  if (!indents_.empty()) lines_.back()->addBlock(makeSpacer(indents_.back()));
}

void CTextLayer::placeGlyph(DisplayObjectPtr holder) {
  for (const LinePtr& line : lines_)
    for (const BlockPtr& b : line->blocks_) b->attached_ = nullptr;
  layoutDone_ = false;
  addDirty(kDirtyAppearance);
  if (!holder) return;
  COneLine& line = *lines_.back();
  bool right = true;
  if (line.blocks_.empty()) {
    // On an empty line, an empty block gives the object somewhere to sit.
    line.addBlock(createBlock({}, {}));
  } else if (property_->vertical) {
    right = line.width_ <= property_->width;
  } else {
    right = line.width_ + holder->getWidth() <= property_->width;
  }
  // Placed after the last block when the line has room; otherwise it goes below the first block.
  COneBlock& b = right ? *line.blocks_.back() : *line.blocks_.front();
  holder->setLeft(right ? b.width_ : 0.0f);
  holder->setTop(right ? 0.0f : b.height_);
  b.attached_ = std::move(holder);
}

void CTextLayer::finishLayout() {
  const CProperty& p = *property_;
  COneLine& current = *lines_.back();
  // Only the current line is laid out here; earlier lines were laid out when they ended.
  if (!current.blocks_.empty()) layoutLine(current);
  float y = 0, widest = 0;
  for (const LinePtr& line : lines_) {
    line->setLeft(p.left);
    line->setTop(p.top + y);
    y += line->height_;
    widest = std::max(widest, line->width_);
  }
  float anchorX = p.entireAnchorX, anchorY = p.entireAnchorY;
  if (p.anchorCenter) {
    // Centres on the text as aligned. For example, right alignment in a box 200 wide with a widest
    // line of 80 gives anchorX 160.
    anchorX = p.align == kAlignCenter || p.align == kAlignEqualize ? p.width * 0.5f
              : p.align == kAlignRight                             ? p.width - widest * 0.5f
                                                                   : widest * 0.5f;
    anchorY = y * 0.5f;
  }
  // One point in the box; every block turns and scales about it.
  for (const LinePtr& line : lines_) {
    // The shared anchor in the line's own frame; each block then takes it relative to its own
    // position.
    float x = p.left + anchorX - line->getLeft(), yy = p.top + anchorY - line->getTop();
    if (line->getRotate() == 90.0f) {
      // Into the frame of a line turned a quarter clockwise.
      const float t = x;
      x = yy;
      yy = -t;
    }
    for (const BlockPtr& b : line->blocks_) {
      b->setAnchorX(x - b->getLeft());
      b->setAnchorY(yy - b->getTop());
    }
  }
  layoutDone_ = true;
}

void CTextLayer::computeOrders(int first, SOrders& out) const {
  int index = 0;  // main characters before, on the page
  for (const LinePtr& line : lines_) {
    for (const BlockPtr& b : line->blocks_) {
      if (b->spacer()) continue;
      const int start = index;
      for (const CharPtr& c : b->mains_) {
        if (index >= first) {
          out.chars.push_back(c);
          out.charOrders.push_back(index - first);
        }
        ++index;
      }
      // A block whose first character came before first was shown already and gets no ruby or
      // block entries. Blocks with no characters are skipped as well.
      if (start < first || (b->mains_.empty() && b->rubies_.empty())) continue;
      const double main = static_cast<double>(b->mains_.size()), ruby = static_cast<double>(b->rubies_.size());
      for (std::size_t k = 0; k < b->rubies_.size(); ++k) {
        out.chars.push_back(b->rubies_[k]);
        // Ruby characters spread over the orders of the main characters. For example, 4 ruby
        // characters over 2 main ones get offsets 0, 0, 1 and 1 from start.
        out.charOrders.push_back(start - first + static_cast<int>(std::floor(static_cast<double>(k) * main / ruby)));
      }
      out.blocks.push_back(b);
      out.blockOrders.push_back(start - first);
    }
  }
}

void CTextLayer::startTweens(const TweenList& list, SOrders& orders, std::set<int>& ids) {
  const std::shared_ptr<CTweenRegistry> registry = tweens_.lock();
  if (!registry) return;
  for (const CTweenInfo& spec : list) {
    // Whole tweens move blocks; the others move single characters.
    const std::vector<std::shared_ptr<CDisplayObject>>& targets = spec.whole ? orders.blocks : orders.chars;
    std::vector<int> order = spec.whole ? orders.blockOrders : orders.charOrders;
    if (spec.random) {
      // Fisher-Yates over our own generator: the same order on every standard library.
      for (std::size_t i = order.size(); i > 1; --i) {
        // Maps the generator's draw onto 0 to i-1 with a multiply and a shift instead of a modulo.
        const std::size_t j = static_cast<std::size_t>((static_cast<std::uint64_t>(random_()) * i) >> 32);
        std::swap(order[i - 1], order[j]);
      }
    }
    const int param = std::clamp(spec.param, 0, 5);
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const std::shared_ptr<CDisplayObject>& target = targets[i];
      const float value = GetParam(*target, param);
      // An entering tween runs from value plus diff back to the current value; a leaving tween
      // runs from the value to value plus diff.
      const float from = spec.leave ? value : value + spec.diff, to = spec.leave ? value + spec.diff : value;
      auto tween = std::make_unique<TTween<float>>(from, to, static_cast<std::uint32_t>(std::max(spec.duration, 0)),
                                                   [weak = std::weak_ptr<CDisplayObject>(target), param](float v) {
                                                     if (auto object = weak.lock()) SetParam(*object, param, v);
                                                   });
      tween->ease = spec.ease;
      tween->yoyo = spec.yoyo;
      // The delay is the order times the step delay. For example, order 3 with a delay of 50
      // starts after 150.
      tween->delay = static_cast<std::uint32_t>(std::max(0, order[i]) * std::max(spec.delay, 0));
      // An entering target takes its start value now, so it does not show its final state while
      // its delay runs.
      if (!spec.leave) SetParam(*target, param, from);
      ids.insert(registry->registerTween(std::move(tween)));
    }
  }
}

void CTextLayer::killTweens(std::set<int>& ids) {
  // The ids are moved out before the registry is called, as in finishTweens.
  const std::set<int> taken = std::move(ids);
  ids.clear();
  if (auto registry = tweens_.lock())
    for (int id : taken) registry->killById(id);
}

bool CTextLayer::anyRunning(const std::set<int>& ids) const {
  const std::shared_ptr<CTweenRegistry> registry = tweens_.lock();
  if (!registry) return false;
  for (int id : ids) {
    // Every id here names a tween this layer made.
    const auto* tween = static_cast<const TTween<float>*>(registry->find(id));
    if (tween && !tween->done()) return true;
  }
  return false;
}

void CTextLayer::applyTweens(const TweenList& list, bool continueText) {
  finishLayout();
  SOrders orders;
  // With continueText, only characters printed since the last call are tweened; printed_ then
  // moves to the page total.
  computeOrders(continueText ? printed_ : 0, orders);
  startTweens(list, orders, tweenIds_);
  int total = 0;
  for (const LinePtr& line : lines_) total += line->count_;
  printed_ = total;
}

void CTextLayer::finishTweens() {
  // Taken out first: a tween's completion may reach back into this layer.
  const std::set<int> current = std::move(tweenIds_), old = std::move(oldTweenIds_);
  tweenIds_.clear();
  oldTweenIds_.clear();
  if (auto registry = tweens_.lock()) {
    for (int id : current) registry->finishById(id);
    for (int id : old) registry->finishById(id);
  }
}

void CTextLayer::finishTweensAndRelayout() {
  finishTweens();
  // The next update or draw lays the page out again.
  layoutDone_ = false;
}

bool CTextLayer::areTweensDone() const { return !anyRunning(tweenIds_); }

bool CTextLayer::areOldTweensDone() const { return !anyRunning(oldTweenIds_); }

void CTextLayer::clearPage(const TweenList& leave) {
  // A page holding one empty line has nothing to take away.
  const bool any = lines_.size() > 1 || !lines_.back()->blocks_.empty();
  if (any) {
    finishTweens();
    // Lines still leaving from an earlier clear are dropped at once.
    oldLines_.clear();
    finishLayout();
    SOrders orders;
    computeOrders(0, orders);
    startTweens(leave, orders, oldTweenIds_);
    oldLines_ = std::move(lines_);
    // Without leave tweens, the old lines go immediately.
    if (oldTweenIds_.empty()) oldLines_.clear();
    addDirty(kDirtyAppearance);
  }
  // The page is reset whether or not anything was shown.
  resetPage();
}

}  // namespace kavelin
