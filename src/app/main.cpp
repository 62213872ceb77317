// Process entry of the kavelin executable.
#include "app/stand_in_engine.h"
#include "app/startup.h"

int main(int argc, char** argv) {
  kavelin::SStartupServices services;
  services.make_window_system = [](bool headless) {
    return std::shared_ptr<kavelin::IWindowSystem>(kavelin::CreateSdlWindowSystem(headless));
  };
  services.make_engine = [](kavelin::CMainWindow&) { return std::make_unique<kavelin::CStandInEngine>(); };
  services.clock = &kavelin::SystemClock();
  return kavelin::RunGame(argc, argv, services);
}
