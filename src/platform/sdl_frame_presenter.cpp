// The SDL presenter: the back buffer goes into a streaming texture of SDL_PIXELFORMAT_RGB888 (bytes
// B, G, R, X in memory on little-endian machines), copied to the window and shown.
#include <SDL.h>
#include <SDL_stdinc.h>

#include "platform/frame_presenter.h"

namespace kavelin {
namespace {

class CSdlFramePresenter final : public IFramePresenter {
 public:
  ~CSdlFramePresenter() override {
    // Texture and renderer belong to a window that may already be gone (SDL then freed them).
    if (window_ && SDL_GetWindowFromID(windowId_) == window_) {
      if (texture_) SDL_DestroyTexture(texture_);
      if (ownsRenderer_ && renderer_) SDL_DestroyRenderer(renderer_);
    }
  }

  bool present(const std::uint8_t* pixels, std::size_t pitch, int width, int height) override {
    return show(pixels, pitch, width, height, 0, 0, width, height);
  }

  bool presentRect(const std::uint8_t* pixels, std::size_t pitch, int width, int height, int x, int y, int w,
                   int h) override {
    return show(pixels, pitch, width, height, x, y, w, h);
  }

 private:
  // The window ids SDL hands out start at 1 and only grow; the engine has one window at a time.
  static constexpr Uint32 kMaxWindowId = 4096;

  bool attach() {
    if (window_ && SDL_GetWindowFromID(windowId_) == window_) return false;
    window_ = nullptr;
    renderer_ = nullptr;
    texture_ = nullptr;
    ownsRenderer_ = false;
    for (Uint32 id = kMaxWindowId; id >= 1; --id) {
      if (SDL_Window* window = SDL_GetWindowFromID(id)) {
        window_ = window;
        windowId_ = id;
        break;
      }
    }
    if (!window_) return true;
    renderer_ = SDL_GetRenderer(window_);
    if (!renderer_) {
      // Without a display a GL renderer only costs a software GL stack; SDL's own blitter does.
      const char* driver = SDL_GetCurrentVideoDriver();
      const bool offscreen = driver && SDL_strcmp(driver, "offscreen") == 0;
      if (offscreen) {
        // The window surface must not be backed by a GL texture either.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      } else {
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
      }
      if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
      ownsRenderer_ = renderer_ != nullptr;
    }
    return renderer_ == nullptr;
  }

  bool show(const std::uint8_t* pixels, std::size_t pitch, int width, int height, int x, int y, int w, int h) {
    if (!pixels || width < 1 || height < 1 || w < 1 || h < 1) return true;
    if (attach()) return true;
    if (!texture_ || textureWidth_ != width || textureHeight_ != height) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
      if (!texture_) return true;
      textureWidth_ = width;
      textureHeight_ = height;
      // A new texture holds nothing yet: upload the whole frame whatever the rectangle.
      x = y = 0;
      w = width;
      h = height;
    }
    const SDL_Rect rect{x, y, w, h};
    const std::uint8_t* first = pixels + static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * 4;
    if (SDL_UpdateTexture(texture_, &rect, first, static_cast<int>(pitch)) != 0) return true;
    if (SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) != 0) return true;
    SDL_RenderPresent(renderer_);
    return false;
  }

  SDL_Window* window_ = nullptr;
  Uint32 windowId_ = 0;
  SDL_Renderer* renderer_ = nullptr;
  bool ownsRenderer_ = false;
  SDL_Texture* texture_ = nullptr;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
};

}  // namespace

std::unique_ptr<IFramePresenter> CreateSdlFramePresenter() { return std::make_unique<CSdlFramePresenter>(); }

}  // namespace kavelin
