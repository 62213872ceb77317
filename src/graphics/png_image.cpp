/*
 * Reads and writes PNG through libpng, whose errors arrive as a longjmp from PngError. CPng::load
 * sniffs the head, then gives libpng either the file or a whole-file buffer through ReadCallback.
 * ReadHeader chooses the surface format and libpng transforms, and after the size checks ReadImage
 * writes decoded rows straight into the locked surface. readTextChunks walks the chunk list
 * itself, without libpng. encodeWithText collects the surface rows and tEXt entries, and
 * WriteImage streams the encoded bytes through WriteCallback into the caller's vector, while
 * CPngReader and CPngWriter free the libpng structures on every return.
 */
#include "graphics/png_image.h"

#include <png.h>

#include <cstring>
#include <new>

namespace kavelin {

namespace {

// libpng reports errors by longjmp: every function below that calls into it keeps only plain
// data in its frame, so nothing with a destructor is skipped.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings are dropped; only errors stop the decode.
void PngWarning(png_structp, png_const_charp) {}

// The read state libpng gets as its io pointer; position advances only in buffered mode.
struct CPngSource {
  CFile* file;
  const std::uint8_t* data;  // the whole file when buffered, else null
  std::size_t size;
  std::size_t position;
};

void ReadCallback(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<CPngSource*>(png_get_io_ptr(png));
  if (source->data) {
    // Compares against the bytes remaining, so position plus count cannot overflow.
    if (count > source->size - source->position) png_error(png, "short read");
    std::memcpy(out, source->data + source->position, count);
    source->position += count;
    return;
  }
  while (count > 0) {
    // Read may return fewer bytes than asked, so the loop repeats until count is met; a return of
    // 0 becomes a libpng error.
    const std::size_t got = source->file->Read(out, count);
    if (got == 0) png_error(png, "short read");
    out += got;
    count -= got;
  }
}

// What ReadHeader reports after libpng's transforms; row_bytes is the length of a transformed row.
struct CPngHeader {
  png_uint_32 width;
  png_uint_32 height;
  int format;
  png_size_t row_bytes;
};

bool ReadHeader(png_structp png, png_infop info, CPngHeader* out) {
  // The setjmp sits in this function so that the jump target stays alive while libpng runs below
  // it.
  if (setjmp(png_jmpbuf(png))) return true;
  // An image wider or taller than kMaxSurfaceSide makes png_read_info fail.
  png_set_user_limits(png, kMaxSurfaceSide, kMaxSurfaceSide);
  png_read_info(png, info);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int depth = 0;
  int colour = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
  int format = kSurfaceFormatOpaque;
  switch (colour) {
    case PNG_COLOR_TYPE_GRAY:
      // Not png_set_expand: with a tRNS chunk it would add an alpha byte to a one-byte row.
      if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
      format = kSurfaceFormatGrey;
      break;
    case PNG_COLOR_TYPE_RGB:
      // Adds a 255 fourth byte after the three colour bytes, giving four bytes per pixel as in the
      // alpha formats.
      png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
      break;
    case PNG_COLOR_TYPE_PALETTE:
      png_set_palette_to_rgb(png);
      if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
        format = kSurfaceFormatAlpha;
      } else {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
      }
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      // Expands grey plus alpha to four bytes, with the grey level copied into all three colour
      // bytes.
      png_set_gray_to_rgb(png);
      format = kSurfaceFormatAlpha;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      format = kSurfaceFormatAlpha;
      break;
    default:
      return true;
  }
  if (depth == 16) png_set_strip_16(png);
  // Puts the colour bytes in B, G, R order to match the surface layout.
  if (format != kSurfaceFormatGrey) png_set_bgr(png);
  // Makes png_read_image deliver interlaced images as complete rows.
  png_set_interlace_handling(png);
  // Updates info so that png_get_rowbytes reflects the transforms; a 100-pixel RGB row becomes 400
  // bytes.
  png_read_update_info(png, info);
  out->width = width;
  out->height = height;
  out->format = format;
  out->row_bytes = png_get_rowbytes(png, info);
  return false;
}

// Decodes every row into the given row pointers and reads the trailing chunks; errors land on this
// setjmp.
bool ReadImage(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return true;
  png_read_image(png, rows);
  png_read_end(png, info);
  return false;
}

class CPngReader {
 public:
  // Installs PngError and PngWarning in place of libpng's defaults; info stays null when creation
  // fails, and callers check it.
  CPngReader() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png) info = png_create_info_struct(png);
  }
  ~CPngReader() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
  CPngReader(const CPngReader&) = delete;
  CPngReader& operator=(const CPngReader&) = delete;
  png_structp png = nullptr;
  png_infop info = nullptr;
};

