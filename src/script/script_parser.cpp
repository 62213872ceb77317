// The tag-language scanner. Every consume is bounded by the end of the text: a multibyte character
// or an escape missing its followers at the end is dropped and the end itself is never consumed.
#include "script/script_parser.h"

#include <cstring>

#include "core/encoding.h"

namespace kavelin {

namespace {
bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string Encoded(int encoding, std::string_view utf8) {
  return encoding == kEncodingUtf8 ? std::string(utf8) : Utf8ToShiftJis(utf8);
}
}  // namespace

CScriptParser::CScriptParser(int encoding) : encoding_(encoding) {}
CScriptParser::~CScriptParser() = default;

void CScriptParser::SetText(std::string_view text) {
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  start_ = cur_ = text.data();
  end_ = text.data() + text.size();
  line_ = 1;
  line_start_ = 1;
  run_start_ = cur_;
}

int CScriptParser::GetEncoding() const { return encoding_; }
void CScriptParser::SetEncoding(int encoding) { encoding_ = encoding; }

std::size_t CScriptParser::CharLen(const char* p) const {
  const auto c = static_cast<unsigned char>(*p);
  if (c < 0x80 || !IsLeadByte(encoding_, c)) return 1;
  std::size_t want = 2;
  if (encoding_ == kEncodingUtf8) {
    want = 0;
    for (unsigned bit = 0x80; bit != 0 && (c & bit) != 0; bit >>= 1) ++want;
  }
  const std::size_t n = CharLength(encoding_, p, end_);
  // A broken UTF-8 sequence inside the text is one byte (it never swallows syntax); one that
  // runs into the end is a cut character.
  return n < want && p + n == end_ ? 0 : n;
}

void CScriptParser::AddWarning(std::string_view message, std::string_view raw, std::string_view message_tail) {
  std::string line(1, '(');
  line += std::to_string(line_);
  line += "): ";
  line += Encoded(encoding_, message);
  line += raw;
  if (!message_tail.empty()) line += Encoded(encoding_, message_tail);
  warnings_.push_back(std::move(line));
}

void CScriptParser::OnSpecialChar(char) {}
void CScriptParser::OnLineCommand(char, std::string&, std::vector<std::string>&) {}
void CScriptParser::OnTag(char, char, std::string&, Attributes&) {}
void CScriptParser::OnLineHead() {}
void CScriptParser::OnText(std::string&) {}
void CScriptParser::OnLineEnd(std::string_view) {}
void CScriptParser::OnBlankLine() {}

bool CScriptParser::SkipBlanks(bool spaces, bool newlines) {
  bool skipped = false;
  while (cur_ < end_) {
    const char c = *cur_;
    if (c == '\t' || c == '\r') {
      ++cur_;  // leaves the line-start counter alone: tabs before a line tag do not count
    } else if ((c == ' ' && spaces) || (c == '\n' && newlines)) {
      Consume(1);
    } else if (c == ';' || (c == '/' && end_ - cur_ >= 2 && cur_[1] == '/')) {
      // A line comment ends before its line feed. Comment bytes count as consumed (only tabs and
      // carriage returns leave the line-start counter alone) and are stepped over whole
      // characters, as everywhere, so a trail byte is never taken for a line feed or "*/".
      while (cur_ < end_ && *cur_ != '\n') {
        const std::size_t n = CharLen(cur_);
        cur_ = n == 0 ? end_ : cur_ + n;
      }
      line_start_ = 0;
    } else if (c == '/' && end_ - cur_ >= 2 && cur_[1] == '*') {
      cur_ += 2;
      line_start_ = 0;
      for (;;) {
        if (cur_ >= end_) break;
        if (*cur_ == '*' && end_ - cur_ >= 2 && cur_[1] == '/') {
          cur_ += 2;
          line_start_ = 0;
          break;
        }
        SkipChar();  // counts the line feeds inside the comment
      }
    } else {
      break;
    }
    skipped = true;
  }
  return skipped;
}

bool CScriptParser::TakeCharacter(std::string& out) {
  if (*cur_ == escape_) {
    Consume(1);
    if (cur_ >= end_) return false;
  }
  const std::size_t n = CharLen(cur_);
  if (n == 0) {
    cur_ = end_;
    return false;
  }
  out.append(cur_, n);
  Consume(n);
  return true;
}

void CScriptParser::ReadUntil(std::string_view terminators, std::string& out) {
  out.clear();
  while (cur_ < end_ && terminators.find(*cur_) == std::string_view::npos) {
    if (!TakeCharacter(out)) break;
  }
}

void CScriptParser::ReadToken(std::string_view stops, std::string& out) {
  out.clear();
  while (cur_ < end_) {
    if (SkipBlanks(false, false) || cur_ >= end_) break;
    if (stops.find(*cur_) != std::string_view::npos) break;
    if (!TakeCharacter(out)) break;
  }
}

void CScriptParser::Parse() {
  while (cur_ < end_) {
    const char* const before = cur_;
    SkipBlanks(false, false);
    if (cur_ >= end_) break;
    const auto c = static_cast<unsigned char>(*cur_);
    if (IsSpecial(c)) {
      OnSpecialChar(static_cast<char>(c));
      Consume(1);
    } else if (IsOpenBracket(c)) {
      Consume(1);
      ParseTag(static_cast<char>(c));
    } else if (c == '\n') {
      if (line_start_ != 0) OnBlankLine();
      Consume(1);
    } else if (line_start_ != 0 && c != static_cast<unsigned char>(escape_) && IsLineCommandChar(c)) {
      Consume(1);
      ParseLineCommand(static_cast<char>(c));
    } else if (line_start_ != 0 && c != static_cast<unsigned char>(escape_) && line_tag_ &&
               (IsAsciiLetter(c) || c == '&')) {
      ParseLineCommand(0);
    } else {
      ParseText();
    }
    if (cur_ == before) SkipChar();  // a hook that ate nothing cannot stall the loop
  }
}

void CScriptParser::ParseLineCommand(char prefix) {
  SkipBlanks(true, false);
  std::string name;
  ReadToken(" \n", name);
  std::vector<std::string> arguments;
  // A name with nothing after it at the end of the text has no arguments, as before a line feed.
  if (cur_ >= end_) {
    OnLineCommand(prefix, name, arguments);
    return;
  }
  if (*cur_ == '\n') {
    Consume(1);
    OnLineCommand(prefix, name, arguments);
    return;
  }
  SkipBlanks(true, false);
  for (;;) {
    std::string argument;
    ReadUntil(",\r\n", argument);
    arguments.push_back(std::move(argument));
    if (cur_ < end_ && *cur_ == ',') {
      Consume(1);
      continue;
    }
    if (cur_ < end_) Consume(1);  // a carriage return leaves its line feed to the main loop
    break;
  }
  OnLineCommand(prefix, name, arguments);
}

void CScriptParser::ParseTag(char open) {
  const char close = close_brackets_[open_brackets_.find(open)];
  const char name_stops[] = {' ', '\n', close};
  const char key_stops[] = {' ', '\n', '=', close};
  const std::string_view name_stop(name_stops, sizeof name_stops);
  const std::string_view key_stop(key_stops, sizeof key_stops);
  auto at = [this](char c) { return cur_ < end_ && *cur_ == c; };

  std::string name;
  ReadToken(name_stop, name);
  Attributes attributes;
  if (at(close)) {
    Consume(1);
    if (!name.empty()) OnTag(open, close, name, attributes);
    return;
  }
  SkipBlanks(true, true);
  int positional = 0;
  bool closed = false;
  std::string key, value;
  while (cur_ < end_) {
    const char* const before = cur_;
    ReadToken(key_stop, key);
    if (at(close)) {
      if (!key.empty()) attributes[std::to_string(positional++)] = key;
      closed = true;
      break;
    }
    if (!at('=')) SkipBlanks(true, true);
    if (at('=')) {
      Consume(1);
      SkipBlanks(true, true);
      if (at('"')) {
        Consume(1);
        ReadUntil("\"", value);
        if (cur_ < end_) Consume(1);
      } else {
        ReadToken(name_stop, value);
        if (at(close)) {
          if (!key.empty()) attributes[key] = value;
          closed = true;
          break;
        }
      }
      if (!key.empty()) attributes[key] = value;
      SkipBlanks(true, true);
    } else if (!key.empty()) {
      attributes[std::to_string(positional++)] = key;
    }
    if (cur_ == before && cur_ < end_) SkipChar();
  }
  if (!closed) return;  // the text ended inside the tag: it is dropped
  Consume(1);
  OnTag(open, close, name, attributes);
}

void CScriptParser::ParseText() {
  run_start_ = cur_;
  if (line_start_ != 0) OnLineHead();
  std::string text;
  std::string_view last;
  for (;;) {
    if (cur_ >= end_) {
      OnText(text);
      return;
    }
    if (SkipBlanks(false, false)) continue;  // the skipped tab or comment is dropped from the run
    const auto c = static_cast<unsigned char>(*cur_);
    if (IsSpecial(c) || IsOpenBracket(c)) {
      OnText(text);
      return;
    }
    if (c == '\n') {
      OnText(text);
      OnLineEnd(last);
      Consume(1);
      return;
    }
    if (c == static_cast<unsigned char>(escape_)) {
      Consume(1);
      if (cur_ >= end_) continue;
    }
    const std::size_t n = CharLen(cur_);
    if (n == 0) {
      cur_ = end_;
      continue;
    }
    last = std::string_view(cur_, n);
    text.append(cur_, n);
    Consume(n);
  }
}

}  // namespace kavelin
