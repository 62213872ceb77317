/*
 * Tests the file layer against temporary folders. It covers CFile reading, seeking and closing;
 * CPackFile clones that share a handle; and loose-file lookup that folds slash, backslash, letter
 * case and Shift_JIS names onto UTF-8 names on disk. It also covers CKavelinPackFile ":name" magic
 * prefixes, including while another thread rewrites them, and the helpers for creating folders,
 * removing files and reading modification times. Open-style calls return false on success and true
 * on failure, while Close, Seek and RemoveFile return 0 or -1.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "core/encoding.h"
#include "files/file_system.h"
#include "files/kavelin_pack_file.h"
#include "files/os_path.h"
#include "temp_folder.h"

namespace kavelin {
namespace {

using test::CTempFolder;

// ReadAll returns false on success.
std::string ReadAllOf(CFile& file) {
  std::string out;
  EXPECT_FALSE(file.ReadAll(out));
  return out;
}

TEST(File, ReadSeekTellSizeClose) {
  CTempFolder temp;
  temp.Write("data.bin", "0123456789");
  CFile file;
  file.SetEncoding(kEncodingUtf8);
  ASSERT_FALSE(file.Open("data.bin"));
  EXPECT_EQ(file.GetName(), "data.bin");
  EXPECT_EQ(file.GetSize(), 10);
  char buffer[4] = {};
  EXPECT_EQ(file.Read(buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "012");
  EXPECT_EQ(file.GetSize(), 10);
  EXPECT_EQ(file.Tell(), 3);
  // The second Seek argument selects the origin: 0 start, 1 current, 2 end. Seeking -2 from the
  // end of 10 bytes lands at 8, so a read of 4 yields only 2.
  EXPECT_EQ(file.Seek(-2, 2), 0);
  EXPECT_EQ(file.Read(buffer, 4), 2u);
  EXPECT_EQ(file.Seek(1, 0), 0);
  EXPECT_EQ(file.Seek(2, 1), 0);
  EXPECT_EQ(file.Tell(), 3);
  // An unknown origin such as 7 fails with -1.
  EXPECT_EQ(file.Seek(0, 7), -1);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(file.GetName(), "");
  // After Close, every query reports a closed file, and a second Close fails.
  EXPECT_EQ(file.Close(), -1);
  EXPECT_EQ(file.Read(buffer, 1), 0u);
  EXPECT_EQ(file.Seek(0, 0), -1);
  EXPECT_EQ(file.Tell(), -1);
  EXPECT_EQ(file.GetSize(), -1);
}

TEST(File, MissingFilesAndFoldersFailToOpen) {
  CTempFolder temp;
  std::filesystem::create_directories(temp.path() / "folder");
  CFile file;
  EXPECT_TRUE(file.Open("nothing.txt"));
  // A folder counts as a failure to open, just like a missing file.
  EXPECT_TRUE(file.Open("folder"));
  EXPECT_FALSE(file.IsOpen());
}

TEST(File, ClonesShareTheHandleUntilTheLastCloses) {
  CTempFolder temp;
  temp.Write("a.txt", "abcdef");
  CPackFile file;
  ASSERT_FALSE(file.Open("a.txt"));
  // Clone(true) shares the open handle, so the clone still reads all the content after the
  // original closes. Clone(false) gives a file that is not open.
  auto clone = file.Clone(true);
  EXPECT_NE(dynamic_cast<CPackFile*>(clone.get()), nullptr);
  EXPECT_EQ(clone->GetName(), "a.txt");
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadAllOf(*clone), "abcdef");
  EXPECT_EQ(clone->Close(), 0);
  EXPECT_FALSE(file.Clone(false)->IsOpen());
}

TEST(PackFile, SlashAndBackslashAndCaseResolveToOneLooseFile) {
  CTempFolder temp;
  temp.Write("Image/BG.PNG", "png");
  temp.Write("image2/b.png", "lower");
  temp.Write("image2/B.png", "upper");
  // Slash or backslash separators and any letter case all reach the same file on disk.
  for (const char* name : {"Image/BG.PNG", "Image\\BG.PNG", "image\\bg.png", "IMAGE/bg.Png"}) {
    CPackFile file;
    file.SetEncoding(kEncodingUtf8);
    ASSERT_FALSE(file.Open(name)) << name;
    EXPECT_EQ(ReadAllOf(file), "png") << name;
  }
  // Several entries match folded: the lowest in byte order ("B.png" < "b.png") wins.
  CPackFile file;
  ASSERT_FALSE(file.Open("IMAGE2/b.PNG"));
  EXPECT_EQ(ReadAllOf(file), "upper");
  // Folding does not invent files: a name with no match still fails.
  EXPECT_TRUE(file.Open("image/missing.png"));
}

TEST(PackFile, ShiftJisNamesWithBackslashTrailBytes) {
  CTempFolder temp;
  // On disk the names are UTF-8; the game asks for them in CP932 (ソ = 83 5C, 表 = 95 5C).
  temp.Write("image/\xE3\x82\xBD.png", "so");
  temp.Write("\xE8\xA1\xA8/x.txt", "hyou");
  CPackFile file;
  file.SetEncoding(kEncodingShiftJis);
  // The 0x5C trail byte is not taken as a separator; the CP932 name converts to the UTF-8 name on
  // disk.
  ASSERT_FALSE(file.Open("image\\\x83\x5C.png"));
  EXPECT_EQ(ReadAllOf(file), "so");
  ASSERT_FALSE(file.Open("\x95\x5C/x.txt"));
  EXPECT_EQ(ReadAllOf(file), "hyou");
  // A byte sequence that is not CP932 cannot name a file.
  EXPECT_TRUE(file.Open("image\\\x85\x40.png"));
}

TEST(KavelinPackFile, MagicPaths) {
  CTempFolder temp;
  temp.Write("image/back/a.png", "A");
  temp.Write("nomap/x.png", "X");
  // The "bg" prefix maps to image/back, so ":bg/a.png" opens image/back/a.png with either
  // separator.
  SetMagicPath("bg", "image/back");
  CKavelinPackFile file;
  ASSERT_FALSE(file.Open(":bg/a.png"));
  EXPECT_EQ(ReadAllOf(file), "A");
  ASSERT_FALSE(file.Open(":bg\\a.png"));
  // Unmapped prefixes, an empty prefix and a bare colon all fail.
  EXPECT_TRUE(file.Open(":nomap/x.png"));
  EXPECT_TRUE(file.Open(":/x.png"));
  EXPECT_TRUE(file.Open(":"));
  // Setting a prefix to an empty path removes the mapping and leaves the table empty.
  SetMagicPath("bg", "");
  EXPECT_TRUE(file.Open(":bg/a.png"));
  EXPECT_TRUE(GetMagicPaths().empty());
  auto factory_file = CKavelinPackFileFactory().NewFile();
  // Names without a colon are plain relative paths.
  EXPECT_FALSE(factory_file->Open("nomap/x.png"));
}

// Loader threads open files while the script thread changes the table (run under TSan too).
TEST(KavelinPackFile, MagicPathsAcrossThreads) {
  CTempFolder temp;
  temp.Write("a/x.txt", "x");
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Odd i sets the prefix and even i removes it, so the loop ends on i = 1999 with the prefix
    // set.
    for (int i = 0; i < 2000; ++i) SetMagicPath("m", i % 2 ? "a" : "");
    stop = true;
  });
  int opened = 0;  // how many opens saw the prefix; either answer is fine while it flips
  while (!stop) {
    CKavelinPackFile file;
    if (!file.Open(":m/x.txt")) ++opened;
  }
  writer.join();
  SetMagicPath("m", "a");
  CKavelinPackFile file;
  // Once the writer has joined, the answer is fixed.
  EXPECT_FALSE(file.Open(":m/x.txt"));
  // The table is global, so the prefix is removed to keep later tests clean.
  SetMagicPath("m", "");
}

TEST(FileSystem, CreateFileWithFoldersMakesTheChain) {
  CTempFolder temp;
  // Missing intermediate folders are created.
  ASSERT_FALSE(CreateFileWithFolders("save/slot/1.dat", kEncodingUtf8));
  EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "save"));
  EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "save/slot"));
  EXPECT_TRUE(std::filesystem::is_regular_file(temp.path() / "save/slot/1.dat"));
  std::FILE* handle = nullptr;
  // The CP932 folder name is created under its UTF-8 spelling. When a handle pointer is given, it
  // receives an open FILE* that the caller must close.
  ASSERT_FALSE(CreateFileWithFolders("save\\\x83\x5C\\2.dat", kEncodingShiftJis, &handle));
  ASSERT_NE(handle, nullptr);
  std::fputs("hi", handle);
  std::fclose(handle);
  EXPECT_EQ(std::filesystem::file_size(temp.path() / "save/\xE3\x82\xBD/2.dat"), 2u);
  EXPECT_EQ(RemoveFile("save/slot/1.dat", kEncodingUtf8), 0);
  // Removing a file that is already gone returns -1.
  EXPECT_EQ(RemoveFile("save/slot/1.dat", kEncodingUtf8), -1);
  EXPECT_FALSE(CreateFolders("deep/er/folder", kEncodingUtf8));
  EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "deep/er/folder"));
  temp.Write("plain", "");
  // "plain" is a regular file, so no folder can be created under it and the call fails.
  EXPECT_TRUE(CreateFileWithFolders("plain/x.dat", kEncodingUtf8));
}

TEST(FileSystem, ModifiedTimeInLocalCalendar) {
  CTempFolder temp;
  temp.Write("summer.txt", "");
  temp.Write("winter.txt", "");
  // 2024-07-15 12:34:56 UTC and 2024-01-15 12:34:56 UTC.
  const std::pair<const char*, std::time_t> files[] = {{"summer.txt", 1721046896}, {"winter.txt", 1705322096}};
  const char* old_tz = std::getenv("TZ");
  // TZ is saved so it can be restored, or unset if it was absent.
  const std::string saved = old_tz ? old_tz : "";
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  const int expected_hour[] = {14, 13};  // CEST is UTC+2, CET UTC+1
  for (int i = 0; i < 2; ++i) {
    // Both access and modification times are set to the test instant.
    const struct timespec times[2] = {{files[i].second, 0}, {files[i].second, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, files[i].first, times, 0), 0);
    std::tm calendar{};
    EXPECT_EQ(GetFileModifiedTime(files[i].first, kEncodingUtf8, &calendar), files[i].second);
    // tm_year counts from 1900, so 124 is 2024.
    EXPECT_EQ(calendar.tm_year, 124);
    EXPECT_EQ(calendar.tm_hour, expected_hour[i]);
    EXPECT_EQ(calendar.tm_min, 34);
    EXPECT_EQ(calendar.tm_isdst, 0);
  }
  // A missing file reports time 0.
  EXPECT_EQ(GetFileModifiedTime("missing.txt", kEncodingUtf8), 0);
  if (old_tz) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace
}  // namespace kavelin
