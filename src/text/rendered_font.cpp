/*
 * Reads pre-rendered font files. Each file starts with a four-byte tag holding a version digit,
 * followed by a table of eight-byte little-endian slots, each giving the offset and size of one
 * glyph image. ReadLayout settles the version and, for version 3, the character set named in the
 * header entry. EntryIndex turns a code into a slot number through the version's ranges.
 * CRenderedFontFile exposes one entry as a file so an image loader can decode it. CRenderedFont
 * opens a face at a size, reads line metrics from the header and passes each decoded bitmap on as
 * a glyph.
 */
#include "text/rendered_font.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "core/ini.h"

namespace kavelin {

namespace {

struct SCodeRange {
  // Both bounds are inclusive.
  std::uint32_t low, high;
};

// Version 0 has no entry for the full-width space 0x8140; versions 1 and 2 start there.
constexpr SCodeRange kRanges0[] = {{0x21, 0x7E}, {0xA1, 0xDF}, {0x8141, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
constexpr SCodeRange kRanges1[] = {{0x21, 0x7E}, {0xA1, 0xDF}, {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
// Version 3 puts code 0, the header, in slot 0, ahead of the same ranges.
constexpr SCodeRange kRanges3[] = {{0x00, 0x00},     {0x21, 0x7E},     {0xA1, 0xDF},
                                   {0x8140, 0x9FFC}, {0xE040, 0xEAA4}, {0xF040, 0xF9FC}};
// UTF-8 files index by code point: slot 0 is the header, then 0x21 to 0x7E, then everything from
// 0x80 up except 0xD800 to 0xDFFF.
constexpr SCodeRange kRanges3Utf8[] = {{0x00, 0x00}, {0x21, 0x7E}, {0x80, 0xD7FF}, {0xE000, 0xFFFF}};

// A header is only a few lines of text; a forged size must not make us read a whole file.
constexpr std::int64_t kMaxHeaderBytes = 1 << 20;

std::uint32_t ReadU32(const std::uint8_t* p) {
  // Little-endian.
  return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

// Whether each version 3 file uses the UTF-8 ranges, by file name: its header is read once.
std::map<std::string, bool>& Utf8Files() {
  // Keyed by the name the file reports. The first answer for a name is kept for the rest of the
  // process.
  static std::map<std::string, bool> files;
  return files;
}

bool ReadHeaderText(CRenderedFontFile& entry, std::string& text) {
  // The entry must already be open, because its size bounds the read, capped at kMaxHeaderBytes.
  // Returns true when nothing was read.
  text.resize(static_cast<std::size_t>(std::min(entry.GetSize(), kMaxHeaderBytes)));
  // Shrinks the text to the bytes Read actually returned.
  text.resize(entry.Read(text.data(), text.size()));
  return text.empty();
}

}  // namespace

bool CRenderedFontFile::ReadLayout(const CFilePtr& file, SRenderedFontLayout& out) {
  // Reset first, so any failure leaves version at -1.
  out = SRenderedFontLayout{};
  if (!file) return true;
  CFile& rft = *file;
  char tag[4];
  out.fileSize = rft.GetSize();
  // Needs at least the four-byte tag at offset 0.
  if (out.fileSize < 4 || rft.Seek(0, 0) != 0 || rft.Read(tag, 4) != 4) return true;
  // The tag is "rft" followed by one digit from 0 to 3.
  if (std::memcmp(tag, "rft", 3) != 0 || tag[3] < '0' || tag[3] > '3') return true;
  out.version = tag[3] - '0';
  // Versions 0 to 2 need nothing more, and utf8 stays false.
  if (out.version != 3) return false;
  const auto known = Utf8Files().find(rft.GetName());
  if (known != Utf8Files().end()) {
    out.utf8 = known->second;
    return false;
  }
  // The header is code 0, the first entry in both range sets, so it is found before the ranges
  // are known.
  CRenderedFontFile header(file, out);
  std::string text;
  // Both calls return true on failure. A header that cannot be read leaves utf8 false, and that
  // answer is remembered too.
  if (!header.openAt(rft, 0) && !ReadHeaderText(header, text)) {
    CIni ini;
    ini.Parse(text);
    // Only the exact value UTF-8 switches to the other range set.
    out.utf8 = ini.GetString("FONT", "CHARSET") == "UTF-8";
  }
  Utf8Files()[rft.GetName()] = out.utf8;
  return false;
}

std::int64_t CRenderedFontFile::EntryIndex(const SRenderedFontLayout& layout, std::uint32_t code) {
  const SCodeRange* begin = nullptr;
  std::size_t count = 0;
  switch (layout.version) {
    case 0:
      begin = kRanges0, count = std::size(kRanges0);
      break;
    case 1:
    case 2:
      begin = kRanges1, count = std::size(kRanges1);
      break;
    case 3:
      if (layout.utf8) {
        begin = kRanges3Utf8, count = std::size(kRanges3Utf8);
      } else {
        begin = kRanges3, count = std::size(kRanges3);
      }
      break;
    default:
      return -1;
  }
  // Example for version 1: 0x21 to 0x7E holds 94 codes and 0xA1 to 0xDF holds 63. So 0xA1 is slot
  // 94, and 0x8140 is slot 157. In version 0, 0x8140 lies in no range and gives -1.
  std::int64_t before = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const SCodeRange& range = begin[i];
    if (code >= range.low && code <= range.high) return before + (code - range.low);
    before += range.high - range.low + 1;
  }
  return -1;
}

bool CRenderedFontFile::openAt(CFile& rft, std::int64_t index) {
  open_ = false;
  offset_ = size_ = position_ = 0;
  // Slot k sits after the tag, at 4 + 8k; for example, slot 2 is bytes 20 to 27.
  const std::int64_t slot = 4 + 8 * index;
  std::uint8_t entry[8];
  // A negative index from EntryIndex fails here, as does a slot past the end of the file.
  if (index < 0 || slot + 8 > layout_.fileSize || rft.Seek(slot, 0) != 0 || rft.Read(entry, 8) != 8) return true;
  const std::int64_t offset = ReadU32(entry);
  const std::int64_t size = ReadU32(entry + 4);
  // An empty entry counts as missing, so renderGlyph can fall back to space widths. An entry
  // running past the end of the file is refused.
  if (size == 0 || offset + size > layout_.fileSize) return true;
  offset_ = offset;
  size_ = size;
  open_ = true;
  return false;
}

// Fails without a file, and otherwise when the code has no slot.
bool CRenderedFontFile::OpenEntry(std::uint32_t code) { return !rft_ || openAt(*rft_, EntryIndex(layout_, code)); }

std::size_t CRenderedFontFile::Read(void* buffer, std::size_t count) {
  CFile* rft = rft_.get();
  if (!open_ || !rft || position_ >= size_) return 0;
  // Clamped to the bytes left in the entry. For example, a 100-byte entry at position 90 gives at
  // most 10.
  count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), size_ - position_));
  // Seeks the shared file on every read, since clones and other entries move its position.
  if (rft->Seek(offset_ + position_, 0) != 0) return 0;
  const std::size_t got = rft->Read(buffer, count);
  position_ += static_cast<std::int64_t>(got);
  return got;
}

int CRenderedFontFile::Seek(std::int64_t offset, int origin) {
  if (!open_ || origin < 0 || origin > 2) return -1;
  // Origin 0 counts from the start of the entry, 1 from the current position and 2 from the
  // entry's end.
  const std::int64_t base = origin == 0 ? 0 : origin == 1 ? position_ : size_;
  // Rejects positions before the start and sums that would overflow. A position past the entry's
  // end is allowed, and Read then returns 0.
  if (offset < -base || offset > INT64_MAX - base) return -1;
  position_ = base + offset;
  return 0;
}

int CRenderedFontFile::Close() {
  if (!open_) return -1;
  open_ = false;
  return 0;
}

std::shared_ptr<CFile> CRenderedFontFile::Clone(bool copy_state) const {
  // The copy shares the same .rft file. With copy_state it is open at the same entry and position;
  // otherwise it starts closed.
  auto copy = std::make_shared<CRenderedFontFile>(rft_, layout_);
  if (copy_state) {
    copy->open_ = open_;
    copy->offset_ = offset_;
    copy->size_ = size_;
    copy->position_ = position_;
  }
  return copy;
}

CRenderedFont::CRenderedFont(std::shared_ptr<IImageLoader> images, std::shared_ptr<IFileFactory> files, int encoding)
    : CFont(encoding), images_(std::move(images)), files_(std::move(files)) {}

bool CRenderedFont::setFont(const std::string& face, int /*charset*/, int size, bool, bool) {
  // Clamped so the size fits the uint8 member. For example, 300 opens face_255.rft.
  size = std::clamp(size, 0, 255);
  const std::string name = face + "_" + std::to_string(size) + ".rft";
  // When the same file is already open there is nothing to do, and the metrics stay.
  if (rft_ && name == fileName_) return false;
  if (!files_) return true;
  CFilePtr rft = files_->NewFile();
  SRenderedFontLayout layout;
  // A failure here keeps the previous font. Members change only after every check below has
  // passed.
  if (!rft || rft->Open(name) || CRenderedFontFile::ReadLayout(rft, layout)) return true;
  CRenderedFontFile entry(rft, layout);
  int metrics[4] = {0, 0, 0, 0};
  bool color = false;
  std::string text;
  // Code 0 is the header slot only in version 3. Other versions have no range holding 0, so the
  // 'A' test decides.
  if (!entry.OpenEntry(0)) {
    ReadHeaderText(entry, text);
    CIni ini(encoding_);
    ini.Parse(text);
    const char* keys[4] = {"STRIKEOUT_SIZE", "STRIKEOUT_POSITION", "UNDERSCORE_SIZE", "UNDERSCORE_POSITION"};
    // Missing keys read as 0.
    for (int i = 0; i < 4; ++i) metrics[i] = ini.GetInt("FONT", keys[i], 0);
    color = ini.GetInt("FONT", "COLOR_32", 0) != 0;
  } else if (!entry.OpenEntry('A')) {
    color = layout.version == 2;
  } else {
    return true;
  }
  fileName_ = name;
  rft_ = std::move(rft);
  layout_ = layout;
  color_ = color;
  size_ = static_cast<std::uint8_t>(size);
  strikeoutThickness_ = metrics[0];
  strikeoutOffset_ = metrics[1];
  underlineThickness_ = metrics[2];
  underlineOffset_ = metrics[3];
  return false;
}

bool CRenderedFont::renderGlyph(std::uint32_t code, SGlyph& glyph) {
  if (!rft_) return true;
  glyph = SGlyph{};
  CRenderedFontFile entry(rft_, layout_);
  // A missing entry gets a cell only for the half-width space (half the size, rounded up) and the
  // full-width space. For example, size 15 gives a space advance of 8.
  if (entry.OpenEntry(code)) {
    if (code == 0x20) {
      glyph.advance = (size_ + 1) / 2;
    } else if (isFullWidthSpace(code)) {
      glyph.advance = size_;
    } else {
      return true;
    }
    glyph.cellHeight = size_;
    return false;
  }
  // image_ is reused for every glyph, so the returned bitmap points into it and holds only until
  // the next renderGlyph call.
  if (!images_ || images_->load(image_, entry)) return true;
  // The decoded image decides the pixel layout; one that does not suit the font is refused.
  const int format = image_.getFormat();
  if (color_ ? format == kSurfaceFormatGrey : format != kSurfaceFormatGrey) return true;
  // The image is the whole cell: advance and cell height are its width and height, with no
  // offsets.
  glyph.advance = glyph.width = image_.getWidth();
  glyph.cellHeight = glyph.rows = image_.getHeight();
  if (glyph.width > 0 && glyph.rows > 0) {
    glyph.bitmap = image_.row(0);
    glyph.bytesPerPixel = image_.getBytesPerPixel();
    glyph.pitch = static_cast<int>(image_.getPitch());
  }
  return false;
}

}  // namespace kavelin
