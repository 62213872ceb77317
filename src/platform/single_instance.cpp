/*
 * Prevents two processes from running under the same name by holding an exclusive flock on a
 * per-name file in the user's runtime folder or /tmp. The lock lasts as long as the descriptor
 * stays open, and the destructor closes it.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/sha1.h"

namespace kavelin {

CSingleInstanceLock::~CSingleInstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::string CSingleInstanceLock::LockPath(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string folder = runtime && *runtime ? runtime : "/tmp";
  // The SHA-1 hex digest turns any name, including one with slashes or spaces, into a fixed-length
  // part of a file name.
  return folder + "/kavelin-" + Sha1Hex(name) + ".lock";
}

CSingleInstanceLock::EResult CSingleInstanceLock::Acquire(const std::string& name) {
  // O_CLOEXEC stops a program started by exec from inheriting the descriptor, which would
  // otherwise keep the lock held after this process ends.
  const int fd = ::open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return EResult::kUnavailable;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is read before close, which may overwrite it. LOCK_NB makes a held lock fail at once
    // with EWOULDBLOCK instead of waiting.
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? EResult::kAlreadyRunning : EResult::kUnavailable;
  }
  // The previous descriptor is closed only after the new lock is held.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return EResult::kAcquired;
}

}  // namespace kavelin
