// callShellExecute's command-line split and process start.
#include "lua/shell_execute.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace kavelin {
namespace {

using Args = std::vector<std::string>;

// Whitespace splits outside quotes; quotes group and may sit mid-word; backslashes are literal
// unless before a quote, where 2n+1 give n and a literal quote and 2n give n and a toggling quote;
// a doubled quote inside quotes gives one quote; "" is one empty argument and an unclosed quote
// runs to the end.
TEST(ShellExecute, ParametersSplitByTheWindowsCommandLineRules) {
  const std::pair<const char*, Args> cases[] = {
      {"", {}},
      {"  a   b\tc ", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\"b c\"d", {"ab cd"}},
      {R"(a\\\"b)", {R"(a\"b)"}},
      {R"(a\\"b c")", {R"(a\b c)"}},
      {R"(C:\dir\file.txt)", {R"(C:\dir\file.txt)"}},
      {R"("say ""hi""")", {R"(say "hi")"}},
      {"\"\"", {""}},
      {"\"open", {"open"}},
  };
  for (const auto& [line, arguments] : cases) EXPECT_EQ(SplitWindowsCommandLine(line), arguments) << line;
}

TEST(ShellExecute, AnExecutableRunsWithItsParametersAndBlockingGivesItsExitCode) {
  const auto folder = std::filesystem::temp_directory_path() / "kavelin_shell_execute";
  std::filesystem::create_directories(folder);
  const std::string program = (folder / "exit_with").string();
  const std::string seen = (folder / "seen.txt").string();
  {
    std::ofstream script(program);
    // The script writes its arguments, each followed by |, to seen.txt and exits with its first
    // one, so a blocking run returns 7 and keeps "two words" whole.
    script << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << seen << "'\nexit $1\n";
  }
  chmod(program.c_str(), 0755);
  SShellResult result = ShellExecute(program, "7 \"two words\"", true);
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.exit_code, 7);
  std::ifstream in(seen);
  std::string arguments((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(arguments, "7|two words|");
  // Without blocking the exit code is left at 0, and an empty program name does not start.
  result = ShellExecute("/bin/true", "", false);
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.exit_code, 0) << "not waited for";
  EXPECT_FALSE(ShellExecute("", "", true).started);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kavelin
