// The per-frame video source of a layer: the motion-JPEG reader here, the Theora decoder in media.
#pragma once

#include <functional>

#include "files/file.h"
#include "graphics/surface.h"

namespace kavelin {

class IVideoLayer {
 public:
  virtual ~IVideoLayer() = default;
  // Starts playing file into surface. true = failure.
  virtual bool open(SurfacePtr surface, CFilePtr file, bool loop) = 0;
  // Shows the frame due now; called once per engine frame.
  virtual void update() = 0;
  virtual bool isPlaying() const = 0;
  // How far (ms) a late video may fall behind before it skips ahead; sources that never lag ignore it.
  virtual void setDelayMargin(int milliseconds) = 0;
  // Runs once when a non-looping video reaches its last frame.
  virtual void setFinishHandler(std::function<void()> handler) = 0;
};

}  // namespace kavelin
