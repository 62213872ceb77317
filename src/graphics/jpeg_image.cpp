/*
 * Decodes JPEG data with libjpeg into a surface, and can use a second greyscale JPEG as the alpha
 * channel. CJpg::load reads the whole file and passes it to decodeMemory. decodeMemory sniffs both
 * buffers and decodes the mask into the reused mask_pixels_ with DecodeMask. It then decodes the
 * colour image straight into surface rows with DecodeColour, which copies each mask row into byte
 * 3 of the pixels. Both decoders share Prepare and Start, and libjpeg errors and the scan limit
 * leave by longjmp to the setjmp in each decoder. An early end of data is only flagged by libjpeg
 * as a warning, but is treated as failure, and every function returns true on failure.
 */
#include "graphics/jpeg_image.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <string>

#include <jerror.h>
#include <jpeglib.h>

namespace kavelin {

namespace {

// A damaged progressive file can hold thousands of scans that each rescan the whole image.
constexpr int kMaxScans = 1000;

// The error manager with a jump target and a truncation flag; manager must stay the first member
// so that the casts from info->err in the callbacks reach this struct.
struct CJpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  bool truncated;
};

// Replaces libjpeg's default error exit, which would end the process, with a jump back to the
// setjmp in DecodeMask or DecodeColour; setjmp then returns 1.
[[noreturn]] void ErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<CJpegError*>(info->err)->jump, 1); }

void EmitMessage(j_common_ptr info, int level) {
  // libjpeg pads a file that ends early with grey and only warns; a cut file is a failure here.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<CJpegError*>(info->err)->truncated = true;
}

// Drops libjpeg's text messages, so nothing is printed.
void OutputMessage(j_common_ptr) {}

// libjpeg calls this while decoding; once the input scan number passes kMaxScans, the decode
// aborts by the error path, so scan 1001 fails.
void Progress(j_common_ptr info) {
  auto* decoder = reinterpret_cast<j_decompress_ptr>(info);
  if (decoder->input_scan_number > kMaxScans) ErrorExit(info);
}

// Plain data only: a longjmp out of libjpeg lands in the functions below.
struct CJpegDecoder {
  jpeg_decompress_struct info;
  CJpegError error;
  jpeg_progress_mgr progress;
};

// Must run before jpeg_create_decompress, which needs err set; truncated starts false for each
// decode.
void Prepare(CJpegDecoder& d) {
  d.info.err = jpeg_std_error(&d.error.manager);
  d.error.manager.error_exit = ErrorExit;
  d.error.manager.emit_message = EmitMessage;
  d.error.manager.output_message = OutputMessage;
  d.error.truncated = false;
  d.progress.progress_monitor = Progress;
}

// Reads the header and starts decompression in the given colour space. Sides outside
// 1..16384, or more output than the input can plausibly hold, fail.
bool Start(CJpegDecoder& d, const std::uint8_t* data, std::size_t size, bool grey_output) {
  // libjpeg reads straight from the caller's buffer, which must stay valid until the decoder is
  // destroyed.
  jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return true;
  const int components = d.info.num_components;
  // Grey output is forced for a mask and used for one-component images; three components become
  // four-byte BGRA pixels, and any other count, such as four, fails.
  if (grey_output || components == 1) {
    d.info.out_color_space = JCS_GRAYSCALE;
  } else if (components == 3) {
    d.info.out_color_space = JCS_EXT_BGRA;  // writes 255 into byte 3
  } else {
    return true;
  }
  // Trades accuracy for speed: the fast integer DCT and no smooth upsampling.
  d.info.dct_method = JDCT_IFAST;
  d.info.do_fancy_upsampling = FALSE;
  // Attaches the scan-limit monitor before decoding starts.
  d.info.progress = &d.progress;
  if (d.info.image_width < 1 || d.info.image_height < 1 || d.info.image_width > kMaxSurfaceSide ||
      d.info.image_height > kMaxSurfaceSide) {
    return true;
  }
  const int bytes_per_pixel = d.info.out_color_space == JCS_GRAYSCALE ? 1 : 4;
  // Checked before jpeg_start_decompress, so implausible dimensions fail before any scan is
  // decoded.
  if (!DecodedSizePlausible(d.info.image_width, d.info.image_height, bytes_per_pixel, size)) return true;
  jpeg_start_decompress(&d.info);
  // Fails when libjpeg's actual bytes per output pixel differ from the layout chosen above, 1 for
  // grey or 4 for BGRA.
  return d.info.output_components != bytes_per_pixel;
}

