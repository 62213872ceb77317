// Conversions of CVariant.
#include "vars/variant.h"

#include <charconv>

#include "core/number.h"

namespace kavelin {

const std::string& CVariant::ToString() const {
  if (!is_string_ && !cache_valid_) {
    // Sixteen bytes hold any 32-bit integer in decimal, which needs at most 11 characters
    // ("-2147483648"), so to_chars cannot run out of room.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, int_);
    string_.assign(buffer, result.ptr);
    cache_valid_ = true;
  }
  return string_;
}

std::int32_t CVariant::ToInt() const {
  // For an integer, int_ is the value itself and needs no conversion. cache_valid_ records that
  // the other form matches, which is why every setter clears it.
  if (is_string_ && !cache_valid_) {
    const bool hex = string_.size() >= 2 && string_[0] == '0' && (string_[1] == 'x' || string_[1] == 'X');
    // The base is chosen here from the "0x"/"0X" prefix; ParseLeadingUnsigned does the reading,
    // and its result is narrowed to 32 bits.
    int_ = static_cast<std::int32_t>(ParseLeadingUnsigned(string_, hex ? 16 : 10));
    cache_valid_ = true;
  }
  return int_;
}

void CVariant::SetString(std::string_view value) {
  string_.assign(value);
  is_string_ = true;
  cache_valid_ = false;
}

void CVariant::SetString(std::string&& value) {
  string_ = std::move(value);
  is_string_ = true;
  cache_valid_ = false;
}

void CVariant::SetInt(std::int32_t value) {
  int_ = value;
  is_string_ = false;
  cache_valid_ = false;
}

bool CVariant::IsNumeric() const {
  if (!is_string_) return true;
  const std::string& s = string_;
  if (s.empty()) return false;
  const auto all = [&s](std::size_t from, auto accept) {
    for (std::size_t i = from; i < s.size(); ++i)
      if (!accept(static_cast<unsigned char>(s[i]))) return false;
    return true;
  };
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
    return all(2, [](unsigned char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
  // A leading "-" is skipped, so "-" alone passes with nothing left to check, just as "0x" alone
  // passes through the hex branch.
  return all(s[0] == '-' ? 1 : 0, [](unsigned char c) { return c >= '0' && c <= '9'; });
}

}  // namespace kavelin
