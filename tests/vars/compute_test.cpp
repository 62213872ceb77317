// The expression evaluator: precedence, signs, literals, strings, names and splices, wrap-around,
// division rules, errors and nesting limits.
#include <gtest/gtest.h>

#include <string>

#include "core/encoding.h"
#include "vars/dynamic_variables.h"
#include "vars/kavelin_variables.h"

namespace kavelin {
namespace {

struct Case {
  const char* expression;
  const char* result;  // "" when the expression is invalid
};

class ComputeTest : public ::testing::Test {
 protected:
  ComputeTest() {
    store.AddQuote('\'');
    store.SetString("f.a", "007");
    store.SetString("f.hex", "0x10");
    store.SetString("f.oct", "010");
    store.SetString("f.s", "abc");
    store.SetInt("f.i", 3);
    store.SetString("f.item3", "three");
    store.SetInt("n", 2);
    store.SetString("arr.2", "two");
    store.SetString("f.ref", "f.i * 2");
  }

  void Check(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) EXPECT_EQ(store.Compute(c->expression), c->result) << c->expression;
  }

  CKavelinVariables store;
};

#define CHECK_TABLE(table) Check(std::begin(table), std::end(table))

TEST_F(ComputeTest, PrecedenceAndAssociativity) {
  // Division and remainder truncate toward zero, so -7 / 2 gives -3 and -7 % 3 gives -1.
  // Comparisons chain left to right: in 1 < 2 == 1, 1 < 2 gives 1, then 1 == 1 gives 1. A missing
  // closing parenthesis is accepted, as "(1 + 2" shows.
  const Case cases[] = {
      {"2 + 3 * 4", "14"},   {"8 - 2 - 1", "5"},      {"7 / 2", "3"},           {"-7 / 2", "-3"},
      {"-7 % 3", "-1"},      {"7 % -3", "1"},         {"10 / 3 * 3", "9"},      {"2 * (3 + 4)", "14"},
      {"1 < 2 == 1", "1"},   {"1 || 0 && 0", "1"},    {"(1 || 0) && 0", "0"},   {"1 + 2 < 4", "1"},
      {"3 >= 3", "1"},       {"2 <= 1", "0"},         {"2 > 1", "1"},           {"2 < 1", "0"},
      {"1 != 2", "1"},       {"2 == 2", "1"},         {"5 && 2", "1"},          {"0 || 5", "1"},
      {"0 || 0", "0"},       {"1+2*3-4/2", "5"},      {"((3))", "3"},           {"(1 + 2", "3"},
      {" \t\r\n7 ", "7"},    {"3 == 3 == 1", "1"},
  };
  CHECK_TABLE(cases);
}

TEST_F(ComputeTest, SignsOnlyInFrontOfLiterals) {
  // A sign binds only to a literal number right after it. So -5 works, but -f.i, -(1) and a third
  // sign in a row are invalid. "1 + + 2" parses as 1 plus the literal +2.
  const Case cases[] = {
      {"-5 + 3", "-2"}, {"5 * -3", "-15"}, {"1 - -1", "2"}, {"1 + + 2", "3"}, {"+5", "5"},  {"-0", "0"},
      {"-f.i", ""},     {"-(1)", ""},      {"+(1)", ""},    {"1 - - - 2", ""}, {"* 2", ""}, {"1 * / 2", ""},
      {"- 'a'", ""},    {"1 < -1", "0"},
  };
  CHECK_TABLE(cases);
}

// Expected wrap-around values come from Python's ctypes.c_int32.
TEST_F(ComputeTest, LiteralsAndWrapAround) {
  // Arithmetic wraps at 32 bits: 2147483647 * 2 is 0xFFFFFFFE, read back as -2. A literal beyond
  // range reads as 2147483647 instead of wrapping, so -2147483648 gives -2147483647. Leading zeros
  // stay decimal, "0x" alone is 0, and letters after the digits make the expression invalid.
  const Case cases[] = {
      {"0x1F + 1", "32"},
      {"0X1f", "31"},
      {"0x", "0"},
      {"0x7FFFFFFF + 1", "-2147483648"},
      {"4294967295", "2147483647"},
      {"0xFFFFFFFF", "2147483647"},
      {"-2147483648", "-2147483647"},
      {"2147483647 * 2", "-2"},
      {"-2147483647 - 1 - 1", "2147483647"},
      {"65536 * 65536", "0"},
      {"46341 * 46341", "-2147479015"},
      {"123456789 * 987654321", "-67153019"},
      {"(-2147483647 - 1) / -1", "-2147483648"},
      {"(-2147483647 - 1) % -1", "0"},
      {"(-2147483647 - 1) / 1", "-2147483648"},
      {"010", "10"},
      {"0x1g", ""},
      {"12abc", ""},
  };
  CHECK_TABLE(cases);
}

TEST_F(ComputeTest, StringsConcatenationAndComparison) {
  // Plus concatenates when a side is a string that is not wholly a number: 'a' + 1 gives a1 and
  // '1.5' + 1 gives 1.51, while '2' and '0x10' add as numbers. Evaluation runs left to right, so 1
  // + 2 + 'a' adds first. Equality compares text, so '007' == 7 is 0. An unterminated literal
  // after a complete value is ignored, but is invalid where an operand is still awaited.
  const Case cases[] = {
      {R"('it\'s')", "it's"},  {R"('a\\b')", "a\\b"},   {"'a' + 1", "a1"},         {"1 + '2'", "3"},
      {"1 + 2 + 'a'", "3a"},   {"'a' + 1 + 2", "a12"},  {"'7' == 7", "1"},         {"'007' == 7", "0"},
      {"'abc' == 'abc'", "1"}, {"'ab' != 'abc'", "1"},  {"'ab' == 'abc'", "0"},    {"'5' * '3'", "15"},
      {"'abc' < 1", "1"},      {"'x' - 1", "-1"},       {"'' == 0", "0"},          {"'-' + 1", "1"},
      {"'0x10' + 1", "17"},    {"'1.5' + 1", "1.51"},   {"'a' + 'b' == 'ab'", "1"}, {"'a b'", "a b"},
      {"5 'abc", "5"},         {"'abc", ""},            {"'a' 'b'", ""},           {"1 'b'", ""},
      {"'a' 1", ""},           {R"(5 'ab\)", "5"},      {R"(1 + 'ab\)", ""},       {"'a)'", "a)"},
  };
  CHECK_TABLE(cases);
}

TEST_F(ComputeTest, VariablesAndNameSplices) {
  // A string variable keeps its text, so f.a == 7 is false while f.a + 0 reads "007" as 7. A name
  // followed directly by a parenthesis splices the inner value into the name: f.item(f.i) becomes
  // f.item3. Characters such as =, & and ! with no spaces stay part of the name, so a=b is one
  // undefined name reading 0, while a & b is invalid.
  const Case cases[] = {
      {"f.a == 7", "0"},     {"f.a == '007'", "1"}, {"f.a + 0", "7"},           {"f.a < 8", "1"},
      {"f.hex + 0", "16"},   {"f.oct + 0", "10"},   {"f.s + 1", "abc1"},        {"f.s", "abc"},
      {"f.item(f.i)", "three"}, {"arr.(n)", "two"}, {"arr.(n) + f.i", "two3"}, {"f.i*2", "6"},
      {"f.i-1", "2"},        {"(f.i)", "3"},        {"a=b", "0"},               {"a&b", "0"},
      {"a!b", "0"},          {"a & b", ""},         {"f.a'x'", ""},            {"a'b", ""},
      {"f.i f.i", ""},       {"f.i (1)", ""},       {"f.item(f.i) == 'three'", "1"},
  };
  CHECK_TABLE(cases);
  EXPECT_EQ(store.Compute(store.GetString("f.ref")), "6");  // the text of $$f.ref
}

TEST_F(ComputeTest, InvalidExpressionsYieldNothing) {
  // Division by zero makes the whole expression invalid, even to the right of a false &&, so &&
  // does not skip its right side. A stray closing parenthesis ends parsing with the value so far:
  // "1 ) + 2" gives 1.
  const Case cases[] = {
      {"", ""},        {"   ", ""},     {"1 2", ""},   {"(1)(2)", ""}, {"()", ""},     {"(())", ""},
      {"5 / 0", ""},   {"5 % 0", ""},   {"1 +", ""},   {"+", ""},      {"&&", ""},     {"1 (2)", ""},
      {"1 + ()", ""},  {"0 && 1 / 0", ""}, {"(5 / 0) + 1", ""}, {"f.item(5 / 0)", ""}, {"1 < < 2", ""},
      {"1 ) + 2", "1"}, {")", ""},
  };
  CHECK_TABLE(cases);
}

TEST_F(ComputeTest, UndefinedNamesAreCreatedAsZero) {
  // Clearing the flag first lets the test tell whether Compute itself marked global data as
  // changed.
  store.ClearGlobalDataChanged();
  // Reading an undefined name creates it as the int 0. Creating an f. name leaves the global
  // change flag clear, while creating g.new below sets it.
  EXPECT_EQ(store.Compute("f.new + 1"), "1");
  ASSERT_NE(store.Find("f.new"), nullptr);
  EXPECT_FALSE(store.Find("f.new")->IsString());
  EXPECT_FALSE(store.GlobalDataChanged());

  EXPECT_EQ(store.Compute("g.new"), "0");
  EXPECT_TRUE(store.GlobalDataChanged());

  // A name before the fault is created; a name that is itself the fault is not.
  EXPECT_EQ(store.Compute("zz1 zz2"), "");
  EXPECT_NE(store.Find("zz1"), nullptr);
  EXPECT_EQ(store.Find("zz2"), nullptr);
}

TEST_F(ComputeTest, ReadsTheTopLocalScope) {
  // The pushed scope shadows the global "text". Names absent from the top scope fall through to
  // the globals, and a name created by a read lands in the globals, which is why local.new
  // outlives the pop.
  store.SetString("text", "global");
  store.PushLocalScope().SetString("text", "abc");
  EXPECT_EQ(store.Compute("text + 1"), "abc1");
  EXPECT_EQ(store.Compute("f.i"), "3");  // globals still reachable
  EXPECT_EQ(store.Compute("local.new"), "0");
  store.PopLocalScope();
  EXPECT_EQ(store.Compute("text"), "global");
  EXPECT_NE(store.Find("local.new"), nullptr);  // created in the global variables
}

TEST_F(ComputeTest, NestingIsBoundedAt200) {
  // Builds depth copies of open, then "1", then depth closing parentheses. With "v(" each level
  // turns its inner value into part of a name.
  const auto nested = [](int depth, const std::string& open) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += "1";
    text += std::string(depth, ')');
    return text;
  };
  // The limit counts nested levels, whether parentheses or splices: 200 evaluates and 201 makes
  // the expression invalid. A million unclosed parentheses must stop at the limit too. Two
  // side-by-side nests each stay within it, so 150 splices plus 150 parentheses give 0 + 1 = 1.
  EXPECT_EQ(store.Compute(nested(200, "(")), "1");
  EXPECT_EQ(store.Compute(nested(201, "(")), "");
  EXPECT_EQ(store.Compute(nested(200, "v(")), "0");  // names v1, vv1... spliced
  EXPECT_EQ(store.Compute(nested(201, "v(")), "");
  EXPECT_EQ(store.Compute(nested(100, "(") + "+" + nested(100, "(")), "2");  // depth, not count
  EXPECT_EQ(store.Compute(std::string(1000000, '(')), "");
  EXPECT_EQ(store.Compute(nested(150, "v(") + " + " + nested(150, "(")), "1");
}

