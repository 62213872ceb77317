// The GPU renderer on the offscreen driver (Mesa's llvmpipe here): every pass against its formula
// in double precision, and whole scenes against the software renderer, which is the reference.
// The context is a debug context: any GL error fails the test. A failing scene writes actual,
// expected and diff images under the build tree.
#include "graphics/gl_renderer.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "graphics/gl_surface.h"
#include "graphics/screenshots.h"
#include "graphics/software_renderer.h"
#include "platform/window_system.h"
#include "software_test_support.h"

namespace kavelin {
namespace {

using test::Bgra;
using test::LayerAt;
using test::PixelAt;

constexpr int kWidth = 256;
constexpr int kHeight = 192;

const std::filesystem::path kFailureDir = std::filesystem::path(KAVELIN_BINARY_DIR) / "gl_crosscheck_failures";

using Painter = std::function<Bgra(int x, int y)>;

// A surface of the factory's kind filled by paint.
SurfacePtr Make(ISurfaceFactory& factory, int w, int h, int format, const Painter& paint) {
  SurfacePtr s = factory.createSurface();
  EXPECT_FALSE(s->create(w, h, format));
  s->lock();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) test::SetPixel(*s, x, y, paint(x, y));
  return s;
}

std::uint8_t B(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

// Opaque ramps in three directions.
Bgra Background(int x, int y) { return {B(x * 255 / (kWidth - 1)), B(y * 255 / (kHeight - 1)), B(x / 2 + y), 255}; }

// Alpha rising left to right, smooth colours.
Bgra Foreground(int x, int y) { return {B(255 - y * 5), B(40 + x * 3), B(y * 4 + x * 2), B(x * 255 / 63)}; }

Bgra RuleValue(int x, int y) { return {B(x * 4 + y * 2), 0, 0, 0}; }

// One window and one debug renderer for the whole program.
class CGlFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    windows_ = CreateSdlWindowSystem(true, true).release();
    ASSERT_NE(windows_, nullptr);
    ASSERT_FALSE(windows_->CreateWindow({0, 0, kWidth, kHeight, false, false}, "gl test"));
    gl_ = new CGlRenderer();
    std::string error;
    CGlRenderer::SOptions options;
    options.debug = true;
    options.swapInterval = 0;
    ASSERT_FALSE(gl_->init(*windows_, options, error)) << error;
    std::printf("OpenGL: %s, %s\n", gl_->rendererName().c_str(), gl_->versionName().c_str());
  }
  static void TearDownTestSuite() {
    delete gl_;
    gl_ = nullptr;
    delete windows_;
    windows_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(gl_, nullptr);
    errorsBefore_ = gl_->glErrors();
    gl_->beginFrame();
    gl_->setRenderTarget(nullptr);
    gl_->setPendingClear(0);
  }
  void TearDown() override {
    if (gl_) {
      EXPECT_EQ(gl_->glErrors(), errorsBefore_) << "the GL debug output reported errors";
    }
  }

  static IWindowSystem* windows_;
  static CGlRenderer* gl_;
  int errorsBefore_ = 0;
};

IWindowSystem* CGlFixture::windows_ = nullptr;
CGlRenderer* CGlFixture::gl_ = nullptr;

// ---------------------------------------------------------------------------------------------
// Programs

TEST(GlPrograms, PassesAreNumberedAndNamedByTheirParts) {
  for (int n = 0; n < kGlPassCount; ++n) EXPECT_EQ(GlPassIndex(GlPassFromIndex(n)), n);
  EXPECT_EQ(GlPassName(0), "blend_0_mask_0_nega_0_gray_0_multiply_0");
  EXPECT_EQ(GlPassName(24 + 8 + 4 + 1), "blend_2_mask_1_nega_1_gray_0_multiply_1");
  EXPECT_EQ(GlPassIndex({4, 2, false, true, false}), 72 + 16 + 2);
  EXPECT_EQ(GlPassName(167), "blend_7_mask_2_nega_1_gray_1_multiply_1");
  EXPECT_NE(GlFragmentSource(50).find("#define BLEND 3"), std::string::npos);
}

