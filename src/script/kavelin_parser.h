// The engine's script parser: turns the scanner's findings into numbered blocks and labels,
// compiles if/elseif/else and loop structures into hidden jumps, applies the "&" directives,
// the line-tag table of tag.ini and the automatic insertions.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/ini.h"
#include "script/script_block.h"
#include "script/script_parser.h"

namespace kavelin {

class CKavelinParser : public CScriptParser {
 public:
  // tag_ini: the contents of tag.ini, or null when the game has none. Not owned; it must outlive
  // the parser.
  CKavelinParser(int encoding, const CIni* tag_ini);

  // Parses the whole text. At the end of the outer parse of a file, if and loop structures still
  // open get a "\vindex" of the block count (so a failing condition leaves the script instead of
  // replaying it from block 0) and a warning each.
  void Parse() override;

  const std::vector<CScriptBlock>& GetBlocks() const { return blocks_; }
  const std::map<std::string, std::int32_t>& GetLabels() const { return labels_; }
  // Moves blocks, labels and warnings out; the parser is spent afterwards.
  CScript TakeScript();

 protected:
  void OnSpecialChar(char c) override;
  void OnLineCommand(char prefix, std::string& name, std::vector<std::string>& arguments) override;
  void OnTag(char open, char close, std::string& name, Attributes& attributes) override;
  void OnLineHead() override;
  void OnText(std::string& text) override;
  void OnLineEnd(std::string_view last) override;
  void OnBlankLine() override;

 private:
  std::int32_t BlockCount() const { return static_cast<std::int32_t>(blocks_.size()); }
  void Append(std::string name, Attributes attributes);
  // Appends a hidden goto and returns its index.
  std::int32_t AppendHiddenGoto();
  void SetIndex(std::int32_t block, std::int32_t target);
  void ReadLuaSource(Attributes& attributes);
  void Directive(const std::string& name, const Attributes& attributes);
  // Parses text as if it stood at the current position; nested injections are ignored.
  void Inject(const std::string& text);
  void CloseOpenStructures();

  std::vector<CScriptBlock> blocks_;
  std::map<std::string, std::int32_t> labels_;
  std::vector<std::int32_t> if_stack_;                 // the block still waiting for its "\vindex", -1 after else
  std::vector<std::vector<std::int32_t>> jump_lists_;  // hidden gotos of each open if
  std::vector<std::int32_t> loop_stack_;
  // Script text injected after a text line that ends in a character (key "" = any character).
  std::map<std::string, std::string> line_end_commands_;
  std::string blank_line_text_, line_head_text_, line_end_text_;
  const CIni* tag_ini_;
  bool injecting_ = false;
};

}  // namespace kavelin
