// An engine over in-memory scripts with the real Lua host, and an input that records overrides.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_fakes.h"
#include "lua/lua_host.h"

namespace kavelin::test {

// Answers the code queries from a table and keeps the override words Lua sets.
class CCodeInput final : public CNullInput {
 public:
  bool QueryCode(ECodeQuery query, int code) override { return answers.count({query, code}) != 0; }
  void MousePoint(float& x, float& y) const override {
    x = mouse_x;
    y = mouse_y;
  }
  void OverrideKey(int code, unsigned word) override { overrides[code] = word; }

  std::set<std::pair<ECodeQuery, int>> answers;
  std::map<int, unsigned> overrides;
  float mouse_x = 0, mouse_y = 0;
};

struct CLuaHarness {
  CLua* lua = nullptr;
  CCodeInput* input = nullptr;
  CEngineHarness h;

  // code_input: the input is a CCodeInput (h.Click no longer works).
  explicit CLuaHarness(const Files& files = {{"main.iet", "[stop]\n"}}, int debug_level = 3, bool code_input = false)
      : h(files, debug_level, [this, code_input](SEngineServices& services) {
          auto host = std::make_unique<CLua>();
          lua = host.get();
          services.lua = std::move(host);
          if (!code_input) return;
          auto codes = std::make_unique<CCodeInput>();
          input = codes.get();
          services.input = std::move(codes);
        }) {
    lua->AttachEngine(*h.engine);
    // A small budget keeps the endless-loop cases fast.
    lua->SetInstructionLimit(2'000'000);
  }

  // Runs a chunk that must succeed.
  void Run(const std::string& code) {
    std::string error;
    ASSERT_FALSE(lua->RunChunk(code, "test", error)) << error;
  }
  // The error text of a chunk that must fail.
  std::string Fail(const std::string& code) {
    std::string error;
    EXPECT_TRUE(lua->RunChunk(code, "test", error)) << code;
    return error;
  }
  // Defines t(e) with body and calls it with the engine object; the log lines it wrote.
  std::vector<std::string> Call(const std::string& body) {
    Run("function t(e) " + body + "\nend");
    const std::size_t before = h.log->lines.size();
    std::string error;
    EXPECT_FALSE(lua->CallFunction("t", {}, error)) << error;
    return std::vector<std::string>(h.log->lines.begin() + static_cast<std::ptrdiff_t>(before), h.log->lines.end());
  }
  // The global's value as text (tostring).
  std::string Global(const std::string& name) {
    Run("_text = tostring(" + name + ")");
    std::string error;
    Run("function _get(e, t) e:setHttpResponse(_text) end");
    EXPECT_FALSE(lua->CallFunction("_get", {}, error)) << error;
    return lua->result_text();
  }
};

}  // namespace kavelin::test
