// The layer tags that move things over time: lytween, lytweendel, tweenset and /tweenset, and the
// frame animations of anime.
#include "core/number.h"
#include "display/animation_layer.h"
#include "display/easing.h"
#include "display/property_values.h"
#include "display/surface_lease.h"
#include "display/tween.h"
#include "engine/engine_stage.h"
#include "engine/tags_layer.h"

namespace kavelin {
namespace {
using namespace layer_tags;

// Reported by anime when an "add" or "end" finds no animation layer at the id.
constexpr char kAnimationNotFound[] = "指定されたアニメーションが見つかりません。";

// What a tween tag acts on: a script layer (the root for "!"), or a message layer for "~name".
struct STweenTarget {
  CKavelinLayerPtr layer;
  DisplayObjectPtr message;
  std::string message_name;
  // True when the lookup found something: both a "~name" with no such message layer and an unknown
  // layer id give false.
  explicit operator bool() const { return layer || message; }
  // Prefers the layer. FindTarget fills only one of the two pointers, so the message is used just
  // for "~" ids.
  DisplayObjectPtr object() const { return layer ? DisplayObjectPtr(layer) : message; }
};

// Example: "~face" looks up the message layer "face" and leaves layer null. Any other id,
// including "!", goes through findLayer.
STweenTarget FindTarget(CStage& stage, const std::string& id) {
  STweenTarget target;
  if (!id.empty() && id[0] == '~') {
    target.message_name = id.substr(1);
    target.message = stage.messageLayer(target.message_name);
  } else {
    target.layer = AsKavelinLayer(stage.findLayer(id));
  }
  return target;
}

// An id that no longer resolves is skipped without an error. /tweenset attaches to ids recorded
// earlier, and those layers may be gone by the time the set closes.
void AttachTween(CStage& stage, const std::string& id, int tween) {
  if (const STweenTarget target = FindTarget(stage, id)) {
    if (target.layer) {
      target.layer->attachTween(tween);
    } else {
      stage.attachMessageTween(target.message_name, tween);
    }
  }
}

// Ends the wait of a synced tween once the tween is gone: completed, finished or killed. It holds
// the scene's waits weakly, so a tween outliving the engine's records touches nothing.
class CSyncToken {
 public:
  // Takes a weak reference to the scene's waits at construction, so the destructor can detect that
  // the records were replaced or freed.
  CSyncToken(CKavelin& engine, std::uint64_t number)
      : engine_(&engine), waits_(engine.layer_scene().tween_waits), number_(number) {}
  ~CSyncToken() {
    const auto waits = waits_.lock();
    // erase returns 0 when EnterSyncWait has already cleared this number for a newer wait. The
    // wait only ends when this token removes the last number still waited on.
    if (!waits || waits->waiting.erase(number_) == 0 || !waits->waiting.empty()) return;
    // Only the sync wait itself ends here: a later wait of another kind has a wake time or a flag.
    CKavelin& engine = *engine_;
    if (engine.GetState() == kStateTimedWait && engine.caret().wake_time == 0 && !engine.caret().AnyWait())
      engine.SetState(kStateRunning);
  }
  CSyncToken(const CSyncToken&) = delete;
  CSyncToken& operator=(const CSyncToken&) = delete;

