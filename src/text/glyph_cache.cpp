/*
 * Keeps every finished glyph under a key made of the face, three colours and a glyph word, hashed
 * with 64-bit FNV-1a. It writes or reads that whole set as a folder of PNG pages plus an index.
 * Lookups go through string views, so a hit allocates nothing; insert copies the face into an
 * owned key and records the face for hasFace. Atlases are made on demand, one per size class, and
 * all add their page sizes to one shared counter. load also adds the pages it reads to that
 * counter.
 */
#include "text/glyph_cache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <vector>

#include "core/encoding.h"
#include "files/file_system.h"
#include "graphics/png_image.h"

namespace kavelin {

namespace {

constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// Feeds the four bytes low first, so the hash comes out the same on any byte order.
void HashU32(std::uint64_t& hash, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    hash ^= (value >> (8 * i)) & 0xFF;
    hash *= kFnvPrime;
  }
}

// Bytes of one entry beyond its face name.
constexpr std::size_t kEntryFixedBytes = 4 + 3 * 4 + 4 + 4 + 4 * 4;

// Little-endian, matching SReader::u32.
void PutU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// Stores the float's bit pattern, so load gets back exactly the same value.
void PutF32(std::string& out, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  PutU32(out, bits);
}

// A little-endian reader that refuses to pass the end.
struct SReader {
  std::string_view bytes;
  std::size_t at = 0;

  std::size_t left() const { return bytes.size() - at; }
  bool u32(std::uint32_t& out) {
    // Fails without moving at, so a short read leaves the reader where it was.
    if (left() < 4) return true;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
    out = p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
          static_cast<std::uint32_t>(p[3]) << 24;
    at += 4;
    return false;
  }
  bool f32(float& out) {
    std::uint32_t bits;
    if (u32(bits)) return true;
    std::memcpy(&out, &bits, 4);
    return false;
  }
};

bool WriteFile(const std::string& path, const void* data, std::size_t size) {
  std::FILE* file = nullptr;
  if (CreateFileWithFolders(path, GetPathEncoding(), &file) || !file) return true;
  bool failed = std::fwrite(data, 1, size, file) != size;
  // fclose is checked too, because buffered bytes may fail to reach the file only at close; the
  // file is closed even when fwrite fell short.
  failed = std::fclose(file) != 0 || failed;
  return failed;
}

}  // namespace

std::uint64_t HashFace(std::string_view face) {
  std::uint64_t hash = kFnvOffset;
  for (const char c : face) {
    // Bytes are read as unsigned, so faces with high bytes hash the same whether char is signed or
    // not.
    hash ^= static_cast<unsigned char>(c);
    hash *= kFnvPrime;
  }
  return hash;
}

std::uint64_t HashGlyph(std::uint64_t face_hash, std::uint32_t text, std::uint32_t shadow, std::uint32_t outline,
                        std::uint32_t glyph) {
  // Continuing from the face hash gives the same value as hashing the face and the integers in one
  // pass. That lets the face part be computed once per font change.
  std::uint64_t hash = face_hash;
  HashU32(hash, text);
  HashU32(hash, shadow);
  HashU32(hash, outline);
  HashU32(hash, glyph);
  return hash;
}

const std::shared_ptr<CGlyphCache>& CGlyphCache::Shared() {
  // Built on the first call (C++11 makes that initialisation thread-safe) and kept until the
  // program ends.
  static const std::shared_ptr<CGlyphCache> cache = std::make_shared<CGlyphCache>();
  return cache;
}

const CGlyphCache::CClippedSurface* CGlyphCache::find(const SGlyphKeyView& key) const {
  const auto it = glyphs_.find(key);
  // unordered_map keeps elements in place through rehashing, so the pointer survives later
  // inserts; an insert_or_assign on the same key changes what it points to.
  return it == glyphs_.end() ? nullptr : &it->second;
}

void CGlyphCache::insert(const SGlyphKeyView& key, const CClippedSurface& glyph) {
  SGlyphKey owned{std::string(key.face), key.text, key.shadow, key.outline, key.glyph, key.hash};
  // A second insert under the same key replaces the stored glyph.
  glyphs_.insert_or_assign(std::move(owned), glyph);
  // Checked first, so a face that is already known builds no string.
  if (!hasFace(key.face)) faces_.emplace(key.face);
}

CFontRenderer::CAtlas* CGlyphCache::atlas(int size, const std::shared_ptr<ISurfaceFactory>& factory) {
  // Sizes share an atlas by class, so sizes 16 to 23 all map to class 2. The factory matters only
  // on the first call for a class.
  std::unique_ptr<CFontRenderer::CAtlas>& slot = atlases_[size >> 3];
  if (!slot) slot = std::make_unique<CFontRenderer::CAtlas>(factory, &pageBytes_);
  return slot.get();
}

