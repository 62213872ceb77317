// The placement matrix against cairo's matrices, the zero snap and inversion.
#include <gtest/gtest.h>

#include <random>

#include "display/display_object.h"
#include "display/matrix_2d.h"

#ifdef KAVELIN_HAVE_CAIRO
#include <cairo.h>
#endif

namespace kavelin {
namespace {

// a, b, tx form the x row and c, d, ty the y row: x' = a·x + b·y + tx.
void ExpectNear(const CMatrix2D& m, double a, double b, double tx, double c, double d, double ty, double tol) {
  EXPECT_NEAR(m.a, a, tol);
  EXPECT_NEAR(m.b, b, tol);
  EXPECT_NEAR(m.tx, tx, tol);
  EXPECT_NEAR(m.c, c, tol);
  EXPECT_NEAR(m.d, d, tol);
  EXPECT_NEAR(m.ty, ty, tol);
}

// cairo builds the same transform step by step: move to the position, move to the anchor, rotate,
// scale, mirror, then move back by the anchor. The result is then compared with
// applyLocalTransform.
TEST(Matrix, LocalTransformMatchesCairoForRandomProperties) {
#ifndef KAVELIN_HAVE_CAIRO
  GTEST_SKIP() << "cairo (libcairo2-dev) is not installed";
#else
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> pos(-500, 500), angle(-720, 720), scale(0.05f, 4), unit(-1, 1);
  for (int i = 0; i < 500; ++i) {
    CDisplayObject o;
    o.setLeft(pos(random));
    o.setTop(pos(random));
    o.setAnchorX(pos(random) / 4);
    o.setAnchorY(pos(random) / 4);
    o.setRotate(angle(random));
    o.setXScale(scale(random));
    o.setYScale(scale(random));
    o.setReverseX(random() & 1);
    o.setReverseY(random() & 1);
    const CMatrix2D parent(unit(random) * 2, unit(random) * 2, pos(random), unit(random) * 2, unit(random) * 2,
                           pos(random));
    CMatrix2D ours = parent;
    o.applyLocalTransform(ours);

    cairo_matrix_t m;
    // cairo_matrix_init takes xx, yx, xy, yy, x0, y0, so a and c form the first column. This is
    // why b and c appear swapped here.
    cairo_matrix_init(&m, parent.a, parent.c, parent.b, parent.d, parent.tx, parent.ty);
    cairo_matrix_translate(&m, o.getLeft(), o.getTop());
    cairo_matrix_translate(&m, o.getAnchorX(), o.getAnchorY());
    // Degrees are converted to the radians cairo uses.
    cairo_matrix_rotate(&m, o.getRotate() / 180.0 * M_PI);
    cairo_matrix_scale(&m, o.getXScale(), o.getYScale());
    if (o.getReverseX()) cairo_matrix_scale(&m, -1, 1);
    if (o.getReverseY()) cairo_matrix_scale(&m, 1, -1);
    cairo_matrix_translate(&m, -o.getAnchorX(), -o.getAnchorY());
    SCOPED_TRACE(i);
    // Translations reach a few thousand pixels: a relative float tolerance.
    ExpectNear(ours, m.xx, m.xy, m.x0, m.yx, m.yy, m.y0, 1e-4 * (1 + std::fabs(m.x0) + std::fabs(m.y0)));
  }
#endif
}

// cos and sin of quarter turns are not exactly 0 in floating point, so rotate must round them; one
// entry in each row has to be exactly zero.
TEST(Matrix, QuarterTurnsSnapToExactZeros) {
  for (float degrees : {90.0f, 180.0f, 270.0f, -90.0f}) {
    CMatrix2D m;
    m.rotate(degrees);
    EXPECT_TRUE(m.a == 0.0f || m.b == 0.0f) << degrees;
    EXPECT_TRUE(m.c == 0.0f || m.d == 0.0f) << degrees;
  }
  CMatrix2D m;
  m.rotate(90);
  EXPECT_EQ(CMatrix2D(0, -1, 0, 1, 0, 0), m);  // clockwise on screen: x axis turns to +y
}

TEST(Matrix, InverseUndoesTheMapAndSingularMatricesHaveNone) {
  CMatrix2D m(2, 0.5f, 10, -0.25f, 3, -7);
  CMatrix2D inv;
  ASSERT_TRUE(m.invert(inv));
  const TPointF p = m.map(13.5f, -4);
  const TPointF back = inv.map(p.x, p.y);
  EXPECT_NEAR(13.5, back.x, 1e-4);
  EXPECT_NEAR(-4, back.y, 1e-4);
  // Here ad - bc = 1 × 4 - 2 × 2 = 0, so the matrix has no inverse.
  CMatrix2D singular(1, 2, 3, 2, 4, 5);
  EXPECT_FALSE(singular.invert(inv));
}

}  // namespace
}  // namespace kavelin
