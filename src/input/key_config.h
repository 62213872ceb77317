// Roles: abstract engine actions (advance, open the backlog, skip...) mapped onto sets of input
// codes, with the engine's default table and the script's remapping.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "input/input.h"
#include "input/input_roles.h"
#include "persist/serializable.h"

namespace kavelin {


// Saved in every game slot: member 1 version (1); member 2 the roles by ascending number, each
// {1 role, 2 codes (ascending), 3 wheel-up byte, 4 wheel-down byte}.
class CKeyConfig : public ISerializable {
 public:
  struct SRole {
    std::set<int> codes;
    bool wheel_up = false;
    bool wheel_down = false;
    bool operator==(const SRole&) const = default;
  };

  // With defaults, roles 0-16 get the engine's default table; otherwise every role is empty.
  explicit CKeyConfig(CInput* input, bool defaults = true);

  void SetInput(CInput* input) { input_ = input; }
  // 136 sets the wheel-up flag, 137 the wheel-down flag, any other code joins the set.
  void AddKey(int role, int code);
  // Empties the role's set and both wheel flags.
  void ClearRole(int role);
  // The script's remapping: clears the role, then adds each comma-separated code of keys.
  void SetRoleKeys(int role, std::string_view keys);
  void SetDefaults();

  bool RoleDecided(int role) const;
  bool RoleDown(int role) const;
  // RoleDecided, except that Alt+Enter (the full-screen switch) never fires a role holding Enter.
  bool RoleFired(int role) const;

  const std::map<int, SRole>& roles() const { return roles_; }
  void set_roles(std::map<int, SRole> roles) { roles_ = std::move(roles); }

  // Reading replaces every role when the data has version 1 and a role list; otherwise (another
  // version, a missing list, corrupt data) the configuration stays as it was.
  void serialize(CSerializer& stream) const override;
  void deserialize(CSerializer& stream) override;

 private:
  template <typename Query>
  bool Ask(int role, Query query) const;

  CInput* input_;
  std::map<int, SRole> roles_;
};

// The `keyconfig` tag's input side: role is required ("roleパラメータが必要です。" returned in
// error and nothing changes when it is missing); a missing keys leaves the role empty.
// Returns true on failure.
bool ApplyKeyConfigTag(CKeyConfig& config, const std::string* role, const std::string* keys,
                       std::string& error);

}  // namespace kavelin
