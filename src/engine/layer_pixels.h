// Pixel work of the layer tags on memory surfaces: the lyedit modes, drawing one image over
// another with the software renderer's normal-mode blitters, and the smoothing resize of
// screenshots and transition rules.
#pragma once

#include <cstdint>

#include "graphics/surface.h"

namespace kavelin {

enum class EPixelEdit { kNegative, kGray, kSepia, kAdd, kMultiply };

// Applies the mode to every pixel of a format 1 or 2 surface (B, G, R, A bytes); argb is the
// colour of "add" and "multiply". Other formats and surfaces without storage are left alone.
void EditPixels(ISurface& surface, EPixelEdit mode, std::uint32_t argb);

// Draws source at (left, top) over target, clipped to target, at full opacity in normal mode: an
// opaque source is copied, one with alpha blended by the formula of the target's format. A
// single-channel source or target is not drawn.
void DrawImageOver(ISurface& target, ISurface& source, int left, int top);

// source (format 0, 1 or 2) scaled to width x height into out (same format) with a triangle
// filter whose support widens when shrinking. true = failure (sizes out of range).
bool ResizeImage(ISurface& source, ISurface& out, int width, int height);

// A copy of the same size and format. true = failure.
bool CopyImage(ISurface& source, ISurface& out);

}  // namespace kavelin
