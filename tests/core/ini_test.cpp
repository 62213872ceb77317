/*
 * Tests CIni: a named table of grammar cases run as parameterized tests, the typed getters, input
 * that ends in the middle of a sequence, and Shift_JIS bytes read under other encoding rules.
 */
#include "core/ini.h"

#include <gtest/gtest.h>

namespace kavelin {
namespace {

// The "<absent>" default tells a missing key apart from one stored with an empty value.
struct IniCase {
  const char* name;
  std::string text;
  const char* section;
  const char* key;
  const char* expected;  // nullptr: the key must be absent
};

class IniCases : public testing::TestWithParam<IniCase> {};

TEST_P(IniCases, ReadsValue) {
  const IniCase& c = GetParam();
  CIni ini;
  ini.Parse(c.text);
  if (c.expected) {
    EXPECT_EQ(ini.GetString(c.section, c.key, "<absent>"), c.expected);
  } else {
    EXPECT_EQ(ini.GetString(c.section, c.key, "<absent>"), "<absent>");
  }
}

// The table fixes these rules: only a leading ';' makes a comment; a repeated section header drops
// the earlier keys; backslash escapes the next character in keys and section names but stays
// literal in values; a key line without '=' continues onto the next line; parsing stops at a NUL;
// a final key without '=' is stored empty; quotes are kept.
INSTANTIATE_TEST_SUITE_P(
    Grammar, IniCases,
    testing::Values(
        IniCase{"plain", "[WINDOWS]\nWIDTH=1024\n", "WINDOWS", "WIDTH", "1024"},
        IniCase{"trimmed", "[WINDOWS]\n  WIDTH = 1024 \t \r\n", "WINDOWS", "WIDTH", "1024"},
        IniCase{"semicolon_in_value", "[W]\nT=a;b\n", "W", "T", "a;b"},
        IniCase{"comment_line", "[W]\n;T=1\n", "W", "T", nullptr},
        IniCase{"last_wins", "[W]\nK=1\nK=2\n", "W", "K", "2"},
        IniCase{"second_section_replaces", "[W]\nA=1\n[W]\nB=2\n", "W", "A", nullptr},
        IniCase{"second_section_keeps_own", "[W]\nA=1\n[W]\nB=2\n", "W", "B", "2"},
        IniCase{"backslash_in_key", "[W]\nA\\=B=1\n", "W", "A=B", "1"},
        IniCase{"backslash_in_section", "[W\\]X]\nA=1\n", "W]X", "A", "1"},
        IniCase{"backslash_in_value", "[W]\nP=C:\\x\\y\n", "W", "P", "C:\\x\\y"},
        IniCase{"no_final_newline", "[W]\nA=1", "W", "A", "1"},
        IniCase{"empty_value", "[W]\nA=\n", "W", "A", ""},
        IniCase{"key_before_header", "A=1\n[W]\n", "", "A", "1"},
        IniCase{"key_continues_without_equals", "[W]\nAB\nC=1\n", "W", "AB\nC", "1"},
        IniCase{"crlf", "[W]\r\nA=1\r\n", "W", "A", "1"},
        IniCase{"quotes_literal", "[W]\nA=\"x\"\n", "W", "A", "\"x\""},
        IniCase{"stops_at_nul", std::string("[W]\nA=1\n\0B=2\n", 14), "W", "B", nullptr},
        IniCase{"pending_key_at_end", "[W]\nA", "W", "A", ""}),
    [](const testing::TestParamInfo<IniCase>& info) { return std::string(info.param.name); });

// GetBool goes through the leading integer, so "true" reads as false. BIG clamps to the int32
// maximum. An empty value makes GetInt fall back to its default, while GetString returns the empty
// string.
TEST(Ini, TypedGettersUseLeadingInteger) {
  CIni ini;
  ini.Parse("[W]\nT=true\nONE=1\nBIG=3000000000\nNEG=-5px\nEMPTY=\n");
  EXPECT_FALSE(ini.GetBool("W", "T", true));
  EXPECT_TRUE(ini.GetBool("W", "ONE", false));
  EXPECT_EQ(ini.GetInt("W", "BIG", 0), 2147483647);
  EXPECT_EQ(ini.GetInt("W", "NEG", 0), -5);
  EXPECT_EQ(ini.GetInt("W", "EMPTY", 800), 800);
  EXPECT_EQ(ini.GetInt("W", "MISSING", 600), 600);
  EXPECT_EQ(ini.GetString("W", "EMPTY", "x"), "");
}

// A lead byte or backslash at the very end must not read past the buffer (ASan checks it).
TEST(Ini, CutSequencesEndTheText) {
  // Every encoding is paired with every cut tail and head. The "[W" head leaves the section
  // unclosed, so no section count is checked for it.
  for (int encoding : {kEncodingShiftJis, kEncodingEucJp, kEncodingUtf8}) {
    for (const std::string tail : {"\x81", "\xFF", "\\", "\xE3\x81"}) {
      for (const std::string head : {"[W]\nA=", "[W]\nA", "[W"}) {
        const std::string text = head + tail;
        auto buffer = std::make_unique<char[]>(text.size());
        std::copy(text.begin(), text.end(), buffer.get());
        CIni ini(encoding);
        ini.Parse(std::string_view(buffer.get(), text.size()));
        if (head != "[W") {
          EXPECT_EQ(ini.sections().count("W"), 1u) << text;
        }
      }
    }
  }
  // A trailing backslash after a key still stores that key, with an empty value.
  CIni ini(kEncodingShiftJis);
  ini.Parse("[W]\nA\\");
  EXPECT_EQ(ini.GetString("W", "A", "<absent>"), "");
}

// A Shift_JIS file read with the UTF-8 rule: half-width katakana (0xC0-0xDF) and lead bytes 0xE0-0xEF
// must not swallow the following line feed.
TEST(Ini, ShiftJisBytesUnderUtf8RuleKeepLines) {
  CIni ini(kEncodingUtf8);
  ini.Parse("[WINDOWS]\nSAVEPATH=\xC0\nSAVEPATH_CSIDL=5\nTITLE=\x83\x5C\nX=\xE0=1\n");
  EXPECT_EQ(ini.GetString("WINDOWS", "SAVEPATH"), "\xC0");
  EXPECT_EQ(ini.GetInt("WINDOWS", "SAVEPATH_CSIDL", -1), 5);
  // The first '=' splits the line, so the later '=' stays part of the value.
  EXPECT_EQ(ini.GetString("WINDOWS", "X"), "\xE0=1");
}

// Under Shift_JIS a trail byte 0x5C is part of the character, not an escape.
TEST(Ini, ShiftJisTrailBackslashIsNotAnEscape) {
  CIni ini(kEncodingShiftJis);
  ini.Parse("[\x95\x5C]\n\x83\x5C=1\n");
  EXPECT_EQ(ini.GetString("\x95\x5C", "\x83\x5C"), "1");
}

}  // namespace
}  // namespace kavelin
