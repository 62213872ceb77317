/*
 * Turns character codes into cached glyph cells for a message layer. setFont stores face, size and
 * style, then offers the face to each source in order and keeps the first that accepts it.
 * renderChar builds a key from face, colours, style, size and code and returns the cached cell on
 * a hit. Otherwise the current source renders the glyph, which is composed with shadow, outline
 * and bars, placed in an atlas page of the shared glyph cache, and inserted. CharCode reduces text
 * in the layer's encoding to the 16-bit code renderChar uses.
 */
#include "text/font_renderer.h"

#include <algorithm>
#include <cstring>

#include "files/file_name.h"
#include "text/freetype_font.h"
#include "text/glyph_cache.h"
#include "text/glyph_compose.h"
#include "text/rendered_font.h"
#include "text/system_font.h"
#include "vars/dynamic_variables.h"

namespace kavelin {

CFontRenderer::CAtlas::CAtlas(std::shared_ptr<ISurfaceFactory> factory, std::size_t* page_bytes, int width, int height)
    : factory_(std::move(factory)), pageBytes_(page_bytes), width_(width), height_(height) {}

// Each page adds width times height times four bytes to the shared byte total.
SurfacePtr CFontRenderer::CAtlas::newPage(int width, int height) {
  SurfacePtr page = factory_ ? factory_->createSurface() : nullptr;
  if (!page || page->create(width, height, kSurfaceFormatAlpha)) return nullptr;
  page->clear();
  if (pageBytes_) *pageBytes_ += static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  return page;
}

// Shelf packing with a one-pixel gap; true means failure. On a 256-wide page with x_ at 250, a
// 10-wide cell opens a new shelf at shelfTop_ + shelfHeight_ + 1; when the new shelf no longer
// fits in height, a fresh page replaces page_.
bool CFontRenderer::CAtlas::allocate(int w, int h, CClippedSurface& out) {
  if (w <= 0 || h <= 0) return true;
  if (w > width_ || h > height_) {
    // Too large for any page: a page of its own; the shared page and its shelf stay as they are.
    SurfacePtr page = newPage(w, h);
    if (!page) return true;
    out = CClippedSurface(std::move(page), TRectF{0, 0, static_cast<float>(w), static_cast<float>(h)});
    return false;
  }
  if (x_ + w > width_) {
    shelfTop_ += shelfHeight_ + 1;
    x_ = 0;
    shelfHeight_ = 0;
  }
  if (!page_ || shelfTop_ + h > height_) {
    SurfacePtr page = newPage(width_, height_);
    if (!page) return true;
    page_ = std::move(page);
    x_ = shelfTop_ = shelfHeight_ = 0;
  }
  shelfHeight_ = std::max(shelfHeight_, h);
  out = CClippedSurface(page_, TRectF{static_cast<float>(x_), static_cast<float>(shelfTop_), static_cast<float>(w),
                                      static_cast<float>(h)});
  x_ += w + 1;
  return false;
}

CFontRenderer::CFontRenderer(std::vector<std::shared_ptr<CFont>> sources, std::shared_ptr<ISurfaceFactory> surfaces,
                             int encoding, std::shared_ptr<CGlyphCache> cache)
    : sources_(std::move(sources)),
      surfaces_(std::move(surfaces)),
      cache_(cache ? std::move(cache) : CGlyphCache::Shared()),
      encoding_(encoding),
      faceHash_(HashFace("")) {}

CFontRenderer::~CFontRenderer() = default;

bool CFontRenderer::setFont(const std::string& face, int size, bool bold, bool italic, bool underline, bool strikeout) {
  face_ = face;
  faceHash_ = HashFace(face_);
  // Clamped to a byte because size_ fills bits 16 to 23 of the glyph key.
  size_ = std::clamp(size, 0, 255);
  // Shadow and outline bits survive a font change; the other style bits come from the arguments.
  style_ = (style_ & (kShadow | kOutline)) | (bold ? kBold : 0) | (italic ? kItalic : 0) |
           (underline ? kUnderline : 0) | (strikeout ? kStrikeout : 0);
  // A failed change leaves no source: glyphs of the old font must not be cached under the new key.
  current_ = nullptr;
  for (const std::shared_ptr<CFont>& source : sources_) {
    if (source && !source->setFont(face_, kShiftJisCharset, size_, bold, italic)) {
      current_ = source.get();
      return false;
    }
  }
  // With no source, the change fails only when the cache holds no glyphs for this face; cached
  // glyphs can still be served because renderChar checks the cache before current_.
  return !cache_->hasFace(face_);
}

void CFontRenderer::setEncoding(int encoding) {
  encoding_ = encoding;
  for (const std::shared_ptr<CFont>& source : sources_)
    if (source) source->setEncoding(encoding);
}

std::uint16_t CFontRenderer::CharCode(int encoding, const char* p, const char* end) {
  if (!p || p >= end) return 0;
  const std::size_t length = CharLength(encoding, p, end);
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(p[i]); };
  if (encoding == kEncodingShiftJis || encoding == kEncodingEucJp) {
    return length == 2 ? static_cast<std::uint16_t>(byte(0) << 8 | byte(1)) : byte(0);
  }
  const unsigned lead = byte(0);
  // want is the UTF-8 sequence length the lead byte calls for; a length mismatch, an overlong
  // form, a surrogate or a value past 0x10FFFF falls back to the lead byte itself.
  const std::size_t want = lead < 0x80 ? 1 : lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (want < 2 || length != want || lead > 0xF4) return static_cast<std::uint16_t>(lead);
  std::uint32_t value = lead & (0x7F >> want);
  for (std::size_t i = 1; i < length; ++i) value = value << 6 | (byte(i) & 0x3F);
  static constexpr std::uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[want] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return static_cast<std::uint16_t>(lead);
  }
  // Characters above 0xFFFF yield only their high surrogate, e.g. U+1F600 gives 0xD83D.
  if (value >= 0x10000) return static_cast<std::uint16_t>(0xD800 + ((value - 0x10000) >> 10));
  return static_cast<std::uint16_t>(value);
}

