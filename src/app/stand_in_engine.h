// A minimal engine that boots by loading the boot script and then runs empty frames until the
// window closes. It keeps the shell runnable until the real engine object replaces it.
#pragma once

#include <string>

#include "app/game_engine.h"

namespace kavelin {

class CStandInEngine final : public IGameEngine {
 public:
  bool Boot() override;
  void Step(std::uint32_t now) override;
  void IdleStep(std::uint32_t /*now*/) override {}
  bool OnWindowButton(int /*button*/) override { return false; }
  void OnQuit() override { quit_ = true; }
  void OnRestoredSize() override {}
  void OnMaximized() override {}
  void OnMouseMoved() override {}
  void SetWheel(bool /*up*/, bool /*down*/) override {}
  bool IsQuitState() const override { return quit_; }
  bool IsPacingOff() const override { return false; }
  void Draw() override {}
  bool IsSoftwareRenderer() const override { return true; }

  std::uint32_t frames() const { return frames_; }
  const std::string& boot_script() const { return boot_script_; }

 private:
  std::string boot_script_;
  std::uint32_t frames_ = 0;
  bool quit_ = false;
};

}  // namespace kavelin
