/*
 * Keeps a GPU texture in step with a CSurface's memory image. syncTexture makes new texture
 * storage whenever the storage size or format changes, then uploads only the rectangle the change
 * mark reports. framebuffer() and companion() are made on first need against that storage and are
 * dropped whenever it is remade. Render targets start with their pixels on the GPU (gpuNewer_),
 * and lock() reads them back into memory on the GL thread. A dying surface does not delete its GL
 * names itself but queues them under the shared mutex.
 */
#include "graphics/gl_surface.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace kavelin {
namespace {

// Smallest power of two at least v, never below 2: 1 gives 2, 5 gives 8, 8 stays 8.
int PowerOfTwo(int v) {
  int p = 2;
  while (p < v) p *= 2;
  return p;
}

// Grey surfaces go up as a single red channel; every other format goes up as four bytes in BGRA
// order, stored as RGBA8.
void UploadFormat(int format, GLenum& internal, GLenum& external) {
  internal = format == kSurfaceFormatGrey ? GL_R8 : GL_RGBA8;
  external = format == kSurfaceFormatGrey ? GL_RED : GL_BGRA;
}

}  // namespace

CGlSurface::CGlSurface(std::shared_ptr<SGlSharedState> shared) : shared_(std::move(shared)) {}

CGlSurface::~CGlSurface() { release(); }

void CGlSurface::release() {
  // A surface that never made a GL name returns here without taking the shared mutex.
  if (!texture_ && !framebuffer_ && !companion_) return;
  // Names are deleted by the renderer on its thread, at the start of its next frame.
  std::lock_guard<std::mutex> hold(shared_->mutex);
  if (texture_) shared_->textures.push_back(texture_);
  if (companion_) shared_->textures.push_back(companion_);
  if (framebuffer_) shared_->framebuffers.push_back(framebuffer_);
  texture_ = framebuffer_ = companion_ = 0;
  textureWidth_ = textureHeight_ = 0;
  textureFormat_ = -1;
}

void CGlSurface::storageSize(int width, int height, int& storage_width, int& storage_height) const {
  storage_width = width;
  storage_height = height;
  // Only positive sizes are rounded, so a zero side stays zero; for example, 100x30 gets 128x32
  // storage.
  if (shared_->powerOfTwo && width > 0 && height > 0) {
    storage_width = PowerOfTwo(width);
    storage_height = PowerOfTwo(height);
  }
}

bool CGlSurface::create(int width, int height, int format, unsigned flags) {
  // Any create, even a failed one, clears both GPU flags, so a plain surface starts with memory as
  // the only source of pixels.
  const bool failed = CSurface::create(width, height, format, flags);
  gpuNewer_ = false;
  clearOnAllocate_ = false;
  if (!failed && (flags & kSurfaceRenderTarget)) {
    // A render target's pixels live on the GPU from the start: transparent black there, and the
    // uninitialised memory is not uploaded.
    int l, t, w, h;
    // The change mark set by CSurface::create is consumed and its rectangle discarded, so
    // syncTexture has nothing to upload and clears the new texture instead.
    takeChanged(l, t, w, h);
    gpuNewer_ = true;
    clearOnAllocate_ = true;
  }
  return failed;
}

void CGlSurface::lock() {
  // Reads back only on the GL thread with a live context; elsewhere the memory may lag the GPU and
  // gpuNewer_ stays set.
  if (gpuNewer_ && shared_->onGlThread()) readBack();
  CSurface::lock();
}

void CGlSurface::readBack() {
  // syncTexture runs first so the texture and its framebuffer exist; an empty image or no complete
  // framebuffer leaves memory as it was and gpuNewer_ set.
  if (syncTexture() || !framebuffer()) return;
  GLint previous = 0;
  // The caller's read binding is saved and restored around the read.
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Alignment 1 and a row length in pixels taken from the pitch let padded memory rows land at
  // their own offsets.
  glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(getPitch() / static_cast<std::size_t>(getBytesPerPixel())));
  GLenum internal, external;
  UploadFormat(getFormat(), internal, external);
  // Texture row 0 was uploaded from memory row 0, so reading from GL row 0 upward keeps the
  // memory's top-first order.
  glReadPixels(0, 0, getWidth(), getHeight(), external, GL_UNSIGNED_BYTE, row(0));
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
  gpuNewer_ = false;
}

