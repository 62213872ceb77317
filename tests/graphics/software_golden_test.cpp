// Small scenes drawn by the software renderer against PNG goldens (one per blend mode, mask mode
// and colour effect), and the blend modes against ImageMagick's compositing on opaque targets.
// KAVELIN_UPDATE_GOLDENS=1 rewrites the goldens (software_goldens/regenerate.sh); a failing
// comparison writes actual, expected and diff images under the build tree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "graphics/blitters.h"
#include "graphics/screenshots.h"
#include "graphics/software_renderer.h"
#include "software_test_support.h"

namespace kavelin {
namespace {

using test::Bgra;
using test::LayerAt;
using test::PixelAt;

// The 32x20 foreground drawn at (8, 6) ends at (40, 26), inside this target, so untransformed
// scenes show background on all four sides.
constexpr int kWidth = 48;
constexpr int kHeight = 32;

// Goldens are read from the source tree, and failure images are written to the build tree.
const std::filesystem::path kGoldenDir = std::filesystem::path(KAVELIN_TEST_DIR) / "software_goldens";
const std::filesystem::path kFailureDir = std::filesystem::path(KAVELIN_BINARY_DIR) / "software_golden_failures";

// An opaque background: horizontal and vertical ramps in different channels.
void PaintBackground(ISurface& s) {
  // x * 255 / (w - 1) reaches exactly 255 in the last column: for width 48, x = 1 gives 5 and x =
  // 47 gives 255. A width or height of 1 would divide by zero.
  for (int y = 0; y < s.getHeight(); ++y)
    for (int x = 0; x < s.getWidth(); ++x)
      test::SetPixel(s, x, y,
                     {static_cast<std::uint8_t>(x * 255 / (s.getWidth() - 1)),
                      static_cast<std::uint8_t>(y * 255 / (s.getHeight() - 1)),
                      static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF), 255});
}

// A 32x20 foreground with alpha rising left to right and colours rising the other ways.
std::shared_ptr<CSurface> Foreground(int format) {
  // Alpha runs from 0 in column 0 to 255 in column 31. The third channel y * 9 + x * 3 reaches 264
  // at (31, 19) and wraps to 8 through the cast, a sharp step near the bottom-right corner.
  auto s = std::make_shared<CSurface>();
  s->create(32, 20, format);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 32; ++x)
      test::SetPixel(*s, x, y,
                     {static_cast<std::uint8_t>(255 - y * 12), static_cast<std::uint8_t>(40 + x * 6),
                      static_cast<std::uint8_t>(y * 9 + x * 3), static_cast<std::uint8_t>(x * 255 / 31)});
  return s;
}

// The rule is one byte per pixel. (x * 8 + y * 4) & 0xFF wraps, for example 248 + 76 = 324 becomes
// 68 at (31, 19), so the mask has steps as well as ramps.
std::shared_ptr<CSurface> Rule() {
  auto s = std::make_shared<CSurface>();
  s->create(32, 20, kSurfaceFormatGrey);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 32; ++x) s->row(y)[x] = static_cast<std::uint8_t>((x * 8 + y * 4) & 0xFF);
  return s;
}

// The name selects the golden file and, by its "mask_" prefix, whether the rule is used as a mask.
// format is the foreground's surface format.
struct SScene {
  std::string name;
  std::function<void(SLayerDraw&)> setup;
  int format = kSurfaceFormatAlpha;
};

