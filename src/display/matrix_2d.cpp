// The placement matrix: right-multiplied steps with the single-precision zero snap.
#include "display/matrix_2d.h"

#include <cmath>
#include <numbers>

namespace kavelin {

namespace {
// Any element whose magnitude is below kSnap becomes exactly 0; larger values, negative ones
// included, pass through unchanged.
float Snapped(float value) { return std::fabs(value) < CMatrix2D::kSnap ? 0.0f : value; }
}  // namespace

void CMatrix2D::snap() {
  a = Snapped(a);
  b = Snapped(b);
  tx = Snapped(tx);
  c = Snapped(c);
  d = Snapped(d);
  ty = Snapped(ty);
}

// Works from a copy of the old values because each new element still reads ones already
// overwritten; e.g. identity times {1,0,5,0,1,0} gives tx = 1*5 + 0*0 + 0 = 5.
CMatrix2D& CMatrix2D::multiply(const CMatrix2D& o) {
  const CMatrix2D m = *this;
  a = m.a * o.a + m.b * o.c;
  b = m.a * o.b + m.b * o.d;
  tx = m.a * o.tx + m.b * o.ty + m.tx;
  c = m.c * o.a + m.d * o.c;
  d = m.c * o.b + m.d * o.d;
  ty = m.c * o.tx + m.d * o.ty + m.ty;
  snap();
  return *this;
}

CMatrix2D& CMatrix2D::translate(float x, float y) { return multiply({1, 0, x, 0, 1, y}); }

// The angle is converted in double; at 90 degrees the cosine comes out near 6e-17 rather than 0,
// and the snap inside multiply turns it into an exact 0.
CMatrix2D& CMatrix2D::rotate(float degrees) {
  const double theta = static_cast<double>(degrees) / 180.0 * std::numbers::pi;
  const float cs = static_cast<float>(std::cos(theta));
  const float sn = static_cast<float>(std::sin(theta));
  return multiply({cs, -sn, 0, sn, cs, 0});
}

CMatrix2D& CMatrix2D::scale(float sx, float sy) { return multiply({sx, 0, 0, 0, sy, 0}); }

// Works in double, so {2,0,10,0,2,0} gives det 4, inverse a = d = 0.5 and tx = -(0.5*10) = -5.
bool CMatrix2D::invert(CMatrix2D& inverse) const {
  const double det = static_cast<double>(a) * d - static_cast<double>(b) * c;
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double id = 1.0 / det;
  const double ia = d * id, ib = -b * id, ic = -c * id, idd = a * id;
  inverse.a = static_cast<float>(ia);
  inverse.b = static_cast<float>(ib);
  inverse.c = static_cast<float>(ic);
  inverse.d = static_cast<float>(idd);
  inverse.tx = static_cast<float>(-(ia * tx + ib * ty));
  inverse.ty = static_cast<float>(-(ic * tx + idd * ty));
  return true;
}

}  // namespace kavelin
