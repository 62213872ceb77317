// Facts about this build of the engine.
#pragma once

namespace kavelin {

// The build's date and time, e.g. "Tue Jun 3 21:49:08 2025" (one space before a one-digit day).
const char* BuildDate();

}  // namespace kavelin
