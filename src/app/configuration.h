// Reads system.ini once at start-up and publishes its [WINDOWS] keys as "ini." values.
#pragma once

#include <string_view>

namespace kavelin {

// Publishes every "ini." default, overrides them from system.ini (a loose file first, then the
// main archive) and sets the path encoding from the charset.
void LoadConfiguration();

// The same from the given file text (without any file access); for tests and tools.
void PublishConfiguration(std::string_view text);

}  // namespace kavelin