void CGlSurface::useAlphaByte(bool on) {
  // Only opaque textures have a switchable alpha; nothing is bound when the swizzle already
  // matches.
  if (!texture_ || getFormat() != kSurfaceFormatOpaque || alphaByte_ == on) return;
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, on ? GL_ALPHA : GL_ONE);
  alphaByte_ = on;
}

bool CGlSurface::syncTexture() {
  // true when there is nothing to draw from: a side of zero or less, or no memory.
  if (getWidth() <= 0 || getHeight() <= 0 || !row(0)) return true;
  const int sw = getStorageWidth(), sh = getStorageHeight(), format = getFormat();
  GLenum internal, external;
  UploadFormat(format, internal, external);
  if (!texture_) glGenTextures(1, &texture_);
  if (textureWidth_ != sw || textureHeight_ != sh || textureFormat_ != format) {
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Null data leaves the new storage undefined until it is uploaded into or cleared below.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), sw, sh, 0, external, GL_UNSIGNED_BYTE, nullptr);
    // One level: the default filter would wait for mipmaps that never come (and sample black).
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (format == kSurfaceFormatGrey) {
      // A grey image is black with its level as opacity; as a mask its level is the mask value.
      const GLint swizzle[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
      glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    } else {
      // Opaque images show alpha one by default; useAlphaByte can expose the stored byte instead.
      const GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, format == kSurfaceFormatOpaque ? GL_ONE : GL_ALPHA};
      glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    // Fresh storage has the default swizzle just set, so the recorded alpha state is reset to
    // match.
    alphaByte_ = false;
    textureWidth_ = sw;
    textureHeight_ = sh;
    textureFormat_ = format;
    // The framebuffer and the companion belong to the old storage.
    if (companion_) {
      glDeleteTextures(1, &companion_);
      companion_ = 0;
    }
    if (framebuffer_) {
      glDeleteFramebuffers(1, &framebuffer_);
      framebuffer_ = 0;
    }
    // Only the first allocation of a render target is cleared; the flag is dropped even when no
    // framebuffer could be made, and the caller's draw binding is restored.
    if (clearOnAllocate_) {
      clearOnAllocate_ = false;
      if (framebuffer()) {
        GLint previous = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
      }
    } else {
      // Everything must go up into the new storage.
      markChanged(0, 0, getWidth(), getHeight());
    }
  }
  int left, top, width, height;
  if (takeChanged(left, top, width, height)) {
    // With storage larger than the image, an upload touching the right or bottom edge grows by one
    // to carry the padded column or row; for example, width 100 in 128 storage with changes at
    // left 90, width 10 uploads 11 columns.
    if (sw > getWidth() || sh > getHeight()) {
      // Filtering at the image's edge reads the spare column and row: they repeat the edge.
      padEdges();
      if (left + width == getWidth() && sw > getWidth()) ++width;
      if (top + height == getHeight() && sh > getHeight()) ++height;
    }
    const int bpp = getBytesPerPixel();
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(getPitch() / static_cast<std::size_t>(bpp)));
    // The source pointer starts at the first changed pixel of the first changed row.
    glTexSubImage2D(GL_TEXTURE_2D, 0, left, top, width, height, external, GL_UNSIGNED_BYTE,
                    row(top) + static_cast<std::size_t>(left) * static_cast<std::size_t>(bpp));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Only a whole-image upload proves the texture holds nothing newer than memory; a partial one
    // leaves gpuNewer_ as it was.
    if (left == 0 && top == 0 && width >= getWidth() && height >= getHeight()) gpuNewer_ = false;
  }
  return false;
}

unsigned CGlSurface::framebuffer() {
  // Made once per storage; syncTexture deletes it when the texture is remade.
  if (framebuffer_) return framebuffer_;
  if (!texture_ || textureWidth_ <= 0) return 0;
  GLint previous = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
  // An incomplete attachment is deleted and 0 returned, so the next call tries again.
  if (!complete) {
    glDeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
  }
  return framebuffer_;
}

// Matches the texture's storage size and format and starts undefined; nearest filtering makes
// copies read exact pixels. It is dropped with the storage, and it is left bound to GL_TEXTURE_2D.
unsigned CGlSurface::companion() {
  if (companion_) return companion_;
  if (!texture_ || textureWidth_ <= 0) return 0;
  GLenum internal, external;
  UploadFormat(textureFormat_, internal, external);
  glGenTextures(1, &companion_);
  glBindTexture(GL_TEXTURE_2D, companion_);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), textureWidth_, textureHeight_, 0, external,
               GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return companion_;
}

}  // namespace kavelin
