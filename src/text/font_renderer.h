// The glyph renderer of a message layer: asks its font sources for a glyph, adds shadow,
// outline and bars, and writes the finished glyph into a shared atlas page. Every finished glyph
// stays in the glyph cache (glyph_cache.h) for the rest of the run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/rect.h"
#include "files/file.h"
#include "graphics/image_loader.h"
#include "graphics/surface.h"
#include "text/font.h"

namespace kavelin {

class CGlyphCache;

class CFontRenderer {
 public:
  // Style bits, as they appear in the glyph key.
  static constexpr unsigned kBold = 0x01;
  static constexpr unsigned kItalic = 0x02;
  static constexpr unsigned kUnderline = 0x04;
  static constexpr unsigned kStrikeout = 0x08;
  static constexpr unsigned kShadow = 0x10;
  static constexpr unsigned kOutline = 0x20;

  // A glyph as shown: a page and the glyph's pixels in it. Empty: no page, a zero rectangle.
  class CClippedSurface {
   public:
    CClippedSurface() = default;
    CClippedSurface(SurfacePtr page, TRectF rect) : page(std::move(page)), rect(rect) {}
    virtual ~CClippedSurface() = default;
    CClippedSurface(const CClippedSurface&) = default;
    CClippedSurface& operator=(const CClippedSurface&) = default;

    bool empty() const { return !page; }

    SurfacePtr page;
    TRectF rect;  // left, top, width, height; right() and bottom() inclusive
  };

  // A shelf packer over pages of one size, with a 1-pixel gap between cells.
  class CAtlas {
   public:
    static constexpr int kPageSide = 512;

    // page_bytes: the counter every page created adds width x height x 4 to.
    CAtlas(std::shared_ptr<ISurfaceFactory> factory, std::size_t* page_bytes, int width = kPageSide,
           int height = kPageSide);
    virtual ~CAtlas() = default;

    // A free w x h rectangle (both above 0). A cell larger than a page gets a page of its own of
    // exactly its size, leaving the current page and shelf as they are. true = failure: no page
    // could be created.
    bool allocate(int w, int h, CClippedSurface& out);
    const SurfacePtr& currentPage() const { return page_; }

   private:
    SurfacePtr newPage(int width, int height);

    std::shared_ptr<ISurfaceFactory> factory_;
    std::size_t* pageBytes_;
    int width_, height_;
    SurfacePtr page_;
    int x_ = 0;
    int shelfTop_ = 0;
    int shelfHeight_ = 0;
  };

  // sources: tried in order by setFont. cache: null = the process-wide glyph cache.
  CFontRenderer(std::vector<std::shared_ptr<CFont>> sources, std::shared_ptr<ISurfaceFactory> surfaces,
                int encoding = GetPathEncoding(), std::shared_ptr<CGlyphCache> cache = nullptr);
  virtual ~CFontRenderer();
  CFontRenderer(const CFontRenderer&) = delete;
  CFontRenderer& operator=(const CFontRenderer&) = delete;

  // Selects face and size on the first source that accepts them. On failure no source is current;
  // it still succeeds when the glyph cache holds glyphs of that face (a restored font cache), which
  // are then shown without a source. true = failure.
  bool setFont(const std::string& face, int size, bool bold, bool italic, bool underline, bool strikeout);
  // The shadow and outline bits, which the text layer sets before rendering.
  void setShadow(bool on) { style_ = on ? style_ | kShadow : style_ & ~kShadow; }
  void setOutline(bool on) { style_ = on ? style_ | kOutline : style_ & ~kOutline; }
  unsigned getStyle() const { return style_; }
  const std::string& getFaceName() const { return face_; }
  int getSize() const { return size_; }
  int getEncoding() const { return encoding_; }
  // The encoding of character codes, for the renderer and every source.
  void setEncoding(int encoding);
  // The source chosen by the last setFont, or null.
  CFont* getCurrentSource() const { return current_; }

  // The 16-bit code of the character starting at p (never reading at or past end).
  std::uint16_t charCode(const char* p, const char* end) const { return CharCode(encoding_, p, end); }
  // Shift_JIS and EUC-JP: a lead byte and its trail give lead x 256 + trail; UTF-8: the first
  // UTF-16 unit of the character. A broken or cut character gives its first byte.
  static std::uint16_t CharCode(int encoding, const char* p, const char* end);

  // The finished glyph for a code in text, shadow and outline colours (0xRRGGBB). Empty for code 0,
  // without a usable source, or when the source has no such glyph.
  CClippedSurface renderChar(std::uint32_t code, std::uint32_t text, std::uint32_t shadow, std::uint32_t outline);

  // The font cache folder: prefix + "index.dat" and one PNG per page. save writes below the game
  // folder ("GameDataPath"); load reads through the file factory. true = failure.
  bool saveFontCache(const std::string& prefix) const;
  bool loadFontCache(const std::string& prefix, IFileFactory& files, IImageLoader& images);

 private:
  std::vector<std::shared_ptr<CFont>> sources_;
  std::shared_ptr<ISurfaceFactory> surfaces_;
  std::shared_ptr<CGlyphCache> cache_;
  CFont* current_ = nullptr;  // one of sources_
  int encoding_;
  std::string face_;
  std::uint64_t faceHash_;  // the face's part of the glyph key hash
  int size_ = 0;
  unsigned style_ = 0;
  std::vector<std::uint8_t> cell_;  // scratch: the cell being composed
  std::vector<std::uint8_t> mask_;  // scratch: the outline mask
};

// The three sources in the order a message layer asks them: font files in the game data,
// pre-rendered fonts, installed fonts.
std::vector<std::shared_ptr<CFont>> CreateFontSources(std::shared_ptr<IFileFactory> files,
                                                      std::shared_ptr<IImageLoader> images,
                                                      int encoding = GetPathEncoding());

}  // namespace kavelin
