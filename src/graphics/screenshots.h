// -shots: PNG screenshots of presented frames, "FRAME:PATH" pairs separated by commas, each taken
// after its frame is drawn.
#pragma once

#include <string>
#include <vector>

#include "graphics/graphics_renderer.h"

namespace kavelin {

struct SScreenshotRequest {
  int frame = 0;
  std::string path;
  bool operator==(const SScreenshotRequest&) const = default;
};

// Parses SPEC. true = failure, with error naming the bad pair (a frame that is not a non-negative
// decimal number, a missing ':' or an empty path); out is then left empty.
bool ParseScreenshotSpec(const std::string& spec, std::vector<SScreenshotRequest>& out, std::string& error);

// Writes a surface as a PNG file (format 1 as RGB). true = failure.
bool WriteSurfacePng(ISurface& surface, const std::string& path);

class CScreenshotPlan {
 public:
  // true = failure (see ParseScreenshotSpec); the plan is then empty.
  bool parse(const std::string& spec, std::string& error);
  bool empty() const { return requests_.empty(); }
  // After frame was drawn: captures the back buffer once and writes every PNG due at this frame.
  // Returns the paths written; paths that could not be written go to failed.
  std::vector<std::string> takeDue(int frame, IGraphicsRenderer& renderer, std::vector<std::string>* failed = nullptr);

 private:
  std::vector<SScreenshotRequest> requests_;
};

}  // namespace kavelin
