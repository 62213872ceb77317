// Conversions between engine values and Lua values, shared by the host and the engine object's
// methods. Only src/lua includes this header (it pulls in the Lua API).
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "script/script_block.h"

namespace kavelin {

class CLua;

// The host of a state: the allocator's user data is the CLua that owns it.
CLua& HostOf(lua_State* state);

// A Lua number as an engine integer: floor, clamped to the 32-bit range; NaN has no value.
std::optional<std::int32_t> NumberToInt(lua_Number number);
// The decimal text of the number's floor, unclamped; NaN and the infinities have none.
std::optional<std::string> FloorText(lua_Number number);

// The value at index as text: a string or a number as Lua converts it, anything else
// "(error object is not a string)" (what the stand-alone interpreter says of such errors).
std::string ErrorText(lua_State* state, int index);

// A fresh table from attribute name to value.
void PushAttributes(lua_State* state, const CScriptBlock::Attributes& attributes);
// {"command" = name, "line" = line, "parameter" = attributes}.
void PushTagTable(lua_State* state, const CScriptBlock& tag);

// t[key] of the table at index without metamethods; pushes the value and returns its type.
int RawField(lua_State* state, int index, const char* key);

// Pushes the value the dotted name leads to from the globals, stepping over the multibyte
// characters of the game's encoding; true (nothing pushed) when a step finds nil or a value that
// cannot be indexed.
bool PushDottedName(lua_State* state, std::string_view name);

// Where the Lua function that called the running C function stands: a file chunk's name without
// its "@" and the current line; file is empty for other chunks.
struct SLuaCaller {
  std::string file;
  int line = 0;
};
SLuaCaller CallerOf(lua_State* state);

// Installs pluto.persist and pluto.unpersist (lua_persist.cpp).
void OpenPersist(lua_State* state);
// Installs the package searcher that finds modules through the game's files (lua_searcher.cpp).
void OpenGameSearcher(lua_State* state);
// Registers the "CLua" class with its methods (lua_methods.cpp); leaves its metatable on the stack.
void RegisterEngineClass(lua_State* state);

}  // namespace kavelin