CFontRenderer::CClippedSurface CFontRenderer::renderChar(std::uint32_t code, std::uint32_t text, std::uint32_t shadow,
                                                         std::uint32_t outline) {
  code &= 0xFFFF;
  if (code == 0) return {};
  // Colours drop their top byte; the glyph word packs style, size and code, e.g. size 24 and code
  // 0x41 with no style give 0x00180041.
  SGlyphKeyView key{face_,
                    text & 0xFFFFFF,
                    shadow & 0xFFFFFF,
                    outline & 0xFFFFFF,
                    style_ << 24 | static_cast<std::uint32_t>(size_) << 16 | code,
                    0};
  key.hash = HashGlyph(faceHash_, key.text, key.shadow, key.outline, key.glyph);
  if (const CClippedSurface* hit = cache_->find(key)) return *hit;
  if (!current_) return {};

  SGlyph glyph;
  if (current_->renderGlyph(code, glyph)) return {};
  SCellStyle style;
  style.shadow = (style_ & kShadow) != 0;
  style.outline = (style_ & kOutline) != 0;
  style.text = key.text, style.shadowColor = key.shadow, style.outlineColor = key.outline;
  if (style_ & kUnderline) style.bars.push_back({current_->getUnderlineOffset(), current_->getUnderlineThickness()});
  if (style_ & kStrikeout) style.bars.push_back({current_->getStrikeoutOffset(), current_->getStrikeoutThickness()});
  // Shadow adds one pixel and outline two to both dimensions of the cell, which is otherwise the
  // advance wide and the cell height tall.
  const int grow = (style.shadow ? 1 : 0) + (style.outline ? 2 : 0);
  const int width = glyph.advance + grow;
  const int height = glyph.cellHeight + grow;

  CClippedSurface cell;
  if (width > 0 && height > 0) {
    CAtlas* atlas = cache_->atlas(size_, surfaces_);
    // A failed allocation returns without caching, so the next call tries again; a glyph with no
    // width or height is cached as an empty cell.
    if (!atlas || atlas->allocate(width, height, cell)) return {};  // no memory for a page: tried again later
    // Spaces get a cell but nothing is composed into it unless underline or strikeout bars must be
    // drawn; the page was cleared when it was created.
    const bool blank = code == 0x20 || code == 0x3000 || (encoding_ == kEncodingShiftJis && code == 0x8140);
    if (!blank || !style.bars.empty()) {
      // Composed apart, then copied: the page row() gives no bounds of its own.
      cell_.assign(static_cast<std::size_t>(width) * height * 4, 0);
      ComposeGlyph(glyph, style, width, height, cell_.data(), mask_);
      const int left = static_cast<int>(cell.rect.left), top = static_cast<int>(cell.rect.top);
      for (int y = 0; y < height; ++y) {
        std::uint8_t* row = cell.page->row(top + y);
        if (row)
          std::memcpy(row + static_cast<std::size_t>(left) * 4, cell_.data() + static_cast<std::size_t>(y) * width * 4,
                      static_cast<std::size_t>(width) * 4);
      }
      cell.page->markChanged(left, top, width, height);
    }
  }
  cache_->insert(key, cell);
  return cell;
}

bool CFontRenderer::saveFontCache(const std::string& prefix) const {
  const std::string folder = CDynamicVariables::Instance().GetString("GameDataPath");
  // The prefix is joined with '/' unless the folder is empty or already ends in a separator, e.g.
  // "data" and "font" give "data/font".
  const bool separated = folder.empty() || folder.back() == '/' || folder.back() == '\\';
  return cache_->save(separated ? folder + prefix : folder + "/" + prefix);
}

bool CFontRenderer::loadFontCache(const std::string& prefix, IFileFactory& files, IImageLoader& images) {
  // Without a surface factory nothing is loaded and the result is true.
  return !surfaces_ || cache_->load(prefix, files, images, *surfaces_);
}

std::vector<std::shared_ptr<CFont>> CreateFontSources(std::shared_ptr<IFileFactory> files,
                                                      std::shared_ptr<IImageLoader> images, int encoding) {
  // The order decides which source setFont tries first: the first one in this list that accepts
  // the face is used.
  return {std::make_shared<CFreeTypeFont>(files, encoding), std::make_shared<CRenderedFont>(images, files, encoding),
          std::make_shared<CSystemFont>(encoding)};
}

}  // namespace kavelin
