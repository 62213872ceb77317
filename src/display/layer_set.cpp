// Script-layer nodes: dotted-id lookups, copy-on-write pages and flips, the group walk of both
// passes, and intermediate (offscreen) rendering of groups.
#include "display/layer_set.h"

#include <cmath>
#include <cstdio>

namespace kavelin {

// A group's placement; its passes walk the owning node's children.
class CLayerSet::CPropertyHolder final : public CDisplayObject {
 public:
  // owner_ is a plain pointer to the node holding this holder and clone keeps that owner, which is
  // why CLayerSet::clone builds a fresh holder for its copy.
  explicit CPropertyHolder(CLayerSet* owner) : owner_(owner) {}
  DisplayObjectPtr clone(bool copyState) const override {
    auto copy = std::make_shared<CPropertyHolder>(owner_);
    if (copyState) copy->copyStateFrom(*this);
    return copy;
  }

 protected:
  // Drawing a group means drawing its owner's children with the holder's world matrix and opacity.
  void onDraw(const CMatrix2D& world, float opacity, unsigned dirty) override {
    owner_->drawChildren(world, opacity, dirty);
  }
  void onInput(const CMatrix2D& world, float opacity, unsigned /*dirty*/) override {
    owner_->inputChildren(world, opacity);
  }

 private:
  CLayerSet* owner_;  // owns this holder
};

namespace {

std::vector<CLayerSetPtr> Snapshot(const CLayerSet::Children& children) {
  // Handlers run during the walk may change the map; walk a copy of its members.
  std::vector<CLayerSetPtr> out;
  out.reserve(children.size());
  for (const auto& [id, child] : children) out.push_back(child);
  return out;
}

// The kind name and a float without trailing noise, for the dump.
std::string Number(float v) {
  // %g gives at most six significant digits and drops trailing zeros: 0.5 prints as 0.5 and 100.0
  // as 100.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
  return buffer;
}

}  // namespace

CLayerSet::CLayerSet(EKind kind, GraphicsRendererPtr renderer, DisplayObjectPtr object)
    : kind_(kind), renderer_(std::move(renderer)) {
  // A group always gets a holder and ignores object; other kinds get one only when object is null.
  if (kind_ == kGroup || !object) object = std::make_shared<CPropertyHolder>(this);
  properties_[0] = std::move(object);
}

CLayerSet::~CLayerSet() = default;

std::shared_ptr<CLayerSet> CLayerSet::makeEmptyGroup() const { return std::make_shared<CLayerSet>(kGroup, renderer_); }

DisplayObjectPtr CLayerSet::clone(bool copyState) const {
  // Without state the copy has no children; a group copy is an empty group, other kinds get a
  // stateless copy of the displayed object.
  if (!copyState) {
    if (kind_ == kGroup) return makeEmptyGroup();
    return std::make_shared<CLayerSet>(kind_, renderer_, displayedObject()->clone(false));
  }
  auto copy = std::make_shared<CLayerSet>(kind_, renderer_);
  if (kind_ == kGroup) {
    // The holder is built for the copy so its draw walks the copy's children, not this node's.
    auto holder = std::make_shared<CPropertyHolder>(copy.get());
    holder->copyStateFrom(dynamic_cast<const CPropertyHolder&>(*displayedObject()));
    copy->properties_[0] = holder;
  } else {
    copy->properties_[0] = displayedObject()->clone(true);
  }
  // The displayed children map is copied, so both nodes share the same child nodes.
  copy->children_[0] = displayedChildren();
  return copy;
}

// --- the tree ---

std::shared_ptr<CLayerSet> CLayerSet::findLayer(const std::string& id) const {
  // The id is split at the first dot and the rest is looked up in that child: for a.b.c the head
  // is a and b.c is searched below it. Lookups read the edited children, so pending changes are
  // seen.
  const auto dot = id.find('.');
  const std::string head = id.substr(0, dot);
  const Children& children = editedChildren();
  const auto it = children.find(head);
  if (it == children.end()) return nullptr;
  if (dot == std::string::npos) return it->second;
  // A dotted path through a non-group child finds nothing.
  if (it->second->kind() != kGroup) return nullptr;
  return it->second->findLayer(id.substr(dot + 1));
}

CLayerSet::Children& CLayerSet::editChildren() {
  // Copy-on-write: the first structural edit since a flip copies the displayed map into the other
  // slot (displayed 0 makes slot 1 the edited one); the copy shares the child nodes, only the map
  // is new.
  if (displayedChildren_ == editedChildren_) {
    editedChildren_ = 1 - displayedChildren_;
    children_[editedChildren_] = children_[displayedChildren_];
  }
  return children_[editedChildren_];
}

bool CLayerSet::setChild(const std::string& id, std::shared_ptr<CLayerSet> layer) {
  // true means the path cannot be placed, as under a non-group; false means done, including
  // removal of an absent id.
  if (kind_ != kGroup) return true;
  const auto dot = id.find('.');
  if (dot == std::string::npos) {
    if (layer) {
      editChildren()[id] = std::move(layer);
    } else if (editedChildren().count(id)) {
      editChildren().erase(id);
    }
    return false;
  }
  const std::string head = id.substr(0, dot);
  std::shared_ptr<CLayerSet> child;
  if (const auto it = editedChildren().find(head); it != editedChildren().end()) child = it->second;
  if (!child) {
    if (!layer) return false;  // removing below a missing node: nothing to do
    // Missing groups along the path are created: setChild("a.b", x) without an a makes an empty
    // group a and puts x in it as b.
    child = makeEmptyGroup();
    editChildren()[head] = child;
  }
  if (child->kind() != kGroup) return true;  // never replaced by a group
  return child->setChild(id.substr(dot + 1), std::move(layer));
}

void CLayerSet::collectIds(const std::string& prefix, std::vector<std::string>& out) const {
  // Ids come out depth-first in map order, each with its full dotted path: a, a.b, a.b.c, a.d.
  out.push_back(prefix);
  for (const auto& [id, child] : editedChildren()) child->collectIds(prefix + "." + id, out);
}

std::vector<std::string> CLayerSet::deleteLayer(const std::string& id) {
  std::vector<std::string> removed;
  auto layer = findLayer(id);
  if (!layer) return removed;
  // The list names the deleted node and all its descendants, collected before the removal.
  layer->collectIds(id, removed);
  setChild(id, nullptr);
  return removed;
}

bool CLayerSet::renameLayer(const std::string& id, const std::string& newId) {
  auto layer = findLayer(id);
  if (!layer) return true;
  // Returns true on failure, like setChild. A layer already at newId is replaced; when newId
  // cannot be placed the layer is put back under its old id.
  if (id == newId) return false;
  setChild(id, nullptr);
  if (setChild(newId, layer)) {
    setChild(id, layer);
    return true;
  }
  return false;
}

// --- pages ---

void CLayerSet::linkPagemates() {
  // Pagemates are linked only when both pages hold CLayer objects; a single shared object links to
  // nothing.
  auto shown = std::dynamic_pointer_cast<CLayer>(properties_[displayedPage_]);
  auto edited = std::dynamic_pointer_cast<CLayer>(properties_[editedPage_]);
  if (!shown || !edited) return;
  if (shown == edited) {
    shown->setPagemate({});
    return;
  }
  shown->setPagemate(edited);
  edited->setPagemate(shown);
}

DisplayObjectPtr CLayerSet::getEditable() {
  // Direct-edit nodes change the displayed page in place and skip the copy.
  if (directEdit()) return properties_[displayedPage_];
  if (displayedPage_ == editedPage_) {
    // First edit since a flip: the displayed page is copied into the other slot and marked pending
    // so an offscreen image is rendered for it; later edits reuse that copy until flip.
    editedPage_ = 1 - displayedPage_;
    if (kind_ == kGroup) {
      auto holder = std::make_shared<CPropertyHolder>(this);
      holder->copyStateFrom(dynamic_cast<const CPropertyHolder&>(*properties_[displayedPage_]));
      properties_[editedPage_] = holder;
    } else {
      properties_[editedPage_] = properties_[displayedPage_]->clone(true);
    }
    pending_ |= 1u << editedPage_;
    linkPagemates();
  }
  return properties_[editedPage_];
}

void CLayerSet::flip() {
  // Children flip first; hasEdits is read before the indices change.
  for (const auto& child : Snapshot(editedChildren())) child->flip();
  const bool changed = hasEdits();
  if (displayedPage_ != editedPage_) {
    // The old displayed page and its offscreen layer are dropped; afterwards both indices are
    // equal, so the next edit copies again.
    properties_[displayedPage_].reset();
    intermediate_[displayedPage_].reset();
    displayedPage_ = editedPage_;
    linkPagemates();
  }
  if (displayedChildren_ != editedChildren_) {
    children_[displayedChildren_].clear();
    displayedChildren_ = editedChildren_;
  }
  if (!changed) return;
  // What is shown now was never drawn as the displayed page; its offscreen image is re-rendered.
  if (intermediateOn_) pending_ |= 1u << displayedPage_;
  // Flagging the new displayed page makes the next frame redraw it.
  properties_[displayedPage_]->addDirty(kDirtyAppearance);
}

template <typename F>
void CLayerSet::both(F f) {
  f(*properties_[displayedPage_]);
  if (editedPage_ != displayedPage_) f(*properties_[editedPage_]);
}

template <typename F>
void CLayerSet::bothLayers(F f) {
  // Objects that are not layers, such as group holders, are skipped.
  both([&](IDisplayObject& object) {
    if (auto* layer = dynamic_cast<ILayer*>(&object)) f(*layer);
  });
}

void CLayerSet::setLeft(float v) {
  both([v](IDisplayObject& o) { o.setLeft(v); });
}
void CLayerSet::setTop(float v) {
  both([v](IDisplayObject& o) { o.setTop(v); });
}
void CLayerSet::setAlpha(float v) {
  both([v](IDisplayObject& o) { o.setAlpha(v); });
}
void CLayerSet::setAnchorX(float v) {
  both([v](IDisplayObject& o) { o.setAnchorX(v); });
}
void CLayerSet::setAnchorY(float v) {
  both([v](IDisplayObject& o) { o.setAnchorY(v); });
}
void CLayerSet::setXScale(float v) {
  both([v](IDisplayObject& o) { o.setXScale(v); });
}
void CLayerSet::setYScale(float v) {
  both([v](IDisplayObject& o) { o.setYScale(v); });
}
void CLayerSet::setRotate(float v) {
  both([v](IDisplayObject& o) { o.setRotate(v); });
}
void CLayerSet::setReverseX(bool v) {
  both([v](IDisplayObject& o) { o.setReverseX(v); });
}
void CLayerSet::setReverseY(bool v) {
  both([v](IDisplayObject& o) { o.setReverseY(v); });
}
void CLayerSet::setClip(const TRectF& v) {
  both([&v](IDisplayObject& o) { o.setClip(v); });
}
void CLayerSet::setLayerMode(int v) {
  both([v](IDisplayObject& o) { o.setLayerMode(v); });
}
void CLayerSet::setNegative(bool v) {
  both([v](IDisplayObject& o) { o.setNegative(v); });
}
void CLayerSet::setGrayscale(bool v) {
  both([v](IDisplayObject& o) { o.setGrayscale(v); });
}
void CLayerSet::setColorMultiply(std::uint32_t v) {
  both([v](IDisplayObject& o) { o.setColorMultiply(v); });
}
void CLayerSet::setVisible(bool v) {
  both([v](IDisplayObject& o) { o.setVisible(v); });
}
// Only the displayed page is flagged.
void CLayerSet::addDirty(unsigned bits) { properties_[displayedPage_]->addDirty(bits); }

SurfacePtr CLayerSet::getSurface() const {
  // Layer getters read the displayed page and fall back to defaults when it is not a layer, as for
  // a group.
  auto layer = displayedLayer();
  return layer ? layer->getSurface() : nullptr;
}
SurfacePtr CLayerSet::getMask() const {
  auto layer = displayedLayer();
  return layer ? layer->getMask() : nullptr;
}
std::uint32_t CLayerSet::getColorKey() const {
  auto layer = displayedLayer();
  return layer ? layer->getColorKey() : 0;
}
void CLayerSet::getTransition(int& vague, int& step) const {
  vague = -1;
  step = 0;
  if (auto layer = displayedLayer()) layer->getTransition(vague, step);
}
int CLayerSet::getClickableThreshold() const {
  auto layer = displayedLayer();
  return layer ? layer->getClickableThreshold() : 0;
}
bool CLayerSet::getDraggable() const {
  auto layer = displayedLayer();
  return layer && layer->getDraggable();
}
TRectF CLayerSet::getDragArea() const {
  auto layer = displayedLayer();
  return layer ? layer->getDragArea() : TRectF{};
}
LayerHandler CLayerSet::getHandler(int kind) const {
  auto layer = displayedLayer();
  return layer ? layer->getHandler(kind) : LayerHandler{};
}
bool CLayerSet::getHandlerEnabled(int kind) const {
  auto layer = displayedLayer();
  return layer && layer->getHandlerEnabled(kind);
}
void CLayerSet::setSurface(SurfacePtr s) {
  bothLayers([&s](ILayer& l) { l.setSurface(s); });
}
void CLayerSet::setMask(SurfacePtr m) {
  bothLayers([&m](ILayer& l) { l.setMask(m); });
}
void CLayerSet::setColorKey(std::uint32_t rgb) {
  bothLayers([rgb](ILayer& l) { l.setColorKey(rgb); });
}
void CLayerSet::setTransition(int vague, int step) {
  bothLayers([=](ILayer& l) { l.setTransition(vague, step); });
}
void CLayerSet::setClickableThreshold(int t) {
  bothLayers([t](ILayer& l) { l.setClickableThreshold(t); });
}
void CLayerSet::setDraggable(bool v) {
  bothLayers([v](ILayer& l) { l.setDraggable(v); });
}
void CLayerSet::setDragArea(const TRectF& a) {
  bothLayers([&a](ILayer& l) { l.setDragArea(a); });
}
void CLayerSet::setHandler(int kind, LayerHandler h) {
  bothLayers([&](ILayer& l) { l.setHandler(kind, h); });
}
void CLayerSet::setHandlerEnabled(int kind, bool e) {
  bothLayers([=](ILayer& l) { l.setHandlerEnabled(kind, e); });
}
void CLayerSet::beginDrag() {
  if (auto layer = displayedLayer()) layer->beginDrag();
}

// --- passes ---

void CLayerSet::processInput(const CMatrix2D& parent, float parentOpacity) {
  auto keep = properties_[displayedPage_];  // a handler may flip or drop this node
  keep->processInput(parent, parentOpacity);
}

void CLayerSet::drawPage(const CMatrix2D& parent, float parentOpacity, bool edited) {
  beforeDraw(edited);
  DisplayObjectPtr object = properties_[edited ? editedPage_ : displayedPage_];
  // The holder's draw calls back into drawChildren, which reads inEditedPass_ to pick the children
  // map; the old value is restored so the flag holds only for this call.
  const bool wasEdited = inEditedPass_;
  inEditedPass_ = edited;
  object->draw(parent, parentOpacity);
  inEditedPass_ = wasEdited;
}

void CLayerSet::inputChildren(const CMatrix2D& world, float opacity) {
  // The offscreen layer gets input only to keep its world matrix current.
  if (intermediateOn_) {
    if (auto layer = intermediate_[displayedPage_]) layer->processInput(world, opacity);
  }
  auto children = Snapshot(displayedChildren());
  // Children are drawn in map order, so the last is on top; reverse order lets the topmost layer
  // handle input first.
  for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->processInput(world, opacity);
}

void CLayerSet::drawChildren(const CMatrix2D& world, float opacity, unsigned dirty) {
  const bool edited = inEditedPass_;
  // When the group renders to an offscreen image and that succeeds, the children are not drawn
  // directly.
  if (intermediateOn_ && drawIntermediate(world, opacity, dirty, edited)) return;
  for (const auto& child : Snapshot(edited ? editedChildren() : displayedChildren()))
    child->drawPage(world, opacity, edited);
}

// true means handled, including a group with nothing to show; false falls back to drawing the
// children directly.
bool CLayerSet::drawIntermediate(const CMatrix2D& world, float opacity, unsigned dirty, bool edited) {
  if (!renderer_) return false;
  const int page = edited ? editedPage_ : displayedPage_;
  const Children& children = edited ? editedChildren() : displayedChildren();
  const IDisplayObject& holder = *properties_[page];
  const bool masked = intermediateMask_ != nullptr;

  // The offscreen image covers the group's clip, or the children's bounds with an offset so
  // children at negative positions are kept.
  double left, top, width, height;
  const TRectF clip = holder.getClip();
  if (!clip.empty()) {
    left = clip.left;
    top = clip.top;
    width = std::ceil(clip.width);
    height = std::ceil(clip.height);
  } else {
    SBounds bounds;
    for (const auto& [id, child] : children) child->extendBounds(bounds, CMatrix2D(), false, !masked);
    if (!bounds.any) return true;  // nothing to show
    if (masked) {
      // The mask image is made for the last-pixel-corner size and must match it exactly.
      left = bounds.minX;
      top = bounds.minY;
      // Example: bounds from 10 to 109 give width 100.
      width = std::ceil(static_cast<double>(bounds.maxX) - bounds.minX + 1);
      height = std::ceil(static_cast<double>(bounds.maxY) - bounds.minY + 1);
    } else {
      // Unmasked bounds are widened to whole pixels: minX 10.4 and maxX 109.6 give left 10 and
      // width 100.
      left = std::floor(bounds.minX);
      top = std::floor(bounds.minY);
      width = std::ceil(static_cast<double>(bounds.maxX)) - left;
      height = std::ceil(static_cast<double>(bounds.maxY)) - top;
    }
  }
  // Sizes below one pixel, above kMaxSurfaceSide or NaN fail this test and fall back to direct
  // drawing.
  if (!(width >= 1 && height >= 1 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide)) return false;
  const int w = static_cast<int>(width), h = static_cast<int>(height);

  CLayerPtr& layer = intermediate_[page];
  if (!layer) {
    // Created without pointer input, so the offscreen layer never hit-tests or fires events.
    layer = std::make_shared<CLayer>(renderer_, nullptr);
    pending_ |= 1u << page;
  }
  SurfacePtr surface = layer->getSurface();
  // A masked image must match the size exactly; otherwise a larger image of the same format is
  // reused and clipped below.
  const bool fits = surface && surface->getFormat() == intermediateFormat_ &&
                    (masked ? surface->getWidth() == w && surface->getHeight() == h
                            : surface->getWidth() >= w && surface->getHeight() >= h);
  if (!fits) {
    surface = renderer_->createSurface();
    if (!surface) return false;
    if (surface->create(w, h, intermediateFormat_, kSurfaceRenderTarget) &&
        surface->create(w, h, intermediateFormat_, 0))
      return false;  // no image can be made: the children are drawn directly
    layer->setSurface(surface);
    pending_ |= 1u << page;
  }
  if (masked) layer->setMask(intermediateMask_->surface());
  const TRectF shown{0, 0, static_cast<float>(w), static_cast<float>(h)};
  // A reused 256x128 image for a 200x100 group gets clip {0, 0, 200, 100}; an exact fit needs no
  // clip.
  layer->setClip(surface->getWidth() == w && surface->getHeight() == h ? TRectF{} : shown);
  const TPointF origin{static_cast<float>(left), static_cast<float>(top)};
  // A moved origin changes what the image holds, so it is re-rendered.
  if (!(intermediateOrigin_[page] == origin)) pending_ |= 1u << page;
  intermediateOrigin_[page] = origin;

  unsigned childDirty = 0;
  for (const auto& [id, child] : children) childDirty |= child->pageDirty(edited);
  // Re-rendered when the group changed in more than placement, any child changed, or the page is
  // pending; a pure move only redraws the cached image at its new place.
  if ((dirty & ~static_cast<unsigned>(kDirtyPlacement)) || childDirty || (pending_ & (1u << page))) {
    pending_ &= ~(1u << page);
    // The caller's render target and pending clear are saved and restored, so a nested offscreen
    // group returns to its parent's target.
    const SurfacePtr previousTarget = renderer_->getRenderTarget();
    const int previousClear = renderer_->getPendingClear();
    renderer_->setRenderTarget(surface);
    renderer_->setPendingClear(1);
    // Children draw in group-local space shifted by the origin and at full opacity; the group's
    // opacity is applied once to the finished image.
    const CMatrix2D inner = CMatrix2D::Translation(-origin.x, -origin.y);
    for (const auto& child : Snapshot(children)) child->drawPage(inner, 1.0f, edited);
    if (renderer_->getPendingClear() == 1) renderer_->clear();  // nothing drawn: empty image
    renderer_->setPendingClear(previousClear);
    renderer_->setRenderTarget(previousTarget);
    layer->addDirty(kDirtyAppearance);
  }
  // One image with the group's look: opacity and blend mode apply to the group as a whole.
  layer->setLeft(origin.x);
  layer->setTop(origin.y);
  layer->setLayerMode(holder.getLayerMode());
  layer->setNegative(holder.getNegative());
  layer->setGrayscale(holder.getGrayscale());
  layer->setColorMultiply(holder.getColorMultiply());
  layer->draw(world, opacity);
  return true;
}

// Mode 0 turns offscreen rendering off and drops the images; 1 selects alpha, 2 opaque, any other
// value keeps the current format. pending_ 3 sets the bits of both pages.
void CLayerSet::setIntermediateRender(int mode) {
  if (mode == 0) {
    intermediateOn_ = false;
    intermediate_ = {};
    return;
  }
  int format = intermediateFormat_;
  if (mode == 1) format = kSurfaceFormatAlpha;
  if (mode == 2) format = kSurfaceFormatOpaque;
  if (format != intermediateFormat_) intermediate_ = {};  // re-created in the new format
  intermediateFormat_ = format;
  intermediateOn_ = true;
  pending_ = 3;
}

void CLayerSet::setIntermediateMask(SurfaceLeasePtr mask) {
  // The mask is set on existing offscreen layers; setMask refuses it on a size mismatch, and the
  // next draw then makes an exact-size image since a masked image must fit exactly.
  intermediateMask_ = std::move(mask);
  for (auto& layer : intermediate_)
    if (layer) layer->setMask(intermediateMask_ ? intermediateMask_->surface() : nullptr);
  pending_ = 3;
}

unsigned CLayerSet::pageDirty(bool edited) const {
  // Page dirt is the object's own bits plus, for a shown group, its children's and its offscreen
  // layer's: a group with xscale 0 reports only its own bits.
  const int page = edited ? editedPage_ : displayedPage_;
  const IDisplayObject& object = *properties_[page];
  unsigned bits = object.getDirty();
  // The children of a hidden or flattened group are not on screen, whatever they do.
  const bool shown = object.getVisible() && object.getXScale() > 0 && object.getYScale() > 0;
  if (kind_ == kGroup && shown) {
    for (const auto& [id, child] : edited ? editedChildren() : displayedChildren()) bits |= child->pageDirty(edited);
    if (intermediate_[page]) bits |= intermediate_[page]->getDirty();
  }
  return bits;
}

void CLayerSet::extendBounds(SBounds& bounds, const CMatrix2D& matrix, bool matrixIsWorld, bool pixelEdges) const {
  const IDisplayObject& object = *displayedObject();
  if (kind_ != kGroup) {
    object.extendBounds(bounds, matrix, matrixIsWorld, pixelEdges);
    return;
  }
  // A group scaled to zero or below adds nothing.
  if (object.getXScale() <= 0 || object.getYScale() <= 0) return;
  CMatrix2D m = matrix;
  // Unless matrix is already the world matrix, the group's own local transform is applied before
  // the children are measured.
  if (!matrixIsWorld) dynamic_cast<const CPropertyHolder&>(object).applyLocalTransform(m);
  for (const auto& [id, child] : displayedChildren()) child->extendBounds(bounds, m, false, pixelEdges);
}

void CLayerSet::endFrame() {
  properties_[displayedPage_]->endFrame();
  if (editedPage_ != displayedPage_) properties_[editedPage_]->endFrame();
  // Each page object and offscreen layer ends its frame; children only in the edited map end
  // theirs too, while nodes shared by both maps end theirs once.
  for (const auto& layer : intermediate_)
    if (layer) layer->endFrame();
  for (const auto& [id, child] : displayedChildren()) child->endFrame();
  if (editedChildren_ != displayedChildren_)
    for (const auto& [id, child] : editedChildren())
      if (!displayedChildren().count(id) || displayedChildren().at(id) != child) child->endFrame();
}

void CLayerSet::dump(std::string& out, const std::string& id, int depth) const {
  static const char* const kKinds[] = {"group", "direct", "image"};
  static const char* const kModes[] = {"normal", "add", "multiply", "colorkey", "screen"};
  const IDisplayObject& o = *displayedObject();
  const int mode = o.getLayerMode();
  // Two spaces per depth, then id, kind, left,top, width x height, alpha and mode name, plus
  // hidden when invisible; a mode outside 0..4 prints as its number.
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += id + " " + kKinds[kind_] + " " + Number(o.getLeft()) + "," + Number(o.getTop()) + " " + Number(o.getWidth()) +
         "x" + Number(o.getHeight()) + " alpha=" + Number(o.getAlpha()) +
         " mode=" + (mode >= 0 && mode <= 4 ? kModes[mode] : std::to_string(mode));
  if (!o.getVisible()) out += " hidden";
  out += "\n";
  for (const auto& [childId, child] : displayedChildren()) child->dump(out, childId, depth + 1);
}

}  // namespace kavelin
