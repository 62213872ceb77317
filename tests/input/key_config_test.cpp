// Roles, their defaults and the script's remapping.
#include "input/key_config.h"

#include <gtest/gtest.h>

namespace kavelin {
namespace {

SWindowEvent Key(int vk, bool down) {
  SWindowEvent e{down ? EWindowEvent::kKeyDown : EWindowEvent::kKeyUp};
  e.key = vk;
  return e;
}

// Which of roles 0-16 fire in the frame after one event.
std::vector<int> FiredAfter(const SWindowEvent& event) {
  CInput input;
  CKeyConfig config(&input);
  input.HandleEvent(event);
  input.Update(0);
  std::vector<int> fired;
  for (int role = 0; role < kDefaultRoleCount; ++role)
    if (config.RoleFired(role)) fired.push_back(role);
  return fired;
}

TEST(KeyConfig, DefaultRolesPerInput) {
  SWindowEvent left{EWindowEvent::kMouseDown};
  SWindowEvent right{EWindowEvent::kMouseDown};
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
  EXPECT_TRUE(ApplyKeyConfigTag(config, nullptr, &keys, error));
  EXPECT_EQ(error, "roleパラメータが必要です。");
  EXPECT_EQ(config.roles(), before);

  const std::string role = "3";
  EXPECT_FALSE(ApplyKeyConfigTag(config, &role, nullptr, error));
  EXPECT_EQ(config.roles().at(3), CKeyConfig::SRole());

  const std::string big = "1000";
  EXPECT_FALSE(ApplyKeyConfigTag(config, &big, &keys, error));
  input.HandleEvent(Key(65, true));
  input.Update(0);
  EXPECT_TRUE(config.RoleFired(1000));
  EXPECT_FALSE(config.RoleFired(-5));
}

TEST(KeyConfig, EmptyConfigurationHasNoRoles) {
  CInput input;
  CKeyConfig config(&input, false);
  EXPECT_TRUE(config.roles().empty());
  config.SetDefaults();
  EXPECT_EQ(config.roles().size(), 17u);
  EXPECT_TRUE(config.roles().at(15).codes.empty());
}

}  // namespace
}  // namespace kavelin
