// pluto.unpersist over arbitrary bytes: a Lua error or a value, never a crash or a hang. A value it
// accepts must survive persist and unpersist again.
#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "lua/lua_host.h"

namespace {
struct SInput {
  const std::uint8_t* data;
  std::size_t size;
};

int Check(lua_State* state) {
  const SInput& input = *static_cast<const SInput*>(lua_touserdata(state, 1));
  if (luaL_loadstring(state,
                      "local text = ... "
                      "local ok, value = pcall(pluto.unpersist, {}, text) "
                      "if not ok then return end "
                      "local again = pluto.persist({}, value) "
                      "pluto.unpersist({}, again)") != 0) {
    lua_error(state);
  }
  lua_pushlstring(state, reinterpret_cast<const char*>(input.data), input.size);
  lua_call(state, 1, 0);
  return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kavelin::CLua lua;
  SInput input{data, size};
  lua_State* state = lua.state();
  if (lua_cpcall(state, Check, &input) != 0) {
    // Only the round trip of an accepted value can fail here: that is a fault of the library.
    std::fprintf(stderr, "round trip failed: %s\n", lua_tostring(state, -1));
    std::abort();
  }
  lua_settop(state, 0);
  return 0;
}
