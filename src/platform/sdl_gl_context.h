// The SDL side of the OpenGL context service, used by the SDL window system.
#pragma once

#include <memory>
#include <string>

#include "platform/gl_context.h"

struct SDL_Window;

namespace kavelin {

// A 3.3 core context on window (made with SDL_WINDOW_OPENGL), current on return. null with error set.
std::unique_ptr<IGlContext> CreateSdlGlContext(SDL_Window* window, const SGlContextOptions& options,
                                               std::string& error);

}  // namespace kavelin
