/*
 * Checks leading-integer parsing, the per-encoding rules for character length and lead bytes,
 * Shift_JIS and UTF-8 conversion, and SHA-1 digests against known values.
 */
#include <gtest/gtest.h>

#include "core/encoding.h"
#include "core/number.h"
#include "core/sha1.h"

namespace kavelin {
namespace {

// The cases expect leading whitespace to be skipped, a sign only directly before digits, clamping
// to the int32 range, and a stop at the first non-digit. For example, "0x10" gives 0 because
// parsing ends at 'x'.
TEST(Number, LeadingIntTable) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"", 0},           {"abc", 0},           {"42", 42},     {"  -17x", -17},      {"+8", 8},
      {"\t\n 5", 5},     {"3000000000", 2147483647},           {"-3000000000", -2147483647 - 1},
      {"2147483647", 2147483647},              {"-2147483648", -2147483647 - 1},     {"- 5", 0},
      {"99999999999999999999999", 2147483647}, {"0x10", 0},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseLeadingInt(text), expected) << text;
}

// CharLength never counts past the end pointer: a Shift_JIS lead byte cut off by the end counts as
// 1. A UTF-8 lead byte followed by a newline instead of continuation bytes also counts as 1.
TEST(Encoding, CharLengthRules) {
  const std::string sjis = "\x83\x5C";
  EXPECT_EQ(CharLength(kEncodingShiftJis, sjis.data(), sjis.data() + 2), 2u);
  EXPECT_EQ(CharLength(kEncodingShiftJis, sjis.data(), sjis.data() + 1), 1u);
  EXPECT_EQ(CharLength(kEncodingShiftJis, "a", sjis.data() + 1), 1u);
  const std::string utf8 = "\xE3\x81\x82\n";
  EXPECT_EQ(CharLength(kEncodingUtf8, utf8.data(), utf8.data() + utf8.size()), 3u);
  const std::string broken = "\xE3\n";
  EXPECT_EQ(CharLength(kEncodingUtf8, broken.data(), broken.data() + broken.size()), 1u);
  EXPECT_TRUE(IsLeadByte(kEncodingEucJp, 0x8E));
  EXPECT_FALSE(IsLeadByte(kEncodingShiftJis, 0xA0));
}

TEST(Encoding, ShiftJisRoundTrip) {
  const std::string utf8 = "\xE3\x82\xBD\xE8\xA1\xA8";  // ソ表
  const std::string sjis = Utf8ToShiftJis(utf8);
  EXPECT_EQ(sjis, "\x83\x5C\x95\x5C");
  EXPECT_EQ(ShiftJisToUtf8(sjis), utf8);
  std::string out;
  // A lone Shift_JIS lead byte is still expected to convert successfully.
  EXPECT_TRUE(ConvertEncoding("CP932", "UTF-8", "\x81", out));
}

TEST(Sha1, KnownDigest) {
  EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

}  // namespace
}  // namespace kavelin
