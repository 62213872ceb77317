// The window system on SDL2.
#include <SDL.h>

#include <cstdio>

#include "platform/window_system.h"

namespace kavelin {

namespace {

// SDL key codes to the engine's virtual-key codes (the classic PC key numbers).
int ToVirtualKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return 112 + (key - SDLK_F1);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 97 + (key - SDLK_KP_1);
  switch (key) {
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 17;
    case SDLK_LALT:
    case SDLK_RALT: return 18;
    case SDLK_PAUSE: return 19;
    case SDLK_ESCAPE: return 27;
    case SDLK_SPACE: return 32;
    case SDLK_PAGEUP: return 33;
    case SDLK_PAGEDOWN: return 34;
    case SDLK_END: return 35;
    case SDLK_HOME: return 36;
    case SDLK_LEFT: return 37;
    case SDLK_UP: return 38;
    case SDLK_RIGHT: return 39;
    case SDLK_DOWN: return 40;
    case SDLK_INSERT: return 45;
    case SDLK_DELETE: return 46;
    case SDLK_KP_0: return 96;
    default: return 0;
  }
}

Uint32 WindowFlags(const SWindowPlacement& placement) {
  Uint32 flags = SDL_WINDOW_SHOWN;
  if (placement.frameless) flags |= SDL_WINDOW_BORDERLESS;
  if (placement.resizable && !placement.frameless) flags |= SDL_WINDOW_RESIZABLE;
  return flags;
}

class CSdlWindowSystem final : public IWindowSystem {
 public:
  explicit CSdlWindowSystem(bool headless) : headless_(headless) {}
  ~CSdlWindowSystem() override {
    DestroyWindow();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }

  bool Init() {
    if (headless_) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // Closing the only window must reach the game's close veto, not end the process.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0;
  }

  void GetDesktopSize(int& width, int& height) override {
    SDL_DisplayMode mode;
    if (headless_ || SDL_GetDesktopDisplayMode(0, &mode) != 0) {
      width = 3840;
      height = 2160;
      return;
    }
    width = mode.w;
    height = mode.h;
  }

  void GetFrameExtra(bool frameless, int& width, int& height) override {
    width = frameless ? 0 : frame_width_;
    height = frameless ? 0 : frame_height_;
  }

  bool CreateWindow(const SWindowPlacement& placement, const std::string& title) override {
    DestroyWindow();
    window_ = SDL_CreateWindow(title.c_str(), placement.x, placement.y, placement.width, placement.height,
                               WindowFlags(placement));
    if (!window_) return true;
    UpdateFrameExtra();
    return false;
  }

  bool HasWindow() const override { return window_ != nullptr; }

  void DestroyWindow() override {
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
  }

  void SetPlacement(const SWindowPlacement& placement) override {
    if (!window_) return;
    SDL_SetWindowBordered(window_, placement.frameless ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(window_, placement.resizable && !placement.frameless ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowSize(window_, placement.width, placement.height);
    SDL_SetWindowPosition(window_, placement.x, placement.y);
    UpdateFrameExtra();
  }

  void GetClientSize(int& width, int& height) override {
    width = height = 0;
    if (window_) SDL_GetWindowSize(window_, &width, &height);
  }

  bool IsMaximized() override { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED); }

  void RestoreWindow() override {
    if (window_) SDL_RestoreWindow(window_);
  }

  void SetTitle(const std::string& utf8) override {
    if (window_) SDL_SetWindowTitle(window_, utf8.c_str());
  }

  void ShowCursor(bool show) override { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

  void WarpMouse(int x, int y) override {
    if (window_) SDL_WarpMouseInWindow(window_, x, y);
  }

  bool IsMinimized() override { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED); }

  void MinimizeWindow() override {
    if (window_) SDL_MinimizeWindow(window_);
  }

  void SetFullscreen(bool fullscreen) override {
    if (window_) SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }

  bool PollEvent(SWindowEvent& event) override {
    if (!posted_.empty()) {
      event = posted_.front();
      posted_.pop_front();
      return true;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (Translate(e, event)) return true;
    }
    return false;
  }

  void PostEvent(const SWindowEvent& event) override { posted_.push_back(event); }

  void ShowMessageBox(const std::string& caption, const std::string& text, bool error) override {
    if (!headless_) {
      const Uint32 flags = error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
      if (SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), window_) == 0) return;
    }
    std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
  }

 private:
  void UpdateFrameExtra() {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) {
      frame_width_ = left + right;
      frame_height_ = top + bottom;
    }
  }

  bool Translate(const SDL_Event& e, SWindowEvent& out) {
    switch (e.type) {
      case SDL_QUIT:
        out = {EWindowEvent::kQuit};
        return true;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: out = {EWindowEvent::kClose}; return true;
          case SDL_WINDOWEVENT_MAXIMIZED: out = {EWindowEvent::kMaximized}; return true;
          case SDL_WINDOWEVENT_MINIMIZED: out = {EWindowEvent::kMinimized}; return true;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SIZE_CHANGED: out = {EWindowEvent::kRestored}; return true;
          case SDL_WINDOWEVENT_EXPOSED: out = {EWindowEvent::kExposed}; return true;
          default: return false;
        }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        out = {e.type == SDL_KEYDOWN ? EWindowEvent::kKeyDown : EWindowEvent::kKeyUp};
        out.key = ToVirtualKey(e.key.keysym.sym);
        out.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        return out.key != 0;
      case SDL_MOUSEMOTION:
        out = {EWindowEvent::kMouseMove};
        out.x = e.motion.x;
        out.y = e.motion.y;
        return true;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        out = {e.type == SDL_MOUSEBUTTONDOWN ? EWindowEvent::kMouseDown : EWindowEvent::kMouseUp};
        out.x = e.button.x;
        out.y = e.button.y;
        out.button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
        return true;
      case SDL_MOUSEWHEEL: {
        // One notch is +-120; anything else is passed on as another delta.
        int y = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        out = {EWindowEvent::kWheel};
        out.delta = y * 120;
        return y != 0;
      }
      default:
        return false;
    }
  }

  bool headless_;
  SDL_Window* window_ = nullptr;
  int frame_width_ = 0;
  int frame_height_ = 0;
  std::deque<SWindowEvent> posted_;
};

}  // namespace

std::unique_ptr<IWindowSystem> CreateSdlWindowSystem(bool headless) {
  auto system = std::make_unique<CSdlWindowSystem>(headless);
  if (system->Init()) return nullptr;
  return system;
}

}  // namespace kavelin
