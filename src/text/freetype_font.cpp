/*
 * Loads a scalable face for a name, first from the shared face list and otherwise from a file
 * opened through the file factory. It then turns FreeType glyphs into SGlyph cells. setFont must
 * succeed before renderGlyph gives anything. It stores the face, its size object and the pixel
 * metrics that renderGlyph and the underline and strikeout bars use afterwards.
 */
#include "text/freetype_font.h"

#include <algorithm>

#include "text/font_faces.h"

namespace kavelin {

CFreeTypeFont::CFreeTypeFont(std::shared_ptr<IFileFactory> files, int encoding)
    : CFont(encoding), files_(std::move(files)) {}

CFreeTypeFont::~CFreeTypeFont() = default;

bool CFreeTypeFont::setFont(const std::string& name, int /*charset*/, int size, bool bold, bool italic) {
  // Sizes outside 0..255 are clamped so the size fits the 8 bits it gets in size_ and in the glyph
  // key's size field.
  size = std::clamp(size, 0, 255);
  // The same face, size and style are already loaded, so there is nothing to do.
  if (face_ && name == name_ && size == size_ && bold == bold_ && italic == italic_) return false;
  FontFacePtr face = CFontFaces::find(name);
  if (!face) {
    if (!files_) return true;
    CFilePtr file = files_->NewFile();
    std::string bytes;
    if (!file || file->Open(name) || file->ReadAll(bytes)) return true;
    face = CFontFaces::openMemory(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    if (!face) return true;
  }
  // FreeType sizes are 26.6 fixed point, hence the x 64; a 16-pixel request passes 1024.
  FT_Size ft_size = face->size(static_cast<long>(size) * 64);
  if (!ft_size) return true;
  // The old face's use ends here; the shared face goes when no source holds it.
  face_ = std::move(face);
  ftSize_ = ft_size;
  name_ = name;
  size_ = static_cast<std::uint8_t>(size);
  bold_ = bold;
  italic_ = italic;

  const FT_Face ft = face_->face();
  const long units = ft->units_per_EM;
  const long ascender = ft->ascender;
  const long ppem = ft_size->metrics.y_ppem;
  const long thickness_units = ft->underline_thickness;
  ascent_ = static_cast<int>(ScaleTruncate(ascender, ppem, units));
  // At least one pixel, so a thin underline still shows.
  underlineThickness_ = std::max(1, static_cast<int>(ScaleTruncate(thickness_units, ppem, units)));
  underlineOffset_ =
      static_cast<int>(ScaleTruncate(ppem, ascender - thickness_units / 2 - ft->underline_position, units));
  // Keeps the underline inside a cell of size rows: with size 16 and thickness 1, an offset of 16
  // or more becomes 15.
  if (underlineOffset_ >= size) underlineOffset_ = size - underlineThickness_;
  strikeoutThickness_ = underlineThickness_;
  // Strikeout sits at seven tenths of the ascent; an ascent of 14 gives row 9.
  strikeoutOffset_ = ascent_ * 7 / 10;
  return false;
}

bool CFreeTypeFont::renderGlyph(std::uint32_t code, SGlyph& glyph) {
  if (!face_) return true;
  std::uint32_t character = code;
  // Shift_JIS codes above ASCII are mapped to Unicode for the face's character map; other
  // encodings pass the code through unchanged.
  if (encoding_ == kEncodingShiftJis && code > 127) character = ShiftJisCodeToUnicode(code);
  const FT_UInt index = FT_Get_Char_Index(face_->face(), character);
  FT_GlyphSlot slot = LoadGlyph(*face_, ftSize_, index, bold_, nullptr);
  if (!slot) return true;
  const FT_Bitmap& bitmap = slot->bitmap;
  glyph = SGlyph{};
  glyph.advance = static_cast<int>(slot->advance.x / 64);
  // Negative bearings are clamped to 0, so the bitmap never starts left of or above the cell.
  glyph.left = std::max(0, slot->bitmap_left);
  glyph.top = std::max(0, ascent_ - slot->bitmap_top);
  glyph.width = static_cast<int>(bitmap.width);
  glyph.rows = static_cast<int>(bitmap.rows);
  if (glyph.width > 0 && glyph.rows > 0) {
    // The buffer belongs to the FreeType glyph slot and stays valid only until the next glyph is
    // loaded into it.
    glyph.bitmap = bitmap.buffer;
    glyph.pitch = bitmap.pitch;
    glyph.bytesPerPixel = 1;
  } else {
    // A blank glyph, such as a space, keeps only its advance.
    glyph.width = glyph.rows = 0;
  }
  glyph.cellHeight = size_;
  // Grows the advance and the cell height to hold the whole bitmap: left 2 and width 12 with an
  // advance of 11 give an advance of 14.
  glyph.advance = std::max(glyph.advance, glyph.left + glyph.width);
  glyph.cellHeight = std::max(glyph.cellHeight, glyph.top + glyph.rows);
  return false;
}

}  // namespace kavelin
