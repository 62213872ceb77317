// The renderer interface the display tree draws through: frames, render targets, and one call
// per render layer carrying everything a renderer needs to draw it as a single quad.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/surface.h"
#include "platform/frame_presenter.h"

namespace kavelin {

// A 2x3 affine map (a, b, tx; c, d, ty): (x, y) -> (a x + b y + tx, c x + d y + ty).
struct SAffine2D {
  float a = 1.0f, b = 0.0f, tx = 0.0f;
  float c = 0.0f, d = 1.0f, ty = 0.0f;
  bool operator==(const SAffine2D&) const = default;
};

// Derived per-layer data a renderer keeps between frames (a prepared image, a texture). The layer
// owns the slot and empties it whenever its image changes.
class IRendererLayerCache {
 public:
  virtual ~IRendererLayerCache() = default;
};

// One render layer to draw into the current target.
struct SLayerDraw {
  const void* object = nullptr;  // the layer being drawn (identity only, for caches and logs)
  ISurface* image = nullptr;     // never null when drawLayer is called
  ISurface* mask = nullptr;      // format 0 of the image's size, or null
  SAffine2D world;               // image pixel (0,0)-(w,h) of the source rectangle -> target
  float opacity = 1.0f;          // own alpha x every parent's alpha
  int mode = 0;                  // 0 normal, 1 add, 2 multiply, 3 colour key, 4 screen
  // Source rectangle of the image; width or height <= 0 = the whole image.
  float clipLeft = 0.0f, clipTop = 0.0f, clipWidth = 0.0f, clipHeight = 0.0f;
  bool negative = false;
  bool grayscale = false;
  std::uint32_t colorMultiply = 0;  // 0x00RRGGBB, 0 = off
  std::uint32_t colorKey = 0;       // RGB that mode 3 makes transparent
  int transitionVague = -1;         // < 0: the mask is a plain mask; >= 0: a transition rule
  int transitionStep = 0;
  unsigned dirty = 0;                                     // the layer's dirty bits this frame (4 = looks changed)
  bool worldRebuilt = false;                              // the world matrix changed since the last draw
  std::shared_ptr<IRendererLayerCache>* cache = nullptr;  // the layer's slot, may be filled
};

class IGraphicsRenderer : public ISurfaceFactory {
 public:
  ~IGraphicsRenderer() override = default;
  virtual void beginFrame() = 0;
  // Ends the frame and shows it.
  virtual void present() = 0;
  // Clears the current target to transparent black.
  virtual void clear() = 0;
  // The back buffer size.
  virtual int getWidth() const = 0;
  virtual int getHeight() const = 0;
  // The window's client area is now width x height pixels. A renderer that draws at the client
  // size makes a back buffer of that size (its old contents are lost; textures and targets keep
  // theirs). true = failure, the old back buffer stays.
  virtual bool resize(int /*width*/, int /*height*/) { return true; }
  // The back buffer stays at the game size and is scaled into the client area when presented
  // (with the layout given to setPresentLayout) instead of being drawn at the client size.
  virtual bool scalesWhenPresenting() const { return false; }
  // Where presented frames go in the client area, with the bars beside them (renderers that scale
  // when presenting). The bar pixels are read during the call.
  virtual void setPresentLayout(const SPresentLayout& /*layout*/) {}
  // The surface drawn into, or null for the back buffer.
  virtual SurfacePtr getRenderTarget() const = 0;
  virtual void setRenderTarget(SurfacePtr surface) = 0;
  // Copies the back buffer into surface (re-created as format 1). true = failure.
  virtual bool capture(ISurface& surface) = 0;
  // A flag the renderer only stores; the first layer drawn while it is 1 replaces the target
  // (clearing what it does not cover) and sets it to 0.
  virtual int getPendingClear() const = 0;
  virtual void setPendingClear(int value) = 0;
  // A new empty surface of the kind this renderer draws from (ISurfaceFactory::createSurface).
  // Draws one render layer into the current target.
  virtual void drawLayer(const SLayerDraw& layer) = 0;
};

using GraphicsRendererPtr = std::shared_ptr<IGraphicsRenderer>;

}  // namespace kavelin
