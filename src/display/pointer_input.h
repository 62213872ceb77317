// What the layers' pointer events read from the input of a frame, and a plain settable state
// that the engine fills once per frame (and tests drive directly).
#pragma once

#include "display/rect.h"

namespace kavelin {

class IPointerInput {
 public:
  virtual ~IPointerInput() = default;
  // False while the window is in the background (the pointer reads as -1, -1): nothing is hit then.
  virtual bool hasPointer() const = 0;
  // Game coordinates: drags move layers by these deltas.
  virtual TPointF mousePoint() const = 0;
  // Client pixels: hit tests map this through the world matrix, which holds the stage matrix.
  virtual TPointF mouseClientPoint() const = 0;
  virtual bool isPrimaryDown() const = 0;
  // The primary button went down this frame.
  virtual bool isPrimaryDownEdge() const = 0;
  // The primary button clicked this frame.
  virtual bool isPrimaryClick() const = 0;
};

class CPointerState final : public IPointerInput {
 public:
  bool hasPointer() const override { return present; }
  TPointF mousePoint() const override { return game; }
  TPointF mouseClientPoint() const override { return client; }
  bool isPrimaryDown() const override { return down; }
  bool isPrimaryDownEdge() const override { return downEdge; }
  bool isPrimaryClick() const override { return click; }

  // Places the pointer at the same game and client point (a stage matrix of identity).
  void moveTo(float x, float y) {
    present = true;
    game = client = {x, y};
  }
  void leave() {
    present = false;
    game = client = {-1, -1};
  }

  bool present = false;
  TPointF game{-1, -1};
  TPointF client{-1, -1};
  bool down = false;
  bool downEdge = false;
  bool click = false;
};

}  // namespace kavelin
