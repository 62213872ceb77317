// A stand-in font source for the renderer tests: every code gives the same box glyph of chosen
// metrics (coverage from a pattern, or a colour variant), and chosen faces fail.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "text/font.h"

namespace kavelin::test {

class CBoxFont final : public CFont {
 public:
  int advance = 24, cellHeight = 24, left = 2, top = 3, width = 20, rows = 18;
  bool color = false;
  std::set<std::string> failingFaces;
  std::set<std::uint32_t> emptyCodes = {0x20, 0x3000, 0x8140};  // these have no bitmap
  int calls = 0;

  CBoxFont() : CFont(kEncodingUtf8) {}
  void setBars(int underline_offset, int underline_thickness, int strikeout_offset, int strikeout_thickness) {
    underlineOffset_ = underline_offset, underlineThickness_ = underline_thickness;
    strikeoutOffset_ = strikeout_offset, strikeoutThickness_ = strikeout_thickness;
  }
  bool setFont(const std::string& face, int, int size, bool, bool) override {
    if (failingFaces.count(face)) return true;
    size_ = static_cast<std::uint8_t>(size);
    return false;
  }
  // Coverage of box pixel (x, y): a full frame, a ramp inside.
  static int Coverage(int x, int y, int w, int h) {
    return (x == 0 || y == 0 || x == w - 1 || y == h - 1) ? 255 : (x * 7 + y * 13) % 256;
  }
  bool renderGlyph(std::uint32_t code, SGlyph& glyph) override {
    ++calls;
    glyph = SGlyph{};
    glyph.advance = advance;
    glyph.cellHeight = cellHeight;
    if (emptyCodes.count(code)) return false;
    glyph.left = left, glyph.top = top, glyph.width = width, glyph.rows = rows;
    const int bpp = color ? 4 : 1;
    pixels_.assign(static_cast<std::size_t>(width) * rows * bpp, 0);
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < width; ++x) {
        std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width + x) * bpp];
        if (color) {
          p[0] = static_cast<std::uint8_t>(x * 10), p[1] = static_cast<std::uint8_t>(y * 10), p[2] = 200;
          p[3] = static_cast<std::uint8_t>(Coverage(x, y, width, rows));
        } else {
          p[0] = static_cast<std::uint8_t>(Coverage(x, y, width, rows));
        }
      }
    }
    glyph.bitmap = pixels_.data();
    glyph.bytesPerPixel = bpp;
    glyph.pitch = width * bpp;
    return false;
  }

 private:
  std::vector<std::uint8_t> pixels_;
};

}  // namespace kavelin::test
