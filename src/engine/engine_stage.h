// The engine's stage: the layer tree (CStage) drawn through the graphics renderer, its pointer
// fed from the engine's input each frame and its layer events run by the interpreter.
#pragma once

#include <memory>

#include "display/layer_events.h"
#include "display/pointer_input.h"
#include "display/stage.h"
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

  void Reset() override { stage_.resetTree(); }
  void Update(std::uint32_t now) override;
  // Nothing on the stage advances by the clock alone yet.
  void UpdateIdle(std::uint32_t) override {}
  void Draw() override { stage_.draw(); }
  bool IsSoftwareRenderer() const override { return software_; }
  IGraphicsRenderer* GetRenderer() const override { return stage_.renderer().get(); }
  CStage* GetStage() override { return &stage_; }
  bool IsTransitionRunning() const override { return stage_.transitionKind() != kTransitionNone; }
  void FinishTransition() override { stage_.endTransition(); }
  // Message layers and the hide list arrive with the message tags; until then nothing is hidden.
  void HideLayers() override {}
  void ShowHiddenLayers() override {}
  // Tweens arrive with the tween tags; until then no layer animates.
  bool IsLayerAnimating(const std::string&) const override { return false; }
  // An overlay above the layer tree; the image is held from the surface manager while shown.
  void ShowAvoidImage(const std::string& file) override;

  CStage& stage() { return stage_; }
  const CPointerState& pointer() const { return *pointer_; }

 private:
  class CEventSink;

  std::shared_ptr<CPointerState> pointer_;
  CStage stage_;
  std::unique_ptr<CEventSink> sink_;
  CInput* input_;
  bool software_;
};

}  // namespace kavelin
