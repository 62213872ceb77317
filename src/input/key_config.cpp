// Roles mapped onto input codes.
#include "input/key_config.h"

#include "core/number.h"
#include "persist/serializer.h"

namespace kavelin {

// The input pointer may be null: Ask and RoleFired then answer false until SetInput supplies one.
// Without defaults the map starts empty, so every role query is false until keys are added.
CKeyConfig::CKeyConfig(CInput* input, bool defaults) : input_(input) {
  if (defaults) SetDefaults();
}

void CKeyConfig::AddKey(int role, int code) {
  // operator[] creates the role when it is missing, so any role number, including ones above 16,
  // comes into being on its first key. Duplicate codes collapse in the set.
  SRole& r = roles_[role];
  if (code == kCodeWheelUp)
    r.wheel_up = true;
  else if (code == kCodeWheelDown)
    r.wheel_down = true;
  else
    r.codes.insert(code);
}

void CKeyConfig::ClearRole(int role) { roles_[role] = SRole(); }

void CKeyConfig::SetRoleKeys(int role, std::string_view keys) {
  // Clearing first leaves the role present but empty when keys is empty, so it still appears in
  // saved data.
  ClearRole(role);
  while (!keys.empty()) {
    // For "32,154", the first pass adds 32 and keeps "154". The second finds no comma, adds 154
    // and stops. A trailing comma leaves keys empty and ends the loop.
    const size_t comma = keys.find(',');
    const std::string_view item = keys.substr(0, comma);
    // An empty item between two commas adds nothing rather than code 0.
    if (item.find_first_not_of(" \t") != std::string_view::npos) AddKey(role, ParseLeadingInt(item));
    if (comma == std::string_view::npos) break;
    keys.remove_prefix(comma + 1);
  }
}

void CKeyConfig::SetDefaults() {
  // Clearing drops any role numbers a script added, not just 0-16.
  roles_.clear();
  const std::vector<int> show_again = {1,   13,  2,   27,  32,  38,  40,  65,  16,  17,  136,
                                       137, 139, 154, 151, 153, 143, 152, 140};
  std::vector<int> auto_off_quiet;
  // Roles 10 and 11 differ only by role 0's advance codes (1, 13, 137), which role 11 leaves out.
  for (int code : show_again)
    if (code != 1 && code != 13 && code != 137) auto_off_quiet.push_back(code);
  const std::vector<std::vector<int>> table = {
      {1, 13, 137},         // 0 advance
      {2, 27, 139},         // 1 right-click handler
      {2, 27, 139},         // 2 leave it
      {32, 154},            // 3 hide the message window
      show_again,           // 4 show it again
      {38, 136, 151},       // 5 open the backlog
      {2, 27, 139},         // 6 close the backlog
      {38, 136, 151},       // 7 backlog up
      {40, 137, 153},       // 8 backlog down
      {65, 143},            // 9 auto on
      show_again,           // 10 auto off (auto-mode setting on)
      auto_off_quiet,       // 11 auto off (otherwise)
      {16, 152},            // 12 command skip on
      show_again,           // 13 command skip off
      {17, 140},            // 14 control skip while held
      {},                   // 15 avoid on
      {},                   // 16 avoid off
  };
  for (int role = 0; role < static_cast<int>(table.size()); ++role) {
    // Touching the entry keeps roles 15 and 16 in the map even though their lists are empty.
    roles_[role];
    for (int code : table[role]) AddKey(role, code);
  }
}

template <typename Query>
bool CKeyConfig::Ask(int role, Query query) const {
  if (!input_) return false;
  const auto it = roles_.find(role);
  if (it == roles_.end()) return false;
  const SRole& r = it->second;
  // Wheel flags are asked first, then codes in ascending order. Asking stops at the first true
  // answer, so later codes are not queried that frame.
  if (r.wheel_up && query(kCodeWheelUp)) return true;
  if (r.wheel_down && query(kCodeWheelDown)) return true;
  for (int code : r.codes)
    if (query(code)) return true;
  return false;
}

bool CKeyConfig::RoleDecided(int role) const {
  return Ask(role, [this](int code) { return input_->IsDecide(code); });
}

bool CKeyConfig::RoleDown(int role) const {
  return Ask(role, [this](int code) { return input_->IsDown(code); });
}

bool CKeyConfig::RoleFired(int role) const {
  if (!input_) return false;
  const auto it = roles_.find(role);
  // When Alt is down and Enter is decided, this returns false even if another of the role's codes
  // is also decided this frame.
  if (it != roles_.end() && it->second.codes.count(kCodeEnter) && input_->IsDown(kCodeAlt) &&
      input_->IsDecide(kCodeEnter))
    return false;
  return RoleDecided(role);
}

namespace {

constexpr std::uint32_t kKeyConfigVersion = 1;

// Flat form of one role for the serializer, with members 1-4 matching the header's layout.
struct SRoleRecord final : ISerializable {
  std::int32_t role = 0;
  std::vector<std::int32_t> codes;
  std::uint8_t wheel_up = 0;
  std::uint8_t wheel_down = 0;

  void serialize(CSerializer& stream) const override {
    stream.Write(1, role);
    stream.Write(2, codes);
    stream.Write(3, wheel_up);
    stream.Write(4, wheel_down);
  }
  void deserialize(CSerializer& stream) override {
    stream.Read(1, role);
    stream.Read(2, codes);
    stream.Read(3, wheel_up);
    stream.Read(4, wheel_down);
  }
};

}  // namespace

void CKeyConfig::serialize(CSerializer& stream) const {
  std::vector<SRoleRecord> records;
  for (const auto& [role, r] : roles_) {  // a std::map: ascending role, ascending codes
    SRoleRecord record;
    record.role = role;
    record.codes.assign(r.codes.begin(), r.codes.end());
    record.wheel_up = r.wheel_up ? 1 : 0;
    record.wheel_down = r.wheel_down ? 1 : 0;
    records.push_back(std::move(record));
  }
  stream.Write(1, kKeyConfigVersion);
  stream.Write(2, records);
}

void CKeyConfig::deserialize(CSerializer& stream) {
  std::uint32_t version = 0;
  stream.Read(1, version);
  // An unknown version returns before touching roles_.
  if (version != kKeyConfigVersion) return;
  if (!stream.HasMember(2)) return;
  std::vector<SRoleRecord> records;
  stream.Read(2, records);
  if (stream.HadError()) return;
  // Records go into a local map that replaces roles_ only at the end, so an early return keeps the
  // old roles. Records repeating a role merge their codes, and that role's wheel flags come from
  // the last one.
  std::map<int, SRole> roles;
  for (const SRoleRecord& record : records) {
    SRole& r = roles[record.role];
    r.codes.insert(record.codes.begin(), record.codes.end());
    r.wheel_up = record.wheel_up != 0;
    r.wheel_down = record.wheel_down != 0;
  }
  roles_ = std::move(roles);
}

bool ApplyKeyConfigTag(CKeyConfig& config, const std::string* role, const std::string* keys,
                       std::string& error) {
  if (!role) {
    error = "roleパラメータが必要です。";
    // True signals failure, and the config is left unchanged.
    return true;
  }
  // With keys missing, the empty view makes SetRoleKeys clear the role and add nothing.
  config.SetRoleKeys(ParseLeadingInt(*role), keys ? std::string_view(*keys) : std::string_view());
  return false;
}

}  // namespace kavelin
