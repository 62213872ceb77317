/*
 * Shares FreeType faces between font sources. A registry maps each key to a weak pointer, so find
 * returns a face only while something still holds it. A most-recent-first list of strong pointers
 * keeps the last kKeptFaces faces open after their sources let go. openFile and openMemory build a
 * face and pass it to adopt, which counts the open, drops faces that are missing or not scalable,
 * and registers the rest. Each face hands out one FT_Size per 26.6 height, and LoadGlyph activates
 * the requested size before every load.
 */
#include "text/font_faces.h"

#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_OUTLINE_H

#include <algorithm>
#include <unordered_map>

#include "core/encoding.h"

namespace kavelin {

// Initialised on the first call; a failed FT_Init_FreeType stays null for the rest of the process,
// and every open then returns null.
FT_Library FreeTypeLibrary() {
  // Kept for the whole process: faces held by process-wide tables may outlive any static object.
  static FT_Library library = [] {
    FT_Library created = nullptr;
    return FT_Init_FreeType(&created) == 0 ? created : nullptr;
  }();
  return library;
}

SFontCounters& FontCounters() {
  static SFontCounters counters;
  return counters;
}

namespace {
std::map<std::string, std::weak_ptr<CFontFace>>& Registry() {
  static std::map<std::string, std::weak_ptr<CFontFace>> registry;
  return registry;
}
// The faces used last, most recent first.
std::vector<FontFacePtr>& Kept() {
  static std::vector<FontFacePtr> kept;
  return kept;
}
}  // namespace

// Moves face to the front. For example, kept [A,B,C,D] and using C gives [C,A,B,D]; a new face E
// then gives [E,C,A,B], and D is freed if nothing else holds it.
void CFontFaces::keep(const FontFacePtr& face) {
  auto& kept = Kept();
  if (!kept.empty() && kept.front() == face) return;
  const auto found = std::find(kept.begin(), kept.end(), face);
  if (found != kept.end()) kept.erase(found);
  kept.insert(kept.begin(), face);
  if (kept.size() > kKeptFaces) kept.pop_back();
}

void CFontFaces::dropKept() { Kept().clear(); }

CFontFace::~CFontFace() {
  if (face_) FT_Done_Face(face_);  // frees the size objects too
  auto& registry = Registry();
  // Only an expired entry is erased, because adopt may already have registered a newer, live face
  // under the same key.
  const auto it = registry.find(key_);
  if (it != registry.end() && it->second.expired()) registry.erase(it);
}

FT_Size CFontFace::size(long height26_6) {
  const auto found = sizes_.find(height26_6);
  if (found != sizes_.end()) return found->second;
  FT_Size created = nullptr;
  if (FT_New_Size(face_, &created) != 0) return nullptr;
  // The new size is activated before FT_Set_Char_Size so the face's other sizes keep their scale;
  // at 72 dpi, 26.6 points equal pixels, so 24 px is 1536.
  if (FT_Activate_Size(created) != 0 || FT_Set_Char_Size(face_, 0, height26_6, 72, 72) != 0) {
    FT_Done_Size(created);
    return nullptr;
  }
  sizes_.emplace(height26_6, created);
  return created;
}

FontFacePtr CFontFaces::find(const std::string& key) {
  const auto it = Registry().find(key);
  FontFacePtr face = it == Registry().end() ? nullptr : it->second.lock();
  if (face) keep(face);
  return face;
}

FontFacePtr CFontFaces::adopt(const std::string& key, FontFacePtr face) {
  ++FontCounters().faceOpens;
  if (!face->face_ || !FT_IS_SCALABLE(face->face_)) return nullptr;
  face->key_ = key;
  Registry()[key] = face;
  keep(face);
  return face;
}

FontFacePtr CFontFaces::openMemory(const std::string& key, std::vector<std::uint8_t> bytes) {
  FT_Library library = FreeTypeLibrary();
  if (!library || bytes.empty()) return nullptr;
  FontFacePtr face(new CFontFace);
  face->bytes_ = std::move(bytes);
  // The bytes move into the face first because FreeType reads from this buffer for as long as the
  // face lives; on error face_ is reset to null, so adopt rejects the face and the destructor
  // frees nothing.
  if (FT_New_Memory_Face(library, face->bytes_.data(), static_cast<FT_Long>(face->bytes_.size()), 0, &face->face_)) {
    face->face_ = nullptr;
  }
  return adopt(key, std::move(face));
}

FontFacePtr CFontFaces::openFile(const std::string& key, const std::string& path, int index) {
  FT_Library library = FreeTypeLibrary();
  if (!library) return nullptr;
  FontFacePtr face(new CFontFace);
  if (FT_New_Face(library, path.c_str(), index, &face->face_)) face->face_ = nullptr;
  return adopt(key, std::move(face));
}

FT_GlyphSlot LoadGlyph(CFontFace& face, FT_Size size, std::uint32_t glyph_index, bool embolden,
                       const FT_Matrix* slant) {
  if (!size || FT_Activate_Size(size) != 0) return nullptr;
  FT_Face ft = face.face();
  FT_Int32 flags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
  // A slant only works on the outline, before it is rendered.
  if (!slant) flags |= FT_LOAD_RENDER;
  if (FT_Load_Glyph(ft, glyph_index, flags) != 0) return nullptr;
  FT_GlyphSlot slot = ft->glyph;
  if (slant) {
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
    FT_Outline_Transform(&slot->outline, slant);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
  }
  if (embolden) FT_GlyphSlot_Embolden(slot);
  const FT_Bitmap& bitmap = slot->bitmap;
  // Only non-empty bitmaps are checked: they must be 8-bit grey, with rows at least width bytes
  // apart, which also rules out a negative pitch.
  if (bitmap.rows > 0 && bitmap.width > 0) {
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch < static_cast<int>(bitmap.width)) return nullptr;
  }
  return slot;
}

std::uint32_t ShiftJisCodeToUnicode(std::uint32_t code) {
  if (code < 0x80) return code;
  if (code > 0xFFFF) return 0;
  // iconv is slow to open; each code is converted once per process.
  static std::unordered_map<std::uint32_t, std::uint32_t> cache;
  const auto found = cache.find(code);
  if (found != cache.end()) return found->second;
  std::string bytes;
  if (code >= 0x100) bytes.push_back(static_cast<char>(code >> 8));
  bytes.push_back(static_cast<char>(code & 0xFF));
  std::string utf16;
  std::uint32_t result = 0;
  // Codes from 0x100 up become lead then trail byte, smaller ones a single byte; only a result of
  // exactly one UTF-16 unit counts, and a 0 result is cached too, so a code that fails is not
  // converted again.
  if (!ConvertEncoding("CP932", "UTF-16LE", bytes, utf16) && utf16.size() == 2) {
    result = static_cast<std::uint8_t>(utf16[0]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(utf16[1])) << 8;
  }
  cache.emplace(code, result);
  return result;
}

}  // namespace kavelin
