// File factories of the text tests and fuzz targets: over a folder, or over bytes in memory.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "../graphics/memory_file.h"
#include "files/file.h"

namespace kavelin::test {

// Opens names inside one folder (a stand-in for the game data).
class CFolderFileFactory final : public IFileFactory {
 public:
  explicit CFolderFileFactory(std::string folder) : folder_(std::move(folder)) {}
  CFilePtr NewFile() const override { return std::make_shared<CFolderFile>(folder_); }

 private:
  class CFolderFile final : public CFile {
   public:
    explicit CFolderFile(std::string folder) : folder_(std::move(folder)) {}
    bool Open(const std::string& name) override { return CFile::Open(folder_ + "/" + name); }

   private:
    std::string folder_;
  };
  std::string folder_;
};

// Files by name from a map of byte strings; every other name is missing.
class CMapFileFactory final : public IFileFactory {
 public:
  std::map<std::string, std::string> files;
  CFilePtr NewFile() const override { return std::make_shared<CMapFile>(this); }

 private:
  class CMapFile final : public CFile {
   public:
    explicit CMapFile(const CMapFileFactory* owner) : owner_(owner) {}
    bool Open(const std::string& name) override {
      const auto it = owner_->files.find(name);
      if (it == owner_->files.end()) return true;
      file_ = std::make_unique<CMemoryFile>(it->second, name);
      name_ = name;
      return false;
    }
    std::size_t Read(void* buffer, std::size_t count) override { return file_ ? file_->Read(buffer, count) : 0; }
    int Seek(std::int64_t offset, int origin) override { return file_ ? file_->Seek(offset, origin) : -1; }
    std::int64_t Tell() override { return file_ ? file_->Tell() : -1; }
    std::int64_t GetSize() override { return file_ ? file_->GetSize() : -1; }
    int Close() override { return file_ ? (file_.reset(), 0) : -1; }

   private:
    const CMapFileFactory* owner_;
    std::unique_ptr<CMemoryFile> file_;
  };
};

}  // namespace kavelin::test
