// Process start-up and shutdown: the command line, the game folder, the main archive, the
// configuration, the single-instance and screen-saver checks, the save folder, the window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/game_application.h"
#include "app/main_window.h"

namespace kavelin {

// The main archive in the game folder: <exe base>.pfs, root.pfs, X.pfs beside a Windows executable
// X.exe, the only *.pfs; empty when there is none. Names match with ASCII letters folded.
std::string ChooseMainArchive(const std::string& game_folder, const std::string& executable_base);

// The save folder from "ini.SavePath" and "ini.SavePathCSIDL": the game folder when the path is empty,
// below the game folder for a negative number, below the special folder otherwise (an unknown number
// falls back to the game folder).
std::string DetermineSaveFolder(const std::string& game_folder);

// The text shown when the boot script cannot be loaded.
std::string BuildBootFailureReport();

// Automated-run options from the argument map (-headless, -fixedstep, -frames N, -input F, -shots S, -audio F, fsr).
SRunOptions ReadRunOptions(const CArgumentMap& arguments);

// Everything start-up needs from outside, so tests can run it without SDL.
struct SStartupServices {
  // Shared so that a test can look at the window system after the run.
  std::function<std::shared_ptr<IWindowSystem>(bool headless)> make_window_system;
  CMainWindow::EngineFactory make_engine;
  IClock* clock = nullptr;
};

// The whole process from the parsed command line to shutdown. Returns the exit code.
int RunGame(int argc, const char* const* argv, const SStartupServices& services);

}  // namespace kavelin
