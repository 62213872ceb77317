// Pre-rendered fonts: ".rft" files holding one small image per character code, found by a table
// of code ranges that depends on the file's version.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "files/file.h"
#include "graphics/image_loader.h"
#include "graphics/surface.h"
#include "text/font.h"

namespace kavelin {

// The layout of one .rft file, read from its first bytes.
struct SRenderedFontLayout {
  int version = -1;   // 0 to 3; -1 when the file is no .rft file
  bool utf8 = false;  // version 3 with "CHARSET=UTF-8" in its header
  std::int64_t fileSize = 0;
};

// One glyph entry of an .rft file as a file of its own, for the image decoders. Reads never leave
// the entry, and an entry that is empty or passes the end of the file does not open.
class CRenderedFontFile final : public CFile {
 public:
  // rft: the opened .rft file, shared (each read seeks it).
  CRenderedFontFile(CFilePtr rft, const SRenderedFontLayout& layout) : rft_(std::move(rft)), layout_(layout) {}

  // Reads the version and, for version 3, the header's character set. A version 3 header is read
  // once per file name. true = failure (not an .rft file).
  static bool ReadLayout(const CFilePtr& rft, SRenderedFontLayout& out);
  // The index slot of a code: the number of entries before it; -1 when no range holds it.
  static std::int64_t EntryIndex(const SRenderedFontLayout& layout, std::uint32_t code);

  // Opens the entry of a code. true = failure (no such entry).
  bool OpenEntry(std::uint32_t code);
  bool Open(const std::string&) override { return true; }  // entries open through OpenEntry
  std::size_t Read(void* buffer, std::size_t count) override;
  int Seek(std::int64_t offset, int origin) override;
  std::int64_t Tell() override { return open_ ? position_ : -1; }
  std::int64_t GetSize() override { return open_ ? size_ : -1; }
  int Close() override;
  std::shared_ptr<CFile> Clone(bool copy_state) const override;

 private:
  // Opens the entry at an index slot of the given .rft file.
  bool openAt(CFile& rft, std::int64_t index);

  CFilePtr rft_;
  SRenderedFontLayout layout_;
  bool open_ = false;
  std::int64_t offset_ = 0;  // of the entry in the .rft file
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
};

class CRenderedFont final : public CFont {
 public:
  CRenderedFont(std::shared_ptr<IImageLoader> images, std::shared_ptr<IFileFactory> files,
                int encoding = GetPathEncoding());

  // Opens face + "_" + size + ".rft"; fails when it has neither a header nor a glyph for "A".
  bool setFont(const std::string& face, int charset, int size, bool bold, bool italic) override;
  bool renderGlyph(std::uint32_t code, SGlyph& glyph) override;
  bool isColor() const { return color_; }

 private:
  std::shared_ptr<IImageLoader> images_;
  std::shared_ptr<IFileFactory> files_;
  std::string fileName_;
  CFilePtr rft_;
  SRenderedFontLayout layout_;
  bool color_ = false;
  CSurface image_;  // the last glyph image; its rows are the glyph bitmap
};

}  // namespace kavelin
