// The controls' kit: UTF-8, the fixed-width raster, drawing, the edit line and the picture window.
#include "display/ui_kit.h"

#include <algorithm>

namespace kavelin {

namespace {

// Clips rect to the surface; false when nothing is left.
bool ClipToSurface(const ISurface& target, TRectI& rect) {
  // Right and bottom are exclusive edges (left + width, top + height), so a rect lying wholly
  // outside the surface ends with a zero or negative width or height; rect is overwritten either
  // way.
  const int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
  const int right = std::min(rect.left + rect.width, target.getWidth());
  const int bottom = std::min(rect.top + rect.height, target.getHeight());
  rect = {left, top, right - left, bottom - top};
  return !rect.empty();
}

// Width and height are clamped at zero, so two rects that do not meet give an empty rect. For
// example, {0, 0, 10, 10} and {5, 5, 10, 10} give {5, 5, 5, 5}.
TRectI Intersect(const TRectI& a, const TRectI& b) {
  const int left = std::max(a.left, b.left), top = std::max(a.top, b.top);
  const int right = std::min(a.left + a.width, b.left + b.width);
  const int bottom = std::min(a.top + a.height, b.top + b.height);
  return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// Coverage 0..255 weighs rgb against the pixel's current channel, and the +127 rounds to nearest.
// For example, channel 0 under blue 255 at coverage 128 gives (0 + 32640 + 127) / 255 = 128. The
// pixel's alpha byte is always left opaque.
void Blend(std::uint8_t* pixel, std::uint32_t rgb, unsigned coverage) {
  const unsigned channels[3] = {rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF};  // B, G, R
  for (int i = 0; i < 3; ++i)
    pixel[i] = static_cast<std::uint8_t>((pixel[i] * (255 - coverage) + channels[i] * coverage + 127) / 255);
  pixel[3] = 255;
}

}  // namespace

// The ASCII space and the ideographic space draw nothing, though they still advance in DrawText.
void CFixedTextRaster::drawChar(ISurface& target, int x, int y, char32_t code, std::uint32_t rgb, const TRectI& clip) {
  if (code == U' ' || code == U'\u3000') return;
  // A hollow box inset by one pixel, so neighbouring characters stay apart.
  const TRectI box{x + 1, y + 1, advance(code) - 2, size_ - 2};
  const TRectI inside = Intersect(box, clip);
  TRectI area = inside;
  // area is cut by both clip and the surface, but the edge test below still uses the unclipped
  // box, so a clip boundary never draws a false edge.
  if (!ClipToSurface(target, area)) return;
  for (int row = area.top; row < area.top + area.height; ++row) {
    std::uint8_t* line = target.row(row);
    for (int column = area.left; column < area.left + area.width; ++column) {
      const bool edge =
          row == box.top || row == box.top + box.height - 1 || column == box.left || column == box.left + box.width - 1;
      // Coverage 255 replaces the pixel outright; the offset assumes four bytes per pixel.
      if (edge) Blend(line + column * 4, rgb, 255);
    }
  }
  // Only the clipped area is reported as changed.
  target.markChanged(area.left, area.top, area.width, area.height);
}

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  // A code point never takes less than one byte, so this reserve is an upper bound.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // Continuation bytes (10xxxxxx) and bytes F8..FF get length 0 and fall straight to the invalid
    // branch.
    int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    // A sequence cut short by the end of the text is invalid.
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto trail = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((trail & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (trail & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    // kLeast is indexed by length; for example, C0 80 decodes to 0, below 0x80, so it is rejected
    // as overlong.
    if (valid && (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) valid = false;
    // Each failure consumes one byte and retries at the next. E2 28 A1 gives U+FFFD, '(' and then
    // U+FFFD, because A1 is a lone continuation byte.
    if (!valid) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(code);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  // No check is made here; each branch writes the form for its value's range. For example, U+20AC
  // becomes E2 82 AC.
  for (char32_t code : text) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

int TextWidth(ITextRaster& raster, std::u32string_view text) {
  int width = 0;
  // This is the plain sum of advances with no pairing between characters; empty text is 0 wide.
  for (char32_t code : text) width += raster.advance(code);
  return width;
}

int DrawText(ITextRaster& raster, ISurface& target, int x, int y, std::u32string_view text, std::uint32_t rgb,
             const TRectI& clip) {
  const int right = clip.left + clip.width;
  for (char32_t code : text) {
    const int advance = raster.advance(code);
    // After this early stop, the returned x is where the first undrawn character would start, not
    // the end of the whole text.
    if (x >= right) break;
    // A character partly left of clip is still drawn, and drawChar trims it. For example,
    // clip.left 10, x 4 and advance 8 is drawn.
    if (x + advance > clip.left) raster.drawChar(target, x, y, code, rgb, clip);
    x += advance;
  }
  return x;
}

void FillRect(ISurface& target, const TRectI& rect, std::uint32_t rgb) {
  TRectI area = rect;
  // Surfaces without four bytes per pixel are left untouched.
  if (target.getBytesPerPixel() != 4 || !ClipToSurface(target, area)) return;
  // The top byte of rgb is dropped, and the bytes are written blue, green, red, alpha.
  const std::uint32_t pixel = 0xFF000000u | (rgb & 0xFFFFFF);
  for (int row = area.top; row < area.top + area.height; ++row) {
    std::uint8_t* line = target.row(row) + area.left * 4;
    for (int column = 0; column < area.width; ++column, line += 4) {
      line[0] = static_cast<std::uint8_t>(pixel);
      line[1] = static_cast<std::uint8_t>(pixel >> 8);
      line[2] = static_cast<std::uint8_t>(pixel >> 16);
      line[3] = 0xFF;
    }
  }
  target.markChanged(area.left, area.top, area.width, area.height);
}

void FrameRect(ISurface& target, const TRectI& rect, std::uint32_t rgb, int thickness) {
  // Thickness is capped by both sides. The four strips overlap at the corners and each is clipped
  // on its own.
  const int t = std::min({thickness, rect.width, rect.height});
  if (t <= 0) return;
  FillRect(target, {rect.left, rect.top, rect.width, t}, rgb);
  FillRect(target, {rect.left, rect.top + rect.height - t, rect.width, t}, rgb);
  FillRect(target, {rect.left, rect.top, t, rect.height}, rgb);
  FillRect(target, {rect.left + rect.width - t, rect.top, t, rect.height}, rgb);
}

// ---- the edit line ----

void CEditLine::setText(std::u32string text) {
  // The composition is dropped too, and the new text goes through insert, so it is filtered and
  // the caret lands after it.
  text_.clear();
  caret_ = 0;
  composition_.clear();
  insert(text);
}

bool CEditLine::insert(std::u32string_view text) {
  std::u32string kept;
  for (char32_t code : text)
    if (code >= 0x20 && code != 0x7F) kept.push_back(code);
  if (kept.empty()) return false;
  text_.insert(caret_, kept);
  caret_ += kept.size();
  return true;
}

CEditLine::EResult CEditLine::key(int virtualKey) {
  switch (virtualKey) {
    case kVkBack:
      if (caret_ == 0) return EResult::kIgnored;
      // The pre-decrement removes the character before the caret.
      text_.erase(--caret_, 1);
      return EResult::kChanged;
    case kVkDelete:
      if (caret_ >= text_.size()) return EResult::kIgnored;
      text_.erase(caret_, 1);
      return EResult::kChanged;
    case kVkLeft:
      if (caret_ == 0) return EResult::kIgnored;
      --caret_;
      return EResult::kMoved;
    case kVkRight:
      if (caret_ >= text_.size()) return EResult::kIgnored;
      ++caret_;
      return EResult::kMoved;
    case kVkHome:
      // Home and End report kMoved even when the caret is already there; every key not listed is
      // kIgnored.
      caret_ = 0;
      return EResult::kMoved;
    case kVkEnd:
      caret_ = text_.size();
      return EResult::kMoved;
    default:
      return EResult::kIgnored;
  }
}

std::size_t CEditLine::hit(ITextRaster& raster, int x) const {
  int left = 0;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    const int advance = raster.advance(text_[i]);
    // x picks boundary i when it lies left of character i's midpoint. With advance 8, x 3 gives 0
    // and x 5 gives 1; negative x gives 0 and x past the end gives the length.
    if (x < left + advance / 2) return i;
    left += advance;
  }
  return text_.size();
}

// ---- the picture window ----

CUiWindow::CUiWindow(GraphicsRendererPtr renderer)
    : renderer_(std::move(renderer)), layer_(std::make_shared<CLayer>(renderer_, nullptr)) {}

void CUiWindow::setBounds(const TRectI& bounds) {
  // Only a size change drops the picture; a move keeps it but still marks it stale.
  if (bounds.width != bounds_.width || bounds.height != bounds_.height) surface_.reset();
  bounds_ = bounds;
  layer_->setLeft(static_cast<float>(bounds.left));
  layer_->setTop(static_cast<float>(bounds.top));
  stale_ = true;
}

unsigned CUiWindow::getDirty() const {
  // A hidden control paints nothing: its stale picture must not keep power saving from resting.
  if (!getVisible()) return CDisplayObject::getDirty();
  // When visible, the layer's flags and a stale picture are both reported as dirty.
  return CDisplayObject::getDirty() | layer_->getDirty() | (stale_ ? kDirtyAppearance : 0u);
}

void CUiWindow::endFrame() {
  CDisplayObject::endFrame();
  // The layer's flags are cleared with the control's own.
  layer_->endFrame();
}

void CUiWindow::paintNow() {
  if (!stale_ || bounds_.empty()) return;
  if (!surface_) {
    surface_ = renderer_ ? renderer_->createSurface() : std::make_shared<CSurface>();
    // Opaque: every pixel is painted, and renderers copy opaque images without blending.
    if (!surface_ || surface_->create(bounds_.width, bounds_.height, kSurfaceFormatOpaque)) {
      surface_.reset();
      return;
    }
  }
  surface_->lock();
  paint(*surface_);
  // A new image for the layer: renderers drop what they prepared from the old pixels.
  layer_->setSurface(surface_);
  stale_ = false;
}

// The picture is painted lazily at draw time, and nothing is drawn while there is none.
void CUiWindow::onDraw(const CMatrix2D& world, float opacity, unsigned) {
  paintNow();
  if (surface_) layer_->draw(world, opacity);
}

}  // namespace kavelin
