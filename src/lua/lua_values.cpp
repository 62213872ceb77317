// Conversions between engine values and Lua values.
#include "lua/lua_values.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "core/encoding.h"

namespace kavelin {

// The state must have been created with its owning CLua as allocator user data; the pointer is
// cast without a check.
CLua& HostOf(lua_State* state) {
  void* host = nullptr;
  lua_getallocf(state, &host);
  return *static_cast<CLua*>(host);
}

// Floors first: 2.7 gives 2 and -2.5 gives -3, while 1e10 and the infinities clamp, so 1e10 gives
// 2147483647.
std::optional<std::int32_t> NumberToInt(lua_Number number) {
  if (std::isnan(number)) return std::nullopt;
  const lua_Number floored = std::floor(number);
  if (floored <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (floored >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(floored);
}

std::optional<std::string> FloorText(lua_Number number) {
  if (!std::isfinite(number)) return std::nullopt;
  const lua_Number floored = std::floor(number);
  if (floored == 0) return std::string("0");  // never "-0"
  char text[400];
  // %.0f prints every integral digit, so 1e20 gives 100000000000000000000; the largest finite
  // double has 309 digits, well inside 400 bytes.
  std::snprintf(text, sizeof text, "%.0f", floored);
  return std::string(text);
}

std::string ErrorText(lua_State* state, int index) {
  std::size_t length = 0;
  // Numbers convert in place; only strings and numbers have a text.
  const int type = lua_type(state, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return "(error object is not a string)";
  const char* text = lua_tolstring(state, index, &length);
  return std::string(text, length);
}

void PushAttributes(lua_State* state, const CScriptBlock::Attributes& attributes) {
  // Index -3 is the table below each pushed key and value.
  lua_createtable(state, 0, static_cast<int>(attributes.size()));
  for (const auto& [key, value] : attributes) {
    lua_pushlstring(state, key.data(), key.size());
    lua_pushlstring(state, value.data(), value.size());
    lua_rawset(state, -3);
  }
}

void PushTagTable(lua_State* state, const CScriptBlock& tag) {
  lua_createtable(state, 0, 3);
  lua_pushlstring(state, tag.GetName().data(), tag.GetName().size());
  lua_setfield(state, -2, "command");
  lua_pushnumber(state, tag.GetLine());
  lua_setfield(state, -2, "line");
  PushAttributes(state, tag.GetAttributes());
  lua_setfield(state, -2, "parameter");
}

int RawField(lua_State* state, int index, const char* key) {
  // A negative index is made absolute because pushing the key shifts it; with top 5, -1 becomes 5.
  // Pseudo-indices at or below LUA_REGISTRYINDEX stay as they are.
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(state) + index + 1;
  lua_pushstring(state, key);
  lua_rawget(state, index);
  return lua_type(state, -1);
}

bool PushDottedName(lua_State* state, std::string_view name) {
  const int encoding = GetPathEncoding();
  lua_pushvalue(state, LUA_GLOBALSINDEX);
  const char* p = name.data();
  const char* end = p + name.size();
  const char* piece = p;
  while (true) {
    // Steps over whole characters, so a '.' byte inside a multibyte character of the path encoding
    // never splits the name.
    if (p < end && *p != '.') {
      p += CharLength(encoding, p, end);
      continue;
    }
    const int type = lua_type(state, -1);
    if (type != LUA_TTABLE && type != LUA_TUSERDATA) {
      lua_pop(state, 1);
      return true;
    }
    lua_pushlstring(state, piece, static_cast<std::size_t>(p - piece));
    // lua_gettable honours __index, so userdata can be stepped into; removing the container keeps
    // one value on the stack: globals, then a, then a.b.
    lua_gettable(state, -2);
    lua_remove(state, -2);
    if (lua_isnil(state, -1)) {
      lua_pop(state, 1);
      return true;
    }
    if (p == end) return false;
    piece = ++p;
  }
}

SLuaCaller CallerOf(lua_State* state) {
  SLuaCaller caller;
  lua_Debug info;
  // Level 1 is the function that called the running C function; without one, the empty caller is
  // returned.
  if (lua_getstack(state, 1, &info) == 0 || lua_getinfo(state, "Sl", &info) == 0) return caller;
  if (info.source != nullptr && info.source[0] == '@') {
    caller.file = info.source + 1;
    caller.line = info.currentline;
  }
  return caller;
}

}  // namespace kavelin
