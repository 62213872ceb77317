// Conversions of layer property values from tag attributes (the C library's atof rules).
#pragma once

#include <string_view>
#include <vector>

namespace kavelin {

// Leading decimal number as atof reads it; 0 when there is none or it is not finite.
float ParsePropertyFloat(std::string_view text);
// Comma-separated numbers, each read as ParsePropertyFloat.
std::vector<float> ParsePropertyList(std::string_view text);

}  // namespace kavelin
