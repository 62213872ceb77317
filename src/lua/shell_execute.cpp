// callShellExecute's process start: posix_spawn, never a shell.
#include "lua/shell_execute.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace kavelin {

std::vector<std::string> SplitWindowsCommandLine(std::string_view line) {
  std::vector<std::string> arguments;
  std::string current;
  bool in_argument = false;
  bool quoted = false;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      if (in_argument) arguments.push_back(std::move(current));
      current.clear();
      in_argument = false;
      ++i;
      continue;
    }
    // Set before any quote is handled, so a bare "" still yields one empty argument.
    in_argument = true;
    if (c == '\\') {
      std::size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++slashes;
        ++i;
      }
      // With an even count the quote is left unread and toggles quoting on the next pass; three
      // backslashes then a quote give one backslash and a literal quote.
      if (i < line.size() && line[i] == '"') {
        current.append(slashes / 2, '\\');
        if (slashes % 2 == 1) {
          current += '"';
          ++i;
        }
      } else {
        current.append(slashes, '\\');
      }
      continue;
    }
    if (c == '"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        current += '"';
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    current += c;
    ++i;
  }
  if (in_argument) arguments.push_back(std::move(current));
  return arguments;
}

namespace {
bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  // access checks execute permission for the real user and group; directories and other
  // non-regular files go to xdg-open instead.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}
}  // namespace

SShellResult ShellExecute(const std::string& target, std::string_view parameters, bool wait) {
  SShellResult result;
  if (target.empty()) return result;
  std::vector<std::string> arguments;
  std::string program;
  if (IsExecutableFile(target)) {
    // A relative name runs the file in the current folder, never one found along PATH.
    program = target.find('/') == std::string::npos ? "./" + target : target;
    arguments.push_back(program);
    for (std::string& argument : SplitWindowsCommandLine(parameters)) arguments.push_back(std::move(argument));
  } else {
    program = "xdg-open";
    arguments = {program, target};
  }
  std::vector<char*> argv;
  // argv points into the strings of arguments, which must stay alive and unchanged until the spawn
  // call.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Only xdg-open is searched for along PATH; the executable target is spawned by its exact path.
  const int failed = program == "xdg-open" ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                                           : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  // On a spawn failure started stays false and exit_code 0.
  if (failed != 0) return result;
  result.started = true;
  if (!wait) {
    // Only this child is reaped: other parts of the engine wait for their own.
    std::thread([pid] {
      int status = 0;
      // Blocks in the detached thread, which holds only the pid, so the child is reaped rather
      // than left a zombie.
      waitpid(pid, &status, 0);
    }).detach();
    return result;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // Interrupted waits are retried; any other failure returns with started true and exit_code
    // still 0.
    if (errno != EINTR) return result;
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  // A child killed by SIGKILL (9) reports 137.
  if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
  return result;
}

}  // namespace kavelin
