// The Lua host: the state with its allocator limit and instruction budget, the protected entry
// points the engine calls, the filters and Lua's log lines.
//
// This library links the C++ build of Lua 5.1, where a Lua error is a C++ exception: destructors
// of the frames it crosses run. Every entry from the engine goes through lua_cpcall, so even the
// building of arguments is protected, and no Lua error ever reaches the engine's frames.
#include "lua/lua_host.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iterator>

#include "core/encoding.h"
#include "engine/kavelin.h"
#include "graphics/surface_manager.h"
#include "lua/lua_values.h"

// LuaSocket's core, linked from Debian's shared library (its header cannot be used as packaged).
extern "C" int luaopen_socket_core(lua_State* state);

namespace kavelin {

namespace {
// The count hook runs every this many instructions.
constexpr int kHookInterval = 10000;
constexpr std::size_t kCollectReserve = 64 * 1024;
constexpr const char kFunctionNotFound[] = "指定されたfunctionが見つかりません";

// Lua 5.1's default search paths with the game folder (the current folder) for the program's.
constexpr const char kDefaultPath[] = "./?.lua;./lua/?.lua;./lua/?/init.lua;./?.lua;./?/init.lua";
constexpr const char kDefaultCPath[] = "./?.so;./loadall.so";

int PublishSocket(lua_State* state) {
  lua_pushcfunction(state, luaopen_socket_core);
  lua_call(state, 0, 1);
  lua_pushvalue(state, -1);
  lua_setglobal(state, "socket");
  lua_getglobal(state, "package");
  lua_getfield(state, -1, "loaded");
  lua_pushvalue(state, -3);
  lua_setfield(state, -2, "socket.core");
  lua_pushvalue(state, -3);
  lua_setfield(state, -2, "socket");
  lua_pop(state, 3);
  return 0;
}

void SetSearchPath(lua_State* state, const char* field, const char* variable, const char* fallback) {
  if (std::getenv(variable) != nullptr) return;  // the package library read it already
  lua_getglobal(state, "package");
  lua_pushstring(state, fallback);
  lua_setfield(state, -2, field);
  lua_pop(state, 1);
}
}  // namespace

// What the protected bodies below receive through lua_cpcall.
struct SLuaCall {
  CLua* host = nullptr;
  CLua::EFilter kind = CLua::kTagFilter;
  const std::string* text = nullptr;
  const CScriptBlock* tag = nullptr;
  const CScriptBlock::Attributes* attributes = nullptr;
  int filter = LUA_NOREF;
  bool called = false;  // the filter existed and ran
  lua_Number result = 0;
};

namespace {
SLuaCall& CallOf(lua_State* state) { return *static_cast<SLuaCall*>(lua_touserdata(state, 1)); }

int RunChunkBody(lua_State* state) {
  const std::string& source = *CallOf(state).text;
  if (luaL_loadbuffer(state, source.data(), source.size(), source.c_str()) != 0) lua_error(state);
  lua_call(state, 0, 0);
  return 0;
}

int CallFunctionBody(lua_State* state) {
  SLuaCall& call = CallOf(state);
  if (PushDottedName(state, *call.text) || !lua_isfunction(state, -1)) {
    lua_pushstring(state, CKavelin::GameText(kFunctionNotFound).c_str());
    lua_error(state);
  }
  call.host->PushEngineObject();
  int arguments = 1;
  if (!call.attributes->empty()) {
    PushAttributes(state, *call.attributes);
    ++arguments;
  }
  lua_call(state, arguments, 0);
  return 0;
}

// The filter function (or the tag filter's table entry) with its arguments, then the call; a
// result that is not a number counts as 0.
int FilterBody(lua_State* state) {
  SLuaCall& call = CallOf(state);
  lua_rawgeti(state, LUA_REGISTRYINDEX, call.filter);
  int arguments = 1;
  if (call.kind == CLua::kTagFilter) {
    // A table from tag name to function.
    if (!lua_istable(state, -1)) return 0;
    lua_pushlstring(state, call.tag->GetName().data(), call.tag->GetName().size());
    lua_gettable(state, -2);
    if (!lua_isfunction(state, -1)) return 0;
    call.host->PushEngineObject();
    PushAttributes(state, call.tag->GetAttributes());
    arguments = 2;
  } else if (call.kind == CLua::kEventFilter) {
    call.host->PushEngineObject();
    lua_pushlstring(state, call.tag->GetName().data(), call.tag->GetName().size());
    PushAttributes(state, call.tag->GetAttributes());
    arguments = 3;
  } else {
    call.host->PushEngineObject();
    lua_pushlstring(state, call.text->data(), call.text->size());
    arguments = 2;
  }
  call.called = true;
  lua_call(state, arguments, 1);
  if (lua_type(state, -1) == LUA_TNUMBER) call.result = lua_tonumber(state, -1);
  return 0;
}

int CollectGarbage(lua_State* state) {
  lua_gc(state, LUA_GCCOLLECT, 0);
  return 0;
}

std::int32_t FilterResult(const SLuaCall& call) { return NumberToInt(call.result).value_or(0); }
}  // namespace

const lua_CFunction CLua::bodies_[] = {RunChunkBody, CallFunctionBody, FilterBody};

CLua::CLua() : engine_object_(LUA_NOREF), filters_{LUA_NOREF, LUA_NOREF, LUA_NOREF}, body_refs_{} {
  state_ = lua_newstate(&CLua::Allocate, this);
  if (state_ == nullptr) std::abort();  // not even the empty state fits: nothing can go on
  lua_sethook(state_, &CLua::CountHook, LUA_MASKCOUNT, kHookInterval);
  std::string error;
  SLuaCall call{this};
  if (Protected(&CLua::Construct, &call, error)) std::abort();  // the libraries themselves do not fit
}

CLua::~CLua() {
  // The engine's own members are gone by now (it owns this host); __gc metamethods that closing
  // runs must find no engine.
  engine_ = nullptr;
  lua_close(state_);
}

int CLua::Construct(lua_State* state) {
  CLua& self = *CallOf(state).host;
  luaL_openlibs(state);
  SetSearchPath(state, "path", "LUA_PATH", kDefaultPath);
  SetSearchPath(state, "cpath", "LUA_CPATH", kDefaultCPath);
  OpenGameSearcher(state);
  RegisterEngineClass(state);
  // The one engine object: a userdata of the class; Lua code only reaches the host through it.
  *static_cast<CLua**>(lua_newuserdata(state, sizeof(CLua*))) = &self;
  lua_insert(state, -2);
  lua_setmetatable(state, -2);
  self.engine_object_ = luaL_ref(state, LUA_REGISTRYINDEX);
  OpenPersist(state);
  PublishSocket(state);
  for (std::size_t i = 0; i < std::size(bodies_); ++i) {
    lua_pushcfunction(state, bodies_[i]);
    self.body_refs_[i] = luaL_ref(state, LUA_REGISTRYINDEX);
  }
  return 0;
}

void CLua::SetSurfaceManager(std::shared_ptr<CSurfaceManager> surfaces) { surfaces_ = std::move(surfaces); }

void* CLua::Allocate(void* self, void* block, std::size_t old_size, std::size_t new_size) {
  CLua& host = *static_cast<CLua*>(self);
  if (new_size == 0) {
    std::free(block);
    host.memory_in_use_ -= old_size;
    return nullptr;
  }
  // Growing past the limit fails (Lua raises its memory error); shrinking never does.
  if (new_size > old_size && host.memory_in_use_ - old_size + new_size > host.memory_limit_) return nullptr;
  void* moved = std::realloc(block, new_size);
  if (moved == nullptr) return nullptr;
  host.memory_in_use_ = host.memory_in_use_ - old_size + new_size;
  return moved;
}

void CLua::CountHook(lua_State* state, lua_Debug*) {
  CLua& host = HostOf(state);
  host.instructions_ += static_cast<std::uint64_t>(lua_gethookcount(state));
  if (host.instructions_ > host.instruction_limit_) {
    // From now on every instruction raises: a pcall inside the loop catches one error, but the
    // code around it fails at its next instruction, so nothing in Lua can keep running.
    lua_sethook(state, &CLua::CountHook, LUA_MASKCOUNT, 1);
    // Level 0 inside a hook is the running Lua function: the message names where the loop is.
    luaL_where(state, 0);
    lua_pushfstring(state, "the Lua code ran more than %d million instructions without returning (endless loop?)",
                    static_cast<int>(host.instruction_limit_ / 1000000));
    lua_concat(state, 2);
    lua_error(state);
  }
  // A coroutine that was running when a budget ran out still counts one by one: back to the
  // usual interval now that a new budget runs.
  if (lua_gethookcount(state) != kHookInterval) lua_sethook(state, &CLua::CountHook, LUA_MASKCOUNT, kHookInterval);
}

bool CLua::Protected(int (*body)(lua_State*), void* data, std::string& error) {
  // The budget belongs to the outermost call: a handler that runs a tag that calls Lua again
  // shares it.
  if (depth_ == 0 && instructions_ != 0) {
    instructions_ = 0;
    lua_sethook(state_, &CLua::CountHook, LUA_MASKCOUNT, kHookInterval);
  }
  const int top = lua_gettop(state_);
  int status = 0;
  const auto fast = depth_ == 0 ? std::find(std::begin(bodies_), std::end(bodies_), body) : std::end(bodies_);
  ++depth_;
  if (fast != std::end(bodies_)) {
    // The body's function was made once: an outermost call pushes two values onto a stack with
    // room to spare, which cannot fail, and saves lua_cpcall's closure.
    lua_rawgeti(state_, LUA_REGISTRYINDEX, body_refs_[fast - std::begin(bodies_)]);
    lua_pushlightuserdata(state_, data);
    status = lua_pcall(state_, 1, 0, 0);
  } else {
    status = lua_cpcall(state_, body, data);
  }
  --depth_;
  if (status == 0) {
    lua_settop(state_, top);
    return false;
  }
  switch (status) {
    case LUA_ERRMEM:
      result_text_ = "not enough memory: Lua may use at most " + std::to_string(memory_limit_ >> 20) + " MiB";
      // The collector runs only when the heap has grown well past its live size, so a state that hit
      // the limit may be full of garbage it would otherwise never reach: collect it now.
      // The protected call itself needs a little memory: a reserve above the limit lets it start.
      lua_settop(state_, top);
      memory_limit_ += kCollectReserve;
      lua_cpcall(state_, CollectGarbage, nullptr);
      memory_limit_ -= kCollectReserve;
      break;
    case LUA_ERRRUN:
    case LUA_ERRSYNTAX:
    case LUA_ERRERR:
      result_text_ = ErrorText(state_, -1);
      break;
    default:
      // A C++ exception that was not Lua's own crossed the call (the bindings catch theirs).
      result_text_ = "the Lua call was stopped by an engine exception";
      break;
  }
  lua_settop(state_, top);
  error = result_text_;
  return true;
}

void CLua::PushEngineObject() { lua_rawgeti(state_, LUA_REGISTRYINDEX, engine_object_); }

bool CLua::RunChunk(const std::string& source, const std::string&, std::string& error) {
  SLuaCall call{this, kTagFilter, &source};
  return Protected(RunChunkBody, &call, error);
}

bool CLua::CallHandler(const std::string& name, std::string& error) { return CallFunction(name, {}, error); }

bool CLua::CallFunction(const std::string& name, const CScriptBlock::Attributes& attributes, std::string& error) {
  SLuaCall call{this, kTagFilter, &name};
  call.attributes = &attributes;
  return Protected(CallFunctionBody, &call, error);
}

bool CLua::HasFilter(EFilter filter) const { return filters_[filter] != LUA_NOREF; }

void CLua::ClearFilter(EFilter filter) {
  luaL_unref(state_, LUA_REGISTRYINDEX, filters_[filter]);
  filters_[filter] = LUA_NOREF;
}

void CLua::SetFilter(EFilter filter, int index) {
  lua_pushvalue(state_, index);
  const int reference = luaL_ref(state_, LUA_REGISTRYINDEX);
  ClearFilter(filter);
  filters_[filter] = reference;
}

bool CLua::HasEventFilter() const { return HasFilter(kEventFilter); }
bool CLua::HasTagFilter() const { return HasFilter(kTagFilter); }
bool CLua::HasLogFilter() const { return HasFilter(kLogFilter); }

bool CLua::FilterTag(const CScriptBlock& tag, bool& cancel, std::string& error) {
  cancel = false;
  if (!HasTagFilter()) return false;
  SLuaCall call{this};
  call.tag = &tag;
  call.filter = filters_[kTagFilter];
  if (Protected(FilterBody, &call, error)) return true;
  cancel = FilterResult(call) != 0;
  return false;
}

bool CLua::FilterEvent(const CScriptBlock& tag, std::int32_t& result, std::string& error) {
  result = 0;
  if (!HasEventFilter()) return false;
  SLuaCall call{this, kEventFilter};
  call.tag = &tag;
  call.filter = filters_[kEventFilter];
  if (Protected(FilterBody, &call, error)) return true;
  result = FilterResult(call);
  return false;
}

bool CLua::FilterLog(const std::string& line, bool& taken, std::string& error) {
  taken = false;
  if (!HasLogFilter()) return false;
  SLuaCall call{this, kLogFilter, &line};
  call.filter = filters_[kLogFilter];
  if (Protected(FilterBody, &call, error)) {
    // The engine logs the failure next; that line must not meet the broken filter again.
    ClearFilter(kLogFilter);
    return true;
  }
  taken = FilterResult(call) != 0;
  return false;
}

void CLua::LuaLog(int level, std::string_view text, bool raw) {
  if (engine_ == nullptr || !engine_->IsLogging(level)) return;
  std::string message;
  if (!raw) {
    const SLuaCaller caller = CallerOf(calling_thread_ != nullptr ? calling_thread_ : state_);
    message = caller.file.empty() ? "Lua: " : caller.file + "(" + std::to_string(caller.line) + "): ";
  }
  message += text;
  engine_->WriteLog(BuildLogLine(GetPathEncoding(), engine_->call_stack().size(), message));
}

void CLua::LogEngineText(int level, std::string_view utf8) { LuaLog(level, CKavelin::GameText(utf8), false); }

}  // namespace kavelin
