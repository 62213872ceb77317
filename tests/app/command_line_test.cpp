/*
 * Feeds command lines to ParseCommandLine and compares each against the argument map it should
 * produce. It also checks that a line built by JoinArguments parses back to the same arguments.
 * Positional values take the keys "0", "1" and so on, in order.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace kavelin {
namespace {

TEST(CommandLine, ParsesTable) {
  // These cases fix the edge rules: a repeated option keeps its last value; option names are
  // case-sensitive; an unclosed quote runs to the end of the line; an unquoted "/tmp/x" after an
  // option becomes an option of its own; a bare "-" gives the empty name.
  const std::pair<const char*, CArgumentMap> cases[] = {
      {"-x 5 /s 'a b'", {{"x", "5"}, {"s", "a b"}}},
      {"save1 /f /g", {{"0", "save1"}, {"f", ""}, {"g", ""}}},
      {"", {}},
      {"   ", {}},
      {"a b c", {{"0", "a"}, {"1", "b"}, {"2", "c"}}},
      {"-x 1 -x 2", {{"x", "2"}}},
      {"/s /S", {{"s", ""}, {"S", ""}}},
      {"-t \"a 'b' c\" d", {{"t", "a 'b' c"}, {"0", "d"}}},
      {"-t \"unclosed value", {{"t", "unclosed value"}}},
      {"'unclosed", {{"0", "unclosed"}}},
      {"-game /tmp/x -frames 30", {{"game", ""}, {"tmp/x", ""}, {"frames", "30"}}},
      {"-game '/tmp/x' -frames 30", {{"game", "/tmp/x"}, {"frames", "30"}}},
      {"-", {{"", ""}}},
      {"-e ''", {{"e", ""}}},
  };
  // Streaming the line into the expectation names the failing case in the test output.
  for (const auto& [line, expected] : cases) EXPECT_EQ(ParseCommandLine(line), expected) << line;
}

TEST(CommandLine, JoinedArgumentsReadBack) {
  // The count passed to JoinArguments must match this array's seven entries.
  const char* argv[] = {"-game", "/srv/my game", "-frames", "10", "/abs", "it's here", "x"};
  const std::string line = JoinArguments(7, argv);
  const CArgumentMap expected = {{"game", "/srv/my game"}, {"frames", "10"}, {"0", "/abs"}, {"1", "it's here"},
                                 {"2", "x"}};
  // "/abs" is wrapped, so it stays a positional value and does not become an option.
  EXPECT_EQ(ParseCommandLine(line), expected) << line;
}

}  // namespace
}  // namespace kavelin
