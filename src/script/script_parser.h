// The scanner of the tag language: text runs, [tags], line commands (labels and line tags),
// click-wait marks and comments. It reports what it finds through the "On" hooks; the engine's
// parser (CKavelinParser) turns them into blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kavelin {

class CScriptParser {
 public:
  using Attributes = std::map<std::string, std::string>;

  // encoding: the multibyte rule (kEncodingShiftJis or kEncodingUtf8).
  explicit CScriptParser(int encoding);
  virtual ~CScriptParser();

  CScriptParser(const CScriptParser&) = delete;
  CScriptParser& operator=(const CScriptParser&) = delete;

  // The text to parse; it must stay alive while Parse runs. Scanning ends at the first NUL byte.
  // Resets the position to its start, the line to 1 and the line-start counter to 1.
  virtual void SetText(std::string_view text);
  virtual int GetEncoding() const;
  virtual void SetEncoding(int encoding);
  // Scans from the current position to the end of the text.
  virtual void Parse();

  // Each "(" line "): " message, in the order met.
  const std::vector<std::string>& GetWarnings() const { return warnings_; }
  std::vector<std::string>& GetWarnings() { return warnings_; }

 protected:
  virtual void OnSpecialChar(char c);
  // prefix: the line-command character, or 0 for a line tag without prefix.
  virtual void OnLineCommand(char prefix, std::string& name, std::vector<std::string>& arguments);
  virtual void OnTag(char open, char close, std::string& name, Attributes& attributes);
  virtual void OnLineHead();
  virtual void OnText(std::string& text);
  // last: the run's last character (all bytes of a multibyte one); empty when the run had none.
  virtual void OnLineEnd(std::string_view last);
  virtual void OnBlankLine();

  virtual void ParseLineCommand(char prefix);
  virtual void ParseTag(char open);
  virtual void ParseText();
  // Tabs, carriage returns and comments; spaces and line feeds when asked. True when anything
  // was skipped.
  virtual bool SkipBlanks(bool spaces, bool newlines);
  // Reads up to one of the terminators (not consumed) or the end; backslash escapes.
  virtual void ReadUntil(std::string_view terminators, std::string& out);
  // As ReadUntil, and the token also ends where SkipBlanks skips a tab, carriage return or comment.
  virtual void ReadToken(std::string_view stops, std::string& out);
  // Appends the character at the cursor (after the escape character, the next one literally);
  // false when the text ends first.
  bool TakeCharacter(std::string& out);

  bool AtEnd() const { return cur_ >= end_; }
  // Length of the character at p (< end_), or 0 when it is a multibyte character cut by the end of
  // the text: such a character is dropped, the scanner moves to the end.
  std::size_t CharLen(const char* p) const;
  // Consumes n bytes that form one character at the current position, keeping the line count.
  void Consume(std::size_t n) {
    if (*cur_ == '\n') {
      line_ += line_step_;
      ++line_start_;
    } else {
      line_start_ = 0;
    }
    cur_ += n;
  }
  // Consumes the character at the current position (< end_); a cut one moves to the end.
  void SkipChar() {
    const std::size_t n = CharLen(cur_);
    if (n == 0) {
      cur_ = end_;
    } else {
      Consume(n);
    }
  }
  // Stores "(" line "): " message; message is UTF-8 text, converted to Shift_JIS unless the
  // encoding is UTF-8; raw is appended as is (it is already in the script's encoding).
  void AddWarning(std::string_view message, std::string_view raw = {}, std::string_view message_tail = {});
  bool IsSpecial(unsigned char c) const {
    return c < 0x80 && special_chars_.find(static_cast<char>(c)) != std::string::npos;
  }
  bool IsOpenBracket(unsigned char c) const {
    return c < 0x80 && open_brackets_.find(static_cast<char>(c)) != std::string::npos;
  }
  bool IsLineCommandChar(unsigned char c) const {
    return c < 0x80 && line_command_chars_.find(static_cast<char>(c)) != std::string::npos;
  }

  // The scanner.
  const char* start_ = nullptr;
  const char* cur_ = nullptr;
  const char* end_ = nullptr;
  std::int32_t line_ = 1;
  std::int32_t line_step_ = 1;       // 0 while injected text is parsed: it does not advance the line
  int line_start_ = 1;               // line feeds consumed since the last other byte
  const char* run_start_ = nullptr;  // where the current text run began in the source

  int encoding_;
  char escape_ = '\\';
  bool line_tag_ = true;
  std::string special_chars_ = "@";
  std::string line_command_chars_ = "*";
  std::string open_brackets_ = "[";
  std::string close_brackets_ = "]";
  std::vector<std::string> warnings_;
};

}  // namespace kavelin
