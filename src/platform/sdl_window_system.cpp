// The window system on SDL2.
#include <SDL.h>

#include <array>
#include <cstdio>

#include "platform/key_table.h"
#include "platform/sdl_gl_context.h"
#include "platform/window_system.h"

namespace kavelin {

namespace {

// A frameless window is never made resizable, matching SetPlacement.
Uint32 WindowFlags(const SWindowPlacement& placement) {
  // On a scaled desktop the drawable gets every pixel, so the picture stays sharp.
  Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI;
  if (placement.frameless) flags |= SDL_WINDOW_BORDERLESS;
  if (placement.resizable && !placement.frameless) flags |= SDL_WINDOW_RESIZABLE;
  return flags;
}

class CSdlWindowSystem final : public IWindowSystem {
 public:
  CSdlWindowSystem(bool headless, bool opengl) : headless_(headless), opengl_(opengl) {}
  // Reverse of Init: the pad and its subsystems first, then the window, and video and events last,
  // since the window belongs to the video subsystem.
  ~CSdlWindowSystem() override {
    pad_.reset();
    DestroyWindow();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }

  // Init, CreateWindow and the clipboard methods return true on failure. The hints are set before
  // SDL_InitSubSystem because SDL reads the video driver choice when video starts.
  bool Init() {
    if (headless_) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // Closing the only window must reach the game's close veto, not end the process.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A composition longer than 32 bytes (about ten Japanese characters) comes whole.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return true;
    // Video start-up switches text input on; only the ime tag's entry wants it.
    SDL_StopTextInput();
    // A game without a pad still runs.
    pad_ = CreateSdlGamePad();
    return false;
  }

  // Only display 0 is asked; a headless run or a failed query reports a fixed 3840 x 2160, so
  // callers always get a nonzero size.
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

  // The border sizes cached by UpdateFrameExtra; they stay 0 until a window exists whose borders
  // SDL could report.
  void GetFrameExtra(bool frameless, int& width, int& height) override {
    width = frameless ? 0 : frame_width_;
    height = frameless ? 0 : frame_height_;
  }

  // Any current window is destroyed first, so there is at most one. Returns true when neither the
  // OpenGL nor the plain window could be made.
  bool CreateWindow(const SWindowPlacement& placement, const std::string& title) override {
    DestroyWindow();
    if (opengl_) {
      window_ = SDL_CreateWindow(title.c_str(), placement.x, placement.y, placement.width, placement.height,
                                 WindowFlags(placement) | SDL_WINDOW_OPENGL);
    }
    // Without an OpenGL driver the game still runs, on the software renderer.
    if (!window_) {
      // Reached when opengl_ is off or the OpenGL window failed; CreateGlContext then fails, since
      // a context needs SDL_WINDOW_OPENGL.
      window_ = SDL_CreateWindow(title.c_str(), placement.x, placement.y, placement.width, placement.height,
                                 WindowFlags(placement));
    }
    if (!window_) return true;
    UpdateFrameExtra();
    // A real window may open behind another one or away from the pointer; the system only reports
    // changes, so the starting state is told here.
    if (!headless_) {
      // These go to posted_, which PollEvent drains before any SDL event.
      if (SDL_GetKeyboardFocus() != window_) posted_.push_back({EWindowEvent::kFocusLost});
      if (SDL_GetMouseFocus() != window_) posted_.push_back({EWindowEvent::kMouseLeave});
    }
    return false;
  }

  bool HasWindow() const override { return window_ != nullptr; }

  void DestroyWindow() override {
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
  }

