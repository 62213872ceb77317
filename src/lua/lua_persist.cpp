// The "pluto" library for scripts' own use: persist(perms, root) turns nil, booleans, numbers,
// strings and tables (shared references, cycles and metatables kept) into a byte string, and
// unpersist(perms, text) rebuilds the value. Values found as keys of perms are written as their
// permanent name instead; any other kind of value raises a Lua error. The reader is bounded: every
// value consumes input bytes, lengths are checked against what is left and nesting is limited.
#include <cstring>
#include <string>

#include "lua/lua_values.h"

namespace kavelin {

namespace {
constexpr char kMagic[] = "KVP1";
constexpr std::size_t kMagicSize = 4;
constexpr int kMaxDepth = 200;

enum : unsigned char {
  kNil,
  kFalse,
  kTrue,
  kNumber,     // 8 bytes, the double's bytes in little-endian order
  kString,     // 4-byte little-endian length, the bytes
  kTable,      // a new table: metatable value, then key and value pairs up to a nil key
  kReference,  // 4-byte little-endian id of a table written before (ids count from 1)
  kPermanent,  // the permanent's name as a value
};

// Stack slots of both functions: 1 perms, 2 the root or the text, 3 the table of references.
constexpr int kPerms = 1;
constexpr int kReferences = 3;

void PutU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

class CWriter {
 public:
  explicit CWriter(lua_State* state) : L(state) {}

  void Write(int index, int depth) {
    if (depth > kMaxDepth) luaL_error(L, "persist: the value is nested too deeply");
    luaL_checkstack(L, 6, "persist");
    const int type = lua_type(L, index);
    if (type != LUA_TNIL) {
      lua_pushvalue(L, index);
      lua_rawget(L, kPerms);
      if (!lua_isnil(L, -1)) {
        out += static_cast<char>(kPermanent);
        Write(lua_gettop(L), depth + 1);
        lua_pop(L, 1);
        return;
      }
      lua_pop(L, 1);
    }
    switch (type) {
      case LUA_TNIL:
        out += static_cast<char>(kNil);
        return;
      case LUA_TBOOLEAN:
        out += static_cast<char>(lua_toboolean(L, index) ? kTrue : kFalse);
        return;
      case LUA_TNUMBER: {
        const lua_Number number = lua_tonumber(L, index);
        std::uint64_t bits = 0;
        std::memcpy(&bits, &number, sizeof bits);
        out += static_cast<char>(kNumber);
        for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
        return;
      }
      case LUA_TSTRING: {
        std::size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        if (length > 0xFFFFFFFFu) luaL_error(L, "persist: a string is too long");
        out += static_cast<char>(kString);
        PutU32(out, static_cast<std::uint32_t>(length));
        out.append(text, length);
        return;
      }
      case LUA_TTABLE:
        WriteTable(index, depth);
        return;
      default:
        luaL_error(L, "attempt to persist a %s value", lua_typename(L, type));
    }
  }

  std::string out = kMagic;

 private:
  void WriteTable(int index, int depth) {
    lua_pushvalue(L, index);
    lua_rawget(L, kReferences);
    if (lua_type(L, -1) == LUA_TNUMBER) {
      out += static_cast<char>(kReference);
      PutU32(out, static_cast<std::uint32_t>(lua_tonumber(L, -1)));
      lua_pop(L, 1);
      return;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, index);
    lua_pushnumber(L, ++tables_);
    lua_rawset(L, kReferences);
    out += static_cast<char>(kTable);
    if (lua_getmetatable(L, index) != 0) {
      Write(lua_gettop(L), depth + 1);
      lua_pop(L, 1);
    } else {
      out += static_cast<char>(kNil);
    }
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
      Write(lua_gettop(L) - 1, depth + 1);
      Write(lua_gettop(L), depth + 1);
      lua_pop(L, 1);
    }
    out += static_cast<char>(kNil);
  }

  lua_State* L;
  std::uint32_t tables_ = 0;
};

class CReader {
 public:
  CReader(lua_State* state, const char* data, std::size_t size) : L(state), p_(data), end_(data + size) {}

