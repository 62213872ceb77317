// The engine's input: the device code table (CInput) read through the key configuration's roles.
// Window events are fed in as they arrive; Update advances every code once per frame.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/engine_services.h"
#include "input/input.h"

namespace kavelin {

// Kept out of this header: its role constants share names with the engine's role enumeration.
class CKeyConfig;

class CEngineInput final : public IEngineInput {
 public:
  CEngineInput();
  ~CEngineInput() override;
  CEngineInput(const CEngineInput&) = delete;
  CEngineInput& operator=(const CEngineInput&) = delete;

  void HandleEvent(const SWindowEvent& event) override { input_.HandleEvent(event); }
  void Update(std::uint32_t now) override { input_.Update(now); }
  // Alt+Enter switches the screen mode and never fires a role holding Enter.
  bool IsRoleDown(int role) override;
  bool IsRoleHeld(int role) override;
  // Decided rather than merely down: a key tapped between two frames still counts once.
  bool IsKeyDown(int virtual_key) override { return input_.IsDecide(virtual_key); }
  bool IsKeyRepeating(int virtual_key) override {
    return input_.State(virtual_key) == kStateRepeating && input_.IsDown(virtual_key);
  }
  void StopWaiting() override { input_.Clear(); }
  void ResetKeyConfig() override;
  ISerializable* KeyConfig() override;
  // One notch, as the wheel event of the window would give it.
  void SetWheel(bool up, bool down) override;
  void GameToClient(float x, float y, int& client_x, int& client_y) const override {
    input_.GameToClient(x, y, client_x, client_y);
  }

  bool QueryCode(ECodeQuery query, int code) override;
  void MousePoint(float& x, float& y) const override { input_.MousePoint(x, y); }
  void OverrideKey(int code, unsigned word) override { input_.OverrideKey(code, word); }

  // The keyconfig tag's remapping: comma-separated codes replace the role's keys.
  void SetRoleKeys(int role, std::string_view keys) override;
  // The role's codes, with 136/137 for its wheel flags.
  std::set<int> RoleCodes(int role) const;

  CInput& input() { return input_; }
  CKeyConfig& key_config() { return *key_config_; }

 private:
  CInput input_;
  std::unique_ptr<CKeyConfig> key_config_;
};

}  // namespace kavelin