// The loops give 5 modes times 2 opacities times 2 formats, which is 20 mode scenes, plus 3 mask,
// 4 effect and 2 geometry scenes: 29 in all. Names look like "mode_multiply_a60_opaque".
std::vector<SScene> Scenes() {
  std::vector<SScene> scenes;
  const char* modes[] = {"normal", "add", "multiply", "colorkey", "screen"};
  for (int mode = 0; mode <= 4; ++mode) {
    for (float opacity : {1.0f, 0.6f}) {
      for (int format : {kSurfaceFormatOpaque, kSurfaceFormatAlpha}) {
        scenes.push_back({std::string("mode_") + modes[mode] + (opacity < 1 ? "_a60" : "") +
                              (format == kSurfaceFormatOpaque ? "_opaque" : "_alpha"),
                          [mode, opacity](SLayerDraw& l) {
                            // The loop index itself becomes l.mode, while modes[] only labels the
                            // file. Reordering either one pairs a mode with another mode's golden.
                            l.mode = mode;
                            l.opacity = opacity;
                            l.colorKey = 0xB70A0F;  // some pixel's RGB: see the hole it leaves
                          },
                          format});
      }
    }
  }
  scenes.push_back({"mask_plain", [](SLayerDraw&) {}, kSurfaceFormatOpaque});
  // The comma operator sets both transition fields in one statement.
  scenes.push_back({"mask_transition_v0", [](SLayerDraw& l) { l.transitionVague = 0, l.transitionStep = 128; },
                    kSurfaceFormatOpaque});
  scenes.push_back({"mask_transition_v40", [](SLayerDraw& l) { l.transitionVague = 40, l.transitionStep = 100; },
                    kSurfaceFormatOpaque});
  scenes.push_back({"effect_negative", [](SLayerDraw& l) { l.negative = true; }});
  scenes.push_back({"effect_grayscale", [](SLayerDraw& l) { l.grayscale = true; }});
  scenes.push_back({"effect_multiply", [](SLayerDraw& l) { l.colorMultiply = 0x40C0FF; }});
  scenes.push_back({"effect_all", [](SLayerDraw& l) {
                      l.negative = l.grayscale = true;
                      l.colorMultiply = 0xFF0000;
                    }});
  scenes.push_back({"rotated_bilinear", [](SLayerDraw& l) {
                      const float c = std::cos(0.5f), s = std::sin(0.5f);
                      // World fields are ordered a, b, tx, c, d, ty, as the rotated test's inverse
                      // mapping reads them. This is a 0.5-radian rotation placed 14 and 2 pixels
                      // in.
                      l.world = {c, -s, 14, s, c, 2};
                    }});
  scenes.push_back({"scaled_clipped", [](SLayerDraw& l) {
                      // Scales of 1.5 and 1.25 with fractional offsets put most samples between
                      // source pixels.
                      l.world = {1.5f, 0, 3.25f, 0, 1.25f, 4.5f};
                      l.clipLeft = 4, l.clipTop = 2, l.clipWidth = 20, l.clipHeight = 14;
                    }});
  return scenes;
}

// Every scene starts from a freshly initialised renderer with the same background. fg and rule are
// locals that outlive drawLayer, which matters because layer.mask holds rule's raw pointer.
void Render(const SScene& scene, CSoftwareRenderer& renderer) {
  ASSERT_FALSE(renderer.init(kWidth, kHeight));
  PaintBackground(renderer.backBuffer());
  auto fg = Foreground(scene.format);
  auto rule = Rule();
  SLayerDraw layer = LayerAt(*fg, 8, 6);
  // rfind with position 0 only matches at the start, so this is a prefix test.
  layer.mask = scene.name.rfind("mask_", 0) == 0 ? rule.get() : nullptr;
  scene.setup(layer);
  renderer.drawLayer(layer);
}

