// The engine's input on top of the code table and the key configuration.
#include "engine/engine_input.h"

#include "input/key_config.h"

namespace kavelin {

// The key configuration reads input_. input_ is declared before key_config_, so it is constructed
// first.
CEngineInput::CEngineInput() : key_config_(std::make_unique<CKeyConfig>(&input_)) {}

CEngineInput::~CEngineInput() = default;

// Pressed this frame maps to RoleFired; held (IsRoleHeld) maps to RoleDown.
bool CEngineInput::IsRoleDown(int role) { return key_config_->RoleFired(role); }

bool CEngineInput::IsRoleHeld(int role) { return key_config_->RoleDown(role); }

// Each query reads the matching CInput test. A value outside the enumeration gives false.
bool CEngineInput::QueryCode(ECodeQuery query, int code) {
  switch (query) {
    case ECodeQuery::kPush:
      return input_.IsPush(code);
    case ECodeQuery::kDown:
      return input_.IsDown(code);
    case ECodeQuery::kDownEdge:
      return input_.IsDownEdge(code);
    case ECodeQuery::kUpEdge:
      return input_.IsUpEdge(code);
    case ECodeQuery::kDecide:
      return input_.IsDecide(code);
  }
  return false;
}

void CEngineInput::ResetKeyConfig() { key_config_->SetDefaults(); }

ISerializable* CEngineInput::KeyConfig() { return key_config_.get(); }

void CEngineInput::SetRoleKeys(int role, std::string_view keys) { key_config_->SetRoleKeys(role, keys); }

// An unknown role gives an empty set. The wheel flags are added as the wheel codes alongside the
// role's key codes in the returned copy.
std::set<int> CEngineInput::RoleCodes(int role) const {
  const auto& roles = key_config_->roles();
  const auto it = roles.find(role);
  if (it == roles.end()) return {};
  std::set<int> codes = it->second.codes;
  if (it->second.wheel_up) codes.insert(kCodeWheelUp);
  if (it->second.wheel_down) codes.insert(kCodeWheelDown);
  return codes;
}

// Each direction is a separate notch event of ±120. With both flags set, an up notch is sent, then
// a down notch.
void CEngineInput::SetWheel(bool up, bool down) {
  SWindowEvent wheel{EWindowEvent::kWheel};
  if (up) {
    wheel.delta = 120;
    input_.HandleEvent(wheel);
  }
  if (down) {
    wheel.delta = -120;
    input_.HandleEvent(wheel);
  }
}

}  // namespace kavelin
