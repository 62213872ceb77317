/*
 * Runs the process from the command line to the exit code. Run options, scripted input and
 * screenshot paths are read and made absolute first, while the current folder is still the launch
 * folder. Then the game folder is entered, the main archive chosen and the configuration loaded,
 * and the single-instance and screen-saver checks may end the run early. Paths and arguments are
 * next converted to the game's encoding, the save folder is made and the main window runs. Missing
 * or failed screenshots set the exit code to 1.
 */
#include "app/startup.h"

#include <cstdio>
#include <filesystem>

#include "app/configuration.h"
#include "core/encoding.h"
#include "core/number.h"
#include "files/file.h"
#include "files/file_name.h"
#include "files/file_system.h"
#include "files/os_path.h"
#include "files/pack_file.h"
#include "platform/single_instance.h"
#include "platform/user_folders.h"
#include "vars/dynamic_variables.h"

namespace kavelin {

namespace {

// Caption and text of the message boxes shown when the window or the boot fails.
constexpr const char kBootErrorCaption[] = "起動エラー";
constexpr const char kWindowFailure[] =
    "ウィンドウの生成に失敗しました。\nデスクトップ解像度が低すぎることが原因の可能性があります。";

bool EqualsFolded(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The unsigned char cast keeps bytes above 0x7F in the range std::tolower accepts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool EndsWithFolded(const std::string& name, const std::string& suffix) {
  return name.size() >= suffix.size() && EqualsFolded(name.substr(name.size() - suffix.size()), suffix);
}

bool CanOpen(const std::string& path, int encoding) {
  CFile file;
  file.SetEncoding(encoding);
  return !file.Open(path);
}

}  // namespace

std::string ChooseMainArchive(const std::string& game_folder, const std::string& executable_base) {
  const auto names = ListFolder(game_folder);
  // An unreadable folder gives the same empty result as a folder with no archive.
  if (!names) return "";
  auto find = [&](const std::string& wanted) -> std::string {
    for (const std::string& name : *names) {
      // Only regular files count, so a folder named like an archive is passed over.
      if (EqualsFolded(name, wanted) && std::filesystem::is_regular_file(game_folder + "/" + name)) {
        return game_folder + "/" + name;
      }
    }
    return "";
  };
  // Example: for the executable base "kavelin", a folder holding Kavelin.PFS and root.pfs yields
  // Kavelin.PFS.
  if (std::string path = find(executable_base + ".pfs"); !path.empty()) return path;
  if (std::string path = find("root.pfs"); !path.empty()) return path;
  std::vector<std::string> archives;
  for (const std::string& name : *names) {
    if (EndsWithFolded(name, ".exe")) {
      // Strips the 4-byte ".exe", so Game.EXE looks for Game.pfs; the first such executable in
      // listing order wins.
      if (std::string path = find(name.substr(0, name.size() - 4) + ".pfs"); !path.empty()) return path;
    }
    if (EndsWithFolded(name, ".pfs")) archives.push_back(name);
  }
  // Example: two .pfs files and no name match give an empty path.
  return archives.size() == 1 ? game_folder + "/" + archives.front() : "";
}

std::string DetermineSaveFolder(const std::string& game_folder) {
  const CDynamicVariables& vars = CDynamicVariables::Instance();
  const std::string save_path = vars.GetString("ini.SavePath");
  if (save_path.empty()) return game_folder;
  const int csidl = vars.GetInt("ini.SavePathCSIDL");
  std::string base = game_folder;
  std::string special;
  // GetSpecialFolder returns false on success; its UTF-8 result is converted to Shift_JIS whenever
  // the path encoding is not UTF-8. A negative number or a failed lookup keeps the game folder.
  if (csidl >= 0 && !GetSpecialFolder(csidl, special)) {
    base = GetPathEncoding() == kEncodingUtf8 ? special : Utf8ToShiftJis(special);
  }
  return base + "/" + save_path;
}

std::string BuildBootFailureReport() {
  const CDynamicVariables& vars = CDynamicVariables::Instance();
  const int encoding = GetPathEncoding();
  const std::string archive = GetMainArchivePath();
  // The paths are in the game's encoding; the report is UTF-8 for the message box.
  auto shown = [&](const std::string& text) { return encoding == kEncodingUtf8 ? text : ShiftJisToUtf8(text); };
  std::string report = "起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: ";
  report += shown(archive);
  // The result is <OK> only when the archive path is set and the archive opens.
  report += !archive.empty() && CanOpen(archive, encoding) ? " <OK>" : " <NG>";
  report += "\nパッチファイル状況: ";
  if (!archive.empty()) {
    // Probes the 1000 suffixes .000 to .999 and lists each one that opens; for example, an
    // archive.pfs.002 that opens adds "2 ".
    for (int n = 0; n <= 999; ++n) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, ".%03d", n);
      if (CanOpen(archive + suffix, encoding)) report += std::to_string(n) + " ";
    }
  }
  report += "\nホームディレクトリ: " + shown(vars.GetString("GameDataPath"));
  report += "\nセーブディレクトリ: " + shown(vars.GetString("SaveDataPath"));
  report += "\n起動スクリプトパス: " + shown(vars.GetString("ini.Boot"));
  report += "\n";
  return report;
}

