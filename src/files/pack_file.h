// A game file: a loose file in the game data folder, else an entry of the main pack archive.
#pragma once

#include <string>

#include "files/file.h"

namespace kavelin {

class CPackFile : public CFile {
 public:
  std::shared_ptr<CFile> Clone(bool copy_state) const override;
  // "/" becomes "\"; a loose file wins over an archived entry of the same name.
  bool Open(const std::string& name) override;

 protected:
  // Looks name (backslash separators) up in the archives. Returns true on failure.
  virtual bool OpenArchived(const std::string& name);
};

// The main archive of the game; its patches are this path plus ".000" to ".999".
void SetMainArchivePath(const std::string& path);
std::string GetMainArchivePath();

// Drops every cached archive index, missing-name record and folder listing, so files added or
// changed on disk are seen again.
void FlushArchiveCaches();

}  // namespace kavelin
