// A picture the stage draws after everything else, over the whole back buffer: the full-window
// video, letterboxed on black.
#pragma once

namespace kavelin {

class IGraphicsRenderer;

class IWindowPicture {
 public:
  virtual ~IWindowPicture() = default;
  // While true the stage draws every frame (power saving or not) and calls draw last.
  virtual bool isShowing() const = 0;
  // Draws into the back buffer, in its pixels; the current target is the back buffer.
  virtual void draw(IGraphicsRenderer& renderer) = 0;
};

}  // namespace kavelin