SRunOptions ReadRunOptions(const CArgumentMap& arguments) {
  SRunOptions options;
  auto has = [&](const char* key) { return arguments.count(key) != 0; };
  options.headless = has("headless");
  options.fixed_step = has("fixedstep");
  if (has("frames")) {
    const std::int32_t frames = ParseLeadingInt(arguments.at("frames"));
    // A count of 0 or below leaves frame_limit at 0.
    options.frame_limit = frames > 0 ? static_cast<std::uint32_t>(frames) : 0;
  }
  if (has("input")) options.input_file = arguments.at("input");
  if (has("shots")) options.shots = arguments.at("shots");
  if (has("audio")) options.audio_file = arguments.at("audio");
  options.force_software_renderer = has("fsr");
  return options;
}

int RunGame(int argc, const char* const* argv, const SStartupServices& services) {
  CDynamicVariables& vars = CDynamicVariables::Instance();
  // argv[0] is left out of the joined arguments.
  const CArgumentMap arguments = ParseCommandLine(JoinArguments(argc - 1, argv + 1));
  vars.SetStringMap("ApplicationArguments", arguments);

  // Files named on the command line are read before the current folder changes.
  SRunOptions options = ReadRunOptions(arguments);
  if (!options.audio_file.empty()) {
    // Relative to the folder the command was given in, not the game folder entered below.
    std::error_code ignored;
    options.audio_file = std::filesystem::absolute(options.audio_file, ignored).lexically_normal().string();
  }
  SScriptedInput scripted_input;
  if (!options.input_file.empty()) {
    // An unreadable input file is only reported, and the run goes on.
    if (ReadScriptedInputFile(options.input_file, scripted_input)) {
      std::fprintf(stderr, "kavelin: cannot read the input file %s\n", options.input_file.c_str());
    }
    for (const std::string& error : scripted_input.errors) {
      std::fprintf(stderr, "kavelin: %s: %s\n", options.input_file.c_str(), error.c_str());
    }
  }

  std::vector<SScreenshotRequest> screenshots;
  if (!options.shots.empty()) {
    std::string error;
    // A bad -shots spec ends the run with 1 before anything else is set up.
    if (ParseScreenshotSpec(options.shots, screenshots, error)) {
      std::fprintf(stderr, "kavelin: -shots: %s\n", error.c_str());
      return 1;
    }
    // Relative to the folder the command was given in, not the game folder entered below.
    for (SScreenshotRequest& request : screenshots) {
      std::error_code ignored;
      request.path = std::filesystem::absolute(request.path, ignored).lexically_normal().string();
    }
  }

  // Paths are UTF-8 until the configuration says otherwise.
  SetPathEncoding(kEncodingUtf8);
  std::string executable = GetExecutablePath();
  // argv[0] is the fallback when the platform cannot tell the executable path.
  if (executable.empty() && argc > 0) executable = std::filesystem::absolute(argv[0]).string();
  std::string game_folder = CFileName(executable, '/', kEncodingUtf8).GetDirectory();
  if (const auto game = arguments.find("game"); game != arguments.end() && !game->second.empty()) {
    std::error_code error;
    game_folder = std::filesystem::absolute(game->second, error).lexically_normal().string();
    while (game_folder.size() > 1 && game_folder.back() == '/') game_folder.pop_back();
  }
  if (SetCurrentFolder(game_folder)) {
    std::fprintf(stderr, "kavelin: cannot enter the game folder %s\n", game_folder.c_str());
    return 1;
  }
  std::string archive = ChooseMainArchive(game_folder, CFileName(executable, '/', kEncodingUtf8).GetBaseName());
  SetMainArchivePath(archive);

  LoadConfiguration();

  CSingleInstanceLock instance_lock;
  if (const std::string name = vars.GetString("ini.PreventMultipleProcess"); !name.empty()) {
    // The lock is held until RunGame returns; a second instance leaves with 0 and frees the
    // variables itself.
    if (instance_lock.Acquire(name) == CSingleInstanceLock::EResult::kAlreadyRunning) {
      CDynamicVariables::Destroy();
      return 0;
    }
  }

  // This runs after LoadConfiguration, which may have switched the path encoding away from UTF-8;
  // the archive path is set again in its converted form.
  if (GetPathEncoding() != kEncodingUtf8) {
    executable = Utf8ToShiftJis(executable);
    game_folder = Utf8ToShiftJis(game_folder);
    archive = Utf8ToShiftJis(archive);
    SetMainArchivePath(archive);
    // Scripts read the command line in the game's encoding too.
    CArgumentMap converted;
    for (const auto& [key, value] : arguments) converted[Utf8ToShiftJis(key)] = Utf8ToShiftJis(value);
    vars.SetStringMap("ApplicationArguments", converted);
  }
  vars.SetString("ApplicationPath", executable);
  vars.SetString("GameDataPath", game_folder);

  auto windows = services.make_window_system(options.headless);
  if (!windows) {
    std::fprintf(stderr, "kavelin: the window system cannot start\n");
    return 1;
  }

  if (vars.GetBool("ini.ScreenSaver")) {
    // Screen-saver arguments: p or P (preview) exits at once and s or S runs; anything else shows
    // the configured title in a message box and exits.
    if (arguments.count("p") || arguments.count("P")) {
      CDynamicVariables::Destroy();
      return 0;
    }
    if (!arguments.count("s") && !arguments.count("S")) {
      windows->ShowMessageBox("", vars.GetString("ini.ScreenSaverTitle"), false);
      CDynamicVariables::Destroy();
      return 0;
    }
  }

  // Computed after the conversion, so the save path is in the game's encoding; with ini.NoSave the
  // folder is not made, but its path is still published.
  const std::string save_folder = DetermineSaveFolder(game_folder);
  if (!vars.GetBool("ini.NoSave")) CreateFolders(save_folder, GetPathEncoding());
  vars.SetString("SaveDataPath", save_folder);

  int exit_code = 0;
  {
    // The window and its engine live in this block, so they are gone before the window system is
    // released and the variables are destroyed.
    CMainWindow window(*windows, *services.clock, options, services.make_engine);
    window.SetScriptedInput(std::move(scripted_input));
    window.SetScreenshots(std::move(screenshots));
    const bool frameless = vars.GetBool("ini.Frameless");
    const bool resizable = !frameless && vars.GetBool("ini.Resizable");
    if (window.Create(CWindow::kCentre, CWindow::kCentre, vars.GetInt("ini.Width"), vars.GetInt("ini.Height"), "",
                      frameless, resizable)) {
      // A window that exists means the boot failed, so the detailed report is shown; otherwise the
      // window itself could not be made.
      const std::string text = windows->HasWindow() ? BuildBootFailureReport() : kWindowFailure;
      windows->ShowMessageBox(kBootErrorCaption, text, true);
    } else {
      window.Run();
    }
    // A requested picture that is missing must not look like a successful run.
    for (const SScreenshotRequest& request : window.pending_screenshots()) {
      std::fprintf(stderr, "kavelin: the screenshot %s was not taken: the run ended before frame %d\n",
                   request.path.c_str(), request.frame);
    }
    if (window.screenshot_failed() || !window.pending_screenshots().empty()) exit_code = 1;
  }
  windows.reset();
  CDynamicVariables::Destroy();
  return exit_code;
}

}  // namespace kavelin
