// The -input file: scripted events, one a line, turned into per-frame window events.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_system.h"

namespace kavelin {

struct SScriptedInput {
  std::map<std::uint32_t, std::vector<SWindowEvent>> frames;  // frame number -> its events, in order
  std::vector<std::string> errors;                            // "line N: ..." for each skipped line
};

// Lines: `FRAME key VK down|up`, `FRAME click X Y [left|right]`, `FRAME down X Y [left|right]`,
// `FRAME up X Y [left|right]`, `FRAME move X Y`, `FRAME wheel up|down`,
// `FRAME button close|maximize|minimize` (a window button), `FRAME text TEXT` (typed UTF-8 text:
// the rest of the line). Blank lines and lines starting with '#' are ignored. A click is a press in
// its frame and a release in the next; down and up are the press and the release alone (drags).
// Malformed lines are reported and skipped.
SScriptedInput ParseScriptedInput(std::string_view text);

// Reads and parses a file. Returns true when the file cannot be read.
bool ReadScriptedInputFile(const std::string& path, SScriptedInput& out);

}  // namespace kavelin
