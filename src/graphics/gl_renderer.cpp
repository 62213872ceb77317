// The GPU renderer: context, programs, targets, the per-layer quad and presentation.
#include "graphics/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/blend_mode.h"
#include "graphics/gl_surface.h"
#include "graphics/layer_source.h"
#include "platform/window_system.h"

namespace kavelin {
namespace {

// Installed by init only in debug mode, with the renderer as user pointer. Only errors and
// undefined behaviour are counted and printed; other message types are dropped.
void GLAPIENTRY DebugOutput(GLenum /*source*/, GLenum type, GLuint /*id*/, GLenum /*severity*/, GLsizei /*length*/,
                            const GLchar* message, const void* user) {
  if (type != GL_DEBUG_TYPE_ERROR && type != GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR) return;
  static_cast<CGlRenderer*>(const_cast<void*>(user))->onGlError(message);
}

// true = failure, with the compiler's log in error.
bool CompileShader(GLenum kind, const std::string& source, GLuint& shader, std::string& error) {
  // On failure the shader is deleted and the out name set to 0, so callers never keep a broken
  // shader. The log is cut to 1023 characters.
  shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return false;
  char log[1024] = {};
  glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  error = std::string("a shader does not compile: ") + log;
  glDeleteShader(shader);
  shader = 0;
  return true;
}

// Matches the attribute layout set in init: position in target pixels at offset 0, texture
// coordinates at offset 8, stride 16 bytes.
struct SVertex {
  float x, y, u, v;
};

}  // namespace

// Case-insensitive substring match of the GL_RENDERER string against three CPU rasterizer names.
// For example, "Mesa llvmpipe (LLVM 15)" matches.
bool IsSoftwareRasterizer(const std::string& glRenderer) {
  std::string lower = glRenderer;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* name : {"llvmpipe", "softpipe", "swrast"})
    if (lower.find(name) != std::string::npos) return true;
  return false;
}

// The shared state is also handed to every surface from createSurface, so it outlives the renderer
// and lets surfaces queue GL names for deletion later.
CGlRenderer::CGlRenderer() : shared_(std::make_shared<SGlSharedState>()) {}

CGlRenderer::~CGlRenderer() { releaseGl(); }

// Does nothing without a context, so it can run repeatedly. GL objects are deleted only when the
// context could be made current (MakeCurrent returned false). Names still 0 from a partial init
// are ignored by glDelete*.
void CGlRenderer::releaseGl() {
  if (!context_) return;
  target_.reset();
  if (!context_->MakeCurrent()) {
    deleteQueued();
    for (SProgram& p : programs_)
      if (p.id) glDeleteProgram(p.id);
    if (vertexShader_) glDeleteShader(vertexShader_);
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteBuffers(1, &vertexBuffer_);
    glDeleteSamplers(1, &linearSampler_);
    glDeleteSamplers(1, &nearestSampler_);
    glDeleteFramebuffers(1, &backFramebuffer_);
    glDeleteTextures(1, &backTexture_);
    glDeleteTextures(static_cast<GLsizei>(scratch_.size()), scratch_.data());
  }
  // Surfaces that outlive the renderer only queue their names now; the context takes them along.
  shared_->contextAlive = false;
  // Clearing the program table keeps a later call from deleting programs that are already gone.
  programs_ = {};
  context_.reset();
}

void CGlRenderer::onGlError(const char* message) {
  ++glErrors_;
  std::fprintf(stderr, "kavelin: OpenGL error: %s\n", message);
}

