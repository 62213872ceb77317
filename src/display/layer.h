// Render layers: one image with an optional mask, drawn as one quad through the renderer, with
// hit testing and the pointer events (click, rollover, rollout, drag in, drag, drag out).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string_view>

#include "display/display_object.h"
#include "display/pointer_input.h"
#include "display/surface_lease.h"
#include "graphics/graphics_renderer.h"

namespace kavelin {

enum : int {
  kEventClick = 0,
  kEventRollover = 1,
  kEventRollout = 2,
  kEventDragIn = 3,
  kEventDrag = 4,
  kEventDragOut = 5,
  kEventKindCount = 6,
};

// "click", "rollover", "rollout", "dragin", "drag", "dragout" -> kind; -1 for anything else.
int EventKindFromName(std::string_view name);

using LayerHandler = std::function<void()>;

class ILayer : public virtual IDisplayObject {
 public:
  virtual SurfacePtr getSurface() const = 0;
  virtual SurfacePtr getMask() const = 0;
  virtual std::uint32_t getColorKey() const = 0;
  virtual void getTransition(int& vague, int& step) const = 0;
  virtual int getClickableThreshold() const = 0;
  virtual bool getDraggable() const = 0;
  virtual TRectF getDragArea() const = 0;
  // Empty for a kind outside 0..5.
  virtual LayerHandler getHandler(int kind) const = 0;
  virtual bool getHandlerEnabled(int kind) const = 0;

  // Replaces the image and drops the mask and derived caches.
  virtual void setSurface(SurfacePtr surface) = 0;
  // Accepted only for an image of exactly the mask's size, or null (clearing it).
  virtual void setMask(SurfacePtr mask) = 0;
  virtual void setColorKey(std::uint32_t rgb) = 0;
  // vague < 0 turns the transition mask off.
  virtual void setTransition(int vague, int step) = 0;
  virtual void setClickableThreshold(int threshold) = 0;
  virtual void setDraggable(bool value) = 0;
  virtual void setDragArea(const TRectF& area) = 0;
  virtual void setHandler(int kind, LayerHandler handler) = 0;
  virtual void setHandlerEnabled(int kind, bool enabled) = 0;
  virtual void beginDrag() = 0;
};

using LayerPtr = std::shared_ptr<ILayer>;

class CLayer : public CDisplayObject, public ILayer, public std::enable_shared_from_this<CLayer> {
 public:
  // renderer draws it (may be null: nothing is drawn); input feeds hit tests and drags (may be null).
  CLayer(GraphicsRendererPtr renderer, std::shared_ptr<IPointerInput> input);

  DisplayObjectPtr clone(bool copyState) const override;
  float getWidth() const override;
  float getHeight() const override;
  void setVisible(bool value) override;

  SurfacePtr getSurface() const override { return surface_; }
  SurfacePtr getMask() const override { return mask_; }
  std::uint32_t getColorKey() const override { return colorKey_; }
  void getTransition(int& vague, int& step) const override {
    vague = vague_;
    step = step_;
  }
  int getClickableThreshold() const override { return threshold_; }
  bool getDraggable() const override { return draggable_; }
  TRectF getDragArea() const override { return dragArea_; }
  LayerHandler getHandler(int kind) const override;
  bool getHandlerEnabled(int kind) const override;

  void setSurface(SurfacePtr surface) override;
  void setMask(SurfacePtr mask) override;
  void setColorKey(std::uint32_t rgb) override;
  void setTransition(int vague, int step) override;
  void setClickableThreshold(int threshold) override { threshold_ = threshold; }
  void setDraggable(bool value) override { draggable_ = value; }
  void setDragArea(const TRectF& area) override { dragArea_ = area; }
  void setHandler(int kind, LayerHandler handler) override;
  void setHandlerEnabled(int kind, bool enabled) override;
  void beginDrag() override;

  // The image (or mask) together with the acquisition that must be released once.
  void setLeasedSurface(SurfaceLeasePtr lease);
  // false when the mask was refused (size differs from the image).
  bool setLeasedMask(SurfaceLeasePtr lease);
  const SurfaceLeasePtr& surfaceLease() const { return surfaceLease_; }
  const SurfaceLeasePtr& maskLease() const { return maskLease_; }

  // The pointer hits an image pixel (at or above the clickable threshold).
  bool hitTest() const;
  bool pointerInside() const { return pointerInside_; }
  bool dragging() const { return dragStartPointer_.x != -1 || dragStartPointer_.y != -1; }
  const GraphicsRendererPtr& renderer() const { return renderer_; }
  const std::shared_ptr<IPointerInput>& input() const { return input_; }

  // A drag moves this object too (the other page of the same script layer).
  void setPagemate(std::weak_ptr<CDisplayObject> mate) { pagemate_ = std::move(mate); }

 protected:
  void onInput(const CMatrix2D& world, float opacity, unsigned dirty) override;
  void onDraw(const CMatrix2D& world, float opacity, unsigned dirty) override;

 private:
  void rememberWorld(const CMatrix2D& world);
  bool hasEnabled(int kind) const { return handlers_[kind] && enabled_[kind]; }
  void invoke(int kind);
  void applyColorKey();
  bool anyHandler() const;

  GraphicsRendererPtr renderer_;
  std::shared_ptr<IPointerInput> input_;
  SurfacePtr surface_;
  SurfacePtr mask_;
  SurfaceLeasePtr surfaceLease_;  // set when surface_ came from the surface manager
  SurfaceLeasePtr maskLease_;
  std::uint32_t colorKey_ = 0;
  int vague_ = -1;
  int step_ = 0;
  int threshold_ = 0;
  bool draggable_ = false;
  TRectF dragArea_;
  std::array<LayerHandler, kEventKindCount> handlers_;
  std::array<bool, kEventKindCount> enabled_{true, true, true, true, true, true};
  bool pointerInside_ = false;
  TPointF dragStartPointer_{-1, -1};
  TPointF dragStartPlacement_{-1, -1};
  CMatrix2D inverseWorld_;
  bool inverseValid_ = false;
  bool invertedKnown_ = false;
  CMatrix2D lastInverted_;  // the world matrix inverseWorld_ belongs to
  CMatrix2D lastDrawnWorld_;
  bool drawnBefore_ = false;
  std::shared_ptr<IRendererLayerCache> rendererCache_;
  std::weak_ptr<CDisplayObject> pagemate_;
};

using CLayerPtr = std::shared_ptr<CLayer>;

}  // namespace kavelin