  // The frame extra is recomputed after the border toggle, since that changes it; a frameless
  // placement is made non-resizable as in WindowFlags.
  void SetPlacement(const SWindowPlacement& placement) override {
    if (!window_) return;
    SDL_SetWindowBordered(window_, placement.frameless ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(window_, placement.resizable && !placement.frameless ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowSize(window_, placement.width, placement.height);
    SDL_SetWindowPosition(window_, placement.x, placement.y);
    UpdateFrameExtra();
  }

  // Window units, not pixels: on a desktop scaled by 2 an 800 x 600 window reports 800 x 600 here
  // and 1600 x 1200 from GetDrawableSize.
  void GetClientSize(int& width, int& height) override {
    width = height = 0;
    if (window_) SDL_GetWindowSize(window_, &width, &height);
  }

  void GetPosition(int& x, int& y) override {
    x = y = 0;
    if (window_) SDL_GetWindowPosition(window_, &x, &y);
  }

  void GetDrawableSize(int& width, int& height) override {
    width = height = 0;
    if (window_) SDL_GetWindowSizeInPixels(window_, &width, &height);
  }

  bool IsMaximized() override { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED); }

  void RestoreWindow() override {
    if (window_) SDL_RestoreWindow(window_);
  }

  void SetTitle(const std::string& utf8) override {
    if (window_) SDL_SetWindowTitle(window_, utf8.c_str());
  }

  void ShowCursor(bool show) override { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

  // x and y come in drawable pixels, the unit mouse events are sent out in, and are divided back
  // into window units: at 2 pixels per unit, (400, 300) warps to (200, 150).
  void WarpMouse(int x, int y) override {
    if (!window_) return;
    float sx = 1.0f, sy = 1.0f;
    PixelsPerUnit(sx, sy);
    SDL_WarpMouseInWindow(window_, static_cast<int>(static_cast<float>(x) / sx),
                          static_cast<int>(static_cast<float>(y) / sy));
  }

  bool IsMinimized() override { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED); }

  void MinimizeWindow() override {
    if (window_) SDL_MinimizeWindow(window_);
  }

  void SetFullscreen(bool fullscreen) override {
    if (window_) SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }

  // SDL events are pulled until one yields something, since some translate to nothing (an unmapped
  // key, a zero wheel step) and some to several (a focus loss with keys held). Returns false only
  // when both queues and SDL's queue are empty.
  bool PollEvent(SWindowEvent& event) override {
    if (!posted_.empty()) {
      event = posted_.front();
      posted_.pop_front();
      return true;
    }
    SDL_Event e;
    while (translated_.empty() && SDL_PollEvent(&e)) Translate(e);
    if (translated_.empty()) return false;
    event = translated_.front();
    translated_.pop_front();
    return true;
  }

  void PostEvent(const SWindowEvent& event) override { posted_.push_back(event); }

  bool SetClipboardText(const std::string& utf8) override { return SDL_SetClipboardText(utf8.c_str()) != 0; }
  bool GetClipboardText(std::string& utf8) override {
    char* text = SDL_GetClipboardText();
    if (!text) return true;
    utf8 = text;
    SDL_free(text);
    // An empty clipboard counts as failure, though utf8 is still set to the empty string.
    return utf8.empty();
  }
  // The rectangle tells the input method where the text being composed sits on screen; text input
  // is started only when not already active.
  void StartTextInput(int x, int y, int width, int height) override {
    SDL_Rect rect{x, y, width, height};
    SDL_SetTextInputRect(&rect);
    if (!SDL_IsTextInputActive()) SDL_StartTextInput();
  }
  void StopTextInput() override {
    if (SDL_IsTextInputActive()) SDL_StopTextInput();
  }
  // A headless run, or a message box SDL cannot show, prints to stderr instead as caption: text,
  // dropping the colon when the caption is empty.
  void ShowMessageBox(const std::string& caption, const std::string& text, bool error) override {
    if (!headless_) {
      const Uint32 flags = error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
      if (SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), window_) == 0) return;
    }
    std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
  }

  IGamePad* GamePad() override { return pad_.get(); }

  // With no window, or one made without SDL_WINDOW_OPENGL, this returns null with error set by
  // CreateSdlGlContext.
  std::unique_ptr<IGlContext> CreateGlContext(const SGlContextOptions& options, std::string& error) override {
    return CreateSdlGlContext(window_, options, error);
  }

 private:
  void UpdateFrameExtra() {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) {
      frame_width_ = left + right;
      frame_height_ = top + bottom;
    }
  }

