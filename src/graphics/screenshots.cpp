// Screenshot requests: parsing the -shots list and writing the captured back buffer as PNG.
#include "graphics/screenshots.h"

#include <cstdio>
#include <memory>

#include "core/number.h"
#include "graphics/png_image.h"

namespace kavelin {

bool ParseScreenshotSpec(const std::string& spec, std::vector<SScreenshotRequest>& out, std::string& error) {
  out.clear();
  std::vector<SScreenshotRequest> parsed;
  std::size_t start = 0;
  // The loop runs once more after the last comma, so an empty spec or a trailing comma yields an
  // empty pair and fails.
  while (start <= spec.size()) {
    std::size_t end = spec.find(',', start);
    if (end == std::string::npos) end = spec.size();
    const std::string pair = spec.substr(start, end - start);
    const std::size_t colon = pair.find(':');
    const std::string number = colon == std::string::npos ? std::string() : pair.substr(0, colon);
    // Up to 9 digits: any frame a run can reach, and no overflow in the engine's atoi.
    bool digits = !number.empty() && number.size() <= 9;
    for (char ch : number) digits = digits && ch >= '0' && ch <= '9';
    // A pair such as "12:" has nothing after the colon and fails as an empty path.
    if (colon == std::string::npos || !digits || colon + 1 >= pair.size()) {
      error = "bad screenshot request \"" + pair + "\" (expected FRAME:PATH)";
      return true;
    }
    parsed.push_back({ParseLeadingInt(number), pair.substr(colon + 1)});
    start = end + 1;
  }
  // Results go to a local vector first, so out stays cleared after any failure.
  out = std::move(parsed);
  return false;
}

bool WriteSurfacePng(ISurface& surface, const std::string& path) {
  std::vector<std::uint8_t> bytes;
  CPng png;
  // Encoding happens in memory before the file is opened, so a failed encode creates no file.
  if (png.encode(surface, bytes)) return true;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return true;
  const bool short_write = std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size();
  // fclose flushes buffered data, so its failure also counts as a failed write.
  const bool close_failed = std::fclose(file) != 0;
  if (short_write || close_failed) {
    std::remove(path.c_str());  // never leave a truncated image behind
    return true;
  }
  return false;
}

bool CScreenshotPlan::parse(const std::string& spec, std::string& error) {
  return ParseScreenshotSpec(spec, requests_, error);
}

// Requests are kept after writing, so calling again with the same frame writes them again.
std::vector<std::string> CScreenshotPlan::takeDue(int frame, IGraphicsRenderer& renderer,
                                                  std::vector<std::string>* failed) {
  std::vector<std::string> written;
  std::unique_ptr<CSurface> shot;
  for (const SScreenshotRequest& request : requests_) {
    if (request.frame != frame) continue;
    // The back buffer is captured at most once per call, and only when some request is due;
    // requests for the same frame share it.
    if (!shot) {
      shot = std::make_unique<CSurface>();
      if (renderer.capture(*shot)) {
        if (failed) failed->push_back(request.path);
        // Dropping the failed capture lets the next due request try capturing again.
        shot.reset();
        continue;
      }
    }
    if (WriteSurfacePng(*shot, request.path)) {
      if (failed) failed->push_back(request.path);
    } else {
      written.push_back(request.path);
    }
  }
  return written;
}

}  // namespace kavelin