TEST(GlPrograms, SoftwareRasterizersAreRecognised) {
  EXPECT_TRUE(IsSoftwareRasterizer("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(IsSoftwareRasterizer("Gallium 0.4 on softpipe"));
  EXPECT_TRUE(IsSoftwareRasterizer("Software Rasterizer (swrast)"));
  EXPECT_FALSE(IsSoftwareRasterizer("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)"));
  EXPECT_FALSE(IsSoftwareRasterizer(""));
}

// ---------------------------------------------------------------------------------------------
// Every pass on 4x4 pixels against its formula in double precision, within 1 unit.

struct SPixelF {
  double b, g, r, a;
};

SPixelF ToF(const Bgra& p) { return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0}; }

// The pass's per-pixel computation, then the blending unit for B 0-3. Returns B, G, R, A in 0..1.
SPixelF Expected(const SGlPass& pass, int mode, SPixelF f, double m, double opacity, int vague, int step, double mulR,
                 double mulG, double mulB, SPixelF d) {
  if (pass.mask == 1) f.a *= m;
  if (pass.mask == 2) {
    const double u = std::floor(m * 255 + 0.5);
    double shown;
    if (u <= step - vague)
      shown = 1;
    else if (u >= step + vague)
      shown = 0;
    else
      shown = std::min(std::floor((step + vague - u) * (256.0 / (2.0 * vague))), 255.0) / 255.0;
    f.a *= shown;
  }
  f.a *= opacity;
  double c[3] = {f.b, f.g, f.r};
  if (pass.negative)
    for (double& v : c) v = 1 - v;
  if (pass.grayscale) {
    const double g = 0.298912 * c[2] + 0.586611 * c[1] + 0.114478 * c[0];
    c[0] = c[1] = c[2] = g;
  }
  if (pass.multiply) c[0] *= mulB, c[1] *= mulG, c[2] *= mulR;
  const double dc[3] = {d.b, d.g, d.r};
  double out[3];
  double outA = d.a;
  for (int i = 0; i < 3; ++i) {
    switch (pass.blend) {
      case 0:
        out[i] = mode == 1 ? std::min(1.0, dc[i] + c[i] * f.a) : c[i] * f.a + dc[i] * (1 - f.a);
        break;
      case 2:
        out[i] = c[i] * f.a * (1 - dc[i]) + dc[i];
        break;
      case 3:
        out[i] = dc[i] * (c[i] + (1 - c[i]) * (1 - f.a));
        break;
      default: {
        const double A = d.a * (1 - f.a) + f.a;
        outA = A;
        if (A <= 0) {
          out[i] = dc[i];
          break;
        }
        double t = c[i];
        if (pass.blend == 5) t = std::min(1.0, dc[i] + c[i]);
        if (pass.blend == 6) t = 1 - (1 - dc[i]) * (1 - c[i]);
        if (pass.blend == 7) t = dc[i] * c[i];
        if (pass.blend == 4)
          out[i] = (dc[i] * d.a * (1 - f.a) + c[i] * f.a) / A;
        else
          out[i] = (t * d.a * f.a + dc[i] * d.a * (1 - f.a) + c[i] * f.a * (1 - d.a)) / A;
      }
    }
  }
  return {out[0], out[1], out[2], outA};
}

TEST_F(CGlFixture, EveryPassFollowsItsFormula) {
  // 4x4 pixels: colours and alphas spread over the range, alpha 0 and 255 included.
  const Painter image = [](int x, int y) {
    const int i = y * 4 + x;
    return Bgra{B(i * 17), B(255 - i * 13), B(i * 37 + 20), B(i == 0 ? 0 : i == 15 ? 255 : i * 16)};
  };
  const Painter target = [](int x, int y) {
    const int i = y * 4 + x;
    return Bgra{B(200 - i * 11), B(i * 15), B(90 + i * 7), B(i == 5 ? 0 : 255 - i * 9)};
  };
  const Painter maskValues = [](int x, int y) { return Bgra{B((y * 4 + x) * 17), 0, 0, 0}; };
  auto fore = Make(*gl_, 4, 4, kSurfaceFormatAlpha, image);
  auto mask = Make(*gl_, 4, 4, kSurfaceFormatGrey, maskValues);
  constexpr double kOpacity = 0.75;
  constexpr int kVague = 40, kStep = 120;
  constexpr std::uint32_t kMultiply = 0x40C0FF;
  // Each blend method with the layer modes that reach it (B 0 serves normal and add).
  const struct { int blend, mode; } methods[] = {{0, 0}, {0, 1}, {2, 4}, {3, 2}, {4, 0}, {5, 1}, {6, 4}, {7, 2}};
  int worst = 0;
  std::string worstPass;
  for (const auto& method : methods) {
    for (int rest = 0; rest < 24; ++rest) {
      SGlPass pass = GlPassFromIndex(rest);
      pass.blend = method.blend;
      // Onto targets with alpha (B 4-7) or an opaque target holding the same colours.
      auto rt = Make(*gl_, 4, 4, method.blend >= 4 ? kSurfaceFormatAlpha : kSurfaceFormatOpaque, target);
      gl_->setRenderTarget(rt);
      SLayerDraw layer = LayerAt(*fore, 0, 0, method.mode, static_cast<float>(kOpacity));
      layer.mask = pass.mask ? mask.get() : nullptr;
      layer.transitionVague = pass.mask == 2 ? kVague : -1;
      layer.transitionStep = kStep;
      layer.negative = pass.negative;
      layer.grayscale = pass.grayscale;
      layer.colorMultiply = pass.multiply ? kMultiply : 0;
      gl_->drawLayer(layer);
      gl_->setRenderTarget(nullptr);
      rt->lock();  // reads the drawn pixels back
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
          SPixelF d = ToF(target(x, y));
          if (method.blend < 4) d.a = 1;
          const SPixelF e = Expected(pass, method.mode, ToF(image(x, y)), maskValues(x, y)[0] / 255.0, kOpacity, kVague,
                                     kStep, 0x40 / 255.0, 0xC0 / 255.0, 0xFF / 255.0, d);
          const Bgra got = PixelAt(*rt, x, y);
          const double want[4] = {e.b, e.g, e.r, e.a};
          for (int ch = 0; ch < (method.blend >= 4 ? 4 : 3); ++ch) {
            // A nearly transparent result carries its colour with little precision.
            if (ch < 3 && method.blend >= 4 && e.a < 0.05) continue;
            const int diff =
                std::abs(got[static_cast<std::size_t>(ch)] - static_cast<int>(std::lround(want[ch] * 255)));
            if (diff > worst) {
              worst = diff;
              worstPass = GlPassName(GlPassIndex(pass)) + " mode " + std::to_string(method.mode) + " at " +
                          std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(ch);
            }
          }
        }
      }
    }
  }
  EXPECT_LE(worst, 1) << worstPass;
}

