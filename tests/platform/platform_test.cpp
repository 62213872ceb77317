/*
 * Checks the platform layer on a Linux host: the system clock, the per-name single-instance lock
 * and how it appears to an outside flock, special folders resolved from XDG settings, the headless
 * SDL window system, and the executable path. GetSpecialFolder and CreateWindow both return false
 * on success.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/sha1.h"
#include "platform/clock.h"
#include "platform/single_instance.h"
#include "platform/user_folders.h"
#include "platform/window_system.h"

namespace kavelin {
namespace {

TEST(Clock, SystemClockStartsAtOneAndSleeps) {
  IClock& clock = SystemClock();
  const std::uint32_t first = clock.Now();
  EXPECT_GE(first, 1u);
  clock.Sleep(5);
  EXPECT_GE(clock.Now() - first, 5u);
}

TEST(SingleInstance, SecondLockOfTheSameNameIsRefused) {
  // The process id in the name keeps runs that happen at the same time from sharing one lock.
  const std::string name = "kavelin-test-" + std::to_string(::getpid());
  const std::string path = CSingleInstanceLock::LockPath(name);
  EXPECT_NE(path.find("/kavelin-" + Sha1Hex(name) + ".lock"), std::string::npos);
  {
    CSingleInstanceLock first;
    ASSERT_EQ(first.Acquire(name), CSingleInstanceLock::EResult::kAcquired);
    CSingleInstanceLock second;
    EXPECT_EQ(second.Acquire(name), CSingleInstanceLock::EResult::kAlreadyRunning);
    // An outside flock sees the lock too.
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The lock held by first makes a non-blocking exclusive flock fail.
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
    CSingleInstanceLock other;
    EXPECT_EQ(other.Acquire(name + "-other"), CSingleInstanceLock::EResult::kAcquired);
    std::filesystem::remove(CSingleInstanceLock::LockPath(name + "-other"));
  }
  // first and second were destroyed at the end of the scope, so the name can be taken again.
  CSingleInstanceLock again;
  EXPECT_EQ(again.Acquire(name), CSingleInstanceLock::EResult::kAcquired);
  std::filesystem::remove(path);
}

TEST(SpecialFolders, FollowTheXdgUserFolders) {
  const std::string home = std::getenv("HOME");  // the test runner points HOME into the build tree
  const std::string config = home + "/xdg-config";
  std::filesystem::create_directories(config);
  // The desktop entry uses $HOME, which is expanded, while the documents entry is an absolute path
  // and is kept as it is.
  std::ofstream(config + "/user-dirs.dirs") << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                              "XDG_DOCUMENTS_DIR=\"/data/docs\"\n";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  // Ids 0, 16 and 25 resolve to the desktop entry, 5 to the documents entry, and 26, 28 and 35 to
  // XDG_DATA_HOME.
  const std::pair<int, std::string> cases[] = {
      {0, home + "/Schreibtisch"}, {16, home + "/Schreibtisch"}, {25, home + "/Schreibtisch"},
      {5, "/data/docs"},           {26, home + "/data"},         {28, home + "/data"}, {35, home + "/data"},
  };
  for (const auto& [csidl, expected] : cases) {
    std::string folder;
    EXPECT_FALSE(GetSpecialFolder(csidl, folder)) << csidl;
    EXPECT_EQ(folder, expected) << csidl;
  }
  std::string folder;
  // Ids that the window system does not know return true.
  for (int unknown : {36, 37, 2, 99}) EXPECT_TRUE(GetSpecialFolder(unknown, folder)) << unknown;
  // Without user-dirs.dirs and XDG_DATA_HOME the classic defaults apply.
  ::setenv("XDG_CONFIG_HOME", (home + "/nothing").c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  // With no user-dirs.dirs file, documents fall back to ~/Documents, and with no XDG_DATA_HOME the
  // data folder falls back to ~/.local/share.
  EXPECT_FALSE(GetSpecialFolder(5, folder));
  EXPECT_EQ(folder, home + "/Documents");
  EXPECT_FALSE(GetSpecialFolder(26, folder));
  EXPECT_EQ(folder, home + "/.local/share");
}

TEST(SdlWindowSystem, HeadlessWindowAndPostedEvents) {
  auto system = CreateSdlWindowSystem(true);
  ASSERT_NE(system, nullptr);
  int width = 0, height = 0;
  system->GetDesktopSize(width, height);
  EXPECT_GE(width, 1920);
  ASSERT_FALSE(system->CreateWindow({0, 0, 1280, 720, false, false}, "test"));
  system->GetClientSize(width, height);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 720);
  SWindowEvent event{EWindowEvent::kClose};
  // A posted event comes back through PollEvent with its type unchanged.
  system->PostEvent({EWindowEvent::kDestroy});
  ASSERT_TRUE(system->PollEvent(event));
  EXPECT_EQ(event.type, EWindowEvent::kDestroy);
}

TEST(Platform, ExecutablePathIsThisProgram) {
  EXPECT_NE(GetExecutablePath().find("platform_test"), std::string::npos);
}

}  // namespace
}  // namespace kavelin
