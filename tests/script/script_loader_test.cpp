// The script loader over a real game folder: name resolution with ".iet", the cache, tag.ini,
// [lua] blocks run at load time, logged warnings and broken precompiled files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/encoding.h"
#include "persist/serializer.h"
#include "script/precompiled_script.h"
#include "script/script_loader.h"

namespace kavelin {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Field;

// Each test runs in an empty temporary folder made the current directory, since the loader finds
// scripts and tag.ini relative to it; the path encoding is global, so it is set to UTF-8 on both
// ends.
class ScriptLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kavelin-loader-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    previous_ = fs::current_path();
    fs::current_path(folder_);
    SetPathEncoding(kEncodingUtf8);
  }
  void TearDown() override {
    // The old directory is restored before the folder is removed, so later tests do not start
    // inside a deleted folder.
    fs::current_path(previous_);
    fs::remove_all(folder_);
    SetPathEncoding(kEncodingUtf8);
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }

  fs::path folder_, previous_;
  CRecordingLuaRunner lua_;
  CCapturingWarningSink log_;
  // Declared after lua_ and log_, so both are constructed before the loader is built with them.
  CScriptLoader loader_{lua_, log_};
};

TEST_F(ScriptLoaderTest, ResolvesExtensionAndCachesUnderTheLoadedName) {
  Write("main.iet", "[&linetag allow=0]\nhello\n");
  std::string name = "main";
  // LoadScript returns false on success and rewrites name to the file it loaded; the cache holds
  // only that name, so Find("main") stays null.
  ASSERT_FALSE(loader_.LoadScript(name));
  EXPECT_EQ(name, "main.iet");
  const auto script = loader_.Find("main.iet");
  ASSERT_NE(script, nullptr);
  ASSERT_EQ(script->blocks.size(), 1u);
  EXPECT_EQ(script->blocks[0].GetAttribute("data"), "hello");
  EXPECT_EQ(loader_.Find("main"), nullptr);

  // Later requests are served from the cache even when the file has gone.
  fs::remove(folder_ / "main.iet");
  name = "main";
  EXPECT_FALSE(loader_.LoadScript(name));
  EXPECT_EQ(name, "main.iet");
  name = "main.iet";
  EXPECT_FALSE(loader_.LoadScript(name));
  EXPECT_EQ(loader_.Find("main.iet"), script);
}

TEST_F(ScriptLoaderTest, ExactNameWinsAndMissingFails) {
  Write("a", "[x]");
  Write("a.iet", "[y]");
  std::string name = "a";
  // The exact name wins over the name plus ".iet"; a name with neither file fails with true, keeps
  // the name and caches nothing.
  ASSERT_FALSE(loader_.LoadScript(name));
  EXPECT_EQ(name, "a");
  EXPECT_EQ(loader_.Find("a")->blocks.at(0).GetName(), "x");

  name = "nothing";
  EXPECT_TRUE(loader_.LoadScript(name));
  EXPECT_EQ(name, "nothing");
  EXPECT_EQ(loader_.Find("nothing"), nullptr);
  EXPECT_EQ(loader_.Find("nothing.iet"), nullptr);
}

TEST_F(ScriptLoaderTest, LuaRunsAtLoadTimeAndFailuresAreLogged) {
  // Two closed [lua] blocks that run at load time and each fail with "boom", then one that is
  // never closed.
  Write("s.iet", "[lua]a = 1[/lua]\n[lua]\nbroken(\n[/lua]\n[lua]");
  lua_.fail_text = "boom";
  std::string name = "s.iet";
  ASSERT_FALSE(loader_.LoadScript(name));  // a Lua error does not fail the load
  EXPECT_THAT(lua_.chunks, ElementsAre(Field(&CRecordingLuaRunner::CChunk::source, "a = 1"),
                                       Field(&CRecordingLuaRunner::CChunk::source, "\nbroken(\n")));
  EXPECT_THAT(log_.lines, ElementsAre(Field(&CCapturingWarningSink::CLine::text, "s.iet(1): [Lua] boom"),
                                      Field(&CCapturingWarningSink::CLine::text, "s.iet(4): [Lua] boom")));
  EXPECT_EQ(log_.lines[0].level, 1);
  const auto script = loader_.Find("s.iet");
  ASSERT_EQ(script->blocks.size(), 3u);
  // After running, each block's script is emptied; the third block never gets the attribute, and
  // GetAttribute gives "" for it too.
  for (const CScriptBlock& block : script->blocks) EXPECT_EQ(block.GetAttribute("script"), "");
  EXPECT_TRUE(script->blocks[0].HasAttribute("script"));
  EXPECT_FALSE(script->blocks[2].HasAttribute("script"));  // never closed: nothing to run
}

TEST_F(ScriptLoaderTest, WarningsLoggedWithScriptName) {
  Write("w.iet", "[&linetag allow=0]\n[/loop]\n[if a=1]\n");
  std::string name = "w";
  ASSERT_FALSE(loader_.LoadScript(name));
  EXPECT_THAT(
      log_.lines,
      ElementsAre(Field(&CCapturingWarningSink::CLine::text, "w.iet(2): /loop に対応する loop が見つかりません。"),
                  Field(&CCapturingWarningSink::CLine::text, "w.iet(4): if に対応する /if が見つかりません。")));
  // The open if leaves the script instead of sending execution back to block 0.
  EXPECT_EQ(loader_.Find("w.iet")->blocks.at(0).GetAttribute(std::string(kHiddenIndexKey)), "1");
}