TEST_F(CGlFixture, TransitionRuleEdgeCases) {
  // Vague 0 is a hard edge: shown up to the step, hidden above it, and no 0/0 anywhere.
  const Painter rule = [](int x, int) { return Bgra{B(x * 64 + 63), 0, 0, 0}; };  // 63 127 191 255
  auto white = Make(*gl_, 4, 1, kSurfaceFormatOpaque, [](int, int) { return Bgra{255, 255, 255, 255}; });
  auto mask = Make(*gl_, 4, 1, kSurfaceFormatGrey, rule);
  auto rt = Make(*gl_, 4, 1, kSurfaceFormatOpaque, [](int, int) { return Bgra{0, 0, 0, 255}; });
  const struct {
    int step;
    int shown[4];
  } cases[] = {{127, {255, 255, 0, 0}}, {126, {255, 0, 0, 0}}, {-1, {0, 0, 0, 0}}, {255, {255, 255, 255, 255}}};
  for (const auto& c : cases) {
    rt->fill(0xFF000000u);
    gl_->setRenderTarget(rt);
    SLayerDraw layer = LayerAt(*white, 0, 0);
    layer.mask = mask.get();
    layer.transitionVague = 0;
    layer.transitionStep = c.step;
    gl_->drawLayer(layer);
    gl_->setRenderTarget(nullptr);
    rt->lock();
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(*rt, x, 0)[1], c.shown[x]) << "step " << c.step << " x " << x;
  }
  // Half-transparent over a transparent format-2 target: the layer's own colour with its alpha.
  auto half = Make(*gl_, 2, 2, kSurfaceFormatAlpha, [](int, int) { return Bgra{10, 100, 200, 128}; });
  auto empty = Make(*gl_, 2, 2, kSurfaceFormatAlpha, [](int, int) { return Bgra{0, 0, 0, 0}; });
  gl_->setRenderTarget(empty);
  gl_->drawLayer(LayerAt(*half, 0, 0));
  // And a fully transparent layer over it leaves it alone (A = 0 is not 0/0).
  auto none = Make(*gl_, 1, 1, kSurfaceFormatAlpha, [](int, int) { return Bgra{255, 255, 255, 0}; });
  gl_->drawLayer(LayerAt(*none, 1, 1));
  gl_->setRenderTarget(nullptr);
  empty->lock();
  EXPECT_EQ(PixelAt(*empty, 0, 0), (Bgra{10, 100, 200, 128}));
  EXPECT_EQ(PixelAt(*empty, 1, 1), (Bgra{10, 100, 200, 128}));
}