// Decodes a mask as grey into pixels, one byte per pixel with rows width bytes apart, and returns
// its size through width and height.
bool DecodeMask(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& pixels, JDIMENSION& width,
                JDIMENSION& height) {
  CJpegDecoder d;
  Prepare(d);
  // Reached again with a nonzero value after any longjmp, and the decompressor is destroyed there.
  if (setjmp(d.error.jump)) {
    jpeg_destroy_decompress(&d.info);
    return true;
  }
  jpeg_create_decompress(&d.info);
  if (Start(d, data, size, true)) {
    jpeg_destroy_decompress(&d.info);
    return true;
  }
  width = d.info.output_width;
  height = d.info.output_height;
  const std::size_t needed = static_cast<std::size_t>(width) * height;
  // A 320x240 mask needs 76800 bytes here.
  if (pixels.size() < needed) pixels.resize(needed);  // grows only; reused by every later frame
  while (d.info.output_scanline < height) {
    JSAMPROW row = pixels.data() + static_cast<std::size_t>(d.info.output_scanline) * width;
    jpeg_read_scanlines(&d.info, &row, 1);
    // Stops at the first row past the end of the data rather than let libjpeg pad the rest.
    if (d.error.truncated) break;
  }
  if (d.error.truncated) {
    jpeg_destroy_decompress(&d.info);
    return true;
  }
  jpeg_finish_decompress(&d.info);
  // jpeg_finish_decompress reads the trailing markers and can still report an early end.
  const bool truncated = d.error.truncated;
  jpeg_destroy_decompress(&d.info);
  return truncated;
}

// Decodes the colour image into surface rows; mask, when given, is the width x height grey buffer
// from DecodeMask.
bool DecodeColour(const std::uint8_t* data, std::size_t size, ISurface& surface, const std::uint8_t* mask,
                  JDIMENSION mask_width, JDIMENSION mask_height) {
  CJpegDecoder d;
  Prepare(d);
  if (setjmp(d.error.jump)) {
    jpeg_destroy_decompress(&d.info);
    return true;
  }
  jpeg_create_decompress(&d.info);
  // A grey image cannot take a mask because its one-byte pixels have no alpha byte, and a mask of
  // another size fails as well.
  if (Start(d, data, size, false) || (mask && d.info.out_color_space == JCS_GRAYSCALE) ||
      (mask && (d.info.output_width != mask_width || d.info.output_height != mask_height))) {
    jpeg_destroy_decompress(&d.info);
    return true;
  }
  const int width = static_cast<int>(d.info.output_width);
  const int height = static_cast<int>(d.info.output_height);
  const int format = d.info.out_color_space == JCS_GRAYSCALE ? kSurfaceFormatGrey
                     : mask                                  ? kSurfaceFormatAlpha
                                                             : kSurfaceFormatOpaque;
  // Video frames keep their surface while size and format stay the same.
  const bool reuse = surface.getWidth() == width && surface.getHeight() == height && surface.getFormat() == format &&
                     surface.row(0) != nullptr;
  // create returns true on failure.
  if (!reuse && surface.create(width, height, format)) {
    jpeg_destroy_decompress(&d.info);
    return true;
  }
  surface.lock();
  while (d.info.output_scanline < d.info.output_height) {
    const JDIMENSION y = d.info.output_scanline;
    JSAMPROW row = surface.row(static_cast<int>(y));
    // A missing surface row aborts through the same longjmp path as a libjpeg error.
    if (!row) ErrorExit(reinterpret_cast<j_common_ptr>(&d.info));
    jpeg_read_scanlines(&d.info, &row, 1);
    // The data ran out: libjpeg would pad the rest of a possibly huge image with grey.
    if (d.error.truncated) break;
    if (mask) {
      const std::uint8_t* alpha = mask + static_cast<std::size_t>(y) * mask_width;
      // Overwrites byte 3 of each BGRA pixel, which libjpeg set to 255, with the mask level of the
      // same pixel.
      for (int x = 0; x < width; ++x) row[x * 4 + 3] = alpha[x];
    }
  }
  if (d.error.truncated) {
    jpeg_destroy_decompress(&d.info);
    return true;
  }
  jpeg_finish_decompress(&d.info);
  const bool truncated = d.error.truncated;
  jpeg_destroy_decompress(&d.info);
  if (truncated) return true;
  // padEdges runs only after a complete decode.
  surface.padEdges();
  return false;
}

}  // namespace

void CJpg::extensions(std::vector<std::string>& out) const {
  for (const char* extension : {"jpg", "jpeg", "JPG", "JPEG"}) out.push_back(extension);
}

// Checks only the two leading bytes of a JPEG stream.
bool CJpg::sniff(const std::uint8_t* head, std::size_t size) const {
  return size >= 2 && head[0] == 0xFF && head[1] == 0xD8;
}

bool CJpg::load(ISurface& surface, CFile& file) {
  // Rewinds so the whole file is read from its start, whatever was read from it before.
  if (file.Seek(0, 0) != 0) return true;
  std::string data;
  if (file.ReadAll(data)) return true;
  return decodeMemory(surface, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), nullptr, 0);
}

bool CJpg::decodeMemory(ISurface& surface, const std::uint8_t* data, std::size_t size, const std::uint8_t* mask,
                        std::size_t mask_size) {
  // The data is sniffed here because decodeMemory is also called directly with in-memory frames.
  if (!data || size < 2 || !sniff(data, size)) return true;
  JDIMENSION mask_width = 0;
  JDIMENSION mask_height = 0;
  if (mask) {
    if (mask_size < 2 || !sniff(mask, mask_size)) return true;
    if (DecodeMask(mask, mask_size, mask_pixels_, mask_width, mask_height)) return true;
  }
  return DecodeColour(data, size, surface, mask ? mask_pixels_.data() : nullptr, mask_width, mask_height);
}

}  // namespace kavelin
