// Filling in the null subsystems.
#include "engine/engine_services.h"

namespace kavelin {

// Only empty members are filled, so subsystems already supplied are kept. clock is not touched.
void SEngineServices::FillNulls() {
  if (!input) input = std::make_unique<CNullInput>();
  if (!stage) stage = std::make_unique<CNullStage>();
  if (!messages) messages = std::make_unique<CNullMessages>();
  if (!sound) sound = std::make_unique<CNullSound>();
  if (!backlog) backlog = std::make_unique<CNullBacklog>();
  if (!save_data) save_data = std::make_unique<CNullSaveData>();
  if (!lua) lua = std::make_unique<CNullLua>();
  if (!touch) touch = std::make_unique<CNullTouch>();
  if (!http) http = std::make_unique<CNullHttp>();
  if (!debug) debug = std::make_unique<CNullDebug>();
  if (!platform) platform = std::make_unique<CNullPlatform>();
}

}  // namespace kavelin
