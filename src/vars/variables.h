// A map of named script values (CVariables): lookups that never fail, writes that create, and
// the erase rule that removes one variable or a whole dotted family (arrays, records).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "vars/variant.h"

namespace kavelin {

// Lets the maps be searched with a string_view without building a std::string first.
struct CVariableNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

class CVariables {
 public:
  // Node-based on purpose: the evaluator keeps pointers to variables' own values while it creates
  // new names, and those must survive a rehash.
  using Map = std::unordered_map<std::string, CVariant, CVariableNameHash, std::equal_to<>>;

  CVariables() { map_.max_load_factor(1.0f); }
  virtual ~CVariables() = default;
  CVariables(const CVariables&) = delete;
  CVariables& operator=(const CVariables&) = delete;

  // The variable, or nullptr when there is none.
  virtual CVariant* Find(std::string_view name);
  // 0 / "" for an absent variable.
  virtual std::int32_t GetInt(std::string_view name);
  virtual std::string GetString(std::string_view name);
  virtual void SetInt(std::string_view name, std::int32_t value);
  virtual void SetString(std::string_view name, std::string_view value);
  // The empty name clears the map; an existing name is removed alone; otherwise every variable
  // named name + "." + anything is removed (a whole array or record).
  virtual void Erase(std::string_view name);

  // The map itself, for saving and for the debugging view.
  const Map& Values() const { return map_; }

 protected:
  CVariant& Slot(std::string_view name);
  // Removes the variables named prefix + "." + anything; returns how many g. names went.
  std::size_t EraseFamily(std::string_view name);

  Map map_;
};

// True when name starts with the two bytes of prefix ("s.", "g.", "t.").
inline bool HasPrefix(std::string_view name, std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; }

}  // namespace kavelin
