// Runs Lua chunks in the engine's Lua host for the outside checks: each argument is one chunk;
// a failure prints "error: " and the text. After a chunk that defines a global main, main(e) is
// called with the engine object. "--seed N" seeds the engine's random generator first.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/kavelin.h"
#include "engine/var_functions.h"
#include "lua/lua_host.h"

int main(int argc, char** argv) {
  using namespace kavelin;
  auto host = std::make_unique<CLua>();
  CLua& lua = *host;
  SEngineServices services;
  services.lua = std::move(host);
  auto scripts = std::make_unique<CMemoryScriptSource>(GetPathEncoding());
  CKavelin engine(std::move(services), std::move(scripts));
  lua.AttachEngine(engine);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      SeedRandom(static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10)));
      continue;
    }
    std::string error;
    if (lua.RunChunk(argv[i], "", error) || lua.CallFunction("main", {}, error)) {
      if (error != "指定されたfunctionが見つかりません") std::printf("error: %s\n", error.c_str());
    }
    std::fflush(stdout);
  }
  return 0;
}
