// The engine's stage: the layer tree (CStage) drawn through the graphics renderer, its pointer
// fed from the engine's input each frame, its layer events run by the interpreter, and the tweens
// and animations advanced with the frame's time.
#pragma once

#include <functional>
#include <memory>

#include "display/layer_events.h"
#include "display/pointer_input.h"
#include "display/stage.h"
#include "display/surface_lease.h"
#include "display/tween_registry.h"
#include "engine/engine_services.h"

namespace kavelin {

class CKavelin;
class CInput;

class CEngineStage final : public IEngineStage {
 public:
  // input (not owned, may be null: no pointer) is read once per Update, after the engine updated
  // it. software: the renderer draws at the game's size only.
  CEngineStage(GraphicsRendererPtr renderer, std::shared_ptr<CSurfaceManager> surfaces, CInput* input, int width,
               int height, bool software);
  ~CEngineStage() override;
  CEngineStage(const CEngineStage&) = delete;
  CEngineStage& operator=(const CEngineStage&) = delete;

  // Layer events go to this engine from now on; it must outlive the stage (the engine owns it).
  void AttachEngine(CKavelin& engine);

  void Reset() override;
  // The frame's time for tweens and animations, then the pointer and the layers' input pass.
  void Update(std::uint32_t now) override;
  // Tweens and animations only (modal loops): no input, no layer events.
  void UpdateIdle(std::uint32_t now) override;
  void Draw() override { stage_.draw(); }
  bool IsSoftwareRenderer() const override { return software_; }
  IGraphicsRenderer* GetRenderer() const override { return stage_.renderer().get(); }
  CStage* GetStage() override { return &stage_; }
  bool IsTransitionRunning() const override { return stage_.transitionKind() != kTransitionNone; }
  // Side cut, and the side picture tiled into the bars (loaded now; an empty name or an image
  // that cannot be loaded gives black bars). Used from the next layout on.
  void SetScreenOptions(bool side_cut, const std::string& side_picture);
  // The renderer's back buffer (unless it scales when presenting), the stage layout and the
  // pointer mapping for a client area of width x height pixels; nothing for an empty one.
  void OnRestoredSize(int width, int height) override;
  // Layouts made so far (the restored-size handling's count).
  int layouts() const { return layouts_; }
  // Cuts the transition short through its tween: the tween's end flips and runs its onEnd.
  void FinishTransition() override;

  // A transition moved by a linear tween over duration ms: kind 1 fades the edited page in, kind 2
  // moves the rule's step from -vague to 255 + vague. Its end (or FinishTransition) flips, returns
  // to plain drawing and then runs onEnd. A transition still running is finished first. Returns
  // the tween's id.
  int BeginTransition(int kind, std::uint32_t duration, SurfacePtr rule, int vague, std::function<void()> onEnd);
  // Stops the transition without flipping and without its onEnd.
  void CancelTransition();
  CTweenRegistry& tweens() { return *tweens_; }
  // Message layers and the hide list arrive with the message tags; until then nothing is hidden.
  void HideLayers() override {}
  void ShowHiddenLayers() override {}
  // Tweens arrive with the tween tags; until then no layer animates.
  bool IsLayerAnimating(const std::string&) const override { return false; }
  // An overlay above the layer tree; the image is held from the surface manager while shown.
  void ShowAvoidImage(const std::string& file) override;
  void SuspendPointer(bool suspended) override { pointerSuspended_ = suspended; }

  CStage& stage() { return stage_; }
  const CPointerState& pointer() const { return *pointer_; }

 private:
  class CEventSink;

  // First, so that it goes last: the layers' destructors stop their tweens in it.
  std::shared_ptr<CTweenRegistry> tweens_;
  std::shared_ptr<CPointerState> pointer_;
  CStage stage_;
  int transitionTween_ = 0;     // the id of the running transition's tween, 0 = none
  unsigned transitionRun_ = 0;  // counts transitions, so a stale tween's end cannot end a newer one
  std::unique_ptr<CEventSink> sink_;
  CInput* input_;
  bool software_;
  bool pointerSuspended_ = false;
  SurfaceLeasePtr side_picture_;
  int layouts_ = 0;
};

}  // namespace kavelin