  // Pushes the next value.
  void Read(int depth) {
    if (depth > kMaxDepth) Fail("nested too deeply");
    luaL_checkstack(L, 6, "unpersist");
    switch (Byte()) {
      case kNil:
        lua_pushnil(L);
        return;
      case kFalse:
        lua_pushboolean(L, 0);
        return;
      case kTrue:
        lua_pushboolean(L, 1);
        return;
      case kNumber: {
        Need(8);
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(p_[i])) << (8 * i);
        p_ += 8;
        lua_Number number = 0;
        std::memcpy(&number, &bits, sizeof number);
        lua_pushnumber(L, number);
        return;
      }
      case kString: {
        const std::uint32_t length = U32();
        Need(length);
        lua_pushlstring(L, p_, length);
        p_ += length;
        return;
      }
      case kTable:
        ReadTable(depth);
        return;
      case kReference: {
        const std::uint32_t id = U32();
        if (id == 0 || id > tables_) Fail("a reference to an unknown table");
        lua_rawgeti(L, kReferences, static_cast<int>(id));
        return;
      }
      case kPermanent:
        Read(depth + 1);
        if (lua_isnil(L, -1)) Fail("a nil permanent name");
        lua_rawget(L, kPerms);
        if (lua_isnil(L, -1)) Fail("an unknown permanent");
        return;
      default:
        Fail("an unknown value kind");
    }
  }

  bool AtEnd() const { return p_ == end_; }

  [[noreturn]] void Fail(const char* what) {
    luaL_error(L, "unpersist: malformed data (%s)", what);
    __builtin_unreachable();
  }

 private:
  void ReadTable(int depth) {
    if (tables_ >= 0x7FFFFFFF) Fail("too many tables");
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_rawseti(L, kReferences, static_cast<int>(++tables_));
    const int table = lua_gettop(L);
    Read(depth + 1);
    if (lua_istable(L, -1)) {
      lua_setmetatable(L, table);
    } else if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
    } else {
      Fail("a metatable that is not a table");
    }
    while (true) {
      Read(depth + 1);
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return;
      }
      if (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) != lua_tonumber(L, -1)) Fail("a NaN key");
      Read(depth + 1);
      lua_rawset(L, table);
    }
  }

  unsigned char Byte() {
    Need(1);
    return static_cast<unsigned char>(*p_++);
  }
  std::uint32_t U32() {
    Need(4);
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(p_[i])) << (8 * i);
    p_ += 4;
    return value;
  }
  void Need(std::size_t bytes) {
    if (static_cast<std::size_t>(end_ - p_) < bytes) Fail("it ends too early");
  }

  lua_State* L;
  const char* p_;
  const char* end_;
  std::uint32_t tables_ = 0;
};

int Persist(lua_State* state) {
  luaL_checktype(state, 1, LUA_TTABLE);
  lua_settop(state, 2);
  lua_newtable(state);
  CWriter writer(state);
  writer.Write(2, 0);
  lua_pushlstring(state, writer.out.data(), writer.out.size());
  return 1;
}

int Unpersist(lua_State* state) {
  luaL_checktype(state, 1, LUA_TTABLE);
  std::size_t size = 0;
  const char* data = luaL_checklstring(state, 2, &size);
  lua_settop(state, 2);
  lua_newtable(state);
  if (size < kMagicSize || std::memcmp(data, kMagic, kMagicSize) != 0) {
    luaL_error(state, "unpersist: malformed data (not made by persist)");
  }
  CReader reader(state, data + kMagicSize, size - kMagicSize);
  reader.Read(0);
  if (!reader.AtEnd()) reader.Fail("bytes after the value");
  return 1;
}

const luaL_Reg kFunctions[] = {{"persist", Persist}, {"unpersist", Unpersist}, {nullptr, nullptr}};
}  // namespace

void OpenPersist(lua_State* state) {
  luaL_register(state, "pluto", kFunctions);
  lua_pop(state, 1);
}

}  // namespace kavelin