TEST_F(ScriptLoaderTest, ShiftJisGameGetsShiftJisWarnings) {
  // A Shift_JIS game gets the message body in Shift_JIS while the file name prefix stays as
  // written.
  SetPathEncoding(kEncodingShiftJis);
  Write("w.iet", "[/loop]");
  std::string name = "w.iet";
  ASSERT_FALSE(loader_.LoadScript(name));
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0].text, "w.iet(1): " + Utf8ToShiftJis("/loop に対応する loop が見つかりません。"));
}

TEST_F(ScriptLoaderTest, TagIniIsReadForEveryLoad) {
  Write("one.iet", "chara alice\n");
  Write("two.iet", "chara bob\n");
  std::string name = "one.iet";
  // Without tag.ini the line "chara alice" is dropped with one warning; a tag.ini written
  // afterwards is used by the next load.
  ASSERT_FALSE(loader_.LoadScript(name));
  EXPECT_TRUE(loader_.Find("one.iet")->blocks.empty());
  EXPECT_EQ(log_.lines.size(), 1u);  // no tag.ini: the line tag is dropped

  Write("tag.ini", "[chara]\n0=name\n");
  name = "two.iet";
  ASSERT_FALSE(loader_.LoadScript(name));
  const auto two = loader_.Find("two.iet");
  ASSERT_EQ(two->blocks.size(), 1u);
  EXPECT_EQ(two->blocks[0].GetName(), "chara");
  // tag.ini names attribute 0 of chara "name", so the first word after the tag becomes name = bob.
  EXPECT_EQ(two->blocks[0].GetAttribute("name"), "bob");
}

TEST_F(ScriptLoaderTest, PrecompiledScripts) {
  CScript compiled;
  compiled.blocks.emplace_back("lua", CScriptBlock::Attributes{{"script", "x = 2"}}, 3);
  compiled.blocks.emplace_back("print", CScriptBlock::Attributes{{"data", "hi"}}, 4);
  compiled.labels["start"] = 1;
  const std::string bytes = WritePrecompiledScript(compiled);
  // The compiled bytes are stored under a .iet name and still load as precompiled.
  Write("good.iet", bytes);
  std::string name = "good";
  ASSERT_FALSE(loader_.LoadScript(name));
  const auto script = loader_.Find("good.iet");
  EXPECT_EQ(script->labels, compiled.labels);
  EXPECT_EQ(script->blocks.at(1), compiled.blocks[1]);
  // The lua block of a precompiled file also runs at load and loses its source; other blocks come
  // through unchanged.
  EXPECT_EQ(script->blocks.at(0).GetAttribute("script"), "");
  ASSERT_EQ(lua_.chunks.size(), 1u);
  EXPECT_EQ(lua_.chunks[0].source, "x = 2");

  // Cut short: the load fails with one level-1 line and leaves no cache entry.
  Write("cut.iet", bytes.substr(0, bytes.size() - 3));
  name = "cut";
  // Three bytes short, the load fails and logs one line naming the file with no line number.
  EXPECT_TRUE(loader_.LoadScript(name));
  EXPECT_EQ(loader_.Find("cut.iet"), nullptr);
  EXPECT_EQ(loader_.Find("cut"), nullptr);
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0].level, 1);
  EXPECT_THAT(log_.lines[0].text, ::testing::StartsWith("cut.iet: "));
}

}  // namespace
}  // namespace kavelin

namespace kavelin {
namespace {

// Stands in for a block written by an older engine: member 1 = 0 marks a text block whose text
// is stored as its name.
struct COldTextBlock : ISerializable {
  // Member 2 becomes the block's line and member 3 its data, as the last expectation shows.
  void serialize(CSerializer& s) const override {
    s.Write(1, std::int32_t{0});
    s.Write(2, std::int32_t{12});
    s.Write(3, std::string("old text"));
  }
  void deserialize(CSerializer&) override {}
};

TEST(ScriptBlockStream, RoundTripAndOldTextBlock) {
  // The hidden index attribute, whose key starts with \v, round-trips like any other attribute.
  CScriptBlock block("font", CScriptBlock::Attributes{{"size", "20"}, {"\vindex", "3"}}, 9);
  block.SetSource("lost.lua");  // not stored
  std::vector<CScriptBlock> blocks = {block};
  CSerializer out;
  out.Write(1, blocks);
  out.Write(2, COldTextBlock{});
  CSerializer in(out.Finish(), false);
  std::vector<CScriptBlock> read;
  in.Read(1, read);
  ASSERT_EQ(read.size(), 1u);
  // The source is not stored, so the block is compared with its source cleared.
  block.SetSource("");
  EXPECT_EQ(read[0], block);
  CScriptBlock old;
  in.Read(2, old);
  EXPECT_EQ(old, CScriptBlock("print", CScriptBlock::Attributes{{"data", "old text"}}, 12));
}

}  // namespace
}  // namespace kavelin
