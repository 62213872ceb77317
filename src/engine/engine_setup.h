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
  // Where finished frames go; null = nowhere (headless runs).
  std::unique_ptr<IFramePresenter> presenter;
  std::unique_ptr<IEnginePlatform> platform;
  // Sound goes to the audio device when there is one; else it is mixed in step with the frame clock
  // and dropped, or written to audio_file (automated runs, never through a device).
  bool open_audio_device = false;
  std::string audio_file;
};

// The renderer: the software renderer for now, whatever "fsr" and "ini.ForceSoftwareRender" say,
// as no GPU renderer exists yet. Null with error set when the renderer cannot start; the caller
// takes the boot-failure path.
std::unique_ptr<CKavelin> CreateGameEngine(SEngineSetup setup, std::string& error);

}  // namespace kavelin
