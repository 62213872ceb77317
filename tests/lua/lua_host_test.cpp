// The Lua host inside an engine: chunks, named calls, handlers, filters, the limits that keep a
// broken script from taking the engine down, and the engine object's methods.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/var_functions.h"
#include "files/pack_archive.h"
#include "files/pack_file.h"
#include "lua_harness.h"

namespace kavelin::test {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Lines = std::vector<std::string>;

// The texts lua5.1 gives for loadstring(source, source) and a pcall of the result.
TEST(LuaHost, ChunkErrorsReadAsTheStandAloneInterpretersDo) {
  // Fail runs a chunk that must fail and returns its error text; each case pairs a source with the
  // exact text, which carries a [string "..."]:line: prefix except when the error object is not a
  // string, and error(42) shows the number as text.
  CLuaHarness l;
  const std::pair<const char*, const char*> cases[] = {
      {"x =", "[string \"x =\"]:1: unexpected symbol near '<eof>'"},
      {"error('boom')", "[string \"error('boom')\"]:1: boom"},
      {"error({})", "(error object is not a string)"},
      {"local t = nil; return t.x",
       "[string \"local t = nil; return t.x\"]:1: attempt to index local 't' (a nil value)"},
      {"error(42)", "[string \"error(42)\"]:1: 42"},
  };
  for (const auto& [source, text] : cases) {
    // The same text must also be left in result_text(), so the host keeps the last chunk's error
    // there as well as returning it.
    EXPECT_EQ(l.Fail(source), text) << source;
    EXPECT_EQ(l.lua->result_text(), text);
  }
  l.Run("ok = 1");  // the state goes on after every failure
}

TEST(LuaHost, StandardLibrariesPlutoAndSocketAreOpenAndTheEngineObjectIsNoGlobal) {
  CLuaHarness l;
  l.Run("assert(string and table and io and os and math and debug and package)");
  l.Run("assert(type(pluto.persist) == 'function' and type(pluto.unpersist) == 'function')");
  l.Run("assert(type(socket) == 'table' and type(socket.gettime()) == 'number')");
  l.Run("assert(package.loaded['socket.core'] == socket)");
  // Call runs code with the engine object bound to e and returns the log lines it produced; an
  // empty list means nothing was logged, and setHttpResponse left its argument in result_text.
  EXPECT_EQ(l.Call("e:setHttpResponse(tostring(e))"), Lines{});
  EXPECT_EQ(l.lua->result_text(), "Engine Object");
  // Every global is checked against that text, so the engine object reaches Lua only as the e a
  // call receives, never through _G.
  l.Run("for k, v in pairs(_G) do assert(tostring(v) ~= 'Engine Object', k) end");
}

TEST(LuaHost, CallFunctionFollowsDottedNamesAndPassesTheAttributes) {
  CLuaHarness l;
  // The handler sits three tables deep and takes the engine object and an attribute table, reading
  // both attributes or falling back to 'none'.
  l.Run("game = {scene = {}} function game.scene.go(e, t) got = t and (t.a .. t.b) or 'none' end");
  std::string error;
  // CallFunction returns false on success and fills error otherwise; the attributes arrive as t.a
  // = "1" and t.b = "2", giving "12".
  EXPECT_FALSE(l.lua->CallFunction("game.scene.go", {{"a", "1"}, {"b", "2"}}, error)) << error;
  EXPECT_EQ(l.Global("got"), "12");
  // With no attributes t must be nil rather than an empty table: t.a .. t.b on an empty table
  // would raise, yet this call succeeds with got = 'none'.
  EXPECT_FALSE(l.lua->CallFunction("game.scene.go", {}, error)) << error;
  EXPECT_EQ(l.Global("got"), "none");
  // A missing key, a key looked up through a function, a table where a function is needed, the
  // empty name and an empty segment between dots all return true with the same fixed message.
  for (const char* missing : {"game.nothing", "game.scene.go.x", "nothing.at.all", "game.scene", "", "game..go"}) {
    EXPECT_TRUE(l.lua->CallFunction(missing, {}, error)) << missing;
    EXPECT_EQ(error, "指定されたfunctionが見つかりません") << missing;
  }
}

TEST(LuaHost, CallluaTagCallsTheFunctionWithEveryAttributeAndReportsItsError) {
  CLuaHarness l(Files{{"main.iet", "[calllua function=\"f\" x=\"$1+1\"]\n[calllua function=\"bad\"]\n[stop]\n"}});
  l.Run("function f(e, t) seen = t['function'] .. ',' .. t.x end function bad() error('no') end");
  l.h.Frame();
  // f receives every attribute, the function name included, and x arrives as "2", so the value
  // "$1+1" is evaluated before the call.
  EXPECT_EQ(l.Global("seen"), "f,2");
  // bad's error carries the chunk name of the Run source that defined it and is logged with a
  // script location in front.
  EXPECT_THAT(l.h.log->lines,
              Contains(AllOf(StartsWith("main.iet(3): [string \"function f(e, t)"), EndsWith("]:1: no"))));
}

TEST(LuaHost, HandlersAreSetFromLuaCalledByTheEngineAndForgottenAfterAnError) {
  CLuaHarness l(Files{{"main.iet", "a@\n[stop]\n"}});
  l.Run("frames = 0 a = {} function onFrame(e) frames = frames + 1 end function clickIn(e) ins = (ins or 0) + 1 end");
  // The unknown key other is ignored without a log line; each known key takes the name of a global
  // function, and dotted paths are stored as given.
  EXPECT_EQ(l.Call("e:setEventHandler{onEnterFrame = 'onFrame', onClickWait = 'clickIn', onClickWaitOut = 'a.b', "
                   "onSave = 's', onLoad = 'l', onInputEvent = 'i', onDebugSkipOut = 'd', other = 'x'}"),
            Lines{});
  CKavelin& e = *l.h.engine;
  EXPECT_EQ(e.click_wait_in_handler(), "clickIn");
  EXPECT_EQ(e.save_handler(), "s");
  EXPECT_EQ(e.load_handler(), "l");
  EXPECT_EQ(e.input_event_handler(), "i");
  EXPECT_EQ(e.debug_skip_out_handler(), "d");
  l.Call("e:setEventHandler{onClickWait = 5}");
  EXPECT_EQ(e.click_wait_in_handler(), "clickIn") << "only strings count";
  l.h.Frame();
  l.h.Frame();
  // Two frames call onFrame twice, while the click-wait handler ran only once across both.
  EXPECT_EQ(l.Global("frames"), "2");
  EXPECT_EQ(l.Global("ins"), "1");
  // The click ends the wait and calls onClickWaitOut; a.b is nil, so the call fails, the error is
  // logged with the event and the name, and that handler name is cleared.
  l.h.Click();
  EXPECT_THAT(l.h.log->lines, Contains("[Lua] onClickWaitOut a.b: 指定されたfunctionが見つかりません"));
  EXPECT_EQ(e.click_wait_out_handler(), "");
  // frames went from 2 to 3 during the click; once the handler is set to '' the next frame adds
  // nothing.
  l.Call("e:setEventHandler{onEnterFrame = ''}");
  l.h.Frame();
  EXPECT_EQ(l.Global("frames"), "3") << "the empty name removes the handler";
  // A reset forgets the names; Lua itself keeps its globals.
  e.Reset(true);
  EXPECT_EQ(e.click_wait_in_handler(), "");
  EXPECT_EQ(l.Global("frames"), "3");
}

TEST(LuaHost, SaveAndLoadHandlersGetTheFileName) {
  CLuaHarness l;
  l.Run("function saved(e, t) last = 'save ' .. t.file end function loaded(e, t) last = 'load ' .. t.file end");
  l.Call("e:setEventHandler{onSave = 'saved', onLoad = 'loaded'}");
  // The flag picks the handler: false calls onSave, true calls onLoad, each with t.file set to the
  // given name.
  l.h.engine->CallSaveHandler(false, "save01.dat");
  EXPECT_EQ(l.Global("last"), "save save01.dat");
  l.h.engine->CallSaveHandler(true, "save02.dat");
  EXPECT_EQ(l.Global("last"), "load save02.dat");
}

TEST(LuaHost, TagFilterSeesTagsAndCancelsThemWithANonZeroResult) {
  CLuaHarness l(Files{{"main.iet", "[print data=\"one\"]\n[print data=\"two\"]\n[print data=\"three\"]\n[stop]\n"}});
  // The filter records each data value, returns 1 for two, a string for three and nothing for one.
  l.Run(
      "seen = '' function filter(e, p) seen = seen .. p.data .. ';' if p.data == 'two' then return 1 end "
      "if p.data == 'three' then return 'x' end end");
  // setTagFilter takes a table from tag name to a function value, not a global name.
  l.Call("e:setTagFilter{print = filter}");
  l.h.Frame();
  EXPECT_EQ(l.Global("seen"), "one;two;three;");
  EXPECT_EQ(l.h.messages->printed, (Lines{"one", "three"})) << "a result that is no number counts as 0";
  // Replayed tags (a page redrawn) are never filtered.
  l.h.engine->ExecuteTag(CScriptBlock("print", {{"data", "two"}}, 5), true);
  // The replayed tag prints but seen is unchanged, so the filter was not called.
  EXPECT_EQ(l.h.messages->printed.back(), "two");
  EXPECT_EQ(l.Global("seen"), "one;two;three;");
}

TEST(LuaHost, TagFilterReplacesATagByCancellingItAndRunningAnother) {
  CLuaHarness l(Files{{"main.iet", "[print data=\"old\"]\n[stop]\n"}});
  // The filter runs the replacement through e:tag and then cancels the original; tags issued from
  // Lua are not filtered, so the replacement does not re-enter the filter.
  l.Run("function filter(e, p) e:tag{'print', data = 'new ' .. p.data} return 1 end");
  l.Call("e:setTagFilter{print = filter}");
  l.h.Frame();
  EXPECT_EQ(l.h.messages->printed, (Lines{"new old"}));
}

TEST(LuaHost, TagFilterErrorIsLoggedAndTheTagRunsAndTheFilterStays) {
  CLuaHarness l(Files{{"main.iet", "[print data=\"one\"]\n[print data=\"two\"]\n[stop]\n"}});
  // error with level 0 adds no position, so the log line is exactly "[Lua] TagFilter print: bad
  // two".
  l.Run("n = 0 function filter(e, p) n = n + 1 error('bad ' .. p.data, 0) end");
  l.Call("e:setTagFilter{print = filter}");
  l.h.Frame();
  // Both tags print despite the error, and n = 2 shows the filter was kept and called for the
  // second tag too.
  EXPECT_EQ(l.h.messages->printed, (Lines{"one", "two"}));
  EXPECT_THAT(l.h.log->lines, Contains("[Lua] TagFilter print: bad two"));
  EXPECT_EQ(l.Global("n"), "2");
}

TEST(LuaHost, TagsFromLuaAreNotFilteredAndCarryNegativeLines) {
  CLuaHarness l;
  l.Run("n = 0 function filter(e, p) n = n + 1 return 1 end");
  l.Call("e:setTagFilter{wait = filter}");
  // Numbers are floored (1000.7 to 1000, -0.5 to -1); NaN, the integer key 5 and the boolean flag
  // are dropped; the logged tag lists attributes by name.
  const Lines lines = l.Call("e:tag{'wait', time = 1000.7, skip = -0.5, bad = 0/0, [5] = 'x', flag = true}");
  EXPECT_THAT(lines, Contains(HasSubstr("[wait skip=\"-1\" time=\"1000\"]")));
  // n stays 0 because the wait filter never sees a tag issued from Lua, yet the tag ran: the state
  // is a timed wait.
  EXPECT_EQ(l.Global("n"), "0");
  EXPECT_EQ(l.h.State(), kStateTimedWait);
}

TEST(LuaHost, EventFilterDecidesTheDispatch) {
  CLuaHarness l(Files{{"main.iet", "[stop]\n[print data=\"skipped\"]\n*there\n[stop]\n"}});
  // The frame halts at the first [stop], leaving the caret at index 1.
  l.h.Frame();
  // The filter gets the event name and its parameters and returns whatever result holds at the
  // time.
  l.Run("function filter(e, name, p) last = name .. ':' .. p.label return result end");
  l.Call("e:setEventFilter(filter)");
  const CScriptBlock handler("onclick", {{"label", "there"}}, 0);
  l.Run("result = 2");
  // DispatchEvent returns true when the event was not dispatched, here because the filter returned
  // 2.
  EXPECT_TRUE(l.h.engine->DispatchEvent(handler)) << "2: not dispatched";
  l.Run("result = 1");
  // Result 1 means the filter handled it: false is returned and the caret does not move.
  EXPECT_FALSE(l.h.engine->DispatchEvent(handler)) << "handled by the filter";
  EXPECT_EQ(l.h.engine->caret().index, 1);
  l.Run("result = 0");
  // Result 0 lets the engine act on the event itself, jumping to the label there at index 2.
  EXPECT_FALSE(l.h.engine->DispatchEvent(handler));
  EXPECT_EQ(l.Global("last"), "onclick:there");
  EXPECT_EQ(l.h.engine->caret().index, 2) << "the jump happened";
}

TEST(LuaHost, LogFilterTakesLinesAndIsRemovedByItsOwnError) {
  CLuaHarness l(Files{{"main.iet",
                       "[debugprint level=1 data=\"keep\"]\n[debugprint level=1 data=\"drop\"]\n"
                       "[calllua function=\"breakFilter\"]\n[debugprint level=1 data=\"after\"]\n[stop]\n"}},
                1);
  // The filter swallows lines containing drop, raises on after and passes the rest; breakFilter is
  // an empty function called from the script.
  l.Run(
      "taken = {} function filter(e, line) if line:find('drop') then table.insert(taken, line) return 1 end "
      "if line:find('after') then error('filter broke', 0) end return 0 end "
      "function breakFilter(e) end");
  // The e:debug line contains drop yet is logged, so lines written from Lua bypass the log filter.
  l.Call("e:setLogFilter(filter) e:debug('from lua goes past the filter: drop')");
  l.h.Frame();
  // keep passes, the script's drop line is taken and not logged, and after makes the filter raise:
  // its error is logged, then after itself is written and the filter is gone.
  EXPECT_EQ(l.h.log->lines, (Lines{"Lua: from lua goes past the filter: drop", "main.iet(2): keep",
                                   "[Lua] LogFilter: filter broke", "main.iet(5): after"}));
  // Global evaluates a Lua expression here, the length of taken: exactly one line was swallowed.
  EXPECT_EQ(l.Global("#taken"), "1");
  EXPECT_FALSE(l.lua->HasLogFilter());
}

TEST(LuaHost, EndlessLoopsAreCutAndTheStateGoesOn) {
  CLuaHarness l;
  // A chunk that loops forever is stopped once its instruction budget runs out, with a message
  // naming a possible endless loop.
  EXPECT_THAT(l.Fail("while true do end"), HasSubstr("without returning (endless loop?)"));
  // pcall inside Lua cannot keep the loop alive: the budget stays spent until the engine's call ends.
  EXPECT_THAT(l.Fail("while true do pcall(function() while true do end end) end"), HasSubstr("endless loop"));
  l.Run("function spin(e) while true do end end");
  l.Call("e:setEventHandler{onEnterFrame = 'spin'}");
  // The frame handler spin loops forever: the call is cut, the error is logged with the event, the
  // handler name and the chunk name, and the handler is cleared.
  l.h.Frame();
  EXPECT_THAT(l.h.log->lines, Contains(HasSubstr("[Lua] onEnterFrame spin: [string")));
  EXPECT_EQ(l.h.engine->frame_handler(), "");
  // A later chunk of 1000 iterations (1 + ... + 1000 = 500500) runs to the end, so each call
  // starts with a fresh budget.
  l.Run("x = 0 for i = 1, 1000 do x = x + i end assert(x == 500500)");
  // A coroutine suspended when the budget ran out runs again under the next call's budget.
  l.Run(
      "co = coroutine.create(function() while true do end end) assert(not coroutine.resume(co)) "
      "worker = coroutine.wrap(function() for round = 1, 3 do for i = 1, 100000 do end coroutine.yield() end end)");
  // worker finishes its first round of 100000 iterations and yields before the main loop spends
  // the budget.
  EXPECT_THAT(l.Fail("worker() while true do end"), HasSubstr("endless loop"));
  // A new call resumes worker for rounds two and three, which complete under that call's budget.
  l.Run("worker() worker()");
}

TEST(LuaHost, RunawayAllocationsHitTheMemoryLimitAndTheStateGoesOn) {
  CLuaHarness l;
  // 8u << 20 is 8388608 bytes, the 8 MiB the error text names.
  l.lua->SetMemoryLimit(8u << 20);
  l.lua->SetInstructionLimit(CLua::kDefaultInstructionLimit);
  // The loop would build 1e7 strings; it stops on memory and the error reports the limit in MiB.
  EXPECT_EQ(l.Fail("local t = {} for i = 1, 1e7 do t[i] = string.rep('x', 64) .. i end"),
            "not enough memory: Lua may use at most 8 MiB");
  // The same state still runs after the failure: collecting frees the abandoned table and a
  // 1000000-byte string fits under the limit.
  l.Run("collectgarbage() big = string.rep('y', 1000000)");
  EXPECT_LT(l.lua->memory_in_use(), std::size_t{8} << 20);
}

// Each method with right, wrong and missing arguments: the log lines it writes.
TEST(LuaMethods, WrongArgumentsAreLoggedNotRaised) {
  CLuaHarness l;
  // Each case pairs code run through Call with the log lines it must produce; a wrong argument
  // writes a line and returns, so code after it, such as an assert on the result, still runs, and
  // e.isPush(1) is wrong because the dot call passes 1 in place of the engine object.
  const std::pair<const char*, Lines> cases[] = {
      {"e:isPush('1')", {"Lua: isPushの引数が不正です"}},
      {"e:isPush()", {"Lua: isPushの引数が不正です"}},
      {"e.isPush(1)", {"Lua: isPushの引数が不正です"}},
      {"assert(e:isPush(1) == false)", {}},
      {"e:debug{level = 1, data = 'x', extra = 1}", {"Lua: debugの引数が不正です"}},
      {"e:debug{level = '1', data = 'x'}", {"Lua: debugの引数が不正です"}},
      {"e:debug(3)", {"Lua: debugの引数が不正です"}},
      {"e:debug('plain')", {"Lua: plain"}},
      {"e:debug{data = 'raw line', raw = true}", {"raw line"}},
      {"e:debug{data = 'too deep', level = 4}", {}},
      {"e:tag(5)", {"Lua: tagの引数が不正です"}},
      {"e:tag{time = 1}", {"Lua: tagの引数が不正です"}},
      {"e:enqueueTag(true)", {"Lua: tagの引数が不正です"}},
      {"e:restoreFontCache(1)", {"Lua: loadFontCacheの引数が不正です"}},
      {"assert(next(e:getScriptBlock(1)) == nil)", {"Lua: getScriptBlockの引数が不正です"}},
      {"assert(next(e:getScriptBlock{file = 'macro.iet', index = 5}) == nil)",
       {"Lua: getScriptBlockの引数が不正です。指定されたブロックは見つかりません"}},
      {"assert(next(e:getScriptBlock{file = 'main.iet', index = 99}) == nil)",
       {"Lua: getScriptBlockの引数が不正です。指定されたブロックは見つかりません"}},
      {"e:overrideKey{key = 400}", {"Lua: overrideKeyの引数が不正です"}},
      {"e:overrideKey(1)", {"Lua: overrideKeyの引数が不正です"}},
      {"e:dumpMemoryStatus()", {"Lua: dumpMemoryStatusはVitaのみをサポートします"}},
      {"assert(e:file('missing.txt') == nil)", {"Lua: 指定されたファイルが見つかりません"}},
      {"assert(e:isFileExists('missing.txt') == false)", {}},
      {"e:include('missing.lua')", {"Lua: includeで対象のファイルが見つかりません"}},
      {"e:debugSkip{line = 999}",
       {"Lua: debugSkipのターゲットを見つけられませんでした。lineパラメータまたはlabelパラメータを確認してください"}},
      {"e:setTagFilter(print)", {"Lua: setTagFilterの引数が不正です"}},
      {"e:setEventFilter({})", {"Lua: setEventFilterの引数が不正です"}},
      {"e:setLogFilter()", {"Lua: setLogFilterの引数が不正です"}},
      {"e:setScriptStatus('1')", {"Lua: setScriptStatusの引数が不正です"}},
      {"e:setScriptStatus(0/0)", {"Lua: setScriptStatusの引数が不正です"}},
      {"e:var(1)", {"Lua: varの引数が不正です"}},
      {"assert(e:convertEncoding{source = 'a', to = 'latin1'} == nil)", {}},
      {"e:convertEncoding('a')", {"Lua: convertEncodingの引数が不正です"}},
      {"e:setUseTouchHold(1)", {"Lua: setUseTouchHoldの引数が不正です"}},
      {"e:setMagicPath{}", {"Lua: setMagicPathの引数が不正です"}},
      {"e:callShellExecute('x')", {"Lua: callShellExecuteの引数が不正です"}},
      {"e:writeClipboard('x')", {"Lua: writeClipboard: no clipboard is available"}},
      {"e:restoreFontCache('cache')", {"Lua: restoreFontCache: font caches are not available yet"}},
      {"e:bindSurface('a.png')", {"Lua: bindSurface: images are not available"}},
      {"e:bindSurface(1)", {"Lua: bindSurfaceの引数が不正です"}},
      {"assert(e:getTouchCount() == 0 and next(e:getTouchPoint()) == nil)", {}},
      {"e:setUseMultiTouch(1) e:setFlickSensitivity(2) e:setUseTouchHold(true)", {}},
      {"assert(e:callShellExecute{file = '/bin/false', block = true} == 1)", {}},
      {"assert(e:callShellExecute{file = '/bin/true'} == true)", {}},
      {"assert(e:callShellExecute{block = true} == 0 and e:callShellExecute{} == false)", {}},
  };
  // Among the cases, enqueueTag reports under tag and restoreFontCache(1) under loadFontCache,
  // level 4 logs nothing, raw = true drops the Lua: prefix, and callShellExecute returns the exit
  // code when blocking and a boolean otherwise.
  for (const auto& [code, lines] : cases) EXPECT_EQ(l.Call(code), lines) << code;
}

TEST(LuaMethods, LogLinesFromFileChunksNameTheirPlaceAndAreIndentedByTheStack) {
  CLuaHarness l;
  // The chunk name @scripts/a.lua makes each log line show scripts/a.lua and the line of its
  // e:debug call, also from inside a coroutine.
  l.Run(
      "assert(loadstring('function fromFile(e)\\n e:debug(\"here\")\\n coroutine.wrap(function()\\n "
      "e:debug(\"in a coroutine\") end)()\\nend', '@scripts/a.lua'))()");
  // With one entry on the call stack each log line is indented by two spaces.
  l.h.engine->call_stack().emplace_back();
  std::string error;
  EXPECT_FALSE(l.lua->CallFunction("fromFile", {}, error)) << error;
  EXPECT_THAT(l.h.log->lines, ElementsAre("  scripts/a.lua(2): here", "  scripts/a.lua(4): in a coroutine"));
  // A tag from a file chunk carries the file and the negated line; the trace shows them.
  l.Run("assert(loadstring('function tagFromFile(e)\\n\\n e:tag{\"statusbar\"}\\nend', '@b.lua'))()");
  EXPECT_FALSE(l.lua->CallFunction("tagFromFile", {}, error)) << error;
  EXPECT_EQ(l.h.log->lines.back(), "  b.lua(3): [statusbar]");
}

TEST(LuaMethods, InputQueriesAndOverrides) {
  CLuaHarness l({{"main.iet", "[stop]\n"}}, 3, true);
  // The input stub answers a down-edge query for key 13.
  l.input->answers.insert({IEngineInput::ECodeQuery::kDownEdge, 13});
  l.input->mouse_x = 10.5f;
  l.input->mouse_y = -2.25f;
  // isDownEdge(13.9) succeeds, so the number is truncated to key 13; isPush(13) is false with no
  // push answer; the mouse point keeps its fractions.
  EXPECT_EQ(l.Call("assert(e:isDownEdge(13.9) and not e:isPush(13) and not e:isDownEdge(14)) "
                   "local p = e:getMousePoint() assert(p.x == 10.5 and p.y == -2.25)"),
            Lines{});
  // Without key, overrideKey fills all 320 entries; status 2 is stored as 3.
  l.Call("e:overrideKey{status = 2}");
  ASSERT_EQ(l.input->overrides.size(), 320u);
  EXPECT_EQ(l.input->overrides[0], 3u);
  EXPECT_EQ(l.input->overrides[319], 3u);
  // A single key given status 0x7E stores 0x3F.
  l.Call("e:overrideKey{key = 5, status = 0x7E}");
  EXPECT_EQ(l.input->overrides[5], 0x3Fu);
  l.Call("e:overrideKey{key = 6}");
  EXPECT_EQ(l.input->overrides[6], 0u) << "no status: the override ends";
}

TEST(LuaMethods, InterpreterStateReadAndWritten) {
  CLuaHarness l(Files{{"main.iet", "*start\n[wait time=500]\n[stop]\n*later\n[stop]\n"}});
  // The frame stops at [wait time=500], putting the caret into a timed wait.
  l.h.Frame();
  ASSERT_EQ(l.h.State(), kStateTimedWait);
  CKavelin& e = *l.h.engine;
  e.caret().queue.emplace_back("print", CScriptBlock::Attributes{{"data", "q"}}, 7);
  e.call_stack().push_back(e.caret());
  e.call_stack().back().script = "other.iet";
  // getScriptStack lists the call-stack entry first and the current caret last, reservedCommands
  // exposes the queue, status reads 4 in the timed wait, and getScriptBlock without index returns
  // the wait block.
  EXPECT_EQ(
      l.Call("local w = e:getScriptWaitReason() assert(w.time > 0 and w.sound == nil) "
             "local s = e:getScriptStack() assert(#s == 2 and s[1].file == 'other.iet' and s[2].file == 'main.iet') "
             "local q = s[2].reservedCommands[1] "
             "assert(q.command == 'print' and q.line == 7 and q.parameter.data == 'q') "
             "assert(e:getScriptStatus() == 4) "
             "local b = e:getScriptBlock{file = 'main.iet'} "
             "assert(b.command == 'wait' and b.parameter.time == '500' and b.line == 3)"),
      Lines{});
  e.call_stack().clear();
  // In a click wait, setScriptStatus(0) sets the state to running and keeps the old one in
  // previous_state.
  e.caret().state = kStateClickWait;
  l.Run("function out(e) outs = 1 end");
  l.Call("e:setEventHandler{onClickWaitOut = 'out'} e:setScriptStatus(0)");
  EXPECT_EQ(e.caret().state, kStateRunning);
  EXPECT_EQ(e.caret().previous_state, kStateClickWait);
  EXPECT_EQ(l.Global("outs"), "nil") << "no handlers run";
  // setScriptStack moves the caret to the given index, and a tag queued from Lua carries line -1.
  l.Call("e:setScriptStack{file = 'main.iet', index = 3}");
  EXPECT_EQ(e.caret().index, 3);
  l.Call("e:enqueueTag('stop')");
  EXPECT_EQ(e.caret().queue.back().GetName(), "stop");
  EXPECT_EQ(e.caret().queue.back().GetLine(), -1);
}

TEST(LuaMethods, DebugSkipTargets) {
  CLuaHarness l(Files{{"main.iet", "[print data=\"a\"]\n*there\n[print data=\"b\"]\n[stop]\n"}});
  l.h.Frame();
  CKavelin& e = *l.h.engine;
  // target starts a debug skip, runs one debugSkip call and reports whether pacing is off
  // afterwards.
  const auto target = [&](const std::string& call) {
    e.StartDebugSkip(-1);
    l.Call(call);
    return e.IsPacingOff();
  };
  // Index, line or label can each name the target; the only false result comes from a label that
  // matches nothing with no index or line given.
  EXPECT_TRUE(target("e:debugSkip{index = 10, label = 'nowhere'}"));
  EXPECT_TRUE(target("e:debugSkip{line = 4}"));
  EXPECT_TRUE(target("e:debugSkip{label = 'there'}"));
  EXPECT_TRUE(target("e:debugSkip{index = -1, label = 'there'}"));
  EXPECT_FALSE(target("e:debugSkip{label = 'nowhere'}"));
}

TEST(LuaMethods, ValuesFromTheEngine) {
  CLuaHarness l;
  l.h.engine->variables().SetString("name", "value");
  SeedRandom(5489);
  // SeedRandom(5489) fixes the sequence: after this first draw of 47964, e:random() below must
  // return 40694.
  EXPECT_EQ(RandomDraw(), 47964u);
  // var returns '' for an unset name; the UTF-8 string converts to two sjis bytes and back, the
  // second call giving only to.
  EXPECT_EQ(l.Call("assert(e:var('name') == 'value' and e:var('nothing') == '') "
                   "assert(e:random() == 40694) assert(e:now() >= 0) "
                   "local sjis = e:convertEncoding{source = '\\227\\129\\130', from = 'utf8', to = 'sjis'} "
                   "assert(sjis == '\\130\\160', sjis) "
                   "assert(e:convertEncoding{source = sjis, to = 'utf8'} == '\\227\\129\\130')"),
            Lines{});
}

TEST(LuaPersist, RoundTripsKeepSharingCyclesMetatablesAndPermanents) {
  CLuaHarness l;
  // The graph shares one table twice, refers to itself, has a metatable, a string holding a NUL
  // and a float key; perm is written by the name 'PERM' and unpersist puts replacement in its
  // place.
  l.Run(R"(
    local shared = {1, 2, 3}
    local root = {a = shared, b = shared, s = 'x\0y', n = -1.5, t = true, f = false, [2.5] = 'k'}
    root.self = root
    setmetatable(root, {__index = {kind = 'meta'}})
    local perm = {}
    root.perm = perm
    local text = pluto.persist({[perm] = 'PERM'}, root)
    local replacement = {}
    local back = pluto.unpersist({PERM = replacement}, text)
    assert(back.a == back.b and back.a[3] == 3 and back.self == back)
    assert(back.s == 'x\0y' and back.n == -1.5 and back.t == true and back.f == false and back[2.5] == 'k')
    assert(back.kind == 'meta' and back.perm == replacement)
    assert(pluto.unpersist({}, pluto.persist({}, 'plain')) == 'plain')
  )");
  EXPECT_THAT(l.Fail("pluto.persist({}, {print})"), HasSubstr("attempt to persist a function value"));
  // Functions cannot be persisted, and each ill-formed input to unpersist is refused with its own
  // message.
  EXPECT_THAT(l.Fail("pluto.unpersist({}, 'KVP1\\5\\0')"), HasSubstr("unpersist: malformed data"));
  EXPECT_THAT(l.Fail("pluto.unpersist({}, 'junk')"), HasSubstr("not made by persist"));
  EXPECT_THAT(l.Fail("pluto.unpersist({}, 'KVP1' .. string.rep('\\5', 300))"), HasSubstr("nested too deeply"));
  EXPECT_THAT(l.Fail("pluto.unpersist({}, 'KVP1\\4\\255\\255\\255\\127ab')"), HasSubstr("ends too early"));
}

}  // namespace
}  // namespace kavelin::test

