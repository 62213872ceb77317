// Delivery of script pointer events: the interpreter side the engine implements, and the
// per-frame rules (avoid mode, one click and one rollover per frame, held events) kept here.
#pragma once

#include <memory>

#include "display/layer.h"
#include "script/script_block.h"

namespace kavelin {

// What the interpreter offers layer events. The engine implements it and outlives the stage.
class ILayerEventSink {
 public:
  virtual ~ILayerEventSink() = default;
  virtual bool isAvoiding() const = 0;
  virtual int runState() const = 0;
  // Runs the copied tag's target ("file", "label", "call", "handler") now.
  virtual void dispatchEvent(const CScriptBlock& tag) = 0;
  // Holds the tag until the interpreter returns to its previous run state (newest first then).
  virtual void addPendingEvent(const CScriptBlock& tag) = 0;
};

class CLayerEvents : public std::enable_shared_from_this<CLayerEvents> {
 public:
  // Not owned; null drops every event.
  void setSink(ILayerEventSink* sink) { sink_ = sink; }
  ILayerEventSink* sink() const { return sink_; }
  // Starts a frame's input pass: the next click and rollover may be delivered again.
  void beginFrame() {
    clickDelivered_ = false;
    rolloverDelivered_ = false;
  }
  // Avoid mode drops the event; without penetration only the first click and the first rollover
  // of a frame pass (the input pass visits the topmost layer first); run states 0, 1, 3 and 4
  // dispatch at once, the others hold the event.
  void deliver(int kind, const CScriptBlock& tag, bool penetration);
  // A layer handler that delivers a copy of tag. It holds this object weakly.
  LayerHandler makeHandler(int kind, CScriptBlock tag, bool penetration);

 private:
  ILayerEventSink* sink_ = nullptr;
  bool clickDelivered_ = false;
  bool rolloverDelivered_ = false;
};

}  // namespace kavelin
