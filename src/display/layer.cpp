// Render layers: image and mask, the per-layer draw call, hit tests and pointer events.
#include "display/layer.h"

#include <algorithm>
#include <cmath>

namespace kavelin {

// A linear search of the six names, whose array order is the kind numbering (index 0 is
// kEventClick, index 5 kEventDragOut); matching is exact, and an empty or unknown name gives -1.
int EventKindFromName(std::string_view name) {
  static constexpr std::string_view kNames[kEventKindCount] = {"click",  "rollover", "rollout",
                                                               "dragin", "drag",     "dragout"};
  for (int i = 0; i < kEventKindCount; ++i)
    if (kNames[i] == name) return i;
  return -1;
}

CLayer::CLayer(GraphicsRendererPtr renderer, std::shared_ptr<IPointerInput> input)
    : renderer_(std::move(renderer)), input_(std::move(input)) {}

// Without copyState the copy shares only the renderer and input. With it, image, mask, leases and
// handlers are shared, so both pages run the same handlers, but drag progress, the inverse matrix
// and the renderer cache are not copied: the copy starts not dragging.
DisplayObjectPtr CLayer::clone(bool copyState) const {
  auto copy = std::make_shared<CLayer>(renderer_, input_);
  if (!copyState) return copy;
  copy->copyStateFrom(*this);
  copy->surface_ = surface_;
  copy->mask_ = mask_;
  copy->surfaceLease_ = surfaceLease_;  // shared: the acquisition is released once, by the last page
  copy->maskLease_ = maskLease_;
  copy->colorKey_ = colorKey_;
  copy->vague_ = vague_;
  copy->step_ = step_;
  copy->threshold_ = threshold_;
  copy->draggable_ = draggable_;
  copy->dragArea_ = dragArea_;
  copy->handlers_ = handlers_;
  copy->enabled_ = enabled_;
  copy->pointerInside_ = pointerInside_;
  return copy;
}

// With a clip the clip's size is the layer's size, otherwise the image's; no image gives 0 even
// with a clip set.
float CLayer::getWidth() const {
  if (!surface_) return 0;
  const TRectF clip = getClip();
  return clip.empty() ? static_cast<float>(surface_->getWidth()) : clip.width;
}

float CLayer::getHeight() const {
  if (!surface_) return 0;
  const TRectF clip = getClip();
  return clip.empty() ? static_cast<float>(surface_->getHeight()) : clip.height;
}

LayerHandler CLayer::getHandler(int kind) const {
  if (kind < 0 || kind >= kEventKindCount) return {};
  return handlers_[kind];
}

bool CLayer::getHandlerEnabled(int kind) const {
  if (kind < 0 || kind >= kEventKindCount) return false;
  return enabled_[kind];
}

// The mask is dropped because setMask only accepts a mask of the old image's size; the renderer
// cache is dropped so the renderer rebuilds from the new pixels.
void CLayer::setSurface(SurfacePtr surface) {
  surface_ = std::move(surface);
  mask_.reset();
  rendererCache_.reset();
  // Dropping the leases last: the old image may be released to the manager now.
  surfaceLease_.reset();
  maskLease_.reset();
  // In color-key mode the new pixels are not keyed yet, so kDirtyColorKey makes onDraw key them
  // before the next draw.
  addDirty(getLayerMode() == kBlendColorKey ? kDirtyAppearance | kDirtyColorKey : kDirtyAppearance);
}

void CLayer::setLeasedSurface(SurfaceLeasePtr lease) {
  setSurface(lease ? lease->surface() : nullptr);
  surfaceLease_ = std::move(lease);
}

void CLayer::setMask(SurfacePtr mask) {
  // A non-null mask is ignored without an image or when width or height differ; a null mask always
  // clears.
  if (mask && (!surface_ || surface_->getWidth() != mask->getWidth() || surface_->getHeight() != mask->getHeight()))
    return;
  mask_ = std::move(mask);
  maskLease_.reset();
  rendererCache_.reset();
  addDirty(kDirtyAppearance);
}

bool CLayer::setLeasedMask(SurfaceLeasePtr lease) {
  SurfacePtr mask = lease ? lease->surface() : nullptr;
  setMask(mask);
  // setMask refuses silently, so comparing the stored mask with the requested one tells whether it
  // was taken; a refused lease is not kept.
  if (mask_ != mask) return false;
  maskLease_ = std::move(lease);
  return true;
}

void CLayer::setColorKey(std::uint32_t rgb) {
  colorKey_ = rgb;
  addDirty(kDirtyColorKey);
}

void CLayer::setTransition(int vague, int step) {
  vague_ = vague;
  step_ = step;
  addDirty(kDirtyAppearance);
}

bool CLayer::anyHandler() const {
  return std::any_of(handlers_.begin(), handlers_.end(), [](const LayerHandler& h) { return bool(h); });
}

void CLayer::setHandler(int kind, LayerHandler handler) {
  if (kind < 0 || kind >= kEventKindCount) return;
  // A rollout installed on a visible layer under the pointer must not fire at once: start from
  // the pointer's real state.
  const bool firstRollout = kind == kEventRollout && handler && getVisible() && !draggable_ && !anyHandler();
  handlers_[kind] = std::move(handler);
  if (firstRollout) pointerInside_ = hitTest();
}

void CLayer::setHandlerEnabled(int kind, bool enabled) {
  if (kind < 0 || kind >= kEventKindCount) return;
  enabled_[kind] = enabled;
}

void CLayer::setVisible(bool value) {
  const bool appearing = value && !getVisible();
  CDisplayObject::setVisible(value);
  // A layer that becomes visible records whether the pointer is over it, so the next input pass
  // compares with the pointer's present state, not the state from before it was hidden.
  if (appearing && handlers_[kEventRollout]) pointerInside_ = hitTest();
}

void CLayer::rememberWorld(const CMatrix2D& world) {
  // Inverting happens only when the world matrix changes; a singular matrix leaves inverseValid_
  // false, and hitTest then reports no hit.
  if (invertedKnown_ && world == lastInverted_) return;
  lastInverted_ = world;
  invertedKnown_ = true;
  inverseValid_ = world.invert(inverseWorld_);
}

bool CLayer::hitTest() const {
  if (!input_ || !input_->hasPointer() || !inverseValid_ || !surface_) return false;
  const TPointF client = input_->mouseClientPoint();
  // Adding 0.5 samples the pixel centre: with an identity world, client point (10, 20) maps to
  // (10.5, 20.5) and picks pixel (10, 20).
  const TPointF local = inverseWorld_.map(client.x + 0.5f, client.y + 0.5f);
  if (!std::isfinite(local.x) || !std::isfinite(local.y)) return false;
  if (local.x < 0 || local.y < 0 || local.x >= getWidth() || local.y >= getHeight()) return false;
  float sx = local.x, sy = local.y;
  const TRectF clip = getClip();
  // local is measured from the clip's corner, so the clip offset turns it into an image pixel:
  // clip.left 32 and local.x 5.5 give column 37.
  if (!clip.empty()) {
    sx += clip.left;
    sy += clip.top;
  }
  const int x = static_cast<int>(sx), y = static_cast<int>(sy);
  if (x < 0 || y < 0 || x >= surface_->getWidth() || y >= surface_->getHeight()) return false;
  if (threshold_ <= 0) return true;
  const auto pixel = surface_->getPixel(x, y);
  if (!pixel) return false;
  int alpha = 255;  // opaque images count as fully covered
  // Alpha images use the top byte and grey images the low byte; other formats keep 255 and so pass
  // every threshold up to 255.
  if (surface_->getFormat() == kSurfaceFormatAlpha)
    alpha = static_cast<int>(*pixel >> 24);
  else if (surface_->getFormat() == kSurfaceFormatGrey)
    alpha = static_cast<int>(*pixel & 0xff);
  return alpha >= threshold_;
}

void CLayer::invoke(int kind) {
  if (!hasEnabled(kind)) return;
  // The handler may replace itself or drop this layer from the tree.
  LayerHandler handler = handlers_[kind];
  handler();
}

void CLayer::beginDrag() {
  if (!draggable_ || !input_) return;
  invoke(kEventDragIn);
  // The drag starts from this moment's pointer and placement; onInput adds later pointer movement
  // to this placement.
  dragStartPointer_ = input_->mousePoint();
  dragStartPlacement_ = {getLeft(), getTop()};
}

void CLayer::onInput(const CMatrix2D& world, float /*opacity*/, unsigned /*dirty*/) {
  rememberWorld(world);
  if (!draggable_ && !hasEnabled(kEventClick) && !hasEnabled(kEventRollover) && !hasEnabled(kEventRollout)) return;
  auto self = weak_from_this().lock();  // handlers may drop the last other reference
  const bool inside = hitTest();
  // Clicks go only to non-draggable layers, and only when the pointer is on a hit pixel.
  if (inside && !draggable_ && input_ && input_->isPrimaryClick()) invoke(kEventClick);
  if (inside && !pointerInside_) invoke(kEventRollover);
  if (!inside && pointerInside_) invoke(kEventRollout);
  if (draggable_ && input_) {
    if (dragging()) {
      const TPointF pointer = input_->mousePoint();
      // New placement is start placement plus pointer movement: started at (100, 50) with the
      // pointer at (200, 200), a pointer at (230, 190) gives (130, 40).
      float left = dragStartPlacement_.x + (pointer.x - dragStartPointer_.x);
      float top = dragStartPlacement_.y + (pointer.y - dragStartPointer_.y);
      if (!dragArea_.isZero()) {
        // The upper bound is raised to the lower one for a negative-size area so std::clamp's lo
        // <= hi rule holds; with area left 0, width 200, a left of 250 becomes 200.
        left = std::clamp(left, dragArea_.left, std::max(dragArea_.left, dragArea_.right()));
        top = std::clamp(top, dragArea_.top, std::max(dragArea_.top, dragArea_.bottom()));
      }
      // Shows the new place this frame already: the placement delta through the parent's matrix.
      const float dl = left - getLeft(), dt = top - getTop();
      const CMatrix2D& parent = parentMatrix();
      moveWorld(parent.a * dl + parent.b * dt, parent.c * dl + parent.d * dt);
      rememberWorld(worldMatrix());
      setLeft(left);
      setTop(top);
      // The other page gets the same placement so a flip does not make the layer jump back.
      if (auto mate = pagemate_.lock()) {
        mate->setLeft(left);
        mate->setTop(top);
      }
      // Releasing the button ends the drag with a drag-out and resets the start points to -1,
      // which dragging() reads as not dragging.
      if (!input_->isPrimaryDown()) {
        invoke(kEventDragOut);
        dragStartPointer_ = {-1, -1};
        dragStartPlacement_ = {-1, -1};
      } else {
        invoke(kEventDrag);
      }
    } else if (inside && input_->isPrimaryDownEdge()) {
      beginDrag();
    }
  }
  pointerInside_ = inside;
}

void CLayer::applyColorKey() {
  if (!surface_ || surface_->getFormat() == kSurfaceFormatGrey) return;
  surface_->lock();
  const std::uint32_t key = colorKey_ & 0xffffff;
  for (int y = 0; y < surface_->getHeight(); ++y) {
    std::uint8_t* p = surface_->row(y);
    if (!p) return;
    for (int x = 0; x < surface_->getWidth(); ++x, p += 4) {
      // Bytes 0..2 form the low, middle and high bytes of an RGB value compared with the key's low
      // 24 bits; matching pixels get alpha 0, all others 255.
      const std::uint32_t rgb = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                (static_cast<std::uint32_t>(p[2]) << 16);
      p[3] = rgb == key ? 0 : 255;
    }
  }
}

void CLayer::onDraw(const CMatrix2D& world, float opacity, unsigned dirty) {
  rememberWorld(world);
  // worldRebuilt tells the renderer the placement changed since the last draw; the first draw
  // always counts as changed.
  const bool rebuilt = !drawnBefore_ || !(world == lastDrawnWorld_);
  lastDrawnWorld_ = world;
  drawnBefore_ = true;
  if (!surface_ || !renderer_) return;
  if (getLayerMode() == kBlendColorKey && (rawDirty() & kDirtyColorKey)) {
    applyColorKey();
    // Applied once; left set it would keep the scene dirty forever.
    clearDirty(kDirtyColorKey);
    dirty |= kDirtyAppearance;
  }
  SLayerDraw d;
  d.object = this;
  d.image = surface_.get();
  d.mask = mask_.get();
  d.world = world.toAffine();
  d.opacity = opacity;
  d.mode = getLayerMode();
  const TRectF clip = getClip();
  if (!clip.empty()) {
    // The clip is shown only where it lies on the image.
    const float w = static_cast<float>(surface_->getWidth()), h = static_cast<float>(surface_->getHeight());
    // The clip is intersected with the image: image 100x80 and clip left -10, top 20, 50x100 give
    // left 0, top 20, right 40, bottom 80, so 40x60 is drawn; an empty intersection draws nothing.
    const float left = std::max(0.0f, clip.left), top = std::max(0.0f, clip.top);
    const float right = std::min(w, clip.left + clip.width), bottom = std::min(h, clip.top + clip.height);
    if (right <= left || bottom <= top) return;
    d.clipLeft = left;
    d.clipTop = top;
    d.clipWidth = right - left;
    d.clipHeight = bottom - top;
    // The world matrix maps the clip's own origin; move it to where the visible part starts.
    const TPointF origin = world.map(left - clip.left, top - clip.top);
    d.world.tx = origin.x;
    d.world.ty = origin.y;
  }
  d.negative = getNegative();
  d.grayscale = getGrayscale();
  d.colorMultiply = getColorMultiply();
  d.colorKey = colorKey_;
  // Without a mask the transition is sent as off (-1) whatever vague_ holds.
  d.transitionVague = mask_ ? vague_ : -1;
  d.transitionStep = step_;
  d.dirty = dirty;
  d.worldRebuilt = rebuilt;
  // The renderer keeps per-layer data in this slot; setSurface and setMask reset it so data for
  // old pixels is not reused.
  d.cache = &rendererCache_;
  renderer_->drawLayer(d);
}

}  // namespace kavelin
