// The animation's time line. advance walks forward from the shown frame only, and skips whole
// cycles arithmetically, so a frame costs a lookup and a step per frame that became due, even
// after an hour hidden.
#include "display/animation_layer.h"

#include <algorithm>

#include "platform/clock.h"

namespace kavelin {

CAnimationLayer::CAnimationLayer(std::shared_ptr<IClock> clock) : clock_(std::move(clock)) {}

DisplayObjectPtr CAnimationLayer::clone(bool copyState) const {
  auto copy = std::make_shared<CAnimationLayer>(clock_);
  if (!copyState) return copy;
  copy->copyStateFrom(*this);
  copy->frames_ = frames_;
  copy->marker_ = marker_;
  copy->started_ = started_;
  copy->startTime_ = startTime_;
  copy->currentKey_ = currentKey_;
  copy->loopCount_ = loopCount_;
  return copy;
}

namespace {
const IDisplayObject* FirstFrame(const CAnimationLayer::Frames& frames) {
  const auto it = frames.find(0);
  return it == frames.end() ? nullptr : it->second.get();
}
}  // namespace

float CAnimationLayer::getRight() const {
  const IDisplayObject* first = FirstFrame(frames_);
  return first ? first->getRight() : getLeft();
}

float CAnimationLayer::getBottom() const {
  const IDisplayObject* first = FirstFrame(frames_);
  return first ? first->getBottom() : getTop();
}

float CAnimationLayer::getWidth() const {
  const IDisplayObject* first = FirstFrame(frames_);
  return first ? first->getWidth() : 0;
}

float CAnimationLayer::getHeight() const {
  const IDisplayObject* first = FirstFrame(frames_);
  return first ? first->getHeight() : 0;
}

unsigned CAnimationLayer::getDirty() const {
  if (!(rawDirty() & kDirtyAppearance)) advance();
  return CDisplayObject::getDirty();
}

void CAnimationLayer::endFrame() {
  if (visited_) visited_->endFrame();
  visited_.reset();
  CDisplayObject::endFrame();
}

void CAnimationLayer::visitFrame(const CMatrix2D& world, float opacity, bool drawing) {
  advance();
  const auto it = frames_.find(currentKey_);
  // An empty entry is never shown, should currentKey ever name one.
  if (it == frames_.end() || !it->second) return;
  // A frame left in the middle of the frame gets its end of frame now.
  if (visited_ && visited_ != it->second) visited_->endFrame();
  visited_ = it->second;
  if (drawing)
    visited_->draw(world, opacity);
  else
    visited_->processInput(world, opacity);
}

void CAnimationLayer::setFirstFrame(DisplayObjectPtr frame) {
  frames_.clear();
  marker_ = 0;
  if (frame) frames_.emplace(0, std::move(frame));
  addDirty(kDirtyAppearance);
  started_ = false;
  startTime_ = 0;
  currentKey_ = 0;
  loopCount_ = -1;
}

void CAnimationLayer::setFrame(DisplayObjectPtr frame, std::uint32_t time) {
  if (time == 0) return;
  frames_[time] = frame;
  if (!frame && (marker_ == 0 || time < marker_)) marker_ = time;
  if (frame && time == marker_) {
    const auto next = std::find_if(frames_.upper_bound(time), frames_.end(), [](const auto& e) { return !e.second; });
    marker_ = next == frames_.end() ? 0 : next->first;
  }
  if (time != currentKey_) return;
  // The shown frame was replaced: the picture changed. Turned into the end marker: the frame
  // before it is shown again (key 0 always holds one).
  if (!frame) {
    auto it = frames_.find(time);
    std::uint32_t previous = 0;
    while (it != frames_.begin()) {
      --it;
      if (it->second) {
        previous = it->first;
        break;
      }
    }
    currentKey_ = previous;
  }
  addDirty(kDirtyAppearance);
}

bool CAnimationLayer::hasNextFrame() const {
  auto it = frames_.upper_bound(currentKey_);
  return it != frames_.end() && it->second;
}

void CAnimationLayer::advance() const {
  const std::uint32_t now = clock_->Now();
  if (!started_) {
    started_ = true;
    startTime_ = now;
  }
  auto it = frames_.find(currentKey_);
  if (it == frames_.end()) return;

  // After a long pause, whole cycles are skipped at once: the same result as walking them, each
  // counted against the loops still to come.
  if (marker_ != 0 && currentKey_ < marker_ && loopCount_ != 0) {
    const std::uint32_t cycle = marker_;
    const std::uint32_t cycles = (now - startTime_) / cycle;
    std::uint32_t skip = cycles;
    if (loopCount_ > 0) skip = std::min(cycles, static_cast<std::uint32_t>(loopCount_));
    if (skip > 0) {
      startTime_ += skip * cycle;
      if (loopCount_ > 0) loopCount_ -= static_cast<int>(skip);
      currentKey_ = 0;
      markFrameChanged();
      it = frames_.begin();
    }
  }

  for (;;) {
    const std::uint32_t elapsed = now - startTime_;
    bool restarted = false;
    for (++it; it != frames_.end() && it->first <= elapsed; ++it) {
      if (it->second) {
        currentKey_ = it->first;
        markFrameChanged();
        continue;
      }
      if (loopCount_ == 0) return;  // the last frame before the marker stays for good
      if (loopCount_ > 0) --loopCount_;
      startTime_ += it->first;  // not the clock: the time line keeps its phase
      currentKey_ = 0;
      markFrameChanged();
      restarted = true;
      break;
    }
    if (!restarted) return;
    it = frames_.find(0);
    if (it == frames_.end()) return;
  }
}

void CAnimationLayer::onInput(const CMatrix2D& world, float opacity, unsigned /*dirty*/) {
  visitFrame(world, opacity, false);
}

void CAnimationLayer::onDraw(const CMatrix2D& world, float opacity, unsigned /*dirty*/) {
  visitFrame(world, opacity, true);
}

}  // namespace kavelin
