// Where the engine's log lines go, and how a line is built: indentation by call depth, capped in
// length on a character boundary.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace kavelin {

class ILogSink {
 public:
  virtual ~ILogSink() = default;
  // One line without its line feed, in the game's encoding.
  virtual void WriteLine(const std::string& line) = 0;
};

// Debug mode 1: each line to a stream (standard output) as UTF-8, flushed so a run that is killed
// keeps its log.
class CConsoleLogSink final : public ILogSink {
 public:
  explicit CConsoleLogSink(std::FILE* out = stdout) : out_(out) {}
  void WriteLine(const std::string& line) override;

 private:
  std::FILE* out_;
};

// The longest log line in bytes.
inline constexpr std::size_t kMaxLogLine = 10240;

// Two spaces per call-stack entry, then the message; cut to kMaxLogLine bytes without splitting a
// character of the encoding. The indentation counts towards the limit.
std::string BuildLogLine(int encoding, std::size_t depth, std::string_view message);

}  // namespace kavelin
