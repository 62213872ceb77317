// The engine's variable store: scopes, change tracking and the slot and file tables.
#include "vars/kavelin_variables.h"

#include <algorithm>
#include <utility>

namespace kavelin {

namespace {
// A game name lies outside the g., s. and t. families; only those names are saved to and loaded
// from a slot.
bool IsGameName(std::string_view name) {
  return !HasPrefix(name, "g.") && !HasPrefix(name, "s.") && !HasPrefix(name, "t.");
}
}  // namespace

CKavelinVariables::~CKavelinVariables() = default;

CVariant* CKavelinVariables::Find(std::string_view name) {
  // Only the innermost scope is searched before this store; outer scopes on the stack are skipped.
  if (!scopes_.empty())
    if (CVariant* local = scopes_.back()->CVariables::Find(name)) return local;
  return CVariables::Find(name);
}

std::int32_t CKavelinVariables::GetInt(std::string_view name) {
  const CVariant* value = Find(name);
  return value ? value->ToInt() : 0;
}

std::string CKavelinVariables::GetString(std::string_view name) {
  const CVariant* value = Find(name);
  return value ? value->ToString() : std::string();
}

void CKavelinVariables::SetInt(std::string_view name, std::int32_t value) {
  // Writes bypass the scopes and go to this store's own map. An equal value returns early, so
  // rewriting an unchanged g. value leaves global_changed_ clear.
  if (const CVariant* current = CVariables::Find(name); current && current->EqualsInt(value)) return;
  if (HasPrefix(name, "g.")) global_changed_ = true;
  Slot(name).SetInt(value);
}

void CKavelinVariables::SetString(std::string_view name, std::string_view value) {
  if (const CVariant* current = CVariables::Find(name); current && current->ToString() == value) return;
  if (HasPrefix(name, "g.")) global_changed_ = true;
  Slot(name).SetString(value);
}

void CKavelinVariables::Erase(std::string_view name) {
  std::size_t globals_removed = 0;
  // An empty name clears everything except s. names, counting the g. names removed.
  if (name.empty()) {
    for (auto it = map_.begin(); it != map_.end();) {
      if (HasPrefix(it->first, "s.")) {
        ++it;
        continue;
      }
      if (HasPrefix(it->first, "g.")) ++globals_removed;
      it = map_.erase(it);
    }
  } else if (const auto it = map_.find(name); it != map_.end()) {
    if (HasPrefix(name, "g.")) ++globals_removed;
    map_.erase(it);
  } else {
    // With no exact match, the name is handed to EraseFamily, and the count of globals it returns
    // decides the flag.
    globals_removed = EraseFamily(name);
  }
  if (globals_removed) global_changed_ = true;
}

void CKavelinVariables::ClearGameVariables() {
  // Keeps g. and s. names and removes game and t. names, leaving the change flag as it is.
  std::erase_if(map_, [](const auto& entry) { return !HasPrefix(entry.first, "g.") && !HasPrefix(entry.first, "s."); });
}

CKavelinVariables& CKavelinVariables::PushLocalScope() {
  // Each scope is held by unique_ptr, so the returned reference survives later pushes until its
  // own pop.
  scopes_.push_back(std::make_unique<CKavelinVariables>());
  return *scopes_.back();
}

void CKavelinVariables::PopLocalScope() {
  // Popping with no scope open does nothing.
  if (!scopes_.empty()) scopes_.pop_back();
}

CKavelinVariables* CKavelinVariables::TopLocalScope() { return scopes_.empty() ? nullptr : scopes_.back().get(); }

void CKavelinVariables::serialize(CSerializer& stream) const {
  const std::string& quotes = Quotes();
  stream.Write(kMemberQuotes, std::vector<std::uint8_t>(quotes.begin(), quotes.end()));
  // Same bytes as an ordered map: the count, then each name and value in name order. A sorted
  // vector avoids a tree node per variable.
  std::vector<const Map::value_type*> game;
  game.reserve(map_.size());
  for (const auto& entry : map_)
    if (IsGameName(entry.first)) game.push_back(&entry);
  std::sort(game.begin(), game.end(), [](auto* a, auto* b) { return a->first < b->first; });
  std::vector<std::pair<std::string, std::string>> table;
  table.reserve(game.size());
  // Every value is written in string form, so integers come back as strings on load.
  for (const auto* entry : game) table.emplace_back(entry->first, entry->second.ToString());
  stream.Write(kMemberTable, table);
  stream.Write(kMemberScopes, scopes_);
}

void CKavelinVariables::deserialize(CSerializer& stream) {
  // Game and t. names go first, so none from the current session survive the load; g. and s. names
  // stay.
  ClearGameVariables();
  // Read to keep the members in step; the quote characters themselves belong to the engine.
  std::vector<std::uint8_t> quotes;
  stream.Read(kMemberQuotes, quotes);
  std::vector<std::pair<std::string, std::string>> table;
  stream.Read(kMemberTable, table);
  map_.reserve(map_.size() + table.size());
  // A slot only ever holds game names; a damaged file must not reach the global or system
  // variables through a load.
  for (auto& [name, value] : table)
    if (IsGameName(name)) map_[std::move(name)].SetString(std::move(value));
  scopes_.clear();
  // Local scopes are replaced wholesale by those read from the stream.
  stream.Read(kMemberScopes, scopes_);
}

void CKavelinVariables::WritePrefixed(CSerializer& stream, MemberId id, std::string_view prefix) const {
  stream.Write(id, PrefixedTable(prefix));
}

void CKavelinVariables::ReadPrefixed(CSerializer& stream, MemberId id) {
  Table table;
  stream.Read(id, table);
  // Unlike deserialize, entries are not filtered by prefix, and StoreDirect skips the equality
  // check and global_changed_.
  StoreTable(table);
}

// Collects each name that starts with prefix, with its value as text.
CKavelinVariables::Table CKavelinVariables::PrefixedTable(std::string_view prefix) const {
  Table table;
  for (const auto& [name, value] : map_)
    if (HasPrefix(name, prefix)) table.emplace(name, value.ToString());
  return table;
}

void CKavelinVariables::StoreTable(const Table& table) {
  for (const auto& [name, value] : table) StoreDirect(name, value);
}

void CKavelinVariables::StoreDirect(const std::string& name, const std::string& value) {
  // operator[] creates the slot when it is absent, and SetString overwrites whatever value it
  // held.
  map_[name].SetString(value);
}

}  // namespace kavelin