// ---------------------------------------------------------------------------------------------
// Scenes through both renderers.

// Tolerances, in units of one colour byte. The software renderer scales by 1/256 and truncates at
// each step (opacity x alpha, mask, blend), so it lies up to 1 unit per step below the exact value
// that the GPU rounds to: 0 for opaque whole-pixel copies, 2 for one blend step with opacity, 3
// with a mask or colour effects too. Into a target with alpha the software renderer divides a
// truncated sum by the new alpha, which magnifies the truncation where alpha is small: 5 for one
// layer there, and several layers stack those losses (up to 8 seen over three layers and the
// group's opacity). Resampled layers are compared inside.
struct SScene {
  std::string name;
  int tolerance;
  // Draws the scene's layers (after the background) with the given renderer.
  std::function<void(IGraphicsRenderer&)> draw;
  // Which pixels are compared; empty = all.
  std::function<bool(int x, int y)> compared;
};

// Only pixels whose source position (the inverse of the pixel itself) lies at least 1.5 pixels
// inside a w x h image: the edges of a resampled layer are anti-aliased differently.
std::function<bool(int, int)> Interior(const SAffine2D& m, int w, int h) {
  return [m, w, h](int x, int y) {
    const float det = m.a * m.d - m.b * m.c;
    const float dx = static_cast<float>(x) - m.tx, dy = static_cast<float>(y) - m.ty;
    const float u = (m.d * dx - m.b * dy) / det, v = (-m.c * dx + m.a * dy) / det;
    return u >= 1.5f && v >= 1.5f && u <= static_cast<float>(w) - 2.5f && v <= static_cast<float>(h) - 2.5f;
  };
}

SLayerDraw At(ISurface& image, float x, float y, int mode = 0, float opacity = 1.0f) {
  return LayerAt(image, x, y, mode, opacity);
}

