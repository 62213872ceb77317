// OpenGL contexts through SDL: on X11 through GLX, with the offscreen driver through EGL (Mesa's
// llvmpipe when no GPU is present).
#include "platform/sdl_gl_context.h"

#include <SDL.h>

namespace kavelin {
namespace {

class CSdlGlContext final : public IGlContext {
 public:
  CSdlGlContext(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
  ~CSdlGlContext() override { SDL_GL_DeleteContext(context_); }
  CSdlGlContext(const CSdlGlContext&) = delete;
  CSdlGlContext& operator=(const CSdlGlContext&) = delete;

  void GetDrawableSize(int& width, int& height) override { SDL_GL_GetDrawableSize(window_, &width, &height); }
  bool MakeCurrent() override { return SDL_GL_MakeCurrent(window_, context_) != 0; }
  void Swap() override { SDL_GL_SwapWindow(window_); }
  bool IsMinimized() override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0; }

 private:
  SDL_Window* window_;
  SDL_GLContext context_;
};

}  // namespace

std::unique_ptr<IGlContext> CreateSdlGlContext(SDL_Window* window, const SGlContextOptions& options,
                                               std::string& error) {
  if (!window) {
    error = "there is no window";
    return nullptr;
  }
  if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
    error = "the window was not made for OpenGL";
    return nullptr;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, options.debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
  // The renderer draws into its own framebuffer object; the window's needs colour only.
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
    return nullptr;
  }
  // Some systems refuse a swap interval (Xvfb's GLX): frames are then paced by the main loop alone.
  SDL_GL_SetSwapInterval(options.swap_interval);
  return std::make_unique<CSdlGlContext>(window, context);
}

}  // namespace kavelin
