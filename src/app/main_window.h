// The one main window: owns the engine, turns window events into the engine's notifications and
// runs its frames.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/game_application.h"
#include "app/game_window.h"
#include "engine/game_engine.h"
#include "graphics/screenshots.h"

namespace kavelin {

class CMainWindow final : public CGameApplication, public CGameWindow {
 public:
  using EngineFactory = std::function<std::unique_ptr<IGameEngine>(CMainWindow&)>;

  CMainWindow(IWindowSystem& windows, IClock& clock, const SRunOptions& options, EngineFactory factory);
  ~CMainWindow() override;

  // Creates the window, then the engine, then boots it. Returns true on failure.
  bool Create(int x, int y, int width, int height, const std::string& title, bool frameless, bool resizable) override;
  void Update() override;
  void Draw() override;

  IGameEngine* engine() { return engine_.get(); }
  // PNGs of the back buffer, each written after its frame (counted from 1) is drawn.
  void SetScreenshots(std::vector<SScreenshotRequest> requests) { screenshots_ = std::move(requests); }
  // A screenshot could not be captured or written.
  bool screenshot_failed() const { return screenshot_failed_; }
  // The requests whose frame was never drawn.
  const std::vector<SScreenshotRequest>& pending_screenshots() const { return screenshots_; }

 protected:
  void OnEvent(const SWindowEvent& event) override;
  bool MustDraw(std::uint32_t frame) const override;

 private:
  // The window goes away: the engine gets its quit notification (automatic save), the loop ends.
  void Destroy();
  void PostDestroy() { windows_.PostEvent({EWindowEvent::kDestroy}); }

  EngineFactory factory_;
  std::unique_ptr<IGameEngine> engine_;
  std::vector<SScreenshotRequest> screenshots_;
  bool screenshot_failed_ = false;
  bool alt_enter_ = false;
  bool has_first_mouse_ = false;
  int first_mouse_x_ = 0, first_mouse_y_ = 0;
};

}  // namespace kavelin
