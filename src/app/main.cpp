// Process entry of the kavelin executable.
#include <cstdio>

#include "app/startup.h"
#include "engine/engine_setup.h"
#include "engine/window_platform.h"
#include "platform/frame_presenter.h"

int main(int argc, char** argv) {
  kavelin::SStartupServices services;
  services.make_window_system = [](bool headless) {
    // The GPU renderer needs a window made for OpenGL.
    return std::shared_ptr<kavelin::IWindowSystem>(
        kavelin::CreateSdlWindowSystem(headless, !kavelin::SoftwareRendererForced()));
  };
  services.make_engine = [](kavelin::CMainWindow& window) -> std::unique_ptr<kavelin::IGameEngine> {
    kavelin::SEngineSetup setup;
    setup.windows = &window.windows();
    setup.headless = window.options().headless;
    setup.fixed_step = window.options().fixed_step;
    // Headless runs show nothing: frames stay in the back buffer for screenshots.
    if (!window.options().headless) setup.presenter = kavelin::CreateSdlFramePresenter();
    setup.platform = std::make_unique<kavelin::CWindowPlatform>(window.windows(), &window);
    setup.audio_file = window.options().audio_file;
    setup.open_audio_device = !window.options().headless && setup.audio_file.empty();
    std::string error;
    auto engine = kavelin::CreateGameEngine(std::move(setup), error);
    if (!engine) std::fprintf(stderr, "kavelin: %s\n", error.c_str());
    return engine;
  };
  services.clock = &kavelin::SystemClock();
  return kavelin::RunGame(argc, argv, services);
}
