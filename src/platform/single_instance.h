// Keeps a second process of the same game from starting: an exclusive lock on a file named
// after the game's chosen name, held for the life of the process.
#pragma once

#include <string>

namespace kavelin {

class CSingleInstanceLock {
 public:
  enum class EResult { kAcquired, kAlreadyRunning, kUnavailable };

  CSingleInstanceLock() = default;
  ~CSingleInstanceLock();
  CSingleInstanceLock(const CSingleInstanceLock&) = delete;
  CSingleInstanceLock& operator=(const CSingleInstanceLock&) = delete;

  // Locks $XDG_RUNTIME_DIR (else /tmp) /kavelin-<SHA-1 hex of name>.lock. kUnavailable when the
  // lock file cannot be opened: the game then starts normally.
  EResult Acquire(const std::string& name);
  static std::string LockPath(const std::string& name);

 private:
  int fd_ = -1;
};

}  // namespace kavelin
