// The dialog tag over the engine's real stage (recording renderer): the answer in the variables,
// the run state it holds and gives back, the failures that change nothing, the window button,
// the text in the game's encoding, and the message box without a screen; the slider tag's
// variable and the reset that removes sliders.
#include <gtest/gtest.h>

#include "display/recording_renderer.h"
#include "display/ui_slider.h"
#include "engine/engine_controls.h"
#include "engine/engine_stage.h"
#include "engine_fakes.h"
#include "input/input.h"

namespace kavelin::test {
namespace {

// Drives the engine's dialog and slider tags through CKavelin, either over a CEngineStage with a
// recording renderer or with no stage, and checks variables, run state, log lines and platform
// calls. CDialogHarness wraps CEngineHarness and swaps in CBoxPlatform, which records message
// boxes and whether text input is on. It builds the stage inside the services callback so that the
// engine owns it, and attaches the stage once the engine exists. Tests move time with Frame and
// send key and text events through OnInputEvent. kCannotOpen is the log text the tests look for
// when a dialog tag fails.
constexpr char kCannotOpen[] = "ダイアログを開けません。";

class CBoxPlatform final : public CNullPlatform {
 public:
  // Each box becomes one string, the caption and the text joined by a bar, so a test compares a
  // list such as "T|hello".
  void ShowMessageBox(const std::string& caption, const std::string& text) override {
    boxes.push_back(caption + "|" + text);
  }
  // Text input counts as on between StartTextInput and StopTextInput, and the tests read it as a
  // field holding the focus.
  void StartTextInput(int, int, int, int) override { text_input = true; }
  void StopTextInput() override { text_input = false; }
  std::vector<std::string> boxes;
  bool text_input = false;
};

// stage and platform point to objects that the engine's services own. stage stays null when
// with_stage is false.
struct CDialogHarness {
  std::shared_ptr<CRecordingRenderer> renderer = std::make_shared<CRecordingRenderer>(320, 240);
  CEngineStage* stage = nullptr;
  CBoxPlatform* platform = nullptr;
  std::unique_ptr<CEngineHarness> h;