// Returns true on failure with a reason in error. Any earlier context is released first, so init
// can be called again. Every failure after the context exists releases it again, leaving the
// renderer without a context.
bool CGlRenderer::init(IWindowSystem& windows, const SOptions& options, std::string& error) {
  releaseGl();
  int width = 0, height = 0;
  windows.GetClientSize(width, height);
  if (width < 1 || height < 1) {
    // A minimised window reports no client area until it is restored.
    windows.RestoreWindow();
    windows.GetClientSize(width, height);
  }
  if (width < 1 || height < 1) {
    error = "the window has no client area";
    return true;
  }
  SGlContextOptions contextOptions;
  contextOptions.debug = options.debug;
  contextOptions.swap_interval = options.swapInterval;
  context_ = windows.CreateGlContext(contextOptions, error);
  if (!context_) return true;
  // On a scaled desktop the drawable has more pixels than the window has units: draw at its size.
  int drawableWidth = 0, drawableHeight = 0;
  context_->GetDrawableSize(drawableWidth, drawableHeight);
  if (drawableWidth > 0 && drawableHeight > 0) {
    width = drawableWidth;
    height = drawableHeight;
  }
  // Recorded in the shared state read by surfaces from createSurface, including the thread that
  // owns the GL context.
  shared_->glThread = std::this_thread::get_id();
  shared_->powerOfTwo = options.powerOfTwo;
  shared_->contextAlive = true;
  const auto text = [](GLenum name) {
    const GLubyte* s = glGetString(name);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
  };
  rendererName_ = text(GL_RENDERER);
  versionName_ = text(GL_VERSION);
  cpuRasterizer_ = false;
  // cpuRasterizer_ lets the caller tell this refusal apart from other failures.
  if (!options.acceptCpuRasterizer && IsSoftwareRasterizer(rendererName_)) {
    cpuRasterizer_ = true;
    error = rendererName_ + " rasterizes on the CPU";
    releaseGl();
    return true;
  }
  // epoxy reports the version as major * 10 + minor, so 33 means 3.3.
  if (epoxy_gl_version() < 33) {
    error = "OpenGL 3.3 is not available (" + versionName_ + ")";
    releaseGl();
    return true;
  }
  // Debug output is core from 4.3 on, otherwise it needs KHR_debug. Synchronous output makes the
  // callback run inside the failing GL call.
  if (options.debug && (epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_KHR_debug"))) {
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(DebugOutput, this);
  }
  // One vertex array and a four-vertex stream buffer that drawLayer overwrites for every layer.
  glGenVertexArrays(1, &vertexArray_);
  glBindVertexArray(vertexArray_);
  glGenBuffers(1, &vertexBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, 4 * sizeof(SVertex), nullptr, GL_STREAM_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(SVertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SVertex), reinterpret_cast<const void*>(2 * sizeof(float)));
  // Nearest filtering serves unscaled, unrotated layers and linear serves transformed ones.
  // Clamping keeps edge pixels from sampling the opposite edge.
  for (GLuint* sampler : {&linearSampler_, &nearestSampler_}) {
    glGenSamplers(1, sampler);
    const GLint filter = sampler == &linearSampler_ ? GL_LINEAR : GL_NEAREST;
    glSamplerParameteri(*sampler, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(*sampler, GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(*sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(*sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  // Scratch textures receive memory surfaces in textureFor: slot 0 for the image, slot 1 for the
  // mask.
  glGenTextures(static_cast<GLsizei>(scratch_.size()), scratch_.data());
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  // makeBackBuffer sets no message, so an empty error means the back buffer failed.
  if (buildPrograms(error) || makeBackBuffer(width, height)) {
    if (error.empty()) error = "the back buffer cannot be made";
    releaseGl();
    return true;
  }
  // target_ was reset by releaseGl, so this clears the new back buffer to transparent black.
  clear();
  // Catches errors that the per-call checks above do not report.
  if (glGetError() != GL_NO_ERROR) {
    error = "OpenGL reported an error while starting";
    releaseGl();
    return true;
  }
  return false;
}

// One vertex shader is linked into all 168 programs. Each fragment shader is detached and deleted
// after linking, so only the program keeps it. On failure, programs built so far stay in programs_
// and releaseGl deletes them.
bool CGlRenderer::buildPrograms(std::string& error) {
  if (CompileShader(GL_VERTEX_SHADER, GlVertexSource(), vertexShader_, error)) return true;
  for (int n = 0; n < kGlPassCount; ++n) {
    GLuint fragment = 0;
    if (CompileShader(GL_FRAGMENT_SHADER, GlFragmentSource(n), fragment, error)) {
      error = GlPassName(n) + ": " + error;
      return true;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader_);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDetachShader(program, vertexShader_);
    glDetachShader(program, fragment);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[1024] = {};
      glGetProgramInfoLog(program, sizeof log, nullptr, log);
      error = GlPassName(n) + " does not link: " + log;
      glDeleteProgram(program);
      return true;
    }
    // programs_ is indexed by pass index, which drawLayer recomputes with GlPassIndex.
    SProgram& p = programs_[static_cast<std::size_t>(n)];
    p.id = program;
    p.alpha = glGetUniformLocation(program, "alpha");
    p.colorMultiply = glGetUniformLocation(program, "colorMultiply");
    p.vague = glGetUniformLocation(program, "maskTransitionVague");
    p.step = glGetUniformLocation(program, "maskTransitionStep");
    p.targetSize = glGetUniformLocation(program, "targetSize");
    // Sampler units never change per pass, so they are set once here rather than at every draw.
    const SGlUnits units = GlPassUnits(GlPassFromIndex(n).blend);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "textureFore"), units.fore);
    glUniform1i(glGetUniformLocation(program, "textureMask"), units.mask);
    if (units.back >= 0) glUniform1i(glGetUniformLocation(program, "textureBack"), units.back);
  }
  // Keeps drawLayer's cached program in step with the actual binding.
  glUseProgram(0);
  currentProgram_ = 0;
  return false;
}

// Builds the new texture and framebuffer before touching the old ones. A failure, including a side
// over kMaxSurfaceSide, leaves the previous back buffer and size in place. The null data allocates
// storage without uploading anything.
bool CGlRenderer::makeBackBuffer(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return true;
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    return true;
  }
  // On the first call these names are 0, which GL ignores.
  glDeleteFramebuffers(1, &backFramebuffer_);
  glDeleteTextures(1, &backTexture_);
  backFramebuffer_ = framebuffer;
  backTexture_ = texture;
  width_ = width;
  height_ = height;
  return false;
}

// Returns true when there is no usable context or the buffer cannot be made. The render target is
// detached for the duration, so clear() empties the new back buffer instead of the target, and is
// restored afterwards.
bool CGlRenderer::resize(int width, int height) {
  if (!context_ || context_->MakeCurrent()) return true;
  if (width == width_ && height == height_) return false;
  const SurfacePtr target = target_;
  target_.reset();
  const bool failed = makeBackBuffer(width, height);
  if (!failed) clear();
  target_ = target;
  return failed;
}

SurfacePtr CGlRenderer::createSurface() { return std::make_shared<CGlSurface>(shared_); }

// Swaps the queued names out under the lock and deletes them after releasing it, so surfaces
// queueing from other threads wait only for the swap.
void CGlRenderer::deleteQueued() {
  std::vector<unsigned> textures, framebuffers;
  {
    std::lock_guard<std::mutex> hold(shared_->mutex);
    textures.swap(shared_->textures);
    framebuffers.swap(shared_->framebuffers);
  }
  if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
  if (!framebuffers.empty()) glDeleteFramebuffers(static_cast<GLsizei>(framebuffers.size()), framebuffers.data());
}

void CGlRenderer::beginFrame() {
  if (!context_) return;
  // Another context may have been made current meanwhile (a second renderer, a video decoder).
  context_->MakeCurrent();
  deleteQueued();
  // minimized_ stops present and back-buffer drawing for this frame, but drawing into render
  // targets goes on.
  minimized_ = context_->IsMinimized();
}

// Flips vertically by giving the destination y from drawableHeight down to 0. Same-size copies use
// nearest filtering, so they stay exact.
void CGlRenderer::present() {
  if (!context_ || minimized_) return;
  int drawableWidth = 0, drawableHeight = 0;
  context_->GetDrawableSize(drawableWidth, drawableHeight);
  if (drawableWidth < 1 || drawableHeight < 1) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, backFramebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The one flip: row 0 of the back buffer is the top of the window. A window of another size
  // than the back buffer (resized since the last layout) shows it stretched until the next one.
  const bool same = drawableWidth == width_ && drawableHeight == height_;
  glBlitFramebuffer(0, 0, width_, height_, 0, drawableHeight, drawableWidth, 0, GL_COLOR_BUFFER_BIT,
                    same ? GL_NEAREST : GL_LINEAR);
  context_->Swap();
}

// Returns true when something is bound. The back buffer always reports the opaque format. A
// surface reports its storage size, which can exceed its logical size, and a failed texture sync
// (true) means nothing is bound.
bool CGlRenderer::bindTarget(int& width, int& height, int& format) {
  if (!target_) {
    glBindFramebuffer(GL_FRAMEBUFFER, backFramebuffer_);
    width = width_;
    height = height_;
    format = kSurfaceFormatOpaque;
    glViewport(0, 0, width, height);
    return backFramebuffer_ != 0;
  }
  auto* surface = dynamic_cast<CGlSurface*>(target_.get());
  if (!surface || surface->syncTexture() || !surface->framebuffer()) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, surface->framebuffer());
  width = surface->getStorageWidth();
  height = surface->getStorageHeight();
  format = surface->getFormat();
  glViewport(0, 0, width, height);
  return true;
}

// Transparent black. Render targets are marked drawn so their texture holds the current contents.
void CGlRenderer::clear() {
  if (!context_) return;
  int width, height, format;
  if (!bindTarget(width, height, format)) return;
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  if (auto* surface = dynamic_cast<CGlSurface*>(target_.get())) surface->markDrawn();
}

// pendingClear_ == 1 marks a target that must be emptied before its first layer.
void CGlRenderer::setRenderTarget(SurfacePtr surface) {
  // A pending clear that no layer consumed still empties the target it was meant for.
  if (target_ && pendingClear_ == 1 && surface != target_) {
    clear();
    pendingClear_ = 0;
  }
  target_ = std::move(surface);
}

// Returns true on failure. ROW_LENGTH in pixels (pitch / 4) lets padded rows of the memory surface
// be filled directly, and pack alignment 1 covers any pitch.
bool CGlRenderer::capture(ISurface& surface) {
  if (!context_ || surface.create(width_, height_, kSurfaceFormatOpaque, 0)) return true;
  surface.lock();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, backFramebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(surface.getPitch() / 4));
  glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, surface.row(0));
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // The back buffer's alpha is whatever blending left there; a captured frame is opaque.
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* p = surface.row(y);
    for (int x = 0; x < width_; ++x) p[static_cast<std::size_t>(x) * 4 + 3] = 255;
  }
  return false;
}