std::vector<SScene> Scenes() {
  std::vector<SScene> scenes;
  const char* modes[] = {"normal", "add", "multiply", "colorkey", "screen"};
  for (int mode = 0; mode <= 4; ++mode) {
    for (float opacity : {1.0f, 0.6f}) {
      for (int format : {kSurfaceFormatOpaque, kSurfaceFormatAlpha}) {
        const bool exact = mode == 0 && opacity == 1.0f && format == kSurfaceFormatOpaque;
        scenes.push_back({std::string("mode_") + modes[mode] + (opacity < 1 ? "_a60" : "") +
                              (format == kSurfaceFormatOpaque ? "_opaque" : "_alpha"),
                          exact ? 0 : 2,
                          [mode, opacity, format](IGraphicsRenderer& r) {
                            // Every fourth column of the key colour.
                            const Bgra key{0x56, 0x34, 0x12, 0x80};
                            auto fg = Make(r, 64, 40, format,
                                           [&](int x, int y) { return x % 4 == 1 ? key : Foreground(x, y); });
                            if (mode == 3) {
                              // The key goes into the alpha byte, as the layer writes it.
                              fg->lock();
                              for (int y = 0; y < 40; ++y)
                                for (int x = 0; x < 64; ++x) fg->row(y)[x * 4 + 3] = x % 4 == 1 ? 0 : 255;
                            }
                            SLayerDraw layer = At(*fg, 20, 30, mode, opacity);
                            layer.colorKey = 0x123456;
                            r.drawLayer(layer);
                            // Across the right and bottom edges.
                            layer.world.tx = kWidth - 30, layer.world.ty = kHeight - 17;
                            r.drawLayer(layer);
                          },
                          {}});
      }
    }
  }
  const auto masked = [](int vague, int step, int mode) {
    return [vague, step, mode](IGraphicsRenderer& r) {
      auto fg = Make(r, 64, 40, kSurfaceFormatOpaque, Foreground);
      auto rule = Make(r, 64, 40, kSurfaceFormatGrey, RuleValue);
      SLayerDraw layer = At(*fg, 100, 50, mode, 0.8f);
      layer.mask = rule.get();
      layer.transitionVague = vague;
      layer.transitionStep = step;
      r.drawLayer(layer);
    };
  };
  scenes.push_back({"mask_plain", 3, masked(-1, 0, 0), {}});
  scenes.push_back({"mask_plain_add", 3, masked(-1, 0, 1), {}});
  scenes.push_back({"mask_transition_v0", 3, masked(0, 128, 0), {}});
  scenes.push_back({"mask_transition_v40", 3, masked(40, 100, 0), {}});
  scenes.push_back({"mask_transition_v40_screen", 3, masked(40, 100, 4), {}});
  const auto effect = [](bool negative, bool grey, std::uint32_t multiply) {
    return [=](IGraphicsRenderer& r) {
      auto fg = Make(r, 64, 40, kSurfaceFormatAlpha, Foreground);
      SLayerDraw layer = At(*fg, 30, 20, 0, 0.9f);
      layer.negative = negative;
      layer.grayscale = grey;
      layer.colorMultiply = multiply;
      r.drawLayer(layer);
      auto opaque = Make(r, 64, 40, kSurfaceFormatOpaque, Foreground);
      SLayerDraw second = At(*opaque, 120, 100, 2);
      second.negative = negative;
      second.grayscale = grey;
      second.colorMultiply = multiply;
      r.drawLayer(second);
    };
  };
  scenes.push_back({"effect_negative", 3, effect(true, false, 0), {}});
  scenes.push_back({"effect_grayscale", 3, effect(false, true, 0), {}});
  scenes.push_back({"effect_multiply", 3, effect(false, false, 0x40C0FF), {}});
  scenes.push_back({"effect_all", 3, effect(true, true, 0xFF0000), {}});
  scenes.push_back({"clipped",
                    0,
                    [](IGraphicsRenderer& r) {
                      auto fg = Make(r, 64, 40, kSurfaceFormatOpaque, Foreground);
                      SLayerDraw layer = At(*fg, 40, 40);
                      layer.clipLeft = 10, layer.clipTop = 5, layer.clipWidth = 30, layer.clipHeight = 20;
                      r.drawLayer(layer);
                    },
                    {}});
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  const SAffine2D rotated{c, -s, 120, s, c, 20};
  scenes.push_back({"rotated", 8,
                    [rotated](IGraphicsRenderer& r) {
                      auto fg = Make(r, 64, 40, kSurfaceFormatAlpha, Foreground);
                      SLayerDraw layer = At(*fg, 0, 0, 0, 0.9f);
                      layer.world = rotated;
                      r.drawLayer(layer);
                    },
                    Interior(rotated, 64, 40)});
  const SAffine2D scaled{1.5f, 0, 30.25f, 0, 2.25f, 40.5f};
  scenes.push_back({"scaled_masked", 8,
                    [scaled](IGraphicsRenderer& r) {
                      auto fg = Make(r, 64, 40, kSurfaceFormatOpaque, Foreground);
                      auto rule = Make(r, 64, 40, kSurfaceFormatGrey, RuleValue);
                      SLayerDraw layer = At(*fg, 0, 0);
                      layer.world = scaled;
                      layer.mask = rule.get();
                      r.drawLayer(layer);
                    },
                    Interior(scaled, 64, 40)});
  // Intermediate images: a group drawn into a format-2 target, the first layer into the fresh
  // target cleared-then-blended by both, then the target drawn as one layer.
  for (int mode = 0; mode <= 4; ++mode) {
    if (mode == 3) continue;
    scenes.push_back({std::string("target_alpha_single_") + modes[mode],
                      5,
                      [mode](IGraphicsRenderer& r) {
                        auto group = r.createSurface();
                        ASSERT_FALSE(group->create(120, 90, kSurfaceFormatAlpha, kSurfaceRenderTarget));
                        auto fg = Make(r, 64, 40, kSurfaceFormatAlpha, Foreground);
                        r.setRenderTarget(group);
                        r.setPendingClear(1);
                        r.drawLayer(At(*fg, 30, 20, mode, 0.8f));
                        r.setRenderTarget(nullptr);
                        r.drawLayer(At(*group, 60, 40));
                      },
                      {}});
    scenes.push_back({std::string("target_alpha_") + modes[mode],
                      8,
                      [mode](IGraphicsRenderer& r) {
                        auto group = r.createSurface();
                        ASSERT_FALSE(group->create(120, 90, kSurfaceFormatAlpha, kSurfaceRenderTarget));
                        auto fg = Make(r, 64, 40, kSurfaceFormatAlpha, Foreground);
                        auto opaque = Make(r, 64, 40, kSurfaceFormatOpaque, Foreground);
                        r.setRenderTarget(group);
                        r.setPendingClear(1);
                        r.drawLayer(At(*fg, 5, 5, 0, 0.7f));
                        r.drawLayer(At(*fg, 30, 20, mode, 0.8f));
                        r.drawLayer(At(*opaque, 50, 45, mode));
                        r.drawLayer(At(*fg, 70, 60, mode));
                        r.setRenderTarget(nullptr);
                        r.drawLayer(At(*group, 60, 40, 0, 0.9f));
                      },
                      {}});
  }
  // A transition: the edited page drawn into a format-1 target, shown through a rule.
  scenes.push_back({"target_opaque_transition",
                    3,
                    [](IGraphicsRenderer& r) {
                      auto page = r.createSurface();
                      ASSERT_FALSE(page->create(kWidth, kHeight, kSurfaceFormatOpaque, kSurfaceRenderTarget));
                      auto fg = Make(r, 64, 40, kSurfaceFormatAlpha, Foreground);
                      auto rule = Make(r, kWidth, kHeight, kSurfaceFormatGrey, [](int x, int y) {
                        return Bgra{B(x + y / 3), 0, 0, 0};
                      });
                      r.setRenderTarget(page);
                      r.setPendingClear(1);
                      r.drawLayer(At(*fg, 10, 10, 0, 0.5f));  // over transparent black
                      r.drawLayer(At(*fg, 60, 50, 1));
                      r.setRenderTarget(nullptr);
                      SLayerDraw layer = At(*page, 0, 0);
                      layer.mask = rule.get();
                      layer.transitionVague = 30;
                      layer.transitionStep = 90;
                      r.drawLayer(layer);
                    },
                    {}});
  return scenes;
}

