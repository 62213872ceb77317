// The plain variable map.
#include "vars/variables.h"

namespace kavelin {

CVariant* CVariables::Find(std::string_view name) {
  const auto it = map_.find(name);
  return it == map_.end() ? nullptr : &it->second;
}

std::int32_t CVariables::GetInt(std::string_view name) {
  const CVariant* value = Find(name);
  return value ? value->ToInt() : 0;
}

std::string CVariables::GetString(std::string_view name) {
  const CVariant* value = Find(name);
  return value ? value->ToString() : std::string();
}

// The lookup takes the string_view, so an existing name costs no allocation. Only a missing name
// is copied into a new key, with a default CVariant (the integer 0) as its value.
CVariant& CVariables::Slot(std::string_view name) {
  const auto it = map_.find(name);
  if (it != map_.end()) return it->second;
  return map_.try_emplace(std::string(name)).first->second;
}

void CVariables::SetInt(std::string_view name, std::int32_t value) { Slot(name).SetInt(value); }

void CVariables::SetString(std::string_view name, std::string_view value) { Slot(name).SetString(value); }

std::size_t CVariables::EraseFamily(std::string_view name) {
  std::size_t globals = 0;
  // One pass over the whole map: erasing an array element by element would cost a scan per element.
  for (auto it = map_.begin(); it != map_.end();) {
    const std::string& key = it->first;
    // The length test keeps key[name.size()] in range. With name "a", the keys "a.1" and "a.x.y"
    // match, but "ab.1" and "a" itself do not.
    if (key.size() > name.size() && key[name.size()] == '.' && key.compare(0, name.size(), name) == 0) {
      if (HasPrefix(key, "g.")) ++globals;
      it = map_.erase(it);
    } else {
      ++it;
    }
  }
  return globals;
}

void CVariables::Erase(std::string_view name) {
  if (name.empty()) {
    map_.clear();
    return;
  }
  // An exact name takes priority: with both "a" and "a.1" present, erasing "a" removes only "a".
  // The family is erased only when no variable has exactly that name.
  const auto it = map_.find(name);
  if (it != map_.end()) {
    map_.erase(it);
    return;
  }
  EraseFamily(name);
}

}  // namespace kavelin