struct CPngSink {
  std::vector<std::uint8_t>* out;
  bool failed;
};

// A bad_alloc is caught here so that no C++ exception crosses libpng; the failure is raised with
// png_error's longjmp instead.
void WriteCallback(png_structp png, png_bytep data, png_size_t count) {
  auto* sink = static_cast<CPngSink*>(png_get_io_ptr(png));
  try {
    sink->out->insert(sink->out->end(), data, data + count);
  } catch (const std::bad_alloc&) {
    sink->failed = true;
  }
  if (sink->failed) png_error(png, "out of memory");
}

// Nothing to flush, since output goes to memory.
void FlushCallback(png_structp) {}

bool WriteImage(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, int format, png_bytepp rows,
                png_textp text, int text_count) {
  if (setjmp(png_jmpbuf(png))) return true;
  const int colour = format == kSurfaceFormatGrey    ? PNG_COLOR_TYPE_GRAY
                     : format == kSurfaceFormatAlpha ? PNG_COLOR_TYPE_RGB_ALPHA
                                                     : PNG_COLOR_TYPE_RGB;
  png_set_IHDR(png, info, width, height, 8, colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Rows are written unfiltered.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  if (text_count > 0) png_set_text(png, info, text, text_count);
  png_write_info(png, info);
  // Surface rows hold B, G, R, and libpng swaps them back as it writes.
  if (format != kSurfaceFormatGrey) png_set_bgr(png);
  if (format == kSurfaceFormatOpaque) png_set_filler(png, 0, PNG_FILLER_AFTER);  // drops byte 3
  png_write_image(png, rows);
  png_write_end(png, info);
  return false;
}

class CPngWriter {
 public:
  CPngWriter() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png) info = png_create_info_struct(png);
  }
  ~CPngWriter() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
  CPngWriter(const CPngWriter&) = delete;
  CPngWriter& operator=(const CPngWriter&) = delete;
  png_structp png = nullptr;
  png_infop info = nullptr;
};

// PNG chunk lengths are big-endian.
std::uint32_t BigEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// readTextChunks compares all eight signature bytes; sniff compares only the first four.
constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

}  // namespace

void CPng::extensions(std::vector<std::string>& out) const {
  out.push_back("png");
  out.push_back("PNG");
}

bool CPng::sniff(const std::uint8_t* head, std::size_t size) const {
  // Also checks the type of the first chunk, which sits at offset 12, after the 8-byte signature
  // and a 4-byte length.
  return size >= 16 && std::memcmp(head, kSignature, 4) == 0 && std::memcmp(head + 12, "IHDR", 4) == 0;
}

bool CPng::load(ISurface& surface, CFile& file) {
  std::uint8_t head[16];
  // The count ReadHead returns is the size sniff checks, so a file under 16 bytes fails.
  if (!sniff(head, ReadHead(file, head))) return true;
  if (file.Seek(0, 0) != 0) return true;
  const std::int64_t file_size = file.GetSize();
  if (file_size < 0) return true;
  std::string buffer;
  CPngSource source{&file, nullptr, 0, 0};
  // Buffered mode reads everything first; otherwise libpng pulls bytes from the file as it
  // decodes.
  if (buffered_) {
    if (file.ReadAll(buffer)) return true;
    source.data = reinterpret_cast<const std::uint8_t*>(buffer.data());
    source.size = buffer.size();
  }
  CPngReader reader;
  // A null info also covers a null png, because info is created only after png.
  if (!reader.info) return true;
  png_set_read_fn(reader.png, &source, ReadCallback);
  CPngHeader header{};
  if (ReadHeader(reader.png, reader.info, &header)) return true;
  const int bytes_per_pixel = BytesPerPixel(header.format);
  // Compares the decoded size with the file size before the surface is created.
  if (!DecodedSizePlausible(header.width, header.height, bytes_per_pixel, static_cast<std::uint64_t>(file_size))) {
    return true;
  }
  if (surface.create(static_cast<int>(header.width), static_cast<int>(header.height), header.format)) return true;
  surface.lock();
  // libpng must write exactly one surface row per image row.
  if (header.row_bytes != static_cast<png_size_t>(header.width) * bytes_per_pixel ||
      header.row_bytes > surface.getPitch()) {
    return true;
  }
  // One pointer per surface row, so libpng writes in place with no intermediate image.
  std::vector<png_bytep> rows(header.height);
  for (png_uint_32 y = 0; y < header.height; ++y) {
    rows[y] = surface.row(static_cast<int>(y));
    if (!rows[y]) return true;
  }
  if (ReadImage(reader.png, reader.info, rows.data())) return true;
  surface.padEdges();
  return false;
}

