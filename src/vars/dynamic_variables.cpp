/*
 * Keeps one mutex-guarded map from key to a bool, 32-bit integer, string or string map, reached
 * through Instance. Each setter replaces whatever kind of value the key held before. Each getter
 * copies the value out under the lock, so no caller holds a reference into the map. Get returns a
 * value-initialized T both for an absent key and for a key holding another kind.
 */
#include "vars/dynamic_variables.h"

namespace kavelin {

CDynamicVariables& CDynamicVariables::Instance() {
  // A function-local static, so it is built on the first call and that construction is
  // thread-safe.
  static CDynamicVariables store;
  return store;
}

void CDynamicVariables::Destroy() {
  CDynamicVariables& store = Instance();
  std::lock_guard lock(store.mutex_);
  // Only the values are dropped; the store and its mutex live on, so Instance stays usable
  // afterwards.
  store.values_.clear();
}

void CDynamicVariables::SetBool(const std::string& key, bool value) {
  std::lock_guard lock(mutex_);
  values_[key] = value;
}

void CDynamicVariables::SetInt(const std::string& key, std::int32_t value) {
  std::lock_guard lock(mutex_);
  values_[key] = value;
}

void CDynamicVariables::SetString(const std::string& key, std::string value) {
  std::lock_guard lock(mutex_);
  values_[key] = std::move(value);
}

void CDynamicVariables::SetStringMap(const std::string& key, StringMap value) {
  std::lock_guard lock(mutex_);
  values_[key] = std::move(value);
}

template <typename T>
T CDynamicVariables::Get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto it = values_.find(key);
  if (it == values_.end()) return T{};
  const T* value = std::get_if<T>(&it->second);
  return value ? *value : T{};
}

bool CDynamicVariables::GetBool(const std::string& key) const { return Get<bool>(key); }
std::int32_t CDynamicVariables::GetInt(const std::string& key) const { return Get<std::int32_t>(key); }
std::string CDynamicVariables::GetString(const std::string& key) const { return Get<std::string>(key); }
CDynamicVariables::StringMap CDynamicVariables::GetStringMap(const std::string& key) const {
  return Get<StringMap>(key);
}

bool CDynamicVariables::Has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return values_.count(key) != 0;
}

}  // namespace kavelin
