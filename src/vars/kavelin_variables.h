// The engine's variable store: global variables with persistence by name prefix ("s." system,
// "g." global, "t." temporary, anything else the game slot), the stack of local scopes of script
// calls, and the expression evaluator.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "persist/serializable.h"
#include "persist/serializer.h"
#include "vars/compute.h"

namespace kavelin {

class CKavelinVariables : public CCompute, public ISerializable {
 public:
  using Table = std::map<std::string, std::string>;

  // Member ids of a save slot's part of the stream.
  static constexpr MemberId kMemberQuotes = 1;
  static constexpr MemberId kMemberTable = 2;
  static constexpr MemberId kMemberScopes = 3;

  CKavelinVariables() = default;
  ~CKavelinVariables() override;

  // Reads see the top local scope first, then the global variables.
  CVariant* Find(std::string_view name) override;
  std::int32_t GetInt(std::string_view name) override;
  std::string GetString(std::string_view name) override;
  // Writes always go to the global variables. Writing the value a variable already holds changes
  // nothing (its stored form is kept); a different value for a "g." name marks the global data changed.
  void SetInt(std::string_view name, std::int32_t value) override;
  void SetString(std::string_view name, std::string_view value) override;
  // On the global variables. The empty name removes everything but "s." names. Removing any "g."
  // name marks the global data changed, so the deletion reaches the global data file.
  void Erase(std::string_view name) override;

  // Removes every variable not named "g." or "s.".
  virtual void ClearGameVariables();

  // One scope per call-stack entry.
  CKavelinVariables& PushLocalScope();
  void PopLocalScope();
  CKavelinVariables* TopLocalScope();
  std::size_t LocalScopeCount() const { return scopes_.size(); }
  void ClearLocalScopes() { scopes_.clear(); }

  bool GlobalDataChanged() const { return global_changed_; }
  void ClearGlobalDataChanged() { global_changed_ = false; }

  // A save slot: the quote characters (member 1), every global variable not named "g.", "s." or
  // "t." as a string (member 2, sorted by name), then the local scopes from the bottom of the
  // stack up (member 3), each written the same way.
  void serialize(CSerializer& stream) const override;
  // Loading a slot: the game variables are cleared, the slot's table is stored as strings without
  // marking anything changed, and the local scopes are replaced. The quote characters are the
  // engine's and stay as they are; names a slot cannot hold are ignored.
  void deserialize(CSerializer& stream) override;

  // The "g." and "s." files: the global variables whose names begin with prefix, as one table
  // written as the given member; reading stores each entry as a string, marking nothing changed.
  void WritePrefixed(CSerializer& stream, MemberId id, std::string_view prefix) const;
  void ReadPrefixed(CSerializer& stream, MemberId id);

  // The global variables whose names begin with prefix, as strings ("" for all: the debugging view).
  Table PrefixedTable(std::string_view prefix) const;
  // Stores each entry as a string in the global variables, marking nothing changed.
  void StoreTable(const Table& table);

 private:
  void StoreDirect(const std::string& name, const std::string& value);

  // Owned; the top of the stack is the back.
  std::deque<std::unique_ptr<CKavelinVariables>> scopes_;
  bool global_changed_ = false;
};

}  // namespace kavelin