  void Emit(EWindowEvent type) { translated_.push_back({type}); }

  // Drawable pixels per window unit on each axis (1 unless the desktop is scaled).
  void PixelsPerUnit(float& sx, float& sy) {
    // Defaults to 1 and keeps 1 on an axis whose size reads 0, so callers never divide by zero; a
    // 1280-unit window with a 2560-pixel drawable gives sx = 2.
    sx = sy = 1.0f;
    int width = 0, height = 0, pixelWidth = 0, pixelHeight = 0;
    if (!window_) return;
    SDL_GetWindowSize(window_, &width, &height);
    SDL_GetWindowSizeInPixels(window_, &pixelWidth, &pixelHeight);
    if (width > 0 && pixelWidth > 0) sx = static_cast<float>(pixelWidth) / static_cast<float>(width);
    if (height > 0 && pixelHeight > 0) sy = static_cast<float>(pixelHeight) / static_cast<float>(height);
  }

  // A pointer position in drawable pixels, as the layout maps them.
  void ToPixels(int& x, int& y) {
    float sx, sy;
    PixelsPerUnit(sx, sy);
    if (sx == 1.0f && sy == 1.0f) return;
    x = static_cast<int>(static_cast<float>(x) * sx);
    y = static_cast<int>(static_cast<float>(y) * sy);
  }

  void OnKey(const SDL_KeyboardEvent& key, bool down) {
    const int scancode = key.keysym.scancode;
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return;
    if (down) {
      // Auto-repeat is the input's business (its repeat delay), not the keyboard's.
      if (scan_key_[scancode] != 0) return;
      // Num Lock is read from the event's own modifiers, so the keypad mapping follows its state
      // at the moment of the press.
      const int virtual_key = VirtualKeyFor(key.keysym.sym, scancode, (key.keysym.mod & KMOD_NUM) != 0);
      // Only codes 1 to 255 are kept, the range key_holds_ can index; unmapped keys give 0 and are
      // dropped.
      if (virtual_key <= 0 || virtual_key >= kVirtualKeys) return;
      scan_key_[scancode] = virtual_key;
      // Keys sharing a code give one down and one up: left Shift down (count 1, kKeyDown), right
      // Shift down (2, nothing), left Shift up (1, nothing), right Shift up (0, kKeyUp).
      if (key_holds_[virtual_key]++ == 0) EmitKey(EWindowEvent::kKeyDown, virtual_key, key.keysym.mod);
    } else {
      // Released as the code it was pressed as, even if the layout changed in between.
      const int virtual_key = scan_key_[scancode];
      // A release whose press was dropped, or already undone by ReleaseAllKeys, is ignored.
      if (virtual_key == 0) return;
      scan_key_[scancode] = 0;
      if (--key_holds_[virtual_key] == 0) EmitKey(EWindowEvent::kKeyUp, virtual_key, key.keysym.mod);
    }
  }

  void EmitKey(EWindowEvent type, int virtual_key, Uint16 mod) {
    SWindowEvent out{type};
    out.key = virtual_key;
    out.alt = (mod & KMOD_ALT) != 0;
    translated_.push_back(out);
  }

  // Key releases that happen while another window has the keyboard are never reported.
  void ReleaseAllKeys() {
    // Clearing scan_key_ sends the later SDL releases of these keys into OnKey's virtual_key == 0
    // return, so no second kKeyUp follows. Key-ups then go out in ascending code order with no
    // modifiers.
    scan_key_.fill(0);
    for (int virtual_key = 0; virtual_key < kVirtualKeys; ++virtual_key) {
      if (key_holds_[virtual_key] == 0) continue;
      key_holds_[virtual_key] = 0;
      EmitKey(EWindowEvent::kKeyUp, virtual_key, 0);
    }
  }

