// The event tags: setonX installs a copy of itself as the handler of an event (a layer's pointer
// event, a key, a window button, an engine mode change) and delonX removes it.
#include <array>

#include "engine/engine_sound.h"
#include "engine/tags_layer.h"

namespace kavelin {
namespace {
using namespace layer_tags;

// What a stored handler runs: a label without a file is a label of the script that installed it.
CScriptBlock HandlerCopy(CKavelin& engine, const CScriptBlock& tag) {
  CScriptBlock copy = tag;
  if (copy.HasAttribute("label") && !copy.HasAttribute("file")) copy.SetAttribute("file", engine.caret().script);
  return copy;
}

// ---- pointer events of a layer ----

void InstallLayerEvent(CKavelin& engine, CScriptBlock& tag, int kind, bool replay) {
  CStage* stage = StageOf(engine);
  if (!stage) return;
  const std::string& id = tag.GetAttribute("id");
  const CLayerSetPtr layer = stage->findLayer(id);
  if (!layer) return;
  const CScriptBlock handler = HandlerCopy(engine, tag);
  const bool penetration = (kind == kEventClick || kind == kEventRollover) && Flag(tag, "penetration");
  layer->setHandler(kind, stage->events()->makeHandler(kind, handler, penetration));
  if (!replay) engine.layer_scene().SetEventTag(id, handler);
}

void RemoveLayerEvent(CKavelin& engine, CScriptBlock& tag, int kind, const std::string& seton_name) {
  CStage* stage = StageOf(engine);
  if (!stage) return;
  const std::string& id = tag.GetAttribute("id");
  if (const CLayerSetPtr layer = stage->findLayer(id)) layer->setHandler(kind, {});
  engine.layer_scene().RemoveEventTag(id, seton_name);
}

// ---- the end of a sound or a layer's video ----

// The manager and handle a sound-finish tag names: the sound effect of "id" (none when the id has no
// sound), or the music without "id".
std::optional<std::pair<CSoundManager*, int>> FinishingSound(CKavelin& engine, const CScriptBlock& tag) {
  CEngineSound* sound = engine.services().sound->GetSound();
  if (!sound) return std::nullopt;
  if (!tag.HasAttribute("id")) return std::pair{&sound->bgm(), sound->bgm_handle};
  const auto& handles = sound->records().se_handles;
  const auto found = handles.find(tag.GetAttribute("id"));
  if (found == handles.end()) return std::nullopt;
  return std::pair{&sound->se(), found->second};
}

// The handler runs as a layer event does (at once while the script runs or waits, else when the
// wait state ends), from the frame step's deferred calls: a video ends while the stage draws, and a
// sound inside the managers' update, neither a place to run script from.
std::function<void()> FinishHandler(CKavelin& engine, const CScriptBlock& tag) {
  return [&engine, handler = HandlerCopy(engine, tag)] {
    engine.Defer([&engine, handler] { engine.PostLayerEvent(handler); });
  };
}

std::shared_ptr<IVideoLayer> LayerVideo(CKavelin& engine, const std::string& id) {
  CStage* stage = StageOf(engine);
  const CKavelinLayerPtr layer = stage ? AsKavelinLayer(stage->findLayer(id)) : nullptr;
  return layer ? layer->video() : nullptr;
}

// ---- engine events ----

struct SEngineEventTag {
  const char* suffix;
  EEngineEvent event;
};

constexpr std::array kEngineEventTags = {
    SEngineEventTag{"automodein", EEngineEvent::kAutoModeIn},
    SEngineEventTag{"automodeout", EEngineEvent::kAutoModeOut},
    SEngineEventTag{"commandskipin", EEngineEvent::kCommandSkipIn},
    SEngineEventTag{"commandskipout", EEngineEvent::kCommandSkipOut},
    SEngineEventTag{"controlskipin", EEngineEvent::kControlSkipIn},
    SEngineEventTag{"controlskipout", EEngineEvent::kControlSkipOut},
    SEngineEventTag{"hidein", EEngineEvent::kHideIn},
    SEngineEventTag{"hideout", EEngineEvent::kHideOut},
    SEngineEventTag{"backlogin", EEngineEvent::kBacklogIn},
    SEngineEventTag{"backlogout", EEngineEvent::kBacklogOut},
    SEngineEventTag{"dirchg", EEngineEvent::kDirectionChange},
};

// The window-button slot of "button": absent = the handler for every button; 0 close, 1 maximize,
// 2 minimize; anything else has none.
std::optional<EEngineEvent> WindowButtonEvent(const CScriptBlock& tag) {
  if (!tag.HasAttribute("button")) return EEngineEvent::kWindowButtonAny;
  const std::int32_t button = IntAttribute(tag, "button");
  if (button < 0 || button > 2) return std::nullopt;
  return static_cast<EEngineEvent>(static_cast<std::size_t>(EEngineEvent::kWindowButtonClose) +
                                   static_cast<std::size_t>(button));
}

}  // namespace

void RegisterEventTags(CTagTable& table) {
  static constexpr const char* kPointerKinds[kEventKindCount] = {"click",  "rollover", "rollout",
                                                                 "dragin", "drag",     "dragout"};
  for (int kind = 0; kind < kEventKindCount; ++kind) {
    const std::string seton = std::string("seton") + kPointerKinds[kind];
    table.Register(seton, [kind](CKavelin& engine, CScriptBlock& tag, bool replay) {
      InstallLayerEvent(engine, tag, kind, replay);
    });
    table.Register(
        std::string("delon") + kPointerKinds[kind],
        [kind, seton](CKavelin& engine, CScriptBlock& tag, bool) { RemoveLayerEvent(engine, tag, kind, seton); });
  }

  table.Register("setonpush", [](CKavelin& engine, CScriptBlock& tag, bool) {
    engine.key_handlers()[IntAttribute(tag, "key")] = HandlerCopy(engine, tag);
  });
  table.Register("delonpush", [](CKavelin& engine, CScriptBlock& tag, bool) {
    engine.key_handlers().erase(IntAttribute(tag, "key"));
  });

  table.Register("setonwindowbutton", [](CKavelin& engine, CScriptBlock& tag, bool) {
    if (const auto event = WindowButtonEvent(tag)) engine.event_handler(*event) = HandlerCopy(engine, tag);
  });
  table.Register("delonwindowbutton", [](CKavelin& engine, CScriptBlock& tag, bool) {
    if (const auto event = WindowButtonEvent(tag)) engine.event_handler(*event) = CScriptBlock();
  });

  table.Register("setonsoundfinish", [](CKavelin& engine, CScriptBlock& tag, bool) {
    if (const auto sound = FinishingSound(engine, tag))
      sound->first->setFinishCallback(sound->second, FinishHandler(engine, tag));
  });
  table.Register("delonsoundfinish", [](CKavelin& engine, CScriptBlock& tag, bool) {
    if (const auto sound = FinishingSound(engine, tag)) sound->first->clearFinishCallback(sound->second);
  });
  table.Register("setonvideofinish", [](CKavelin& engine, CScriptBlock& tag, bool replay) {
    const std::string& id = tag.GetAttribute("id");
    const std::shared_ptr<IVideoLayer> video = LayerVideo(engine, id);
    if (!video) return;
    video->setFinishHandler(FinishHandler(engine, tag));
    if (!replay) engine.layer_scene().SetEventTag(id, HandlerCopy(engine, tag));
  });
  table.Register("delonvideofinish", [](CKavelin& engine, CScriptBlock& tag, bool) {
    const std::string& id = tag.GetAttribute("id");
    if (const std::shared_ptr<IVideoLayer> video = LayerVideo(engine, id)) video->setFinishHandler(nullptr);
    engine.layer_scene().RemoveEventTag(id, "setonvideofinish");
  });

  for (const SEngineEventTag& entry : kEngineEventTags) {
    const EEngineEvent event = entry.event;
    table.Register(std::string("seton") + entry.suffix, [event](CKavelin& engine, CScriptBlock& tag, bool) {
      engine.event_handler(event) = HandlerCopy(engine, tag);
    });
    table.Register(std::string("delon") + entry.suffix,
                   [event](CKavelin& engine, CScriptBlock&, bool) { engine.event_handler(event) = CScriptBlock(); });
  }
}

}  // namespace kavelin
