// Reader of sections-and-keys text files: system.ini, tag.ini and font file headers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/encoding.h"

namespace kavelin {

class CIni {
 public:
  using Section = std::map<std::string, std::string>;

  // encoding: the multibyte rule used while scanning (a kEncoding… code).
  explicit CIni(int encoding = kEncodingUtf8) : encoding_(encoding) {}

  // Replaces all content with the entries of text. Scanning stops at the first NUL byte.
  void Parse(std::string_view text);

  // The value; empty when the section or key is missing.
  std::string GetString(const std::string& section, const std::string& key) const;
  // The value (also when empty); fallback when the section or key is missing.
  std::string GetString(const std::string& section, const std::string& key, const std::string& fallback) const;
  // fallback when the value is empty, else its leading integer.
  std::int32_t GetInt(const std::string& section, const std::string& key, std::int32_t fallback) const;
  // fallback when the value is empty, else whether its leading integer is non-zero.
  bool GetBool(const std::string& section, const std::string& key, bool fallback) const;

  const std::map<std::string, Section>& sections() const { return sections_; }

 private:
  const std::string* Find(const std::string& section, const std::string& key) const;

  int encoding_;
  std::map<std::string, Section> sections_;
};

}  // namespace kavelin
