// The window, its events and message boxes. A real implementation on SDL2 (also used with SDL's
// offscreen driver for -headless runs) and a scripted one for tests.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/game_pad.h"
#include "platform/gl_context.h"

namespace kavelin {

enum class EWindowEvent {
  kQuit,        // the process is asked to end (SIGINT, SIGTERM, session end): the destroy path
  kClose,       // the close box or Alt+F4: the game may veto it
  kDestroy,     // posted by the application itself to end the window
  kRestored,    // the window was resized or restored by the user
  kMaximized,
  kMinimized,
  kExposed,     // the window needs painting
  kKeyDown,     // key: the engine's virtual-key code; alt: whether Alt is held
  kKeyUp,
  kMouseMove,   // x, y: client coordinates
  kMouseDown,   // button: 0 left, 1 right, 2 middle, 3 and 4 the side buttons
  kMouseUp,
  kWheel,       // delta: +120 per notch up, -120 per notch down
  kEnterSizeMove,
  kExitSizeMove,
  kFocusGained,  // the window became the keyboard's target
  kFocusLost,
  kMouseEnter,   // the pointer entered the client area
  kMouseLeave,
  kPadDown,      // key: a game pad code (256-319), reported once a frame when it changes
  kPadUp,
  kTextInput,    // text: committed UTF-8 text (typed characters, the input method's result)
  kTextEditing,  // text: the input method's composition in UTF-8 (empty: it ended); x: caret in characters
};

struct SWindowEvent {
  EWindowEvent type;
  int key = 0;
  bool alt = false;
  int x = 0;
  int y = 0;
  int button = 0;
  int delta = 0;
  std::string text{};
};

struct SWindowPlacement {
  int x = 0;
  int y = 0;
  int width = 0;   // client size
  int height = 0;
  bool frameless = false;
  bool resizable = false;
};

class IWindowSystem {
 public:
  virtual ~IWindowSystem() = default;

  // The screen's resolution.
  virtual void GetDesktopSize(int& width, int& height) = 0;
  // Outer size minus client size of a window with this frame; 0 when the system cannot tell.
  virtual void GetFrameExtra(bool frameless, int& width, int& height) = 0;
  // Creates (or re-creates) the one window, shown. Returns true on failure.
  virtual bool CreateWindow(const SWindowPlacement& placement, const std::string& title) = 0;
  virtual bool HasWindow() const = 0;
  virtual void DestroyWindow() = 0;
  // Applies style, position and client size without changing the stacking order.
  virtual void SetPlacement(const SWindowPlacement& placement) = 0;
  // The client size in the window system's units (what placements use).
  virtual void GetClientSize(int& width, int& height) = 0;
  // The client area's top-left corner on the desktop.
  virtual void GetPosition(int& x, int& y) = 0;
  // The client size in pixels: larger than the client size on a scaled desktop. Pointer events and
  // WarpMouse use these pixels.
  virtual void GetDrawableSize(int& width, int& height) { GetClientSize(width, height); }
  virtual bool IsMaximized() = 0;
  // Undoes a maximize or minimize that the game took over.
  virtual void RestoreWindow() = 0;
  virtual void SetTitle(const std::string& utf8) = 0;
  virtual void ShowCursor(bool show) = 0;
  // Moves the pointer to a client pixel of the window.
  virtual void WarpMouse(int x, int y) = 0;
  virtual bool IsMinimized() = 0;
  virtual void MinimizeWindow() = 0;
  // Borderless fullscreen on the window's display (at the desktop's resolution). Leaving it leaves
  // the window wherever the system puts it: the caller applies its placement again.
  virtual void SetFullscreen(bool fullscreen) = 0;
  // Next pending event; false when there is none.
  virtual bool PollEvent(SWindowEvent& event) = 0;
  // Queues an event for PollEvent (posted messages, scripted input).
  virtual void PostEvent(const SWindowEvent& event) = 0;
  // A modal message box (UTF-8). Without a display it goes to standard error.
  virtual void ShowMessageBox(const std::string& caption, const std::string& text, bool error) = 0;
  // The game pad, read once a frame; null when the system has no pad support.
  virtual IGamePad* GamePad() { return nullptr; }
  // Plain UTF-8 text on the clipboard. True on failure (no clipboard).
  virtual bool SetClipboardText(const std::string& /*utf8*/) { return true; }
  // Plain UTF-8 text from the clipboard. True on failure (no clipboard, nothing there).
  virtual bool GetClipboardText(std::string& /*utf8*/) { return true; }
  // Text events (typed characters, the input method) while a text field has the focus; the
  // rectangle (client pixels) is where the input method places its candidate window.
  virtual void StartTextInput(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
  virtual void StopTextInput() {}
  // An OpenGL 3.3 core context on the current window, current on the calling thread; null with
  // error set when the window or the driver cannot give one. The window must outlive it.
  virtual std::unique_ptr<IGlContext> CreateGlContext(const SGlContextOptions& /*options*/, std::string& error) {
    error = "this window system has no OpenGL";
    return nullptr;
  }
};

// SDL2 windows. headless selects SDL's offscreen video driver and sends message boxes to stderr;
// its desktop is reported as 3840x2160 so any game size fits. Returns null when SDL cannot start.
// Key events carry virtual-key codes and come once per press: the system keeps its own table of
// held keys, so a key held on both sides (two Shift keys) is released when the last one is. A
// headless window counts as focused with the pointer inside until window events say otherwise.
// opengl: windows are made for OpenGL (the GPU renderer needs it); a system that cannot make such a
// window makes a plain one.
std::unique_ptr<IWindowSystem> CreateSdlWindowSystem(bool headless, bool opengl = false);

// A window system without any window: a set desktop and frame, events queued by the test, message
// boxes recorded.
class CScriptedWindowSystem final : public IWindowSystem {
 public:
  struct SMessageBox {
    std::string caption, text;
    bool error;
  };