bool CGlyphCache::save(const std::string& prefix) const {
  std::vector<const decltype(glyphs_)::value_type*> entries;
  entries.reserve(glyphs_.size());
  for (const auto& entry : glyphs_) {
    // Empty glyphs have no page and are not written; the count below covers only the entries that
    // are written.
    if (!entry.second.empty()) entries.push_back(&entry);
  }
  // Key order, so the same cache always gives the same files.
  std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
    return std::tie(a->first.face, a->first.text, a->first.shadow, a->first.outline, a->first.glyph) <
           std::tie(b->first.face, b->first.text, b->first.shadow, b->first.outline, b->first.glyph);
  });
  std::vector<ISurface*> pages;
  std::string index;
  PutU32(index, static_cast<std::uint32_t>(entries.size()));
  for (const auto* entry : entries) {
    ISurface* page = entry->second.page.get();
    auto found = std::find(pages.begin(), pages.end(), page);
    // Pages are numbered by their first use in the sorted entries; the linear search runs over
    // pages, not glyphs.
    if (found == pages.end()) found = pages.insert(pages.end(), page);
    const SGlyphKey& key = entry->first;
    const TRectF& rect = entry->second.rect;
    PutU32(index, static_cast<std::uint32_t>(key.face.size()));
    index += key.face;
    PutU32(index, key.text);
    PutU32(index, key.shadow);
    PutU32(index, key.outline);
    PutU32(index, key.glyph);
    PutU32(index, static_cast<std::uint32_t>(found - pages.begin()));
    PutF32(index, rect.left);
    PutF32(index, rect.top);
    // Right and bottom are stored inclusive; load turns them back into a width and a height.
    PutF32(index, rect.right());
    PutF32(index, rect.bottom());
  }
  CPng png;
  std::vector<std::uint8_t> encoded;
  // Pages are written first and the index last, so a failed page write leaves no index from this
  // call.
  for (std::size_t n = 0; n < pages.size(); ++n) {
    if (png.encode(*pages[n], encoded) ||
        WriteFile(prefix + std::to_string(n) + ".png", encoded.data(), encoded.size())) {
      return true;
    }
  }
  return WriteFile(prefix + "index.dat", index.data(), index.size());
}

bool CGlyphCache::ParseIndex(std::string_view bytes, std::vector<SIndexEntry>& out) {
  out.clear();
  SReader in{bytes};
  std::uint32_t count = 0;
  if (in.u32(count)) return true;
  for (std::uint32_t i = 0; i < count; ++i) {
    SIndexEntry entry;
    std::uint32_t length = 0;
    // length is checked against what is left before the subtraction, so the unsigned value cannot
    // wrap. kEntryFixedBytes - 4 is the 36 bytes that follow the length field.
    if (in.u32(length) || length > in.left() || in.left() - length < kEntryFixedBytes - 4) return true;
    entry.key.face.assign(bytes.substr(in.at, length));
    in.at += length;
    // Cannot fail: the fixed part was checked to be there.
    in.u32(entry.key.text), in.u32(entry.key.shadow), in.u32(entry.key.outline), in.u32(entry.key.glyph);
    in.u32(entry.page);
    in.f32(entry.left), in.f32(entry.top), in.f32(entry.right), in.f32(entry.bottom);
    // The hash is not stored in the file; it is recomputed from the key fields just read.
    entry.key.hash =
        HashGlyph(HashFace(entry.key.face), entry.key.text, entry.key.shadow, entry.key.outline, entry.key.glyph);
    out.push_back(std::move(entry));
  }
  return false;
}

bool CGlyphCache::load(const std::string& prefix, IFileFactory& files, IImageLoader& images,
                       ISurfaceFactory& surfaces) {
  std::vector<SurfacePtr> pages;
  for (std::size_t n = 0;; ++n) {
    CFilePtr file = files.NewFile();
    // The first missing number ends the page list, so pages after a gap are never read.
    if (!file || file->Open(prefix + std::to_string(n) + ".png")) break;
    // A page that exists but does not decode keeps its number; its entries are skipped.
    SurfacePtr page = surfaces.createSurface();
    // A page that cannot be created, does not decode, or decodes as grey becomes a null slot that
    // still keeps its number.
    if (!page || images.load(*page, *file) || page->getFormat() == kSurfaceFormatGrey) page.reset();
    if (page) pageBytes_ += static_cast<std::size_t>(page->getWidth()) * page->getHeight() * 4;
    pages.push_back(std::move(page));
  }
  CFilePtr file = files.NewFile();
  std::string bytes;
  // With no index nothing is inserted, though the pages already read stay counted in pageBytes_.
  if (!file || file->Open(prefix + "index.dat") || file->ReadAll(bytes)) return true;
  std::vector<SIndexEntry> entries;
  // Even a damaged index gives the entries before the bad one. These are inserted, and the failure
  // is reported afterwards.
  const bool damaged = ParseIndex(bytes, entries);
  for (const SIndexEntry& entry : entries) {
    if (entry.page >= pages.size() || !pages[entry.page]) continue;
    const ISurface& page = *pages[entry.page];
    const bool inside = std::isfinite(entry.left) && std::isfinite(entry.top) && std::isfinite(entry.right) &&
                        std::isfinite(entry.bottom) && entry.left >= 0 && entry.top >= 0 && entry.right >= entry.left &&
                        entry.bottom >= entry.top && entry.right < page.getWidth() && entry.bottom < page.getHeight();
    if (!inside) continue;
    // From inclusive bounds to a width: left 10 and right 21 give a width of 12.
    const TRectF rect{entry.left, entry.top, entry.right - entry.left + 1, entry.bottom - entry.top + 1};
    // Replaces any glyph already cached under the same key.
    insert(entry.key.view(), CClippedSurface(pages[entry.page], rect));
  }
  return damaged;
}

}  // namespace kavelin
