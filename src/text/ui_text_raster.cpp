// Controls' text through the installed-font source, with every glyph kept after its first use:
// a keystroke redraws the whole field, so advances and coverage must not go back to FreeType.
#include "text/ui_text_raster.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "text/system_font.h"

namespace kavelin {

namespace {

// Renders through CSystemFont and caches each character's advance and coverage in glyphs_ on first
// request; characters not cached as found are measured and drawn by the fixed raster instead.
class CUiTextRaster final : public ITextRaster {
 public:
  // fallback_ is declared after size_, so its initializer reads the size already set here.
  explicit CUiTextRaster(int size) : font_(kEncodingUtf8), size_(size) {}

  // Must run before the first advance or drawChar, because cached glyphs are never rebuilt from a
  // later font.
  bool open(const std::string& face) { return font_.setFont(face, kShiftJisCharset, size_, false, false); }

  // The cell height is the requested pixel size itself, not a metric read from the face.
  int lineHeight() const override { return size_; }
  int advance(char32_t code) override { return glyph(code).advance; }

  void drawChar(ISurface& target, int x, int y, char32_t code, std::uint32_t rgb, const TRectI& clip) override {
    const SCached& cached = glyph(code);
    if (!cached.found) {
      fallback_.drawChar(target, x, y, code, rgb, clip);
      return;
    }
    // Intersects the glyph box with the clip rectangle and the surface. For example, x=5, left=-2
    // and width=8 give columns 3 to 11, before the clip and the surface width cut them.
    const int left = std::max({x + cached.left, clip.left, 0});
    const int top = std::max({y + cached.top, clip.top, 0});
    const int right = std::min({x + cached.left + cached.width, clip.left + clip.width, target.getWidth()});
    const int bottom = std::min({y + cached.top + cached.rows, clip.top + clip.height, target.getHeight()});
    // Only 4-byte pixels are blended; other formats and empty intersections draw nothing and mark
    // nothing changed.
    if (left >= right || top >= bottom || target.getBytesPerPixel() != 4) return;
    // Byte i of each pixel takes byte i of rgb, lowest byte first.
    const unsigned colour[3] = {rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF};
    for (int row = top; row < bottom; ++row) {
      // Start of this row's coverage, moved in by as far as clipping moved the top and left edges.
      const std::uint8_t* coverage = cached.coverage.data() +
                                     static_cast<std::size_t>(row - y - cached.top) * cached.width +
                                     static_cast<std::size_t>(left - x - cached.left);
      std::uint8_t* pixel = target.row(row) + left * 4;
      for (int column = left; column < right; ++column, pixel += 4) {
        const unsigned a = *coverage++;
        if (a == 0) continue;
        for (int i = 0; i < 3; ++i)
          pixel[i] = static_cast<std::uint8_t>((pixel[i] * (255 - a) + colour[i] * a + 127) / 255);
        // Any covered pixel becomes opaque; pixels with zero coverage keep their alpha.
        pixel[3] = 255;
      }
    }
    target.markChanged(left, top, right - left, bottom - top);
  }

 private:
  struct SCached {
    bool found = false;
    int advance = 0, left = 0, top = 0, width = 0, rows = 0;
    std::vector<std::uint8_t> coverage;  // width x rows
  };

  // Every code gets an entry, found or not, so the font is asked about each character only once.
  const SCached& glyph(char32_t code) {
    const auto known = glyphs_.find(code);
    if (known != glyphs_.end()) return known->second;
    SCached cached;
    SGlyph g;
    if (!font_.renderGlyph(code, g)) {
      cached.found = true;
      cached.advance = g.advance;
      // Glyphs without a one-byte bitmap or with an empty box keep only their advance, so drawChar
      // finds nothing to blend.
      if (g.bitmap && g.bytesPerPixel == 1 && g.width > 0 && g.rows > 0) {
        cached.left = g.left;
        cached.top = g.top;
        cached.width = g.width;
        cached.rows = g.rows;
        cached.coverage.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.rows));
        // Source rows are pitch bytes apart, while the cache packs them at width bytes, so rows
        // are copied one at a time.
        for (int row = 0; row < g.rows; ++row)
          std::copy_n(g.bitmap + static_cast<std::ptrdiff_t>(row) * g.pitch, g.width,
                      cached.coverage.begin() + static_cast<std::ptrdiff_t>(row) * g.width);
      }
    } else {
      // A character the face lacks shows as a box, as wide as the fixed raster makes it.
      cached.advance = fallback_.advance(code);
    }
    // The returned reference stays valid across later insertions, since unordered_map rehashing
    // does not move elements.
    return glyphs_.emplace(code, std::move(cached)).first->second;
  }

  CSystemFont font_;
  int size_;
  CFixedTextRaster fallback_{size_};
  std::unordered_map<char32_t, SCached> glyphs_;
};

}  // namespace

std::unique_ptr<ITextRaster> CreateUiTextRaster(const std::string& face, int size) {
  // Sizes below 1 give no raster.
  if (size < 1) return nullptr;
  auto raster = std::make_unique<CUiTextRaster>(size);
  // "Tahoma" is replaced by IPAPGothic before the lookup; a true result from open gives nullptr.
  if (raster->open(face == "Tahoma" ? "IPAPGothic" : face)) return nullptr;
  return raster;
}

}  // namespace kavelin
