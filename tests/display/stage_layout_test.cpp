// The screen layout: the fitting cases with their factor, offsets, bars and pointer mapping, and
// the stage applying it (matrix, bar layers, side picture, presentation by a scaling renderer).
#include "display/stage_layout.h"

#include <gtest/gtest.h>

#include "display_fixtures.h"

namespace kavelin {
namespace {

using test::CStageFixture;
using EFit = SStageLayout::EFit;

struct SLayoutCase {
  const char* name;
  int clientWidth, clientHeight, gameWidth, gameHeight;
  bool sideCut;
  EFit fit;
  float factor, offsetX, offsetY;
  bool bars;
  int barWidth, barHeight, bar1X, bar1Y;
  float pointerScale;
};

TEST(StageLayout, FitsTheGameIntoTheClientArea) {
  const SLayoutCase cases[] = {
      {"bars above and below", 1920, 1200, 1280, 720, false, EFit::kWidth, 1.5f, 0, 60, true, 1920, 60, 0, 1140,
       1280.0f / 1920.0f},
      {"side cut fills the height", 1920, 1200, 1280, 720, true, EFit::kHeight, 1200.0f / 720.0f, -106.66667f, 0, false,
       0, 0, 0, 0, 720.0f / 1200.0f},
      {"bars left and right", 1920, 1080, 800, 600, false, EFit::kHeight, 1.8f, 240, 0, true, 240, 1080, 1680, 0,
       600.0f / 1080.0f},
      {"side cut fills the width", 1920, 1080, 800, 600, true, EFit::kWidth, 2.4f, 0, -180, false, 0, 0, 0, 0,
       800.0f / 1920.0f},
      {"both sides scale alike", 1600, 1200, 800, 600, false, EFit::kEqual, 2.0f, 0, 0, false, 0, 0, 0, 0, 0.5f},
      {"exactly the game size", 800, 600, 800, 600, false, EFit::kIdentity, 1.0f, 0, 0, false, 0, 0, 0, 0, 1.0f},
      // An eighth of a pixel of free space rounds to no bar at all.
      {"a sub-pixel bar", 1001, 751, 800, 600, false, EFit::kWidth, 1001.0f / 800.0f, 0, 0.125f, false, 0, 0, 0, 0,
       800.0f / 1001.0f},
      {"a minimized window", 0, 0, 800, 600, false, EFit::kIdentity, 1.0f, 0, 0, false, 0, 0, 0, 0, 1.0f},
  };
  for (const SLayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SStageLayout l = ComputeStageLayout(c.clientWidth, c.clientHeight, c.gameWidth, c.gameHeight, c.sideCut);
    EXPECT_EQ(c.fit, l.fit);
    EXPECT_FLOAT_EQ(c.factor, l.factor);
    EXPECT_NEAR(c.offsetX, l.offsetX, 1e-3);
    EXPECT_NEAR(c.offsetY, l.offsetY, 1e-3);
    EXPECT_EQ(c.bars, l.barsShown);
    if (c.bars) {
      EXPECT_EQ(c.barWidth, l.barWidth);
      EXPECT_EQ(c.barHeight, l.barHeight);
      EXPECT_EQ(c.bar1X, l.bar1X);
      EXPECT_EQ(c.bar1Y, l.bar1Y);
    }
    EXPECT_FLOAT_EQ(c.pointerScale, l.pointerScale);
    EXPECT_EQ(l.offsetX, l.pointerOffsetX);
    EXPECT_EQ(l.offsetY, l.pointerOffsetY);
    // The drawing and the pointer agree: a game point drawn at client point p maps back to itself.
    const TPointF drawn = l.matrix().map(100, 50);
    EXPECT_NEAR(100, (drawn.x - l.pointerOffsetX) * l.pointerScale, 1e-3);
    EXPECT_NEAR(50, (drawn.y - l.pointerOffsetY) * l.pointerScale, 1e-3);
  }
  EXPECT_EQ(CMatrix2D(1.5f, 0, 0, 0, 1.5f, 60), ComputeStageLayout(1920, 1200, 1280, 720, false).matrix());
}

// Every pixel of a bar against the picture tile it must show (BGRA bytes).
void ExpectTiled(const ISurface& bar, const ISurface& picture) {
  for (int y = 0; y < bar.getHeight(); ++y)
    for (int x = 0; x < bar.getWidth(); ++x)
      ASSERT_EQ(picture.getPixel(x % picture.getWidth(), y % picture.getHeight()), bar.getPixel(x, y)) << x << "," << y;
}

TEST(StageLayout, TheStageDrawsScaledWithBarsOfTheSidePicture) {
  CStageFixture f;  // a 640 x 480 game
  auto layer = f.add("a", 4, 4, 10, 20);
  f.renderer->resize(1280, 1000);
  f.stage.layoutScreen(1280, 1000);  // factor 2, bars of 20 rows
  f.frame();
  ASSERT_EQ(3u, f.renderer->draws().size());
  EXPECT_EQ(CMatrix2D(2, 0, 20, 0, 2, 60), f.renderer->draws()[0].world);
  const auto& bar0 = f.renderer->draws()[1];
  const auto& bar1 = f.renderer->draws()[2];
  EXPECT_EQ(CMatrix2D(), bar0.world);
  EXPECT_EQ(CMatrix2D(1, 0, 0, 0, 1, 980), bar1.world);
  EXPECT_EQ(bar0.image, bar1.image);
  ASSERT_EQ(1280, bar0.image->getWidth());
  ASSERT_EQ(20, bar0.image->getHeight());
  EXPECT_EQ(0xFF000000u, bar0.image->getPixel(0, 0));
  EXPECT_EQ(0xFF000000u, bar0.image->getPixel(1279, 19));

  // A 3 x 2 picture: 1280 is not a multiple of 3, so the last copy of each row is cut.
  auto picture = test::MakeSurface(3, 2, kSurfaceFormatOpaque);
  for (int i = 0; i < 6; ++i) test::SetPixel(*picture, i % 3, i / 3, 0xFF102030u + 0x01010101u * i);
  f.stage.setSidePicture(picture);
  f.stage.layoutScreen(1280, 1000);
  f.frame();
  ASSERT_EQ(3u, f.renderer->draws().size());
  ExpectTiled(*f.renderer->draws()[1].image, *picture);

  // Back to the game size: the identity, and no bars.
  f.renderer->resize(640, 480);
  f.stage.layoutScreen(640, 480);
  f.frame();
  ASSERT_EQ(1u, f.renderer->draws().size());
  EXPECT_EQ(CMatrix2D(1, 0, 10, 0, 1, 20), f.renderer->draws()[0].world);
  EXPECT_EQ(EFit::kIdentity, f.stage.layout().fit);
}

TEST(StageLayout, ARendererThatScalesWhenPresentingGetsTheLayoutAndDrawsAtTheGameSize) {
  CStageFixture f;
  f.renderer->scaling = true;
  f.add("a", 4, 4, 10, 20);
  auto picture = test::MakeSurface(2, 2, kSurfaceFormatAlpha, 0x80FF0000u);
  f.stage.setSidePicture(picture);
  f.stage.layoutScreen(1280, 1000);
  f.frame();
  // Only the layer, in game pixels: the bars are the presentation's.
  ASSERT_EQ(1u, f.renderer->draws().size());
  EXPECT_EQ(CMatrix2D(1, 0, 10, 0, 1, 20), f.renderer->draws()[0].world);
  const SPresentLayout& p = f.renderer->presentLayout;
  EXPECT_EQ(1280, p.clientWidth);
  EXPECT_EQ(1000, p.clientHeight);
  EXPECT_FLOAT_EQ(0, p.x);
  EXPECT_FLOAT_EQ(20, p.y);
  EXPECT_FLOAT_EQ(1280, p.width);
  EXPECT_FLOAT_EQ(960, p.height);
  EXPECT_NE(nullptr, p.bar);
  EXPECT_EQ(1280, p.barWidth);
  EXPECT_EQ(20, p.barHeight);
  EXPECT_EQ(980, p.bar1Y);
  // The bar the presentation got is the stage's bar, tiled with the picture's bytes.
  ExpectTiled(*f.stage.sideBarSurface(), *picture);
  // Side cut: the frame reaches beyond the client area, and there are no bars.
  f.stage.setSideCut(true);
  f.stage.layoutScreen(1280, 1000);
  EXPECT_EQ(nullptr, f.renderer->presentLayout.bar);
  EXPECT_NEAR(-(1000.0f / 480.0f * 640.0f - 1280.0f) / 2.0f, f.renderer->presentLayout.x, 1e-3);
  EXPECT_EQ(2, f.renderer->presentLayouts);
}

}  // namespace
}  // namespace kavelin
