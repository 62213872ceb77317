/*
 * Maps classic special-folder numbers onto XDG locations and finds the running executable's path.
 * GetSpecialFolder reads HOME once. For the desktop and documents it asks ReadUserDir for the
 * user-dirs.dirs entry and falls back to a fixed folder under HOME, and the data folder comes from
 * XDG_DATA_HOME. Failures return true and leave out untouched.
 */
#include "platform/user_folders.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace kavelin {

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Reads NAME="value" from user-dirs.dirs, expanding $HOME; empty when absent.
std::string ReadUserDir(const std::string& key, const std::string& home) {
  const std::string config = Env("XDG_CONFIG_HOME").empty() ? home + "/.config" : Env("XDG_CONFIG_HOME");
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    // rfind at position 0 is a prefix test, so only lines starting with KEY= match, and the first
    // such line wins.
    if (line.rfind(key + "=", 0) != 0) continue;
    std::string value = line.substr(key.size() + 1);
    // Example: XDG_DESKTOP_DIR="$HOME/Desk/" with home /home/u loses its quotes, expands to
    // /home/u/Desk/, and is trimmed to /home/u/Desk. The trim loop keeps a lone "/".
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    return value;
  }
  return "";
}

}  // namespace

bool GetSpecialFolder(int csidl, std::string& out) {
  const std::string home = Env("HOME");
  // Without HOME no folder can be built, so out is not written.
  if (home.empty()) return true;
  switch (csidl) {
    case 0:
    case 16:
    case 25: {
      const std::string desktop = ReadUserDir("XDG_DESKTOP_DIR", home);
      out = desktop.empty() ? home + "/Desktop" : desktop;
      return false;
    }
    case 5: {
      const std::string documents = ReadUserDir("XDG_DOCUMENTS_DIR", home);
      out = documents.empty() ? home + "/Documents" : documents;
      return false;
    }
    case 26:
    case 28:
    case 35: {
      const std::string data = Env("XDG_DATA_HOME");
      out = data.empty() ? home + "/.local/share" : data;
      return false;
    }
    default:
      return true;
  }
}

std::string GetExecutablePath() {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink adds no terminator, and a result that fills the whole buffer may be cut short, so it
  // is treated as unknown.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return "";
  buffer.resize(n);
  return buffer;
}

}  // namespace kavelin
