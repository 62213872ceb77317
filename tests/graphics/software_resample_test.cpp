// The renderer's prepared image of a rotated, scaled, flipped, clipped or masked layer against a
// plain per-pixel resampler kept here, byte for byte: the fast path must not change a single
// rounding, edge or equal-neighbour decision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "graphics/software_renderer.h"
#include "software_test_support.h"

namespace kavelin {
namespace {

// Pseudo-random pixels with flat 3x3 blocks here and there (so some channels have four equal
// neighbours while others differ) and an alpha of 255 over the left half.
std::shared_ptr<CSurface> Picture(int w, int h, int format, std::uint32_t seed) {
  auto s = std::make_shared<CSurface>();
  s->create(w, h, format);
  std::uint32_t state = seed;
  // A linear congruential step. Only the top byte is returned, because the low bits of such a
  // generator repeat with short periods.
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(state >> 24);
  };
  const int bpp = s->getBytesPerPixel();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = s->row(y) + static_cast<std::size_t>(x) * bpp;
      // Tiles where (x / 3 + y / 3) % 3 == 0 are flat: every pixel in the tile shares one `block`
      // value. For example, x and y in 0..2 give a flat tile, while x in 3..5, y in 0..2 gives 1 %
      // 3 and stays random.
      const bool flat = (x / 3 + y / 3) % 3 == 0;
      const std::uint32_t block = static_cast<std::uint32_t>((x / 3) * 131 + (y / 3) * 71) * seed;
      for (int ch = 0; ch < bpp; ++ch) {
        // In a flat tile, channel ch takes byte ch of `block`, so those channels have equal
        // neighbours inside the tile. Channel 1 always stays random, which keeps the shortcut and
        // the weighted sum both exercised within one pixel.
        p[ch] = flat && ch != 1 ? static_cast<std::uint8_t>(block >> (ch * 8)) : next();
      }
      // For an alpha surface of width 40, columns 0..19 get alpha 255 and the rest keep random
      // alpha. This covers both opaque and partly transparent sources.
      if (bpp == 4 && x < w / 2) p[3] = 255;
    }
  }
  return s;
}

