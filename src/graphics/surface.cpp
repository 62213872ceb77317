/*
 * Implements the in-memory surface, whose storage is storage_height rows of pitch bytes, sized by
 * the storageSize hook, which subclasses may round up. Pixel access, fill and clear work over the
 * whole storage. A change box collects the union of every mark until takeChanged hands it out and
 * empties it. create, fill, clear and lock mark the whole image through markAll. padEdges fills
 * the spare column and row a rounded-up storage leaves.
 */
#include "graphics/surface.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kavelin {

void CSurface::reset() {
  pixels_.reset();
  width_ = height_ = storage_width_ = storage_height_ = 0;
  changed_left_ = changed_top_ = changed_right_ = changed_bottom_ = 0;
}

bool CSurface::create(int width, int height, int format, unsigned flags) {
  // Reset comes first, so every failure below leaves width, height and storage at 0.
  reset();
  if (format < kSurfaceFormatGrey || format > kSurfaceFormatAlpha) return true;
  if (width < 0 || height < 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return true;
  int storage_width = width;
  int storage_height = height;
  storageSize(width, height, storage_width, storage_height);
  format_ = format;
  flags_ = flags;
  // The product is computed in size_t, so a storage size rounded past 16384 cannot overflow int.
  const std::size_t bytes = static_cast<std::size_t>(BytesPerPixel(format)) * static_cast<std::size_t>(storage_width) *
                            static_cast<std::size_t>(storage_height);
  // A side of 0 gives 0 bytes. No allocation is made, pixels_ stays null, and row and getPixel
  // then report nothing.
  if (bytes != 0) {
    // Uninitialised on purpose: decoders overwrite every byte, and large images would pay twice.
    pixels_.reset(new (std::nothrow) std::uint8_t[bytes]);
    if (!pixels_) return true;
  }
  width_ = width;
  height_ = height;
  storage_width_ = storage_width;
  storage_height_ = storage_height;
  // This must follow the size assignments: markChanged clips to width_ and height_, which would
  // still be 0 before them.
  markAll();
  return false;
}

std::uint8_t* CSurface::row(int y) {
  // The bound is the storage height, not the image height, so padEdges can reach the spare row.
  if (!pixels_ || y < 0 || y >= storage_height_) return nullptr;
  return pixels_.get() + static_cast<std::size_t>(y) * getPitch();
}

std::optional<std::uint32_t> CSurface::getPixel(int x, int y) const {
  if (!pixels_ || x < 0 || y < 0 || x >= storage_width_ || y >= storage_height_) return std::nullopt;
  const std::uint8_t* p =
      pixels_.get() + static_cast<std::size_t>(y) * getPitch() + static_cast<std::size_t>(x) * getBytesPerPixel();
  if (format_ == kSurfaceFormatGrey) return p[0];
  // B, G, R, A in memory reads back as the word 0xAARRGGBB.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void CSurface::fill(std::uint32_t value) {
  if (!pixels_) return;
  const std::size_t bytes = getPitch() * static_cast<std::size_t>(storage_height_);
  if (format_ == kSurfaceFormatGrey) {
    std::memset(pixels_.get(), static_cast<int>(value & 0xFF), bytes);
    markAll();
    return;
  }
  const std::uint8_t word[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  // bytes is a multiple of 4 because the pitch is 4 x the storage width, so whole words always
  // fit.
  for (std::size_t i = 0; i < bytes; i += 4) std::memcpy(pixels_.get() + i, word, 4);
  markAll();
}

void CSurface::clear() {
  if (pixels_) std::memset(pixels_.get(), 0, getPitch() * static_cast<std::size_t>(storage_height_));
  markAll();
}

void CSurface::markChanged(int left, int top, int width, int height) {
  // Clip in 64 bits: callers pass raw rectangles, and left + width may overflow an int.
  const auto clip = [](long long v, int hi) { return static_cast<int>(std::clamp<long long>(v, 0, hi)); };
  // For example, mark (-10, 5, 30, 20) on a 100 x 50 image gives l 0, t 5, r 20, b 25.
  const int l = clip(left, width_), t = clip(top, height_);
  const int r = clip(static_cast<long long>(left) + width, width_);
  const int b = clip(static_cast<long long>(top) + height, height_);
  if (r <= l || b <= t) return;
  // An empty box is replaced rather than merged, so the zeroed box cannot pull the union to the
  // origin.
  if (changed_right_ <= changed_left_) {
    changed_left_ = l, changed_top_ = t, changed_right_ = r, changed_bottom_ = b;
    return;
  }
  changed_left_ = std::min(changed_left_, l);
  changed_top_ = std::min(changed_top_, t);
  changed_right_ = std::max(changed_right_, r);
  changed_bottom_ = std::max(changed_bottom_, b);
}

bool CSurface::takeChanged(int& left, int& top, int& width, int& height) {
  if (changed_right_ <= changed_left_) return false;
  left = changed_left_;
  top = changed_top_;
  width = changed_right_ - changed_left_;
  height = changed_bottom_ - changed_top_;
  changed_left_ = changed_top_ = changed_right_ = changed_bottom_ = 0;
  return true;
}

void CSurface::padEdges() {
  if (!pixels_ || width_ == 0 || height_ == 0) return;
  const std::size_t bpp = static_cast<std::size_t>(getBytesPerPixel());
  if (storage_width_ > width_) {
    for (int y = 0; y < height_; ++y) {
      std::uint8_t* r = row(y);
      // Only the first spare column gets the last image pixel of each row.
      std::memcpy(r + width_ * bpp, r + (width_ - 1) * bpp, bpp);
    }
  }
  if (storage_height_ > height_) {
    // Columns are padded first, so the span of width + 1 also carries the padded corner pixel into
    // the spare row.
    const std::size_t span = bpp * static_cast<std::size_t>(std::min(width_ + 1, storage_width_));
    std::memcpy(row(height_), row(height_ - 1), span);
  }
}

}  // namespace kavelin