TEST_F(ComputeTest, MultibyteLiteralsFollowTheEncoding) {
  struct EncodingCase {
    int encoding;
    std::string expression;
    std::string result;
  };
  // Literals are scanned under the store's encoding, so trail bytes of a multibyte character are
  // never taken as a backslash or a quote.
  const EncodingCase cases[] = {
      // A Shift_JIS trail byte 0x5C is part of the character, not an escape.
      {kEncodingShiftJis, "'\x83\x5C'", "\x83\x5C"},
      {kEncodingShiftJis, "'\x83\x5C' + 1", "\x83\x5C" "1"},
      {kEncodingEucJp, "'\xA4\x5C'", "\xA4\x5C"},
      // Under UTF-8 0x83 is no lead byte: the backslash escapes the apostrophe, the literal runs out.
      {kEncodingUtf8, "'\x83\x5C'", ""},
      {kEncodingUtf8, "'\xE3\x81\x82'", "\xE3\x81\x82"},
      // A lead byte takes its trail bytes blindly, even an apostrophe.
      {kEncodingUtf8, "'\xC3'x'", "\xC3'x"},
      // A lead byte that claims more bytes than are left ends the text, and the literal is dropped.
      {kEncodingUtf8, "5 '\xFF'", "5"},
      {kEncodingUtf8, "1 + '\xFF'", ""},
      {kEncodingShiftJis, "5 '\x83", "5"},
      {kEncodingUtf8, "'a\xF0", ""},
  };
  for (const auto& c : cases) {
    // The encoding set here applies to later Compute calls on the same store, so each case sets it
    // first.
    store.SetEncoding(c.encoding);
    EXPECT_EQ(store.Compute(c.expression), c.result) << c.encoding << " " << c.expression;
  }
}

