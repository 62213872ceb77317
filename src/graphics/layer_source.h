// What both renderers read from a layer draw the same way: the mask they honour and the source
// rectangle of the image.
#pragma once

#include <algorithm>
#include <cmath>

#include "graphics/graphics_renderer.h"

namespace kavelin {

// The mask a renderer honours: format 0 and the image's size (others are refused where masks are
// set; here they are ignored rather than sampled out of step with the image).
inline ISurface* UsableMask(const SLayerDraw& layer) {
  ISurface* mask = layer.mask;
  if (!mask || mask->getFormat() != kSurfaceFormatGrey) return nullptr;
  if (mask->getWidth() != layer.image->getWidth() || mask->getHeight() != layer.image->getHeight()) return nullptr;
  return mask;
}

// The source rectangle in image pixels, [x0, x1) x [y0, y1); clipped = a clip selected it.
struct SSourceRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool clipped = false;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// The clip when its width and height are positive (whole pixels, limited to the image), else the
// whole image.
inline SSourceRect SourceRect(const SLayerDraw& layer) {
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

inline bool IdentityLinear(const SAffine2D& m) { return m.a == 1.0f && m.b == 0.0f && m.c == 0.0f && m.d == 1.0f; }

inline bool HasColorEffect(const SLayerDraw& layer) {
  return layer.negative || layer.grayscale || layer.colorMultiply != 0;
}

}  // namespace kavelin
