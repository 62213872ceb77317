// How the fixed-size game screen fits into the window's client area: one uniform scale, centring
// offsets, and two bars on the free sides (or, with side cut, the overflow cut off). The pointer's
// client-to-game mapping comes from the same numbers. A pure function, applied by the stage, the
// renderers and the pointer input.
#pragma once

#include "display/matrix_2d.h"

namespace kavelin {

class ISurface;

struct SStageLayout {
  enum class EFit {
    kIdentity,  // the client area is exactly the game size
    kWidth,     // the game fills the width (bars, or the cut, at the top and bottom)
    kHeight,    // the game fills the height (bars, or the cut, at the left and right)
    kEqual,     // both sides scale alike: no offset, no bars
  };

  EFit fit = EFit::kIdentity;
  int clientWidth = 0, clientHeight = 0;  // W x H, pixels of the drawable
  int gameWidth = 0, gameHeight = 0;      // w x h
  // A game point p is drawn at client point p * factor + (offsetX, offsetY).
  float factor = 1.0f;
  float offsetX = 0.0f, offsetY = 0.0f;
  // Both bars show one surface of barWidth x barHeight; bar 0 at (0, 0), bar 1 at (bar1X, bar1Y).
  bool barsShown = false;
  int barWidth = 0, barHeight = 0;
  int bar1X = 0, bar1Y = 0;
  // A client point c becomes the game point (c - pointerOffset) * pointerScale.
  float pointerScale = 1.0f;
  float pointerOffsetX = 0.0f, pointerOffsetY = 0.0f;

  // Game coordinates -> client pixels: translated by the offsets, then scaled by the factor.
  CMatrix2D matrix() const;
  // The game rectangle in client pixels (floats; may reach beyond the client area with side cut).
  float drawnLeft() const { return offsetX; }
  float drawnTop() const { return offsetY; }
  float drawnWidth() const { return static_cast<float>(gameWidth) * factor; }
  float drawnHeight() const { return static_cast<float>(gameHeight) * factor; }
};

// The layout of a w x h game in a W x H client area. A client or game side below 1 (a minimized
// window) gives the identity layout. Computed in single precision: the offsets of the width and
// height cases are (W - w * factor) / 2 and (H - h * factor) / 2, and a bar is that offset rounded
// to the nearest pixel; when it rounds to 0 no bar is shown.
SStageLayout ComputeStageLayout(int clientWidth, int clientHeight, int gameWidth, int gameHeight, bool sideCut);

// Fills a bar surface (format 1 or 2) from the side picture (format 1 or 2): bar row y takes
// picture row y modulo the picture's height, repeated from the left end and cut at the right one.
// Without a usable picture the bar is opaque black.
void FillSideBar(ISurface& bar, ISurface* picture);

}  // namespace kavelin
