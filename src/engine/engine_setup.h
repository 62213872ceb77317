// Building the engine the executable runs: the input, the graphics set-up (renderer, surface
// manager, stage) and the engine object wired to them.
#pragma once

#include <memory>
#include <string>

#include "engine/kavelin.h"

namespace kavelin {

class IWindowSystem;
class IFramePresenter;

struct SEngineSetup {
  // The game window, already created; its client size is the renderer's back buffer size.
  IWindowSystem* windows = nullptr;
  // Where the software renderer's finished frames go; null = nowhere (headless runs).
  std::unique_ptr<IFramePresenter> presenter;
  // No visible window: the GPU renderer does not wait for the vertical retrace.
  bool headless = false;
  // Frames advance by exactly 1000/60 ms: the engine's busy-script guard then counts work, not
  // wall time, so the run is reproducible on a loaded machine.
  bool fixed_step = false;
  std::unique_ptr<IEnginePlatform> platform;
  // Sound goes to the audio device when there is one; else it is mixed in step with the frame clock
  // and dropped, or written to audio_file (automated runs, never through a device).
  bool open_audio_device = false;
  std::string audio_file;
};

// Whether the software renderer is asked for: KAVELIN_RENDERER=software, "fsr" or
// "ini.ForceSoftwareRender". The window is then made without OpenGL.
bool SoftwareRendererForced();

// The renderer is the OpenGL one unless the software renderer is asked for, OpenGL cannot start,
// or OpenGL rasterizes on the CPU (llvmpipe and the like, where the software renderer is faster;
// KAVELIN_RENDERER=gl keeps OpenGL there). Standard error gets one line saying which runs and why.
// Null with error set when no renderer can start; the caller takes the boot-failure path.
std::unique_ptr<CKavelin> CreateGameEngine(SEngineSetup setup, std::string& error);

}  // namespace kavelin