// The straightforward resampler: for every output pixel, the source point in 16.16 fixed point,
// transparent outside the source rectangle, a copy on its last column or row or when not smooth,
// otherwise the 2x2 weighted sum with every product truncated, the sum limited to 255 and a
// channel of four equal neighbours copied; an opaque source gets alpha 255, a mask m scales alpha
// by (m + 1) / 256.
void ReferenceResample(ISurface& image, ISurface* mask, const int src[4], const double inverse[6], int left, int top,
                       bool smooth, ISurface& out) {
  const int inBpp = image.getBytesPerPixel(), outBpp = out.getBytesPerPixel();
  // An opaque source carries no alpha in byte 3, so when the output has alpha, that byte is
  // replaced by 255 after sampling.
  const bool forceAlpha = image.getFormat() == kSurfaceFormatOpaque && out.getFormat() == kSurfaceFormatAlpha;
  // The value is clamped to plus or minus 1e9 before scaling, so the 16.16 result (at most about
  // 6.6e13) fits in int64. It is rounded to nearest, not truncated.
  auto fixed = [](double v) { return static_cast<std::int64_t>(std::llround(std::clamp(v, -1.0e9, 1.0e9) * 65536.0)); };
  for (int py = 0; py < out.getHeight(); ++py) {
    for (int px = 0; px < out.getWidth(); ++px) {
      // Stepped from the top-left pixel exactly as the renderer steps, in integers.
      const double sx = inverse[0] * left + inverse[1] * top + inverse[2] + src[0];
      const double sy = inverse[3] * left + inverse[4] * top + inverse[5] + src[1];
      const std::int64_t fx = fixed(sx) + fixed(inverse[0]) * px + fixed(inverse[1]) * py;
      const std::int64_t fy = fixed(sy) + fixed(inverse[3]) * px + fixed(inverse[4]) * py;
      std::uint8_t* o = out.row(py) + static_cast<std::size_t>(px) * outBpp;
      // The arithmetic shift floors negative values too. For example, fx = -1 gives ix = -1, which
      // falls outside and becomes transparent.
      const std::int64_t ix = fx >> 16, iy = fy >> 16;
      if (ix < src[0] || iy < src[1] || ix >= src[2] || iy >= src[3]) {
        for (int ch = 0; ch < outBpp; ++ch) o[ch] = 0;
        continue;
      }
      const int x = static_cast<int>(ix), y = static_cast<int>(iy);
      auto at = [&](int dx, int dy, int ch) { return image.row(y + dy)[(x + dx) * inBpp + ch]; };
      auto maskAt = [&](int dx, int dy) { return mask->row(y + dy)[x + dx]; };
      int m = 0;
      // A pixel is copied with no interpolation when the layer is not smooth, or when the sample
      // sits on the rectangle's last column or row, where there is no right or bottom neighbour to
      // blend with.
      if (!smooth || x + 1 >= src[2] || y + 1 >= src[3]) {
        for (int ch = 0; ch < outBpp; ++ch) o[ch] = at(0, 0, ch);
        if (mask) m = maskAt(0, 0);
      } else {
        // These are bits 8..15 of the 16.16 value, the fraction as a byte. A fraction of 0.5
        // (0x8000) gives 128.
        const int fxb = static_cast<int>((fx >> 8) & 0xFF), fyb = static_cast<int>((fy >> 8) & 0xFF);
        // At fxb = fyb = 128 the weights are 64, 65, 64, 65, which sum to 258. At fxb = fyb = 0
        // they are 256, 1, 1, 1. Because the sum can pass 256, the total is limited to 255 below.
        const int w[4] = {(((256 - fyb) * (255 - fxb)) >> 8) + 1, (((256 - fyb) * fxb) >> 8) + 1,
                          (((fyb + 1) * (255 - fxb)) >> 8) + 1, ((fxb * (fyb + 1)) >> 8) + 1};
        for (int ch = 0; ch < outBpp; ++ch) {
          const int v[4] = {at(0, 0, ch), at(1, 0, ch), at(0, 1, ch), at(1, 1, ch)};
          // Equal neighbours are copied rather than summed. With truncated products, four 255s at
          // weights 64, 65, 64, 65 would sum to 63 + 64 + 63 + 64 = 254, not 255.
          if (v[0] == v[1] && v[0] == v[2] && v[0] == v[3]) {
            o[ch] = static_cast<std::uint8_t>(v[0]);
          } else {
            int sum = 0;
            for (int k = 0; k < 4; ++k) sum += (v[k] * w[k]) >> 8;
            o[ch] = static_cast<std::uint8_t>(std::min(sum, 255));
          }
        }
        // The mask is interpolated with the same four weights, but with no equal-neighbour
        // shortcut.
        if (mask) {
          const int mv[4] = {maskAt(0, 0), maskAt(1, 0), maskAt(0, 1), maskAt(1, 1)};
          int sum = 0;
          for (int k = 0; k < 4; ++k) sum += (mv[k] * w[k]) >> 8;
          m = std::min(sum, 255);
        }
      }
      // Alpha is forced to 255 before the mask is applied, so the mask scales a full alpha.
      if (forceAlpha) o[3] = 255;
      // With (m + 1) / 256, m = 255 keeps alpha 255 (255 x 256 >> 8) and m = 0 gives 0. A grey
      // output has no alpha byte, so it is left unscaled.
      if (mask && outBpp == 4) o[3] = static_cast<std::uint8_t>((o[3] * (m + 1)) >> 8);
    }
  }
}

struct SResampleCase {
  const char* name;
  int width, height, format;
  // These are the world transform's linear part, a b / c d, and its translation tx, ty, in the
  // order the layer's world takes them.
  float a, b, c, d, tx, ty;
  bool mask = false;
  float clip[4] = {0, 0, 0, 0};  // left, top, width, height; width 0 = the whole image
};

SResampleCase Rotated(const char* name, int w, int h, int format, double degrees, float tx, float ty,
                      bool mask = false) {
  // Builds a rotation matrix [cos, -sin; sin, cos] in double, then narrows each entry to float as
  // the layer stores it.
  const double r = degrees * std::numbers::pi / 180.0;
  return {name,
          w,
          h,
          format,
          static_cast<float>(std::cos(r)),
          static_cast<float>(-std::sin(r)),
          static_cast<float>(std::sin(r)),
          static_cast<float>(std::cos(r)),
          tx,
          ty,
          mask};
}

// Returns a copy of the case with its clip rectangle set.
SResampleCase Clipped(SResampleCase c, float left, float top, float width, float height) {
  c.clip[0] = left, c.clip[1] = top, c.clip[2] = width, c.clip[3] = height;
  return c;
}

