// One 256x192 layer tree on a real stage, drawn by the software renderer and by the GPU renderer on
// the offscreen driver: groups drawn through intermediate images of both formats, blend modes,
// opacity, colour effects, a clip, masks and a rule transition over an edited page. The captured
// frames must agree. The GL context is a debug context: any GL error fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "display/stage.h"
#include "graphics/gl_renderer.h"
#include "graphics/screenshots.h"
#include "graphics/software_renderer.h"
#include "platform/window_system.h"
#include "software_test_support.h"

namespace kavelin {
namespace {

using test::Bgra;
using test::PixelAt;

constexpr int kWidth = 256;
constexpr int kHeight = 192;

std::uint8_t B(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

template <typename Paint>
SurfacePtr Image(IGraphicsRenderer& r, int w, int h, int format, Paint paint) {
  SurfacePtr s = r.createSurface();
  EXPECT_FALSE(s->create(w, h, format));
  s->lock();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) test::SetPixel(*s, x, y, paint(x, y));
  return s;
}

CKavelinLayerPtr Add(CStage& stage, const std::string& id, SurfacePtr image, CKavelinLayer::Attributes properties) {
  auto layer = stage.createImageLayer(std::move(image));
  layer->applyProperties(properties);
  EXPECT_FALSE(stage.setChild(id, layer)) << id;
  return layer;
}

// Builds the tree, draws a few frames (the last one during a rule transition) and captures it.
void DrawTree(IGraphicsRenderer& r, CSurface& shot) {
  CStage stage(std::shared_ptr<IGraphicsRenderer>(&r, [](IGraphicsRenderer*) {}), nullptr, nullptr, kWidth, kHeight);
  const auto ramp = [](int x, int y) { return Bgra{B(x), B(y + 40), B(x / 2 + y), 255}; };
  const auto soft = [](int x, int y) { return Bgra{B(200 - y * 3), B(50 + x * 2), B(x * 3 + y), B(40 + x * 4)}; };
  Add(stage, "bg", Image(r, kWidth, kHeight, kSurfaceFormatOpaque, ramp), {});
  Add(stage, "a", Image(r, 48, 40, kSurfaceFormatAlpha, soft), {{"left", "10"}, {"top", "12"}, {"alpha", "200"}});
  Add(stage, "b", Image(r, 48, 40, kSurfaceFormatOpaque, ramp),
      {{"left", "40"}, {"top", "30"}, {"layermode", "screen"}, {"negative", "1"}});
  Add(stage, "c", Image(r, 48, 40, kSurfaceFormatAlpha, soft),
      {{"left", "70"}, {"top", "8"}, {"layermode", "multiply"}, {"grayscale", "1"}, {"colormultiply", "80FF40"}});
  Add(stage, "d", Image(r, 60, 50, kSurfaceFormatOpaque, ramp),
      {{"left", "190"}, {"top", "130"}, {"clip", "10,5,40,30"}, {"layermode", "add"}, {"alpha", "150"}});
  // A group with alpha drawn as one image, with a group inside drawn as an opaque image.
  auto group = stage.createGroup();
  group->applyProperties({{"left", "100"}, {"top", "60"}, {"alpha", "220"}});
  ASSERT_FALSE(group->applyRenderProperties({{"intermediate_render", "1"}}));
  ASSERT_FALSE(stage.setChild("g", group));
  Add(stage, "g.x", Image(r, 48, 40, kSurfaceFormatAlpha, soft), {{"left", "0"}, {"top", "0"}});
  Add(stage, "g.y", Image(r, 48, 40, kSurfaceFormatAlpha, soft), {{"left", "20"}, {"top", "15"}, {"layermode", "add"}});
  auto inner = stage.createGroup();
  ASSERT_FALSE(inner->applyRenderProperties({{"intermediate_render", "2"}}));
  ASSERT_FALSE(stage.setChild("g.z", inner));
  inner->applyProperties({{"left", "60"}, {"top", "40"}});
  Add(stage, "g.z.p", Image(r, 30, 30, kSurfaceFormatOpaque, ramp), {});
  Add(stage, "g.z.q", Image(r, 30, 30, kSurfaceFormatAlpha, soft), {{"left", "10"}, {"top", "10"}, {"alpha", "128"}});
  stage.flip();
  stage.draw();
  stage.draw();
  // The edited page gains a layer and loses one; a rule shows it from the top-left corner on.
  Add(stage, "e", Image(r, 80, 60, kSurfaceFormatAlpha, soft), {{"left", "30"}, {"top", "90"}});
  stage.deleteLayer("a");
  auto rule = Image(r, kWidth, kHeight, kSurfaceFormatGrey, [](int x, int y) {
    return Bgra{B((x + y) * 255 / 447), 0, 0, 0};
  });
  stage.beginTransition(kTransitionRule, rule, 24);
  stage.setTransitionStep(120);
  stage.draw();
  stage.draw();
  ASSERT_FALSE(r.capture(shot));
}

TEST(GlStage, ATreeLooksTheSameThroughBothRenderers) {
  auto windows = CreateSdlWindowSystem(true, true);
  ASSERT_NE(windows, nullptr);
  ASSERT_FALSE(windows->CreateWindow({0, 0, kWidth, kHeight, false, false}, "gl stage test"));
  CSurface expected, actual;
  {
    CSoftwareRenderer software;
    ASSERT_FALSE(software.init(kWidth, kHeight));
    DrawTree(software, expected);
  }
  {
    CGlRenderer gl;
    CGlRenderer::SOptions options;
    options.debug = true;
    options.swapInterval = 0;
    std::string error;
    ASSERT_FALSE(gl.init(*windows, options, error)) << error;
    DrawTree(gl, actual);
    EXPECT_EQ(gl.glErrors(), 0);
  }
  ASSERT_EQ(actual.getWidth(), kWidth);
  ASSERT_EQ(expected.getHeight(), kHeight);
  // Within the tolerances of the scenes: several layers stacked in a group image with alpha lose
  // up to 8 units to the software renderer's truncating arithmetic; elsewhere 3.
  int worst = 0, over3 = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int d = 0;
      for (std::size_t ch = 0; ch < 3; ++ch)
        d = std::max(d, std::abs(PixelAt(actual, x, y)[ch] - PixelAt(expected, x, y)[ch]));
      worst = std::max(worst, d);
      over3 += d > 3 ? 1 : 0;
    }
  }
  std::printf("largest difference %d; %d pixels differ by more than 3\n", worst, over3);
  EXPECT_LE(worst, 8);
  EXPECT_LT(over3, kWidth * kHeight / 50);
  if (worst > 8) {
    const auto dir = std::filesystem::path(KAVELIN_BINARY_DIR) / "gl_crosscheck_failures";
    std::filesystem::create_directories(dir);
    WriteSurfacePng(actual, (dir / "stage_tree_gl.png").string());
    WriteSurfacePng(expected, (dir / "stage_tree_software.png").string());
  }
  // The picture is not trivially equal: the transition and the groups are visible.
  EXPECT_NE(PixelAt(expected, 5, 5), PixelAt(expected, 250, 185));
}

}  // namespace
}  // namespace kavelin
