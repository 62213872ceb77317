// Script sources.
#include "engine/script_source.h"

namespace kavelin {

bool CMemoryScriptSource::LoadScript(std::string& name) {
  if (cache_.count(name) != 0) return false;
  // Tries name, then name.iet; a cached candidate wins over parsing its text. For "intro" with
  // only "intro.iet" held, the first pass misses both maps, the second parses it and name becomes
  // "intro.iet".
  for (const std::string& candidate : {name, name + ".iet"}) {
    if (cache_.count(candidate) != 0) {
      name = candidate;
      return false;
    }
    const auto text = texts_.find(candidate);
    if (text == texts_.end()) continue;
    // Counts only real parses, so loading a cached name again leaves loads unchanged.
    ++loads;
    cache_[candidate] = std::make_shared<CScript>(CScriptLoader::ParseText(text->second, encoding_, nullptr));
    name = candidate;
    return false;
  }
  return true;
}

std::shared_ptr<const CScript> CMemoryScriptSource::Find(const std::string& name) const {
  const auto it = cache_.find(name);
  return it == cache_.end() ? nullptr : it->second;
}

}  // namespace kavelin
