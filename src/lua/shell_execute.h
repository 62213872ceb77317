// Starting a program or opening a document for Lua's callShellExecute: an executable file is
// spawned directly with its parameters split by the Windows command-line rules games were
// written for; anything else (a document, a URL) is handed to xdg-open. No shell is involved.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavelin {

// The arguments of a Windows command line: white space separates unless inside double quotes;
// 2n backslashes before a quote give n backslashes and the quote toggles quoting, 2n+1 give n
// backslashes and a literal quote; other backslashes are literal; "" inside quotes is one quote.
std::vector<std::string> SplitWindowsCommandLine(std::string_view line);

struct SShellResult {
  bool started = false;
  int exit_code = 0;  // only with wait: the program's exit status (128 + signal when killed)
};

// target is a UTF-8 path (relative to the current folder) or URL. With wait the call returns when
// the started process ends; without it the process is reaped in the background.
SShellResult ShellExecute(const std::string& target, std::string_view parameters, bool wait);

}  // namespace kavelin
