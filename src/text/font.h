// The font source interface: something that turns a face, a size and a character code into a
// glyph bitmap (a font file through FreeType, a pre-rendered font file, an installed font).
#pragma once

#include <cstdint>
#include <string>

#include "core/encoding.h"

namespace kavelin {

// One glyph as a source hands it out. All values in pixels.
struct SGlyph {
  const std::uint8_t* bitmap = nullptr;  // owned by the source, valid until its next call; null when empty
  int advance = 0;                       // to the next glyph; never less than left + width
  int cellHeight = 0;                    // the size, or more when the bitmap reaches below it
  int left = 0;                          // bitmap position inside the cell, both at least 0
  int top = 0;
  int width = 0;
  int rows = 0;
  int bytesPerPixel = 0;  // 0 empty, 1 coverage, 4 colour (B, G, R, A)
  int pitch = 0;          // bytes from one row to the next
};

// The GDI character set the glyph renderer passes to every source (Shift_JIS).
inline constexpr int kShiftJisCharset = 128;

class CFont {
 public:
  explicit CFont(int encoding = GetPathEncoding()) : encoding_(encoding) {}
  virtual ~CFont() = default;
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  // Selects a face and size. true = failure.
  virtual bool setFont(const std::string& face, int charset, int size, bool bold, bool italic) = 0;
  virtual int getEncoding() const { return encoding_; }
  virtual void setEncoding(int encoding) { encoding_ = encoding; }
  // true = failure (no glyph for the code); otherwise fills glyph.
  virtual bool renderGlyph(std::uint32_t code, SGlyph& glyph) = 0;
  virtual int getSize() const { return size_; }
  // Bar metrics; offsets are measured down from the top of the glyph cell.
  virtual int getStrikeoutThickness() const { return strikeoutThickness_; }
  virtual int getStrikeoutOffset() const { return strikeoutOffset_; }
  virtual int getUnderlineThickness() const { return underlineThickness_; }
  virtual int getUnderlineOffset() const { return underlineOffset_; }

 protected:
  // The full-width space of the source's encoding.
  bool isFullWidthSpace(std::uint32_t code) const {
    return code == 0x3000 || (encoding_ == kEncodingShiftJis && code == 0x8140);
  }

  int encoding_;
  std::uint8_t size_ = 0;
  int strikeoutThickness_ = 0;
  int strikeoutOffset_ = 0;
  int underlineThickness_ = 0;
  int underlineOffset_ = 0;
};

}  // namespace kavelin