  // Appends zero or more events to translated_ for one SDL event; types not handled here are
  // dropped.
  void Translate(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        Emit(EWindowEvent::kQuit);
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: Emit(EWindowEvent::kClose); break;
          case SDL_WINDOWEVENT_MAXIMIZED: Emit(EWindowEvent::kMaximized); break;
          case SDL_WINDOWEVENT_MINIMIZED: Emit(EWindowEvent::kMinimized); break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SIZE_CHANGED: Emit(EWindowEvent::kRestored); break;
          case SDL_WINDOWEVENT_EXPOSED: Emit(EWindowEvent::kExposed); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: Emit(EWindowEvent::kFocusGained); break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            // Key-ups are queued before kFocusLost, so the game sees its keys released before it
            // learns of the focus loss.
            ReleaseAllKeys();
            Emit(EWindowEvent::kFocusLost);
            break;
          case SDL_WINDOWEVENT_ENTER: Emit(EWindowEvent::kMouseEnter); break;
          case SDL_WINDOWEVENT_LEAVE: Emit(EWindowEvent::kMouseLeave); break;
          default: break;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        OnKey(e.key, e.type == SDL_KEYDOWN);
        break;
      case SDL_MOUSEMOTION: {
        SWindowEvent out{EWindowEvent::kMouseMove};
        out.x = e.motion.x;
        out.y = e.motion.y;
        // Positions leave in drawable pixels, the unit the layout uses.
        ToPixels(out.x, out.y);
        translated_.push_back(out);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        SWindowEvent out{e.type == SDL_MOUSEBUTTONDOWN ? EWindowEvent::kMouseDown : EWindowEvent::kMouseUp};
        out.x = e.button.x;
        out.y = e.button.y;
        ToPixels(out.x, out.y);
        switch (e.button.button) {
          case SDL_BUTTON_LEFT: out.button = 0; break;
          case SDL_BUTTON_RIGHT: out.button = 1; break;
          case SDL_BUTTON_X1: out.button = 3; break;
          case SDL_BUTTON_X2: out.button = 4; break;
          default: out.button = 2; break;
        }
        translated_.push_back(out);
        break;
      }
      case SDL_TEXTINPUT: {
        SWindowEvent out{EWindowEvent::kTextInput};
        out.text = e.text.text;
        translated_.push_back(std::move(out));
        break;
      }
      case SDL_TEXTEDITING: {
        SWindowEvent out{EWindowEvent::kTextEditing};
        out.text = e.edit.text;
        out.x = e.edit.start;
        translated_.push_back(std::move(out));
        break;
      }
      case SDL_TEXTEDITING_EXT: {
        SWindowEvent out{EWindowEvent::kTextEditing};
        if (e.editExt.text) out.text = e.editExt.text;
        out.x = e.editExt.start;
        // SDL allocates the extended text and leaves freeing it to the receiver, so it is freed
        // here once copied into out.text.
        SDL_free(e.editExt.text);
        translated_.push_back(std::move(out));
        break;
      }
      case SDL_MOUSEWHEEL: {
        // One notch is +-120; anything else is passed on as another delta, which the input ignores.
        int y = e.wheel.y;
        // Undoing the flip makes the sign match unflipped scrolling; two notches in one event give
        // 240.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        if (y == 0) break;
        SWindowEvent out{EWindowEvent::kWheel};
        out.delta = y * 120;
        translated_.push_back(out);
        break;
      }
      default:
        break;
    }
  }

  static constexpr int kVirtualKeys = 256;

  bool headless_;
  bool opengl_;
  SDL_Window* window_ = nullptr;
  int frame_width_ = 0;
  int frame_height_ = 0;
  std::deque<SWindowEvent> posted_;
  std::deque<SWindowEvent> translated_;
  std::array<int, SDL_NUM_SCANCODES> scan_key_{};  // the virtual key each held scan code went down as
  std::array<int, kVirtualKeys> key_holds_{};     // how many held keys give each virtual key
  std::unique_ptr<IGamePad> pad_;
};

}  // namespace

// Returns null when Init fails; a missing game pad does not fail it.
std::unique_ptr<IWindowSystem> CreateSdlWindowSystem(bool headless, bool opengl) {
  auto system = std::make_unique<CSdlWindowSystem>(headless, opengl);
  if (system->Init()) return nullptr;
  return system;
}

}  // namespace kavelin
