// A script value: a 32-bit integer or a byte string, converting lazily between the two and
// keeping the derived form as a cache.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavelin {

class CVariant {
 public:
  CVariant() = default;
  explicit CVariant(std::int32_t value) : int_(value) {}
  explicit CVariant(std::string value) : is_string_(true), string_(std::move(value)) {}

  // The string form; an integer is formatted in signed decimal once and cached.
  const std::string& ToString() const;
  // The integer form; a string is read as an unsigned 32-bit number (base 16 after a leading
  // "0x"/"0X", base 10 otherwise, "-" negating modulo 2^32) once and cached.
  std::int32_t ToInt() const;

  void SetString(std::string_view value);
  void SetString(std::string&& value);
  void SetString(const char* value) { SetString(std::string_view(value)); }
  void SetInt(std::int32_t value);

  bool IsString() const { return is_string_; }
  // An integer, or a string of decimal digits after an optional "-", or "0x"/"0X" followed by
  // hexadecimal digits only. "-" and "0x" alone count; the empty string does not.
  bool IsNumeric() const;
  bool EqualsInt(std::int32_t value) const { return IsNumeric() && ToInt() == value; }

  // Bytes held for the string form (pools of variants use it to drop big buffers).
  std::size_t StringCapacity() const { return string_.capacity(); }

 private:
  bool is_string_ = false;
  // The representations are derived on demand from const readers.
  mutable bool cache_valid_ = false;
  mutable std::string string_;
  mutable std::int32_t int_ = 0;
};

}  // namespace kavelin
