// The GPU renderer: OpenGL 3.3 core, one textured quad per render layer through one of 168 fragment
// programs (blend method x mask mode x colour effects). It draws into a persistent back-buffer
// framebuffer whose row 0 is the top of the picture, like every surface, and flips it once, when
// presenting. Matches the software renderer pixel for pixel on integer-placed layers and within a
// few units elsewhere.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "graphics/gl_programs.h"
#include "graphics/graphics_renderer.h"

namespace kavelin {

class IGlContext;
class IWindowSystem;
struct SGlSharedState;

// Whether a GL_RENDERER string names a CPU rasterizer (llvmpipe, softpipe, swrast), on which the
// software renderer is the faster one.
bool IsSoftwareRasterizer(const std::string& glRenderer);

class CGlRenderer final : public IGraphicsRenderer {
 public:
  struct SOptions {
    bool debug = false;       // a debug context; every GL error is counted and printed
    int swapInterval = 1;     // 0 for headless runs
    bool powerOfTwo = false;  // textures rounded up to powers of two (tests of that storage)
    // false: a CPU rasterizer fails init at once, before any program is built (cpuRasterizer()).
    bool acceptCpuRasterizer = true;
  };

  CGlRenderer();
  ~CGlRenderer() override;
  CGlRenderer(const CGlRenderer&) = delete;
  CGlRenderer& operator=(const CGlRenderer&) = delete;

  // Makes the context on the window, a back buffer of its client size and every program. true =
  // failure, with error saying why; the renderer is then unusable.
  bool init(IWindowSystem& windows, const SOptions& options, std::string& error);
  // A new back-buffer size (the window changed); textures and targets keep their contents. true =
  // failure (a side below 1), the old back buffer stays.
  bool resize(int width, int height) override;

  // GL_RENDERER and GL_VERSION of the context.
  const std::string& rendererName() const { return rendererName_; }
  const std::string& versionName() const { return versionName_; }
  // The last init failed because the context rasterizes on the CPU and that was not accepted.
  bool cpuRasterizer() const { return cpuRasterizer_; }
  // GL errors reported by the debug output since init (debug contexts only).
  int glErrors() const { return glErrors_; }

  SurfacePtr createSurface() override;
  void beginFrame() override;
  void present() override;
  void clear() override;
  int getWidth() const override { return width_; }
  int getHeight() const override { return height_; }
  SurfacePtr getRenderTarget() const override { return target_; }
  // A target must be a surface of this renderer (anything else draws nothing); format 0 draws nothing.
  void setRenderTarget(SurfacePtr surface) override;
  bool capture(ISurface& surface) override;
  int getPendingClear() const override { return pendingClear_; }
  void setPendingClear(int value) override { pendingClear_ = value; }
  void drawLayer(const SLayerDraw& layer) override;

  // Called by the debug output.
  void onGlError(const char* message);

 private:
  struct SProgram {
    unsigned id = 0;
    int alpha = -1, colorMultiply = -1, vague = -1, step = -1, targetSize = -1;
  };
  struct STexture {
    unsigned id = 0;
    int storageWidth = 0, storageHeight = 0;
  };

  bool buildPrograms(std::string& error);
  bool makeBackBuffer(int width, int height);
  // Binds the current target's framebuffer and viewport; false when nothing can be drawn into it.
  bool bindTarget(int& width, int& height, int& format);
  STexture textureFor(ISurface& surface, int scratch);
  void deleteQueued();
  void releaseGl();

  std::unique_ptr<IGlContext> context_;
  std::shared_ptr<SGlSharedState> shared_;
  std::array<SProgram, kGlPassCount> programs_{};
  unsigned vertexShader_ = 0;
  unsigned vertexArray_ = 0, vertexBuffer_ = 0;
  unsigned linearSampler_ = 0, nearestSampler_ = 0;
  unsigned backFramebuffer_ = 0, backTexture_ = 0;
  std::array<unsigned, 2> scratch_{};  // textures for images that are not surfaces of this renderer
  unsigned currentProgram_ = 0;
  int width_ = 0, height_ = 0;
  SurfacePtr target_;  // null = the back buffer
  int pendingClear_ = 0;
  bool minimized_ = false;
  int glErrors_ = 0;
  bool cpuRasterizer_ = false;
  std::string rendererName_, versionName_;
};

}  // namespace kavelin
