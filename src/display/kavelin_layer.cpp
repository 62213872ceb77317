// Script layers: the layer property parser, video sources and attached tweens.
#include "display/kavelin_layer.h"

#include <algorithm>

#include "core/number.h"
#include "display/property_values.h"

namespace kavelin {

// The surface manager is kept for the intermediate-render mask that applyRenderProperties acquires
// by name.
CKavelinLayer::CKavelinLayer(EKind kind, GraphicsRendererPtr renderer, std::shared_ptr<CSurfaceManager> manager,
                             DisplayObjectPtr object)
    : CLayerSet(kind, std::move(renderer), std::move(object)), manager_(std::move(manager)) {}

// Tweens still recorded for this layer are stopped through the registry, if the registry still
// exists.
CKavelinLayer::~CKavelinLayer() { stopTweens(); }

// A new group shares this layer's surface manager and tween registry.
std::shared_ptr<CLayerSet> CKavelinLayer::makeEmptyGroup() const {
  auto group = std::make_shared<CKavelinLayer>(kGroup, renderer(), manager_);
  group->setTweenRegistry(tweenRegistry_);
  return group;
}

void CKavelinLayer::stopTweens() {
  // The set is moved out and cleared before the registry calls, so ids added meanwhile land in a
  // fresh set; a moved-from set is only valid, hence clear(). With no live registry the ids are
  // dropped.
  const std::set<int> ids = std::move(tweens_);
  tweens_.clear();
  if (auto registry = tweenRegistry_.lock())
    for (int id : ids) registry->stopTween(id);
}

void CKavelinLayer::finishTweens() {
  const std::set<int> ids = std::move(tweens_);
  tweens_.clear();
  if (auto registry = tweenRegistry_.lock())
    for (int id : ids) registry->finishTween(id);
}

void CKavelinLayer::beforeDraw(bool edited) {
  // Once per drawn frame, on the shown page only.
  if (edited || !video_) return;
  // A local reference: the video's finish handler may delete this layer's video (or the layer).
  const std::shared_ptr<IVideoLayer> video = video_;
  video->update();
  // Marks the image changed so the frame with the new video picture is drawn.
  addDirty(kDirtyAppearance);
}

unsigned CKavelinLayer::pageDirty(bool edited) const {
  unsigned bits = CLayerSet::pageDirty(edited);
  // A playing video changes the picture every frame, even in a scene that is otherwise still.
  if (video_ && video_->isPlaying()) bits |= kDirtyAppearance;
  return bits;
}

namespace {

// Any value other than exactly "0" turns a switch on, so "false" does too.
bool Switch(const std::string& value) { return value != "0"; }

// Unknown names fall back to normal blending; no name here selects colour-key mode.
int LayerModeFromName(const std::string& name) {
  if (name == "add") return kBlendAdd;
  if (name == "multiply") return kBlendMultiply;
  if (name == "screen") return kBlendScreen;
  return kBlendNormal;
}

}  // namespace

void CKavelinLayer::applyProperties(const Attributes& attributes) {
  DisplayObjectPtr target = getEditable();
  ApplyDisplayProperties(*target, attributes);
}

void ApplyDisplayProperties(IDisplayObject& object, const std::map<std::string, std::string>& attributes) {
  IDisplayObject* target = &object;
  auto value = [&attributes](const char* name) -> const std::string* {
    const auto it = attributes.find(name);
    return it == attributes.end() ? nullptr : &it->second;
  };
  // Only keys present are applied; absent ones leave their property as it is.
  if (auto* v = value("left")) target->setLeft(ParsePropertyFloat(*v));
  if (auto* v = value("top")) target->setTop(ParsePropertyFloat(*v));
  // Scripts give alpha as 0..255 and scales in percent: alpha 128 becomes about 0.502, xscale 50
  // becomes 0.5, and a scale of 0 makes visit skip the object.
  if (auto* v = value("alpha")) target->setAlpha(ParsePropertyFloat(*v) / 255.0f);
  if (auto* v = value("anchorx")) target->setAnchorX(ParsePropertyFloat(*v));
  if (auto* v = value("anchory")) target->setAnchorY(ParsePropertyFloat(*v));
  if (auto* v = value("xscale")) target->setXScale(ParsePropertyFloat(*v) / 100.0f);
  if (auto* v = value("yscale")) target->setYScale(ParsePropertyFloat(*v) / 100.0f);
  if (auto* v = value("rotate")) target->setRotate(ParsePropertyFloat(*v));
  if (auto* v = value("reversex")) target->setReverseX(Switch(*v));
  if (auto* v = value("reversey")) target->setReverseY(Switch(*v));
  if (auto* v = value("clip")) {
    const std::vector<float> n = ParsePropertyList(*v);
    // A list of any other length leaves the clip unchanged.
    if (n.size() == 4) {
      // A width or height of 0 or below shows the whole image.
      target->setClip(n[2] <= 0 || n[3] <= 0 ? TRectF{} : TRectF{n[0], n[1], n[2], n[3]});
    }
  }
  if (auto* v = value("layermode")) target->setLayerMode(LayerModeFromName(*v));
  if (auto* v = value("negative")) target->setNegative(Switch(*v));
  if (auto* v = value("grayscale")) target->setGrayscale(Switch(*v));
  // Read as base-16 digits, so ff8000 gives 0xff8000.
  if (auto* v = value("colormultiply")) target->setColorMultiply(ParseLeadingUnsigned(*v, 16));
  if (auto* v = value("visible")) target->setVisible(Switch(*v));
}

// true = failure, which only a mask that cannot be acquired causes.
bool CKavelinLayer::applyRenderProperties(const Attributes& attributes) {
  auto value = [&attributes](const char* name) -> const std::string* {
    const auto it = attributes.find(name);
    return it == attributes.end() ? nullptr : &it->second;
  };
  const bool layerValues =
      attributes.count("clickablethreshold") || attributes.count("draggable") || attributes.count("dragarea");
  if (layerValues) {
    // Only objects that implement ILayer take these values; on others they are ignored.
    if (auto* layer = dynamic_cast<ILayer*>(getEditable().get())) {
      if (auto* v = value("clickablethreshold")) layer->setClickableThreshold(ParseLeadingInt(*v));
      if (auto* v = value("draggable")) layer->setDraggable(Switch(*v));
      if (auto* v = value("dragarea")) {
        const std::vector<float> n = ParsePropertyList(*v);
        if (n.size() == 4) {
          // Corners may come in either order and the size is inclusive: 10,20,0,5 gives x 0..10
          // and y 5..20, the rectangle at (0,5) of 11 by 16; four zeros clear the area.
          const float x1 = std::min(n[0], n[2]), x2 = std::max(n[0], n[2]);
          const float y1 = std::min(n[1], n[3]), y2 = std::max(n[1], n[3]);
          const bool unbounded = n[0] == 0 && n[1] == 0 && n[2] == 0 && n[3] == 0;
          layer->setDragArea(unbounded ? TRectF{} : TRectF{x1, y1, x2 - x1 + 1, y2 - y1 + 1});
        }
      }
    }
  }
  if (auto* v = value("intermediate_render")) {
    // Only exact 0, 1 and 2 select those modes; any other text selects 3.
    if (*v == "0")
      setIntermediateRender(0);
    else if (*v == "1")
      setIntermediateRender(1);
    else if (*v == "2")
      setIntermediateRender(2);
    else
      setIntermediateRender(3);
  }
  if (auto* v = value("intermediate_render_mask")) {
    if (v->empty()) {
      setIntermediateMask(nullptr);
    } else {
      // Failing to acquire the named surface returns at once and keeps the previous mask;
      // everything above is already applied.
      SurfaceLeasePtr mask = CSurfaceLease::Acquire(manager_, *v);
      if (!mask) return true;
      setIntermediateMask(std::move(mask));
    }
  }
  return false;
}

}  // namespace kavelin
