// The software renderer: preparing each layer's image screen-aligned (resampling, clip, mask,
// transition mask, colour effects) and combining it with the target through the blitters.
#include "graphics/software_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/blitters.h"
#include "graphics/layer_source.h"
#include "platform/frame_presenter.h"
#include "platform/window_system.h"

namespace kavelin {
namespace {

SPixelRect Intersect(const SPixelRect& r, const SPixelRect& s) {
  return {std::max(r.left, s.left), std::max(r.top, s.top), std::min(r.right, s.right), std::min(r.bottom, s.bottom)};
}

// Bounding box of the mapped pixel centres of a w x h source, floored (a layer across the left or
// top edge keeps its exact position; truncation would move it 1 px right or down).
SPixelRect ScreenBox(const SAffine2D& m, int w, int h) {
  const float xs[2] = {0.5f, static_cast<float>(w) - 0.5f};
  const float ys[2] = {0.5f, static_cast<float>(h) - 0.5f};
  float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (float y : ys) {
    for (float x : xs) {
      const float sx = m.a * x + m.b * y + m.tx;
      const float sy = m.c * x + m.d * y + m.ty;
      minX = std::min(minX, sx);
      maxX = std::max(maxX, sx);
      minY = std::min(minY, sy);
      maxY = std::max(maxY, sy);
    }
  }
  static constexpr float kLimit = 1.0e8f;  // beyond any target; keeps the int conversion defined
  auto fl = [](float v) { return static_cast<int>(std::floor(std::clamp(v, -kLimit, kLimit))); };
  return {fl(minX), fl(minY), fl(maxX) + 1, fl(maxY) + 1};
}

// The output pixels px in [0, n) with lo <= f0 + px * d < hi, as [first, last). Exact in integers,
// so the spans agree with stepping f by d pixel by pixel.
void SolveSpan(std::int64_t f0, std::int64_t d, std::int64_t lo, std::int64_t hi, int n, int& first, int& last) {
  auto floorDiv = [](std::int64_t a, std::int64_t b) {  // b > 0
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
  };
  auto ceilDiv = [](std::int64_t a, std::int64_t b) {  // b > 0
    const std::int64_t q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
  };
  std::int64_t a = 0, b = n;
  if (d == 0) {
    if (f0 < lo || f0 >= hi) b = 0;
  } else if (d > 0) {
    a = ceilDiv(lo - f0, d);
    b = ceilDiv(hi - f0, d);
  } else {
    a = floorDiv(f0 - hi, -d) + 1;
    b = floorDiv(f0 - lo, -d) + 1;
  }
  a = std::clamp<std::int64_t>(a, 0, n);
  b = std::clamp<std::int64_t>(b, a, n);
  first = static_cast<int>(a);
  last = static_cast<int>(b);
}

struct SWeights {
  int w00, w10, w01, w11;
};

// Bilinear weights of the fraction bytes; they sum to 258 or 259.
inline SWeights Weights(std::int64_t fx, std::int64_t fy) {
  const int fxb = static_cast<int>((fx >> 8) & 0xFF), fyb = static_cast<int>((fy >> 8) & 0xFF);
  return {(((256 - fyb) * (255 - fxb)) >> 8) + 1, (((256 - fyb) * fxb) >> 8) + 1, (((fyb + 1) * (255 - fxb)) >> 8) + 1,
          ((fxb * (fyb + 1)) >> 8) + 1};
}

inline int BilinearMask(const std::uint8_t* r0, std::size_t pitch, const SWeights& w) {
  const std::uint8_t* r1 = r0 + pitch;
  return std::min(255,
                  ((r0[0] * w.w00) >> 8) + ((r0[1] * w.w10) >> 8) + ((r1[0] * w.w01) >> 8) + ((r1[1] * w.w11) >> 8));
}

// One block of bilinear output pixels, gathered so that the arithmetic runs over plain arrays the
// compiler turns into vector code: each pixel's four neighbours byte for byte in the output's
// order, and its fraction bytes (x | y << 8) repeated once per channel.
constexpr int kBlockPixels = 64;
struct SBilinearBlock {
  alignas(16) std::uint8_t p00[kBlockPixels * 4];
  alignas(16) std::uint8_t p10[kBlockPixels * 4];
  alignas(16) std::uint8_t p01[kBlockPixels * 4];
  alignas(16) std::uint8_t p11[kBlockPixels * 4];
  alignas(16) std::uint16_t fraction[kBlockPixels * 4];
  std::uint8_t mask[kBlockPixels];
};

// n channel bytes of a block: each product truncated on its own and the sum limited to 255. The
// weights sum to 258..259, so four equal neighbours could come out a unit off (an opaque image
// would turn faintly transparent inside): such a channel is copied as it is. Every value fits 16
// bits (a weight is at most 256, a product at most 255 x 256), so the vector code uses 16-bit
// lanes, and one loop over bytes rather than pixels keeps it free of shuffles.
void BilinearChannels(const SBilinearBlock& block, int n, std::uint8_t* out) {
  using U16 = std::uint16_t;
  for (int j = 0; j < n; ++j) {
    const U16 fx = block.fraction[j] & 0xFF, fy = block.fraction[j] >> 8;
    const U16 w00 = static_cast<U16>((static_cast<U16>((256 - fy) * (255 - fx)) >> 8) + 1);
    const U16 w10 = static_cast<U16>((static_cast<U16>((256 - fy) * fx) >> 8) + 1);
    const U16 w01 = static_cast<U16>((static_cast<U16>((fy + 1) * (255 - fx)) >> 8) + 1);
    const U16 w11 = static_cast<U16>((static_cast<U16>((fy + 1) * fx) >> 8) + 1);
    const std::uint8_t v00 = block.p00[j], v10 = block.p10[j], v01 = block.p01[j], v11 = block.p11[j];
    const U16 v = static_cast<U16>((static_cast<U16>(v00 * w00) >> 8) + (static_cast<U16>(v10 * w10) >> 8) +
                                   (static_cast<U16>(v01 * w01) >> 8) + (static_cast<U16>(v11 * w11) >> 8));
    // v is at most 4 x 255: anything in bits 8 and 9 saturates the byte (cheaper than a minimum).
    const std::uint8_t sum = static_cast<std::uint8_t>(v | static_cast<U16>(0 - (v >> 8)));
    const bool equal = (v00 == v10) & (v00 == v01) & (v00 == v11);
    out[j] = equal ? v00 : sum;
  }
}

struct SResampleRows {
  const std::uint8_t* base;
  std::size_t pitch;
  const std::uint8_t* maskBase;
  std::size_t maskPitch;
};

// One output row of a four-byte source into a four-byte output: [0, first) and [last, n) lie
// outside the source rectangle, [first, innerFirst) and [innerLast, last) on its last column or
// row (nearest), [innerFirst, innerLast) fully inside (bilinear).
template <bool kMask, bool kForceAlpha>
void ResampleRow32(const SResampleRows& in, std::int64_t fx, std::int64_t fy, std::int64_t colX, std::int64_t colY,
                   int n, int first, int innerFirst, int innerLast, int last, SBilinearBlock& block,
                   std::uint8_t* out) {
  std::memset(out, 0, static_cast<std::size_t>(first) * 4);
  std::memset(out + static_cast<std::size_t>(last) * 4, 0, static_cast<std::size_t>(n - last) * 4);
  // An opaque source gets alpha 255; a mask value m scales alpha by (m + 1) / 256.
  auto finish = [](std::uint8_t* p, int m) {
    if (kForceAlpha) p[3] = 255;
    if (kMask) p[3] = static_cast<std::uint8_t>((p[3] * (m + 1)) >> 8);
  };
  auto nearest = [&](int from, int to) {
    std::int64_t x = fx + colX * from, y = fy + colY * from;
    for (int px = from; px < to; ++px, x += colX, y += colY) {
      const std::size_t ix = static_cast<std::size_t>(x >> 16), iy = static_cast<std::size_t>(y >> 16);
      std::uint8_t* p = out + static_cast<std::size_t>(px) * 4;
      std::memcpy(p, in.base + iy * in.pitch + ix * 4, 4);
      finish(p, kMask ? in.maskBase[iy * in.maskPitch + ix] : 0);
    }
  };
  nearest(first, innerFirst);
  for (int start = innerFirst; start < innerLast; start += kBlockPixels) {
    const int count = std::min(kBlockPixels, innerLast - start);
    std::int64_t x = fx + colX * start, y = fy + colY * start;
    // Locals: the block's stores could otherwise alias in and force a reload per pixel.
    const std::uint8_t* const base = in.base;
    const std::size_t pitch = in.pitch;
    for (int k = 0; k < count; ++k, x += colX, y += colY) {
      const std::size_t ix = static_cast<std::size_t>(x >> 16), iy = static_cast<std::size_t>(y >> 16);
      const std::uint8_t* p00 = base + iy * pitch + ix * 4;
      const std::size_t at = static_cast<std::size_t>(k) * 4;
      std::memcpy(block.p00 + at, p00, 4);
      std::memcpy(block.p10 + at, p00 + 4, 4);
      std::memcpy(block.p01 + at, p00 + pitch, 4);
      std::memcpy(block.p11 + at, p00 + pitch + 4, 4);
      // The fraction bytes once per channel: one multiply and one store.
      const std::uint64_t f = static_cast<std::uint64_t>(((x >> 8) & 0xFF) | (y & 0xFF00)) * 0x0001000100010001ull;
      std::memcpy(block.fraction + at, &f, 8);
      if (kMask)
        block.mask[k] =
            static_cast<std::uint8_t>(BilinearMask(in.maskBase + iy * in.maskPitch + ix, in.maskPitch, Weights(x, y)));
    }
    std::uint8_t* o = out + static_cast<std::size_t>(start) * 4;
    BilinearChannels(block, count * 4, o);
    if (kMask || kForceAlpha) {
      for (int k = 0; k < count; ++k) finish(o + static_cast<std::size_t>(k) * 4, kMask ? block.mask[k] : 0);
    }
  }
  nearest(innerLast, last);
}

// Resamples the source rectangle of image (and mask) into out, whose pixel (0, 0) is screen pixel
// (left, top). inverse maps screen pixels to source-rectangle coordinates. Positions step in 16.16
// fixed point; smooth = bilinear where the 2x2 neighbourhood lies inside the rectangle, nearest on
// its last column and row.
void Resample(ISurface& image, ISurface* mask, const SSourceRect& src, const double inverse[6], int left, int top,
              bool smooth, CSurface& out) {
  const int inBpp = image.getBytesPerPixel();
  const int outBpp = out.getBytesPerPixel();
  // An opaque source read where alpha is used has alpha 255.
  const bool forceAlpha = image.getFormat() == kSurfaceFormatOpaque && out.getFormat() == kSurfaceFormatAlpha;
  const double sx = inverse[0] * left + inverse[1] * top + inverse[2] + src.x0;
  const double sy = inverse[3] * left + inverse[4] * top + inverse[5] + src.y0;
  auto fixed = [](double v) { return static_cast<std::int64_t>(std::llround(std::clamp(v, -1.0e9, 1.0e9) * 65536.0)); };
  const std::int64_t colX = fixed(inverse[0]), colY = fixed(inverse[3]);
  const std::int64_t rowX = fixed(inverse[1]), rowY = fixed(inverse[4]);
  std::int64_t rowStartX = fixed(sx), rowStartY = fixed(sy);
  // Raw rows: the per-sample virtual row() call costs more than the arithmetic.
  const SResampleRows in{image.row(0), image.getPitch(), mask ? mask->row(0) : nullptr, mask ? mask->getPitch() : 0};
  const int width = out.getWidth();
  SBilinearBlock block;
  using Row32 = void (*)(const SResampleRows&, std::int64_t, std::int64_t, std::int64_t, std::int64_t, int, int, int,
                         int, int, SBilinearBlock&, std::uint8_t*);
  Row32 row32 = nullptr;
  if (inBpp == 4 && outBpp == 4) {
    row32 = mask ? (forceAlpha ? ResampleRow32<true, true> : ResampleRow32<true, false>)
                 : (forceAlpha ? ResampleRow32<false, true> : ResampleRow32<false, false>);
  }
  auto x16 = [](int v) { return static_cast<std::int64_t>(v) * 65536; };
  for (int py = 0; py < out.getHeight(); ++py, rowStartX += rowX, rowStartY += rowY) {
    std::uint8_t* o = out.row(py);
    // The pixels whose sample lies in the rectangle, and those whose 2x2 neighbourhood does.
    int first, last, yFirst, yLast;
    SolveSpan(rowStartX, colX, x16(src.x0), x16(src.x1), width, first, last);
    SolveSpan(rowStartY, colY, x16(src.y0), x16(src.y1), width, yFirst, yLast);
    first = std::max(first, yFirst);
    last = std::max(first, std::min(last, yLast));
    int innerFirst = first, innerLast = first;
    if (smooth) {
      SolveSpan(rowStartX, colX, x16(src.x0), x16(src.x1 - 1), width, innerFirst, innerLast);
      SolveSpan(rowStartY, colY, x16(src.y0), x16(src.y1 - 1), width, yFirst, yLast);
      innerFirst = std::max(innerFirst, yFirst);
      innerLast = std::max(innerFirst, std::min(innerLast, yLast));
      if (innerFirst >= innerLast) innerFirst = innerLast = first;
    }
    if (row32) {
      row32(in, rowStartX, rowStartY, colX, colY, width, first, innerFirst, innerLast, last, block, o);
      continue;
    }
    // Single-channel images: the same rules one byte at a time.
    std::memset(o, 0, static_cast<std::size_t>(width) * static_cast<std::size_t>(outBpp));
    std::int64_t fx = rowStartX + colX * first, fy = rowStartY + colY * first;
    for (int px = first; px < last; ++px, fx += colX, fy += colY) {
      const std::size_t x = static_cast<std::size_t>(fx >> 16), y = static_cast<std::size_t>(fy >> 16);
      const std::uint8_t* p00 = in.base + y * in.pitch + x * static_cast<std::size_t>(inBpp);
      std::uint8_t* po = o + static_cast<std::size_t>(px) * static_cast<std::size_t>(outBpp);
      if (px < innerFirst || px >= innerLast) {
        for (int ch = 0; ch < outBpp; ++ch) po[ch] = p00[ch];
        continue;
      }
      const SWeights w = Weights(fx, fy);
      for (int ch = 0; ch < outBpp; ++ch) {
        const std::uint8_t* p01 = p00 + in.pitch;
        const int v00 = p00[ch], v10 = p00[ch + inBpp], v01 = p01[ch], v11 = p01[ch + inBpp];
        if (v00 == v10 && v00 == v01 && v00 == v11) {
          po[ch] = static_cast<std::uint8_t>(v00);
          continue;
        }
        const int v = ((v00 * w.w00) >> 8) + ((v10 * w.w10) >> 8) + ((v01 * w.w01) >> 8) + ((v11 * w.w11) >> 8);
        po[ch] = static_cast<std::uint8_t>(std::min(v, 255));
      }
    }
  }
}

}  // namespace

std::uint8_t TransitionAlpha(int u, int vague, int step) {
  const int lo = step - vague, hi = step + vague;
  if (u <= lo) return 255;
  if (u >= hi) return 0;
  const float k = 256.0f / static_cast<float>(2 * vague);
  const float v = std::floor(static_cast<float>(hi - u) * k);
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

void ApplyColorEffects(ISurface& surface, bool negative, bool grayscale, std::uint32_t colorMultiply) {
  if (surface.getBytesPerPixel() != 4 || (!negative && !grayscale && colorMultiply == 0)) return;
  const int mul[3] = {static_cast<int>(colorMultiply & 0xFF), static_cast<int>((colorMultiply >> 8) & 0xFF),
                      static_cast<int>((colorMultiply >> 16) & 0xFF)};  // B, G, R as the bytes lie
  for (int y = 0; y < surface.getHeight(); ++y) {
    std::uint8_t* p = surface.row(y);
    for (int x = 0; x < surface.getWidth(); ++x, p += 4) {
      if (negative) {
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(255 - p[c]);
      }
      if (grayscale) {
        const double g = 0.298912 * p[2] + 0.586611 * p[1] + 0.114478 * p[0];
        const auto v = static_cast<std::uint8_t>(std::min(255.0, std::floor(g + 0.5)));
        p[0] = p[1] = p[2] = v;
      }
      if (colorMultiply != 0) {
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * mul[c] + 127) / 255);
      }
    }
  }
}

