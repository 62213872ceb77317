// Glyphs of installed fonts: fontconfig finds the font file of a family, FreeType renders it.
#pragma once

#include <memory>
#include <string>

#include "text/font.h"

struct FT_SizeRec_;

namespace kavelin {

class CFontFace;

class CSystemFont final : public CFont {
 public:
  explicit CSystemFont(int encoding = GetPathEncoding());
  ~CSystemFont() override;

  // face: an installed family name (in the source's encoding) or a Japanese default name. size is
  // the cell height (ascent + descent of the font's Windows metrics); the Japanese default names
  // use an em of exactly size, so a full-width character advances by size. A failure releases
  // the previous font.
  bool setFont(const std::string& face, int charset, int size, bool bold, bool italic) override;
  bool renderGlyph(std::uint32_t code, SGlyph& glyph) override;

 private:
  void release();

  std::shared_ptr<CFontFace> face_;  // one use of the shared face
  FT_SizeRec_* ftSize_ = nullptr;    // owned by face_
  bool embolden_ = false;
  bool slanted_ = false;
  long matrix_[4] = {0x10000, 0, 0, 0x10000};  // 16.16 shear for synthetic italics
  int ascent_ = 0;
  int averageWidth_ = 0;
};

}  // namespace kavelin
