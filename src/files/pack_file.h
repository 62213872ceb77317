// A game file: a loose file in the game data folder, else an entry of the main pack archive (with
// its numbered patches), else an entry of a folder archive. Entries read, seek and measure like files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/file.h"
#include "files/pack_archive.h"

namespace kavelin {

class CPackFile : public CFile {
 public:
  std::shared_ptr<CFile> Clone(bool copy_state) const override;
  // "/" becomes "\"; a loose file wins over an archived entry of the same name.
  bool Open(const std::string& name) override;
  // Within an archived entry: reads at most up to the entry's end, descrambled unless raw read is on;
  // 0 when the position lies outside the entry.
  std::size_t Read(void* buffer, std::size_t count) override;
  // Origins 0 and 2 refuse targets outside [0, size] (-1, no move); origin 1 to a target outside the
  // entry leaves the position and returns 0.
  int Seek(std::int64_t offset, int origin) override;
  // Position within the entry; -1 when closed or outside the entry.
  std::int64_t Tell() override;
  std::int64_t GetSize() override;
  int Close() override;

  // The archive the open entry lies in; empty for a loose file or when closed.
  virtual std::string GetArchivePath() const;
  // The names of every entry of the archive's merged index (with patches). Returns true on failure.
  virtual bool ListEntries(const std::string& archive_path, std::vector<std::string>& names);
  // When on, scrambled entries are read as stored.
  virtual void SetRawRead(bool raw) { raw_read_ = raw; }
  // The cached index of an archive; without the patch flag its patches .000-.999 are merged in.
  // Null when the archive does not exist or is malformed.
  virtual std::shared_ptr<const CArchiveIndex> LoadIndex(const std::string& archive_path, bool patch);
  std::shared_ptr<const CArchiveIndex> GetIndex(const std::string& archive_path) { return LoadIndex(archive_path, false); }

  // Opens an entry described by an index (the archive file is opened by its path). True on failure.
  bool OpenEntry(const std::string& name, const CFileInfo& info);
  const CFileInfo& GetFileInfo() const { return info_; }

 protected:
  // Looks name (backslash separators) up in the main archive, then in folder archives. True on failure.
  virtual bool OpenArchived(const std::string& name);
  // Hides CFile::CopyStateTo so that the Clone of every subclass also copies the open entry.
  void CopyStateTo(CPackFile& other) const;

 private:
  bool archived_ = false;  // an archive entry is open (as opposed to a loose file)
  bool raw_read_ = false;
  CFileInfo info_;
};

// The main archive of the game; its patches are this path plus ".000" to ".999".
void SetMainArchivePath(const std::string& path);
std::string GetMainArchivePath();
// True once the main archive was looked for and found missing or malformed (the path is kept for reports).
bool IsMainArchiveUnusable();

// The cached, merged index of an archive, as CPackFile::LoadIndex. When error is given and this call
// loads the archive, it receives why the archive or one of its patches is unusable.
std::shared_ptr<const CArchiveIndex> LoadArchiveIndex(const std::string& archive_path, bool patch,
                                                      std::string* error = nullptr);

// Drops every cached archive index, missing-name record and folder listing, so files added or
// changed on disk are seen again.
void FlushArchiveCaches();

}  // namespace kavelin