void PaintScene(IGraphicsRenderer& r, const SScene& scene) {
  r.beginFrame();
  r.setRenderTarget(nullptr);
  r.clear();
  auto background = Make(r, kWidth, kHeight, kSurfaceFormatOpaque, Background);
  r.drawLayer(At(*background, 0, 0));
  scene.draw(r);
  r.present();
}

// The largest B, G or R difference over the compared pixels; writes images when above tolerance.
void Compare(const SScene& scene, ISurface& actual, ISurface& expected) {
  ASSERT_EQ(actual.getWidth(), kWidth);
  ASSERT_EQ(expected.getWidth(), kWidth);
  CSurface diff;
  diff.create(kWidth, kHeight, kSurfaceFormatOpaque);
  int worst = 0, compared = 0, wx = 0, wy = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int d = 0;
      if (!scene.compared || scene.compared(x, y)) {
        ++compared;
        for (std::size_t ch = 0; ch < 3; ++ch)
          d = std::max(d, std::abs(PixelAt(actual, x, y)[ch] - PixelAt(expected, x, y)[ch]));
      }
      if (d > worst) worst = d, wx = x, wy = y;
      test::SetPixel(diff, x, y,
                     d > scene.tolerance ? Bgra{0, 0, 255, 255} : Bgra{B(d * 40), B(d * 40), B(d * 40), 255});
    }
  }
  EXPECT_GT(compared, 200) << scene.name;
  EXPECT_LE(worst, scene.tolerance) << scene.name << ": worst at " << wx << "," << wy << "; see " << kFailureDir;
  if (worst > scene.tolerance) {
    std::filesystem::create_directories(kFailureDir);
    WriteSurfacePng(actual, (kFailureDir / (scene.name + "_gl.png")).string());
    WriteSurfacePng(expected, (kFailureDir / (scene.name + "_software.png")).string());
    WriteSurfacePng(diff, (kFailureDir / (scene.name + "_diff.png")).string());
  }
}

TEST_F(CGlFixture, ScenesMatchTheSoftwareRenderer) {
  for (const SScene& scene : Scenes()) {
    CSoftwareRenderer software;
    ASSERT_FALSE(software.init(kWidth, kHeight));
    PaintScene(software, scene);
    PaintScene(*gl_, scene);
    CSurface expected, actual;
    ASSERT_FALSE(software.capture(expected));
    ASSERT_FALSE(gl_->capture(actual));
    Compare(scene, actual, expected);
  }
}

