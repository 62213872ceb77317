// Opening a layer's video source by the name a script gives: the file is looked up as named, then
// with ".mja", then with ".ogv", and read as an MJA animation, else as Ogg Theora.
#pragma once

#include <memory>
#include <string>

#include "files/file.h"
#include "graphics/video_layer.h"
#include "platform/clock.h"

namespace kavelin {

enum class ELayerVideoOpen {
  kOpened,
  kNotFound,     // no file under any of the three names
  kUnsupported,  // a file, but neither reader takes it
};

// files: the engine's file factory (archives, then loose files). surface receives the pictures
// (re-created to the video's size). clock: the engine's frame clock (the stage's frameClock()), so
// fixed-step runs show the same frames every time; it must outlive the video. On kOpened, video
// holds the playing source (call setDelayMargin on it when the tag gives one).
ELayerVideoOpen OpenLayerVideo(const IFileFactory& files, const std::string& name, const SurfacePtr& surface, bool loop,
                               IClock& clock, std::shared_ptr<IVideoLayer>& video);

}  // namespace kavelin
