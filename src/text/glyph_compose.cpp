/*
 * Builds one glyph cell in B, G, R, A order from an SGlyph in up to four layers. The layers are a
 * shadow drawn at an offset, an outline mask laid over it, the glyph body, and the underline and
 * strikeout bars in the text colour. The lowest layer present is stored directly, the layers above
 * it are blended with Over, and the bars overwrite whatever lies under them. The mask vector is
 * scratch space reused between calls.
 */
#include "text/glyph_compose.h"

#include <algorithm>

namespace kavelin {

namespace {

// Coverage of a glyph pixel: the grey level, or the alpha of a colour glyph.
inline int Coverage(const SGlyph& glyph, int x, int y) {
  const std::uint8_t* row = glyph.bitmap + static_cast<std::ptrdiff_t>(y) * glyph.pitch;
  // The row address uses signed arithmetic, so a negative pitch walks upwards.
  return glyph.bytesPerPixel == 4 ? row[x * 4 + 3] : row[x];
}

inline void Put(std::uint8_t* pixel, std::uint32_t rgb, int alpha) {
  // 0xRRGGBB is written blue first: 0xFF8000 gives the bytes 00, 80, FF, then alpha.
  pixel[0] = static_cast<std::uint8_t>(rgb);
  pixel[1] = static_cast<std::uint8_t>(rgb >> 8);
  pixel[2] = static_cast<std::uint8_t>(rgb >> 16);
  pixel[3] = static_cast<std::uint8_t>(alpha);
}

// Calls draw(cell pixel, x, y) for each glyph pixel placed at (dx, dy) that lies in the cell.
template <typename Draw>
void ForGlyphPixels(const SGlyph& glyph, int dx, int dy, int width, int height, std::uint8_t* cell, Draw draw) {
  if (!glyph.bitmap || glyph.bytesPerPixel == 0) return;
  // Clips the glyph to the cell: with width 20, left 2, dx 3 and a glyph 18 wide, only glyph
  // columns 0 to 14 are drawn.
  const int x0 = std::max(0, -(glyph.left + dx)), y0 = std::max(0, -(glyph.top + dy));
  const int x1 = std::min(glyph.width, width - (glyph.left + dx));
  const int y1 = std::min(glyph.rows, height - (glyph.top + dy));
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* out = cell + (static_cast<std::size_t>(glyph.top + dy + y) * width + (glyph.left + dx)) * 4;
    for (int x = x0; x < x1; ++x) draw(out + x * 4, x, y);
  }
}

// Fills the rows [first, first + count) that lie in the cell with an opaque colour.
void FillRows(std::uint8_t* cell, int width, int height, int first, int count, std::uint32_t rgb) {
  // A negative count fills nothing, and rows outside the cell are dropped.
  const int from = std::max(first, 0), to = std::min(first + std::max(count, 0), height);
  for (int y = from; y < to; ++y) {
    std::uint8_t* row = cell + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) Put(row + x * 4, rgb, 255);
  }
}

}  // namespace

void Over(std::uint8_t* pixel, std::uint32_t rgb, int s) {
  if (s <= 0) return;
  const int a = pixel[3];
  // Worked example: s 128 over a transparent pixel gives alpha 128. A channel of 200 then gives
  // 100 / (128 / 255), which is stored as 199.
  const int alpha = s + ((a * (255 - s)) >> 8);
  if (alpha != 0) {
    const double scale = alpha / 255.0;
    for (int i = 0; i < 3; ++i) {
      const int d = pixel[i];
      const int c = static_cast<int>((rgb >> (8 * i)) & 0xFF);
      const int sum = ((((d * a) >> 8) * (255 - s)) >> 8) + (c * s) / 256;
      // Dividing by A / 255 can go above 255, hence the clamp.
      pixel[i] = static_cast<std::uint8_t>(std::min(255, static_cast<int>(sum / scale)));
    }
  }
  pixel[3] = static_cast<std::uint8_t>(alpha);
}

