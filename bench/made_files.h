// Fixtures the benchmarks make with the tools the set-up installs (sox, oggenc, ffmpeg), in a
// temporary folder of this run that is removed at exit.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kavelin::bench {

// The file name made by running command in the run's folder (once; later calls reuse it). A
// failure is reported on standard error and the path is returned anyway: the benchmark that opens
// it then says what is missing.
inline std::filesystem::path MadeFile(const std::string& name, const std::string& command) {
  namespace fs = std::filesystem;
  static const fs::path folder = fs::temp_directory_path() / ("kavelin-bench-files-" + std::to_string(::getpid()));
  static const struct SRemoveAtExit {
    ~SRemoveAtExit() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } remove_at_exit;
  fs::create_directories(folder);
  const fs::path path = folder / name;
  if (!fs::exists(path)) {
    const std::string line = "cd " + folder.string() + " && " + command + " > /dev/null 2>&1";
    if (std::system(line.c_str()) != 0 || !fs::exists(path)) std::fprintf(stderr, "cannot make %s\n", name.c_str());
  }
  return path;
}

}  // namespace kavelin::bench
