// Moving execution: jumps, calls, returns, event dispatch, and running one tag.
#include "engine/kavelin.h"

namespace kavelin {

namespace {
constexpr const char kUnknownTag[] = "未知のタグ、または未定義のマクロです。";
}  // namespace

bool CKavelin::Jump(const std::string& label, const std::string& file) {
  std::string name = file.empty() ? caret_.script : file;
  if (name.empty() || LoadScript(name)) return true;
  const std::shared_ptr<const CScript> script = FindScript(name);
  if (!script) return true;
  std::int32_t index = 0;
  if (!label.empty()) {
    const auto found = script->labels.find(label);
    if (found == script->labels.end()) return true;
    index = found->second;
  }
  // A new context: whatever the old one waited for is over, without the state-change side
  // effects (no click-wait-out handler, no automatic save).
  caret_ = CCaret();
  caret_.script = std::move(name);
  caret_.index = index;
  services_.messages->HideClickGlyph();
  return false;
}

bool CKavelin::Call(const std::string& file, const std::string& label) {
  call_stack_.push_back(caret_);
  if (Jump(label, file)) {
    call_stack_.pop_back();
    return true;
  }
  if (modes_.rclick_mode) ++modes_.rclick_depth;
  variables_.PushLocalScope();
  return false;
}

bool CKavelin::Return() {
  if (call_stack_.empty()) return true;
  caret_ = std::move(call_stack_.back());
  call_stack_.pop_back();
  SwitchTouchHold();
  if (modes_.rclick_mode) {
    if (modes_.rclick_depth == 0) {
      modes_.rclick_mode = false;
      services_.save_data->Save("", false);
    } else {
      --modes_.rclick_depth;
    }
  }
  // Every call-stack entry has a scope; the check only guards a stack restored without them.
  if (variables_.LocalScopeCount() > 0) variables_.PopLocalScope();
  return false;
}

bool CKavelin::DispatchEvent(const CScriptBlock& handler) {
  if (handler.GetName().empty()) return true;
  if (services_.lua->HasEventFilter()) {
    std::int32_t result = 0;
    std::string error;
    if (services_.lua->FilterEvent(handler, result, error)) {
      Log(1, "[Lua] EventFilter " + handler.GetName() + ": " + error);
    } else if (result != 0) {
      return result == 2;
    }
  }
  const bool has_handler = handler.HasAttribute("handler");
  if (handler.HasAttribute("file") || handler.HasAttribute("label")) {
    const std::string& file = handler.GetAttribute("file");
    const std::string& label = handler.GetAttribute("label");
    const bool call = handler.HasAttribute("call") && handler.GetAttribute("call") != "0";
    if (call ? Call(file, label) : Jump(label, file)) return true;
  } else if (has_handler) {
    // The handler tag runs in an empty context; when it is done, the end of that context returns
    // to the interrupted one with its wait. Like every stack entry it gets a scope of its own.
    call_stack_.push_back(caret_);
    caret_ = CCaret();
    if (modes_.rclick_mode) ++modes_.rclick_depth;
    variables_.PushLocalScope();
  }
  if (has_handler) caret_.queue.emplace_back(handler.GetAttribute("handler"), handler.GetAttributes(), 0);
  return false;
}

void CKavelin::PostLayerEvent(const CScriptBlock& handler) {
  switch (caret_.state) {
    case kStateRunning:
    case kStateClickWait:
    case kStateStop:
    case kStateTimedWait:
      DispatchEvent(handler);
      break;
    default:
      pending_events_.push_back(handler);
      break;
  }
}

void CKavelin::ExecuteTag(CScriptBlock tag, bool replay) {
  const std::string& name = tag.GetName();
  if (name.empty()) return;
  const bool trace = !replay && name[0] != '\v' && IsLogging(3);
  std::string attribute_text;
  for (auto& [key, value] : tag.GetAttributes()) {
    std::size_t dollars = 0;
    while (dollars < value.size() && value[dollars] == '$') ++dollars;
    const bool shown = trace && (key.empty() || key[0] != '\v');
    // Secrets never reach the log: the signing key and the save server's password.
    const bool secret = (key == "key" && name == "var") || (key == "pass" && name == "unison");
    if (shown) attribute_text += " " + key + "=\"" + (secret ? "***" : value) + "\"";
    if (dollars == 0) continue;
    std::string result = value.substr(dollars);
    for (std::size_t pass = 0; pass < dollars; ++pass) result = variables_.Compute(result);
    value = std::move(result);
    if (shown) attribute_text += secret ? "(***)" : "(" + value + ")";
  }
  if (trace) {
    std::string line;
    if (tag.GetLine() >= 1) {
      line = caret_.script + "(" + std::to_string(tag.GetLine()) + "): ";
    } else if (tag.GetLine() < 0) {
      line = tag.GetSource() + "(" + std::to_string(-static_cast<std::int64_t>(tag.GetLine())) + "): ";
    }
    line += "[" + name + attribute_text + "]";
    Log(3, line);
  }
  if (!replay && tag.GetLine() >= 0 && services_.lua->HasTagFilter()) {
    bool cancel = false;
    std::string error;
    if (services_.lua->FilterTag(tag, cancel, error)) {
      Log(1, "[Lua] TagFilter " + name + ": " + error);
    } else if (cancel) {
      return;
    }
  }
  if (const TagHandler* handler = tags_.Find(name)) {
    (*handler)(*this, tag, replay);
    return;
  }
  // A macro: the newest macro file with a label of the tag's name is called there, and the
  // tag's attributes become the call's local variables.
  for (auto file = macro_files_.rbegin(); file != macro_files_.rend(); ++file) {
    std::string script_name = *file;
    if (LoadScript(script_name)) continue;
    const std::shared_ptr<const CScript> script = FindScript(script_name);
    if (!script || script->labels.count(name) == 0) continue;
    if (Call(script_name, name)) break;
    CKavelinVariables* scope = variables_.TopLocalScope();
    for (const auto& [key, value] : tag.GetAttributes()) scope->SetString(key, value);
    return;
  }
  LogScriptError(1, tag, GameText(kUnknownTag));
}

}  // namespace kavelin