  int desktop_width = 1920;
  int desktop_height = 1080;
  int frame_width = 16;    // frame extra of a framed window
  int frame_height = 39;
  bool fail_create = false;
  bool maximized = false;
  std::vector<SMessageBox> message_boxes;
  std::vector<SWindowPlacement> placements;  // every CreateWindow and SetPlacement
  int restores = 0;
  std::string title;
  bool cursor_shown = true;
  bool minimized = false;
  bool fullscreen = false;
  std::vector<bool> fullscreen_changes;
  std::vector<std::pair<int, int>> warps;
  std::unique_ptr<CScriptedGamePad> pad;  // set by a test that plugs a pad in
  std::string clipboard;
  bool text_input = false;
  int text_input_rect[4] = {0, 0, 0, 0};

  void GetDesktopSize(int& width, int& height) override {
    width = desktop_width;
    height = desktop_height;
  }
  void GetFrameExtra(bool frameless, int& width, int& height) override {
    width = frameless ? 0 : frame_width;
    height = frameless ? 0 : frame_height;
  }
  bool CreateWindow(const SWindowPlacement& placement, const std::string& /*title*/) override {
    if (fail_create) return true;
    has_window_ = true;
    current_ = placement;
    placements.push_back(placement);
    return false;
  }
  bool HasWindow() const override { return has_window_; }
  void DestroyWindow() override { has_window_ = false; }
  void SetPlacement(const SWindowPlacement& placement) override {
    current_ = placement;
    placements.push_back(placement);
  }
  void GetClientSize(int& width, int& height) override {
    width = fullscreen ? desktop_width : current_.width;
    height = fullscreen ? desktop_height : current_.height;
  }
  void GetPosition(int& x, int& y) override {
    x = fullscreen ? 0 : current_.x;
    y = fullscreen ? 0 : current_.y;
  }
  // The user moves or sizes the window: the system reports it as a restored size.
  void UserPlace(int x, int y, int width, int height) {
    current_.x = x;
    current_.y = y;
    current_.width = width;
    current_.height = height;
    PostEvent({EWindowEvent::kRestored});
  }
  bool IsMaximized() override { return maximized; }
  void RestoreWindow() override {
    ++restores;
    minimized = false;
    maximized = false;
  }
  void SetTitle(const std::string& utf8) override { title = utf8; }
  void ShowCursor(bool show) override { cursor_shown = show; }
  // Like a real window, a warp is seen as a pointer move.
  void WarpMouse(int x, int y) override {
    warps.emplace_back(x, y);
    SWindowEvent move{EWindowEvent::kMouseMove};
    move.x = x;
    move.y = y;
    PostEvent(move);
  }
  bool IsMinimized() override { return minimized; }
  void MinimizeWindow() override { minimized = true; }
  // Like a real window, leaving fullscreen does not bring the old placement back by itself.
  void SetFullscreen(bool on) override {
    fullscreen = on;
    fullscreen_changes.push_back(on);
    if (!on) {
      current_.x = current_.y = 0;
      current_.width = desktop_width;
      current_.height = desktop_height;
    }
  }
  bool PollEvent(SWindowEvent& event) override {
    if (events_.empty()) return false;
    event = events_.front();
    events_.pop_front();
    return true;
  }
  void PostEvent(const SWindowEvent& event) override { events_.push_back(event); }
  void ShowMessageBox(const std::string& caption, const std::string& text, bool error) override {
    message_boxes.push_back({caption, text, error});
  }
  IGamePad* GamePad() override { return pad.get(); }
  bool SetClipboardText(const std::string& utf8) override {
    clipboard = utf8;
    return false;
  }
  bool GetClipboardText(std::string& utf8) override {
    utf8 = clipboard;
    return clipboard.empty();
  }
  void StartTextInput(int x, int y, int width, int height) override {
    text_input = true;
    text_input_rect[0] = x;
    text_input_rect[1] = y;
    text_input_rect[2] = width;
    text_input_rect[3] = height;
  }
  void StopTextInput() override { text_input = false; }

 private:
  bool has_window_ = false;
  SWindowPlacement current_;
  std::deque<SWindowEvent> events_;
};

}  // namespace kavelin