CSoftwareRenderer::CSoftwareRenderer(std::unique_ptr<IFramePresenter> presenter) : presenter_(std::move(presenter)) {}

CSoftwareRenderer::~CSoftwareRenderer() = default;

bool CSoftwareRenderer::init(IWindowSystem& window) {
  int width = 0, height = 0;
  window.GetClientSize(width, height);
  if (width < 1 || height < 1) {
    // A minimised window reports no client area until it is restored.
    window.RestoreWindow();
    window.GetClientSize(width, height);
  }
  return init(width, height);
}

bool CSoftwareRenderer::init(int width, int height) {
  if (width < 1 || height < 1 || back_.create(width, height, kSurfaceFormatOpaque)) {
    back_.create(0, 0, kSurfaceFormatOpaque);
    return true;
  }
  back_.clear();
  return false;
}

void CSoftwareRenderer::present() {
  if (presenter_ && back_.getWidth() > 0 && back_.getHeight() > 0)
    presenter_->present(back_.row(0), back_.getPitch(), back_.getWidth(), back_.getHeight());
}

bool CSoftwareRenderer::presentRect(int x, int y, int w, int h) {
  const SPixelRect r = Intersect({x, y, x + w, y + h}, {0, 0, back_.getWidth(), back_.getHeight()});
  if (r.empty()) return true;
  if (presenter_)
    presenter_->presentRect(back_.row(0), back_.getPitch(), back_.getWidth(), back_.getHeight(), r.left, r.top,
                            r.width(), r.height());
  return false;
}

