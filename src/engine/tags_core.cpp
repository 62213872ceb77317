// The tags the interpreter itself needs: hidden jumps, conditions and loops, jumps, calls and
// returns, the end of the game, stopping, click waits and text.
#include "core/number.h"
#include "engine/kavelin.h"

namespace kavelin {

namespace {
constexpr const char kPlaceNotFound[] = "指定された場所は見つかりません。";

void JumpToIndex(CKavelin& engine, const CScriptBlock& tag) {
  engine.caret().index = ParseLeadingInt(tag.GetAttribute(std::string(kHiddenIndexKey)));
}

void ShowGlyphAndWait(CKavelin& engine, std::int32_t state) {
  engine.services().messages->ShowClickGlyph(engine.IsSkipping());
  engine.SetState(state);
}
}  // namespace

void RegisterCoreTags(CTagTable& table) {
  table.Register(std::string(kHiddenGotoName), [](CKavelin& engine, CScriptBlock& tag, bool) {
    JumpToIndex(engine, tag);
  });
  // The parser put the index of the next branch (or the end of the structure) into each opener;
  // a false condition goes there.
  const TagHandler branch = [](CKavelin& engine, CScriptBlock& tag, bool) {
    if (ParseLeadingInt(tag.GetAttribute("estimate")) == 0) JumpToIndex(engine, tag);
  };
  for (const char* name : {"if", "elseif", "loop"}) table.Register(name, branch);

  table.Register("jump", [](CKavelin& engine, CScriptBlock& tag, bool) {
    if (engine.Jump(tag.GetAttribute("label"), tag.GetAttribute("file"))) {
      engine.LogScriptError(1, tag, CKavelin::GameText(kPlaceNotFound));
    }
  });
  table.Register("call", [](CKavelin& engine, CScriptBlock& tag, bool) {
    if (engine.Call(tag.GetAttribute("file"), tag.GetAttribute("label"))) {
      engine.LogScriptError(1, tag, CKavelin::GameText(kPlaceNotFound));
    }
  });
  table.Register("return", [](CKavelin& engine, CScriptBlock&, bool) {
    if (engine.Return()) engine.SetState(kStateQuit);
  });
  table.Register("exit", [](CKavelin& engine, CScriptBlock&, bool) { engine.SetState(kStateQuit); });
  table.Register("stop", [](CKavelin& engine, CScriptBlock&, bool) {
    ShowGlyphAndWait(engine, kStateStop);
    if (engine.modes().auto_stop_by_stop) engine.SetAutoMode(false);
  });
  table.Register("@", [](CKavelin& engine, CScriptBlock&, bool) { ShowGlyphAndWait(engine, kStateClickWait); });
  // Its script ran when the file was loaded.
  table.Register("lua", [](CKavelin&, CScriptBlock&, bool) {});
  table.Register("print", [](CKavelin& engine, CScriptBlock& tag, bool) { engine.services().messages->Print(tag); });
}

}  // namespace kavelin