// Walks the chunks itself: each one is a 4-byte length, a 4-byte type, the data and a 4-byte CRC,
// which is skipped.
bool CPng::readTextChunks(CFile& file, std::map<std::string, std::string>& out) {
  out.clear();
  if (file.Seek(0, 0) != 0) return true;
  const std::int64_t size = file.GetSize();
  std::uint8_t signature[8];
  if (size < 0 || file.ReadExactly(signature, 8) || std::memcmp(signature, kSignature, 8) != 0) return true;
  std::int64_t position = 8;
  for (;;) {
    std::uint8_t chunk[8];
    if (file.ReadExactly(chunk, 8)) return true;
    position += 8;
    const std::uint32_t length = BigEndian32(chunk);
    // A length near 2^32 would allocate gigabytes or, as a 32-bit offset, seek backwards.
    if (length > 0x7FFFFFFFu || static_cast<std::int64_t>(length) + 4 > size - position) return true;
    // IEND ends the walk with success; without it, the walk ends with a failed read.
    if (std::memcmp(chunk + 4, "IEND", 4) == 0) return false;
    if (std::memcmp(chunk + 4, "tEXt", 4) == 0) {
      std::string data(length, '\0');
      if (file.ReadExactly(data.data(), length)) return true;
      // A tEXt body is keyword, NUL, text; with no NUL, the whole body becomes the keyword with
      // empty text.
      const std::size_t nul = data.find('\0');
      if (nul == std::string::npos) {
        out[data] = std::string();
      } else {
        out[data.substr(0, nul)] = data.substr(nul + 1);
      }
      if (file.Seek(4, 1) != 0) return true;
    } else if (file.Seek(static_cast<std::int64_t>(length) + 4, 1) != 0) {
      return true;
    }
    // position tracks the file offset only for the bounds check above.
    position += static_cast<std::int64_t>(length) + 4;
  }
}

bool CPng::encodeWithText(ISurface& surface, std::vector<std::uint8_t>& out,
                          const std::map<std::string, std::string>& text) {
  out.clear();
  out.reserve(kInitialEncodeCapacity);
  const int width = surface.getWidth();
  const int height = surface.getHeight();
  // A surface with no pixels is not written.
  if (width < 1 || height < 1) return true;
  surface.lock();
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    rows[static_cast<std::size_t>(y)] = surface.row(y);
    if (!rows[static_cast<std::size_t>(y)]) return true;
  }
  // The png_text entries point into the map's strings, which stay alive through the write.
  std::vector<png_text> chunks;
  for (const auto& [key, value] : text) {
    // libpng would silently cut a long keyword and so write another one.
    if (key.empty() || key.size() > 79 || key.find('\0') != std::string::npos) return true;
    png_text chunk{};
    chunk.compression = PNG_TEXT_COMPRESSION_NONE;
    chunk.key = const_cast<png_charp>(key.c_str());
    chunk.text = const_cast<png_charp>(value.c_str());
    chunk.text_length = value.size();
    chunks.push_back(chunk);
  }
  CPngWriter writer;
  if (!writer.info) return true;
  CPngSink sink{&out, false};
  png_set_write_fn(writer.png, &sink, WriteCallback, FlushCallback);
  // Returns WriteImage's result; the writer frees the libpng state afterwards.
  return WriteImage(writer.png, writer.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                    surface.getFormat(), rows.data(), chunks.data(), static_cast<int>(chunks.size()));
}

}  // namespace kavelin