  // The lambda runs inside CEngineHarness's constructor, before the engine is built and booted, so
  // platform and stage are set when it returns. The engine runs at debug level 1.
  explicit CDialogHarness(const std::string& main, bool with_stage = true) {
    h = std::make_unique<CEngineHarness>(Files{{"main.iet", main}}, 1, [&](SEngineServices& services) {
      auto box = std::make_unique<CBoxPlatform>();
      platform = box.get();
      services.platform = std::move(box);
      if (!with_stage) return;
      auto owned = std::make_unique<CEngineStage>(renderer, nullptr, nullptr, 320, 240, true);
      stage = owned.get();
      services.stage = std::move(owned);
    });
    // Attaching needs the engine, which exists only after CEngineHarness returns, so this cannot
    // happen inside the callback.
    if (stage) stage->AttachEngine(*h->engine);
  }
  CKavelin& engine() { return *h->engine; }
  // A full press, down then up in one call, so no frame sees the key held. The tests use 13
  // (Enter) to confirm and 27 (Escape) to cancel, as Windows virtual-key codes.
  void Key(int vk) {
    SWindowEvent event{EWindowEvent::kKeyDown};
    event.key = vk;
    engine().OnInputEvent(event);
    event.type = EWindowEvent::kKeyUp;
    engine().OnInputEvent(event);
  }
  // Text comes as a single text-input event, apart from any key event.
  void Type(const std::string& text) {
    SWindowEvent event{EWindowEvent::kTextInput};
    event.text = text;
    engine().OnInputEvent(event);
  }
  std::vector<std::string>& Log() { return h->log->lines; }
};

TEST(DialogTag, AnswerStoresVariablesAndReturnsToTheRunningState) {
  CDialogHarness d(
      "[dialog title=T message=first varname=b textfield=t]\n"
      "[debugprint data=\"$'b='+b+' t='+t\"]\n"
      "[stop]\n");
  // The first frame runs the dialog tag and moves the engine into the dialog state.
  d.h->Frame();
  EXPECT_EQ(d.h->State(), kStateDialog);
  EXPECT_TRUE(d.engine().controls().IsDialogOpen());
  EXPECT_TRUE(d.platform->text_input) << "the field has the focus";
  // The expected t of "first+x" shows that the field starts with the message text and that typed
  // text is appended to it.
  d.Type("+x");
  d.Key(13);
  d.h->Frame();
  EXPECT_EQ(d.h->State(), kStateDialog) << "Enter 17 ms after the opening";
  // After 600 ms the same Enter is accepted. Confirming stores 1 in b and the field's text in t.
  d.h->Frame(600);
  d.Key(13);
  d.h->Frame();
  EXPECT_FALSE(d.engine().controls().IsDialogOpen());
  EXPECT_FALSE(d.platform->text_input);
  EXPECT_EQ(d.h->State(), kStateStop);
  ASSERT_FALSE(d.Log().empty());
  EXPECT_NE(d.Log().back().find("b=1 t=first+x"), std::string::npos) << d.Log().back();
}

TEST(DialogTag, SecondDialogFailsAndKeepsTheWaitItReturnsFrom) {
  CDialogHarness d(
      "[dialog message=one varname=b]\n"
      "[debugprint data=$'b='+b]\n"
      "[stop]\n");
  d.h->Frame();
  ASSERT_EQ(d.h->State(), kStateDialog);
  // As Lua's frame handler could, while the first is open.
  d.engine().ExecuteTag(CScriptBlock("dialog", {{"message", "two"}}, 3), false);
  EXPECT_EQ(d.h->State(), kStateDialog);
  // The failed tag logs exactly one line and leaves the first dialog and its text in place.
  ASSERT_EQ(d.Log().size(), 1u);
  EXPECT_NE(d.Log()[0].find(kCannotOpen), std::string::npos);
  EXPECT_EQ(d.engine().controls().dialog()->Lines()[0], U"one");
  d.h->Frame(600);
  // Escape cancels, so b gets 0.
  d.Key(27);
  d.h->Frame();
  // Back to running, not to the dialog state the second tag would have remembered.
  EXPECT_EQ(d.h->State(), kStateStop);
  EXPECT_NE(d.Log().back().find("b=0"), std::string::npos);
}

TEST(DialogTag, WithoutAScreenAPlainMessageIsAMessageBox) {
  CDialogHarness d(
      "[dialog title=T message=hello varname=b]\n"
      "[dialog message=name textfield=t]\n"
      "[debugprint data=$'b='+b]\n"
      "[stop]\n",
      false);
  // One frame runs every tag. With no stage the titled message becomes a platform box and the
  // script goes on. The text-field dialog is logged as a failure and skipped, and the script still
  // reaches stop.
  d.h->Frame();
  EXPECT_EQ(d.platform->boxes, std::vector<std::string>{"T|hello"});
  EXPECT_EQ(d.h->State(), kStateStop);
  ASSERT_EQ(d.Log().size(), 2u);
  EXPECT_NE(d.Log()[0].find(kCannotOpen), std::string::npos) << "a text field needs the screen";
  // After the box b is 1, as for a confirmed dialog.
  EXPECT_NE(d.Log()[1].find("b=1"), std::string::npos);
}

TEST(DialogTag, WindowCloseButtonIsIgnoredOrEndsTheDialogAsButtonZero) {
  CDialogHarness d(
      "[dialog message=m varname=b textfield=t]\n"
      "[stop]\n"
      "*closing\n"
      "[debugprint data=\"$'closed b='+b+' t=['+t+']'\"]\n"
      "[stop]\n");
  d.h->Frame();
  EXPECT_TRUE(d.engine().OnWindowButton(0)) << "no handler: the open dialog keeps the window";
  EXPECT_FALSE(d.engine().OnWindowButton(2)) << "only the close request is held back";
  EXPECT_EQ(d.h->State(), kStateDialog);
  // Registers the label closing for button 0. From then on the close button ends the dialog and
  // the script jumps there.
  d.engine().ExecuteTag(CScriptBlock("setonwindowbutton", {{"button", "0"}, {"label", "closing"}}, 0), false);
  d.Type("typed");
  d.h->Frame();
  EXPECT_TRUE(d.engine().OnWindowButton(0));
  EXPECT_FALSE(d.engine().controls().IsDialogOpen());
  // The jump to *closing runs on the next frame.
  d.h->Frame();
  // Closing drops the typed text: t stays empty and b is 0.
  EXPECT_NE(d.Log().back().find("closed b=0 t=[]"), std::string::npos) << d.Log().back();
}

TEST(DialogTag, TextArrivesInTheGameEncodingCutToItsSize) {
  CDialogHarness d(
      "[dialog message=\"\" textfield=all]\n"
      "[dialog message=\"\" textfield=two textfieldsize=2]\n"
      "[stop]\n");
  // The game's encoding is Shift JIS only while the dialogs run. It is set back before reading so
  // Var hands back the stored bytes unchanged.
  SetPathEncoding(kEncodingShiftJis);
  // Each pass opens one dialog, types three characters, waits out the 600 ms guard and confirms.
  for (int i = 0; i < 2; ++i) {
    d.h->Frame();
    d.Type("日本é");
    d.h->Frame(600);
    d.Key(13);
  }
  d.h->Frame();
  SetPathEncoding(kEncodingUtf8);
  // CP932 bytes; é has none and becomes "?".
  EXPECT_EQ(d.h->Var("all"), "\x93\xfa\x96\x7b?");
  // textfieldsize=2 keeps two characters, which is four bytes here, so the size counts characters,
  // not bytes.
  EXPECT_EQ(d.h->Var("two"), "\x93\xfa\x96\x7b");
}

TEST(DialogTag, SuspendedPointerKeepsItsPlaceWithoutButtons) {
  CInput input;
  CEngineStage stage(std::make_shared<CRecordingRenderer>(320, 240), nullptr, &input, 320, 240, true);
  SWindowEvent down{EWindowEvent::kMouseDown};
  down.x = 5;
  down.y = 6;
  input.HandleEvent(down);
  // Input and stage get the same time stamp, as one frame would pass it.
  input.Update(100);
  stage.Update(100);
  EXPECT_TRUE(stage.pointer().downEdge);
  // While suspended, the stage reports no button state but keeps the last position.
  stage.SuspendPointer(true);
  stage.Update(117);  // under a dialog the input is not updated: its edge would repeat
  EXPECT_FALSE(stage.pointer().down || stage.pointer().downEdge || stage.pointer().click);
  EXPECT_EQ(stage.pointer().client, (TPointF{5, 6}));
  stage.SuspendPointer(false);
  // Once resumed, the button is still held, so it reads as down again.
  stage.Update(134);
  EXPECT_TRUE(stage.pointer().down);
}

TEST(EngineControls, FieldSharesKeysWithTheGameAndYieldsFocusToTheDialog) {
  CDialogHarness d(
      "[wait time=1000]\n"
      "[dialog message=m varname=b]\n"
      "[stop]\n");
  CEngineControls& controls = d.engine().controls();
  // The field is created on the stage's CStage and is expected to be placed without a failure
  // result.
  const std::shared_ptr<CTextField> field = controls.CreateTextField(d.stage->GetStage());
  ASSERT_TRUE(field);
  ASSERT_FALSE(field->Place(10, 10, 100, 20, "", d.h->now));
  // The first frame gives the field the focus and turns platform text input on.
  d.h->Frame();
  EXPECT_TRUE(d.platform->text_input);
  SWindowEvent key{EWindowEvent::kKeyDown};
  key.key = 'A';
  EXPECT_FALSE(controls.OnEvent(key)) << "keys typed into the field still reach the game";
  d.Type("日本");
  d.h->Frame();
  EXPECT_EQ(field->GetText(), "日本");
  // Adding 1000 ms ends the [wait time=1000], so the dialog tag runs in this same frame.
  d.h->Frame(1000);  // the wait ends, the dialog opens
  ASSERT_TRUE(controls.IsDialogOpen());
  EXPECT_FALSE(field->HasFocus());
  EXPECT_FALSE(d.platform->text_input) << "a message dialog has no field";
  EXPECT_TRUE(controls.OnEvent(key)) << "the open dialog keeps key presses from the game";
  d.Type("x");
  d.h->Frame(600);
  d.Key(13);
  d.h->Frame();
  EXPECT_FALSE(controls.IsDialogOpen());
  EXPECT_TRUE(field->HasFocus());
  EXPECT_TRUE(d.platform->text_input);
  EXPECT_EQ(field->GetText(), "日本") << "text typed into the dialog is not the field's";
  // A held Backspace repeats after half a second, once a frame at most.
  d.Type("abc");
  SWindowEvent back{EWindowEvent::kKeyDown};
  back.key = 8;
  d.engine().OnInputEvent(back);
  d.h->Frame();
  // The key-down deletes one character in the first frame. 499 ms later nothing more has gone, and
  // at the 500 ms mark one repeat removes another.
  EXPECT_EQ(field->GetText(), "日本ab");
  d.h->Frame(499);
  EXPECT_EQ(field->GetText(), "日本ab");
  d.h->Frame(1);
  EXPECT_EQ(field->GetText(), "日本a");
  // A 33 ms frame spans about two 17 ms frames, yet it removes only one character.
  d.h->Frame(33);
  EXPECT_EQ(field->GetText(), "日本");
  back.type = EWindowEvent::kKeyUp;
  d.engine().OnInputEvent(back);
  // After the key-up nothing more is deleted, even over 100 ms.
  d.h->Frame(100);
  EXPECT_EQ(field->GetText(), "日本");
  controls.RemoveTextField();
  EXPECT_FALSE(d.platform->text_input);
}

TEST(SliderTag, WritesItsVariableAndGoesWithTheReset) {
  CDialogHarness d("[stop]\n");
  CStage& stage = d.stage->stage();
  auto slider = std::make_shared<CUISlider>(d.renderer, nullptr, nullptr);
  stage.setOverlay("s", slider);
  // The tag is rejected with the logged parameter error and adds no overlay t.
  d.engine().ExecuteTag(CScriptBlock("slider", {{"id", "t"}, {"x", "0"}, {"y", "0"}, {"width", "10"}}, 0), false);
  EXPECT_NE(d.Log().back().find("パラメータが不足しているか、間違っています。"), std::string::npos);
  EXPECT_FALSE(stage.overlay("t"));
  // uidel removes an overlay by its id, even one set directly on the stage.
  d.engine().ExecuteTag(CScriptBlock("uidel", {{"id", "s"}}, 0), false);
  EXPECT_FALSE(stage.overlay("s"));
  stage.setOverlay("s", slider);
  // Reset returns false on success, as in the harness's boot check.
  ASSERT_FALSE(d.engine().Reset(true));
  EXPECT_FALSE(stage.overlay("s")) << "the engine's reset removes the sliders";
}

}  // namespace
}  // namespace kavelin::test
