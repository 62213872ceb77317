// The engine object's methods: the class "CLua" as Lua code sees it. A wrong argument is logged
// (method name + "の引数が不正です") and the method returns nothing; it is never raised as a Lua error.
// C++ exceptions are caught here (std::exception only: Lua's own errors must pass through).
#include <cmath>
#include <exception>

#include "core/encoding.h"
#include "engine/kavelin.h"
#include "engine/var_functions.h"
#include "files/kavelin_pack_file.h"
#include "graphics/png_image.h"
#include "graphics/surface_manager.h"
#include "input/input.h"
#include "lua/lua_host.h"
#include "lua/lua_values.h"
#include "lua/shell_execute.h"
#include "platform/clock.h"

namespace kavelin {

namespace {
constexpr const char kClassName[] = "CLua";
constexpr const char kWrongArgument[] = "の引数が不正です";

// A per-call view for one method: the thread, the host and the engine, plus argument helpers.
// Dispatch builds one for each call, and it lives only for that call. The engine reference is
// taken at construction, so Dispatch checks that an engine is attached before building it.
class CMethodCall {
 public:
  CMethodCall(lua_State* state, CLua& host, const char* name)
      : L(state), host(host), engine(*host.engine()), name_(name) {}

  // The stack index of argument n (1: the first after the engine object).
  static constexpr int Arg(int n) { return n + 1; }
  // Type takes an argument number and shifts it with Arg. String and the field helpers take raw
  // stack indexes, including negative ones for values just pushed, so pass c.Arg(n) to them.
  int Type(int n) const { return lua_type(L, Arg(n)); }
  std::string String(int index) const {
    std::size_t length = 0;
    // Callers check for LUA_TSTRING first. The length from lua_tolstring keeps embedded zero bytes
    // in the copy.
    const char* text = lua_tolstring(L, index, &length);
    return std::string(text, length);
  }
  // Logs the wrong-argument line under the method's name, or under shown; returns 0 results.
  int Wrong(const char* shown = nullptr) const {
    host.LogEngineText(1, std::string(shown != nullptr ? shown : name_) + kWrongArgument);
    return 0;
  }
  // t.key of the table argument when it has the type; pops it again.
  std::optional<std::string> StringField(int table, const char* key) const {
    std::optional<std::string> value;
    // RawField leaves the field's value on the stack, and it is popped whatever its type, so the
    // stack ends balanced whether or not a value comes back.
    if (RawField(L, table, key) == LUA_TSTRING) value = String(-1);
    lua_pop(L, 1);
    return value;
  }
  std::optional<std::int32_t> IntField(int table, const char* key) const {
    std::optional<std::int32_t> value;
    // A number that NumberToInt rejects reads the same as a missing field.
    if (RawField(L, table, key) == LUA_TNUMBER) value = NumberToInt(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return value;
  }
  std::optional<bool> BoolField(int table, const char* key) const {
    std::optional<bool> value;
    if (RawField(L, table, key) == LUA_TBOOLEAN) value = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return value;
  }
  // Returns 1 so that a method can end with return c.PushString(...) as its count of results.
  int PushString(const std::string& text) const {
    lua_pushlstring(L, text.data(), text.size());
    return 1;
  }

  lua_State* const L;
  CLua& host;
  CKavelin& engine;

 private:
  const char* name_;
};

using MethodFunction = int (*)(CMethodCall&);

// One row of kMethods. Its address becomes the upvalue of the Dispatch closure, so rows stay in
// static storage.
struct SMethod {
  const char* name;
  MethodFunction function;
};

// The game's text encoding as the conversion helpers name it.
const char* GameEncodingName() {
  // Any encoding other than UTF-8 and EUC-JP maps to "sjis".
  switch (GetPathEncoding()) {
    case kEncodingUtf8:
      return "utf8";
    case kEncodingEucJp:
      return "euc";
    default:
      return "sjis";
  }
}

// ---- files and Lua code ----

void RunIncluded(CMethodCall& c, const std::string& code, const std::string& chunk_name) {
  // Errors from loading or running are logged at level 1 and popped, not raised, so a failing
  // include does not stop the Lua code that called it. lua_pcall gets no handler, so only the
  // message is logged.
  int status = luaL_loadbuffer(c.L, code.data(), code.size(), chunk_name.c_str());
  if (status == 0) status = lua_pcall(c.L, 0, 0, 0);
  if (status == 0) return;
  c.host.LuaLog(1, ErrorText(c.L, -1), false);
  lua_pop(c.L, 1);
}

int Include(CMethodCall& c) {
  if (c.Type(1) != LUA_TSTRING) return c.Wrong();
  const std::string name = c.String(c.Arg(1));
  std::string code;
  // A loose file runs as a file chunk; the archives are asked only when it does not open, so
  // code whose run fails part-way never runs twice.
  CFile loose;
  // Open and ReadAll report failure with true, as everywhere in this file, so this branch runs
  // only when both succeed. The "@" prefix makes Lua show the chunk as a file name in its
  // messages.
  if (!loose.Open(name) && !loose.ReadAll(code)) {
    RunIncluded(c, code, "@" + name);
    return 0;
  }
  CKavelinPackFile packed;
  // A missing or unreadable archive entry logs the not-found line. The archive copy runs under its
  // bare name, which Lua shows as a string chunk.
  if (packed.Open(name) || packed.ReadAll(code)) {
    c.host.LogEngineText(1, "includeで対象のファイルが見つかりません");
    return 0;
  }
  RunIncluded(c, code, name);
  return 0;
}

int File(CMethodCall& c) {
  if (c.Type(1) != LUA_TSTRING) return c.Wrong();
  CKavelinPackFile file;
  std::string bytes;
  if (file.Open(c.String(c.Arg(1))) || file.ReadAll(bytes)) {
    c.host.LogEngineText(1, "指定されたファイルが見つかりません");
    return 0;
  }
  // The bytes are pushed unchanged, zero bytes included.
  return c.PushString(bytes);
}

int IsFileExists(CMethodCall& c) {
  if (c.Type(1) != LUA_TSTRING) return c.Wrong();
  CKavelinPackFile file;
  // Only Open is tried, so a file that opens counts as existing even if reading it would fail.
  lua_pushboolean(c.L, !file.Open(c.String(c.Arg(1))));
  return 1;
}

int SetMagicPathMethod(CMethodCall& c) {
  if (c.Type(1) != LUA_TTABLE) return c.Wrong();
  // The table is read by position: [1] must be a string prefix, and [2] is the path, which becomes
  // empty when absent or not a string. Both values are popped before the prefix is checked.
  lua_rawgeti(c.L, c.Arg(1), 1);
  const bool has_prefix = lua_type(c.L, -1) == LUA_TSTRING;
  const std::string prefix = has_prefix ? c.String(-1) : std::string();
  lua_rawgeti(c.L, c.Arg(1), 2);
  const std::string path = lua_type(c.L, -1) == LUA_TSTRING ? c.String(-1) : std::string();
  lua_pop(c.L, 2);
  if (!has_prefix) return c.Wrong();
  SetMagicPath(prefix, path);
  return 0;
}

int LoadPngComments(CMethodCall& c) {
  if (c.Type(1) != LUA_TSTRING) return c.Wrong();
  CKavelinPackFile file;
  if (file.Open(c.String(c.Arg(1)))) {
    c.host.LogEngineText(1, "loadPngCommentsで対象のファイルが見つかりません");
    return 0;
  }
  std::map<std::string, std::string> comments;
  // readTextChunks also reports failure with true. The comments go back to Lua as one table of
  // keys and texts.
  if (CPng().readTextChunks(file, comments)) {
    c.host.LogEngineText(1, "loadPngCommentsで対象のファイルからコメントを読み込めません");
    return 0;
  }
  PushAttributes(c.L, comments);
  return 1;
}

// ---- the log ----

int Debug(CMethodCall& c) {
  // A plain string logs at level 0 with the caller's position.
  if (c.Type(1) == LUA_TSTRING) {
    c.host.LuaLog(0, c.String(c.Arg(1)), false);
    return 0;
  }
  if (c.Type(1) != LUA_TTABLE) return c.Wrong();
  // Every key must be one of the three with its type: anything else writes nothing.
  std::int32_t level = 0;
  std::string data;
  bool raw = false;
  // lua_next leaves the key on the stack for the next round, so only the value is popped each
  // time. On an unknown entry the key is popped too before returning. Example: {level=2, data="x"}
  // logs "x" at level 2, while {data="x", colour=1} logs only the wrong-argument line.
  lua_pushnil(c.L);
  while (lua_next(c.L, c.Arg(1)) != 0) {
    bool known = false;
    if (lua_type(c.L, -2) == LUA_TSTRING) {
      const std::string key = c.String(-2);
      const int type = lua_type(c.L, -1);
      // A level that NumberToInt rejects makes the entry unknown.
      if (key == "level" && type == LUA_TNUMBER) {
        const auto number = NumberToInt(lua_tonumber(c.L, -1));
        known = number.has_value();
        level = number.value_or(0);
      } else if (key == "data" && type == LUA_TSTRING) {
        known = true;
        data = c.String(-1);
      } else if (key == "raw" && type == LUA_TBOOLEAN) {
        known = true;
        raw = lua_toboolean(c.L, -1) != 0;
      }
    }
    lua_pop(c.L, 1);
    if (!known) {
      lua_pop(c.L, 1);
      return c.Wrong();
    }
  }
  // Missing keys keep their defaults, so an empty table logs an empty line at level 0 with the
  // position prefix.
  c.host.LuaLog(level, data, raw);
  return 0;
}

int DumpMemoryStatus(CMethodCall& c) {
  // Nothing is measured; the call only logs this fixed line at level 2.
  c.host.LogEngineText(2, "dumpMemoryStatusはVitaのみをサポートします");
  return 0;
}

int SetHttpResponse(CMethodCall& c) {
  if (c.Type(1) != LUA_TSTRING) return c.Wrong();
  // The reply shares the slot with error texts, so a later failing protected call overwrites it
  // with its message.
  c.host.result_text() = c.String(c.Arg(1));
  return 0;
}

// ---- values ----

int Now(CMethodCall& c) {
  // The engine's frame time is used when it is set, else the clock is read. The mask keeps 31
  // bits, so the Lua number stays non-negative: 0x80000005 becomes 5.
  const std::uint32_t now = c.engine.frame_time() != 0 ? c.engine.frame_time() : c.engine.services().clock->Now();
  lua_pushnumber(c.L, now & 0x7FFFFFFFu);
  return 1;
}

int Random(CMethodCall& c) {
  lua_pushnumber(c.L, RandomDraw());
  return 1;
}

int ConvertEncodingMethod(CMethodCall& c) {
  if (c.Type(1) != LUA_TTABLE) return c.Wrong();
  const std::string source = c.StringField(c.Arg(1), "source").value_or(std::string());
  const auto to = c.StringField(c.Arg(1), "to");
  // An absent or unknown target returns nothing and logs nothing, unlike the wrong-argument path.
  if (!to || !IsKnownTextEncoding(*to)) return 0;
  auto from = c.StringField(c.Arg(1), "from");
  // A missing or unknown source encoding is detected from the text itself. A missing source
  // converts the empty string.
  if (!from || !IsKnownTextEncoding(*from)) from = DetectTextEncoding(source);
  return c.PushString(ConvertText(*from, *to, source));
}

int Var(CMethodCall& c) {
  if (c.Type(1) != LUA_TSTRING) return c.Wrong();
  return c.PushString(c.engine.variables().GetString(c.String(c.Arg(1))));
}

int WriteClipboard(CMethodCall& c) {
  if (c.Type(1) != LUA_TSTRING) return c.Wrong();
  // The text arrives in the game's encoding and goes to the platform as UTF-8. A true result from
  // SetClipboardText logs that no clipboard is available.
  const std::string text = ConvertText(GameEncodingName(), "utf8", c.String(c.Arg(1)));
  if (c.engine.services().platform->SetClipboardText(text)) {
    c.host.LuaLog(1, "writeClipboard: no clipboard is available", false);
  }
  return 0;
}

int CallShellExecute(CMethodCall& c) {
  if (c.Type(1) != LUA_TTABLE) return c.Wrong();
  const std::string file = c.StringField(c.Arg(1), "file").value_or(std::string());
  const std::string option = c.StringField(c.Arg(1), "option").value_or(std::string());
  const bool block = c.BoolField(c.Arg(1), "block").value_or(false);
  std::string target;
  // Names in the game's encoding become file-system names; URLs pass through unchanged.
  const std::string utf8 = ConvertText(GameEncodingName(), "utf8", file);
  // The option is converted from the game's encoding to UTF-8 like the file. With block the Lua
  // result is the exit code, or 0 when nothing started; without block it is whether the process
  // started.
  const SShellResult result = ShellExecute(utf8, ConvertText(GameEncodingName(), "utf8", option), block);
  if (block) {
    lua_pushnumber(c.L, result.started ? result.exit_code : 0);
  } else {
    lua_pushboolean(c.L, result.started);
  }
  return 1;
}

// ---- tags ----

// The tag a string or a tag-form table stands for; false when the argument is neither.
bool BuildTag(CMethodCall& c, CScriptBlock& tag) {
  const int type = c.Type(1);
  if (type == LUA_TSTRING) {
    tag.SetName(c.String(c.Arg(1)));
  } else if (type == LUA_TTABLE) {
    // In the table form, [1] names the tag and must be a string. Other string keys with string or
    // number values become attributes, so the name, held under an integer key, never becomes one.
    lua_rawgeti(c.L, c.Arg(1), 1);
    const bool named = lua_type(c.L, -1) == LUA_TSTRING;
    if (named) tag.SetName(c.String(-1));
    lua_pop(c.L, 1);
    if (!named) return false;
    lua_pushnil(c.L);
    while (lua_next(c.L, c.Arg(1)) != 0) {
      if (lua_type(c.L, -2) == LUA_TSTRING) {
        if (lua_type(c.L, -1) == LUA_TSTRING) {
          tag.SetAttribute(c.String(-2), c.String(-1));
        } else if (lua_type(c.L, -1) == LUA_TNUMBER) {
          // Numbers become text through FloorText; when it gives nothing, the attribute is left
          // out.
          if (auto text = FloorText(lua_tonumber(c.L, -1))) tag.SetAttribute(c.String(-2), std::move(*text));
        }
      }
      lua_pop(c.L, 1);
    }
  } else {
    return false;
  }
  // Tags from Lua carry a negative line: the calling file's line when the log can show it.
  tag.SetLine(-1);
  if (c.engine.debug_mode() != 0) {
    const SLuaCaller caller = CallerOf(c.L);
    if (!caller.file.empty() && caller.line > 0) {
      tag.SetLine(-caller.line);
      tag.SetSource(caller.file);
    }
  }
  return true;
}

int Tag(CMethodCall& c) {
  CScriptBlock tag;
  // Both tag and enqueueTag log the wrong-argument line under the name "tag".
  if (!BuildTag(c, tag)) return c.Wrong("tag");
  // The tag runs at once, inside this method call. If it leads into Lua again, that call runs at
  // depth above zero and so shares the outer call's instruction budget.
  c.engine.ExecuteTag(std::move(tag), false);
  return 0;
}

int EnqueueTag(CMethodCall& c) {
  CScriptBlock tag;
  if (!BuildTag(c, tag)) return c.Wrong("tag");
  // The tag is appended to the end of the current caret's queue instead of being run now.
  c.engine.caret().queue.push_back(std::move(tag));
  return 0;
}

// ---- filters and handlers ----

template <CLua::EFilter Filter, int Type>
int SetFilterMethod(CMethodCall& c) {
  // The expected type is fixed per instantiation. The tag filter must be a table from tag name to
  // function, and the event and log filters must be functions, as FilterBody expects them.
  if (c.Type(1) != Type) return c.Wrong();
  c.host.SetFilter(Filter, c.Arg(1));
  return 0;
}

int SetEventHandler(CMethodCall& c) {
  if (c.Type(1) != LUA_TTABLE) return c.Wrong();
  CKavelin& e = c.engine;
  // Each key found as a string replaces that handler's function name; absent or non-string keys
  // leave it as it was. onClickWait and onClickWaitIn set the same name, and since the array is
  // walked in order, onClickWaitIn wins when both are given.
  const std::pair<const char*, std::string*> keys[] = {
      {"onEnterFrame", &e.frame_handler()},
      {"onClickWait", &e.click_wait_in_handler()},
      {"onClickWaitIn", &e.click_wait_in_handler()},
      {"onClickWaitOut", &e.click_wait_out_handler()},
      {"onSave", &e.save_handler()},
      {"onLoad", &e.load_handler()},
      {"onInputEvent", &e.input_event_handler()},
      {"onDebugSkipOut", &e.debug_skip_out_handler()},
  };
  for (const auto& [key, name] : keys) {
    if (auto value = c.StringField(c.Arg(1), key)) *name = std::move(*value);
  }
  return 0;
}

// ---- the interpreter ----

int GetScriptStatus(CMethodCall& c) {
  lua_pushnumber(c.L, c.engine.caret().state);
  return 1;
}

int SetScriptStatus(CMethodCall& c) {
  if (c.Type(1) != LUA_TNUMBER) return c.Wrong();
  const auto state = NumberToInt(lua_tonumber(c.L, c.Arg(1)));
  if (!state) return c.Wrong();
  // Only the numbers change: no handlers, no automatic save.
  CCaret& caret = c.engine.caret();
  // The old number is kept in previous_state before the new one is stored.
  caret.previous_state = caret.state;
  caret.state = *state;
  return 0;
}

int GetScriptWaitReason(CMethodCall& c) {
  const CCaret& caret = c.engine.caret();
  // Only active waits get a field, so an empty table means the caret waits on nothing. The two
  // text waits are flags set to 1.
  lua_newtable(c.L);
  if (caret.waits[CCaret::kWaitTime]) {
    lua_pushnumber(c.L, caret.wake_time);
    lua_setfield(c.L, -2, "time");
  }
  if (caret.waits[CCaret::kWaitText]) {
    lua_pushnumber(c.L, 1);
    lua_setfield(c.L, -2, "textTween");
  }
  if (caret.waits[CCaret::kWaitOldLines]) {
    lua_pushnumber(c.L, 1);
    lua_setfield(c.L, -2, "textClearTween");
  }
  if (caret.waits[CCaret::kWaitSound]) {
    c.PushString(caret.sound_id);
    lua_setfield(c.L, -2, "sound");
  }
  if (caret.waits[CCaret::kWaitLayer]) {
    c.PushString(caret.layer_id);
    lua_setfield(c.L, -2, "video");
  }
  return 1;
}

void PushContext(CMethodCall& c, const CCaret& context) {
  // Each context becomes {file, index, reservedCommands}, with the queued tags as an array in
  // queue order.
  lua_createtable(c.L, 0, 3);
  c.PushString(context.script);
  lua_setfield(c.L, -2, "file");
  lua_pushnumber(c.L, context.index);
  lua_setfield(c.L, -2, "index");
  lua_createtable(c.L, static_cast<int>(context.queue.size()), 0);
  int position = 1;
  for (const CScriptBlock& tag : context.queue) {
    PushTagTable(c.L, tag);
    lua_rawseti(c.L, -2, position++);
  }
  lua_setfield(c.L, -2, "reservedCommands");
}

int GetScriptStack(CMethodCall& c) {
  const auto& stack = c.engine.call_stack();
  // Saved contexts come first and the current caret last. With two saved contexts, entries 1 and 2
  // are those and entry 3 is the current one.
  lua_createtable(c.L, static_cast<int>(stack.size() + 1), 0);
  int position = 1;
  for (const CCaret& context : stack) {
    PushContext(c, context);
    lua_rawseti(c.L, -2, position++);
  }
  PushContext(c, c.engine.caret());
  lua_rawseti(c.L, -2, position);
  return 1;
}

int SetScriptStack(CMethodCall& c) {
  if (c.Type(1) != LUA_TTABLE) return c.Wrong();
  CCaret& caret = c.engine.caret();
  // Only the current caret changes. Each field is set only when present with the right type, so
  // {index=5} keeps the file.
  if (auto file = c.StringField(c.Arg(1), "file")) caret.script = std::move(*file);
  if (auto index = c.IntField(c.Arg(1), "index")) caret.index = *index;
  return 0;
}

int GetScriptBlock(CMethodCall& c) {
  if (c.Type(1) != LUA_TTABLE) {
    // A wrong argument still returns a value here: an empty table, the same as for a block that is
    // not found.
    c.Wrong();
    lua_newtable(c.L);
    return 1;
  }
  const std::string file = c.StringField(c.Arg(1), "file").value_or(std::string());
  const std::int32_t index = c.IntField(c.Arg(1), "index").value_or(0);
  const auto script = file.empty() ? nullptr : c.engine.FindScript(file);
  // An empty file name skips the lookup. The index must lie in 0..blocks.size()-1, so a script of
  // 3 blocks allows 0, 1 and 2.
  if (!script || index < 0 || static_cast<std::size_t>(index) >= script->blocks.size()) {
    c.host.LogEngineText(1, "getScriptBlockの引数が不正です。指定されたブロックは見つかりません");
    lua_newtable(c.L);
    return 1;
  }
  PushTagTable(c.L, script->blocks[static_cast<std::size_t>(index)]);
  return 1;
}

int DebugSkip(CMethodCall& c) {
  if (c.Type(1) != LUA_TTABLE) return c.Wrong();
  const auto index = c.IntField(c.Arg(1), "index");
  // An index other than -1 wins and is passed on unchecked. Otherwise line, then label, are looked
  // up in the current caret's script.
  if (index && *index != -1) {
    c.engine.StartDebugSkip(*index);
    return 0;
  }
  const auto script = c.engine.FindScript(c.engine.caret().script);
  if (script) {
    if (const auto line = c.IntField(c.Arg(1), "line")) {
      for (std::size_t i = 0; i < script->blocks.size(); ++i) {
        // The first block whose line equals the given one is the target.
        if (script->blocks[i].GetLine() != *line) continue;
        c.engine.StartDebugSkip(static_cast<std::int32_t>(i));
        return 0;
      }
    }
    if (const auto label = c.StringField(c.Arg(1), "label")) {
      const auto found = script->labels.find(*label);
      if (found != script->labels.end()) {
        c.engine.StartDebugSkip(found->second);
        return 0;
      }
    }
  }
  c.host.LogEngineText(
      1, "debugSkipのターゲットを見つけられませんでした。lineパラメータまたはlabelパラメータを確認してください");
  return 0;
}

// ---- fonts and images ----

int RestoreFontCache(CMethodCall& c) {
  // The wrong-argument line names loadFontCache. A valid call only logs that font caches are not
  // available.
  if (c.Type(1) != LUA_TSTRING) return c.Wrong("loadFontCache");
  c.host.LuaLog(1, "restoreFontCache: font caches are not available yet", false);
  return 0;
}

// The surface manager, or a log line saying images are not available.
CSurfaceManager* Surfaces(CMethodCall& c, const char* method) {
  // This logs on every call while no manager is set, and the callers then do nothing.
  if (c.host.surfaces() == nullptr) c.host.LuaLog(1, std::string(method) + ": images are not available", false);
  return c.host.surfaces();
}

int BindSurface(CMethodCall& c) {
  if (c.Type(1) != LUA_TSTRING) return c.Wrong();
  // The use lasts until unbindSurface: the manager keeps the surface bound.
  if (CSurfaceManager* surfaces = Surfaces(c, "bindSurface")) surfaces->acquire(c.String(c.Arg(1)));
  return 0;
}

int BindSurfaceAsync(CMethodCall& c) {
  if (c.Type(1) != LUA_TSTRING) return c.Wrong();
  if (CSurfaceManager* surfaces = Surfaces(c, "bindSurfaceAsync")) surfaces->acquireEx(c.String(c.Arg(1)), true);
  return 0;
}

int UnbindSurface(CMethodCall& c) {
  if (c.Type(1) != LUA_TSTRING) return c.Wrong();
  if (CSurfaceManager* surfaces = Surfaces(c, "unbindSurface")) surfaces->unbind(c.String(c.Arg(1)));
  return 0;
}

int ClearSurfaceLoadQueue(CMethodCall& c) {
  if (CSurfaceManager* surfaces = Surfaces(c, "clearSurfaceLoadQueue")) surfaces->clearQueue();
  return 0;
}

int IsLoadingSurface(CMethodCall& c) {
  const int type = c.Type(1);
  // A string asks whether that image is queued; no argument or nil asks whether any loading is
  // going on. Without a manager, nothing is returned.
  if (type != LUA_TSTRING && type != LUA_TNONE && type != LUA_TNIL) return c.Wrong();
  CSurfaceManager* surfaces = Surfaces(c, "isLoadingSurface");
  if (surfaces == nullptr) return 0;
  lua_pushboolean(c.L, type == LUA_TSTRING ? surfaces->isQueued(c.String(c.Arg(1))) : surfaces->isLoading());
  return 1;
}

// ---- input ----

template <IEngineInput::ECodeQuery Query>
int QueryCode(CMethodCall& c) {
  // One body serves all five input queries, and the code must be a number that NumberToInt
  // accepts.
  if (c.Type(1) != LUA_TNUMBER) return c.Wrong();
  const auto code = NumberToInt(lua_tonumber(c.L, c.Arg(1)));
  if (!code) return c.Wrong();
  lua_pushboolean(c.L, c.engine.services().input->QueryCode(Query, *code));
  return 1;
}

int GetMousePoint(CMethodCall& c) {
  float x = 0, y = 0;
  c.engine.services().input->MousePoint(x, y);
  lua_createtable(c.L, 0, 2);
  lua_pushnumber(c.L, x);
  lua_setfield(c.L, -2, "x");
  lua_pushnumber(c.L, y);
  lua_setfield(c.L, -2, "y");
  return 1;
}

int OverrideKey(CMethodCall& c) {
  if (c.Type(1) != LUA_TTABLE) return c.Wrong();
  const auto key = c.IntField(c.Arg(1), "key");
  const auto status = c.IntField(c.Arg(1), "status");
  // Only the low six bits of status are kept, with the override flag added: status 0x45 gives 0x05
  // plus kOverridden. Without status, the word is 0.
  const unsigned word = status ? ((static_cast<unsigned>(*status) & 0x3Fu) | CInput::kOverridden) : 0u;
  IEngineInput& input = *c.engine.services().input;
  // A missing key or -1 applies the word to every code from 0 to kInputCodeCount - 1. Any other
  // key must pass IsInputCode.
  if (!key || *key == -1) {
    for (int code = 0; code < kInputCodeCount; ++code) input.OverrideKey(code, word);
  } else if (IsInputCode(*key)) {
    input.OverrideKey(*key, word);
  } else {
    return c.Wrong();
  }
  return 0;
}

int GetTouchCount(CMethodCall& c) {
  lua_pushnumber(c.L, static_cast<lua_Number>(c.engine.services().touch->TouchPoints().size()));
  return 1;
}

int GetTouchPoint(CMethodCall& c) {
  const auto points = c.engine.services().touch->TouchPoints();
  // Points are stored under their ids, not 1..n, so the table can have gaps; getTouchCount gives
  // the number of points.
  lua_createtable(c.L, 0, static_cast<int>(points.size()));
  for (const IEngineTouch::STouchPoint& point : points) {
    lua_createtable(c.L, 0, 2);
    lua_pushnumber(c.L, point.x);
    lua_setfield(c.L, -2, "x");
    lua_pushnumber(c.L, point.y);
    lua_setfield(c.L, -2, "y");
    lua_rawseti(c.L, -2, point.id);
  }
  return 1;
}

int SetUseMultiTouch(CMethodCall& c) {
  if (c.Type(1) != LUA_TNUMBER) return c.Wrong();
  const auto mode = NumberToInt(lua_tonumber(c.L, c.Arg(1)));
  if (!mode) return c.Wrong();
  c.engine.services().touch->SetUseMultiTouch(*mode);
  return 0;
}

int SetUseTouchHold(CMethodCall& c) {
  if (c.Type(1) != LUA_TBOOLEAN) return c.Wrong();
  c.engine.services().touch->SetUseTouchHold(lua_toboolean(c.L, c.Arg(1)) != 0);
  return 0;
}

int SetFlickSensitivity(CMethodCall& c) {
  if (c.Type(1) != LUA_TNUMBER) return c.Wrong();
  const auto sensitivity = NumberToInt(lua_tonumber(c.L, c.Arg(1)));
  if (!sensitivity) return c.Wrong();
  c.engine.services().touch->SetFlickSensitivity(*sensitivity);
  return 0;
}

// Each row becomes a method in the class's __index table under its Lua name. The filter and input
// rows are template instantiations that fix the filter kind and expected type, or the query.
const SMethod kMethods[] = {
    {"include", Include},
    {"debug", Debug},
    {"debugSkip", DebugSkip},
    {"setHttpResponse", SetHttpResponse},
    {"now", Now},
    {"random", Random},
    {"convertEncoding", ConvertEncodingMethod},
    {"file", File},
    {"isFileExists", IsFileExists},
    {"setMagicPath", SetMagicPathMethod},
    {"tag", Tag},
    {"enqueueTag", EnqueueTag},
    {"var", Var},
    {"setTagFilter", SetFilterMethod<CLua::kTagFilter, LUA_TTABLE>},
    {"setEventFilter", SetFilterMethod<CLua::kEventFilter, LUA_TFUNCTION>},
    {"setLogFilter", SetFilterMethod<CLua::kLogFilter, LUA_TFUNCTION>},
    {"getScriptStatus", GetScriptStatus},
    {"setScriptStatus", SetScriptStatus},
    {"getScriptWaitReason", GetScriptWaitReason},
    {"getScriptStack", GetScriptStack},
    {"setScriptStack", SetScriptStack},
    {"getScriptBlock", GetScriptBlock},
    {"restoreFontCache", RestoreFontCache},
    {"setEventHandler", SetEventHandler},
    {"bindSurface", BindSurface},
    {"bindSurfaceAsync", BindSurfaceAsync},
    {"unbindSurface", UnbindSurface},
    {"clearSurfaceLoadQueue", ClearSurfaceLoadQueue},
    {"isLoadingSurface", IsLoadingSurface},
    {"loadPngComments", LoadPngComments},
    {"isPush", QueryCode<IEngineInput::ECodeQuery::kPush>},
    {"isDown", QueryCode<IEngineInput::ECodeQuery::kDown>},
    {"isDownEdge", QueryCode<IEngineInput::ECodeQuery::kDownEdge>},
    {"isUpEdge", QueryCode<IEngineInput::ECodeQuery::kUpEdge>},
    {"isDecide", QueryCode<IEngineInput::ECodeQuery::kDecide>},
    {"getMousePoint", GetMousePoint},
    {"getTouchCount", GetTouchCount},
    {"getTouchPoint", GetTouchPoint},
    {"setUseMultiTouch", SetUseMultiTouch},
    {"setUseTouchHold", SetUseTouchHold},
    {"setFlickSensitivity", SetFlickSensitivity},
    {"overrideKey", OverrideKey},
    {"callShellExecute", CallShellExecute},
    {"writeClipboard", WriteClipboard},
    {"dumpMemoryStatus", DumpMemoryStatus},
};

bool IsEngineObject(lua_State* state, int index) {
  // lua_getmetatable pushes nothing when it fails, so only the success path has two values to pop.
  if (lua_type(state, index) != LUA_TUSERDATA || lua_getmetatable(state, index) == 0) return false;
  luaL_getmetatable(state, kClassName);
  const bool same = lua_rawequal(state, -1, -2) != 0;
  lua_pop(state, 2);
  return same;
}

// Every method goes through here: the engine object checked, the engine attached, exceptions of
// the engine's own code turned into a log line.
int Dispatch(lua_State* state) {
  // The upvalue is the SMethod row that RegisterEngineClass bound to this closure.
  const SMethod& method = *static_cast<const SMethod*>(lua_touserdata(state, lua_upvalueindex(1)));
  CLua& host = HostOf(state);
  // Without an attached engine, every method returns nothing and logs nothing, since LuaLog also
  // needs the engine.
  if (host.engine() == nullptr) return 0;
  // Restores the thread of an outer method call however this one ends (a Lua error included).
  struct SThreadScope {
    CLua& host;
    lua_State* outer;
    ~SThreadScope() { host.SetCallingThread(outer); }
  } scope{host, host.calling_thread()};
  host.SetCallingThread(state);
  CMethodCall call(state, host, method.name);
  // Index 1 must be the engine object itself. Writing engine.debug("x") with a dot puts "x" there
  // and logs the wrong-argument line instead.
  if (!IsEngineObject(state, 1)) return call.Wrong();
  std::string failure;
  try {
    return method.function(call);
  } catch (const std::exception& exception) {
    failure = exception.what();
  }
  // The exception's text is logged as "name: text" and the method returns nothing, so the Lua code
  // goes on.
  host.LuaLog(1, std::string(method.name) + ": " + failure, false);
  return 0;
}

int EngineObjectText(lua_State* state) {
  // The __tostring metamethod, so tostring and print show this fixed text for the engine object.
  lua_pushliteral(state, "Engine Object");
  return 1;
}
}  // namespace

void RegisterEngineClass(lua_State* state) {
  // luaL_newmetatable also stores the table in the registry under kClassName, where IsEngineObject
  // looks it up.
  luaL_newmetatable(state, kClassName);
  lua_createtable(state, 0, static_cast<int>(std::size(kMethods)));
  for (const SMethod& method : kMethods) {
    lua_pushlightuserdata(state, const_cast<SMethod*>(&method));
    lua_pushcclosure(state, Dispatch, 1);
    lua_setfield(state, -2, method.name);
  }
  lua_setfield(state, -2, "__index");
  lua_pushcfunction(state, EngineObjectText);
  // The metatable stays on the stack for the caller. Construct creates the engine object's
  // userdata above it and then sets it as that userdata's metatable.
  lua_setfield(state, -2, "__tostring");
}

}  // namespace kavelin
