// The recording renderer's draw log.
#include "display/recording_renderer.h"

namespace kavelin {

// The pending-clear flag is consumed by the first draw into a surface target while it equals 1,
// even with recording off, so the stage can tell afterwards whether anything reached its capture.
void CRecordingRenderer::drawLayer(const SLayerDraw& layer) {
  const bool cleared = target_ && pendingClear_ == 1;
  if (cleared) pendingClear_ = 0;
  if (!recording_) return;
  SDraw d;
  d.object = layer.object;
  d.image = layer.image;
  d.mask = layer.mask;
  d.target = target_.get();
  d.world = {layer.world.a, layer.world.b, layer.world.tx, layer.world.c, layer.world.d, layer.world.ty};
  d.opacity = layer.opacity;
  d.mode = layer.mode;
  d.clipLeft = layer.clipLeft;
  d.clipTop = layer.clipTop;
  d.clipWidth = layer.clipWidth;
  d.clipHeight = layer.clipHeight;
  d.negative = layer.negative;
  d.grayscale = layer.grayscale;
  d.colorMultiply = layer.colorMultiply;
  d.vague = layer.transitionVague;
  d.step = layer.transitionStep;
  d.dirty = layer.dirty;
  d.worldRebuilt = layer.worldRebuilt;
  d.clearedTarget = cleared;
  draws_.push_back(d);
  // Appended directly rather than through log, which would test recording_ a second time.
  calls_.emplace_back("draw");
}

}  // namespace kavelin
