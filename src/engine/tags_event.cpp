// The event tags: setonX installs a copy of itself as the handler of an event (a layer's pointer
// event, a key, a window button, an engine mode change) and delonX removes it.
#include <array>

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
