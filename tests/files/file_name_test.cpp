#include "files/file_name.h"

#include <gtest/gtest.h>

namespace kavelin {
namespace {

struct NameCase {
  std::string path;
  int encoding;
  std::string directory, with_separator, base, extension, without_extension;
};

TEST(FileName, SplitsPaths) {
  const NameCase cases[] = {
      {"a\\b\\c.tar.png", kEncodingShiftJis, "a\\b", "a\\b\\", "c.tar", "png", "a\\b\\c.tar"},
      {"readme", kEncodingShiftJis, "", "", "readme", "", "readme"},
      {"dir.x\\file", kEncodingShiftJis, "dir.x", "dir.x\\", "file", "", "dir.x\\file"},
      {".hidden", kEncodingUtf8, "", "", "", "hidden", ""},
      // Shift_JIS trail bytes 0x5C (ソ 83 5C, 表 95 5C, 能 94 5C) are not separators.
      {"image\\\x83\x5C.png", kEncodingShiftJis, "image", "image\\", "\x83\x5C", "png", "image\\\x83\x5C"},
      {"\x95\x5C\\\x94\x5C", kEncodingShiftJis, "\x95\x5C", "\x95\x5C\\", "\x94\x5C", "", "\x95\x5C\\\x94\x5C"},
      // A trail byte "." (0x2E cannot be one under Shift_JIS), but a lead byte at the end stays whole.
      {"a\\b.\x83", kEncodingShiftJis, "a", "a\\", "b", "\x83", "a\\b"},
  };
  for (const NameCase& c : cases) {
    const CFileName name(c.path, '\\', c.encoding);
    EXPECT_EQ(name.GetDirectory(), c.directory) << c.path;
    EXPECT_EQ(name.GetDirectoryWithSeparator(), c.with_separator) << c.path;
    EXPECT_EQ(name.GetBaseName(), c.base) << c.path;
    EXPECT_EQ(name.GetExtension(), c.extension) << c.path;
    EXPECT_EQ(name.GetPathWithoutExtension(), c.without_extension) << c.path;
  }
}

TEST(FileName, OtherSeparator) {
  const CFileName name("x/y/z.ogg", '/', kEncodingUtf8);
  EXPECT_EQ(name.GetDirectory(), "x/y");
  EXPECT_EQ(name.GetBaseName(), "z");
}

}  // namespace
}  // namespace kavelin
