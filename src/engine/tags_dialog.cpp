// The dialog tag: a modal prompt over the game (a message, or a one-line text field) whose answer
// lands in two variables; the engine waits in run state 9 until it is answered.
#include "core/encoding.h"
#include "core/number.h"
#include "engine/engine_controls.h"
#include "engine/kavelin.h"

namespace kavelin {

namespace {

// At most count characters of the game's encoding; 0 keeps everything.
std::string FirstCharacters(const std::string& text, std::int32_t count) {
  if (count <= 0) return text;
  const int encoding = GetPathEncoding();
  const char* p = text.data();
  const char* end = p + text.size();
  for (std::int32_t i = 0; i < count && p < end; ++i) p += CharLength(encoding, p, end);
  return std::string(text.data(), p);
}

void DialogTag(CKavelin& engine, CScriptBlock& tag, bool) {
  if (engine.IsDebugSkipping()) return;
  const bool withButton = tag.HasAttribute("varname");
  const bool withField = tag.HasAttribute("textfield");
  const std::string button_variable = tag.GetAttribute("varname");
  const std::string text_variable = tag.GetAttribute("textfield");
  const std::int32_t size = ParseLeadingInt(tag.GetAttribute("textfieldsize"));
  const std::string title = GameTextToUtf8(tag.GetAttribute("title"));
  const std::string message = GameTextToUtf8(tag.GetAttribute("message"));

  auto completion = [&engine, withButton, withField, button_variable, text_variable, size](const std::string& text,
                                                                                           bool ok) {
    if (withButton) engine.variables().SetInt(button_variable, ok ? 1 : 0);
    if (withField) engine.variables().SetString(text_variable, FirstCharacters(Utf8ToGameText(text), size));
    engine.services().stage->SuspendPointer(false);
    engine.RestoreState();
  };
  // Opened first: a dialog that cannot open must leave the run state as it is, or nothing would
  // ever end the wait.
  bool unavailable = false;
  if (engine.controls().OpenDialog(engine.services().stage->GetStage(), title, message, withButton, withField,
                                   std::move(completion), engine.frame_time(), &unavailable)) {
    if (unavailable && !withField) {
      // Without a screen to draw on, a plain message still reaches the player.
      engine.services().platform->ShowMessageBox(title, message);
      if (withButton) engine.variables().SetInt(button_variable, 1);
      return;
    }
    engine.LogScriptError(1, tag, CKavelin::GameText("ダイアログを開けません。"));
    return;
  }
  engine.services().stage->SuspendPointer(true);
  engine.SetState(kStateDialog);
}

}  // namespace

void RegisterDialogTags(CTagTable& table) { table.Register("dialog", DialogTag); }

}  // namespace kavelin
