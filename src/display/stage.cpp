// The stage's frame: the input pass, power saving, the drawing pass with transitions and
// overlays, and the paging commands that reach the whole tree.
#include "display/stage.h"

#include <algorithm>

#include "display/animation_layer.h"

namespace kavelin {

// Makes the root group, a transition layer backed by a game-sized opaque surface, and the side-bar
// layers; without a renderer no surfaces are made and the bars hold a null surface.
CStage::CStage(GraphicsRendererPtr renderer, std::shared_ptr<CSurfaceManager> manager,
               std::shared_ptr<IPointerInput> input, int gameWidth, int gameHeight)
    : renderer_(std::move(renderer)),
      manager_(std::move(manager)),
      input_(std::move(input)),
      events_(std::make_shared<CLayerEvents>()),
      gameWidth_(gameWidth),
      gameHeight_(gameHeight) {
  root_ = createGroup();
  transitionLayer_ = createLayer();
  if (renderer_) {
    transitionSurface_ = renderer_->createSurface();
    // create returns true on failure, so when a render-target surface cannot be made the same size
    // is retried without that flag.
    if (transitionSurface_ &&
        transitionSurface_->create(gameWidth_, gameHeight_, kSurfaceFormatOpaque, kSurfaceRenderTarget))
      transitionSurface_->create(gameWidth_, gameHeight_, kSurfaceFormatOpaque, 0);
    transitionLayer_->setSurface(transitionSurface_);
    sideBarSurface_ = renderer_->createSurface();
  }
  for (auto& bar : sideBars_) {
    bar = createLayer();
    bar->setSurface(sideBarSurface_);
    bar->setVisible(false);
  }
}

CStage::~CStage() = default;

// Stored for nodes built later by makeNode and handed to the current root.
void CStage::setTweenRegistry(std::weak_ptr<ITweenRegistry> registry) {
  tweens_ = registry;
  root_->setTweenRegistry(std::move(registry));
}

// Any running transition is dropped along with the old tree and its edits are not flipped; the new
// root is an empty group with the stored tween registry.
void CStage::resetTree() {
  cancelTransition();
  root_ = createGroup();
  invalidate();
}

// "!" names the root itself, the same id dump gives it; every other id is resolved by the root as
// a dotted path.
CLayerSetPtr CStage::findLayer(const std::string& id) const {
  if (id == "!") return root_;
  return root_->findLayer(id);
}

CLayerPtr CStage::createLayer() const { return std::make_shared<CLayer>(renderer_, input_); }

// Every node made by the stage shares its renderer and surface manager and gets the tween registry
// stored at this moment.
CKavelinLayerPtr CStage::makeNode(CLayerSet::EKind kind, DisplayObjectPtr object) const {
  auto node = std::make_shared<CKavelinLayer>(kind, renderer_, manager_, std::move(object));
  node->setTweenRegistry(tweens_);
  return node;
}

CKavelinLayerPtr CStage::createGroup() const { return makeNode(CLayerSet::kGroup); }

// The node wraps a new render layer holding the surface; the lease overload differs only in how
// that layer keeps its image.
CKavelinLayerPtr CStage::createImageLayer(SurfacePtr surface) const {
  auto layer = createLayer();
  layer->setSurface(std::move(surface));
  return makeNode(CLayerSet::kImage, layer);
}

CKavelinLayerPtr CStage::createImageLayer(SurfaceLeasePtr lease) const {
  auto layer = createLayer();
  layer->setLeasedSurface(std::move(lease));
  return makeNode(CLayerSet::kImage, layer);
}

CKavelinLayerPtr CStage::createDirectLayer(DisplayObjectPtr object) const {
  return makeNode(CLayerSet::kDirect, std::move(object));
}

std::shared_ptr<CAnimationLayer> CStage::createAnimationLayer() const {
  return std::make_shared<CAnimationLayer>(frameClock_);
}

void CStage::setStageMatrix(const CMatrix2D& matrix) {
  stageMatrix_ = matrix;
  invalidate();
}

// Bars are drawn as layers only when the renderer draws at client size; a renderer that scales
// when presenting gets the bar pixels through SPresentLayout instead, and when no bar surface can
// be made the bars are hidden either way.
const SStageLayout& CStage::layoutScreen(int clientWidth, int clientHeight) {
  layout_ = ComputeStageLayout(clientWidth, clientHeight, gameWidth_, gameHeight_, sideCut_);
  if (layout_.barsShown) {
    // A new surface each time: the layers' renderer caches belong to the old one.
    SurfacePtr bar = renderer_ ? renderer_->createSurface() : nullptr;
    if (bar && !bar->create(layout_.barWidth, layout_.barHeight, kSurfaceFormatOpaque)) {
      FillSideBar(*bar, sidePicture_.get());
      sideBarSurface_ = std::move(bar);
    } else {
      layout_.barsShown = false;
    }
  }
  const bool scaledAtPresent = renderer_ && renderer_->scalesWhenPresenting();
  for (const auto& layer : sideBars_) {
    layer->setSurface(sideBarSurface_);
    layer->setVisible(layout_.barsShown && !scaledAtPresent);
  }
  sideBars_[1]->setLeft(static_cast<float>(layout_.bar1X));
  sideBars_[1]->setTop(static_cast<float>(layout_.bar1Y));
  if (scaledAtPresent) {
    SPresentLayout present;
    present.clientWidth = layout_.clientWidth;
    present.clientHeight = layout_.clientHeight;
    present.x = layout_.drawnLeft();
    present.y = layout_.drawnTop();
    present.width = layout_.drawnWidth();
    present.height = layout_.drawnHeight();
    if (layout_.barsShown) {
      sideBarSurface_->lock();
      present.bar = sideBarSurface_->row(0);
      present.barPitch = sideBarSurface_->getPitch();
      present.barWidth = layout_.barWidth;
      present.barHeight = layout_.barHeight;
      present.bar1X = layout_.bar1X;
      present.bar1Y = layout_.bar1Y;
    }
    renderer_->setPresentLayout(present);
  }
  // The back buffer of a renderer that scales when presenting is in game pixels.
  stageMatrix_ = scaledAtPresent ? CMatrix2D() : layout_.matrix();
  invalidate();
  return layout_;
}

// A null object removes the entry; overlays are drawn above the tree in ascending id order.
void CStage::setOverlay(const std::string& id, DisplayObjectPtr object) {
  if (object)
    overlays_[id] = std::move(object);
  else
    overlays_.erase(id);
  invalidate();
}

void CStage::clearOverlays() {
  overlays_.clear();
  invalidate();
}

void CStage::setTopObject(const std::string& id, DisplayObjectPtr object) {
  if (object)
    topObjects_[id] = std::move(object);
  else
    topObjects_.erase(id);
  invalidate();
}

DisplayObjectPtr CStage::overlay(const std::string& id) const {
  const auto it = overlays_.find(id);
  return it == overlays_.end() ? nullptr : it->second;
}

// Tweens registered under the name are stopped when its layer is replaced by another or removed;
// setting the same layer again keeps them, and an existing entry keeps its hidden flag.
void CStage::setMessageLayer(const std::string& name, DisplayObjectPtr layer) {
  const auto old = messageLayers_.find(name);
  if (old != messageLayers_.end() && old->second.layer != layer) stopMessageTweens(name);
  if (layer)
    messageLayers_[name].layer = std::move(layer);
  else
    messageLayers_.erase(name);
  invalidate();
}

DisplayObjectPtr CStage::messageLayer(const std::string& name) const {
  const auto it = messageLayers_.find(name);
  return it == messageLayers_.end() ? nullptr : it->second.layer;
}

void CStage::setMessageLayerHidden(const std::string& name, bool hidden) {
  const auto it = messageLayers_.find(name);
  if (it == messageLayers_.end() || it->second.hidden == hidden) return;
  it->second.hidden = hidden;
  invalidate();
}

void CStage::stopMessageTweens(const std::string& name) {
  const auto it = messageTweens_.find(name);
  if (it == messageTweens_.end()) return;
  // Taken out first: a tween's end may reach back here.
  const std::set<int> ids = std::move(it->second);
  messageTweens_.erase(it);
  // When the registry is gone the ids are still dropped with the entry.
  if (auto registry = tweens_.lock())
    for (int id : ids) registry->stopTween(id);
}

void CStage::finishMessageTweens(const std::string& name) {
  const auto it = messageTweens_.find(name);
  if (it == messageTweens_.end()) return;
  const std::set<int> ids = std::move(it->second);
  messageTweens_.erase(it);
  if (auto registry = tweens_.lock())
    for (int id : ids) registry->finishTween(id);
}

// Hidden message layers do not count, matching update and draw, which skip them.
bool CStage::anythingDirty() const {
  if (root_->getDirty()) return true;
  for (const auto& [id, object] : overlays_)
    if (object->getDirty()) return true;
  for (const auto& [name, entry] : messageLayers_)
    if (!entry.hidden && entry.layer->getDirty()) return true;
  for (const auto& bar : sideBars_)
    if (bar->getDirty()) return true;
  for (const auto& [id, object] : topObjects_)
    if (object->getDirty()) return true;
  return false;
}

void CStage::update() {
  // The input pass rebuilds world matrices and so consumes placement bits; remember that the
  // scene changed so power saving still draws it.
  if (anythingDirty()) dirtySeen_ = true;
  events_->beginFrame();
  root_->processInput(stageMatrix_, 1.0f);
  root_->endFrame();
  // Iterates a copy of the map, so input handlers that add or remove overlays cannot invalidate
  // the loop; the message-layer loop does the same.
  for (const auto& [id, object] : std::map(overlays_)) {
    object->processInput(stageMatrix_, 1.0f);
    object->endFrame();
  }
  for (const auto& [name, entry] : std::map(messageLayers_)) {
    if (entry.hidden) continue;
    entry.layer->processInput(stageMatrix_, 1.0f);
    entry.layer->endFrame();
  }
}

// Returns false when no frame was presented: power saving skips only when no forced frame,
// transition or window picture is pending and nothing is or was seen dirty by update; a missing
// renderer also returns false.
bool CStage::draw() {
  const bool picture = windowPicture_ && windowPicture_->isShowing();
  if (powerSaving_ && forcedFrames_ == 0 && transitionKind_ == kTransitionNone && !dirtySeen_ && !picture &&
      !anythingDirty())
    return false;
  dirtySeen_ = false;
  // forcedFrames_ counts down once for each frame that gets past the power-saving check.
  if (forcedFrames_ > 0) --forcedFrames_;
  if (!renderer_) return false;

  renderer_->beginFrame();
  renderer_->setRenderTarget(nullptr);
  // The first two frames and any frame with an empty root page start from a cleared back buffer.
  if (framesDrawn_ < 2 || root_->displayedChildren().empty()) renderer_->clear();
  ++framesDrawn_;

  // The displayed page is drawn first; the transition layer's capture of the edited page is drawn
  // over it.
  root_->draw(stageMatrix_, 1.0f);
  if (transitionKind_ != kTransitionNone && transitionSurface_) {
    // The edited page is re-rendered only on a transition's first frame or when its dirty bits are
    // set, so an unchanged target is captured once.
    if (transitionFresh_ || root_->pageDirty(true)) {
      transitionFresh_ = false;
      const SurfacePtr previous = renderer_->getRenderTarget();
      renderer_->setRenderTarget(transitionSurface_);
      // Pending clear 1 makes the first draw into the capture clear the surface before it draws.
      renderer_->setPendingClear(1);
      root_->drawPage(editedMatrix_, 1.0f, true);
      if (renderer_->getPendingClear() == 1) renderer_->clear();  // an empty edited page
      renderer_->setPendingClear(0);
      renderer_->setRenderTarget(previous);
    }
    transitionLayer_->draw(stageMatrix_, 1.0f);
    transitionLayer_->endFrame();
  }
  // The root ends its frame only after both of its pages have been drawn.
  root_->endFrame();

  for (const auto& [id, object] : std::map(overlays_)) {
    object->draw(stageMatrix_, 1.0f);
    object->endFrame();
  }
  for (const auto& [name, entry] : std::map(messageLayers_)) {
    if (entry.hidden) continue;
    entry.layer->draw(stageMatrix_, 1.0f);
    entry.layer->endFrame();
  }
  // Side bars and top objects are drawn with the identity matrix, so their placement is in
  // back-buffer pixels rather than game coordinates.
  for (const auto& bar : sideBars_) {
    bar->draw(CMatrix2D(), 1.0f);
    bar->endFrame();
  }
  if (picture) {
    windowPicture_->draw(*renderer_);
    // Once the picture goes, both back buffers are cleared and the tree drawn in full again.
    framesDrawn_ = 0;
    forcedFrames_ = std::max(forcedFrames_, 2);
  }
  for (const auto& [id, object] : std::map(topObjects_)) {
    object->draw(CMatrix2D(), 1.0f);
    object->endFrame();
  }
  renderer_->present();
  return true;
}

void CStage::flip() {
  root_->flip();
  invalidate();
}

// A rule transition starts its step at -vague with the rule as mask, e.g. vague 64 starts at step
// -64; other kinds turn the step off and, for a cross fade, start the capture fully transparent.
void CStage::beginTransition(int kind, SurfacePtr rule, int vague) {
  transitionKind_ = kind;
  transitionFresh_ = true;
  transitionVague_ = vague;
  if (kind == kTransitionRule && rule) {
    transitionLayer_->setAlpha(1.0f);
    transitionLayer_->setMask(std::move(rule));
    transitionLayer_->setTransition(vague, -vague);
  } else {
    transitionLayer_->setMask(nullptr);
    transitionLayer_->setTransition(-1, 0);
    transitionLayer_->setAlpha(kind == kTransitionCrossFade ? 0.0f : 1.0f);
  }
  invalidate();
}

// After beginTransition of any non-rule kind vague is -1, so the step is ignored.
void CStage::setTransitionStep(int step) {
  int vague = 0, old = 0;
  transitionLayer_->getTransition(vague, old);
  if (vague >= 0) transitionLayer_->setTransition(vague, step);
}

// Resets the transition layer without flipping, so the edited page stays pending; endTransition
// flips it right after.
void CStage::cancelTransition() {
  transitionKind_ = kTransitionNone;
  transitionFresh_ = false;
  transitionLayer_->setMask(nullptr);
  transitionLayer_->setTransition(-1, 0);
  transitionLayer_->setAlpha(1.0f);
  invalidate();
}

void CStage::endTransition() {
  cancelTransition();
  flip();
}

std::string CStage::dump() const {
  std::string out;
  root_->dump(out, "!", 0);
  return out;
}

}  // namespace kavelin
