// The file interface every loader reads through, and the loose-file object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace kavelin {

// Reads a loose file relative to the current folder (the game data folder). Read-only, binary.
// Subclasses (pack archive entries, magic paths) keep this interface.
class CFile {
 public:
  CFile();
  virtual ~CFile() = default;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // A new object of the same class; with copy_state it also shares this one's handle and name.
  // The handle is closed when the last object sharing it closes it or goes away.
  virtual std::shared_ptr<CFile> Clone(bool copy_state) const;
  virtual int GetEncoding() const { return encoding_; }
  virtual void SetEncoding(int encoding) { encoding_ = encoding; }
  // Opens name for reading, closing any open file first. Returns true on failure.
  virtual bool Open(const std::string& name);
  // Bytes read; 0 when closed.
  virtual std::size_t Read(void* buffer, std::size_t count);
  // origin 0 start, 1 current, 2 end. 0 on success, -1 when closed or on error.
  virtual int Seek(std::int64_t offset, int origin);
  // Position, -1 when closed or on error.
  virtual std::int64_t Tell();
  // Size in bytes, -1 on error; the position does not change.
  virtual std::int64_t GetSize();
  // 0 on success, -1 when not open.
  virtual int Close();
  virtual const std::string& GetName() const { return name_; }

  bool IsOpen() const { return handle_ != nullptr; }
  // Reads the whole rest of the file; true on failure.
  bool ReadAll(std::string& out);
  // Reads exactly count bytes (looping over short reads); true when the file ends first.
  bool ReadExactly(void* buffer, std::size_t count);

 protected:
  void CopyStateTo(CFile& other) const;

  int encoding_;
  std::shared_ptr<std::FILE> handle_;  // shared by clones made with copy_state
  std::string name_;
};

using CFilePtr = std::shared_ptr<CFile>;

// Hands out file objects to loaders that must not care where data lives.
class IFileFactory {
 public:
  virtual ~IFileFactory() = default;
  virtual CFilePtr NewFile() const = 0;
};

class CFileFactory final : public IFileFactory {
 public:
  CFilePtr NewFile() const override;
};

}  // namespace kavelin
