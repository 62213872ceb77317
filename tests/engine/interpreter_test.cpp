// Jumps, calls, returns and event dispatch as scripts see them: contexts, stack depth, scopes and
// the level-3 trace (indentation = stack depth).
#include <gtest/gtest.h>

#include "engine_fakes.h"

namespace kavelin::test {
namespace {

using Lines = std::vector<std::string>;

CScriptBlock Event(CScriptBlock::Attributes attributes) { return CScriptBlock("onclick", std::move(attributes), 0); }

// The trailing numbers are the line numbers the trace reports for each script line.
const char kClickWaitMain[] =
    "Page one.@\n"     // 2
    "After.\n"         // 3
    "[exit]\n"         // 4
    "*sub\n"           // 5
    "In handler.\n"    // 6
    "[return]\n";      // 7

TEST(Interpreter, ClickHandlerWithLabelEndsTheWaitAndContinuesThere) {
  CEngineHarness h(Files{{"main.iet", kClickWaitMain}});
  h.Frame();
  ASSERT_EQ(h.State(), kStateClickWait);
  EXPECT_TRUE(h.messages->glyph);
  // A label without call jumps: the wait ends and the click glyph goes away at once, before any
  // frame runs.
  EXPECT_FALSE(h.engine->DispatchEvent(Event({{"label", "sub"}})));
  EXPECT_EQ(h.State(), kStateRunning);
  EXPECT_FALSE(h.messages->glyph);
  h.Frame();
  // [return] at depth 0 ends the game: the handler jumped, it did not call.
  EXPECT_EQ(h.messages->printed, (Lines{"Page one.", "In handler."}));
  EXPECT_EQ(h.State(), kStateQuit);
}

TEST(Interpreter, ClickHandlerWithCallReturnsIntoTheClickWait) {
  CEngineHarness h(Files{{"main.iet", kClickWaitMain}});
  h.Frame();
  // call=1 pushes one stack entry and one local scope, and the handler's [return] pops both and
  // restores the click wait.
  EXPECT_FALSE(h.engine->DispatchEvent(Event({{"label", "sub"}, {"call", "1"}})));
  EXPECT_EQ(h.Depth(), 1u);
  EXPECT_EQ(h.engine->variables().LocalScopeCount(), 1u);
  h.Frame();
  EXPECT_EQ(h.State(), kStateClickWait);
  EXPECT_EQ(h.Depth(), 0u);
  EXPECT_EQ(h.engine->variables().LocalScopeCount(), 0u);
  h.Frame();
  EXPECT_EQ(h.State(), kStateClickWait) << "the message still waits for a click";
  h.Click();
  EXPECT_EQ(h.State(), kStateQuit);
  // The handler's lines are indented two spaces for one level of depth, and after the click the
  // trace goes on at "After.".
  EXPECT_EQ(h.log->lines, (Lines{
                              "main.iet(2): [print data=\"Page one.\"]",
                              "main.iet(2): [@]",
                              "  main.iet(6): [print data=\"In handler.\"]",
                              "  main.iet(7): [return]",
                              "main.iet(3): [print data=\"After.\"]",
                              "main.iet(4): [exit]",
                          }));
}

TEST(Interpreter, HandlerOnlyMacroRunsInAnEmptyContextAndTheClickWaitComesBack) {
  CEngineHarness h(Files{{"main.iet", kClickWaitMain}, {"macro.iet", "*flash\n[print data=$who]\n[return]\n"}});
  h.Frame();
  // The caret is copied so that its position after the handler returns can be compared with it.
  const CCaret before = h.engine->caret();
  // A handler attribute without a label runs the macro in an empty context, so the caret's script
  // stays empty until the macro returns.
  EXPECT_FALSE(h.engine->DispatchEvent(Event({{"handler", "flash"}, {"who", "x"}})));
  EXPECT_EQ(h.Depth(), 1u);
  EXPECT_EQ(h.engine->caret().script, "");
  EXPECT_EQ(h.engine->variables().LocalScopeCount(), 1u) << "one scope per call-stack entry";
  h.Frame();
  EXPECT_EQ(h.State(), kStateClickWait);
  EXPECT_EQ(h.Depth(), 0u);
  EXPECT_EQ(h.engine->variables().LocalScopeCount(), 0u);
  EXPECT_EQ(h.engine->caret().index, before.index);
  EXPECT_EQ(h.engine->caret().script, before.script);
  EXPECT_EQ(h.messages->printed, (Lines{"Page one.", "x"}));
  // The dispatched handler block is logged at one level without a file, and the macro's body is
  // logged one level deeper.
  EXPECT_EQ(h.log->lines, (Lines{
                              "main.iet(2): [print data=\"Page one.\"]",
                              "main.iet(2): [@]",
                              "  [flash handler=\"flash\" who=\"x\"]",
                              "    macro.iet(3): [print data=\"$who\"(x)]",
                              "    macro.iet(4): [return]",
                          }));
}

TEST(Interpreter, HandlerTagRunsFirstAtTheNewPosition) {
  CEngineHarness h(Files{{"main.iet", kClickWaitMain}});
  h.Frame();
  // The handler tag print runs with the event's data before the block at the label.
  EXPECT_FALSE(h.engine->DispatchEvent(Event({{"label", "sub"}, {"handler", "print"}, {"data", "first"}})));
  h.Frame();
  EXPECT_EQ(h.messages->printed, (Lines{"Page one.", "first", "In handler."}));
}

TEST(Interpreter, CallAttributeDecidesBetweenJumpAndCall) {
  const struct {
    const char* call;  // null: absent
    std::size_t depth;
  } cases[] = {{nullptr, 0}, {"0", 0}, {"1", 1}, {"yes", 1}, {"", 1}, {"00", 1}};
  for (const auto& c : cases) {
    CEngineHarness h(Files{{"main.iet", kClickWaitMain}});
    h.Frame();
    CScriptBlock::Attributes attributes{{"label", "sub"}};
    if (c.call) attributes["call"] = c.call;
    EXPECT_FALSE(h.engine->DispatchEvent(Event(attributes)));
    EXPECT_EQ(h.Depth(), c.depth) << (c.call ? c.call : "(absent)");
    // Either way the caret lands on the block after *sub, index 4.
    EXPECT_EQ(h.engine->caret().index, 4) << "the label's block";
  }
}

TEST(Interpreter, DispatchFailuresLeaveEverythingAsItWas) {
  CEngineHarness h(Files{{"main.iet", kClickWaitMain}});
  h.Frame();
  // An empty block, a missing label and a missing file each fail with true and leave depth, scopes
  // and state as they were.
  EXPECT_TRUE(h.engine->DispatchEvent(CScriptBlock()));
  EXPECT_TRUE(h.engine->DispatchEvent(Event({{"label", "missing"}, {"call", "1"}})));
  EXPECT_TRUE(h.engine->DispatchEvent(Event({{"file", "nofile.iet"}})));
  EXPECT_EQ(h.Depth(), 0u);
  EXPECT_EQ(h.engine->variables().LocalScopeCount(), 0u);
  EXPECT_EQ(h.State(), kStateClickWait);
  EXPECT_TRUE(h.engine->Call("main.iet", "missing"));
  EXPECT_EQ(h.Depth(), 0u);
  // Return at depth 0 fails here, unlike a [return] tag, which ends the game.
  EXPECT_TRUE(h.engine->Return()) << "nothing to return to";
  EXPECT_EQ(h.State(), kStateClickWait);
}

TEST(Interpreter, JumpDefaultsToTheCurrentScriptAndItsFirstBlock) {
  CEngineHarness h(Files{{"main.iet", kClickWaitMain}, {"other.iet", "Other.\n*mid\nMid.\n"}});
  // The second argument is the file and the first is the label, and with no label the caret goes
  // to block 0.
  EXPECT_FALSE(h.engine->Jump("", "other"));  // ".iet" is appended by the loader
  EXPECT_EQ(h.engine->caret().script, "other.iet");
  EXPECT_EQ(h.engine->caret().index, 0);
  EXPECT_FALSE(h.engine->Jump("mid", ""));
  EXPECT_EQ(h.engine->caret().script, "other.iet");
  EXPECT_EQ(h.engine->caret().index, 1);
  // An unknown label fails and leaves the caret where it was.
  EXPECT_TRUE(h.engine->Jump("nowhere", ""));
  EXPECT_EQ(h.engine->caret().index, 1);
}

TEST(Interpreter, JumpReplacesTheContextWithoutStateSideEffects) {
  CEngineHarness h(Files{{"main.iet", kClickWaitMain}});
  h.lua->handler_error.clear();
  h.engine->click_wait_out_handler() = "onOut";
  h.saves->autosave_mode = 2;
  h.Frame();
  const std::size_t saves = h.saves->saves.size();
  // The jump drops the queued block, leaves the previous state at 0, and runs neither the
  // click-wait-out handler nor an automatic save.
  h.engine->caret().queue.emplace_back("print", CScriptBlock::Attributes{}, 0);
  EXPECT_FALSE(h.engine->Jump("sub", ""));
  EXPECT_TRUE(h.engine->caret().queue.empty());
  EXPECT_EQ(h.engine->caret().previous_state, 0);
  EXPECT_TRUE(h.lua->calls.empty()) << "no click-wait-out handler";
  EXPECT_EQ(h.saves->saves.size(), saves) << "no automatic save";
}

TEST(Interpreter, EventFilterDecidesFirst) {
  const struct {
    std::int32_t result;
    const char* error;
    bool returned;
    std::size_t depth;
  } cases[] = {{0, "", false, 1}, {1, "", false, 0}, {2, "", true, 0}, {7, "", false, 0}, {2, "boom", false, 1}};
  for (const auto& c : cases) {
    CEngineHarness h(Files{{"main.iet", kClickWaitMain}});
    h.Frame();
    h.log->lines.clear();
    h.lua->event_filter = true;
    h.lua->filter_result = c.result;
    h.lua->filter_error = c.error;
    EXPECT_EQ(h.engine->DispatchEvent(Event({{"label", "sub"}, {"call", "1"}})), c.returned) << c.result;
    EXPECT_EQ(h.Depth(), c.depth) << c.result << c.error;
    if (*c.error) {
      EXPECT_EQ(h.log->lines, (Lines{"[Lua] EventFilter onclick: boom"}));
    }
  }
}

// The menu nests two calls below its own entry, so its wait at "Deep." sits at stack depth 3, with
// two calls counted inside the menu.
const char kMenu[] =
    "Menu.\n"             // 2
    "[call label=inner]\n"  // 3
    "[return]\n"          // 4
    "*inner\n"            // 5
    "[call label=inner2]\n"  // 6
    "[return]\n"          // 7
    "*inner2\n"           // 8
    "Deep.@\n"            // 9
    "[return]\n"          // 10
    "*leave\n"            // 11
    "Leaving.\n"          // 12
    "[return]\n";         // 13

TEST(Interpreter, RightClickMenuCountsItsCallsAndEndsAtDepthZero) {
  CEngineHarness h(Files{{"main.iet", kClickWaitMain}, {"rclick.iet", kMenu}});
  h.saves->autosave_mode = 2;  // keeps the automatic saves apart from the global-data save
  h.Frame();
  // The menu-open role calls rclick.iet from the click wait.
  h.input->next_roles.insert(kRoleMenuOpen);
  h.Frame();
  ASSERT_TRUE(h.engine->modes().rclick_mode);
  EXPECT_EQ(h.engine->modes().rclick_depth, 2);
  EXPECT_EQ(h.Depth(), 3u);
  // Each return lowers the menu's count, and the return made at count 0 leaves the menu, writes
  // the global data once and lands back in the click wait.
  EXPECT_FALSE(h.engine->Return());
  EXPECT_TRUE(h.engine->modes().rclick_mode) << "a return at depth 2 only lowers the depth";
  EXPECT_EQ(h.engine->modes().rclick_depth, 1);
  EXPECT_FALSE(h.engine->Return());
  EXPECT_EQ(h.engine->modes().rclick_depth, 0);
  const auto global_saves = [&] { return std::count(h.saves->saves.begin(), h.saves->saves.end(), ""); };
  EXPECT_EQ(global_saves(), 0);
  EXPECT_FALSE(h.engine->Return());
  EXPECT_FALSE(h.engine->modes().rclick_mode);
  EXPECT_EQ(global_saves(), 1) << "leaving the menu writes the global data";
  EXPECT_EQ(h.State(), kStateClickWait);
  EXPECT_EQ(h.Depth(), 0u);
}

TEST(Interpreter, LeavingTheMenuReturnsOutOfItsCallsAndRunsLeave) {
  CEngineHarness h(Files{{"main.iet", kClickWaitMain}, {"rclick.iet", kMenu}});
  h.Frame();
  h.input->next_roles.insert(kRoleMenuOpen);
  h.Frame();
  h.log->lines.clear();
  // The leave role returns out of the menu's nested calls and runs *leave, whose return goes back
  // to the click wait. Its lines show at depth 1.
  h.input->next_roles.insert(kRoleMenuLeave);
  h.Frame();
  EXPECT_FALSE(h.engine->modes().rclick_mode);
  EXPECT_EQ(h.State(), kStateClickWait);
  EXPECT_EQ(h.Depth(), 0u);
  EXPECT_EQ(h.log->lines, (Lines{"  rclick.iet(12): [print data=\"Leaving.\"]", "  rclick.iet(13): [return]"}));
  // The menu does not open from inside itself.
  CEngineHarness again(Files{{"main.iet", "[call file=rclick.iet]\n"}, {"rclick.iet", "Menu.@\n[return]\n"}});
  again.Frame();
  again.input->next_roles.insert(kRoleMenuOpen);
  again.Frame();
  // Opening is refused while rclick.iet is already on the stack, so depth stays at the script's
  // own call.
  EXPECT_FALSE(again.engine->modes().rclick_mode);
  EXPECT_EQ(again.Depth(), 1u);
}

TEST(Interpreter, MacroAttributesAreLocalsOfTheCall) {
  CEngineHarness h(Files{{"main.iet", "[greet who=world]\n[print data=$who]\n"},
                    {"macro.iet", "*greet\n[print data=$who]\n[return]\n"}});
  h.Frame();
  // Inside the macro "who" is the attribute; after the return the global (created as 0) shows.
  EXPECT_EQ(h.messages->printed, (Lines{"world", "0"}));
  // The macro's local scope is gone after its return.
  EXPECT_EQ(h.engine->variables().LocalScopeCount(), 0u);
}

TEST(Interpreter, ResetEmptiesTheStackAndItsScopes) {
  CEngineHarness h(Files{{"main.iet", kClickWaitMain}});
  h.Frame();
  // A call and a dispatched handler each add a scope, and Reset(true) drops both and puts the
  // caret at main.iet's first block.
  ASSERT_FALSE(h.engine->Call("", "sub"));
  ASSERT_FALSE(h.engine->DispatchEvent(Event({{"handler", "print"}})));
  EXPECT_EQ(h.engine->variables().LocalScopeCount(), 2u);
  EXPECT_FALSE(h.engine->Reset(true));
  EXPECT_EQ(h.Depth(), 0u);
  EXPECT_EQ(h.engine->variables().LocalScopeCount(), 0u);
  EXPECT_EQ(h.engine->caret().script, "main.iet");
  EXPECT_EQ(h.engine->caret().index, 0);
}

}  // namespace
}  // namespace kavelin::test
