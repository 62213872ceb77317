// Glyphs from font files in the game data, rendered with FreeType.
#pragma once

#include <memory>
#include <string>

#include "files/file.h"
#include "text/font.h"

struct FT_SizeRec_;

namespace kavelin {

class CFontFace;

class CFreeTypeFont final : public CFont {
 public:
  explicit CFreeTypeFont(std::shared_ptr<IFileFactory> files, int encoding = GetPathEncoding());
  ~CFreeTypeFont() override;

  // face: a font file name resolved through the file factory. Fails when the file does not open
  // or is no scalable font; the current face then stays. charset and italic change nothing here.
  bool setFont(const std::string& face, int charset, int size, bool bold, bool italic) override;
  bool renderGlyph(std::uint32_t code, SGlyph& glyph) override;

 private:
  std::shared_ptr<IFileFactory> files_;
  std::shared_ptr<CFontFace> face_;  // one use of the shared face
  FT_SizeRec_* ftSize_ = nullptr;    // owned by face_
  std::string name_;
  bool bold_ = false;
  bool italic_ = false;
  int ascent_ = 0;
};

}  // namespace kavelin
