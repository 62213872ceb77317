// Composing one glyph cell: shadow, outline, body and the underline and strikeout bars, into a
// B, G, R, A buffer the size of the cell. Separate from the renderer so each step can be checked.
#pragma once

#include <cstdint>
#include <vector>

#include "text/font.h"

namespace kavelin {

struct SGlyphBar {
  int offset = 0;  // first row, down from the cell top
  int thickness = 0;
};

struct SCellStyle {
  bool shadow = false;
  bool outline = false;
  std::uint32_t text = 0, shadowColor = 0, outlineColor = 0;  // 0xRRGGBB
  std::vector<SGlyphBar> bars;                                // underline, strikeout (when set)
};

// "Over" of a source pixel (colour rgb, alpha s) onto a B, G, R, A pixel, in integers as the
// cached glyphs were always made: A = s + (a (255 - s) >> 8), each channel the sum of
// (((d a) >> 8) (255 - s)) >> 8 and c s / 256, divided by A / 255. A source of alpha 0 leaves
// the pixel as it is.
void Over(std::uint8_t* pixel, std::uint32_t rgb, int s);

// The outline mask of a cell: the 3 x 3 maximum of the glyph's coverage placed at (left + body,
// top + body), plus rows r and r + 2 of every bar row r. mask is resized to width x height.
void BuildOutlineMask(const SGlyph& glyph, int body, const std::vector<SGlyphBar>& bars, int width, int height,
                      std::vector<std::uint8_t>& mask);

// Composes the glyph into cell (width x height x 4 bytes, transparent on entry).
void ComposeGlyph(const SGlyph& glyph, const SCellStyle& style, int width, int height, std::uint8_t* cell,
                  std::vector<std::uint8_t>& mask);

}  // namespace kavelin
