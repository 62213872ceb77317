// Process entry of the kavelin executable.
#include "app/startup.h"
#include "engine/kavelin.h"
#include "engine/window_platform.h"

int main(int argc, char** argv) {
  kavelin::SStartupServices services;
  services.make_window_system = [](bool headless) {
    return std::shared_ptr<kavelin::IWindowSystem>(kavelin::CreateSdlWindowSystem(headless));
  };
  services.make_engine = [](kavelin::CMainWindow& window) {
    kavelin::SEngineServices engine_services;
    engine_services.platform = std::make_unique<kavelin::CWindowPlatform>(window.windows());
    return std::make_unique<kavelin::CKavelin>(std::move(engine_services));
  };
  services.clock = &kavelin::SystemClock();
  return kavelin::RunGame(argc, argv, services);
}