namespace kavelin::test {
namespace {

// include, file, isFileExists and require through a game folder with an archive: loose files win,
// archived ones are found when no loose file opens.
TEST(LuaFiles, IncludeFileAndRequireReachLooseAndArchivedFiles) {
  // A fresh folder in the temp directory; staging holds the files that go into the archive.
  const auto folder = std::filesystem::temp_directory_path() / "kavelin_lua_files";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "staging" / "lua");
  const auto write = [](const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; };
  write(folder / "staging" / "arc.lua", "function fromArchive(e) e:debug('archived') end\n");
  write(folder / "staging" / "arcbad.lua", "archived_runs = (archived_runs or 0) + 1\nerror('archived failure')\n");
  write(folder / "staging" / "lua" / "arcmod.lua", "return {name = 'module in the archive'}\n");
  write(folder / "staging" / "both.txt", "archived copy");
  write(folder / "both.txt", "loose copy");
  std::string error;
  // WriteArchive returns false on success; the module is stored under the backslash path
  // lua\arcmod.lua.
  ASSERT_FALSE(WriteArchive((folder / "game.pfs").string(), 8,
                            {{"arc.lua", (folder / "staging" / "arc.lua").string()},
                             {"arcbad.lua", (folder / "staging" / "arcbad.lua").string()},
                             {"lua\\arcmod.lua", (folder / "staging" / "lua" / "arcmod.lua").string()},
                             {"both.txt", (folder / "staging" / "both.txt").string()}},
                            error))
      << error;
  // Removing staging leaves those files reachable only through game.pfs, while both.txt also
  // exists loose.
  std::filesystem::remove_all(folder / "staging");
  const auto previous = std::filesystem::current_path();
  // The game folder becomes the working directory, and the archive is set and its caches flushed
  // before the harness starts.
  std::filesystem::current_path(folder);
  SetMainArchivePath((folder / "game.pfs").string());
  FlushArchiveCaches();
  {
    // The harness lives in this block so it is gone before the archive path and working directory
    // are restored.
    CLuaHarness l;
    // include runs an archived chunk, file prefers the loose both.txt, require finds
    // lua/arcmod.lua in the archive, and the failing include is logged with the chunk named after
    // its file and run once.
    EXPECT_EQ(l.Call("e:include('arc.lua') fromArchive(e) "
                     "assert(e:file('both.txt') == 'loose copy' and e:isFileExists('arc.lua')) "
                     "assert(require('arcmod').name == 'module in the archive') "
                     "e:include('arcbad.lua')"),
              (Lines{"Lua: archived", "Lua: [string \"arcbad.lua\"]:2: archived failure"}));
    EXPECT_EQ(l.Global("archived_runs"), "1");
    // require looks for lua/<name>.lua in the game files and names that path when nothing is
    // found.
    EXPECT_THAT(l.Fail("require('nowhere')"), HasSubstr("no file 'lua/nowhere.lua' in the game files"));
  }
  // The archive setting, its caches and the working directory are put back for later tests.
  SetMainArchivePath("");
  FlushArchiveCaches();
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kavelin::test
