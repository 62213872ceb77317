/*
 * Decodes the merged composite of a version 1 Photoshop file with 3 or 4 channels at 8 bits into a
 * surface, returning true on any failure. load checks the 26-byte header and skips the three
 * length-prefixed sections. It then checks that the remaining bytes can hold the image, reads them
 * into memory and fills the surface plane by plane through kPlaneByte, using UnpackRow for
 * PackBits. A final pass makes an all-zero alpha plane opaque and can remove a white matte.
 */
#include "graphics/psd_loader.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kavelin {

namespace {

std::uint32_t Big32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint32_t Big16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0]) << 8 | p[1]; }

// Surface byte of each plane: red, green, blue, alpha -> B, G, R, A order.
constexpr int kPlaneByte[4] = {2, 1, 0, 3};

// One PackBits row: header h < 128 copies h + 1 bytes, 128 does nothing, h > 128 repeats the
// next byte 257 - h times. A packet running past the row or the input fails.
bool UnpackRow(const std::uint8_t*& in, const std::uint8_t* end, std::uint8_t* out, int width) {
  // Writes every fourth byte, so out points at one channel of interleaved four-byte pixels; in
  // advances past the consumed packets, so the next row continues from there.
  int left = width;
  while (left > 0) {
    // Running out of input before the row is full is a failure (true).
    if (in >= end) return true;
    const int header = *in++;
    if (header < 128) {
      const int count = header + 1;
      if (count > left || end - in < count) return true;
      for (int i = 0; i < count; ++i) out[i * 4] = in[i];
      in += count;
      out += count * 4;
      left -= count;
    } else if (header > 128) {
      const int count = 257 - header;
      if (count > left || in >= end) return true;
      const std::uint8_t value = *in++;
      for (int i = 0; i < count; ++i) out[i * 4] = value;
      out += count * 4;
      left -= count;
    }
  }
  return false;
}

}  // namespace

void CPsdLoader::extensions(std::vector<std::string>& out) const {
  out.push_back("psd");
  out.push_back("PSD");
}

bool CPsdLoader::sniff(const std::uint8_t* head, std::size_t size) const {
  return size >= 4 && std::memcmp(head, "8BPS", 4) == 0;
}

bool CPsdLoader::load(ISurface& surface, CFile& file) {
  if (file.Seek(0, 0) != 0) return true;
  const std::int64_t file_size = file.GetSize();
  std::uint8_t header[26];
  if (file_size < 0 || file.ReadExactly(header, sizeof header)) return true;
  // Version 2 (large documents) lays the sections out differently.
  if (std::memcmp(header, "8BPS", 4) != 0 || Big16(header + 4) != 1) return true;
  const std::uint32_t channels = Big16(header + 12);
  const std::uint32_t height = Big32(header + 14);
  const std::uint32_t width = Big32(header + 18);
  // Offsets 22 and 24 hold depth and colour mode: only 8-bit colour mode 3 is accepted.
  if ((channels != 3 && channels != 4) || Big16(header + 22) != 8 || Big16(header + 24) != 3) return true;
  if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return true;

  // Colour-mode data, image resources, layer and mask information: only the composite is read.
  std::int64_t position = sizeof header;
  for (int section = 0; section < 3; ++section) {
    std::uint8_t length[4];
    if (file.ReadExactly(length, 4)) return true;
    position += 4;
    const std::uint32_t skip = Big32(length);
    // Each length is checked against the bytes left in the file before seeking, so a corrupt
    // length fails instead of seeking past the end.
    if (skip > file_size - position || file.Seek(skip, 1) != 0) return true;
    position += skip;
  }
  std::uint8_t compression_bytes[2];
  if (file.ReadExactly(compression_bytes, 2)) return true;
  position += 2;
  const std::uint32_t compression = Big16(compression_bytes);
  if (compression > 1) return true;

  const std::uint64_t rows = static_cast<std::uint64_t>(channels) * height;
  const std::uint64_t left = static_cast<std::uint64_t>(file_size - position);
  if (compression == 0) {
    // Raw data needs one byte per pixel per plane: 4 channels at 100 x 50 need 20000 bytes.
    if (left < rows * width) return true;
  } else {
    // The count table, and at least one two-byte packet per 128 pixels of every row.
    if (left < rows * 2 + rows * 2 * ((width + 127) / 128)) return true;
  }
  std::string data;
  if (file.ReadAll(data)) return true;
  const auto* in = reinterpret_cast<const std::uint8_t*>(data.data());
  const std::uint8_t* end = in + data.size();

  const int format = channels == 3 ? kSurfaceFormatOpaque : kSurfaceFormatAlpha;
  if (surface.create(static_cast<int>(width), static_cast<int>(height), format)) return true;
  surface.lock();
  if (compression == 1) {
    std::uint64_t total = 0;
    // The count table holds one big-endian 16-bit byte count per row, plane after plane; their sum
    // must fit in the data that follows it.
    for (std::uint64_t i = 0; i < rows; ++i) total += Big16(in + i * 2);
    in += rows * 2;
    if (total > static_cast<std::uint64_t>(end - in)) return true;
  }
  for (std::uint32_t channel = 0; channel < channels; ++channel) {
    for (std::uint32_t y = 0; y < height; ++y) {
      std::uint8_t* out = surface.row(static_cast<int>(y));
      if (!out) return true;
      // Planes are stored one after another, so each plane fills its own byte of every pixel: red
      // lands at byte 2.
      out += kPlaneByte[channel];
      if (compression == 0) {
        for (std::uint32_t x = 0; x < width; ++x) out[x * 4] = in[x];
        in += width;
      } else if (UnpackRow(in, end, out, static_cast<int>(width))) {
        return true;
      }
    }
  }

  // An alpha plane that is zero everywhere is treated as absent.
  bool any_alpha = false;
  if (channels == 4) {
    for (std::uint32_t y = 0; y < height && !any_alpha; ++y) {
      const std::uint8_t* p = surface.row(static_cast<int>(y));
      for (std::uint32_t x = 0; x < width; ++x) {
        if (p[x * 4 + 3] != 0) {
          any_alpha = true;
          break;
        }
      }
    }
  }
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* p = surface.row(static_cast<int>(y));
    for (std::uint32_t x = 0; x < width; ++x, p += 4) {
      if (!any_alpha) {
        // With no usable alpha, including every 3-channel image whose alpha byte was never
        // written, each pixel becomes opaque.
        p[3] = 255;
        continue;
      }
      const int alpha = p[3];
      if (!unmatte_ || alpha == 0 || alpha == 255) continue;
      for (int c = 0; c < 3; ++c) {
        // Inverts compositing over white: alpha 128 and a stored 192 give (192 - 255) * 256 / 128
        // + 255 = 129.
        const int value = ((p[c] - 255) * 256) / alpha + 255;
        p[c] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
      }
    }
  }
  surface.padEdges();
  return false;
}

}  // namespace kavelin
