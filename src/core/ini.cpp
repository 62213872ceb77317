// A byte-level state machine: sections in brackets, key=value lines, ';' comments to the end of
// the line. Values are literal to the line end; backslash escapes only in keys and section names.
#include "core/ini.h"

#include "core/number.h"

namespace kavelin {

namespace {

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Strips spaces, tabs, CR and LF from both ends: "  a b \r" gives "a b", and an all-blank string
// gives an empty one.
std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsTrimmed(s[b])) ++b;
  while (e > b && IsTrimmed(s[e - 1])) --e;
  return s.substr(b, e - b);
}

enum class State { kBetween, kSection, kKey, kValue, kComment };

}  // namespace

// Keys before the first "[" go to the section named "", which is stored even when empty, so
// sections() is never empty after a parse.
void CIni::Parse(std::string_view text) {
  sections_.clear();
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  const char* p = text.data();
  const char* const end = p + text.size();

  State state = State::kBetween;
  std::string section_name, key, value;
  Section current;
  auto store_pair = [&] {
    // Key and value are trimmed here, so "a = b" stores "a" -> "b"; a repeated key in one section
    // keeps its last value.
    current[Trim(key)] = Trim(value);
    key.clear();
    value.clear();
  };
  auto close_section = [&] {
    // A repeated section name replaces the earlier section as a whole; the two sets of keys are
    // not merged.
    sections_[section_name] = std::move(current);
    current.clear();
  };

  while (p < end) {
    const char c = *p;
    if (state == State::kComment) {
      if (c == '\n') state = State::kBetween;
      ++p;
      continue;
    }
    // A multibyte character is copied whole into the name, key or value being read, so its bytes
    // are never read as "]", "=", "\\" or LF. Between entries it starts a key.
    if (IsLeadByte(encoding_, static_cast<unsigned char>(c))) {
      const std::size_t n = CharLength(encoding_, p, end);
      if (encoding_ != kEncodingUtf8 && n < 2) break;  // a cut character ends the text
      std::string& target = state == State::kSection ? section_name : state == State::kValue ? value : key;
      if (state == State::kBetween) state = State::kKey;
      target.append(p, n);
      p += n;
      continue;
    }
    switch (state) {
      case State::kBetween:
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
          ++p;
        } else if (c == ';') {
          state = State::kComment;
          ++p;
        } else if (c == '[') {
          close_section();
          section_name.clear();
          state = State::kSection;
          ++p;
        } else {
          state = State::kKey;  // the byte is read again as part of the key
        }
        continue;
      case State::kSection:
      case State::kKey: {
        std::string& target = state == State::kSection ? section_name : key;
        // "]" closes a section name and "=" closes a key, and neither is stored; "]" inside a key
        // and "=" inside a section name stay literal.
        if (state == State::kSection && c == ']') {
          state = State::kBetween;
        } else if (state == State::kKey && c == '=') {
          state = State::kValue;
        } else if (c == '\\') {
          if (p + 1 >= end) {
            p = end;  // a backslash at the very end has nothing to escape
            continue;
          }
          // The escaped character, of CharLength bytes, is copied as is, so "a\=b=1" gives key
          // "a=b" with value "1".
          const std::size_t n = CharLength(encoding_, p + 1, end);
          if (encoding_ != kEncodingUtf8 && IsLeadByte(encoding_, static_cast<unsigned char>(p[1])) && n < 2) {
            p = end;
            continue;
          }
          target.append(p + 1, n);
          p += 1 + n;
          continue;
        } else if (c != '\r') {
          target += c;
        }
        ++p;
        continue;
      }
      case State::kValue:
        // Only LF ends a value; ";", "\\" and "=" inside it are kept, and CR is dropped.
        if (c == '\n') {
          store_pair();
          state = State::kBetween;
        } else if (c != '\r') {
          value += c;
        }
        ++p;
        continue;
      case State::kComment:
        break;
    }
  }
  // A last entry with no LF after it is still stored, and a trailing key with no "=" gets an empty
  // value.
  if (state == State::kKey || state == State::kValue) store_pair();
  close_section();
}

const std::string* CIni::Find(const std::string& section, const std::string& key) const {
  const auto s = sections_.find(section);
  if (s == sections_.end()) return nullptr;
  const auto k = s->second.find(key);
  return k == s->second.end() ? nullptr : &k->second;
}

std::string CIni::GetString(const std::string& section, const std::string& key) const {
  const std::string* v = Find(section, key);
  return v ? *v : std::string();
}

std::string CIni::GetString(const std::string& section, const std::string& key, const std::string& fallback) const {
  const std::string* v = Find(section, key);
  return v ? *v : fallback;
}

// A missing key and an empty value both give fallback; other text gives its leading integer, so
// "12px" reads 12 and "abc" reads 0.
std::int32_t CIni::GetInt(const std::string& section, const std::string& key, std::int32_t fallback) const {
  const std::string v = GetString(section, key);
  return v.empty() ? fallback : ParseLeadingInt(v);
}

bool CIni::GetBool(const std::string& section, const std::string& key, bool fallback) const {
  const std::string v = GetString(section, key);
  return v.empty() ? fallback : ParseLeadingInt(v) != 0;
}

}  // namespace kavelin
