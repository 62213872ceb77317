// The command line as a map from option name (or positional index) to value.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kavelin {

using CArgumentMap = std::map<std::string, std::string>;

// Options start with "/" or "-" and may take a value; other items are positional, keyed "0", "1", ...
// A value in double or single quotes runs to the same quote (or the end); a later key replaces an
// earlier one. Keys are case-sensitive.
CArgumentMap ParseCommandLine(std::string_view line);

// Joins argv into one command line that ParseCommandLine reads back: an element holding a space or
// starting with "/" is wrapped in a quote character it does not contain.
std::string JoinArguments(int argc, const char* const* argv);

}  // namespace kavelin
