// The engine's script parser: blocks, labels, structure compilation, directives and line tags.
#include "script/kavelin_parser.h"

#include <cstring>
#include <utility>

#include "core/number.h"

namespace kavelin {

namespace {
// Warning texts, stored in the game's encoding by AddWarning.
constexpr std::string_view kNoTagIni =
    "スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。";
constexpr std::string_view kNoLineTagSetting =
    "スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、"
    "不足しているため、無視されます。";
constexpr std::string_view kElseifWithoutIf = "elseif に対応する if が見つかりません。";
constexpr std::string_view kElseifAfterElse = "else の次に elseif がきています。";
constexpr std::string_view kElseWithoutIf = "else に対応する if が見つかりません。";
constexpr std::string_view kElseAfterElse = "else の次に else がきています。";
constexpr std::string_view kEndifWithoutIf = "/if に対応する if が見つかりません。";
constexpr std::string_view kEndloopWithoutLoop = "/loop に対応する loop が見つかりません。";
constexpr std::string_view kIfNotClosed = "if に対応する /if が見つかりません。";
constexpr std::string_view kLoopNotClosed = "loop に対応する /loop が見つかりません。";
constexpr std::string_view kBadScpMode = "&scpsupport modeパラメータが不正です。";
constexpr std::string_view kUnknownDirectiveHead = "未知のプリプロセッサ ";
constexpr std::string_view kUnknownDirectiveTail = " が見つかりました。無視されます。";

// The end marker that ReadLuaSource scans for.
constexpr std::string_view kLuaEnd = "[/lua]";

// Returns null for an absent key, so callers can tell a missing attribute from an empty one.
const std::string* Find(const CScriptParser::Attributes& attributes, const char* key) {
  const auto it = attributes.find(key);
  return it == attributes.end() ? nullptr : &it->second;
}
}  // namespace

CKavelinParser::CKavelinParser(int encoding, const CIni* tag_ini) : CScriptParser(encoding), tag_ini_(tag_ini) {}

// Injected text runs through a nested Parse. Closing structures there would close the surrounding
// script's open if and loop blocks early, so only the outer parse does it.
void CKavelinParser::Parse() {
  CScriptParser::Parse();
  if (!injecting_) CloseOpenStructures();
}

// The lists are moved, not copied, so the parser no longer holds them afterwards.
CScript CKavelinParser::TakeScript() {
  CScript script;
  script.blocks = std::move(blocks_);
  script.labels = std::move(labels_);
  script.warnings = std::move(warnings_);
  return script;
}

// Each block records the source line current when it is added.
void CKavelinParser::Append(std::string name, Attributes attributes) {
  blocks_.emplace_back(std::move(name), std::move(attributes), line_);
}

std::int32_t CKavelinParser::AppendHiddenGoto() {
  blocks_.emplace_back(std::string(kHiddenGotoName), Attributes{}, 0);
  return BlockCount() - 1;
}

// The target is stored as a decimal string under the hidden index key.
void CKavelinParser::SetIndex(std::int32_t block, std::int32_t target) {
  blocks_[block].SetAttribute(std::string(kHiddenIndexKey), std::to_string(target));
}

// Example: a script ending inside if ... else has -1 on the if stack, so only the else's pending
// goto is pointed at the end. One warning is added per unclosed structure.
void CKavelinParser::CloseOpenStructures() {
  const std::int32_t end = BlockCount();
  // if_stack_ and jump_lists_ are pushed and popped together, so entry i of each belongs to the
  // same if.
  for (std::size_t i = 0; i < if_stack_.size(); ++i) {
    if (if_stack_[i] != -1) SetIndex(if_stack_[i], end);
    for (const std::int32_t jump : jump_lists_[i]) SetIndex(jump, end);
    AddWarning(kIfNotClosed);
  }
  for (const std::int32_t loop : loop_stack_) {
    SetIndex(loop, end);
    AddWarning(kLoopNotClosed);
  }
  if_stack_.clear();
  jump_lists_.clear();
  loop_stack_.clear();
}

void CKavelinParser::OnSpecialChar(char c) { Append(std::string(1, c), {}); }

// source_spaces counts plain spaces in the source. When an escape character and a space follow
// them, only that many characters are removed from text, so the escaped space and everything after
// it stay.
void CKavelinParser::OnText(std::string& text) {
  // Leading spaces go, except that an escaped space after them (and what follows) stays.
  std::size_t source_spaces = 0;
  while (run_start_ + source_spaces < end_ && run_start_[source_spaces] == ' ') ++source_spaces;
  std::size_t drop = 0;
  if (end_ - (run_start_ + source_spaces) >= 2 && run_start_[source_spaces] == escape_ &&
      run_start_[source_spaces + 1] == ' ') {
    drop = source_spaces;
  } else {
    while (drop < text.size() && text[drop] == ' ') ++drop;
  }
  // A run of only spaces adds no print block.
  if (drop >= text.size()) return;
  text.erase(0, drop);
  Attributes attributes;
  attributes.emplace("data", std::move(text));
  Append("print", std::move(attributes));
}

void CKavelinParser::OnLineHead() {
  if (!line_head_text_.empty()) Inject(line_head_text_);
}

void CKavelinParser::OnBlankLine() {
  if (!blank_line_text_.empty()) Inject(blank_line_text_);
}

void CKavelinParser::OnLineEnd(std::string_view last) {
  // An exact entry for the line's last character wins. Otherwise the entry under the empty key
  // acts as the default for any other ending.
  auto it = line_end_commands_.find(std::string(last));
  if (it == line_end_commands_.end()) it = line_end_commands_.find(std::string());
  if (it != line_end_commands_.end()) Inject(it->second);
  // The lineend auto-insert text comes after any matching line-end command.
  if (!line_end_text_.empty()) Inject(line_end_text_);
}

void CKavelinParser::Inject(const std::string& text) {
  // Text injected while already injecting is ignored, so inserted text cannot trigger further
  // insertions of itself.
  if (injecting_) return;
  // Copied: a directive inside the injected text may change the table it came from.
  const std::string copy = text;
  // SetText replaces the buffer being read, so the outer position is saved here and restored
  // afterwards, and the outer parse resumes where it stopped.
  const char* const saved_start = start_;
  const char* const saved_cur = cur_;
  const char* const saved_end = end_;
  const char* const saved_run = run_start_;
  const std::int32_t saved_line = line_;
  const int saved_line_start = line_start_;

  injecting_ = true;
  SetText(copy);
  // line_ is reset to the outer line and line_step_ is zeroed for the nested parse, then set back
  // to 1.
  line_ = saved_line;
  line_step_ = 0;
  Parse();
  line_step_ = 1;
  injecting_ = false;

  start_ = saved_start;
  cur_ = saved_cur;
  end_ = saved_end;
  run_start_ = saved_run;
  line_ = saved_line;
  line_start_ = saved_line_start;
}

// A '*' line defines a label at the index of the next block, and a later definition of the same
// label replaces it. For other line tags, argument i is named by key "i" in the tag's ini section.
// Example: two arguments a and b with 0=name and 1=pose give name=a and pose=b. Any missing key
// drops the whole tag with a warning.
void CKavelinParser::OnLineCommand(char prefix, std::string& name, std::vector<std::string>& arguments) {
  if (prefix == '*') {
    labels_[name] = BlockCount();
    return;
  }
  Attributes attributes;
  if (!arguments.empty()) {
    if (tag_ini_ == nullptr) {
      AddWarning(kNoTagIni);
      return;
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      std::string key = tag_ini_->GetString(name, std::to_string(i));
      if (key.empty()) {
        AddWarning(kNoLineTagSetting);
        return;
      }
      attributes[std::move(key)] = std::move(arguments[i]);
    }
  }
  OnTag(prefix, 0, name, attributes);
}

void CKavelinParser::OnTag(char, char, std::string& name, Attributes& attributes) {
  // Names starting with '&' are directives. They change parser settings and add no block.
  if (!name.empty() && name[0] == '&') {
    Directive(name, attributes);
    return;
  }
  // if_stack_ holds the if or elseif block whose target is still open, or -1 after else, and
  // jump_lists_ holds the gotos that end each branch. Example: if(0) A(1) elseif: goto 2, 0→3,
  // elseif(3) B(4) else: goto 5, 3→6, C(6) /if: 2 and 5 →7.
  if (name == "if") {
    if_stack_.push_back(BlockCount());
    jump_lists_.emplace_back();
    Append(std::move(name), std::move(attributes));
  } else if (name == "elseif") {
    if (if_stack_.empty()) {
      AddWarning(kElseifWithoutIf);
    } else if (if_stack_.back() == -1) {
      AddWarning(kElseifAfterElse);
    } else {
      jump_lists_.back().push_back(AppendHiddenGoto());
      SetIndex(if_stack_.back(), BlockCount());
      if_stack_.back() = BlockCount();
      Append(std::move(name), std::move(attributes));
    }
  } else if (name == "else") {
    if (if_stack_.empty()) {
      AddWarning(kElseWithoutIf);
    } else if (if_stack_.back() == -1) {
      AddWarning(kElseAfterElse);
    } else {
      jump_lists_.back().push_back(AppendHiddenGoto());
      SetIndex(if_stack_.back(), BlockCount());
      if_stack_.back() = -1;
    }
  } else if (name == "/if") {
    if (if_stack_.empty()) {
      AddWarning(kEndifWithoutIf);
    } else {
      if (if_stack_.back() != -1) SetIndex(if_stack_.back(), BlockCount());
      for (const std::int32_t jump : jump_lists_.back()) SetIndex(jump, BlockCount());
      if_stack_.pop_back();
      jump_lists_.pop_back();
    }
  } else if (name == "loop") {
    // Example: loop(0) body(1), then /loop adds goto 2 pointing at 0 and sets the loop's target to
    // 3, just past that goto.
    loop_stack_.push_back(BlockCount());
    Append(std::move(name), std::move(attributes));
  } else if (name == "/loop") {
    if (loop_stack_.empty()) {
      AddWarning(kEndloopWithoutLoop);
    } else {
      const std::int32_t jump = AppendHiddenGoto();
      SetIndex(jump, loop_stack_.back());
      SetIndex(loop_stack_.back(), BlockCount());
      loop_stack_.pop_back();
    }
  } else if (name == "lua") {
    // The raw source is read before the block is appended, so it lands in the lua block's
    // attributes.
    ReadLuaSource(attributes);
    Append(std::move(name), std::move(attributes));
  } else {
    Append(std::move(name), std::move(attributes));
  }
}

// When no "[/lua]" follows, no script attribute is set and cur_ does not move. A character length
// of 0 also stops the scan.
void CKavelinParser::ReadLuaSource(Attributes& attributes) {
  // The raw text up to the next "[/lua]", searched character by character so that a trail byte
  // never starts the match.
  const char* p = cur_;
  while (p < end_) {
    if (static_cast<std::size_t>(end_ - p) >= kLuaEnd.size() && std::memcmp(p, kLuaEnd.data(), kLuaEnd.size()) == 0) {
      attributes["script"] = std::string(cur_, p);
      // The block's source ends at "[/lua]"; the line count follows the skipped source.
      while (cur_ < p + kLuaEnd.size()) SkipChar();
      return;
    }
    const std::size_t n = CharLen(p);
    if (n == 0) break;
    p += n;
  }
}

void CKavelinParser::Directive(const std::string& name, const Attributes& attributes) {
  // Example: allow=1 and prefix=# append '#' to the line-command characters. A zero or missing
  // allow, or an empty prefix, resets them to "*" and sets line_tag_ to whether allow was nonzero.
  if (name == "&linetag") {
    const std::string* allow = Find(attributes, "allow");
    const std::string* prefix = Find(attributes, "prefix");
    const bool allowed = allow != nullptr && ParseLeadingInt(*allow) != 0;
    if (allowed && prefix != nullptr && !prefix->empty()) {
      line_command_chars_ += (*prefix)[0];
      line_tag_ = false;
    } else {
      line_command_chars_.assign(1, '*');
      line_tag_ = allowed;
    }
  } else if (name == "&scpsupport") {
    const std::string* mode = Find(attributes, "mode");
    // With no attributes, or with mode=init, every line-end command is removed.
    if (attributes.empty() || (mode != nullptr && *mode == "init")) {
      line_end_commands_.clear();
    } else if (mode != nullptr && (*mode == "add" || *mode == "addsp")) {
      const std::string* command = Find(attributes, "command");
      const std::string* character = Find(attributes, "char");
      // A command starting with '@' contributes just "@". Any other is wrapped in brackets, so "l"
      // gives "[l]". Texts accumulate per character, and a missing char goes under the empty key
      // that OnLineEnd uses as its default.
      const std::string text =
          command != nullptr && !command->empty() && (*command)[0] == '@' ? "@" : "[" + (command ? *command : "") + "]";
      line_end_commands_[character ? *character : std::string()] += text;
    } else {
      AddWarning(kBadScpMode);
    }
  } else if (name == "&autoinsert") {
    const std::string* target = Find(attributes, "target");
    const std::string* command = Find(attributes, "command");
    std::string text = command ? *command : std::string();
    // A missing target is ignored. A missing command stores empty text, which turns that insertion
    // off because the hooks inject only non-empty text.
    if (target == nullptr) return;
    if (*target == "blankline") {
      blank_line_text_ = std::move(text);
    } else if (*target == "linehead") {
      line_head_text_ = std::move(text);
    } else if (*target == "lineend") {
      line_end_text_ = std::move(text);
    }
  } else {
    // The warning is built from the head text, the directive name and the tail text.
    AddWarning(kUnknownDirectiveHead, name, kUnknownDirectiveTail);
  }
}

}  // namespace kavelin
