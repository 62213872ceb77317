// Splits a path into folder, base name and extension, honouring multibyte characters.
#pragma once

#include <string>

#include "core/encoding.h"

namespace kavelin {

class CFileName {
 public:
  explicit CFileName(std::string path, char separator = '\\', int encoding = GetPathEncoding());

  // For a\b\c.tar.png: a\b
  std::string GetDirectory() const;
  // a\b\ (empty when there is no folder)
  std::string GetDirectoryWithSeparator() const;
  // c.tar
  std::string GetBaseName() const;
  // png
  std::string GetExtension() const;
  // a\b\c.tar
  std::string GetPathWithoutExtension() const;
  const std::string& GetPath() const { return path_; }

 private:
  std::string path_;
  char separator_;
  // Positions of the last real separator and the last "." after it (npos when absent), found by
  // scanning forward character by character, so a Shift_JIS trail byte is never taken for either.
  std::size_t last_separator_ = std::string::npos;
  std::size_t last_dot_ = std::string::npos;
};

}  // namespace kavelin
