// Animation layers: a display object showing one of several frames, picked by the time since the
// animation started on a time line whose end marker decides whether and how often it restarts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "display/display_object.h"

namespace kavelin {

class IClock;

class CAnimationLayer : public CDisplayObject {
 public:
  // Time in milliseconds from the start of a cycle -> the frame shown from then on; an empty
  // frame is the end marker.
  using Frames = std::map<std::uint32_t, DisplayObjectPtr>;

  // clock is the frame clock the tweens read too, so that fixed-step runs pick the same frames.
  explicit CAnimationLayer(std::shared_ptr<IClock> clock);

  // copyState: the copy shares the frames and goes on in step; otherwise it has no frames.
  DisplayObjectPtr clone(bool copyState) const override;
  // The size is the first frame's, whatever frame is shown.
  float getRight() const override;
  float getBottom() const override;
  float getWidth() const override;
  float getHeight() const override;
  // Advances first (unless a change is already pending), so that power saving sees new frames.
  unsigned getDirty() const override;
  void endFrame() override;

  // Starts over with frame alone at time 0: not started, endless.
  virtual void setFirstFrame(DisplayObjectPtr frame);
  // frame (or the end marker, when empty) at time; time 0 is ignored.
  virtual void setFrame(DisplayObjectPtr frame, std::uint32_t time);
  // The entry after the shown frame is a frame rather than the end marker.
  virtual bool hasNextFrame() const;
  // Repetitions still to come: -1 endless, 0 none, n more.
  virtual void setLoop(int count) { loopCount_ = count; }
  virtual const Frames& getFrames() const { return frames_; }
  // Moves to the frame due at the clock's time. The first call starts the animation.
  virtual void advance() const;

  std::uint32_t currentKey() const { return currentKey_; }
  int loopCount() const { return loopCount_; }
  bool started() const { return started_; }

 protected:
  void onInput(const CMatrix2D& world, float opacity, unsigned dirty) override;
  void onDraw(const CMatrix2D& world, float opacity, unsigned dirty) override;

 private:
  void visitFrame(const CMatrix2D& world, float opacity, bool drawing);
  // advance runs inside const queries; every animation lives on the heap, never as a const object.
  void markFrameChanged() const { const_cast<CAnimationLayer*>(this)->addDirty(kDirtyAppearance); }

  std::shared_ptr<IClock> clock_;
  Frames frames_;
  std::uint32_t marker_ = 0;  // the time of the first end marker; 0 = none (time 0 is a frame)
  // What advance moves. "Started" is a flag: startTime plus a marker's time may wrap to 0.
  mutable bool started_ = false;
  mutable std::uint32_t startTime_ = 0;
  mutable std::uint32_t currentKey_ = 0;
  mutable int loopCount_ = -1;
  DisplayObjectPtr visited_;  // the frame this frame's passes reached: its end of frame is ours
};

using AnimationLayerPtr = std::shared_ptr<CAnimationLayer>;

}  // namespace kavelin