// Own surfaces sync and reuse their texture. Other surfaces are uploaded into a scratch texture on
// every call. The swizzle makes grey read as (0, 0, 0, r), so a grey mask acts through alpha, and
// forces alpha to 1 for opaque images. An id of 0 tells the caller to skip.
CGlRenderer::STexture CGlRenderer::textureFor(ISurface& surface, int scratch) {
  if (auto* own = dynamic_cast<CGlSurface*>(&surface)) {
    if (own->syncTexture()) return {};
    return {own->texture(), own->getStorageWidth(), own->getStorageHeight()};
  }
  // A memory surface from elsewhere: uploaded whole at every draw.
  const int w = surface.getWidth(), h = surface.getHeight(), format = surface.getFormat();
  if (w <= 0 || h <= 0) return {};
  surface.lock();
  // A surface with no pixels after locking gives no texture.
  if (!surface.row(0)) return {};
  const GLuint texture = scratch_[static_cast<std::size_t>(scratch)];
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(surface.getPitch() / surface.getBytesPerPixel()));
  const bool grey = format == kSurfaceFormatGrey;
  glTexImage2D(GL_TEXTURE_2D, 0, grey ? GL_R8 : GL_RGBA8, w, h, 0, grey ? GL_RED : GL_BGRA, GL_UNSIGNED_BYTE,
               surface.row(0));
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  const GLint swizzle[4] = {grey ? GL_ZERO : GL_RED, grey ? GL_ZERO : GL_GREEN, grey ? GL_ZERO : GL_BLUE,
                            grey ? GL_RED : (format == kSurfaceFormatOpaque ? GL_ONE : GL_ALPHA)};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  return {texture, w, h};
}