void CSoftwareRenderer::clear() {
  ISurface& target = currentTarget();
  target.lock();
  target.clear();
}

void CSoftwareRenderer::setRenderTarget(SurfacePtr surface) {
  // A pending clear that no layer consumed still empties the target it was meant for; carried
  // over, it would make the next layer replace a different target.
  if (target_ && pendingClear_ == 1 && surface != target_) {
    target_->lock();
    target_->clear();
    pendingClear_ = 0;
  }
  target_ = std::move(surface);
}

bool CSoftwareRenderer::capture(ISurface& surface) {
  const int w = back_.getWidth(), h = back_.getHeight();
  if (surface.create(w, h, kSurfaceFormatOpaque, 0)) return true;
  surface.lock();
  for (int y = 0; y < h; ++y) std::memcpy(surface.row(y), back_.row(y), static_cast<std::size_t>(w) * 4);
  return false;
}

void CSoftwareRenderer::buildTransitionAlpha(const SLayerDraw& layer, CSoftwareLayerCache& cache) {
  ISurface* mask = UsableMask(layer);
  if (!mask || layer.transitionVague < 0) {
    cache.transitionAlpha.reset();
    return;
  }
  auto& alpha = cache.transitionAlpha;
  if (!alpha || alpha->getWidth() != mask->getWidth() || alpha->getHeight() != mask->getHeight()) {
    alpha = std::make_unique<CSurface>();
    if (alpha->create(mask->getWidth(), mask->getHeight(), kSurfaceFormatGrey) &&
        alpha->create(mask->getWidth(), mask->getHeight(), kSurfaceFormatGrey)) {
      alpha.reset();
      return;
    }
  }
  std::uint8_t table[256];
  for (int u = 0; u < 256; ++u) table[u] = TransitionAlpha(u, layer.transitionVague, layer.transitionStep);
  mask->lock();
  for (int y = 0; y < mask->getHeight(); ++y) {
    const std::uint8_t* in = mask->row(y);
    std::uint8_t* out = alpha->row(y);
    for (int x = 0; x < mask->getWidth(); ++x) out[x] = table[in[x]];
  }
}

