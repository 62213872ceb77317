// The software renderer: preparing each layer's image screen-aligned (resampling, clip, mask,
// transition mask, colour effects) and combining it with the target through the blitters.
#include "graphics/software_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/blitters.h"
#include "platform/frame_presenter.h"
#include "platform/window_system.h"

namespace kavelin {
namespace {

SPixelRect Intersect(const SPixelRect& r, const SPixelRect& s) {
  return {std::max(r.left, s.left), std::max(r.top, s.top), std::min(r.right, s.right), std::min(r.bottom, s.bottom)};
}

bool IdentityLinear(const SAffine2D& m) { return m.a == 1.0f && m.b == 0.0f && m.c == 0.0f && m.d == 1.0f; }

bool HasEffect(const SLayerDraw& layer) { return layer.negative || layer.grayscale || layer.colorMultiply != 0; }

// The mask the renderer honours: format 0 and the image's size (others are refused where masks are
// set; here they are ignored rather than sampled out of step with the image).
ISurface* UsableMask(const SLayerDraw& layer) {
  ISurface* mask = layer.mask;
  if (!mask || mask->getFormat() != kSurfaceFormatGrey) return nullptr;
  if (mask->getWidth() != layer.image->getWidth() || mask->getHeight() != layer.image->getHeight()) return nullptr;
  return mask;
}

struct SSourceRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool clipped = false;
};

SSourceRect SourceRect(const SLayerDraw& layer) {
  const int w = layer.image->getWidth();
  const int h = layer.image->getHeight();
  SSourceRect r{0, 0, w, h, false};
  if (layer.clipWidth > 0.0f && layer.clipHeight > 0.0f) {
    const float left = std::floor(layer.clipLeft);
    const float top = std::floor(layer.clipTop);
    r.x0 = static_cast<int>(std::clamp(left, 0.0f, static_cast<float>(w)));
    r.y0 = static_cast<int>(std::clamp(top, 0.0f, static_cast<float>(h)));
    r.x1 = static_cast<int>(
        std::clamp(left + std::floor(layer.clipWidth), static_cast<float>(r.x0), static_cast<float>(w)));
    r.y1 = static_cast<int>(
        std::clamp(top + std::floor(layer.clipHeight), static_cast<float>(r.y0), static_cast<float>(h)));
    r.clipped = true;
  }
  return r;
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

// Resamples the source rectangle of image (and mask) into out, whose pixel (0, 0) is screen pixel
// (left, top). inverse maps screen pixels to source-rectangle coordinates.
void Resample(ISurface& image, ISurface* mask, const SSourceRect& src, const double inverse[6], int left, int top,
              bool smooth, CSurface& out) {
  const int inBpp = image.getBytesPerPixel();
  const int outBpp = out.getBytesPerPixel();
  // An opaque source read where alpha is used has alpha 255.
  const bool forceAlpha = image.getFormat() == kSurfaceFormatOpaque && out.getFormat() == kSurfaceFormatAlpha;
  const int channels = outBpp;
  const double sx = inverse[0] * left + inverse[1] * top + inverse[2] + src.x0;
  const double sy = inverse[3] * left + inverse[4] * top + inverse[5] + src.y0;
  auto fixed = [](double v) { return static_cast<std::int64_t>(std::llround(std::clamp(v, -1.0e9, 1.0e9) * 65536.0)); };
  const std::int64_t colX = fixed(inverse[0]), colY = fixed(inverse[3]);
  const std::int64_t rowX = fixed(inverse[1]), rowY = fixed(inverse[4]);
  std::int64_t rowStartX = fixed(sx), rowStartY = fixed(sy);
  // Raw rows: the per-sample virtual row() call costs more than the arithmetic.
  const std::uint8_t* base = image.row(0);
  const std::size_t pitch = image.getPitch();
  const std::uint8_t* maskBase = mask ? mask->row(0) : nullptr;
  const std::size_t maskPitch = mask ? mask->getPitch() : 0;
  // Channels read from the image; an opaque source's byte 3 is written as 255 instead.
  const int read = forceAlpha ? 3 : channels;
  for (int py = 0; py < out.getHeight(); ++py, rowStartX += rowX, rowStartY += rowY) {
    std::uint8_t* o = out.row(py);
    std::int64_t fx = rowStartX, fy = rowStartY;
    for (int px = 0; px < out.getWidth(); ++px, fx += colX, fy += colY, o += outBpp) {
      const std::int64_t ix = fx >> 16, iy = fy >> 16;
      if (ix < src.x0 || iy < src.y0 || ix >= src.x1 || iy >= src.y1) {
        std::memset(o, 0, static_cast<std::size_t>(outBpp));
        continue;
      }
      const std::size_t x = static_cast<std::size_t>(ix), y = static_cast<std::size_t>(iy);
      const std::uint8_t* p00 = base + y * pitch + x * static_cast<std::size_t>(inBpp);
      const bool edge = ix + 1 >= src.x1 || iy + 1 >= src.y1;
      int m = 0;
      if (!smooth || edge) {
        for (int ch = 0; ch < read; ++ch) o[ch] = p00[ch];
        if (mask) m = maskBase[y * maskPitch + x];
      } else {
        const std::uint8_t* p10 = p00 + inBpp;
        const std::uint8_t* p01 = p00 + pitch;
        const std::uint8_t* p11 = p01 + inBpp;
        const int fxb = static_cast<int>((fx >> 8) & 0xFF), fyb = static_cast<int>((fy >> 8) & 0xFF);
        const int w00 = (((256 - fyb) * (255 - fxb)) >> 8) + 1;
        const int w10 = (((256 - fyb) * fxb) >> 8) + 1;
        const int w01 = (((fyb + 1) * (255 - fxb)) >> 8) + 1;
        const int w11 = ((fxb * (fyb + 1)) >> 8) + 1;
        for (int ch = 0; ch < read; ++ch) {
          const int v00 = p00[ch], v10 = p10[ch], v01 = p01[ch], v11 = p11[ch];
          // The weights sum to 258..259 and each product is truncated, so four equal neighbours
          // could come out a unit off: an opaque image would turn faintly transparent inside.
          if (v00 == v10 && v00 == v01 && v00 == v11) {
            o[ch] = static_cast<std::uint8_t>(v00);
            continue;
          }
          const int v = ((v00 * w00) >> 8) + ((v10 * w10) >> 8) + ((v01 * w01) >> 8) + ((v11 * w11) >> 8);
          o[ch] = static_cast<std::uint8_t>(std::min(v, 255));
        }
        if (mask) {
          const std::uint8_t* r0 = maskBase + y * maskPitch + x;
          const std::uint8_t* r1 = r0 + maskPitch;
          m = std::min(255, ((r0[0] * w00) >> 8) + ((r0[1] * w10) >> 8) + ((r1[0] * w01) >> 8) + ((r1[1] * w11) >> 8));
        }
      }
      if (forceAlpha) o[3] = 255;
      if (mask && outBpp == 4) o[3] = static_cast<std::uint8_t>((o[3] * (m + 1)) >> 8);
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
  const bool effect = HasEffect(layer) && image.getFormat() != kSurfaceFormatGrey;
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
  auto out = std::make_unique<CSurface>();
  if (out->create(visible.width(), visible.height(), format)) {
    cache.prepared.reset();
    cache.screen = {};
    return;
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
  const int targetBpp = target.getBytesPerPixel();
  const int sx = area.left - screen.left, sy = area.top - screen.top;
  // The first layer drawn into a freshly set render target replaces it. Only a set render target
  // consumes the flag: the back buffer never has a transition pending.
  if (pendingClear_ == 1 && target_) {
    if (!(area == bounds) || bpp != targetBpp) target.clear();
    if (bpp == targetBpp) {
      for (int y = area.top; y < area.bottom; ++y)
        std::memcpy(target.row(y) + static_cast<std::size_t>(area.left) * targetBpp,
                    src->row(sy + y - area.top) + static_cast<std::size_t>(sx) * bpp,
                    static_cast<std::size_t>(area.width()) * bpp);
    }
    pendingClear_ = 0;
    return;
  }
  const int a = static_cast<int>(std::floor(std::clamp(layer.opacity, 0.0f, 1.0f) * 255.0f + 0.5f));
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