TEST_F(CGlFixture, PowerOfTwoStorageDrawsTheSamePicture) {
  // A second renderer on the same window whose textures are rounded up to powers of two.
  CGlRenderer pot;
  CGlRenderer::SOptions options;
  options.debug = true;
  options.swapInterval = 0;
  options.powerOfTwo = true;
  std::string error;
  ASSERT_FALSE(pot.init(*windows_, options, error)) << error;
  auto big = pot.createSurface();
  ASSERT_FALSE(big->create(1000, 600, kSurfaceFormatAlpha));
  EXPECT_EQ(big->getStorageWidth(), 1024);
  EXPECT_EQ(big->getStorageHeight(), 1024);
  for (const SScene& scene : Scenes()) {
    if (scene.name != "rotated" && scene.name != "mask_transition_v40" && scene.name != "target_alpha_add" &&
        scene.name != "mode_normal_opaque")
      continue;
    CSoftwareRenderer software;
    ASSERT_FALSE(software.init(kWidth, kHeight));
    PaintScene(software, scene);
    PaintScene(pot, scene);
    CSurface expected, actual;
    ASSERT_FALSE(software.capture(expected));
    ASSERT_FALSE(pot.capture(actual));
    Compare(scene, actual, expected);
  }
  EXPECT_EQ(pot.glErrors(), 0);
}

// The blend modes against ImageMagick's compositing on an opaque background, within 2.
TEST_F(CGlFixture, AgreesWithImageMagickOnOpaqueTargets) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's convert is missing";
  const std::filesystem::path dir = std::filesystem::path(KAVELIN_BINARY_DIR) / "gl_imagemagick";
  std::filesystem::create_directories(dir);
  CMemorySurfaceFactory memory;
  auto background = Make(memory, 64, 40, kSurfaceFormatOpaque, Background);
  auto foreground = Make(memory, 64, 40, kSurfaceFormatAlpha, Foreground);
  const std::string bgPath = (dir / "bg.png").string(), fgPath = (dir / "fg.png").string();
  ASSERT_FALSE(WriteSurfacePng(*background, bgPath));
  ASSERT_FALSE(WriteSurfacePng(*foreground, fgPath));
  const struct {
    const char* compose;
    int mode;
  } cases[] = {{"Over", 0}, {"Plus", 1}, {"Screen", 4}, {"Multiply", 2}};
  auto bg = Make(*gl_, 64, 40, kSurfaceFormatOpaque, Background);
  auto fg = Make(*gl_, 64, 40, kSurfaceFormatAlpha, Foreground);
  for (const auto& c : cases) {
    const std::string outPath = (dir / (std::string(c.compose) + ".png")).string();
    const std::string command = "convert '" + bgPath + "' '" + fgPath + "' -compose " + c.compose +
                                " -composite -alpha off -depth 8 'PNG24:" + outPath + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    CSurface reference;
    ASSERT_FALSE(test::LoadPng(outPath, reference)) << outPath;
    gl_->clear();
    gl_->drawLayer(At(*bg, 0, 0));
    gl_->drawLayer(At(*fg, 0, 0, c.mode));
    CSurface shot;
    ASSERT_FALSE(gl_->capture(shot));
    int worst = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 64; ++x)
        for (std::size_t ch = 0; ch < 3; ++ch)
          worst = std::max(worst, std::abs(PixelAt(shot, x, y)[ch] - PixelAt(reference, x, y)[ch]));
    EXPECT_LE(worst, 2) << c.compose;
  }
}

// ---------------------------------------------------------------------------------------------
// Surfaces, capture, threads

TEST_F(CGlFixture, OnlyTheMarkedPartOfAnImageIsUploadedAgain) {
  auto image = Make(*gl_, 8, 8, kSurfaceFormatOpaque, [](int, int) { return Bgra{10, 20, 30, 255}; });
  gl_->beginFrame();
  gl_->drawLayer(At(*image, 0, 0));
  // Edited in place without lock: only the marked pixel goes up; the unmarked edit stays unseen.
  test::SetPixel(*image, 2, 3, {200, 201, 202, 255});
  test::SetPixel(*image, 5, 5, {90, 91, 92, 255});
  image->markChanged(2, 3, 1, 1);
  gl_->drawLayer(At(*image, 0, 0));
  CSurface shot;
  ASSERT_FALSE(gl_->capture(shot));
  EXPECT_EQ(PixelAt(shot, 2, 3), (Bgra{200, 201, 202, 255}));
  EXPECT_EQ(PixelAt(shot, 5, 5), (Bgra{10, 20, 30, 255}));
  // lock marks everything.
  image->lock();
  gl_->drawLayer(At(*image, 0, 0));
  ASSERT_FALSE(gl_->capture(shot));
  EXPECT_EQ(PixelAt(shot, 5, 5), (Bgra{90, 91, 92, 255}));
}