TEST(SoftwareGolden, ScenesMatchTheirPngs) {
  // Only the variable's presence is checked, so any value, even "0", switches to update mode.
  const bool update = std::getenv("KAVELIN_UPDATE_GOLDENS") != nullptr;
  for (const SScene& scene : Scenes()) {
    CSoftwareRenderer renderer;
    Render(scene, renderer);
    CSurface& actual = renderer.backBuffer();
    const std::filesystem::path golden = kGoldenDir / (scene.name + ".png");
    // In update mode each golden is rewritten and nothing is compared, so the test passes whatever
    // was drawn.
    if (update) {
      std::filesystem::create_directories(kGoldenDir);
      ASSERT_FALSE(WriteSurfacePng(actual, golden.string())) << golden;
      continue;
    }
    CSurface expected;
    ASSERT_FALSE(test::LoadPng(golden.string(), expected)) << "missing golden " << golden;
    ASSERT_EQ(expected.getWidth(), kWidth);
    ASSERT_EQ(expected.getHeight(), kHeight);
    CSurface diff;
    diff.create(kWidth, kHeight, kSurfaceFormatOpaque);
    int different = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const Bgra a = PixelAt(actual, x, y), e = PixelAt(expected, x, y);
        // Only the three colour channels are compared, and alpha differences are ignored.
        const bool same = a[0] == e[0] && a[1] == e[1] && a[2] == e[2];
        different += same ? 0 : 1;
        // The diff image has 255 in the third channel wherever a pixel differs and is black
        // elsewhere.
        test::SetPixel(diff, x, y, same ? Bgra{0, 0, 0, 255} : Bgra{0, 0, 255, 255});
      }
    }
    // A failing scene does not stop the loop, so every differing scene is reported and gets its
    // own images.
    EXPECT_EQ(different, 0) << scene.name << ": see " << kFailureDir;
    if (different != 0) {
      std::filesystem::create_directories(kFailureDir);
      WriteSurfacePng(actual, (kFailureDir / (scene.name + "_actual.png")).string());
      WriteSurfacePng(expected, (kFailureDir / (scene.name + "_expected.png")).string());
      WriteSurfacePng(diff, (kFailureDir / (scene.name + "_diff.png")).string());
    }
  }
}

// std::system runs the POSIX shell's command -v, which exits with 0 only when convert is on the
// PATH.
bool HaveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

// The blend modes against ImageMagick's -compose on an opaque background, within +-2.
TEST(SoftwareGolden, AgreesWithImageMagickOnOpaqueTargets) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const std::filesystem::path dir = std::filesystem::path(KAVELIN_BINARY_DIR) / "software_imagemagick";
  std::filesystem::create_directories(dir);
  CSurface background;
  background.create(32, 20, kSurfaceFormatOpaque);
  PaintBackground(background);
  auto fg = Foreground(kSurfaceFormatAlpha);
  const std::string bgPath = (dir / "bg.png").string(), fgPath = (dir / "fg.png").string();
  ASSERT_FALSE(WriteSurfacePng(background, bgPath));
  ASSERT_FALSE(WriteSurfacePng(*fg, fgPath));
  const struct {
    const char* compose;
    int mode;
  } cases[] = {{"Over", kBlendNormal}, {"Plus", kBlendAdd}, {"Screen", kBlendScreen}, {"Multiply", kBlendMultiply}};
  for (const auto& c : cases) {
    const std::string outPath = (dir / (std::string(c.compose) + ".png")).string();
    // -alpha off and PNG24 make ImageMagick write 8-bit RGB, so the reference loads as an opaque
    // image. The renderer also draws fg at (0, 0) on a target of fg's own size.
    const std::string command = "convert '" + bgPath + "' '" + fgPath + "' -compose " + c.compose +
                                " -composite -alpha off -depth 8 'PNG24:" + outPath + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    CSurface reference;
    ASSERT_FALSE(test::LoadPng(outPath, reference)) << outPath;
    CSoftwareRenderer renderer;
    ASSERT_FALSE(renderer.init(32, 20));
    PaintBackground(renderer.backBuffer());
    renderer.drawLayer(LayerAt(*fg, 0, 0, c.mode));
    int worst = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 32; ++x)
        for (std::size_t ch = 0; ch < 3; ++ch)
          worst = std::max(worst, std::abs(PixelAt(renderer.backBuffer(), x, y)[ch] - PixelAt(reference, x, y)[ch]));
    EXPECT_LE(worst, 2) << c.compose;
  }
}

