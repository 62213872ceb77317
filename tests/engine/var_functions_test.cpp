// The var tag's helpers and the control tags' checks, against values computed outside the engine
// (Python's hmac/base64/urllib, zlib, nkf-style conversions) and the faults they must not have.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/encoding.h"
#include "engine/tag_table.h"
#include "engine/tags_control.h"
#include "engine/var_functions.h"
#include "files/file.h"

namespace kavelin {
namespace {

using Pieces = std::vector<std::string>;

TEST(VarFunctions, ExplodeSplitsWithEscapesAndStaysInsideTheText) {
  struct Case {
    int encoding;
    std::string source, delimiter, escape;
    Pieces pieces;
  } cases[] = {
      {kEncodingUtf8, "a,b\\,c", ",", "\\", {"a", "b,c"}},
      {kEncodingUtf8, "a,,b", ",", "\\", {"a", "", "b"}},
      {kEncodingUtf8, "", ",", "\\", {""}},
      {kEncodingUtf8, "x::y::", "::", "\\", {"x", "y", ""}},
      // A delimiter cut by the end still ends the piece; nothing is read past the end.
      {kEncodingUtf8, "ab:", "::", "\\", {"ab", ""}},
      // A trailing escape escapes nothing and is dropped.
      {kEncodingUtf8, "ab\\", ",", "\\", {"ab"}},
      // An escaped line feed stays an ordinary byte: here it is the delimiter.
      {kEncodingUtf8, "a\\\nb", "\n", "\\", {"a", "b"}},
      // Empty delimiter: one piece.
      {kEncodingUtf8, "a,b", "", "\\", {"a,b"}},
      // A Shift_JIS trail byte equal to the delimiter does not split; a lead byte at the end is kept.
      {kEncodingShiftJis, "\x83\x5c,\x83", ",", "", {"\x83\x5c", "\x83"}},
      // An escaped two-byte character is taken whole: its trail byte 0x5C is no escape.
      {kEncodingShiftJis, "\\\x83\x5c,a", ",", "\\", {"\x83\x5c", "a"}},
      // A UTF-8 lead byte takes as many bytes as its leading one bits say, a delimiter among them.
      {kEncodingUtf8, "\xe3,a,b", ",", "\\", {"\xe3,a", "b"}},
      {kEncodingUtf8, "\xe3\\,a,b", ",", "\\", {"\xe3\\,a", "b"}},  // the escape byte too
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExplodeText(c.encoding, c.source, c.delimiter, c.escape), c.pieces) << c.source;
  }
}

// The one-byte-delimiter shortcut must cut exactly where the character scanner does, whatever the
// bytes: random texts over delimiters, lead and trail bytes, ASCII and escapes, in every encoding.
TEST(VarFunctions, ExplodeShortcutAgreesWithTheScanner) {
  const std::string alphabet = "a,;\\|@\x81\x83\x5c\x7c\xa4\xe3\x81\x82\x8e\xc0\x80\xff";
  const std::string delimiters[] = {",", "\\", "|", "\x81", "\xa4", "\x5c"};
  std::mt19937 random(12345);
  for (const int encoding : {kEncodingShiftJis, kEncodingEucJp, kEncodingUtf8}) {
    for (const std::string& delimiter : delimiters) {
      for (int round = 0; round < 300; ++round) {
        std::string text(random() % 24, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        for (const char* escape : {"", "@"}) {
          ASSERT_EQ(ExplodeText(encoding, text, delimiter, escape),
                    ExplodeTextScanning(encoding, text, delimiter, escape))
              << "encoding " << encoding << " delimiter " << int(static_cast<unsigned char>(delimiter[0]))
              << " escape '" << escape << "' text " << ::testing::PrintToString(text);
        }
      }
    }
  }
}

TEST(VarFunctions, CharacterCountsAndSubstringsFollowTheEncoding) {
  EXPECT_EQ(CountCharacters(kEncodingUtf8, "aあ😀"), 3u);
  EXPECT_EQ(CountCharacters(kEncodingShiftJis, "a\x82\xa0\x82"), 3u);  // a cut character counts once
  EXPECT_EQ(CharacterSubstring(kEncodingUtf8, "あいうえお", 1, 2), "いう");
  EXPECT_EQ(CharacterSubstring(kEncodingUtf8, "あい", 1, 5), "い");
  EXPECT_EQ(CharacterSubstring(kEncodingEucJp, "\xa4\xa2\xa4\xa4", 1, 1), "\xa4\xa4");
  // Under UTF-8 a lead byte's leading one bits give its length whatever follows, cut at the end;
  // a lone continuation byte is one character.
  // (Octal escapes: a hex escape would swallow the letters after it.)
  const std::pair<std::string, std::size_t> utf8_counts[] = {
      {"\343abc", 2}, {"\200\200a", 3}, {"a\303", 2}, {"\360ab", 1}, {"\377abcdefgh", 2}};
  for (const auto& [text, count] : utf8_counts) {
    EXPECT_EQ(CountCharacters(kEncodingUtf8, text), count) << ::testing::PrintToString(text);
  }
  EXPECT_EQ(CharacterSubstring(kEncodingUtf8, "\343abc", 1, 1), "c");
  EXPECT_EQ(CharacterSubstring(kEncodingUtf8, "a\360b", 1, 1), "\360b");
}

TEST(VarFunctions, CharacterReferences) {
  EXPECT_EQ(CharacterReferencesToUtf8("&#65;&#x3042;&#X3042;"), "Aああ");
  // Full code points, not 16 bits; surrogates and values past U+10FFFF become U+FFFD.
  EXPECT_EQ(CharacterReferencesToUtf8("&#128512;"), "😀");
  EXPECT_EQ(CharacterReferencesToUtf8("&#xD800;&#x110000;&#99999999999999999999;"), "\uFFFD\uFFFD\uFFFD");
  // A text ending right after the digits skips nothing more.
  EXPECT_EQ(CharacterReferencesToUtf8("x&#66"), "xB");
  EXPECT_EQ(CharacterReferencesToUtf8("&#;&"), "&#;&");
  // The number as strtoul reads it: white space, a sign, 0x before hexadecimal digits.
  EXPECT_EQ(CharacterReferencesToUtf8("&# 65;&#+66;&#x0x43;&#x 44;&#0069;"), "ABCDE");
  // A negative number wraps far past U+10FFFF; zero is the NUL character.
  EXPECT_EQ(CharacterReferencesToUtf8("&#-1;&#-0;&#0;"), std::string("\uFFFD\0\0", 5));
  EXPECT_EQ(CharacterReferencesToUtf8("&#x0xg;"), std::string("\0g;", 3));  // "0" read, the "x" after it skipped
  EXPECT_EQ(CharacterReferencesToUtf8("&# ;&#-;&#x;"), "&# ;&#-;&#x;");
}

TEST(VarFunctions, UrlAndBase64MatchTheReferences) {
  EXPECT_EQ(UrlEncode("a b-._~/?é"), "a%20b-._~%2F%3F%C3%A9");
  EXPECT_EQ(UrlDecode("a+b%41%4a%zz%4"), std::string("a bAJ\0%4", 8));
  EXPECT_EQ(UrlDecode("%4"), "%4");
  EXPECT_EQ(UrlDecode("%"), "%");
  // RFC 4648 vectors.
  const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [in, out] : vectors) EXPECT_EQ(Base64Encode(in), out) << in;
}

TEST(VarFunctions, UrlDecodeStopsAtTheFirstNonHexDigit) {
  // "%zz" gives the byte 0 and consumes both characters.
  EXPECT_EQ(UrlDecode("%zz!"), std::string("\0!", 2));
  EXPECT_EQ(UrlDecode("%4g"), std::string("\x04", 1));
}

TEST(VarFunctions, HmacSha1MatchesRfc2202) {
  EXPECT_EQ(HmacSha1Base64(std::string(20, '\x0b'), "Hi There"), "thcxhlUFcmTii8C2+zeMjvFGvgA=");
  EXPECT_EQ(HmacSha1Base64(std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"),
            "qkrl4VJy0A6VcFY3zoo7Ve1AIRI=");
  EXPECT_EQ(HmacSha1Base64(std::string(19, 'k'), "x"), "");
}

TEST(VarFunctions, DetectsTheSourceEncoding) {
  EXPECT_EQ(DetectTextEncoding("\xEF\xBB\xBF"
                               "abc"),
            "utf8");
  EXPECT_EQ(DetectTextEncoding("a\x1b$B\x24\x22\x1b(B"), "jis");
  EXPECT_EQ(DetectTextEncoding("日本語"), "utf8");
  EXPECT_EQ(DetectTextEncoding("\x93\xfa\x96\x7b\x8c\xea"), "sjis");  // 日本語 in CP932
  EXPECT_EQ(DetectTextEncoding("\xc6\xfc\xcb\xdc\xb8\xec"), "euc");   // 日本語 in EUC-JP
  EXPECT_EQ(DetectTextEncoding("abc"), "sjis");                       // a tie
  // A multibyte character cut by the 8192-byte sample does not spoil UTF-8.
  EXPECT_EQ(DetectTextEncoding(std::string(8188, 'a') + "日本"), "utf8");
}

TEST(VarFunctions, ConvertsBetweenEncodingsAndMarksWhatCannotBeConverted) {
  EXPECT_EQ(ConvertText("utf8", "sjis", "あ～①\\~"), "\x82\xa0\x81\x60\x87\x40\\~");  // CP932, not SHIFT_JIS
  EXPECT_EQ(ConvertText("sjis", "utf8", "\x82\xa0\x81\x60\x87\x40\\~"), "あ～①\\~");
  EXPECT_EQ(ConvertText("utf8", "euc", "あ～①"), "\xa4\xa2\xa1\xc1\xad\xa1");
  EXPECT_EQ(ConvertText("utf8", "jis", "aあｱ"), "a\x1b$B\x24\x22\x1b(I\x31\x1b(B");
  EXPECT_EQ(ConvertText("jis", "utf8", "a\x1b$@\x24\x22\x1b(Jb"), "aあb");
  // Invalid bytes and characters the target lacks become "?" and the rest goes on.
  EXPECT_EQ(ConvertText("utf8", "sjis",
                        "a\xff"
                        "b😀c"),
            "a?b?c");
  EXPECT_EQ(ConvertText("sjis", "utf8", "\x82\xa0\x82"), "あ?");
  // A lead byte whose next byte cannot follow it is one invalid byte: the next byte is kept.
  EXPECT_EQ(ConvertText("sjis", "utf8", "\x82 a\x82\n"), "? a?\n");
  EXPECT_EQ(ConvertText("euc", "sjis", "\xa4\\"), "?\\");
  EXPECT_EQ(ConvertText("nonsense", "utf8", "\x82\xa0"), "あ");  // an unknown "from" is detected
  // Between equal encodings valid text stays as it is and invalid bytes are replaced too.
  const std::pair<const char*, std::string> same[] = {{"utf8",
                                                       "a\xff"
                                                       "あ"},
                                                      {"sjis", "\x82 \x82\xa0"},
                                                      {"euc", "\xa4\xa2\xa4"},
                                                      {"jis", "a\x1b$@\x24\x22\x1b(Jb"}};
  const std::string same_out[] = {"a?あ", "? \x82\xa0", "\xa4\xa2?", "a\x1b$B\x24\x22\x1b(Bb"};
  for (std::size_t k = 0; k < std::size(same); ++k) {
    EXPECT_EQ(ConvertText(same[k].first, same[k].first, same[k].second), same_out[k]) << same[k].first;
  }
}

TEST(VarFunctions, FileTimeFormats) {
  std::tm time{};
  time.tm_year = 2024 - 1900;
  time.tm_mon = 2;
  time.tm_mday = 5;
  time.tm_hour = 7;
  time.tm_min = 8;
  time.tm_sec = 9;
  EXPECT_EQ(FormatFileTime("", time), "2024/03/05 07:08:09");
  EXPECT_EQ(FormatFileTime("yy-M-d h:m:s", time), "24-3-5 7:8:9");
  EXPECT_EQ(FormatFileTime("dd.dd MM", time), "05.05 03");  // every occurrence
  EXPECT_EQ(FormatCrc(0xcbf43926u, false, false), "cbf43926");
  EXPECT_EQ(FormatCrc(0x0000abcdu, true, true), "0xABCD");
  EXPECT_EQ(FormatCrc(0, false, false), "0");
}

TEST(VarFunctions, RandomDrawsAreTheGeneratorOutputModulo65536) {
  std::mt19937 reference;
  reference.discard(9999);
  EXPECT_EQ(reference(), 4123659995u);
  SeedRandom(5489);  // the generator's default seed
  std::mt19937 same;
  for (int k = 0; k < 100; ++k) ASSERT_EQ(RandomDraw(), same() % 65536);
  // The whole int32 range does not overflow; max below min (including max = min - 1) gives nothing.
  for (int k = 0; k < 100; ++k) {
    const auto value = RandomInRange(INT32_MIN, INT32_MAX);
    ASSERT_TRUE(value.has_value());
    ASSERT_LE(*value, INT32_MIN + 65535);
  }
  EXPECT_FALSE(RandomInRange(5, 4).has_value());
  EXPECT_EQ(RandomInRange(7, 7), 7);
  for (int k = 0; k < 200; ++k) {
    const auto die = RandomInRange(1, 6);
    ASSERT_TRUE(die && *die >= 1 && *die <= 6);
  }
}

TEST(VarFunctions, FontsListJapaneseFamiliesWithoutVerticalOnes) {
  EXPECT_TRUE(ListFonts(false, true).empty());
  const auto all = ListFonts(false, false);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  const auto mono = ListFonts(true, false);
  for (const std::string& name : mono) EXPECT_TRUE(std::binary_search(all.begin(), all.end(), name)) << name;
}

TEST(ControlTags, TagDataSplit) {
  EXPECT_EQ(SplitTagData(kEncodingUtf8, "lyprop,id,bg,alpha,128"), (Pieces{"lyprop", "id", "bg", "alpha", "128"}));
  EXPECT_EQ(SplitTagData(kEncodingUtf8, "a,b\\,c,d\\\\"), (Pieces{"a", "b,c", "d\\"}));
  EXPECT_EQ(SplitTagData(kEncodingUtf8, ",a,b"), (Pieces{"", "a", "b"}));
  // 0x83 0x5C is one Shift_JIS character: its trail byte is no backslash.
  EXPECT_EQ(SplitTagData(kEncodingShiftJis, "a,\x83\x5c,b"), (Pieces{"a", "\x83\x5c", "b"}));
}

TEST(ControlTags, NativeModulesStayInsideTheGameFolder) {
  const std::pair<const char*, const char*> allowed[] = {
      {"plugin.dll", "plugin.so"}, {"lib\\Tool.DLL", "lib/Tool.so"}, {"x.so", "x.so"}, {"a..b/c.dll", "a..b/c.so"}};
  for (const auto& [module, path] : allowed) {
    std::string relative;
    EXPECT_FALSE(NativeModulePath(module, relative)) << module;
    EXPECT_EQ(relative, path);
  }
  for (const char* module :
       {"", "/usr/lib/libc.so.6", "\\lib.dll", "C:\\x.dll", "../x.dll", "a\\..\\..\\x.dll", "a/.."}) {
    std::string relative;
    EXPECT_TRUE(NativeModulePath(module, relative)) << module;
  }
}

TEST(ControlTags, BrowserTargets) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kavelin_browser_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "doc");
  std::ofstream(folder / "doc" / "readme.html") << "x";
  std::string target;
  for (const char* url : {"http://example.com/a b; $(id) '\"", "HTTPS://example.com", "MailTo:a@b.c"}) {
    EXPECT_FALSE(BrowserTarget(url, folder.string(), target)) << url;
    EXPECT_EQ(target, url);
  }
  EXPECT_FALSE(BrowserTarget("doc\\readme.html", folder.string(), target));
  EXPECT_EQ(target, std::filesystem::canonical(folder / "doc" / "readme.html").string());
  for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "ftp://x", "doc/missing.html", "../etc/passwd",
                          "/etc/passwd", "", "doc"}) {
    EXPECT_TRUE(BrowserTarget(url, folder.string(), target)) << url;
  }
  std::filesystem::remove_all(folder);
}

class CopyToFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("kavelin_copy_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    content_.resize(3 * 1048576 + 17);
    for (std::size_t k = 0; k < content_.size(); ++k) content_[k] = static_cast<char>(k * 31 + 7);
    std::ofstream(folder_ / "src.bin", std::ios::binary)
        .write(content_.data(), static_cast<std::streamsize>(content_.size()));
    source_.SetEncoding(kEncodingUtf8);
    ASSERT_FALSE(source_.Open((folder_ / "src.bin").string()));
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t FileCount(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
  }

  std::filesystem::path folder_;
  std::string content_;
  CFile source_;
};

TEST_F(CopyToFileTest, CopiesIntoNewFolders) {
  const auto destination = folder_ / "a" / "b" / "dst.bin";
  EXPECT_FALSE(CopyToFile(source_, destination.string(), kEncodingUtf8));
  EXPECT_EQ(Read(destination), content_);
  EXPECT_EQ(FileCount(destination.parent_path()), 1u);
}

TEST_F(CopyToFileTest, AFailedWriteLeavesTheDestinationAndNoTemporaryFile) {
  const auto destination = folder_ / "dst.bin";
  std::ofstream(destination) << "old";
  // A file-size limit makes a write fail part way, as a full disk would.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1048576;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool failed = CopyToFile(source_, destination.string(), kEncodingUtf8);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_TRUE(failed);
  EXPECT_EQ(Read(destination), "old");
  EXPECT_EQ(FileCount(folder_), 2u);  // src.bin and dst.bin only
}

TEST(TagTable, EveryNameIsRegistered) {
  CTagTable table;
  RegisterBuiltinTags(table);
  EXPECT_EQ(BuiltinTagCount(), 149u);
  EXPECT_EQ(table.size(), 149u);
  for (const char* name : {"\vgoto", "var", "setonsoundfinish", "/voice", "trophy", "macrodel"}) {
    EXPECT_NE(table.Find(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace kavelin
