/*
 * Renders glyphs of installed fonts at a given cell height. setFont converts the requested name to
 * UTF-8, checks it against InstalledFamilies and maps Japanese default names to their IPA targets.
 * It then asks fontconfig for a file and face index, opens that face through the shared face
 * cache, and derives the em size and line metrics from the font's OS/2 and PostScript tables.
 * renderGlyph maps the code to Unicode, loads the glyph with the synthetic bold and slant chosen
 * in setFont, and places its bitmap in the cell.
 */
#include "text/system_font.h"

#include <ft2build.h>
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

#include "text/font_faces.h"
#include "text/installed_fonts.h"

namespace kavelin {

namespace {

// Font units to pixels at em pixels per em, rounded as the platform's metrics are.
int Scale(long value, long em, long units) {
  // Guards against zero units per em. For example, Scale(1802, 16, 2048) is round(14.08), which is
  // 14.
  if (units == 0) return 0;
  return static_cast<int>(
      std::lround(static_cast<double>(value) * static_cast<double>(em) / static_cast<double>(units)));
}

}  // namespace

CSystemFont::CSystemFont(int encoding) : CFont(encoding) {}

CSystemFont::~CSystemFont() = default;

void CSystemFont::release() {
  // Drops this font's share of the face. ftSize_ belongs to that face, so the two are cleared
  // together.
  face_.reset();
  ftSize_ = nullptr;
  size_ = 0;
  strikeoutThickness_ = strikeoutOffset_ = underlineThickness_ = underlineOffset_ = 0;
  ascent_ = averageWidth_ = 0;
}

bool CSystemFont::setFont(const std::string& name, int /*charset*/, int size, bool bold, bool italic) {
  // Released first, so every failing return below leaves no font set.
  release();
  size = std::clamp(size, 0, 255);
  std::string family = name;
  // Shift_JIS names are converted first because the installed names are UTF-8. A failed conversion
  // fails the font.
  if (encoding_ == kEncodingShiftJis && ConvertEncoding("CP932", "UTF-8", name, family)) return true;
  // A family that is not installed fails here, before fontconfig could substitute another one.
  if (!InstalledFamilies().count(family)) return true;
  const char* target = DefaultFontTarget(family);
  SFontMatch match;
  // A default name is matched through its IPA target.
  if (MatchInstalledFont(target ? target : family, bold, italic, match)) return true;
  // The face key is built from index and path, so every request for the same file and index shares
  // one opened face.
  const std::string key = "\x01installed:" + std::to_string(match.index) + ":" + match.file;
  FontFacePtr face = CFontFaces::find(key);
  if (!face) face = CFontFaces::openFile(key, match.file, match.index);
  if (!face) return true;
  const FT_Face ft = face->face();
  const long units = ft->units_per_EM;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST));
  const bool has_os2 = os2 && os2->version != 0xFFFF;
  // Without a usable OS/2 table, FreeType's ascender and descender stand in for the Windows
  // metrics.
  const long win_ascent = has_os2 ? os2->usWinAscent : ft->ascender;
  const long win_descent = has_os2 ? os2->usWinDescent : -ft->descender;
  // size is the cell height, as the platform's font height is; the default names keep the em of
  // the fonts they replace, which games were laid out with.
  long em = size;
  // Scales the em so that ascent plus descent fills size, rounded to nearest. For example, size 16
  // with 2048 units and ascent plus descent 2340 gives (32768 + 1170) / 2340 = 14.
  if (!target && win_ascent + win_descent > 0) {
    em = (static_cast<long>(size) * units + (win_ascent + win_descent) / 2) / (win_ascent + win_descent);
  }
  // FreeType sizes are 26.6 fixed point, hence the factor of 64.
  FT_Size ft_size = face->size(em * 64);
  if (!ft_size) return true;
  face_ = std::move(face);
  ftSize_ = ft_size;
  size_ = static_cast<std::uint8_t>(size);
  // Bold and slant are synthesised only when requested and when fontconfig marked the match for
  // them.
  embolden_ = bold && match.embolden;
  slanted_ = italic && match.slanted;
  // FreeType matrices are 16.16 fixed point.
  matrix_[0] = std::lround(match.xx * 65536), matrix_[1] = std::lround(match.xy * 65536);
  matrix_[2] = std::lround(match.yx * 65536), matrix_[3] = std::lround(match.yy * 65536);

  ascent_ = Scale(win_ascent, em, units);
  const long underline_position = post ? post->underlinePosition : ft->underline_position;
  const long underline_thickness = post ? post->underlineThickness : ft->underline_thickness;
  underlineThickness_ = Scale(underline_thickness, em, units);
  // Offsets are measured down from the cell top: ascent minus the height above the baseline. A
  // negative underline position therefore lands below the ascent.
  underlineOffset_ = ascent_ - Scale(underline_position, em, units);
  // The cell ends at size: a bar below it would never show (font files get the same rule).
  if (underlineOffset_ >= size) underlineOffset_ = size - underlineThickness_;
  if (has_os2) {
    strikeoutThickness_ = Scale(os2->yStrikeoutSize, em, units);
    strikeoutOffset_ = ascent_ - Scale(os2->yStrikeoutPosition, em, units);
    averageWidth_ = Scale(os2->xAvgCharWidth, em, units);
  } else {
    strikeoutThickness_ = underlineThickness_;
    // Without OS/2 data, the strikeout sits at 70% of the ascent and the average width is half the
    // widest advance.
    strikeoutOffset_ = ascent_ * 7 / 10;
    averageWidth_ = Scale(ft->max_advance_width, em, units) / 2;
  }
  return false;
}

