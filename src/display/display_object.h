// The display object: placement (position, anchor, scale, rotation, mirroring), visual state
// (opacity, blend mode, colour effects, clip, visibility), the world matrix and the dirty mask.
#pragma once

#include <cstdint>
#include <memory>

#include "display/matrix_2d.h"
#include "display/rect.h"
#include "graphics/blend_mode.h"

namespace kavelin {

enum : unsigned {
  kDirtyPlacement = 1,  // the world matrix must be rebuilt
  kDirtyOpacity = 2,
  kDirtyAppearance = 4,  // image, clip, effects, scale, rotation, mirroring, mask, transition
  kDirtyMode = 8,
  kDirtyColorKey = 16,  // the colour key must be re-applied to the image
  kDirtyVisibility = 32,
};

// frameBits: what this frame's passes did; endFrame clears those dirty bits.
enum : unsigned {
  kFrameWorldRebuilt = 1,
  kFrameDrawVisited = 2 | 8,
  kFrameDrawn = 4,
  kFrameVisited = 32,
};

// Opacities below this count as invisible.
inline constexpr float kOpacityEpsilon = 1.1920929e-7f;

// An axis-aligned box that grows to contain points; empty until the first point.
struct SBounds {
  bool any = false;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  void add(TPointF p);
};

class IDisplayObject {
 public:
  virtual ~IDisplayObject() = default;
  // A new object of the same class; with copyState the properties (and a render layer's image and
  // handlers) are copied.
  virtual std::shared_ptr<IDisplayObject> clone(bool copyState) const = 0;
  virtual void processInput(const CMatrix2D& parent, float parentOpacity) = 0;
  virtual void draw(const CMatrix2D& parent, float parentOpacity) = 0;

  virtual float getLeft() const = 0;
  virtual float getTop() const = 0;
  virtual float getRight() const = 0;
  virtual float getBottom() const = 0;
  virtual float getWidth() const = 0;
  virtual float getHeight() const = 0;

  virtual float getAlpha() const = 0;
  virtual float getAnchorX() const = 0;
  virtual float getAnchorY() const = 0;
  virtual float getXScale() const = 0;
  virtual float getYScale() const = 0;
  virtual float getRotate() const = 0;
  virtual bool getReverseX() const = 0;
  virtual bool getReverseY() const = 0;
  virtual TRectF getClip() const = 0;
  virtual int getLayerMode() const = 0;
  virtual bool getNegative() const = 0;
  virtual bool getGrayscale() const = 0;
  virtual std::uint32_t getColorMultiply() const = 0;
  virtual bool getVisible() const = 0;
  virtual unsigned getDirty() const = 0;

  virtual void setLeft(float value) = 0;
  virtual void setTop(float value) = 0;
  virtual void setAlpha(float value) = 0;
  virtual void setAnchorX(float value) = 0;
  virtual void setAnchorY(float value) = 0;
  virtual void setXScale(float value) = 0;
  virtual void setYScale(float value) = 0;
  virtual void setRotate(float degrees) = 0;
  virtual void setReverseX(bool value) = 0;
  virtual void setReverseY(bool value) = 0;
  virtual void setClip(const TRectF& clip) = 0;
  virtual void setLayerMode(int mode) = 0;
  virtual void setNegative(bool value) = 0;
  virtual void setGrayscale(bool value) = 0;
  virtual void setColorMultiply(std::uint32_t rgb) = 0;
  virtual void setVisible(bool value) = 0;

  virtual void addDirty(unsigned bits) = 0;
  // Grows bounds to contain the object's transformed extent; nothing when it has no extent.
  // Without matrixIsWorld the object's local transform is applied to matrix first. pixelEdges
  // takes the edges (0,0)-(w,h); otherwise the last pixels' corners (0,0)-(w-1,h-1).
  virtual void extendBounds(SBounds& bounds, const CMatrix2D& matrix, bool matrixIsWorld, bool pixelEdges) const = 0;
  // Clears the dirty bits this frame consumed.
  virtual void endFrame() = 0;
};

using DisplayObjectPtr = std::shared_ptr<IDisplayObject>;

class CDisplayObject : public virtual IDisplayObject {
 public:
  CDisplayObject() = default;

