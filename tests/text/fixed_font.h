// A font source of fixed metrics for layout tests: a character below 0x100 advances half the
// size, anything else the whole size; cells are size high; each glyph is a solid box one pixel
// inside its cell, so pictures show where every glyph went.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "text/font.h"

namespace kavelin::test {

class CFixedFont final : public CFont {
 public:
  std::set<std::string> failingFaces;
  int setFontCalls = 0;

  explicit CFixedFont(int encoding = kEncodingUtf8) : CFont(encoding) {}
  bool setFont(const std::string& face, int, int size, bool, bool) override {
    ++setFontCalls;
    if (failingFaces.count(face)) return true;
    size_ = static_cast<std::uint8_t>(size);
    return false;
  }
  static int Advance(std::uint32_t code, int size) { return code < 0x100 ? size / 2 : size; }
  bool renderGlyph(std::uint32_t code, SGlyph& glyph) override {
    glyph = SGlyph{};
    glyph.advance = Advance(code, size_);
    glyph.cellHeight = size_;
    if (code == 0x20 || isFullWidthSpace(code) || glyph.advance < 3 || size_ < 3) return false;
    glyph.left = 1, glyph.top = 1, glyph.width = glyph.advance - 2, glyph.rows = size_ - 2;
    pixels_.assign(static_cast<std::size_t>(glyph.width) * glyph.rows, 255);
    glyph.bitmap = pixels_.data();
    glyph.bytesPerPixel = 1;
    glyph.pitch = glyph.width;
    return false;
  }

 private:
  std::vector<std::uint8_t> pixels_;
};

}  // namespace kavelin::test