TEST(Compute, EncodingComesFromTheConfiguredCharset) {
  // The store reads ini.Charset when it is constructed. Only the exact text "UTF-8" selects UTF-8;
  // lowercase or empty text gives Shift_JIS.
  const std::pair<const char*, int> cases[] = {
      {"UTF-8", kEncodingUtf8}, {"SHIFT_JIS", kEncodingShiftJis}, {"utf-8", kEncodingShiftJis}, {"", kEncodingShiftJis}};
  for (const auto& [charset, code] : cases) {
    CDynamicVariables::Instance().SetString("ini.Charset", charset);
    CKavelinVariables store;
    EXPECT_EQ(store.Encoding(), code) << charset;
  }
  // Resets the process-wide store so the charset set here does not carry into other tests.
  CDynamicVariables::Destroy();
}

TEST(Compute, QuoteCharactersAreConfigurable) {
  CKavelinVariables store;
  EXPECT_EQ(store.Compute("'a'"), "0");  // no quote registered: an ordinary name
  EXPECT_NE(store.Find("'a'"), nullptr);
  store.AddQuote('\'');
  // Several quote characters can be registered. Inside a literal the other quote is ordinary text,
  // so `a'b` yields a'b.
  store.AddQuote('`');
  EXPECT_EQ(store.Quotes(), "'`");
  EXPECT_EQ(store.Compute("`a'b` + 'c`d'"), "a'bc`d");
}

}  // namespace
}  // namespace kavelin
