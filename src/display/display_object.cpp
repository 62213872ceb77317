// The display object's properties, dirty bookkeeping and the visit both passes share.
#include "display/display_object.h"

#include <algorithm>
#include <cmath>

namespace kavelin {

// The first point sets both corners, so the zero defaults never count: adding only (5, 7) gives
// the box 5..5 by 7..7.
void SBounds::add(TPointF p) {
  if (!any) {
    any = true;
    minX = maxX = p.x;
    minY = maxY = p.y;
    return;
  }
  minX = std::min(minX, p.x);
  minY = std::min(minY, p.y);
  maxX = std::max(maxX, p.x);
  maxY = std::max(maxY, p.y);
}

// The copy is a plain CDisplayObject with default properties, which already start placement and
// appearance dirty; copyState then takes this object's properties.
DisplayObjectPtr CDisplayObject::clone(bool copyState) const {
  auto copy = std::make_shared<CDisplayObject>();
  if (copyState) copy->copyStateFrom(*this);
  return copy;
}

void CDisplayObject::copyStateFrom(const CDisplayObject& o) {
  left_ = o.left_;
  top_ = o.top_;
  alpha_ = o.alpha_;
  anchorX_ = o.anchorX_;
  anchorY_ = o.anchorY_;
  xScale_ = o.xScale_;
  yScale_ = o.yScale_;
  rotate_ = o.rotate_;
  reverseX_ = o.reverseX_;
  reverseY_ = o.reverseY_;
  clip_ = o.clip_;
  layerMode_ = o.layerMode_;
  negative_ = o.negative_;
  grayscale_ = o.grayscale_;
  colorMultiply_ = o.colorMultiply_;
  visible_ = o.visible_;
  // A copy has never been drawn: everything about it is new.
  dirty_ = o.dirty_ | kDirtyPlacement | kDirtyAppearance;
}

unsigned CDisplayObject::getDirty() const {
  // A hidden object changes the picture only by having just been hidden; an invisible object
  // whose looks changed needs no redraw.
  if (!visible_) return dirty_ & kDirtyVisibility;
  // Only an exact match counts: fully transparent with just an appearance change reports 0, but
  // appearance together with opacity reports both bits.
  if (alpha_ == 0.0f && dirty_ == kDirtyAppearance) return 0;
  return dirty_;
}

// Each generated setter ignores an equal value, so writing the same value again leaves the mask
// alone; a NaN never compares equal and marks dirty on every call.
#define KAVELIN_SETTER(name, field, type, bits) \
  void CDisplayObject::name(type value) {       \
    if (field == value) return;                 \
    field = value;                              \
    dirty_ |= (bits);                           \
  }

KAVELIN_SETTER(setLeft, left_, float, kDirtyPlacement)
KAVELIN_SETTER(setTop, top_, float, kDirtyPlacement)
KAVELIN_SETTER(setAlpha, alpha_, float, kDirtyOpacity)
KAVELIN_SETTER(setAnchorX, anchorX_, float, kDirtyPlacement)
KAVELIN_SETTER(setAnchorY, anchorY_, float, kDirtyPlacement)
KAVELIN_SETTER(setXScale, xScale_, float, kDirtyPlacement | kDirtyAppearance)
KAVELIN_SETTER(setYScale, yScale_, float, kDirtyPlacement | kDirtyAppearance)
KAVELIN_SETTER(setReverseX, reverseX_, bool, kDirtyPlacement | kDirtyAppearance)
KAVELIN_SETTER(setReverseY, reverseY_, bool, kDirtyPlacement | kDirtyAppearance)
KAVELIN_SETTER(setNegative, negative_, bool, kDirtyAppearance)
KAVELIN_SETTER(setGrayscale, grayscale_, bool, kDirtyAppearance)
KAVELIN_SETTER(setColorMultiply, colorMultiply_, std::uint32_t, kDirtyAppearance)
KAVELIN_SETTER(setVisible, visible_, bool, kDirtyVisibility)
#undef KAVELIN_SETTER

void CDisplayObject::setRotate(float degrees) {
  // Keeps the angle within -360..360 the way the script value has always been reduced.
  const float reduced = degrees - 360.0f * std::trunc(degrees / 360.0f);
  // Example: 725 reduces to 725 - 360 * 2 = 5 and -400 to -400 + 360 = -40; setting 365 after 5
  // then changes nothing.
  if (rotate_ == reduced) return;
  rotate_ = reduced;
  dirty_ |= kDirtyPlacement | kDirtyAppearance;
}

void CDisplayObject::setClip(const TRectF& clip) {
  if (clip_ == clip) return;
  clip_ = clip;
  dirty_ |= kDirtyAppearance;
}

void CDisplayObject::setLayerMode(int mode) {
  if (layerMode_ == mode) return;
  layerMode_ = mode;
  dirty_ |= kDirtyMode;
  // Switching into colour-key mode also asks for the key to be re-applied; switching out only
  // marks the mode.
  if (mode == kBlendColorKey) dirty_ |= kDirtyColorKey;
}

// Rotation, scale and mirroring pivot on the anchor, because the anchor translation wraps them on
// both sides.
void CDisplayObject::applyLocalTransform(CMatrix2D& m) const {
  m.translate(left_, top_);
  m.translate(anchorX_, anchorY_);
  m.rotate(rotate_);
  m.scale(xScale_, yScale_);
  if (reverseX_) m.scale(-1, 1);
  if (reverseY_) m.scale(1, -1);
  m.translate(-anchorX_, -anchorY_);
}

void CDisplayObject::rebuildWorld() {
  world_ = parent_;
  applyLocalTransform(world_);
  frameBits_ |= kFrameWorldRebuilt;
}

void CDisplayObject::visit(const CMatrix2D& parent, float parentOpacity, bool drawing) {
  if (xScale_ <= 0 || yScale_ <= 0) {
    // Not shown at all: the frame that leaves it out has taken its changes into account, and
    // keeping them would hold power saving off for good. A pending colour key stays pending.
    frameBits_ |= kDirtyPlacement | kDirtyOpacity | kDirtyAppearance | kDirtyMode | kDirtyVisibility;
    return;
  }
  unsigned dirty = dirty_;
  // A new parent matrix forces a rebuild; only a change in its linear part, not a pure move, also
  // counts as an appearance change.
  if (!hasParent_ || !(parent == parent_)) {
    dirty |= kDirtyPlacement;
    if (hasParent_ && !parent.sameLinear(parent_)) dirty |= kDirtyAppearance;
    parent_ = parent;
    hasParent_ = true;
  }
  if (dirty & kDirtyPlacement) rebuildWorld();
  frameBits_ |= kFrameVisited;
  // A hidden object still keeps its world matrix current and counts as visited, which lets
  // endFrame clear its visibility bit.
  if (!visible_) return;
  const float opacity = alpha_ * parentOpacity;
  if (drawing) {
    // Example: alpha 0.5 under a parent opacity of 0 falls below the epsilon, so onDraw is
    // skipped, yet the draw visit still clears opacity and mode.
    if (opacity >= kOpacityEpsilon) {
      onDraw(world_, opacity, dirty);
      frameBits_ |= kFrameDrawn;
    }
    frameBits_ |= kFrameDrawVisited;
  } else {
    onInput(world_, opacity, dirty);
  }
}

void CDisplayObject::extendBounds(SBounds& bounds, const CMatrix2D& matrix, bool matrixIsWorld, bool pixelEdges) const {
  const float w = getWidth(), h = getHeight();
  if (w <= 0 || h <= 0) return;
  CMatrix2D m = matrix;
  if (!matrixIsWorld) applyLocalTransform(m);
  // Example: w 10, h 5 maps the corners (0,0)-(10,5) with pixelEdges, else (0,0)-(9,4).
  const float x1 = pixelEdges ? w : w - 1, y1 = pixelEdges ? h : h - 1;
  bounds.add(m.map(0, 0));
  bounds.add(m.map(x1, 0));
  bounds.add(m.map(0, y1));
  bounds.add(m.map(x1, y1));
}

void CDisplayObject::endFrame() {
  // Each frame bit shares its value with a dirty bit: a rebuild clears placement, a draw visit
  // opacity and mode, a draw appearance, any visit visibility. No frame bit equals the colour-key
  // bit, so it survives.
  dirty_ &= ~frameBits_;
  frameBits_ = 0;
}

}  // namespace kavelin
