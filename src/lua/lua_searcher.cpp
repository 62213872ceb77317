// require in a game: module names are looked up through the game's files (archives, loose files
// found case-insensitively, Shift_JIS names) along package.path, by a searcher that runs before
// Lua's own file searchers. Lua's io library is left as it is.
#include <string>

#include "files/kavelin_pack_file.h"
#include "lua/lua_values.h"

namespace kavelin {

namespace {
int SearchGameFiles(lua_State* state) {
  std::string module = luaL_checkstring(state, 1);
  for (char& c : module) {
    if (c == '.') c = '/';
  }
  lua_getglobal(state, "package");
  lua_getfield(state, -1, "path");
  const std::string path = lua_type(state, -1) == LUA_TSTRING ? lua_tostring(state, -1) : "";
  lua_pop(state, 2);
  std::string misses;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string pattern = path.substr(start, end - start);
    start = end + 1;
    if (pattern.rfind("./", 0) == 0) pattern.erase(0, 2);
    // Absolute patterns belong to Lua's own searcher.
    if (pattern.empty() || pattern[0] == '/') continue;
    std::string name;
    for (char c : pattern) {
      if (c == '?') {
        name += module;
      } else {
        name += c;
      }
    }
    CKavelinPackFile file;
    std::string code;
    if (file.Open(name) || file.ReadAll(code)) {
      misses += "\n\tno file '" + name + "' in the game files";
      continue;
    }
    const std::string chunk_name = "@" + name;
    if (luaL_loadbuffer(state, code.data(), code.size(), chunk_name.c_str()) != 0) {
      luaL_error(state, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(state, 1), name.c_str(),
                 lua_tostring(state, -1));
    }
    return 1;
  }
  lua_pushlstring(state, misses.data(), misses.size());
  return 1;
}
}  // namespace

void OpenGameSearcher(lua_State* state) {
  lua_getglobal(state, "package");
  lua_getfield(state, -1, "loaders");
  // After the preload searcher, before every file searcher of Lua's.
  for (int i = static_cast<int>(lua_objlen(state, -1)); i >= 2; --i) {
    lua_rawgeti(state, -1, i);
    lua_rawseti(state, -2, i + 1);
  }
  lua_pushcfunction(state, SearchGameFiles);
  lua_rawseti(state, -2, 2);
  lua_pop(state, 2);
}

}  // namespace kavelin
