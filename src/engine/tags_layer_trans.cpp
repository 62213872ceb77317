// The trans tag: makes the edited page visible at once (type 0), through a cross-fade (1) or
// through a rule image (2), and makes the interpreter wait for it.
#include "display/surface_lease.h"
#include "engine/engine_stage.h"
#include "engine/layer_pixels.h"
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

// The rule of a type 2 transition: a private single-channel copy at the game's size. Null with
// the error reported.
SurfacePtr LoadRule(CKavelin& engine, CStage& stage, const CScriptBlock& tag) {
  const SurfaceLeasePtr lease = CSurfaceLease::Acquire(stage.surfaceManager(), tag.GetAttribute("rule"));
  if (!lease) {
    TagError(engine, tag, "エクスターナルトランジション用のルール画像が読み込めません。");
    return nullptr;
  }
  ISurface& image = *lease->surface();
  if (image.getFormat() != kSurfaceFormatGrey) {
    TagError(engine, tag, "エクスターナルトランジション用のルール画像のフォーマットがグレースケールではありません。");
    return nullptr;
  }
  auto rule = std::make_shared<CSurface>();
  const bool same = image.getWidth() == stage.gameWidth() && image.getHeight() == stage.gameHeight();
  if (same ? CopyImage(image, *rule) : ResizeImage(image, *rule, stage.gameWidth(), stage.gameHeight())) {
    TagError(engine, tag, "エクスターナルトランジション用のルール画像が読み込めません。");
    return nullptr;
  }
  return rule;
}
}  // namespace

void TransTag(CKavelin& engine, CScriptBlock& tag, bool) {
  CStage* stage = StageOf(engine);
  if (!stage || engine.IsDebugSkipping()) return;
  // A transition still running is finished first.
  if (stage->transitionKind() != kTransitionNone) engine.services().stage->FinishTransition();
  int type = IntAttribute(tag, "type");
  auto* engine_stage = dynamic_cast<CEngineStage*>(engine.services().stage.get());
  if ((type != 1 && type != 2) || !engine_stage) {
    stage->flip();
    WaitOneFrame(engine);
    return;
  }
  SurfacePtr rule;
  if (type == 2 && !(rule = LoadRule(engine, *stage, tag))) return;
  // Run state 2 may be cut short by a click or skipping; state 4 may not.
  const std::string& input = tag.GetAttribute("input");
  const bool cuttable = input == "2" ? engine.IsSkipping() : input != "0";
  const bool halted = engine.GetState() == kStateHalted;
  const std::int32_t wait_state = cuttable ? kStateTransition : kStateTimedWait;
  auto resume = [&engine, wait_state, halted] {
    // Only the wait this transition entered ends here.
    if (!halted && engine.GetState() == wait_state && engine.caret().wake_time == 0 && !engine.caret().AnyWait())
      engine.SetState(kStateRunning);
  };
  if (!halted) engine.SetState(wait_state);
  engine_stage->BeginTransition(type == 1 ? kTransitionCrossFade : kTransitionRule,
                                static_cast<std::uint32_t>(NonNegative(tag, "time")), std::move(rule),
                                std::max(0, IntAttribute(tag, "vague")), resume);
}

}  // namespace kavelin::layer_tags