TEST(SoftwareResample, PreparedImageMatchesThePlainResamplerByteForByte) {
  constexpr int kAlpha = kSurfaceFormatAlpha, kOpaque = kSurfaceFormatOpaque, kGrey = kSurfaceFormatGrey;
  const std::vector<SResampleCase> cases = {
      Rotated("rotate 5", 40, 30, kAlpha, 5, 12, 6),
      // Moved by whole pixels, so the same box size: the prepared surface is written over.
      Rotated("rotate 5 moved", 40, 30, kAlpha, 5, 14, 9),
      // Rows longer than the renderer's blocks of bilinear pixels.
      Rotated("rotate 7 wide", 190, 40, kAlpha, 7, 4, 2),
      Rotated("rotate -3 wide opaque masked", 200, 30, kOpaque, -3, -10, 40, true),
      Rotated("rotate 30 fractional", 33, 21, kAlpha, 30, 20.3f, 1.7f),
      Rotated("rotate 90", 20, 12, kAlpha, 90, 30, 4),  // a column step of zero
      Rotated("rotate 180", 20, 12, kAlpha, 180, 40.5f, 20.25f),
      Rotated("rotate 270", 17, 9, kAlpha, 270, 10, 30),
      Rotated("rotate 137 opaque", 25, 19, kOpaque, 137, 40, 30),
      Rotated("rotate 12 opaque masked", 31, 23, kOpaque, 12, 15, 5, true),
      Rotated("rotate -20 alpha masked", 31, 23, kAlpha, -20, 10, 15, true),
      Rotated("rotate 8 across the top-left corner", 50, 40, kAlpha, 8, -9.6f, -7.2f),
      Rotated("rotate 3 across the bottom-right corner", 50, 40, kAlpha, 3, 30.4f, 25.1f),
      Rotated("rotate 40 grey", 22, 14, kGrey, 40, 25, 2),
      Rotated("one pixel rotated", 1, 1, kAlpha, 33, 30, 20),
      Rotated("one row rotated", 9, 1, kAlpha, 21, 20, 20),
      Rotated("one column rotated", 1, 9, kOpaque, -35, 20, 20),
      {"scale up 2.5", 18, 14, kAlpha, 2.5f, 0, 0, 2.5f, 3, 2},
      {"scale up 2.5 moved", 18, 14, kAlpha, 2.5f, 0, 0, 2.5f, 4, 3},
      {"scale down 0.37", 120, 90, kAlpha, 0.37f, 0, 0, 0.37f, 5.2f, 4.9f},
      {"scale down 0.05", 120, 90, kAlpha, 0.05f, 0, 0, 0.05f, 7.3f, 8.6f},
      {"scale down 0.001", 120, 90, kAlpha, 0.001f, 0, 0, 0.001f, 2.95f, 2.95f},
      {"scale 3 x 0.5", 15, 60, kOpaque, 3, 0, 0, 0.5f, 2, 3},
      {"scale up 17", 3, 3, kAlpha, 17, 0, 0, 17, 0.5f, 0.5f},
      {"two by two up 9", 2, 2, kAlpha, 9, 0, 0, 9, 4, 4},
      {"flip x", 30, 20, kAlpha, -1, 0, 0, 1, 40.5f, 3.25f},
      {"flip y", 30, 20, kAlpha, 1, 0, 0, -1, 6.75f, 33.5f},
      {"flip both scaled", 24, 16, kOpaque, -1.5f, 0, 0, -1.25f, 50.1f, 30.7f, true},
      {"shear", 20, 20, kAlpha, 1, 0.7f, 0.3f, 1, 2, 1},
      {"identity masked", 20, 15, kOpaque, 1, 0, 0, 1, 4, 6, true},
      {"identity clipped", 40, 30, kAlpha, 1, 0, 0, 1, 3, 2, false, {5, 4, 20, 11}},
      Clipped(Rotated("rotate 25 clipped", 40, 30, kAlpha, 25, 20, 0), 6, 3, 22, 17),
      Clipped(Rotated("rotate -15 clipped fractional", 40, 30, kOpaque, -15, 5, 15, true), 10.5f, 0.25f, 12.9f, 25),
      {"scale 1.7 clipped past the image", 30, 20, kAlpha, 1.7f, 0, 0, 1.7f, 1, 1, false, {22.6f, 12.2f, 30, 30}},
  };

  CSoftwareRenderer renderer;
  ASSERT_FALSE(renderer.init(200, 96));
  // One cache slot serves every case in turn, so each draw rebuilds into whatever the previous
  // case left behind.
  std::shared_ptr<IRendererLayerCache> slot;  // one layer drawn with every case in turn
  const CSurface* previous = nullptr;
  std::uint32_t seed = 1;
  for (const SResampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Pre-incrementing the seed gives each picture and each mask its own pattern.
    auto image = Picture(c.width, c.height, c.format, 2654435761u * ++seed);
    auto mask = c.mask ? Picture(c.width, c.height, kGrey, 40503u * ++seed) : nullptr;
    SLayerDraw layer = test::LayerAt(*image, 0, 0);
    layer.world = {c.a, c.b, c.tx, c.c, c.d, c.ty};
    layer.mask = mask.get();
    layer.clipLeft = c.clip[0], layer.clipTop = c.clip[1], layer.clipWidth = c.clip[2], layer.clipHeight = c.clip[3];
    layer.cache = &slot;
    const long before = renderer.resampleCount();
    renderer.drawLayer(layer);
    // Each draw must resample exactly once, so the byte comparison below always checks a freshly
    // built image.
    ASSERT_EQ(renderer.resampleCount(), before + 1);
    auto* cache = dynamic_cast<CSoftwareLayerCache*>(slot.get());
    ASSERT_NE(cache, nullptr);
    ASSERT_TRUE(cache->prepared);
    CSurface& prepared = *cache->prepared;
    // A " moved" case directly follows its base case, with the same image size and the same scale
    // or angle.
    if (std::string(c.name).ends_with(" moved")) {
      EXPECT_EQ(&prepared, previous) << "a rebuild of the same size reuses the prepared surface";
    }
    previous = &prepared;

    // The source rectangle, the output format and the inverse transform as the renderer derives them.
    int src[4] = {0, 0, c.width, c.height};
    // Clip left and top are floored and clamped into the image, and the right and bottom edges are
    // clamped between them and the image size. For example, clip {22.6, 12.2, 30, 30} on a 30x20
    // image gives {22, 12, 30, 20}.
    if (c.clip[2] > 0 && c.clip[3] > 0) {
      const float left = std::floor(c.clip[0]), top = std::floor(c.clip[1]);
      src[0] = static_cast<int>(std::clamp(left, 0.0f, static_cast<float>(c.width)));
      src[1] = static_cast<int>(std::clamp(top, 0.0f, static_cast<float>(c.height)));
      src[2] = static_cast<int>(
          std::clamp(left + std::floor(c.clip[2]), static_cast<float>(src[0]), static_cast<float>(c.width)));
      src[3] = static_cast<int>(
          std::clamp(top + std::floor(c.clip[3]), static_cast<float>(src[1]), static_cast<float>(c.height)));
    }
    const bool identity = c.a == 1 && c.b == 0 && c.c == 0 && c.d == 1;
    // An opaque image gets an alpha output when masked or when transformed, so uncovered corners
    // can stay transparent. An identity-transformed, unmasked layer keeps its own format, and grey
    // stays grey.
    const int format = c.format == kOpaque && (c.mask || !identity) ? kAlpha : c.format;
    ASSERT_EQ(prepared.getFormat(), format);
    // This inverts the 2x2 part through its determinant, which is nonzero for every listed case.
    // The translation is -M^-1 t. For scale 2.5 with tx = 3, inverse[0] = 0.4 and inverse[2] =
    // -1.2.
    const double id = 1.0 / (static_cast<double>(c.a) * c.d - static_cast<double>(c.b) * c.c);
    const double inverse[6] = {
        c.d * id,  -c.b * id, (static_cast<double>(c.b) * c.ty - static_cast<double>(c.d) * c.tx) * id,
        -c.c * id, c.a * id,  (static_cast<double>(c.c) * c.tx - static_cast<double>(c.a) * c.ty) * id};
    CSurface expected;
    ASSERT_FALSE(expected.create(prepared.getWidth(), prepared.getHeight(), format));
    // Only a non-identity linear part is interpolated. An identity layer is copied pixel for
    // pixel, which is the !smooth path.
    ReferenceResample(*image, mask.get(), src, inverse, cache->screen.left, cache->screen.top, !identity, expected);

    // Only the pixel bytes of each row are compared, not any padding beyond them in the pitch.
    const std::size_t rowBytes = static_cast<std::size_t>(prepared.getWidth()) * prepared.getBytesPerPixel();
    int mismatches = 0, covered = 0;
    for (int y = 0; y < prepared.getHeight(); ++y) {
      const std::uint8_t* got = prepared.row(y);
      const std::uint8_t* want = expected.row(y);
      for (std::size_t i = 0; i < rowBytes; ++i) {
        // Nonzero expected bytes are counted so that a case whose box misses the image cannot pass
        // on all-zero output.
        covered += want[i] != 0;
        // Every mismatch is counted, but at most five are reported per case to keep the log
        // readable.
        if (got[i] != want[i] && ++mismatches <= 5) {
          ADD_FAILURE() << "byte " << i << " of row " << y << ": " << int{got[i]} << " instead of " << int{want[i]};
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(covered, 0) << "the case draws nothing";
  }
}

}  // namespace
}  // namespace kavelin
