// The layer video factory: file lookup with the two extensions, then MJA before Theora.
#include "media/layer_video.h"

#include "graphics/mja_video.h"
#include "media/theora_video.h"

namespace kavelin {

namespace {

// Reads an open file as an MJA animation, else as Ogg Theora; null when neither reader takes it.
std::shared_ptr<IVideoLayer> OpenVideoFile(const CFilePtr& file, const SurfacePtr& surface, bool loop, IClock& clock) {
  auto mja = std::make_shared<CMja>(clock);
  if (!mja->open(surface, file, loop)) return mja;
  auto theora = std::make_shared<CTheora>(clock);
  if (!theora->open(surface, file, loop)) return theora;
  return nullptr;
}

}  // namespace

ELayerVideoOpen OpenLayerVideo(const IFileFactory& files, const std::string& name, const SurfacePtr& surface, bool loop,
                               IClock& clock, std::shared_ptr<IVideoLayer>& video) {
  video.reset();
  CFilePtr file;
  for (const char* extension : {"", ".mja", ".ogv"}) {
    CFilePtr candidate = files.NewFile();
    if (candidate && !candidate->Open(name + extension)) {
      file = std::move(candidate);
      break;
    }
  }
  if (!file) return ELayerVideoOpen::kNotFound;
  video = OpenVideoFile(file, surface, loop, clock);
  return video ? ELayerVideoOpen::kOpened : ELayerVideoOpen::kUnsupported;
}

}  // namespace kavelin
