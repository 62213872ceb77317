// The engine's construction with its real subsystems.
#include "engine/engine_setup.h"

#include "engine/engine_input.h"
#include "engine/engine_sound.h"
#include "engine/engine_stage.h"
#include "files/kavelin_pack_file.h"
#include "graphics/image_loaders.h"
#include "graphics/software_renderer.h"
#include "graphics/surface_manager.h"
#include "lua/lua_host.h"
#include "platform/window_system.h"
#include "vars/dynamic_variables.h"

namespace kavelin {

std::unique_ptr<CKavelin> CreateGameEngine(SEngineSetup setup, std::string& error) {
  const CDynamicVariables& settings = CDynamicVariables::Instance();
  auto renderer = std::make_shared<CSoftwareRenderer>(std::move(setup.presenter));
  // A renderer without a back buffer would run the game showing nothing, silently.
  if (!setup.windows || renderer->init(*setup.windows)) {
    error = "the software renderer cannot start (the window has no client area)";
    return nullptr;
  }
  int width = settings.GetInt("ini.Width");
  int height = settings.GetInt("ini.Height");
  if (width <= 0) width = renderer->getWidth();
  if (height <= 0) height = renderer->getHeight();

  auto surfaces = std::make_shared<CSurfaceManager>(CreateImageLoaders(std::make_shared<CKavelinPackFileFactory>()),
                                                    renderer, SurfaceCacheLimitSetting());
  auto lua = std::make_unique<CLua>();
  lua->SetSurfaceManager(surfaces);
  CLua& lua_ref = *lua;
  auto input = std::make_unique<CEngineInput>();
  auto stage = std::make_unique<CEngineStage>(renderer, std::move(surfaces), &input->input(), width, height, true);
  stage->stage().setPowerSaving(settings.GetBool("ini.PowerSaving"));
  CEngineStage& stage_ref = *stage;

  auto sound = std::make_unique<CSoundSystem>(std::make_shared<CKavelinPackFileFactory>());
  if (!setup.audio_file.empty()) {
    if (sound->WriteTo(setup.audio_file)) {
      error = "cannot write the audio file " + setup.audio_file;
      return nullptr;
    }
  } else if (setup.open_audio_device) {
    // Without a sound card the game runs silently.
    sound->UseDevice(OpenAudioDevice(
        [&mixer = sound->mixer()](std::int16_t* out, std::size_t frames) { mixer.Render(out, frames); }));
  }

  SEngineServices services;
  services.input = std::move(input);
  services.sound = std::make_unique<CEngineSound>(std::move(sound));
  services.stage = std::move(stage);
  services.platform = std::move(setup.platform);
  services.lua = std::move(lua);
  auto engine = std::make_unique<CKavelin>(std::move(services));
  stage_ref.AttachEngine(*engine);
  lua_ref.AttachEngine(*engine);
  return engine;
}

}  // namespace kavelin
