// What the application shell needs from the engine object: boot, one frame step, the window's
// buttons and notifications, and drawing.
#pragma once

#include <cstdint>

namespace kavelin {

class IGraphicsRenderer;
struct SWindowEvent;

class IGameEngine {
 public:
  virtual ~IGameEngine() = default;

  // Resets the engine and loads the boot script. Returns true on failure.
  virtual bool Boot() = 0;
  // One frame of logic at the given clock time (ms).
  virtual void Step(std::uint32_t now) = 0;
  // Advances clock-driven parts without running scripts (while the window is held in a modal loop).
  virtual void IdleStep(std::uint32_t now) = 0;
  // Button 0 close, 1 maximize (or Alt+Enter), 2 minimize. True: the game handles it and the
  // default action must not happen.
  virtual bool OnWindowButton(int button) = 0;
  // The window is going away: write the automatic save.
  virtual void OnQuit() = 0;
  virtual void OnRestoredSize() = 0;
  // maximize: the system maximized the window (true) or fullscreen was asked for explicitly
  // (Alt+Enter, the exec tag: false).
  virtual void OnMaximized(bool maximize) = 0;
  // Shows a hidden cursor again.
  virtual void OnMouseMoved() = 0;
  // A key, mouse button, pointer move or wheel event of the window, before the frame that reads it.
  virtual void OnInputEvent(const SWindowEvent& event) = 0;
  // The run state is the quit state: the process ends.
  virtual bool IsQuitState() const = 0;
  // True while skipping runs frames as fast as possible.
  virtual bool IsPacingOff() const = 0;
  // Draws and presents one frame.
  virtual void Draw() = 0;
  virtual bool IsSoftwareRenderer() const = 0;
  // What Draw draws through (screenshots); null when nothing draws.
  virtual IGraphicsRenderer* GetRenderer() const = 0;
};

}  // namespace kavelin
