// The engine's construction with its real subsystems.
#include "engine/engine_setup.h"

#include <cstdio>
#include <cstdlib>

#include "engine/engine_input.h"
#include "engine/engine_sound.h"
#include "engine/engine_stage.h"
#include "engine/save_data.h"
#include "files/kavelin_pack_file.h"
#include "graphics/gl_renderer.h"
#include "graphics/image_loaders.h"
#include "graphics/software_renderer.h"
#include "graphics/surface_manager.h"
#include "lua/lua_host.h"
#include "platform/clock.h"
#include "platform/window_system.h"
#include "vars/dynamic_variables.h"

namespace kavelin {
namespace {

// Empty when KAVELIN_RENDERER is unset, so neither "software" nor "gl" matches and the default
// choice applies.
std::string RendererOverride() {
  const char* value = std::getenv("KAVELIN_RENDERER");
  return value ? value : "";
}

// The GPU renderer when it should and can run; null otherwise, with why saying which and why.
std::shared_ptr<CGlRenderer> ChooseGpuRenderer(IWindowSystem& windows, bool headless, std::string& why) {
  const std::string override = RendererOverride();
  if (override == "software") {
    why = "KAVELIN_RENDERER=software";
    return nullptr;
  }
  if (ForceSoftwareRenderSetting()) {
    why = "asked for by fsr or FORCE_SOFTWARE_RENDER";
    return nullptr;
  }
  auto gl = std::make_shared<CGlRenderer>();
  CGlRenderer::SOptions options;
  const char* debug = std::getenv("KAVELIN_GL_DEBUG");
  // Debug is on only for a set, non-empty value other than "0": unset, "" and "0" turn it off,
  // while "1" turns it on.
  options.debug = debug && *debug && std::string(debug) != "0";
  // Headless runs swap without waiting for the retrace (interval 0); a visible window syncs to it
  // (interval 1).
  options.swapInterval = headless ? 0 : 1;
  // A CPU rasterizer blends every layer through a general pipeline; the integer blitters win.
  options.acceptCpuRasterizer = override == "gl";
  std::string error;
  // init returns true on failure; cpuRasterizer() separates a rejected CPU rasterizer from OpenGL
  // not starting, which only changes the log text.
  if (gl->init(windows, options, error)) {
    why = gl->cpuRasterizer()
              ? error + ", where the software renderer is faster (KAVELIN_RENDERER=gl uses OpenGL anyway)"
              : "OpenGL cannot start: " + error;
    return nullptr;
  }
  why = gl->rendererName() + ", " + gl->versionName();
  return gl;
}

}  // namespace

// Makes the same two software checks that ChooseGpuRenderer makes first, so the caller can decide
// how to create the window before any renderer exists.
bool SoftwareRendererForced() { return RendererOverride() == "software" || ForceSoftwareRenderSetting(); }

std::unique_ptr<CKavelin> CreateGameEngine(SEngineSetup setup, std::string& error) {
  const CDynamicVariables& settings = CDynamicVariables::Instance();
  if (!setup.windows) {
    error = "there is no window to draw into";
    return nullptr;
  }
  std::string why;
  GraphicsRendererPtr renderer = ChooseGpuRenderer(*setup.windows, setup.headless, why);
  const bool software = renderer == nullptr;
  if (software) {
    auto memory = std::make_shared<CSoftwareRenderer>(std::move(setup.presenter));
    // It draws at the game's size and scales when presenting. A renderer without a back buffer
    // would run the game showing nothing, silently.
    const int game_width = settings.GetInt("ini.Width"), game_height = settings.GetInt("ini.Height");
    // With both ini sizes positive, the back buffer is the game size, e.g. 800x600. If either is 0
    // or unset, it is the window's client size. init returns true on failure.
    if (game_width > 0 && game_height > 0 ? memory->init(game_width, game_height) : memory->init(*setup.windows)) {
      error = "the software renderer cannot start (the window has no client area)";
      return nullptr;
    }
    renderer = std::move(memory);
  }
  std::fprintf(stderr, "kavelin: renderer: %s (%s)\n", software ? "software" : "OpenGL", why.c_str());
  int width = settings.GetInt("ini.Width");
  int height = settings.GetInt("ini.Height");
  // Unset ini sizes fall back to the renderer's back buffer, e.g. ini.Width 0 with a 1280-wide
  // buffer gives 1280.
  if (width <= 0) width = renderer->getWidth();
  if (height <= 0) height = renderer->getHeight();

  auto surfaces = std::make_shared<CSurfaceManager>(CreateImageLoaders(std::make_shared<CKavelinPackFileFactory>()),
                                                    renderer, SurfaceCacheLimitSetting());
  auto lua = std::make_unique<CLua>();
  lua->SetSurfaceManager(surfaces);
  // Plain references are kept because the owning pointers move into services below, and
  // AttachEngine needs them after the engine exists.
  CLua& lua_ref = *lua;
  auto input = std::make_unique<CEngineInput>();
  auto stage = std::make_unique<CEngineStage>(renderer, std::move(surfaces), &input->input(), width, height, software);
  stage->stage().setPowerSaving(settings.GetBool("ini.PowerSaving"));
  stage->SetScreenOptions(settings.GetBool("ini.SideCut"), settings.GetString("ini.SidePicture"));
  int client_width = 0, client_height = 0;
  // The first layout uses the window's current drawable size; a zero size leaves OnRestoredSize
  // doing nothing.
  setup.windows->GetDrawableSize(client_width, client_height);
  stage->OnRestoredSize(client_width, client_height);
  CEngineStage& stage_ref = *stage;

  // Fades run as tweens on the stage's registry, so they advance with the stage's other tweens.
  auto sound = std::make_unique<CSoundSystem>(std::make_shared<CKavelinPackFileFactory>(),
                                              std::make_unique<CTweenSoundFades>(stage_ref.tweens()));
  // A named audio file wins over the device; WriteTo returns true on failure, which aborts the
  // whole setup.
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
  auto engine_sound = std::make_unique<CEngineSound>(std::move(sound), setup.fixed_step);
  // The stage takes the video's picture here, while engine_sound is still reachable before it
  // moves into services.
  stage_ref.stage().setWindowPicture(engine_sound->video().picture());
  services.sound = std::move(engine_sound);
  services.stage = std::move(stage);
  services.platform = std::move(setup.platform);
  services.lua = std::move(lua);
  auto save_data = std::make_unique<CSaveData>();
  CSaveData& save_data_ref = *save_data;
  services.save_data = std::move(save_data);
  if (setup.fixed_step) {
    // Static, so a single work clock serves the whole process and outlives this function; without
    // fixed_step, services.clock keeps its default.
    static CWorkClock work_clock;
    services.clock = &work_clock;
  }
  auto engine = std::make_unique<CKavelin>(std::move(services));
  // These are attached only once CKavelin exists, since each keeps a reference to the engine.
  stage_ref.AttachEngine(*engine);
  lua_ref.AttachEngine(*engine);
  save_data_ref.AttachEngine(*engine);
  return engine;
}

}  // namespace kavelin
