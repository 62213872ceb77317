// The per-pixel loops of lyedit, the blend through the blitter table, and the separable triangle
// resize.
#include "engine/layer_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/blitters.h"

namespace kavelin {

namespace {

// Only the four-byte formats qualify, so the blitter and the per-pixel loops below may step four
// bytes per pixel. A surface with zero width or height is refused.
bool HasColorPixels(const ISurface& surface) {
  const int format = surface.getFormat();
  return (format == kSurfaceFormatOpaque || format == kSurfaceFormatAlpha) && surface.getWidth() > 0 &&
         surface.getHeight() > 0;
}

// The visitor gets a pointer to the B, G, R, A bytes of each pixel, row by row. A row that yields
// no storage ends the walk there, leaving any later rows untouched.
template <typename F>
void ForEachPixel(ISurface& surface, F f) {
  const int width = surface.getWidth();
  for (int y = 0; y < surface.getHeight(); ++y) {
    std::uint8_t* p = surface.row(y);
    if (!p) return;
    for (int x = 0; x < width; ++x, p += 4) f(p);
  }
}

// The luminance of gray and sepia, in single precision as the image tools of the time computed it.
inline float Luma(const std::uint8_t* p) { return 0.298912f * p[2] + 0.586611f * p[1] + 0.114478f * p[0]; }

}  // namespace

void EditPixels(ISurface& surface, EPixelEdit mode, std::uint32_t argb) {
  if (!HasColorPixels(surface)) return;
  // The colour is split with blue in the low byte and alpha in the high byte. For example
  // 0x80FF4020 gives cb = 0x20, cg = 0x40, cr = 0xFF and ca = 0x80.
  const int cb = static_cast<int>(argb & 0xFF), cg = static_cast<int>((argb >> 8) & 0xFF);
  const int cr = static_cast<int>((argb >> 16) & 0xFF), ca = static_cast<int>(argb >> 24);
  switch (mode) {
    case EPixelEdit::kNegative:
      ForEachPixel(surface, [](std::uint8_t* p) {
        p[0] = static_cast<std::uint8_t>(255 - p[0]);
        p[1] = static_cast<std::uint8_t>(255 - p[1]);
        p[2] = static_cast<std::uint8_t>(255 - p[2]);
      });
      break;
    case EPixelEdit::kGray:
      ForEachPixel(surface, [](std::uint8_t* p) {
        const auto y = static_cast<std::uint8_t>(Luma(p));
        p[0] = p[1] = p[2] = y;
      });
      break;
    // Each channel is the luma scaled by a fixed factor and shifted right by 8. For example a
    // white pixel (luma about 255) gives R = 61200 >> 8 = 239, G = 199 and B = 144.
    case EPixelEdit::kSepia:
      ForEachPixel(surface, [](std::uint8_t* p) {
        const float y = Luma(p);
        p[2] = static_cast<std::uint8_t>(static_cast<int>(y * 240) >> 8);
        p[1] = static_cast<std::uint8_t>(static_cast<int>(y * 200) >> 8);
        p[0] = static_cast<std::uint8_t>(static_cast<int>(y * 145) >> 8);
      });
      break;
    // Unlike the other modes, this one also raises alpha. Each sum is capped at 255, so 200 + 100
    // stores 255 instead of wrapping to 44.
    case EPixelEdit::kAdd:
      ForEachPixel(surface, [=](std::uint8_t* p) {
        p[0] = static_cast<std::uint8_t>(std::min(255, p[0] + cb));
        p[1] = static_cast<std::uint8_t>(std::min(255, p[1] + cg));
        p[2] = static_cast<std::uint8_t>(std::min(255, p[2] + cr));
        p[3] = static_cast<std::uint8_t>(std::min(255, p[3] + ca));
      });
      break;
    // Dividing by 256 instead of 255 means a factor of 255 still darkens slightly: 255 * 255 >> 8
    // = 254. Alpha is not changed.
    case EPixelEdit::kMultiply:
      ForEachPixel(surface, [=](std::uint8_t* p) {
        p[0] = static_cast<std::uint8_t>((p[0] * cb) >> 8);
        p[1] = static_cast<std::uint8_t>((p[1] * cg) >> 8);
        p[2] = static_cast<std::uint8_t>((p[2] * cr) >> 8);
      });
      break;
  }
  // The whole surface is reported as changed, even when ForEachPixel stopped at a missing row.
  surface.markChanged(0, 0, surface.getWidth(), surface.getHeight());
}

void DrawImageOver(ISurface& target, ISurface& source, int left, int top) {
  if (!HasColorPixels(target) || !HasColorPixels(source)) return;
  // Passed to ChooseBlitter to pick the copying variant (1) or the alpha-blending variant (2).
  const int kind = source.getFormat() == kSurfaceFormatAlpha ? 2 : 1;
  const BlitFunction blit = ChooseBlitter(target.getFormat(), kBlendNormal, kind, true);
  const int x0 = std::max(0, left), y0 = std::max(0, top);
  // The right and bottom edges are computed in 64 bits so that a large left plus the source width
  // cannot overflow int before clipping. Example: a target 100 wide, left = -10 and a source 30
  // wide give x0 = 0 and x1 = 20.
  const int x1 = static_cast<int>(std::min<std::int64_t>(target.getWidth(), std::int64_t{left} + source.getWidth()));
  const int y1 = static_cast<int>(std::min<std::int64_t>(target.getHeight(), std::int64_t{top} + source.getHeight()));
  if (!blit || x1 <= x0 || y1 <= y0) return;
  std::uint8_t* dst = target.row(y0);
  // The source row and column are shifted by the same amount the target was clipped. In the
  // example above, source row y0 - top is used and args.src starts (0 - (-10)) * 4 = 40 bytes into
  // it.
  const std::uint8_t* src = source.row(y0 - top);
  if (!dst || !src) return;
  SBlitArgs args;
  args.src = src + static_cast<std::size_t>(x0 - left) * 4;
  args.srcPitch = source.getPitch();
  args.dst = dst + static_cast<std::size_t>(x0) * 4;
  args.dstPitch = target.getPitch();
  // One call covers the clipped rectangle; the blitter steps between rows by the two pitches.
  args.width = x1 - x0;
  args.height = y1 - y0;
  blit(args);
  target.markChanged(x0, y0, x1 - x0, y1 - y0);
}

namespace {

// The source pixels and weights of each output pixel along one axis.
struct SContributions {
  // first, count and offset have one entry per output pixel. weights is one flat array in which
  // output pixel x owns count[x] entries starting at offset[x].
  std::vector<int> first;      // per output pixel: the first source index
  std::vector<int> count;      // per output pixel: how many source pixels
  std::vector<float> weights;  // per output pixel: count weights, from offset[i]
  std::vector<std::size_t> offset;
};

SContributions Contributions(int in, int out) {
  SContributions c;
  // scale maps output positions into source coordinates. When shrinking, the triangle's half-width
  // grows to scale, so every source pixel under an output pixel contributes. When enlarging, the
  // half-width stays at one pixel, which gives linear interpolation.
  const double scale = static_cast<double>(in) / out;
  const double support = std::max(1.0, scale);
  c.first.resize(static_cast<std::size_t>(out));
  c.count.resize(static_cast<std::size_t>(out));
  c.offset.resize(static_cast<std::size_t>(out));
  for (int x = 0; x < out; ++x) {
    // Worked case in = 4, out = 2: scale = 2 and support = 2. For x = 0, center = 1.0 and the
    // range is 0..3. The raw weights are 0.75, 0.75 and 0.25, and index 3 is negative and skipped.
    // The total is 1.75, so the stored weights become 0.43, 0.43 and 0.14, with first = 0 and
    // count = 3.
    const double center = (x + 0.5) * scale;
    const int lo = std::max(0, static_cast<int>(std::floor(center - support)));
    const int hi = std::min(in - 1, static_cast<int>(std::ceil(center + support)));
    // The offset is taken before any push, so it points at this output pixel's first weight.
    c.offset[static_cast<std::size_t>(x)] = c.weights.size();
    double total = 0;
    int first = -1, n = 0;
    for (int i = lo; i <= hi; ++i) {
      const double w = 1.0 - std::abs(i + 0.5 - center) / support;
      if (w <= 0) continue;
      if (first < 0) first = i;
      // Indexes between first and i with no weight still take a slot, so the run stays contiguous.
      while (first + n < i) {
        c.weights.push_back(0.0f);
        ++n;
      }
      c.weights.push_back(static_cast<float>(w));
      ++n;
      total += w;
    }
    if (first < 0) {  // cannot happen with a support of at least one pixel; kept for safety
      first = std::clamp(static_cast<int>(center), 0, in - 1);
      c.weights.push_back(1.0f);
      n = 1;
      total = 1;
    }
    // Normalising makes each run sum to 1, so flat areas keep their value and the edges, where the
    // range is clipped, are not darkened.
    for (int k = 0; k < n; ++k)
      c.weights[c.offset[static_cast<std::size_t>(x)] + static_cast<std::size_t>(k)] /= static_cast<float>(total);
    c.first[static_cast<std::size_t>(x)] = first;
    c.count[static_cast<std::size_t>(x)] = n;
  }
  return c;
}

}  // namespace

bool ResizeImage(ISurface& source, ISurface& out, int width, int height) {
  const int format = source.getFormat();
  const int in_w = source.getWidth(), in_h = source.getHeight();
  // true means failure, here before out is touched. A zero-sized source is refused as well as an
  // out-of-range target size.
  if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide || in_w < 1 || in_h < 1)
    return true;
  // A nonzero result from create is treated as failure, and nothing is drawn.
  if (out.create(width, height, format)) return true;
  const int channels = BytesPerPixel(format);
  const SContributions cols = Contributions(in_w, width);
  const SContributions rows = Contributions(in_h, height);
  // Horizontal pass into floats, then the vertical pass into the output.
  const std::size_t line = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  // Intermediate image: in_h rows, each already at the target width, kept as floats so the
  // vertical pass rounds only once. For example, width 1280 with 4 channels and in_h 720 gives
  // 3,686,400 floats.
  std::vector<float> middle(line * static_cast<std::size_t>(in_h));
  for (int y = 0; y < in_h; ++y) {
    const std::uint8_t* s = source.row(y);
    if (!s) return true;
    float* m = middle.data() + line * static_cast<std::size_t>(y);
    for (int x = 0; x < width; ++x) {
      const std::size_t ux = static_cast<std::size_t>(x);
      const float* w = cols.weights.data() + cols.offset[ux];
      const std::uint8_t* p = s + static_cast<std::size_t>(cols.first[ux]) * static_cast<std::size_t>(channels);
      for (int ch = 0; ch < channels; ++ch) {
        float sum = 0;
        // Channels are interleaved, so the k-th contributing pixel's channel ch is at k * channels
        // + ch from the run's first pixel.
        for (int k = 0; k < cols.count[ux]; ++k) sum += w[k] * p[k * channels + ch];
        m[ux * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch)] = sum;
      }
    }
  }
  for (int y = 0; y < height; ++y) {
    const std::size_t uy = static_cast<std::size_t>(y);
    std::uint8_t* d = out.row(y);
    const float* w = rows.weights.data() + rows.offset[uy];
    for (std::size_t i = 0; i < line; ++i) {
      float sum = 0;
      for (int k = 0; k < rows.count[uy]; ++k)
        sum += w[k] * middle[line * static_cast<std::size_t>(rows.first[uy] + k) + i];
      // Each sum is rounded to the nearest integer and clamped, since float error can push a sum
      // of in-range bytes slightly past 255 or below 0.
      d[i] = static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
    }
    // In the opaque format the fourth byte is forced to 255 rather than keeping the filtered
    // value.
    if (format == kSurfaceFormatOpaque)
      for (int x = 0; x < width; ++x) d[static_cast<std::size_t>(x) * 4 + 3] = 255;
  }
  out.markChanged(0, 0, width, height);
  return false;
}

bool CopyImage(ISurface& source, ISurface& out) {
  const int width = source.getWidth(), height = source.getHeight();
  if (out.create(width, height, source.getFormat())) return true;
  // Only width times the pixel size is copied per row, so each surface's own pitch may differ from
  // the other's. A missing row stops the copy with true, after the rows already copied.
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(source.getBytesPerPixel());
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* s = source.row(y);
    std::uint8_t* d = out.row(y);
    if (!s || !d) return true;
    std::memcpy(d, s, bytes);
  }
  out.markChanged(0, 0, width, height);
  return false;
}

}  // namespace kavelin
