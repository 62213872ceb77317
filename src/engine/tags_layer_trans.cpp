// The trans tag: makes the edited page visible at once (type 0), through a cross-fade (1) or
// through a rule image (2), and makes the interpreter wait for it.
#include "engine/tags_layer.h"

namespace kavelin::layer_tags {

namespace {
constexpr std::uint32_t NonZero(std::uint32_t t) { return t == 0 ? 1 : t; }

// The interpreter resumes on a later frame: run state 4 with the wake time now.
void WaitOneFrame(CKavelin& engine) {
  if (engine.GetState() == kStateHalted) return;
  engine.SetState(kStateTimedWait);
  CCaret& caret = engine.caret();
  caret.waits[CCaret::kWaitTime] = true;
  caret.wake_time = NonZero(engine.frame_time());
}
}  // namespace

void TransTag(CKavelin& engine, CScriptBlock&, bool) {
  CStage* stage = StageOf(engine);
  if (!stage || engine.IsDebugSkipping()) return;
  // A transition still running is finished first.
  if (stage->transitionKind() != kTransitionNone) engine.services().stage->FinishTransition();
  stage->flip();
  WaitOneFrame(engine);
}

}  // namespace kavelin::layer_tags
