// The Lua 5.1 host: one state for the whole run, the engine object Lua code calls back through,
// the tag, event and log filters, and the text slot that carries errors and replies.
// Every call into Lua is protected: an error, an endless loop (instruction budget) or a runaway
// allocation (memory limit) fails the call with a message and the engine goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/engine_services.h"

struct lua_State;
struct lua_Debug;
using lua_CFunction = int (*)(lua_State*);

namespace kavelin {

class CKavelin;
class CSurfaceManager;

class CLua final : public IEngineLua {
 public:
  // Instructions one call from the engine may run (nested calls included) before it is cut.
  static constexpr std::uint64_t kDefaultInstructionLimit = 200'000'000;
  // Bytes the Lua state may hold.
  static constexpr std::size_t kDefaultMemoryLimit = std::size_t{512} << 20;

  // Builds the state with the standard libraries, the engine object's class, "pluto" and
  // "socket". Methods that need the engine do nothing until AttachEngine.
  CLua();
  ~CLua() override;
  CLua(const CLua&) = delete;
  CLua& operator=(const CLua&) = delete;

  // engine must outlive this host (it owns it).
  void AttachEngine(CKavelin& engine) { engine_ = &engine; }
  CKavelin* engine() const { return engine_; }
  // The manager behind the surface methods; without one they report that images are not available.
  void SetSurfaceManager(std::shared_ptr<CSurfaceManager> surfaces);
  CSurfaceManager* surfaces() const { return surfaces_.get(); }

  void SetInstructionLimit(std::uint64_t limit) { instruction_limit_ = limit; }
  // Takes effect for the next allocation; the bytes in use stay.
  void SetMemoryLimit(std::size_t bytes) { memory_limit_ = bytes; }
  std::size_t memory_in_use() const { return memory_in_use_; }

  // ---- IEngineLua ----
  // The chunk is named by its own text, as loadstring(source, source) names it; chunk_name is
  // not used.
  bool RunChunk(const std::string& source, const std::string& chunk_name, std::string& error) override;
  // callFunction(name, {}): the engine object is the only argument.
  bool CallHandler(const std::string& name, std::string& error) override;
  // A dotted name from the globals; a non-empty map becomes a table after the engine object.
  bool CallFunction(const std::string& name, const CScriptBlock::Attributes& attributes, std::string& error) override;
  bool HasEventFilter() const override;
  bool FilterEvent(const CScriptBlock& tag, std::int32_t& result, std::string& error) override;
  bool HasTagFilter() const override;
  bool FilterTag(const CScriptBlock& tag, bool& cancel, std::string& error) override;
  bool HasLogFilter() const override;
  // A failing filter is removed before the failure is returned.
  bool FilterLog(const std::string& line, bool& taken, std::string& error) override;

  // A log line from Lua code: indented by the call depth and, unless raw, prefixed with where the
  // calling Lua function stands ("file(line): " for a file chunk, else "Lua: "). It goes straight
  // to the log output: the log filter never sees it.
  void LuaLog(int level, std::string_view text, bool raw);
  // LuaLog of a fixed engine text (UTF-8 in the source) in the game's encoding.
  void LogEngineText(int level, std::string_view utf8);

  // The error text of the last failed call, or the reply set by setHttpResponse.
  std::string& result_text() { return result_text_; }
  lua_State* state() const { return state_; }
  // The Lua thread (the main one or a coroutine) whose method call is running; LuaLog names
  // where it stands. Set by the method dispatcher, null outside method calls.
  void SetCallingThread(lua_State* thread) { calling_thread_ = thread; }
  lua_State* calling_thread() const { return calling_thread_; }

  enum EFilter { kTagFilter, kEventFilter, kLogFilter, kFilterCount };
  // The filter becomes the value at index of the Lua stack.
  void SetFilter(EFilter filter, int index);
  // Pushes the engine object (the userdata every handler receives first).
  void PushEngineObject();

 private:
  bool HasFilter(EFilter filter) const;
  void ClearFilter(EFilter filter);

  static void* Allocate(void* self, void* block, std::size_t old_size, std::size_t new_size);
  static void CountHook(lua_State* state, lua_Debug* info);
  static int Construct(lua_State* state);

  // Runs body in protected mode (the prepared function of an outermost call, else lua_cpcall),
  // starting a new instruction budget for an outermost call; the error text of a failure lands in
  // result_text_ and error.
  bool Protected(int (*body)(lua_State*), void* data, std::string& error);

  lua_State* state_ = nullptr;
  lua_State* calling_thread_ = nullptr;
  CKavelin* engine_ = nullptr;
  std::shared_ptr<CSurfaceManager> surfaces_;
  std::string result_text_;
  std::uint64_t instruction_limit_ = kDefaultInstructionLimit;
  std::uint64_t instructions_ = 0;
  std::size_t memory_limit_ = kDefaultMemoryLimit;
  std::size_t memory_in_use_ = 0;
  int depth_ = 0;  // engine calls into Lua in progress (a Lua method may lead to another)
  // Registry references (LUA_NOREF: none).
  int engine_object_;
  int filters_[kFilterCount];
  // The protected bodies of the entry points and their functions in the registry.
  static const lua_CFunction bodies_[3];
  int body_refs_[3];
};

}  // namespace kavelin
