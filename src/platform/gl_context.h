// An OpenGL 3.3 core context on the game window, for the GPU renderer: made current on the main
// thread, swapped once a frame. The renderer calls GL itself (through libepoxy); only the context
// and the swap come from the window system.
#pragma once

namespace kavelin {

class IGlContext {
 public:
  virtual ~IGlContext() = default;
  // The window's drawable size in pixels (0 x 0 while minimised on some systems).
  virtual void GetDrawableSize(int& width, int& height) = 0;
  // Makes this context current on the calling thread. true = failure.
  virtual bool MakeCurrent() = 0;
  // Shows the default framebuffer.
  virtual void Swap() = 0;
  // Whether the window is minimised: nothing is shown then, so the renderer skips the swap.
  virtual bool IsMinimized() = 0;
};

struct SGlContextOptions {
  // A debug context: the driver reports errors through GL_KHR_debug.
  bool debug = false;
  // 1 waits for the vertical retrace; headless runs use 0.
  int swap_interval = 1;
};

}  // namespace kavelin
