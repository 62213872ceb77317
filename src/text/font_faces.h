// FreeType faces shared by every font source: one face per font file (or installed font), one
// size object per pixel size so that sources using the same face at different sizes never
// resize each other's glyphs, and the counters that show how often files are opened.
// Internal to src/text: it includes the FreeType headers.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kavelin {

// The process-wide FreeType library; null when it cannot be initialised.
FT_Library FreeTypeLibrary();

// Counters for tests and benchmarks: faces created from files or memory, fontconfig matches.
struct SFontCounters {
  std::uint64_t faceOpens = 0;
  std::uint64_t fontMatches = 0;
};
SFontCounters& FontCounters();

// One FreeType face and the bytes it reads from. Shared through CFontFaces; freed with the last
// source that uses it.
class CFontFace {
 public:
  ~CFontFace();
  CFontFace(const CFontFace&) = delete;
  CFontFace& operator=(const CFontFace&) = delete;

  FT_Face face() const { return face_; }
  // The size object for a character height in 26.6 pixels, created on first use; null when
  // FreeType refuses the size.
  FT_Size size(long height26_6);

 private:
  friend class CFontFaces;
  CFontFace() = default;

  std::string key_;
  std::vector<std::uint8_t> bytes_;  // the font file, for faces made from memory
  FT_Face face_ = nullptr;
  std::map<long, FT_Size> sizes_;  // owned by face_
};

using FontFacePtr = std::shared_ptr<CFontFace>;

// The registry of shared faces by key (a game font file name, or an installed file path and
// face index). A face lives while a source holds it, and the last few faces used stay open after
// that: message layers switching between two fonts would otherwise read a font file on every
// change.
class CFontFaces {
 public:
  static constexpr std::size_t kKeptFaces = 4;

  // The face already open under key, or null.
  static FontFacePtr find(const std::string& key);
  // Opens a face from a whole font file in memory. Null unless FreeType reads it as a scalable font.
  static FontFacePtr openMemory(const std::string& key, std::vector<std::uint8_t> bytes);
  // Opens face index of an installed font file. Null unless it is a scalable font.
  static FontFacePtr openFile(const std::string& key, const std::string& path, int index);
  // Lets go of the faces kept open after use (tests, shutdown).
  static void dropKept();

 private:
  static void keep(const FontFacePtr& face);
  static FontFacePtr adopt(const std::string& key, FontFacePtr face);
};

// Loads a glyph with hinting and embedded bitmaps off, at size, then renders it to 8-bit coverage.
// embolden thickens it (FreeType's slot emboldening); slant, when given, shears the outline first.
// Returns the slot, or null when the glyph cannot be loaded or rendered as grey levels.
FT_GlyphSlot LoadGlyph(CFontFace& face, FT_Size size, std::uint32_t glyph_index, bool embolden, const FT_Matrix* slant);

// The Unicode character of a Shift_JIS code (one byte below 256, else lead byte x 256 + trail);
// 0 when it has none.
std::uint32_t ShiftJisCodeToUnicode(std::uint32_t code);

// a * b / c in 64 bits, truncated toward zero; 0 when c is 0.
inline long ScaleTruncate(long a, long b, long c) {
  return c == 0 ? 0 : static_cast<long>(static_cast<long long>(a) * b / c);
}

}  // namespace kavelin
