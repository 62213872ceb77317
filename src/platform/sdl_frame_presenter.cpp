// The SDL presenter: the back buffer goes into a streaming texture of SDL_PIXELFORMAT_RGB888 (bytes
// B, G, R, X in memory on little-endian machines), copied to the window (scaled into the layout's
// rectangle, bars drawn over the free sides) and shown.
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
      if (barTexture_) SDL_DestroyTexture(barTexture_);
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

  void setLayout(const SPresentLayout& layout) override {
    layout_ = layout;
    layout_.bar = nullptr;
    hasBar_ = false;
    if (!layout.bar || layout.barWidth < 1 || layout.barHeight < 1 || attach()) return;
    if (!barTexture_ || barWidth_ != layout.barWidth || barHeight_ != layout.barHeight) {
      if (barTexture_) SDL_DestroyTexture(barTexture_);
      barTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, layout.barWidth,
                                      layout.barHeight);
      barWidth_ = layout.barWidth;
      barHeight_ = layout.barHeight;
    }
    hasBar_ =
        barTexture_ && SDL_UpdateTexture(barTexture_, nullptr, layout.bar, static_cast<int>(layout.barPitch)) == 0;
  }

 private:
  // The window ids SDL hands out start at 1 and only grow; the engine has one window at a time.
  static constexpr Uint32 kMaxWindowId = 4096;

  bool attach() {
    if (window_ && SDL_GetWindowFromID(windowId_) == window_) return false;
    window_ = nullptr;
    renderer_ = nullptr;
    texture_ = nullptr;
    barTexture_ = nullptr;
    hasBar_ = false;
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
    if (layout_.clientWidth < 1 || layout_.clientHeight < 1) {
      if (SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) != 0) return true;
    } else if (copyLaidOut(width, height)) {
      return true;
    }
    SDL_RenderPresent(renderer_);
    return false;
  }

  // The frame into its rectangle over black, then the bars. A layout made for another output size
  // (the window changed since) is stretched to the output.
  bool copyLaidOut(int width, int height) {
    int outWidth = 0, outHeight = 0;
    if (SDL_GetRendererOutputSize(renderer_, &outWidth, &outHeight) != 0) return true;
    const float sx = static_cast<float>(outWidth) / static_cast<float>(layout_.clientWidth);
    const float sy = static_cast<float>(outHeight) / static_cast<float>(layout_.clientHeight);
    const SDL_FRect frame{layout_.x * sx, layout_.y * sy, layout_.width * sx, layout_.height * sy};
    const bool same = frame.w == static_cast<float>(width) && frame.h == static_cast<float>(height);
    SDL_SetTextureScaleMode(texture_, same ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    if (SDL_RenderClear(renderer_) != 0) return true;
    if (SDL_RenderCopyF(renderer_, texture_, nullptr, &frame) != 0) return true;
    if (!hasBar_) return false;
    const float bw = static_cast<float>(barWidth_) * sx, bh = static_cast<float>(barHeight_) * sy;
    const SDL_FRect bars[2] = {
        {0, 0, bw, bh}, {static_cast<float>(layout_.bar1X) * sx, static_cast<float>(layout_.bar1Y) * sy, bw, bh}};
    for (const SDL_FRect& bar : bars)
      if (SDL_RenderCopyF(renderer_, barTexture_, nullptr, &bar) != 0) return true;
    return false;
  }

  SDL_Window* window_ = nullptr;
  Uint32 windowId_ = 0;
  SDL_Renderer* renderer_ = nullptr;
  bool ownsRenderer_ = false;
  SDL_Texture* texture_ = nullptr;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  SPresentLayout layout_;  // its bar pointer is never kept
  SDL_Texture* barTexture_ = nullptr;
  int barWidth_ = 0, barHeight_ = 0;
  bool hasBar_ = false;
};

}  // namespace

std::unique_ptr<IFramePresenter> CreateSdlFramePresenter() { return std::make_unique<CSdlFramePresenter>(); }

}  // namespace kavelin
