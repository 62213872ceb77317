/*
 * The constructor scans the path once and records the last separator and the last dot after it.
 * The getters only cut path_ at those two positions.
 */
#include "files/file_name.h"

namespace kavelin {

CFileName::CFileName(std::string path, char separator, int encoding)
    : path_(std::move(path)), separator_(separator) {
  const char* const begin = path_.data();
  const char* const end = begin + path_.size();
  for (const char* p = begin; p < end;) {
    // CharLength steps over whole characters, so only single-byte characters are tested against
    // the separator and ".".
    const std::size_t n = CharLength(encoding, p, end);
    if (n == 1 && *p == separator_) {
      last_separator_ = p - begin;
      // The dot is reset at each separator, so a dot in a folder name, as in "a.b\c", is not taken
      // for an extension.
      last_dot_ = std::string::npos;
    } else if (n == 1 && *p == '.') {
      last_dot_ = p - begin;
    }
    p += n;
  }
}

std::string CFileName::GetDirectory() const {
  return last_separator_ == std::string::npos ? std::string() : path_.substr(0, last_separator_);
}

std::string CFileName::GetDirectoryWithSeparator() const {
  return last_separator_ == std::string::npos ? std::string() : path_.substr(0, last_separator_ + 1);
}

std::string CFileName::GetBaseName() const {
  const std::size_t start = last_separator_ == std::string::npos ? 0 : last_separator_ + 1;
  const std::size_t stop = last_dot_ == std::string::npos ? path_.size() : last_dot_;
  // For "a\b\c.tar.png" start is 4 and stop is 9, giving "c.tar"; a name like ".png" gives an
  // empty base name.
  return path_.substr(start, stop - start);
}

std::string CFileName::GetExtension() const {
  return last_dot_ == std::string::npos ? std::string() : path_.substr(last_dot_ + 1);
}

std::string CFileName::GetPathWithoutExtension() const {
  return last_dot_ == std::string::npos ? path_ : path_.substr(0, last_dot_);
}

}  // namespace kavelin