 private:
  // Only dereferenced after the waits lock succeeds, that is, while the engine's records still
  // exist.
  CKavelin* engine_;
  std::weak_ptr<STweenWaits> waits_;
  std::uint64_t number_;
};

// The property a tween moves, with the factor from script units to stored ones.
struct SParam {
  // A pointer to member, called on the target through WeakSetter.
  void (IDisplayObject::*setter)(float);
  // Example: alpha 128 gives 128/255, about 0.502 stored; xscale 150 gives 1.5.
  float scale;
};

// An unknown name gives nullopt, and LytweenTag then returns without an error or a tween.
std::optional<SParam> ParamOf(const std::string& name) {
  if (name == "left") return SParam{&IDisplayObject::setLeft, 1.0f};
  if (name == "top") return SParam{&IDisplayObject::setTop, 1.0f};
  if (name == "rotate") return SParam{&IDisplayObject::setRotate, 1.0f};
  if (name == "alpha") return SParam{&IDisplayObject::setAlpha, 1.0f / 255.0f};
  if (name == "xscale") return SParam{&IDisplayObject::setXScale, 1.0f / 100.0f};
  if (name == "yscale") return SParam{&IDisplayObject::setYScale, 1.0f / 100.0f};
  return std::nullopt;
}

// A repeat or yoyo count: any negative count runs without end (it could never count down).
int Count(const CScriptBlock& tag, const char* key) { return std::max(-1, IntAttribute(tag, key)); }

// Replaces the whole wait set; number 0 means "no sync" and is skipped. If nothing is left, or the
// engine is halted, the state stays as it is.
void EnterSyncWait(CKavelin& engine, std::vector<std::uint64_t> numbers) {
  if (engine.GetState() == kStateHalted) return;
  STweenWaits& waits = *engine.layer_scene().tween_waits;
  waits.waiting.clear();
  for (std::uint64_t number : numbers)
    if (number != 0) waits.waiting.insert(number);
  if (!waits.waiting.empty()) engine.SetState(kStateTimedWait);
}

// Builds one float tween from the attributes, then either queues it in an open tweenset or
// registers it and attaches it at once. It finally records what a load needs to rebuild the
// result.
void LytweenTag(CKavelin& engine, CScriptBlock& tag, bool replay) {
  CStage* stage = StageOf(engine);
  auto* engine_stage = dynamic_cast<CEngineStage*>(engine.services().stage.get());
  if (!stage || !engine_stage) return;
  const std::string& id = tag.GetAttribute("id");
  const STweenTarget target = FindTarget(*stage, id);
  if (!target) {
    TagError(engine, tag, kLayerNotFound);
    return;
  }
  const std::string& param = tag.GetAttribute("param");
  const std::optional<SParam> property = ParamOf(param);
  if (!property) return;
  // Script units are scaled before tweening, so from=255 on alpha becomes 1.0.
  const double from = ParsePropertyFloat(tag.GetAttribute("from")) * property->scale;
  const double to = ParsePropertyFloat(tag.GetAttribute("to")) * property->scale;
  // "time" wins over "msec" when both are present.
  const auto duration = static_cast<std::uint32_t>(NonNegative(tag, tag.HasAttribute("time") ? "time" : "msec"));
  auto tween =
      std::make_unique<TTween<float>>(from, to, duration, WeakSetter<float>(target.object(), property->setter));
  tween->ease = EaseCode(tag.GetAttribute("ease"));
  tween->delay = static_cast<std::uint32_t>(NonNegative(tag, "delay"));
  tween->loopDelay = static_cast<std::uint32_t>(NonNegative(tag, "loopdelay"));
  // Only one of loop, repeat and yoyo applies, in that order of precedence.
  if (tag.HasAttribute("loop")) {
    tween->repeat = Count(tag, "loop");
  } else if (tag.HasAttribute("repeat")) {
    tween->repeat = Count(tag, "repeat");
  } else if (tag.HasAttribute("yoyo")) {
    tween->yoyo = Count(tag, "yoyo");
  }
  const bool endless = tween->repeat == -1 || tween->yoyo == -1;
  const bool in_set = engine.layer_scene().open_queue != nullptr;
  // Outside a tweenset the target jumps to "from" at once; inside one, nothing is set here.
  if (!in_set) tween->setter(static_cast<float>(from));

  const bool sync = Flag(tag, "sync");
  const bool remove = Flag(tag, "delete");
  std::uint64_t sync_number = 0;
  // An endless tween never completes, so its token would never end the wait. It gets no sync
  // number.
  if (sync && endless) {
    engine.LogScriptError(1, tag, "lytween: sync on a tween without end does not wait");
  } else if (sync) {
    // The counter is incremented before use, so numbers start above 0 and 0 stays free to mean "no
    // sync".
    sync_number = ++engine.layer_scene().tween_waits->last;
    // The token is owned only by the completion lambda. When the tween drops that callback, the
    // token's destructor ends the wait.
    auto token = std::make_shared<CSyncToken>(engine, sync_number);
    // The token goes with the tween: its completion or its destruction ends the wait.
    tween->onComplete = [token] {};
  }
  // The earlier completion, which may hold the sync token, is moved into the new one. The layer is
  // deleted first, then the earlier completion runs, and the token lives as long as the tween.
  if (remove) {
    auto previous = std::move(tween->onComplete);
    tween->onComplete = [&engine, id, previous = std::move(previous)] {
      if (CStage* s = StageOf(engine)) DeleteLayer(engine, *s, id);
      if (previous) previous();
    };
  } else if (!sync && (tag.HasAttribute("file") || tag.HasAttribute("label") || tag.HasAttribute("handler"))) {
    CScriptBlock handler = tag;
    // A label without a file means the current script.
    if (handler.HasAttribute("label") && !handler.HasAttribute("file"))
      handler.SetAttribute("file", engine.caret().script);
    tween->onComplete = [&engine, handler = std::move(handler)] { engine.PostLayerEvent(handler); };
  }

  CLayerScene& scene = engine.layer_scene();
  // /tweenset later needs the queue, every target id and every sync number.
  if (in_set) {
    scene.open_queue->append(std::move(tween));
    scene.queue_targets.push_back(id);
    if (sync_number != 0) scene.queue_syncs.push_back(sync_number);
  } else {
    AttachTween(*stage, id, engine_stage->tweens().registerTween(std::move(tween)));
    if (sync_number != 0) EnterSyncWait(engine, {sync_number});
  }

  // A replayed tag is already in the scene record, and a deleted layer needs none.
  if (replay || remove) return;
  if (endless) {
    // A load starts it again.
    if (!in_set) scene.AppendTag(id, tag);
    return;
  }
  // Where the tween ends: with an odd number of back legs, where it began.
  const bool back = !tag.HasAttribute("loop") && !tag.HasAttribute("repeat") && IntAttribute(tag, "yoyo") > 0 &&
                    IntAttribute(tag, "yoyo") % 2 == 1;
  // Finished tweens are saved as a property tag holding the end value in script units, so a load
  // shows the end state.
  scene.MergeProperties(
      id, CScriptBlock("lyprop", {{"id", id}, {param, tag.GetAttribute(back ? "from" : "to")}}, tag.GetLine()));
}

// The completions run through finishTweens, so sync waits, deletes and handlers fire. The stored
// lytween tags are then dropped so a load does not restart them.
void LytweendelTag(CKavelin& engine, CScriptBlock& tag, bool) {
  CStage* stage = StageOf(engine);
  if (!stage) return;
  const std::string& id = tag.GetAttribute("id");
  // Held while the completions run: a "delete" completion may take the layer out of the tree.
  const STweenTarget target = FindTarget(*stage, id);
  if (!target) {
    TagError(engine, tag, kLayerNotFound);
    return;
  }
  if (target.layer) {
    target.layer->finishTweens();
  } else {
    stage->finishMessageTweens(target.message_name);
  }
  engine.layer_scene().RemoveTags(id, [](const CScriptBlock& stored) { return stored.GetName() == "lytween"; });
}

// A second tweenset while one is open keeps the existing queue.
void TweensetTag(CKavelin& engine, CScriptBlock&, bool) {
  CLayerScene& scene = engine.layer_scene();
  if (!scene.open_queue) scene.open_queue = std::make_unique<CTweenQueue>();
}

void TweensetEndTag(CKavelin& engine, CScriptBlock&, bool) {
  CLayerScene& scene = engine.layer_scene();
  if (!scene.open_queue) return;
  // The queue, targets and syncs are taken out of the scene before the stage check, so the scene
  // is left with no open set even when that check returns.
  std::unique_ptr<CTweenQueue> queue = std::move(scene.open_queue);
  const std::vector<std::string> targets = std::move(scene.queue_targets);
  std::vector<std::uint64_t> syncs = std::move(scene.queue_syncs);
  // A moved-from vector is valid but not guaranteed empty, so both are cleared explicitly.
  scene.queue_targets.clear();
  scene.queue_syncs.clear();
  CStage* stage = StageOf(engine);
  auto* engine_stage = dynamic_cast<CEngineStage*>(engine.services().stage.get());
  if (!stage || !engine_stage) return;
  // The whole set is registered once, and that one tween number is attached to each recorded id.
  const int tween = engine_stage->tweens().registerTween(std::move(queue));
  for (const std::string& id : targets) AttachTween(*stage, id, tween);
  // Waits on the sync numbers of every queued tween; with none, the state is unchanged.
  EnterSyncWait(engine, std::move(syncs));
}

// ---- anime ----

// One frame of an animation: the image with its anchor at its centre and the tag's properties.
// Null with the error reported.
CLayerPtr MakeFrame(CKavelin& engine, CStage& stage, const CScriptBlock& tag) {
  // Under debug skip an empty frame is returned, not null, so the caller carries on.
  CLayerPtr frame = stage.createLayer();
  if (engine.IsDebugSkipping()) return frame;
  SurfaceLeasePtr image = CSurfaceLease::Acquire(stage.surfaceManager(), tag.GetAttribute("file"));
  SurfaceLeasePtr mask;
  if (image && tag.HasAttribute("mask")) {
    mask = CSurfaceLease::Acquire(stage.surfaceManager(), tag.GetAttribute("mask"));
    // A mask that is not in grey format is dropped, which the next check then reports as a missing
    // file.
    if (mask && mask->surface()->getFormat() != kSurfaceFormatGrey) mask.reset();
  }
  if (!image || (tag.HasAttribute("mask") && !mask)) {
    TagError(engine, tag, kFileNotFound);
    return nullptr;
  }
  const int width = image->surface()->getWidth(), height = image->surface()->getHeight();
  frame->setLeasedSurface(std::move(image));
  if (mask) frame->setLeasedMask(std::move(mask));
  // Example: a 640x480 image gets anchor 320, 240.
  frame->setAnchorX(static_cast<float>(width) / 2.0f);
  frame->setAnchorY(static_cast<float>(height) / 2.0f);
  ApplyDisplayProperties(*frame, tag.GetAttributes());
  return frame;
}

// The animation shown at id and, when a tag has made an edited copy, that copy too.
std::vector<std::shared_ptr<CAnimationLayer>> FindAnimations(CStage& stage, const std::string& id) {
  std::vector<std::shared_ptr<CAnimationLayer>> out;
  const CLayerSetPtr layer = stage.findLayer(id);
  // Only direct layers can hold an animation; any other kind gives an empty list.
  if (!layer || layer->kind() != CLayerSet::kDirect) return out;
  for (const DisplayObjectPtr& object : {layer->displayedObject(), layer->editedObject()}) {
    auto animation = std::dynamic_pointer_cast<CAnimationLayer>(object);
    // With at most two candidates, comparing against the front is enough to skip the case where
    // displayed and edited are the same object.
    if (animation && (out.empty() || out.front() != animation)) out.push_back(std::move(animation));
  }
  return out;
}

// "init" replaces the layer at id with a new animation and starts its record. "add" and "end"
// change every matching animation and append to that record.
void AnimeTag(CKavelin& engine, CScriptBlock& tag, bool replay) {
  CStage* stage = StageOf(engine);
  if (!stage) return;
  const std::string& id = tag.GetAttribute("id");
  const std::string& mode = tag.GetAttribute("mode");
  if (mode == "init") {
    // An empty id or the root "!" cannot hold the new layer.
    if (id.empty() || id == "!") {
      TagError(engine, tag, kLayerNotFound);
      return;
    }
    const CLayerPtr frame = MakeFrame(engine, *stage, tag);
    if (!frame) return;
    auto animation = stage->createAnimationLayer();
    animation->setFirstFrame(frame);
    if (tag.HasAttribute("loop")) animation->setLoop(IntAttribute(tag, "loop"));
    DeleteLayer(engine, *stage, id);
    // setChild returns nonzero on failure.
    if (stage->setChild(id, stage->createDirectLayer(animation))) {
      TagError(engine, tag, kLayerNotFound);
      return;
    }
    if (!replay) engine.layer_scene().StartTags(id, tag);
    return;
  }
  if (mode != "add" && mode != "end") {
    TagError(engine, tag, "modeパラメータが不正です。");
    return;
  }
  const auto animations = FindAnimations(*stage, id);
  if (animations.empty()) {
    TagError(engine, tag, kAnimationNotFound);
    return;
  }
  const auto time = static_cast<std::uint32_t>(NonNegative(tag, "time"));
  CLayerPtr frame;
  // For "end", frame stays null and setFrame receives null.
  if (mode == "add" && !(frame = MakeFrame(engine, *stage, tag))) return;
  for (const auto& animation : animations) animation->setFrame(frame, time);
  if (!replay) engine.layer_scene().AppendTag(id, tag);
}

}  // namespace

// Each tag is called with the engine, the tag and whether it runs as a replay.
void RegisterLayerTweenTags(CTagTable& table) {
  table.Register("lytween", LytweenTag);
  table.Register("lytweendel", LytweendelTag);
  table.Register("tweenset", TweensetTag);
  table.Register("/tweenset", TweensetEndTag);
  table.Register("anime", AnimeTag);
}

}  // namespace kavelin
