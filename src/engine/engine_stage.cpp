// The stage inside the engine: the pointer of the frame and the interpreter behind layer events.
#include "engine/engine_stage.h"

#include "display/tween.h"
#include "engine/kavelin.h"
#include "input/input.h"

namespace kavelin {

class CEngineStage::CEventSink final : public ILayerEventSink {
 public:
  explicit CEventSink(CKavelin& engine) : engine_(engine) {}
  bool isAvoiding() const override { return engine_.modes().avoid_on; }
  int runState() const override { return engine_.GetState(); }
  void dispatchEvent(const CScriptBlock& tag) override { engine_.DispatchEvent(tag); }
  // Asked only outside the states that dispatch at once, so the engine holds it back.
  void addPendingEvent(const CScriptBlock& tag) override { engine_.PostLayerEvent(tag); }

 private:
  CKavelin& engine_;
};

CEngineStage::CEngineStage(GraphicsRendererPtr renderer, std::shared_ptr<CSurfaceManager> surfaces, CInput* input,
                           int width, int height, bool software)
    : tweens_(std::make_shared<CTweenRegistry>()),
      pointer_(std::make_shared<CPointerState>()),
      stage_(std::move(renderer), std::move(surfaces), pointer_, width, height),
      input_(input),
      software_(software) {
  stage_.setTweenRegistry(tweens_);
}

CEngineStage::~CEngineStage() { stage_.events()->setSink(nullptr); }

void CEngineStage::AttachEngine(CKavelin& engine) {
  sink_ = std::make_unique<CEventSink>(engine);
  stage_.events()->setSink(sink_.get());
}

void CEngineStage::ShowAvoidImage(const std::string& file) {
  // Overlays draw in id order: "~" sorts after the names games use.
  static const std::string kAvoidOverlay = "~avoid";
  SurfaceLeasePtr lease = file.empty() ? nullptr : CSurfaceLease::Acquire(stage_.surfaceManager(), file);
  if (!lease) {
    stage_.setOverlay(kAvoidOverlay, nullptr);
    return;
  }
  CLayerPtr layer = stage_.createLayer();
  layer->setLeasedSurface(std::move(lease));
  stage_.setOverlay(kAvoidOverlay, std::move(layer));
}

void CEngineStage::SetScreenOptions(bool side_cut, const std::string& side_picture) {
  stage_.setSideCut(side_cut);
  side_picture_ = side_picture.empty() ? nullptr : CSurfaceLease::Acquire(stage_.surfaceManager(), side_picture);
  stage_.setSidePicture(side_picture_ ? side_picture_->surface() : nullptr);
}

void CEngineStage::OnRestoredSize(int width, int height) {
  // A minimized window has no client area: the layout stays until it comes back.
  IGraphicsRenderer* renderer = stage_.renderer().get();
  if (width < 1 || height < 1 || !renderer) return;
  ++layouts_;
  if (!renderer->scalesWhenPresenting()) {
    // A size the renderer cannot take keeps the old back buffer, laid out as it is.
    renderer->resize(width, height);
    width = renderer->getWidth();
    height = renderer->getHeight();
  }
  // The back buffer lost its contents: a running transition captures its edited page again.
  stage_.redrawTransition();
  const SStageLayout& layout = stage_.layoutScreen(width, height);
  if (input_) {
    input_->SetMouseScale(layout.pointerScale);
    input_->SetMouseOffset(layout.pointerOffsetX, layout.pointerOffsetY);
  }
}

void CEngineStage::Reset() {
  CancelTransition();
  stage_.resetTree();
  stage_.clearOverlays();
}

void CEngineStage::UpdateIdle(std::uint32_t now) {
  stage_.setFrameTime(now);
  tweens_->updateAll(now);
}

int CEngineStage::BeginTransition(int kind, std::uint32_t duration, SurfacePtr rule, int vague,
                                  std::function<void()> onEnd) {
  if (IsTransitionRunning()) FinishTransition();
  stage_.beginTransition(kind, std::move(rule), vague);
  const unsigned run = ++transitionRun_;
  auto end = [this, run, onEnd = std::move(onEnd)] {
    if (run == transitionRun_) {
      transitionTween_ = 0;
      stage_.endTransition();
    }
    if (onEnd) onEnd();
  };
  std::unique_ptr<ITween> tween;
  if (kind == kTransitionRule) {
    auto step = std::make_unique<TTween<int>>(-static_cast<double>(vague), 255.0 + vague, duration,
                                              [this](int value) { stage_.setTransitionStep(value); });
    step->onComplete = std::move(end);
    tween = std::move(step);
  } else {
    auto fade = std::make_unique<TTween<float>>(0, 1, duration,
                                                WeakSetter<float>(stage_.transitionLayer(), &IDisplayObject::setAlpha));
    fade->onComplete = std::move(end);
    tween = std::move(fade);
  }
  transitionTween_ = tweens_->registerTween(std::move(tween));
  return transitionTween_;
}

void CEngineStage::FinishTransition() {
  if (transitionTween_ && tweens_->find(transitionTween_)) {
    tweens_->finishById(transitionTween_);
    return;
  }
  transitionTween_ = 0;
  stage_.endTransition();
}

void CEngineStage::CancelTransition() {
  ++transitionRun_;
  if (transitionTween_) tweens_->killById(transitionTween_);
  transitionTween_ = 0;
  stage_.cancelTransition();
}

void CEngineStage::Update(std::uint32_t now) {
  // Tweens first, so hit tests and the draw see this frame's positions.
  UpdateIdle(now);
  CPointerState& pointer = *pointer_;
  if (input_ && input_->IsMouseInWindow()) {
    pointer.present = true;
    input_->MousePoint(pointer.game.x, pointer.game.y);
    int x = 0, y = 0;
    input_->MouseClientPoint(x, y);
    pointer.client = {static_cast<float>(x), static_cast<float>(y)};
    // A back buffer scaled when presented is in game pixels: hit tests compare there.
    if (stage_.renderer() && stage_.renderer()->scalesWhenPresenting()) pointer.client = pointer.game;
    pointer.down = input_->IsDown(kCodeLeftButton);
    pointer.downEdge = input_->IsDownEdge(kCodeLeftButton);
    // A tap of the primary pointer clicks too.
    pointer.click = input_->IsDecide(kCodeLeftButton);
    // The input is not updated under a dialog: its last edges must not repeat every frame.
    if (pointerSuspended_) pointer.down = pointer.downEdge = pointer.click = false;
  } else {
    pointer.leave();
    pointer.down = pointer.downEdge = pointer.click = false;
  }
  stage_.update();
}

}  // namespace kavelin
