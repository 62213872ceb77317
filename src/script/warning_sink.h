// Where the script loader sends its log lines (parser warnings, Lua errors at load time, broken
// precompiled files). The engine log implements it; CCapturingWarningSink keeps the lines.
#pragma once

#include <string>
#include <vector>

namespace kavelin {

class IWarningSink {
 public:
  virtual ~IWarningSink() = default;
  // level: 1 for errors (script, Lua and parser problems), 3 for traces.
  virtual void Warning(int level, const std::string& text) = 0;
};

class CCapturingWarningSink final : public IWarningSink {
 public:
  struct CLine {
    int level;
    std::string text;
  };

  void Warning(int level, const std::string& text) override { lines.push_back({level, text}); }

  std::vector<CLine> lines;
};

}  // namespace kavelin