  DisplayObjectPtr clone(bool copyState) const override;
  void processInput(const CMatrix2D& parent, float parentOpacity) override { visit(parent, parentOpacity, false); }
  void draw(const CMatrix2D& parent, float parentOpacity) override { visit(parent, parentOpacity, true); }

  float getLeft() const override { return left_; }
  float getTop() const override { return top_; }
  float getRight() const override { return left_ + getWidth() - 1; }
  float getBottom() const override { return top_ + getHeight() - 1; }
  float getWidth() const override { return 0; }
  float getHeight() const override { return 0; }

  float getAlpha() const override { return alpha_; }
  float getAnchorX() const override { return anchorX_; }
  float getAnchorY() const override { return anchorY_; }
  float getXScale() const override { return xScale_; }
  float getYScale() const override { return yScale_; }
  float getRotate() const override { return rotate_; }
  bool getReverseX() const override { return reverseX_; }
  bool getReverseY() const override { return reverseY_; }
  TRectF getClip() const override { return clip_; }
  int getLayerMode() const override { return layerMode_; }
  bool getNegative() const override { return negative_; }
  bool getGrayscale() const override { return grayscale_; }
  std::uint32_t getColorMultiply() const override { return colorMultiply_; }
  bool getVisible() const override { return visible_; }
  unsigned getDirty() const override;

  void setLeft(float value) override;
  void setTop(float value) override;
  void setAlpha(float value) override;
  void setAnchorX(float value) override;
  void setAnchorY(float value) override;
  void setXScale(float value) override;
  void setYScale(float value) override;
  void setRotate(float degrees) override;
  void setReverseX(bool value) override;
  void setReverseY(bool value) override;
  void setClip(const TRectF& clip) override;
  void setLayerMode(int mode) override;
  void setNegative(bool value) override;
  void setGrayscale(bool value) override;
  void setColorMultiply(std::uint32_t rgb) override;
  void setVisible(bool value) override;

  void addDirty(unsigned bits) override { dirty_ |= bits; }
  void extendBounds(SBounds& bounds, const CMatrix2D& matrix, bool matrixIsWorld, bool pixelEdges) const override;
  void endFrame() override;

  // Multiplies matrix on the right by the placement: (left, top), (anchor), rotation, scale,
  // mirroring, (-anchor).
  virtual void applyLocalTransform(CMatrix2D& matrix) const;

  const CMatrix2D& worldMatrix() const { return world_; }
  const CMatrix2D& parentMatrix() const { return parent_; }
  unsigned frameBits() const { return frameBits_; }
  unsigned rawDirty() const { return dirty_; }
  // Copies the properties (not the matrices); the copy starts dirty.
  void copyStateFrom(const CDisplayObject& other);

 protected:
  // The walk both passes share: skips non-positive scales, rebuilds the world matrix when the
  // placement or the parent changed, then hands the object to onDraw or onInput.
  virtual void visit(const CMatrix2D& parent, float parentOpacity, bool drawing);
  virtual void rebuildWorld();
  virtual void onInput(const CMatrix2D& /*world*/, float /*opacity*/, unsigned /*dirty*/) {}
  virtual void onDraw(const CMatrix2D& /*world*/, float /*opacity*/, unsigned /*dirty*/) {}

  void clearDirty(unsigned bits) { dirty_ &= ~bits; }
  void moveWorld(float dx, float dy) {
    world_.tx += dx;
    world_.ty += dy;
  }

 private:
  float left_ = 0, top_ = 0, alpha_ = 1, anchorX_ = 0, anchorY_ = 0, xScale_ = 1, yScale_ = 1, rotate_ = 0;
  bool reverseX_ = false, reverseY_ = false;
  TRectF clip_;
  int layerMode_ = kBlendNormal;
  bool negative_ = false, grayscale_ = false;
  std::uint32_t colorMultiply_ = 0;
  bool visible_ = true;
  unsigned dirty_ = kDirtyPlacement | kDirtyAppearance;
  unsigned frameBits_ = 0;
  CMatrix2D world_;
  CMatrix2D parent_;
  bool hasParent_ = false;  // no matrix received yet: the first visit always rebuilds
};

}  // namespace kavelin