void BuildOutlineMask(const SGlyph& glyph, int body, const std::vector<SGlyphBar>& bars, int width, int height,
                      std::vector<std::uint8_t>& mask) {
  mask.assign(static_cast<std::size_t>(width) * height, 0);
  if (glyph.bitmap && glyph.bytesPerPixel != 0) {
    for (int y = 0; y < glyph.rows; ++y) {
      for (int x = 0; x < glyph.width; ++x) {
        const int v = Coverage(glyph, x, y);
        if (v == 0) continue;
        // Each covered pixel raises its 3 x 3 neighbourhood, clipped to the cell, to its own
        // coverage, which makes a one-pixel ring around the body.
        const int cx = glyph.left + body + x, cy = glyph.top + body + y;
        for (int my = std::max(cy - 1, 0); my <= std::min(cy + 1, height - 1); ++my) {
          std::uint8_t* row = mask.data() + static_cast<std::size_t>(my) * width;
          for (int mx = std::max(cx - 1, 0); mx <= std::min(cx + 1, width - 1); ++mx) {
            row[mx] = static_cast<std::uint8_t>(std::max<int>(row[mx], v));
          }
        }
      }
    }
  }
  for (const SGlyphBar& bar : bars) {
    for (int i = 0; i < bar.thickness; ++i) {
      const int r = bar.offset + i;
      if (r < 0 || r >= height) continue;
      // The bar itself is drawn one row lower, at body + offset, so rows r and r + 2 are the
      // outline lines above and below it. For example, a one-row bar at offset 10 masks rows 10
      // and 12 and is drawn at row 11.
      for (int row : {r, r + 2}) {
        if (row < height) std::fill_n(mask.data() + static_cast<std::size_t>(row) * width, width, 255);
      }
    }
  }
}

void ComposeGlyph(const SGlyph& glyph, const SCellStyle& style, int width, int height, std::uint8_t* cell,
                  std::vector<std::uint8_t>& mask) {
  // With an outline the body moves 1 pixel right and down so the ring fits on its left and top;
  // the shadow then drops 3 pixels instead of 1 to clear the ring.
  const int body = style.outline ? 1 : 0;
  const int drop = style.outline ? 3 : 1;
  const bool color_glyph = glyph.bytesPerPixel == 4;
  if (style.shadow) {
    ForGlyphPixels(glyph, drop, drop, width, height, cell,
                   [&](std::uint8_t* out, int x, int y) { Put(out, style.shadowColor, Coverage(glyph, x, y)); });
    for (const SGlyphBar& bar : style.bars) {
      FillRows(cell, width, height, drop + bar.offset, bar.thickness, style.shadowColor);
    }
  }
  if (style.outline) {
    BuildOutlineMask(glyph, body, style.bars, width, height, mask);
    // Without a shadow the mask is stored as it is, with alpha 0 where it is empty. Over a shadow
    // it is blended, so the shadow shows through the mask's soft edges.
    for (std::size_t i = 0; i < mask.size(); ++i) {
      if (style.shadow) {
        Over(cell + i * 4, style.outlineColor, mask[i]);
      } else {
        Put(cell + i * 4, style.outlineColor, mask[i]);
      }
    }
  }
  if (style.shadow || style.outline) {
    ForGlyphPixels(glyph, body, body, width, height, cell, [&](std::uint8_t* out, int x, int y) {
      if (color_glyph) {
        const std::uint8_t* p = glyph.bitmap + static_cast<std::ptrdiff_t>(y) * glyph.pitch + x * 4;
        // Colour glyph bytes keep their order: p[i] lands in pixel[i], as in the direct copy
        // below.
        Over(out, p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16, p[3]);
      } else {
        Over(out, style.text, Coverage(glyph, x, y));
      }
    });
  } else {
    ForGlyphPixels(glyph, body, body, width, height, cell, [&](std::uint8_t* out, int x, int y) {
      if (color_glyph) {
        std::copy_n(glyph.bitmap + static_cast<std::ptrdiff_t>(y) * glyph.pitch + x * 4, 4, out);
      } else {
        Put(out, style.text, Coverage(glyph, x, y));
      }
    });
  }
  // Bars are painted last, in the text colour, on top of the body and outline, and shifted by body
  // like the glyph.
  for (const SGlyphBar& bar : style.bars) FillRows(cell, width, height, body + bar.offset, bar.thickness, style.text);
}

}  // namespace kavelin
