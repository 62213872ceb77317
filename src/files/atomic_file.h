// Whole-file writes that never leave a half-written file behind: the bytes go to a temporary file
// in the target's folder, every write and the close are checked, and the temporary is renamed over
// the target. A crash, a kill or a full disk at any moment leaves the old file (or none) in place.
#pragma once

#include <cstddef>
#include <string>

namespace kavelin {

class CAtomicFile {
 public:
  CAtomicFile() = default;
  // An uncommitted temporary file is removed.
  ~CAtomicFile();
  CAtomicFile(const CAtomicFile&) = delete;
  CAtomicFile& operator=(const CAtomicFile&) = delete;

  // Creates the temporary file beside path (an engine name in the given encoding; missing folders
  // are created). An existing file that matches path with ASCII letters folded is the target, so
  // "Save1.dat" and "save1.dat" stay one file. True on failure.
  bool Open(const std::string& path, int encoding);
  // Appends bytes. A failure sticks: later writes do nothing and Commit fails. True on failure.
  bool Write(const void* data, std::size_t size);
  // Closes the temporary file and renames it over the target; with sync the data and the folder
  // entry reach the disk first (worth its cost only at quit). On failure the temporary file is
  // removed and the target is left as it was. True on failure.
  bool Commit(bool sync = false);

  // The POSIX path that Commit replaces (valid after Open).
  const std::string& target() const { return target_; }

 private:
  void Discard();

  int fd_ = -1;
  bool failed_ = false;
  std::string target_;
  std::string temporary_;
};

// Open, Write and Commit in one call. True on failure.
bool WriteFileAtomically(const std::string& path, int encoding, const void* data, std::size_t size, bool sync = false);

}  // namespace kavelin