TEST_F(CGlFixture, CaptureAfterPresentIsTheFrameTopDownAndOpaque) {
  auto image = Make(*gl_, kWidth, kHeight, kSurfaceFormatAlpha, [](int x, int y) {
    return Bgra{B(x), B(y), B(x ^ y), B(y < 10 ? 0 : 255)};
  });
  gl_->beginFrame();
  gl_->clear();
  gl_->drawLayer(At(*image, 0, 0));
  gl_->present();
  CSurface shot;
  ASSERT_FALSE(gl_->capture(shot));
  ASSERT_EQ(shot.getWidth(), kWidth);
  ASSERT_EQ(shot.getHeight(), kHeight);
  EXPECT_EQ(shot.getFormat(), kSurfaceFormatOpaque);
  EXPECT_EQ(PixelAt(shot, 3, 0), (Bgra{0, 0, 0, 255}));  // transparent over the cleared buffer
  EXPECT_EQ(PixelAt(shot, 7, 40), (Bgra{7, 40, 7 ^ 40, 255}));
  EXPECT_EQ(PixelAt(shot, 200, 150), (Bgra{200, 150, 200 ^ 150, 255}));
}

TEST_F(CGlFixture, RenderTargetsKeepTheirPixelsOnTheGpuAndReadThemBack) {
  auto rt = gl_->createSurface();
  ASSERT_FALSE(rt->create(6, 4, kSurfaceFormatAlpha, kSurfaceRenderTarget));
  auto red = Make(*gl_, 2, 2, kSurfaceFormatOpaque, [](int, int) { return Bgra{0, 0, 255, 255}; });
  gl_->setRenderTarget(rt);
  gl_->drawLayer(At(*red, 1, 1));
  gl_->setRenderTarget(nullptr);
  rt->lock();
  EXPECT_EQ(PixelAt(*rt, 0, 0), (Bgra{0, 0, 0, 0}));  // a fresh target is transparent black
  EXPECT_EQ(PixelAt(*rt, 2, 2), (Bgra{0, 0, 255, 255}));
  // An unconsumed pending clear empties the target when another one is set.
  gl_->setRenderTarget(rt);
  gl_->setPendingClear(1);
  gl_->setRenderTarget(nullptr);
  EXPECT_EQ(gl_->getPendingClear(), 0);
  rt->lock();
  EXPECT_EQ(PixelAt(*rt, 2, 2), (Bgra{0, 0, 0, 0}));
  // A surface made without the render-target flag can be drawn into as well.
  auto plain = Make(*gl_, 4, 4, kSurfaceFormatOpaque, [](int, int) { return Bgra{1, 2, 3, 255}; });
  gl_->setRenderTarget(plain);
  gl_->drawLayer(At(*red, 0, 0));
  gl_->setRenderTarget(nullptr);
  plain->lock();
  EXPECT_EQ(PixelAt(*plain, 1, 1)[2], 255);
  EXPECT_EQ(PixelAt(*plain, 3, 3), (Bgra{1, 2, 3, 255}));
}

TEST_F(CGlFixture, SurfacesDroppedOnAnotherThreadAreDeletedAtTheNextFrame) {
  auto image = Make(*gl_, 4, 4, kSurfaceFormatAlpha, [](int, int) { return Bgra{1, 2, 3, 4}; });
  gl_->drawLayer(At(*image, 0, 0));
  const unsigned texture = static_cast<CGlSurface*>(image.get())->texture();
  ASSERT_NE(texture, 0u);
  std::thread([moved = std::move(image)]() mutable { moved.reset(); }).join();
  EXPECT_TRUE(glIsTexture(texture));
  gl_->beginFrame();
  EXPECT_FALSE(glIsTexture(texture));
  // The name is free again: the next texture made may reuse it, and nothing draws from it.
  auto again = Make(*gl_, 4, 4, kSurfaceFormatAlpha, [](int, int) { return Bgra{9, 9, 9, 255}; });
  gl_->drawLayer(At(*again, 0, 0));
  CSurface shot;
  ASSERT_FALSE(gl_->capture(shot));
  EXPECT_EQ(PixelAt(shot, 1, 1), (Bgra{9, 9, 9, 255}));
}

TEST_F(CGlFixture, MemorySurfacesFromElsewhereAreDrawnToo) {
  auto memory = test::Solid(4, 4, kSurfaceFormatOpaque, {5, 6, 7, 255});
  gl_->drawLayer(At(*memory, 10, 10));
  CSurface shot;
  ASSERT_FALSE(gl_->capture(shot));
  EXPECT_EQ(PixelAt(shot, 12, 12), (Bgra{5, 6, 7, 255}));
}

}  // namespace
}  // namespace kavelin
