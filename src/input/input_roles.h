// Key-configuration roles: the engine actions that scripts map onto sets of input codes.
#pragma once

namespace kavelin {

enum EInputRole : int {
  kRoleDecide = 0,
  kRoleMenuOpen = 1,
  kRoleMenuLeave = 2,
  kRoleHide = 3,
  kRoleShow = 4,
  kRoleBacklogOpen = 5,
  kRoleBacklogClose = 6,
  kRoleBacklogUp = 7,
  kRoleBacklogDown = 8,
  kRoleAutoOn = 9,
  kRoleAutoOffByClick = 10,
  kRoleAutoOff = 11,
  kRoleCommandSkipOn = 12,
  kRoleCommandSkipOff = 13,
  kRoleControlSkip = 14,
  kRoleAvoidOn = 15,
  kRoleAvoidOff = 16,
};

// Roles 0-16 have default codes; scripts may add any other role number.
inline constexpr int kDefaultRoleCount = 17;

}  // namespace kavelin