bool CSystemFont::renderGlyph(std::uint32_t code, SGlyph& glyph) {
  if (!face_ || (encoding_ != kEncodingShiftJis && encoding_ != kEncodingUtf8)) return true;
  std::uint32_t character = code;
  // Codes up to 127 are the same in Shift_JIS and Unicode.
  if (encoding_ == kEncodingShiftJis && code > 127) character = ShiftJisCodeToUnicode(code);
  glyph = SGlyph{};
  // Code 0 and characters the face lacks get index 0, and so no slot.
  const FT_UInt index = character ? FT_Get_Char_Index(face_->face(), character) : 0;
  FT_Matrix slant{matrix_[0], matrix_[1], matrix_[2], matrix_[3]};
  FT_GlyphSlot slot = index ? LoadGlyph(*face_, ftSize_, index, embolden_, slanted_ ? &slant : nullptr) : nullptr;
  if (!slot || slot->bitmap.width == 0 || slot->bitmap.rows == 0) {
    // No glyph or an empty one: only the two spaces have a width then.
    if (code == 0x20) {
      glyph.advance = averageWidth_;
    } else if (isFullWidthSpace(code)) {
      // A full-width space is twice the average width.
      glyph.advance = 2 * averageWidth_;
    } else {
      return true;
    }
    glyph.cellHeight = size_;
    // Fails when the derived width or height is not positive, for example when the average width
    // scales to 0.
    return glyph.advance <= 0 || glyph.cellHeight <= 0;
  }
  const FT_Bitmap& bitmap = slot->bitmap;
  glyph.bitmap = bitmap.buffer;
  glyph.pitch = bitmap.pitch;
  glyph.bytesPerPixel = 1;
  glyph.width = static_cast<int>(bitmap.width);
  glyph.rows = static_cast<int>(bitmap.rows);
  // The advance is in 26.6 fixed point; adding 32 before the shift rounds half up to whole pixels.
  glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  // A bitmap starting left of the pen or above the cell top is drawn from the cell's edge.
  glyph.left = std::max(0, slot->bitmap_left);
  glyph.top = std::max(0, ascent_ - slot->bitmap_top);
  glyph.cellHeight = size_;
  // The cell grows to hold the whole bitmap. For example, left 1 and width 15 make an advance of
  // at least 16.
  glyph.advance = std::max(glyph.advance, glyph.left + glyph.width);
  glyph.cellHeight = std::max(glyph.cellHeight, glyph.top + glyph.rows);
  return glyph.advance <= 0 || glyph.cellHeight <= 0;
}

}  // namespace kavelin
