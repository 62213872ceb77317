// The game file every loader opens: pack-file resolution plus named path prefixes (":bg/a.png").
#pragma once

#include <map>
#include <string>

#include "files/pack_file.h"

namespace kavelin {

class CKavelinPackFile : public CPackFile {
 public:
  std::shared_ptr<CFile> Clone(bool copy_state) const override;
  // A name starting with ":" has its prefix (up to the first "/" or "\") replaced from the magic
  // path table; an empty or unknown prefix fails. The result goes through CPackFile::Open.
  bool Open(const std::string& name) override;
};

class CKavelinPackFileFactory final : public IFileFactory {
 public:
  CFilePtr NewFile() const override;
};

// The magic path table. An empty path removes the prefix. Safe to call from any thread.
void SetMagicPath(const std::string& prefix, const std::string& path);
std::map<std::string, std::string> GetMagicPaths();

}  // namespace kavelin