void CSoftwareRenderer::prepare(const SLayerDraw& layer, CSoftwareLayerCache& cache) {
  ISurface& image = *layer.image;
  const SSourceRect src = SourceRect(layer);
  ISurface* mask = UsableMask(layer);
  if (mask && layer.transitionVague >= 0 && cache.transitionAlpha) mask = cache.transitionAlpha.get();
  const SAffine2D& m = layer.world;
  const float det = m.a * m.d - m.b * m.c;
  if (src.x1 <= src.x0 || src.y1 <= src.y0 || det == 0.0f || !std::isfinite(det)) {
    cache.prepared.reset();
    cache.shared = false;
    cache.screen = {};
    cache.prepared_once = false;
    return;
  }
  const int clip[4] = {src.x0, src.y0, src.x1, src.y1};
  const bool same = cache.prepared_once && cache.a == m.a && cache.b == m.b && cache.c == m.c && cache.d == m.d &&
                    cache.image == layer.image && cache.mask == layer.mask && std::equal(clip, clip + 4, cache.clip) &&
                    cache.negative == layer.negative && cache.grayscale == layer.grayscale &&
                    cache.colorMultiply == layer.colorMultiply && cache.vague == layer.transitionVague &&
                    cache.step == layer.transitionStep;
  SPixelRect screen = ScreenBox(m, src.x1 - src.x0, src.y1 - src.y0);
  // A layer that only moved keeps its prepared image; only the rectangle follows.
  if (same && !(layer.dirty & 4u) && !cache.cut && (cache.shared || cache.prepared)) {
    if (cache.prepared) {
      screen.right = screen.left + cache.prepared->getWidth();
      screen.bottom = screen.top + cache.prepared->getHeight();
    }
    cache.screen = screen;
    return;
  }
  cache.prepared_once = true;
  cache.a = m.a, cache.b = m.b, cache.c = m.c, cache.d = m.d;
  cache.image = layer.image;
  cache.mask = layer.mask;
  std::copy(clip, clip + 4, cache.clip);
  cache.negative = layer.negative;
  cache.grayscale = layer.grayscale;
  cache.colorMultiply = layer.colorMultiply;
  cache.vague = layer.transitionVague;
  cache.step = layer.transitionStep;
  cache.cut = false;
  cache.screen = screen;
  const bool identity = IdentityLinear(m);
  const bool effect = HasColorEffect(layer) && image.getFormat() != kSurfaceFormatGrey;
  if (identity && !src.clipped && !mask && !effect) {
    cache.prepared.reset();
    cache.shared = true;
    return;
  }
  cache.shared = false;
  ISurface& target = currentTarget();
  const SPixelRect bounds{0, 0, target.getWidth(), target.getHeight()};
  const SPixelRect visible = Intersect(screen, bounds);
  if (!(visible == screen)) cache.cut = true;
  cache.screen = visible;
  if (visible.empty()) {
    cache.cut = true;
    cache.prepared.reset();
    return;
  }
  int format = image.getFormat();
  // With a mask, or rotated or scaled, an opaque image gains alpha: pixels outside the source are
  // transparent rather than black, as on the GPU.
  if (format == kSurfaceFormatOpaque && (mask || !identity)) format = kSurfaceFormatAlpha;
  // A rebuild of the same size and format writes over the previous prepared image (every pixel
  // is written) instead of allocating a new one each frame.
  std::unique_ptr<CSurface> out = std::move(cache.prepared);
  if (!out || out->getWidth() != visible.width() || out->getHeight() != visible.height() ||
      out->getFormat() != format) {
    out = std::make_unique<CSurface>();
    if (out->create(visible.width(), visible.height(), format)) {
      cache.screen = {};
      return;
    }
  }
  const double id = 1.0 / (static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c);
  const double inverse[6] = {
      m.d * id,  -m.b * id, (static_cast<double>(m.b) * m.ty - static_cast<double>(m.d) * m.tx) * id,
      -m.c * id, m.a * id,  (static_cast<double>(m.c) * m.tx - static_cast<double>(m.a) * m.ty) * id};
  image.lock();
  if (mask) mask->lock();
  Resample(image, mask, src, inverse, visible.left, visible.top, !identity, *out);
  if (effect) ApplyColorEffects(*out, layer.negative, layer.grayscale, layer.colorMultiply);
  cache.prepared = std::move(out);
  ++resamples_;
}

