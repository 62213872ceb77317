// Script values: the 32-bit readers, lazy conversions and the numeric test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/number.h"
#include "vars/variant.h"

namespace kavelin {
namespace {

struct NumberCase {
  const char* text;
  std::int32_t value;
  bool numeric;
};

// Expected values come from gen_number_cases.py (Python integer parsing), not from this code.
const NumberCase kNumberCases[] = {
#include "number_cases.inc"
};

TEST(Variant, StringToIntAndNumericTable) {
  for (const auto& c : kNumberCases) {
    CVariant value;
    value.SetString(c.text);
    EXPECT_EQ(value.ToInt(), c.value) << '"' << c.text << '"';
    EXPECT_EQ(value.IsNumeric(), c.numeric) << '"' << c.text << '"';
    EXPECT_EQ(value.EqualsInt(c.value), c.numeric) << '"' << c.text << '"';
    EXPECT_EQ(value.ToString(), c.text) << "reading the integer must keep the string";
  }
}

// glibc's strtoul as a second opinion where it cannot overflow 32 bits (its long is 64 bits wide).
TEST(Variant, UnsignedReaderAgreesWithStrtoulInRange) {
  for (const auto& c : kNumberCases) {
    const std::string text = c.text;
    const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const unsigned long reference = std::strtoul(text.c_str(), nullptr, hex ? 16 : 10);
    const std::uint32_t ours = ParseLeadingUnsigned(text, hex ? 16 : 10);
    const unsigned long magnitude = reference > 0xFFFFFFFFul ? 0ul - reference : reference;
    if (magnitude > 0xFFFFFFFFul) continue;  // outside the range where the two can agree
    EXPECT_EQ(ours, static_cast<std::uint32_t>(reference)) << '"' << text << '"';
  }
}

TEST(Variant, IntegersFormatInSignedDecimal) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "0"}, {7, "7"}, {-15, "-15"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
  for (const auto& [number, text] : cases) {
    CVariant value;
    value.SetInt(number);
    EXPECT_FALSE(value.IsString());
    EXPECT_TRUE(value.IsNumeric());
    EXPECT_EQ(value.ToString(), text);
    EXPECT_EQ(value.ToInt(), number);
  }
}

TEST(Variant, SettingInvalidatesTheCachedForm) {
  CVariant value;
  EXPECT_EQ(value.ToString(), "0");  // a new variant is the integer 0
  value.SetString("42");
  EXPECT_EQ(value.ToInt(), 42);
  value.SetString("0x20");
  EXPECT_EQ(value.ToInt(), 32);
  value.SetInt(-3);
  EXPECT_EQ(value.ToString(), "-3");
  value.SetInt(9);
  EXPECT_EQ(value.ToString(), "9");
  value.SetString("abc");
  EXPECT_EQ(value.ToInt(), 0);
  EXPECT_FALSE(value.EqualsInt(0));  // not numeric, even though it reads as 0
}

}  // namespace
}  // namespace kavelin
