// The process-wide glyph cache: every finished glyph by face, colours, style, size and code;
// the atlases per size class; and the font cache folder that stores all of it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "text/font_renderer.h"

namespace kavelin {

// The lookup form of a key; the hash covers the face bytes and the four integers.
struct SGlyphKeyView {
  std::string_view face;
  std::uint32_t text = 0, shadow = 0, outline = 0;  // 0xRRGGBB
  std::uint32_t glyph = 0;                          // style << 24 | size << 16 | code
  std::uint64_t hash = 0;
};

struct SGlyphKey {
  std::string face;
  std::uint32_t text = 0, shadow = 0, outline = 0;
  std::uint32_t glyph = 0;
  std::uint64_t hash = 0;

  SGlyphKeyView view() const { return {face, text, shadow, outline, glyph, hash}; }
};

// FNV-1a, 64 bits: the face part once per font change, then the integers per glyph.
inline constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
std::uint64_t HashFace(std::string_view face);
std::uint64_t HashGlyph(std::uint64_t face_hash, std::uint32_t text, std::uint32_t shadow, std::uint32_t outline,
                        std::uint32_t glyph);

class CGlyphCache {
 public:
  using CClippedSurface = CFontRenderer::CClippedSurface;

  // The cache every renderer shares unless given its own.
  static const std::shared_ptr<CGlyphCache>& Shared();

  const CClippedSurface* find(const SGlyphKeyView& key) const;
  void insert(const SGlyphKeyView& key, const CClippedSurface& glyph);
  // Whether any glyph of the face is cached.
  bool hasFace(std::string_view face) const { return faces_.find(face) != faces_.end(); }
  std::size_t size() const { return glyphs_.size(); }

  // The atlas of a size class (size >> 3), created with its first page on first use; null when
  // that page cannot be created.
  CFontRenderer::CAtlas* atlas(int size, const std::shared_ptr<ISurfaceFactory>& factory);
  // width x height x 4 over every page created or loaded.
  std::size_t pageBytes() const { return pageBytes_; }

  // Writes the folder: pages as prefix + "N.png" numbered by first use in key order, then
  // prefix + "index.dat". prefix is a path in the engine's path encoding. true = failure.
  bool save(const std::string& prefix) const;
  // Reads pages prefix + "0.png", "1.png", … until one is missing, then the entries of
  // prefix + "index.dat" (a bad entry ends the reading; entries whose page is missing or whose
  // rectangle leaves it are skipped). true = failure: no index, or a damaged one.
  bool load(const std::string& prefix, IFileFactory& files, IImageLoader& images, ISurfaceFactory& surfaces);

  // The entries of an index.dat image; the parser of load, open to tests and the fuzz target.
  struct SIndexEntry {
    SGlyphKey key;
    std::uint32_t page = 0;
    float left = 0, top = 0, right = 0, bottom = 0;
  };
  // true when the bytes end before count entries or an entry is malformed; out holds the good
  // entries before that point.
  static bool ParseIndex(std::string_view bytes, std::vector<SIndexEntry>& out);

 private:
  struct SHash {
    using is_transparent = void;
    std::size_t operator()(const SGlyphKey& key) const { return static_cast<std::size_t>(key.hash); }
    std::size_t operator()(const SGlyphKeyView& key) const { return static_cast<std::size_t>(key.hash); }
  };
  struct SEqual {
    using is_transparent = void;
    static bool Same(const SGlyphKeyView& a, const SGlyphKeyView& b) {
      return a.hash == b.hash && a.glyph == b.glyph && a.text == b.text && a.shadow == b.shadow &&
             a.outline == b.outline && a.face == b.face;
    }
    bool operator()(const SGlyphKey& a, const SGlyphKey& b) const { return Same(a.view(), b.view()); }
    bool operator()(const SGlyphKey& a, const SGlyphKeyView& b) const { return Same(a.view(), b); }
    bool operator()(const SGlyphKeyView& a, const SGlyphKey& b) const { return Same(a, b.view()); }
  };

  std::unordered_map<SGlyphKey, CClippedSurface, SHash, SEqual> glyphs_;
  std::set<std::string, std::less<>> faces_;
  std::map<int, std::unique_ptr<CFontRenderer::CAtlas>> atlases_;
  std::size_t pageBytes_ = 0;
};

}  // namespace kavelin