void CSoftwareRenderer::drawLayer(const SLayerDraw& layer) {
  if (!layer.image) return;
  CSoftwareLayerCache local;
  CSoftwareLayerCache* cache = &local;
  if (layer.cache) {
    cache = dynamic_cast<CSoftwareLayerCache*>(layer.cache->get());
    if (!cache) {
      auto fresh = std::make_shared<CSoftwareLayerCache>();
      cache = fresh.get();
      *layer.cache = std::move(fresh);
    }
  }
  buildTransitionAlpha(layer, *cache);
  prepare(layer, *cache);
  ISurface* src = cache->shared ? layer.image : cache->prepared.get();
  if (!src) return;
  ISurface& target = currentTarget();
  const SPixelRect screen = cache->screen;
  const SPixelRect bounds{0, 0, target.getWidth(), target.getHeight()};
  SPixelRect area = Intersect(screen, bounds);
  area = Intersect(area, {screen.left, screen.top, screen.left + src->getWidth(), screen.top + src->getHeight()});
  if (area.empty()) return;
  target.lock();
  src->lock();
  const int bpp = src->getBytesPerPixel();
  const int sx = area.left - screen.left, sy = area.top - screen.top;
  const int a = static_cast<int>(std::floor(std::clamp(layer.opacity, 0.0f, 1.0f) * 255.0f + 0.5f));
  // The first layer drawn into a freshly set render target is blended over transparent black, as
  // on the GPU. Only a set render target consumes the flag: the back buffer never has a transition
  // pending. An opaque normal layer at full opacity over the whole target replaces every pixel
  // anyway: the clear is skipped.
  if (pendingClear_ == 1 && target_) {
    const bool replacesAll =
        area == bounds && layer.mode == kBlendNormal && src->getFormat() == kSurfaceFormatOpaque && a == 255;
    if (!replacesAll) target.clear();
    pendingClear_ = 0;
  }
  const BlitFunction blit = ChooseBlitter(target.getFormat(), layer.mode, src->getFormat(), a == 255);
  if (!blit || bpp != 4) return;
  SBlitArgs args;
  args.src = src->row(sy) + static_cast<std::size_t>(sx) * 4;
  args.srcPitch = src->getPitch();
  args.dst = target.row(area.top) + static_cast<std::size_t>(area.left) * 4;
  args.dstPitch = target.getPitch();
  args.width = area.width();
  args.height = area.height();
  args.alpha = a;
  args.colorKey = layer.colorKey;
  blit(args);
}

}  // namespace kavelin