// A rotated opaque layer against ImageMagick's bilinear affine distortion, composited over the same
// background. ImageMagick maps pixel centres, so its matrix is shifted by half a pixel; the
// interior (source positions at least 1.5 px inside the image) agrees within +-4.
TEST(SoftwareGolden, RotatedLayerAgreesWithImageMagickInTheInterior) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const std::filesystem::path dir = std::filesystem::path(KAVELIN_BINARY_DIR) / "software_imagemagick";
  std::filesystem::create_directories(dir);
  CSurface background;
  background.create(kWidth, kHeight, kSurfaceFormatOpaque);
  PaintBackground(background);
  auto fg = Foreground(kSurfaceFormatOpaque);
  // Smooth ramps only: a wrapped channel's 255-to-0 step would turn sub-pixel differences in the
  // two interpolations into large ones.
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Replacing the third channel with y * 6 + x * 3 keeps it at 207 or below, so there is no
      // wrap. An alpha of 255 makes the opaque layer cover fully.
      fg->row(y)[x * 4 + 2] = static_cast<std::uint8_t>(y * 6 + x * 3);
      fg->row(y)[x * 4 + 3] = 255;
    }
  }
  const std::string bgPath = (dir / "rot_bg.png").string(), fgPath = (dir / "rot_fg.png").string();
  const std::string outPath = (dir / "rotated.png").string();
  ASSERT_FALSE(WriteSurfacePng(background, bgPath));
  ASSERT_FALSE(WriteSurfacePng(*fg, fgPath));
  const float c = std::cos(0.4f), s = std::sin(0.4f);
  const SAffine2D m{c, -s, 14.0f, s, c, 3.0f};
  // This shifts the mapping to pixel centres: tx' = tx + 0.5 - 0.5 * (a + b). With cos 0.4 ≈ 0.921
  // and sin 0.4 ≈ 0.389, tx' ≈ 14 - 0.266 + 0.5 ≈ 14.234 and ty' ≈ 3 - 0.655 + 0.5 ≈ 2.845.
  const double tx = m.tx - 0.5 * (m.a + m.b) + 0.5, ty = m.ty - 0.5 * (m.c + m.d) + 0.5;
  char matrix[256];
  // The matrix is written as a, c, b, d, tx, ty to fit AffineProjection's sx, rx, ry, sy, tx, ty
  // order.
  std::snprintf(matrix, sizeof matrix, "%.8f,%.8f,%.8f,%.8f,%.8f,%.8f", m.a, m.c, m.b, m.d, tx, ty);
  // Transparent virtual pixels let the background show outside the layer. Point filtering with
  // bilinear interpolation gives plain bilinear sampling, and the viewport keeps the result 48x32
  // at the origin, aligned with the background.
  const std::string command = "convert '" + bgPath + "' \\( '" + fgPath +
                              "' -alpha set -virtual-pixel transparent -filter Point -interpolate Bilinear "
                              "-define distort:viewport=" +
                              std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                              "+0+0 -distort AffineProjection '" + matrix +
                              "' \\) -compose Over -composite -alpha off -depth 8 'PNG24:" + outPath + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  CSurface reference;
  ASSERT_FALSE(test::LoadPng(outPath, reference));
  CSoftwareRenderer renderer;
  ASSERT_FALSE(renderer.init(kWidth, kHeight));
  PaintBackground(renderer.backBuffer());
  SLayerDraw layer = LayerAt(*fg, 0, 0);
  layer.world = m;
  renderer.drawLayer(layer);
  const float det = m.a * m.d - m.b * m.c;
  int worst = 0, compared = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Each target pixel is mapped back to source coordinates (u, v) by inverting the world
      // matrix, here with det = cos² + sin² = 1.
      const float dx = x - m.tx, dy = y - m.ty;
      const float u = (m.d * dx - m.b * dy) / det, v = (-m.c * dx + m.a * dy) / det;
      // Only pixels whose source lies within u 1.5 to 29.5 and v 1.5 to 17.5 are kept, away from
      // the edge where the two samplers treat outside pixels differently.
      if (u < 1.5f || v < 1.5f || u > 32 - 2.5f || v > 20 - 2.5f) continue;
      ++compared;
      for (std::size_t ch = 0; ch < 3; ++ch) {
        const int d = PixelAt(renderer.backBuffer(), x, y)[ch] - PixelAt(reference, x, y)[ch];
        worst = std::max(worst, std::abs(d));
      }
    }
  }
  // With determinant 1 the interior covers about 28 x 16 = 448 target pixels, so this guards
  // against the bounds excluding nearly everything.
  EXPECT_GT(compared, 200);
  // The integer weights sum to 258..259 with four truncated products (up to 3 below the exact
  // bilinear value), and an alpha-255 pixel is drawn as s - 1 where s > d: 4 at worst.
  EXPECT_LE(worst, 4);
}

}  // namespace
}  // namespace kavelin
