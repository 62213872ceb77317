// The software renderer against exact integers worked out from the blend formulas: every mode,
// source kind and opacity on both target formats, pending clear, masks and transitions, colour
// effects, placement, capture and presentation.
#include "graphics/software_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "graphics/blitters.h"
#include "graphics/screenshots.h"
#include "platform/frame_presenter.h"
#include "platform/window_system.h"
#include "software_test_support.h"

namespace kavelin {
namespace {

using test::Bgra;
using test::LayerAt;
using test::PixelAt;
using test::Solid;

// Target pixel d and source pixel s, as B, G, R bytes.
constexpr Bgra kTarget{100, 40, 250, 0x77};
constexpr Bgra kSource{200, 10, 250, 0};

struct SBlendCase {
  const char* name;
  int mode;
  int kind;         // 1 opaque source, 2 source with alpha
  int sourceAlpha;  // byte 3 of an alpha source
  float opacity;
  Bgra expected;  // byte 3 included: the target's own byte unless a plain copy wrote it
};

// Opaque target. a = floor(0.5 x 255 + 0.5) = 128.
const SBlendCase kOpaqueCases[] = {
    // A plain copy of whole pixels, byte 3 included.
    {"normal opaque full", kBlendNormal, 1, 0, 1.0f, {200, 10, 250, 0x33}},
    // d + ((s - d) x 128 >> 8): 100 + 50, 40 + (-30 x 128 >> 8 = -15), 250.
    {"normal opaque half", kBlendNormal, 1, 0, 0.5f, {150, 25, 250, 0x77}},
    // Alpha 255 over d: s - 1 where s > d, s where s <= d.
    {"normal alpha 255", kBlendNormal, 2, 255, 1.0f, {199, 10, 250, 0x77}},
    {"normal alpha 200", kBlendNormal, 2, 200, 1.0f, {178, 16, 250, 0x77}},
    // Sa = 200 x 128 >> 8 = 100.
    {"normal alpha 200 half", kBlendNormal, 2, 200, 0.5f, {139, 28, 250, 0x77}},
    // 200 + 100 clamps to 255.
    {"add opaque full", kBlendAdd, 1, 0, 1.0f, {255, 50, 255, 0x77}},
    {"add opaque half", kBlendAdd, 1, 0, 0.5f, {200, 45, 255, 0x77}},
    {"add alpha 255", kBlendAdd, 2, 255, 1.0f, {255, 49, 255, 0x77}},
    {"add alpha 200 half", kBlendAdd, 2, 200, 0.5f, {178, 43, 255, 0x77}},
    // min(d + s - d x s / 256): 100 + 200 - 78.
    {"screen opaque full", kBlendScreen, 1, 0, 1.0f, {222, 49, 255, 0x77}},
    {"screen opaque half", kBlendScreen, 1, 0, 0.5f, {161, 45, 253, 0x77}},
    {"screen alpha 200", kBlendScreen, 2, 200, 1.0f, {196, 46, 255, 0x77}},
    {"screen alpha 200 half", kBlendScreen, 2, 200, 0.5f, {148, 43, 253, 0x77}},
    // s x d >> 8.
    {"multiply opaque full", kBlendMultiply, 1, 0, 1.0f, {78, 1, 244, 0x77}},
    {"multiply opaque half", kBlendMultiply, 1, 0, 0.5f, {89, 20, 247, 0x77}},
    {"multiply alpha 255", kBlendMultiply, 2, 255, 1.0f, {78, 1, 245, 0x77}},
    {"multiply alpha 200", kBlendMultiply, 2, 200, 1.0f, {83, 10, 246, 0x77}},
    {"multiply alpha 200 half", kBlendMultiply, 2, 200, 0.5f, {91, 25, 248, 0x77}},
    // Colour key: the source's alpha does not matter; a = 255 copies, otherwise normal with Sa = a.
    {"key opaque full", kBlendColorKey, 1, 0, 1.0f, {200, 10, 250, 0x33}},
    {"key alpha 0 full", kBlendColorKey, 2, 0, 1.0f, {200, 10, 250, 0}},
    {"key half", kBlendColorKey, 2, 0, 0.5f, {150, 25, 250, 0x77}},
    // An alpha-0 source pixel leaves the opaque target alone in every mode.
    {"normal alpha 0", kBlendNormal, 2, 0, 1.0f, kTarget},
    {"multiply alpha 0", kBlendMultiply, 2, 0, 0.5f, kTarget},
};

// Target with alpha: d as above with Da = 120.
const SBlendCase kAlphaTargetCases[] = {
    {"normal opaque full", kBlendNormal, 1, 0, 1.0f, {200, 10, 250, 255}},
    {"normal opaque half", kBlendNormal, 1, 0, 0.5f, {166, 17, 249, 187}},
    {"normal alpha 200", kBlendNormal, 2, 200, 1.0f, {188, 13, 249, 225}},
    {"normal alpha 200 half", kBlendNormal, 2, 200, 0.5f, {155, 19, 247, 172}},
    {"add opaque full", kBlendAdd, 1, 0, 1.0f, {224, 28, 250, 255}},
    {"add opaque half", kBlendAdd, 1, 0, 0.5f, {181, 28, 248, 187}},
    {"add alpha 200", kBlendAdd, 2, 200, 1.0f, {207, 28, 248, 225}},
    {"add alpha 200 half", kBlendAdd, 2, 200, 0.5f, {166, 29, 244, 172}},
    {"screen opaque full", kBlendScreen, 1, 0, 1.0f, {209, 27, 251, 255}},
    {"screen opaque half", kBlendScreen, 1, 0, 0.5f, {171, 28, 249, 187}},
    {"screen alpha 200", kBlendScreen, 2, 200, 1.0f, {193, 27, 249, 225}},
    {"screen alpha 200 half", kBlendScreen, 2, 200, 0.5f, {157, 29, 246, 172}},
    {"multiply opaque full", kBlendMultiply, 1, 0, 1.0f, {140, 5, 245, 255}},
    {"multiply opaque half", kBlendMultiply, 1, 0, 0.5f, {125, 13, 245, 187}},
    {"multiply alpha 200", kBlendMultiply, 2, 200, 1.0f, {134, 7, 243, 225}},
    {"multiply alpha 200 half", kBlendMultiply, 2, 200, 0.5f, {120, 17, 241, 172}},
    {"key full", kBlendColorKey, 2, 0, 1.0f, {200, 10, 250, 255}},
    {"key half", kBlendColorKey, 1, 0, 0.5f, {166, 17, 249, 187}},
};

// Draws a 1x1 source at (0, 0) of a 2x2 target and returns the two pixels (drawn, untouched).
std::pair<Bgra, Bgra> DrawOne(const SBlendCase& c, int targetFormat, Bgra target) {
  CSoftwareRenderer renderer;
  EXPECT_FALSE(renderer.init(2, 2));
  SurfacePtr rt;
  if (targetFormat == kSurfaceFormatAlpha) {
    rt = Solid(2, 2, kSurfaceFormatAlpha, target);
    renderer.setRenderTarget(rt);
  } else {
    renderer.backBuffer().fill(0x77000000u | 250u << 16 | 40u << 8 | 100u);
  }
  Bgra s = kSource;
  s[3] = c.kind == 1 ? 0x33 : static_cast<std::uint8_t>(c.sourceAlpha);
  auto image = Solid(1, 1, c.kind, s);
  SLayerDraw layer = LayerAt(*image, 0, 0, c.mode, c.opacity);
  layer.colorKey = 0x123456;  // matches nothing here
  renderer.drawLayer(layer);
  ISurface& out = rt ? *rt : static_cast<ISurface&>(renderer.backBuffer());
  return {PixelAt(out, 0, 0), PixelAt(out, 1, 1)};
}

TEST(SoftwareBlit, OpaqueTargetTable) {
  for (const SBlendCase& c : kOpaqueCases) {
    auto [drawn, untouched] = DrawOne(c, kSurfaceFormatOpaque, kTarget);
    EXPECT_EQ(drawn, c.expected) << c.name;
    EXPECT_EQ(untouched, kTarget) << c.name;
  }
}

TEST(SoftwareBlit, AlphaTargetTable) {
  const Bgra target{100, 40, 250, 120};
  for (const SBlendCase& c : kAlphaTargetCases) {
    auto [drawn, untouched] = DrawOne(c, kSurfaceFormatAlpha, target);
    for (int i = 0; i < 4; ++i)  // the order of the /256 steps may move a unit
      EXPECT_NEAR(drawn[static_cast<std::size_t>(i)], c.expected[static_cast<std::size_t>(i)], 1)
          << c.name << " byte " << i;
    EXPECT_EQ(untouched, target) << c.name;
  }
}

TEST(SoftwareBlit, HalfTransparentLayerIntoEmptyTargetKeepsItsColour) {
  CSoftwareRenderer renderer;
  ASSERT_FALSE(renderer.init(2, 2));
  auto rt = Solid(2, 2, kSurfaceFormatAlpha, {0, 0, 0, 0});
  renderer.setRenderTarget(rt);
  auto image = Solid(1, 1, kSurfaceFormatAlpha, {200, 10, 250, 128});
  renderer.drawLayer(LayerAt(*image, 0, 0));
  EXPECT_EQ(PixelAt(*rt, 0, 0), (Bgra{200, 10, 250, 128}));
  // Fully transparent onto fully transparent stays untouched.
  auto clear = Solid(1, 1, kSurfaceFormatAlpha, {9, 9, 9, 0});
  renderer.drawLayer(LayerAt(*clear, 1, 1));
  EXPECT_EQ(PixelAt(*rt, 1, 1), (Bgra{0, 0, 0, 0}));
}

TEST(SoftwareBlit, ColourKeySkipsMatchingPixelsAndUnknownTargetsDrawNothing) {
  CSoftwareRenderer renderer;
  ASSERT_FALSE(renderer.init(2, 1));
  renderer.backBuffer().fill(0xFF010203u);
  auto image = Solid(2, 1, kSurfaceFormatOpaque, {0x56, 0x34, 0x12, 0xFF});
  test::SetPixel(*image, 1, 0, {9, 8, 7, 0xFF});
  SLayerDraw layer = LayerAt(*image, 0, 0, kBlendColorKey);
  layer.colorKey = 0x123456;
  renderer.drawLayer(layer);
  EXPECT_EQ(PixelAt(renderer.backBuffer(), 0, 0), (Bgra{3, 2, 1, 0xFF}));
  EXPECT_EQ(PixelAt(renderer.backBuffer(), 1, 0), (Bgra{9, 8, 7, 0xFF}));

  EXPECT_EQ(ChooseBlitter(kSurfaceFormatGrey, kBlendNormal, 1, true), nullptr);
  EXPECT_EQ(ChooseBlitter(kSurfaceFormatOpaque, 5, 1, true), nullptr);
  EXPECT_EQ(ChooseBlitter(kSurfaceFormatOpaque, kBlendNormal, 0, true), nullptr);
}

TEST(SoftwareRenderer, SingleChannelImageIsNeverDrawn) {
  auto grey = Solid(2, 2, kSurfaceFormatGrey, {200, 0, 0, 0});
  auto mask = Solid(2, 2, kSurfaceFormatGrey, {255, 0, 0, 0});
  for (int mode = 0; mode <= 4; ++mode) {
    for (bool masked : {false, true}) {
      CSoftwareRenderer renderer;
      ASSERT_FALSE(renderer.init(2, 2));
      renderer.backBuffer().fill(0xFF445566u);
      SLayerDraw layer = LayerAt(*grey, 0, 0, mode);
      if (masked) layer.mask = mask.get();
      renderer.drawLayer(layer);
      EXPECT_EQ(PixelAt(renderer.backBuffer(), 0, 0), (Bgra{0x66, 0x55, 0x44, 0xFF})) << mode << masked;
    }
  }
}

TEST(SoftwareRenderer, PendingClearBlendsTheFirstLayerOverAnEmptyTarget) {
  CSoftwareRenderer renderer;
  ASSERT_FALSE(renderer.init(4, 4));
  auto rt = Solid(4, 4, kSurfaceFormatAlpha, {1, 2, 3, 4});
  renderer.setRenderTarget(rt);
  renderer.setPendingClear(1);
  auto image = Solid(2, 2, kSurfaceFormatAlpha, {50, 60, 70, 80});
  // Add at 0.3: blended over transparent black, exactly as onto a target that was empty already.
  renderer.drawLayer(LayerAt(*image, 1, 1, kBlendAdd, 0.3f));
  EXPECT_EQ(renderer.getPendingClear(), 0);
  auto empty = Solid(4, 4, kSurfaceFormatAlpha, {0, 0, 0, 0});
  renderer.setRenderTarget(empty);
  renderer.drawLayer(LayerAt(*image, 1, 1, kBlendAdd, 0.3f));
  EXPECT_EQ(PixelAt(*rt, 1, 1), PixelAt(*empty, 1, 1));
  EXPECT_EQ(PixelAt(*rt, 2, 2), PixelAt(*empty, 2, 2));
  EXPECT_NE(PixelAt(*rt, 1, 1), (Bgra{50, 60, 70, 80}));
  EXPECT_EQ(PixelAt(*rt, 0, 0), (Bgra{0, 0, 0, 0}));
  EXPECT_EQ(PixelAt(*rt, 3, 3), (Bgra{0, 0, 0, 0}));
  // An opaque normal layer at full opacity is the layer itself.
  auto opaque = Solid(4, 4, kSurfaceFormatOpaque, {9, 8, 7, 255});
  renderer.setRenderTarget(rt);
  renderer.setPendingClear(1);
  renderer.drawLayer(LayerAt(*opaque, 0, 0));
  EXPECT_EQ(PixelAt(*rt, 3, 3), (Bgra{9, 8, 7, 255}));
  // The next layer blends normally.
  renderer.drawLayer(LayerAt(*image, 0, 0, kBlendAdd, 1.0f));
  EXPECT_NE(PixelAt(*rt, 1, 1), (Bgra{9, 8, 7, 255}));
}

TEST(SoftwareRenderer, PendingClearWithSingleChannelImageClearsAndResets) {
  CSoftwareRenderer renderer;
  ASSERT_FALSE(renderer.init(2, 2));
  auto rt = Solid(2, 2, kSurfaceFormatAlpha, {1, 2, 3, 4});
  renderer.setRenderTarget(rt);
  renderer.setPendingClear(1);
  auto grey = Solid(2, 2, kSurfaceFormatGrey, {200, 0, 0, 0});
  renderer.drawLayer(LayerAt(*grey, 0, 0));
  EXPECT_EQ(renderer.getPendingClear(), 0);
  EXPECT_EQ(PixelAt(*rt, 0, 0), (Bgra{0, 0, 0, 0}));
  EXPECT_EQ(PixelAt(*rt, 1, 1), (Bgra{0, 0, 0, 0}));
}

TEST(SoftwareRenderer, PendingClearIsOnlyConsumedInsideARenderTarget) {
  CSoftwareRenderer renderer;
  ASSERT_FALSE(renderer.init(2, 2));
  renderer.backBuffer().fill(0xFF101010u);
  renderer.setPendingClear(1);
  auto image = Solid(1, 1, kSurfaceFormatOpaque, {200, 200, 200, 255});
  renderer.drawLayer(LayerAt(*image, 0, 0, kBlendAdd));
  // Drawn as add, the rest of the back buffer kept, the flag left for a render target.
  EXPECT_EQ(PixelAt(renderer.backBuffer(), 0, 0), (Bgra{216, 216, 216, 255}));
  EXPECT_EQ(PixelAt(renderer.backBuffer(), 1, 1), (Bgra{16, 16, 16, 255}));
  EXPECT_EQ(renderer.getPendingClear(), 1);

  // A flag nothing consumed empties its target when the back buffer is restored.
  auto rt = Solid(2, 2, kSurfaceFormatAlpha, {1, 2, 3, 4});
  renderer.setRenderTarget(rt);
  renderer.setRenderTarget(nullptr);
  EXPECT_EQ(renderer.getPendingClear(), 0);
  EXPECT_EQ(PixelAt(*rt, 1, 0), (Bgra{0, 0, 0, 0}));
  renderer.drawLayer(LayerAt(*image, 1, 1, kBlendNormal, 0.5f));
  EXPECT_EQ(PixelAt(renderer.backBuffer(), 0, 0), (Bgra{216, 216, 216, 255}));
}

TEST(SoftwareRenderer, TransitionAlphaTable) {
  struct {
    int u, vague, step, alpha;
  } const cases[] = {
      {100, 0, 100, 255}, {101, 0, 100, 0},   {0, 0, 0, 255},
      {255, 0, 254, 0},   {90, 10, 100, 255}, {95, 10, 100, 192},  // floor(15 x 12.8)
      {109, 10, 100, 12}, {110, 10, 100, 0},  {91, 10, 100, 243},  // floor(19 x 12.8)
  };
  for (const auto& c : cases)
    EXPECT_EQ(TransitionAlpha(c.u, c.vague, c.step), c.alpha) << c.u << " " << c.vague << " " << c.step;
}

TEST(SoftwareRenderer, RuleTransitionWithVagueZeroGivesAHardEdge) {
  CSoftwareRenderer renderer;
  ASSERT_FALSE(renderer.init(4, 1));
  auto image = Solid(4, 1, kSurfaceFormatOpaque, {255, 255, 255, 255});
  auto rule = Solid(4, 1, kSurfaceFormatGrey, {0, 0, 0, 0});
  const std::uint8_t values[4] = {0, 99, 100, 101};
  for (int x = 0; x < 4; ++x) rule->row(0)[x] = values[x];
  std::shared_ptr<IRendererLayerCache> cache;
  SLayerDraw layer = LayerAt(*image, 0, 0);
  layer.mask = rule.get();
  layer.transitionVague = 0;
  layer.transitionStep = 100;
  layer.cache = &cache;
  renderer.drawLayer(layer);
  // Sa = 255 x (255 + 1) >> 8 = 255 over black: 255 x 255 >> 8 = 254.
  const int expected[4] = {254, 254, 254, 0};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(renderer.backBuffer(), x, 0)[0], expected[x]) << x;
  // Moving the step sweeps the edge even without the appearance bit.
  layer.transitionStep = 99;
  layer.dirty = 0;
  layer.worldRebuilt = false;
  renderer.backBuffer().clear();
  renderer.drawLayer(layer);
  EXPECT_EQ(PixelAt(renderer.backBuffer(), 2, 0)[0], 0);
  EXPECT_EQ(PixelAt(renderer.backBuffer(), 1, 0)[0], 254);
}

TEST(SoftwareRenderer, PlainMaskBecomesAlphaOfAnOpaqueImage) {
  CSoftwareRenderer renderer;
  ASSERT_FALSE(renderer.init(3, 1));
  renderer.backBuffer().fill(0xFF000000u);
  // Byte 3 of the opaque image is 0: read as 255 where alpha is used.
  auto image = Solid(3, 1, kSurfaceFormatOpaque, {200, 100, 50, 0});
  auto mask = Solid(3, 1, kSurfaceFormatGrey, {0, 0, 0, 0});
  mask->row(0)[1] = 128;
  mask->row(0)[2] = 255;
  SLayerDraw layer = LayerAt(*image, 0, 0);
  layer.mask = mask.get();
  renderer.drawLayer(layer);
  // Sa = 255 x (m + 1) >> 8: 0, 128, 255; then d + (s x Sa >> 8).
  EXPECT_EQ(PixelAt(renderer.backBuffer(), 0, 0), (Bgra{0, 0, 0, 255}));
  EXPECT_EQ(PixelAt(renderer.backBuffer(), 1, 0), (Bgra{100, 50, 25, 255}));
  EXPECT_EQ(PixelAt(renderer.backBuffer(), 2, 0), (Bgra{199, 99, 49, 255}));
}

TEST(SoftwareRenderer, ColourEffectsInOrder) {
  struct {
    const char* name;
    bool negative, grayscale;
    std::uint32_t multiply;
    Bgra expected;
  } const cases[] = {
      {"negative", true, false, 0, {55, 245, 5, 255}},
      // round(0.298912 x 250 + 0.586611 x 10 + 0.114478 x 200) = round(103.49)
      {"greyscale", false, true, 0, {103, 103, 103, 255}},
      // round(c x 128 / 255)
      {"multiply", false, false, 0x808080, {100, 5, 125, 255}},
      // Inverted (55, 245, 5), grey round(151.51) = 152, then only red kept.
      {"all three, red", true, true, 0xFF0000, {0, 0, 152, 255}},
  };
  for (const auto& c : cases) {
    CSoftwareRenderer renderer;
    ASSERT_FALSE(renderer.init(1, 1));
    auto image = Solid(1, 1, kSurfaceFormatOpaque, {200, 10, 250, 255});
    SLayerDraw layer = LayerAt(*image, 0, 0);
    layer.negative = c.negative;
    layer.grayscale = c.grayscale;
    layer.colorMultiply = c.multiply;
    renderer.drawLayer(layer);
    EXPECT_EQ(PixelAt(renderer.backBuffer(), 0, 0), c.expected) << c.name;
    // The image itself is left alone: the effect works on a prepared copy.
    EXPECT_EQ(PixelAt(*image, 0, 0), (Bgra{200, 10, 250, 255})) << c.name;
  }
}

// A 4x1 strip with distinct pixels drawn at a fractional or negative position.
struct SStripCase {
  const char* name;
  float x;
  bool clipped;      // through the resampling path
  int firstVisible;  // strip pixel shown in column 0 of the target, -1 = none
  int firstColumn;   // target column of strip pixel 0 when it is visible
};

TEST(SoftwareRenderer, PlacementUsesFloorOnBothPaths) {
  const SStripCase cases[] = {
      {"shared, left edge", -2.0f, false, 2, -1}, {"resampled, left edge", -2.0f, true, 2, -1},
      {"shared, -1.5", -1.5f, false, 1, -1},      {"shared, 1.3 rounds by centre", 1.3f, false, -1, 1},
      {"shared, 1.6", 1.6f, false, -1, 2},
  };
  for (const SStripCase& c : cases) {
    CSoftwareRenderer renderer;
    ASSERT_FALSE(renderer.init(8, 1));
    auto strip = Solid(4, 1, kSurfaceFormatOpaque, {0, 0, 0, 255});
    for (int x = 0; x < 4; ++x) test::SetPixel(*strip, x, 0, {static_cast<std::uint8_t>(10 * (x + 1)), 0, 0, 255});
    SLayerDraw layer = LayerAt(*strip, c.x, 0);
    if (c.clipped) {
      layer.clipWidth = 4;
      layer.clipHeight = 1;
    }
    renderer.drawLayer(layer);
    const int shown = PixelAt(renderer.backBuffer(), 0, 0)[0];
    if (c.firstVisible >= 0) {
      EXPECT_EQ(shown, 10 * (c.firstVisible + 1)) << c.name;
    }
    if (c.firstColumn >= 0) {
      EXPECT_EQ(PixelAt(renderer.backBuffer(), c.firstColumn, 0)[0], 10) << c.name;
      EXPECT_EQ(PixelAt(renderer.backBuffer(), c.firstColumn - 1, 0)[0], 0) << c.name;
    }
  }
}

TEST(SoftwareRenderer, MovingKeepsThePreparedImageAndRotatingResamples) {
  CSoftwareRenderer renderer;
  ASSERT_FALSE(renderer.init(16, 16));
  auto image = Solid(4, 4, kSurfaceFormatOpaque, {90, 90, 90, 255});
  std::shared_ptr<IRendererLayerCache> cache;
  SLayerDraw layer = LayerAt(*image, 2, 2);
  layer.clipWidth = 4;  // a clip forces a prepared copy
  layer.clipHeight = 4;
  layer.cache = &cache;
  renderer.drawLayer(layer);
  EXPECT_EQ(renderer.resampleCount(), 1);
  layer.dirty = 1;  // placement only
  for (float x : {2.25f, 3.5f, 7.75f}) {
    layer.world.tx = x;
    renderer.drawLayer(layer);
  }
  EXPECT_EQ(renderer.resampleCount(), 1);
  EXPECT_EQ(PixelAt(renderer.backBuffer(), 8, 3)[0], 90);
  // Rotation changes the linear part: a new prepared image.
  const float r = 0.70710678f;
  layer.world = {r, -r, 8, r, r, 2};
  renderer.drawLayer(layer);
  EXPECT_EQ(renderer.resampleCount(), 2);
}

TEST(SoftwareRenderer, ScaledImageIsInterpolatedAndRotatedOpaqueImageKeepsCornersTransparent) {
  CSoftwareRenderer renderer;
  ASSERT_FALSE(renderer.init(5, 5));
  auto image = Solid(2, 2, kSurfaceFormatOpaque, {0, 0, 0, 0});
  test::SetPixel(*image, 1, 0, {255, 255, 255, 0});
  test::SetPixel(*image, 1, 1, {255, 255, 255, 0});
  SLayerDraw layer = LayerAt(*image, 0, 0);
  layer.world = {2, 0, 0, 0, 2, 0};
  renderer.drawLayer(layer);
  // Screen (1, 1) samples source (0.5, 0.5): fx = fy = 128, weights 64, 65, 64, 65 -> colour
  // 0 + 64 + 0 + 64 = 128; alpha stays 255 (four equal neighbours); over black 128 x 255 >> 8 = 127.
  // Screen (2, 2) samples (1, 1): the last column and row, a copy of pixel (1, 1) -> 254.
  EXPECT_EQ(PixelAt(renderer.backBuffer(), 1, 1)[0], 127);
  EXPECT_EQ(PixelAt(renderer.backBuffer(), 2, 2)[0], 254);
  EXPECT_EQ(PixelAt(renderer.backBuffer(), 0, 0)[0], 0);  // outside the box: untouched

  // 45 degrees around the centre of an 8x8 image over white: the box corners stay white.
  CSoftwareRenderer rotated;
  ASSERT_FALSE(rotated.init(16, 16));
  rotated.backBuffer().fill(0xFFFFFFFFu);
  auto black = Solid(8, 8, kSurfaceFormatOpaque, {0, 0, 0, 255});
  const float c = 0.70710678f;
  SLayerDraw turn = LayerAt(*black, 0, 0);
  turn.world = {c, -c, 8 - 4 * c + 4 * c, c, c, 8 - 4 * c - 4 * c};
  rotated.drawLayer(turn);
  EXPECT_EQ(PixelAt(rotated.backBuffer(), 8, 8), (Bgra{0, 0, 0, 255}));
  EXPECT_EQ(PixelAt(rotated.backBuffer(), 3, 3), (Bgra{255, 255, 255, 255}));
  EXPECT_EQ(PixelAt(rotated.backBuffer(), 12, 3), (Bgra{255, 255, 255, 255}));
}

TEST(SoftwareRenderer, InitCaptureAndPresent) {
  auto presenter = std::make_unique<CNullFramePresenter>();
  CNullFramePresenter* shown = presenter.get();
  CSoftwareRenderer renderer(std::move(presenter));
  ASSERT_FALSE(renderer.init(1280, 720));
  renderer.backBuffer().fill(0xFF332211u);
  CSurface shot;
  ASSERT_FALSE(renderer.capture(shot));
  EXPECT_EQ(shot.getWidth(), 1280);
  EXPECT_EQ(shot.getHeight(), 720);
  EXPECT_EQ(shot.getFormat(), kSurfaceFormatOpaque);
  EXPECT_EQ(PixelAt(shot, 1279, 719), (Bgra{0x11, 0x22, 0x33, 0xFF}));

  renderer.present();
  EXPECT_EQ(shown->frames, 1);
  EXPECT_EQ(shown->lastWidth, 1280);
  EXPECT_FALSE(renderer.presentRect(1270, -5, 100, 10));
  EXPECT_EQ(shown->lastX, 1270);
  EXPECT_EQ(shown->lastY, 0);
  EXPECT_EQ(shown->lastWidth, 10);
  EXPECT_EQ(shown->lastHeight, 5);
  EXPECT_TRUE(renderer.presentRect(1280, 0, 10, 10));
  EXPECT_EQ(shown->rects, 1);

  // clear() empties the current target only.
  auto rt = Solid(2, 2, kSurfaceFormatAlpha, {1, 2, 3, 4});
  renderer.setRenderTarget(rt);
  renderer.clear();
  EXPECT_EQ(PixelAt(*rt, 0, 0), (Bgra{0, 0, 0, 0}));
  EXPECT_EQ(PixelAt(renderer.backBuffer(), 0, 0), (Bgra{0x11, 0x22, 0x33, 0xFF}));
}

TEST(SoftwareRenderer, InitFailsWithoutClientAreaAndRestoresFirst) {
  CScriptedWindowSystem window;
  ASSERT_FALSE(window.CreateWindow({0, 0, 0, 0, false, false}, "t"));
  CSoftwareRenderer renderer;
  EXPECT_TRUE(renderer.init(window));
  EXPECT_EQ(window.restores, 1);
  EXPECT_EQ(renderer.getWidth(), 0);
  // Nothing is drawn into a 0x0 buffer, and nothing breaks.
  auto image = Solid(2, 2, kSurfaceFormatOpaque, {1, 1, 1, 1});
  renderer.drawLayer(LayerAt(*image, 0, 0));
  CSurface shot;
  EXPECT_FALSE(renderer.capture(shot));
  EXPECT_EQ(shot.getWidth(), 0);

  window.SetPlacement({0, 0, 320, 200, false, false});
  EXPECT_FALSE(renderer.init(window));
  EXPECT_EQ(renderer.getWidth(), 320);
  EXPECT_EQ(renderer.getHeight(), 200);
  EXPECT_EQ(window.restores, 1);
}

TEST(Screenshots, ParseSpec) {
  std::vector<SScreenshotRequest> out;
  std::string error;
  ASSERT_FALSE(ParseScreenshotSpec("5:a.png,12:dir/b c.png,5:/tmp/x:y.png", out, error));
  EXPECT_EQ(out, (std::vector<SScreenshotRequest>{{5, "a.png"}, {12, "dir/b c.png"}, {5, "/tmp/x:y.png"}}));
  for (const char* bad :
       {"", "a.png", "5a.png", ":a.png", "5:", "-1:a.png", "x:a.png", "5:a.png,", "1234567890:a.png"}) {
    EXPECT_TRUE(ParseScreenshotSpec(bad, out, error)) << bad;
    EXPECT_TRUE(out.empty()) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

// Finds a Python with pypng for an outside read of the PNG files; empty when there is none.
std::string PythonWithPng() {
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    const std::string probe = std::string(python) + " -c 'import png' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return {};
}

TEST(Screenshots, DueFramesAreWrittenAsPngOfTheBackBuffer) {
  const std::filesystem::path dir = std::filesystem::path(KAVELIN_BINARY_DIR) / "software_screenshots";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  CSoftwareRenderer renderer;
  ASSERT_FALSE(renderer.init(6, 4));
  renderer.backBuffer().fill(0xFFFF0000u);  // red
  test::SetPixel(renderer.backBuffer(), 5, 3, {0x30, 0x20, 0x10, 0xFF});
  const std::string a = (dir / "a.png").string(), b = (dir / "b.png").string();
  const std::string missing = (dir / "no-such-folder" / "c.png").string();
  CScreenshotPlan plan;
  std::string error;
  ASSERT_FALSE(plan.parse("2:" + a + ",3:" + b + ",2:" + missing, error));
  std::vector<std::string> failed;
  EXPECT_TRUE(plan.takeDue(1, renderer, &failed).empty());
  EXPECT_EQ(plan.takeDue(2, renderer, &failed), std::vector<std::string>{a});
  EXPECT_EQ(failed, std::vector<std::string>{missing});
  EXPECT_FALSE(std::filesystem::exists(b));

  CSurface back;
  ASSERT_FALSE(test::LoadPng(a, back));
  EXPECT_EQ(back.getWidth(), 6);
  EXPECT_EQ(back.getHeight(), 4);
  EXPECT_EQ(test::PixelAt(back, 0, 0), (Bgra{0, 0, 0xFF, 0xFF}));
  EXPECT_EQ(test::PixelAt(back, 5, 3), (Bgra{0x30, 0x20, 0x10, 0xFF}));

  const std::string python = PythonWithPng();
  if (python.empty()) GTEST_SKIP() << "pypng (python3-png) is not installed";
  const std::string out = (dir / "pypng.txt").string();
  const std::string command = python +
                              " -c 'import png,sys; w,h,rows,i=png.Reader(filename=sys.argv[1]).asRGB8(); "
                              "rows=list(rows); print(w,h,list(rows[0][:3]),list(rows[3][15:18]))' '" +
                              a + "' > '" + out + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "6 4 [255, 0, 0] [16, 32, 48]");
}

TEST(FramePresenter, SdlPresenterShowsFramesInAnOffscreenWindow) {
  auto windows = CreateSdlWindowSystem(true);
  if (!windows) GTEST_SKIP() << "SDL video cannot start here";
  {
    auto presenter = CreateSdlFramePresenter();
    CSurface frame;
    frame.create(64, 48, kSurfaceFormatOpaque);
    frame.fill(0xFF336699u);
    EXPECT_TRUE(presenter->present(frame.row(0), frame.getPitch(), 64, 48));  // no window yet
    ASSERT_FALSE(windows->CreateWindow({0, 0, 64, 48, false, false}, "presenter"));
    CSoftwareRenderer renderer(CreateSdlFramePresenter());
    ASSERT_FALSE(renderer.init(*windows));
    EXPECT_EQ(renderer.getWidth(), 64);
    EXPECT_EQ(renderer.getHeight(), 48);
    EXPECT_FALSE(presenter->present(frame.row(0), frame.getPitch(), 64, 48));
    EXPECT_FALSE(presenter->presentRect(frame.row(0), frame.getPitch(), 64, 48, 8, 8, 16, 4));
    EXPECT_TRUE(presenter->presentRect(frame.row(0), frame.getPitch(), 64, 48, 8, 8, 0, 4));
  }
  windows->DestroyWindow();
}

}  // namespace
}  // namespace kavelin
