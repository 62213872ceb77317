// The process-wide store of named values: the command line, the paths and every "ini." key.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <variant>

namespace kavelin {

class CDynamicVariables {
 public:
  using StringMap = std::map<std::string, std::string>;

  // The one store of the process, created on first use.
  static CDynamicVariables& Instance();
  // Drops every value (shutdown; tests).
  static void Destroy();

  void SetBool(const std::string& key, bool value);
  void SetInt(const std::string& key, std::int32_t value);
  void SetString(const std::string& key, std::string value);
  void SetStringMap(const std::string& key, StringMap value);

  // Absent keys, and keys holding another kind of value, read as false, 0, "" or an empty map.
  bool GetBool(const std::string& key) const;
  std::int32_t GetInt(const std::string& key) const;
  std::string GetString(const std::string& key) const;
  StringMap GetStringMap(const std::string& key) const;
  bool Has(const std::string& key) const;

 private:
  using Value = std::variant<bool, std::int32_t, std::string, StringMap>;
  template <typename T>
  T Get(const std::string& key) const;

  mutable std::mutex mutex_;  // the loader thread reads settings too
  std::map<std::string, Value> values_;
};

}  // namespace kavelin
