// The screen layout: the fitting case, the factor and offsets, the bars and the pointer mapping.
#include "display/stage_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/surface.h"

namespace kavelin {

CMatrix2D SStageLayout::matrix() const {
  CMatrix2D m;
  if (fit == EFit::kIdentity) return m;
  m.translate(offsetX, offsetY);
  m.scale(factor, factor);
  return m;
}

// Example: a 640 x 480 game in a 1280 x 800 client area gives sx = 2 and sy ≈ 1.667; without side
// cut the fit is kHeight, factor ≈ 1.667, offsetX = (1280 - 1066.67) / 2 ≈ 106.67, pointerScale =
// 480 / 800 = 0.6, and each bar is 107 x 800 with bar 1 at x = 1173.
SStageLayout ComputeStageLayout(int clientWidth, int clientHeight, int gameWidth, int gameHeight, bool sideCut) {
  SStageLayout layout;
  layout.clientWidth = clientWidth;
  layout.clientHeight = clientHeight;
  layout.gameWidth = gameWidth;
  layout.gameHeight = gameHeight;
  if (clientWidth < 1 || clientHeight < 1 || gameWidth < 1 || gameHeight < 1) return layout;
  const float W = static_cast<float>(clientWidth), H = static_cast<float>(clientHeight);
  const float w = static_cast<float>(gameWidth), h = static_cast<float>(gameHeight);
  const float sx = W / w, sy = H / h;
  // Exact float equality: only a client area of exactly the game size keeps the identity layout.
  if (sx == 1.0f && sy == 1.0f) return layout;

  using EFit = SStageLayout::EFit;
  // Without side cut the smaller scale wins, so the whole game fits (sy > sx: fill the width);
  // side cut flips the test, so the larger scale wins and the game covers the client area.
  if (sx == sy)
    layout.fit = EFit::kEqual;
  else if ((sy > sx) != sideCut)
    layout.fit = EFit::kWidth;
  else
    layout.fit = EFit::kHeight;

  if (layout.fit == EFit::kWidth) {
    layout.factor = sx;
    layout.offsetY = (H - h * sx) * 0.5f;
    layout.pointerScale = w / W;
  } else {
    layout.factor = sy;
    // kEqual keeps both offsets at 0; only kHeight centres horizontally.
    if (layout.fit == EFit::kHeight) layout.offsetX = (W - w * sy) * 0.5f;
    layout.pointerScale = h / H;
  }
  // The pointer undoes the drawing: same offsets, and a scale taken from the sides, the inverse of
  // the factor.
  layout.pointerOffsetX = layout.offsetX;
  layout.pointerOffsetY = layout.offsetY;

  // With side cut the offset is negative (the overflow), so no bar is made.
  if (sideCut || layout.fit == EFit::kEqual) return layout;
  // A bar narrower than half a pixel shows nothing: both stay hidden.
  if (layout.fit == EFit::kWidth) {
    const int b = static_cast<int>(std::floor(layout.offsetY + 0.5f));
    if (b <= 0) return layout;
    layout.barWidth = clientWidth;
    layout.barHeight = b;
    layout.bar1Y = clientHeight - b;
  } else {
    const int b = static_cast<int>(std::floor(layout.offsetX + 0.5f));
    if (b <= 0) return layout;
    layout.barWidth = b;
    layout.barHeight = clientHeight;
    layout.bar1X = clientWidth - b;
  }
  layout.barsShown = true;
  return layout;
}

// Locks the bar, then fills it black or tiles the picture, as the header says.
void FillSideBar(ISurface& bar, ISurface* picture) {
  bar.lock();
  const int width = bar.getWidth(), height = bar.getHeight();
  const bool usable = picture && picture->getFormat() != kSurfaceFormatGrey && picture->getWidth() > 0 &&
                      picture->getHeight() > 0 && picture->row(0);
  // A grey picture, an empty one, one without pixel rows, or a bar that is not 4 bytes per pixel
  // all give opaque black.
  if (!usable || bar.getBytesPerPixel() != 4) {
    bar.fill(0xFF000000u);
    return;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  const std::size_t pictureBytes = static_cast<std::size_t>(picture->getWidth()) * 4;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* source = picture->row(y % picture->getHeight());
    std::uint8_t* out = bar.row(y);
    // Copies whole picture rows and cuts the last copy: a 107-pixel bar (428 bytes) with a
    // 40-pixel picture (160 bytes) copies 160, 160, then 108 bytes.
    for (std::size_t done = 0; done < rowBytes; done += pictureBytes)
      std::memcpy(out + done, source, std::min(pictureBytes, rowBytes - done));
  }
}

}  // namespace kavelin
