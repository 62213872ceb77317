// Layer property value readers.
#include "display/property_values.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace kavelin {

// Non-finite results and doubles beyond float range both give 0, so "1e40" reads as 0 rather than
// infinity; text with no leading number gives strtod's 0.
float ParsePropertyFloat(std::string_view text) {
  const std::string copy(text);  // strtod needs a terminated string
  const double value = std::strtod(copy.c_str(), nullptr);
  if (!std::isfinite(value)) return 0.0f;
  const float narrow = static_cast<float>(value);
  return std::isfinite(narrow) ? narrow : 0.0f;
}

// Always yields at least one value: empty text gives {0}, "1,,2" gives {1, 0, 2}.
std::vector<float> ParsePropertyList(std::string_view text) {
  std::vector<float> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    out.push_back(ParsePropertyFloat(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace kavelin