void CGlRenderer::drawLayer(const SLayerDraw& layer) {
  if (!layer.image || !context_) return;
  // A minimised window shows nothing, but render targets are still kept up to date.
  if (!target_ && minimized_) return;
  // pendingClear_ is set to 0 here, so only the first layer clears the target.
  if (target_ && pendingClear_ == 1) {
    // The first layer drawn into a freshly set target is blended over transparent black.
    clear();
    pendingClear_ = 0;
  }
  const SSourceRect src = SourceRect(layer);
  if (src.empty()) return;
  const SAffine2D& m = layer.world;
  // A zero determinant collapses the layer to a line or point. Non-finite values would give an
  // unusable quad.
  const float det = m.a * m.d - m.b * m.c;
  if (det == 0.0f || !std::isfinite(det) || !std::isfinite(m.tx) || !std::isfinite(m.ty)) return;
  int targetWidth, targetHeight, targetFormat;
  // Grey surfaces are never drawn into.
  if (!bindTarget(targetWidth, targetHeight, targetFormat) || targetFormat == kSurfaceFormatGrey) return;

  ISurface* mask = UsableMask(layer);
  // A foreign opaque image had its alpha forced to 1 by textureFor's swizzle; for colour key the
  // real alpha byte is restored. An own image is told to use its alpha byte for this draw only.
  const bool keyImage = layer.mode == kBlendColorKey && layer.image->getFormat() == kSurfaceFormatOpaque;
  auto* ownImage = dynamic_cast<CGlSurface*>(layer.image);
  const STexture fore = textureFor(*layer.image, 0);
  if (!fore.id) return;
  if (ownImage) ownImage->useAlphaByte(keyImage);
  if (keyImage && !ownImage) {
    glBindTexture(GL_TEXTURE_2D, fore.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ALPHA);
  }
  // A mask that cannot be textured is dropped, and the layer draws unmasked.
  STexture maskTexture;
  if (mask) {
    maskTexture = textureFor(*mask, 1);
    if (!maskTexture.id) mask = nullptr;
  }

  // The quad. An unscaled, unrotated layer lands on whole pixels as the software renderer puts it
  // (its own image drawn as it is: the nearest pixel; resampled: the next whole pixel) and is read
  // texel for texel. Otherwise pixel p shows the image at the inverse of p itself (not of its
  // centre), bilinear between the texels around it, as the software resampler does.
  const float w = static_cast<float>(src.x1 - src.x0), h = static_cast<float>(src.y1 - src.y0);
  const float sw = static_cast<float>(fore.storageWidth), sh = static_cast<float>(fore.storageHeight);
  const bool identity = IdentityLinear(m);
  SVertex quad[4];
  const float cornersX[4] = {0, w, w, 0}, cornersY[4] = {0, 0, h, h};
  if (identity) {
    const bool asItIs = !src.clipped && !mask && !(HasColorEffect(layer) && layer.image->getFormat() != 0);
    // Example with tx = 3.4: an image drawn as it is lands at 3, a resampled one at 4.
    const float left = asItIs ? std::floor(m.tx + 0.5f) : std::ceil(m.tx);
    const float top = asItIs ? std::floor(m.ty + 0.5f) : std::ceil(m.ty);
    for (int i = 0; i < 4; ++i)
      quad[i] = {left + cornersX[i], top + cornersY[i], (static_cast<float>(src.x0) + cornersX[i]) / sw,
                 (static_cast<float>(src.y0) + cornersY[i]) / sh};
  } else {
    // The half pixel on positions and the half texel on coordinates make pixel p's centre sample
    // the image at the inverse of p, meeting texel centres.
    for (int i = 0; i < 4; ++i) {
      const float x = cornersX[i], y = cornersY[i];
      quad[i] = {m.a * x + m.b * y + m.tx + 0.5f, m.c * x + m.d * y + m.ty + 0.5f,
                 (static_cast<float>(src.x0) + x + 0.5f) / sw, (static_cast<float>(src.y0) + y + 0.5f) / sh};
    }
  }

  SGlPass pass;
  // Normal and colour key blend alike (the key is in the alpha byte); add differs from normal only
  // in its blending factors on targets without alpha.
  if (targetFormat == kSurfaceFormatAlpha) {
    // For example, add goes to pass 5 on an alpha target, but to pass 0 on an opaque target, where
    // only the GL_ONE destination factor sets it apart from normal.
    pass.blend = layer.mode == kBlendAdd ? 5 : layer.mode == kBlendScreen ? 6 : layer.mode == kBlendMultiply ? 7 : 4;
  } else {
    pass.blend = layer.mode == kBlendScreen ? 2 : layer.mode == kBlendMultiply ? 3 : 0;
  }
  // A negative transitionVague selects the plain mask; otherwise the rule transition runs.
  pass.mask = !mask ? 0 : layer.transitionVague < 0 ? 1 : 2;
  pass.negative = layer.negative;
  pass.grayscale = layer.grayscale;
  pass.multiply = layer.colorMultiply != 0;
  const SProgram& program = programs_[static_cast<std::size_t>(GlPassIndex(pass))];
  const SGlUnits units = GlPassUnits(pass.blend);

  // Only surfaces report the alpha format, so target_ is a CGlSurface here. The quad's bounding
  // box, clamped to the target, is copied at the same coordinates, because the shader fetches the
  // copy at its own pixel. Blending is off since the shader writes the finished colour.
  if (pass.blend >= 4) {
    // The pass reads what the target holds under the layer: a copy of that part of it.
    auto* target = static_cast<CGlSurface*>(target_.get());
    const GLuint copy = target->companion();
    if (!copy) return;
    float minX = quad[0].x, maxX = quad[0].x, minY = quad[0].y, maxY = quad[0].y;
    for (const SVertex& v : quad) {
      minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
      minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
    }
    const auto clampTo = [](float v, int hi) { return static_cast<int>(std::clamp(v, 0.0f, static_cast<float>(hi))); };
    const int x0 = clampTo(std::floor(minX), targetWidth), x1 = clampTo(std::ceil(maxX), targetWidth);
    const int y0 = clampTo(std::floor(minY), targetHeight), y1 = clampTo(std::ceil(maxY), targetHeight);
    // An empty box means the layer lies entirely off the target.
    if (x1 <= x0 || y1 <= y0) return;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(units.back));
    glBindTexture(GL_TEXTURE_2D, copy);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x0, y0, x1 - x0, y1 - y0);
    glDisable(GL_BLEND);
  } else {
    glEnable(GL_BLEND);
    // Screen adds s * a * (1 - d). Multiply scales d by the shader's colour mixed toward white by
    // 1 - alpha.
    switch (pass.blend) {
      case 2:
        glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
        break;
      case 3:
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        break;
      default:
        glBlendFunc(GL_SRC_ALPHA, layer.mode == kBlendAdd ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        break;
    }
  }
  const GLuint sampler = identity ? nearestSampler_ : linearSampler_;
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(units.fore));
  glBindTexture(GL_TEXTURE_2D, fore.id);
  glBindSampler(static_cast<GLuint>(units.fore), sampler);
  if (mask) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(units.mask));
    glBindTexture(GL_TEXTURE_2D, maskTexture.id);
    glBindSampler(static_cast<GLuint>(units.mask), sampler);
  }
  if (currentProgram_ != program.id) {
    glUseProgram(program.id);
    currentProgram_ = program.id;
  }
  // colorMultiply is 0x00RRGGBB split into three channels. Vague and step go in as value / 255,
  // which the shader rounds back to whole rule units.
  glUniform1f(program.alpha, std::clamp(layer.opacity, 0.0f, 1.0f));
  glUniform3f(program.colorMultiply, static_cast<float>((layer.colorMultiply >> 16) & 0xFF) / 255.0f,
              static_cast<float>((layer.colorMultiply >> 8) & 0xFF) / 255.0f,
              static_cast<float>(layer.colorMultiply & 0xFF) / 255.0f);
  glUniform1f(program.vague, static_cast<float>(layer.transitionVague) / 255.0f);
  glUniform1f(program.step, static_cast<float>(layer.transitionStep) / 255.0f);
  glUniform2f(program.targetSize, static_cast<float>(targetWidth), static_cast<float>(targetHeight));
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  // Overwrites the four-vertex buffer. The fan draws the quad as two triangles.
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof quad, quad);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  // Marks the render target drawn, then turns the alpha-byte use off again so other draws see the
  // image's normal alpha.
  if (target_) static_cast<CGlSurface*>(target_.get())->markDrawn();
  if (ownImage) ownImage->useAlphaByte(false);
}

}  // namespace kavelin
