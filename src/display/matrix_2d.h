// The affine placement matrix of display objects. Every operation multiplies on the right and
// snaps near-zero elements to exact zeros so axis-aligned images stay on whole pixels.
#pragma once

#include "display/rect.h"
#include "graphics/graphics_renderer.h"

namespace kavelin {

class CMatrix2D {
 public:
  // Elements below this magnitude become exactly 0 after every multiplication.
  static constexpr float kSnap = 1.1920929e-7f;

  CMatrix2D() = default;
  CMatrix2D(float a, float b, float tx, float c, float d, float ty) : a(a), b(b), tx(tx), c(c), d(d), ty(ty) {}

  static CMatrix2D Translation(float x, float y) { return {1, 0, x, 0, 1, y}; }

  // this = this x other.
  CMatrix2D& multiply(const CMatrix2D& other);
  CMatrix2D& translate(float x, float y);
  // Clockwise on screen (y down) for positive degrees.
  CMatrix2D& rotate(float degrees);
  CMatrix2D& scale(float sx, float sy);
  void snap();

  float determinant() const { return a * d - b * c; }
  // false when the matrix cannot be inverted (determinant 0); inverse is left alone then.
  bool invert(CMatrix2D& inverse) const;
  TPointF map(float x, float y) const { return {a * x + b * y + tx, c * x + d * y + ty}; }
  bool sameLinear(const CMatrix2D& other) const { return a == other.a && b == other.b && c == other.c && d == other.d; }
  SAffine2D toAffine() const { return {a, b, tx, c, d, ty}; }
  bool operator==(const CMatrix2D&) const = default;

  float a = 1.0f, b = 0.0f, tx = 0.0f;
  float c = 0.0f, d = 1.0f, ty = 0.0f;
};

}  // namespace kavelin
