// What the script loader needs from the Lua host: run a chunk of source now and say what went
// wrong. The engine's runner is the Lua host (src/lua); CRecordingLuaRunner serves the script
// tests and benchmarks that need no Lua.
#pragma once

#include <string>
#include <vector>

namespace kavelin {

class ILuaRunner {
 public:
  virtual ~ILuaRunner() = default;
  // Runs source as one chunk; chunk_name names it in Lua's messages. True on failure, with the
  // error text in error.
  virtual bool RunChunk(const std::string& source, const std::string& chunk_name, std::string& error) = 0;
};

// Keeps every chunk it is given; fails each one with fail_text when that is not empty.
class CRecordingLuaRunner final : public ILuaRunner {
 public:
  struct CChunk {
    std::string source;
    std::string name;
  };

  bool RunChunk(const std::string& source, const std::string& chunk_name, std::string& error) override {
    chunks.push_back({source, chunk_name});
    error = fail_text;
    return !fail_text.empty();
  }

  std::vector<CChunk> chunks;
  std::string fail_text;
};

}  // namespace kavelin
