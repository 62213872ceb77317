// Roles, their defaults and the script's remapping.
#include "input/key_config.h"

#include <gtest/gtest.h>

#include "persist/serializer.h"

namespace kavelin {
namespace {

SWindowEvent Key(int vk, bool down) {
  SWindowEvent e{down ? EWindowEvent::kKeyDown : EWindowEvent::kKeyUp};
  e.key = vk;
  return e;
}

// Which of roles 0-16 fire in the frame after one event.
std::vector<int> FiredAfter(const SWindowEvent& event) {
  // A fresh input and configuration per call, so each case sees its one event against the default
  // roles alone; Update(0) turns the queued event into this frame's state before any role is
  // asked.
  CInput input;
  CKeyConfig config(&input);
  input.HandleEvent(event);
  input.Update(0);
  std::vector<int> fired;
  // Roles are visited in ascending order, so the list comes out sorted and can be compared with
  // each case as a whole.
  for (int role = 0; role < kDefaultRoleCount; ++role)
    if (config.RoleFired(role)) fired.push_back(role);
  return fired;
}

TEST(KeyConfig, DefaultRolesPerInput) {
  SWindowEvent left{EWindowEvent::kMouseDown};
  SWindowEvent right{EWindowEvent::kMouseDown};
  // Button 1 is the right button; the left press leaves button at its default.
  right.button = 1;
  SWindowEvent wheel_up{EWindowEvent::kWheel};
  wheel_up.delta = 120;
  SWindowEvent wheel_down{EWindowEvent::kWheel};
  wheel_down.delta = -120;
  struct SCase {
    const char* name;
    SWindowEvent event;
    std::vector<int> roles;
  };
  // One input fires several roles at once: Enter matches the left button and Escape the right,
  // wheel down fires role 0 like a click, wheel up matches the up arrow, and z fires nothing.
  const SCase cases[] = {
      {"left button", left, {0, 4, 10, 13}},
      {"enter", Key(13, true), {0, 4, 10, 13}},
      {"right button", right, {1, 2, 4, 6, 10, 11, 13}},
      {"escape", Key(27, true), {1, 2, 4, 6, 10, 11, 13}},
      {"space", Key(32, true), {3, 4, 10, 11, 13}},
      {"up", Key(38, true), {4, 5, 7, 10, 11, 13}},
      {"down", Key(40, true), {4, 8, 10, 11, 13}},
      {"a", Key(65, true), {4, 9, 10, 11, 13}},
      {"shift", Key(16, true), {4, 10, 11, 12, 13}},
      {"ctrl", Key(17, true), {4, 10, 11, 13, 14}},
      {"wheel up", wheel_up, {4, 5, 7, 10, 11, 13}},
      {"wheel down", wheel_down, {0, 4, 8, 10, 13}},
      {"flick left", Key(154, true), {3, 4, 10, 11, 13}},
      {"three fingers", Key(140, true), {4, 10, 11, 13, 14}},
      {"z", Key(90, true), {}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FiredAfter(c.event), c.roles);
  }
}

// Enter pressed while Alt is down fires neither role 0 nor role 4, yet role 0 counts as decided; a
// fresh Enter fires role 0 only after Alt and then Enter are released.
TEST(KeyConfig, AltEnterNeverFiresARoleWithEnter) {
  CInput input;
  CKeyConfig config(&input);
  input.HandleEvent(Key(18, true));
  input.HandleEvent(Key(13, true));
  input.Update(0);
  EXPECT_FALSE(config.RoleFired(0));
  EXPECT_TRUE(config.RoleDecided(0));
  EXPECT_FALSE(config.RoleFired(4));  // role 4 holds Enter too
  input.HandleEvent(Key(18, false));
  input.Update(16);
  input.HandleEvent(Key(13, false));
  input.Update(32);
  input.HandleEvent(Key(13, true));
  input.Update(48);
  EXPECT_TRUE(config.RoleFired(0));
}

// Ctrl held into a second frame is no longer a new press, so the skip role is not decided there,
// while RoleDown still reports it held.
TEST(KeyConfig, ControlSkipIsAskedWhileHeld) {
  CInput input;
  CKeyConfig config(&input);
  input.HandleEvent(Key(17, true));
  input.Update(0);
  input.Update(16);
  EXPECT_FALSE(config.RoleDecided(kRoleControlSkip));
  EXPECT_TRUE(config.RoleDown(kRoleControlSkip));
}

TEST(KeyConfig, RemapReplacesCodesAndWheelFlags) {
  CInput input;
  CKeyConfig config(&input);
  // Entries are comma separated, with spaces and the empty entry skipped; the list replaces the
  // role's codes, and 136 ends up as the wheel-up flag rather than a code.
  config.SetRoleKeys(0, "70, 136,,71");
  const CKeyConfig::SRole& role = config.roles().at(0);
  EXPECT_EQ(role.codes, (std::set<int>{70, 71}));
  EXPECT_TRUE(role.wheel_up);
  EXPECT_FALSE(role.wheel_down);  // the default wheel-down was cleared

  input.HandleEvent(Key(70, true));
  input.Update(0);
  EXPECT_TRUE(config.RoleFired(0));
  input.HandleEvent(Key(70, false));
  input.HandleEvent(Key(13, true));
  input.Update(16);
  EXPECT_FALSE(config.RoleFired(0));  // Enter no longer advances
}

TEST(KeyConfig, TagNeedsRoleAndAcceptsAnyRole) {
  CInput input;
  CKeyConfig config(&input);
  const auto before = config.roles();
  std::string error;
  const std::string keys = "65";
  // A missing role returns true with an error text and leaves every role as it was.
  EXPECT_TRUE(ApplyKeyConfigTag(config, nullptr, &keys, error));
  EXPECT_EQ(error, "roleパラメータが必要です。");
  EXPECT_EQ(config.roles(), before);

  const std::string role = "3";
  // A role without keys succeeds and resets that role to an empty SRole.
  EXPECT_FALSE(ApplyKeyConfigTag(config, &role, nullptr, error));
  EXPECT_EQ(config.roles().at(3), CKeyConfig::SRole());

  const std::string big = "1000";
  // A role number beyond the defaults is accepted and created, while a role never configured, such
  // as -5, never fires.
  EXPECT_FALSE(ApplyKeyConfigTag(config, &big, &keys, error));
  input.HandleEvent(Key(65, true));
  input.Update(0);
  EXPECT_TRUE(config.RoleFired(1000));
  EXPECT_FALSE(config.RoleFired(-5));
}

TEST(KeyConfig, EmptyConfigurationHasNoRoles) {
  CInput input;
  // false starts with no roles; SetDefaults then builds the 17 defaults, and role 15 among them
  // has no codes.
  CKeyConfig config(&input, false);
  EXPECT_TRUE(config.roles().empty());
  config.SetDefaults();
  EXPECT_EQ(config.roles().size(), 17u);
  EXPECT_TRUE(config.roles().at(15).codes.empty());
}

// One saved role as the stream holds it.
struct SRecord final : ISerializable {
  std::int32_t role = 0;
  std::vector<std::int32_t> codes;
  // Both flags start at 9, so reading 0 or 1 shows the field came from the stream; serialize stays
  // empty because these records are only read.
  std::uint8_t wheel_up = 9, wheel_down = 9;
  void serialize(CSerializer&) const override {}
  void deserialize(CSerializer& stream) override {
    stream.Read(1, role);
    stream.Read(2, codes);
    stream.Read(3, wheel_up);
    stream.Read(4, wheel_down);
  }
};

TEST(KeyConfig, SavedConfigurationRoundTrips) {
  CInput input;
  CKeyConfig saved(&input);
  saved.SetRoleKeys(0, "71,137,70");
  // Roles 1000 and -3 join the 17 defaults, hence the 19 records below.
  saved.SetRoleKeys(1000, "136");
  saved.SetRoleKeys(-3, "5");
  CSerializer out;
  out.Write(7, saved);
  std::vector<std::uint8_t> bytes = out.Finish();

  CKeyConfig loaded(&input);
  // Role 4 is emptied first, so equality after reading shows the stream replaces the whole role
  // set.
  loaded.SetRoleKeys(4, "");  // replaced, not merged
  CSerializer in(bytes, false);
  in.Read(7, loaded);
  EXPECT_FALSE(in.HadError());
  EXPECT_EQ(loaded.roles(), saved.roles());

  // The layout by hand: version, then the roles in ascending order with sorted codes.
  CSerializer raw(std::move(bytes), false);
  // EnterObject returns false on success; inside object 7, field 1 holds the version and field 2
  // the role records.
  ASSERT_FALSE(raw.EnterObject(7));
  std::uint32_t version = 0;
  raw.Read(1, version);
  EXPECT_EQ(version, 1u);
  std::vector<SRecord> records;
  raw.Read(2, records);
  ASSERT_EQ(records.size(), 19u);
  EXPECT_EQ(records.front().role, -3);
  EXPECT_EQ(records[1].role, 0);
  // The codes come back sorted from 71, 137, 70; 137 became the wheel-down flag, and the remap
  // cleared role 0's wheel-up.
  EXPECT_EQ(records[1].codes, (std::vector<std::int32_t>{70, 71}));
  EXPECT_EQ(records[1].wheel_up, 0);
  EXPECT_EQ(records[1].wheel_down, 1);
  EXPECT_EQ(records.back().role, 1000);
  EXPECT_TRUE(records.back().codes.empty());
  EXPECT_EQ(records.back().wheel_up, 1);
}

TEST(KeyConfig, OtherVersionOrMissingRolesKeepTheConfiguration) {
  CInput input;
  // A version other than 1 leaves the roles as they were, even with an empty role list in field 2.
  for (std::uint32_t version : {0u, 2u}) {
    CSerializer out;
    out.Write(1, version);
    out.Write(2, std::vector<std::int32_t>{});
    CSerializer in(out.Finish(), false);
    CKeyConfig config(&input);
    const auto before = config.roles();
    config.deserialize(in);
    EXPECT_EQ(config.roles(), before) << version;
  }
  CSerializer out;
  out.Write(1, std::uint32_t{1});
  CSerializer in(out.Finish(), false);
  CKeyConfig config(&input);
  const auto before = config.roles();
  config.deserialize(in);
  EXPECT_EQ(config.roles(), before);
}

}  // namespace
}  // namespace kavelin
