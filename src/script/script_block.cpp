// One parsed tag of a script.
#include "script/script_block.h"

namespace kavelin {

const std::string& CScriptBlock::GetAttribute(const std::string& key) const {
  static const std::string kEmpty;
  const auto it = attributes_.find(key);
  return it == attributes_.end() ? kEmpty : it->second;
}

}  // namespace kavelin
