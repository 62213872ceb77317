// Script pointer events: the per-frame delivery rules and the handlers lyevent installs.
#include "display/layer_events.h"

namespace kavelin {

void CLayerEvents::deliver(int kind, const CScriptBlock& tag, bool penetration) {
  if (!sink_ || sink_->isAvoiding()) return;
  if (!penetration) {
    // Only click and rollover are limited: the first one delivered blocks later ones until
    // beginFrame, while other kinds and penetrating events always pass.
    bool* delivered = kind == kEventClick ? &clickDelivered_ : kind == kEventRollover ? &rolloverDelivered_ : nullptr;
    if (delivered) {
      if (*delivered) return;
      *delivered = true;
    }
  }
  const int state = sink_->runState();
  if (state == 0 || state == 1 || state == 3 || state == 4) {
    sink_->dispatchEvent(tag);
  } else {
    sink_->addPendingEvent(tag);
  }
}

LayerHandler CLayerEvents::makeHandler(int kind, CScriptBlock tag, bool penetration) {
  std::weak_ptr<CLayerEvents> events = weak_from_this();
  return [events, kind, tag = std::move(tag), penetration]() {
    // Once the events object is gone the handler does nothing.
    if (auto self = events.lock()) self->deliver(kind, tag, penetration);
  };
}

}  // namespace kavelin
