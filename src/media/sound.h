// The PCM source a player streams from, and the loaders that make one from a file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/file.h"

namespace kavelin {

// Interleaved little-endian PCM, optionally continued by a companion file: a source named x_a
// plays on into x_b, and once it has, rewinding rewinds only x_b (an intro followed by a loop).
class ISound {
 public:
  virtual ~ISound() = default;
  // Reads from an opened file. true = failure.
  virtual bool open(CFilePtr file) = 0;
  // Keeps the encoded bytes in memory instead of reading the file on every refill.
  virtual void preload() {}
  // Bytes written, at most `bytes`; 0 at the end of the data; -1 when the source is not open.
  virtual int read(void* buffer, int bytes) = 0;
  virtual void rewind() = 0;
  virtual std::uint32_t sampleRate() const = 0;
  virtual int bitsPerSample() const = 0;
  virtual int channels() const = 0;
  // PCM bytes of this file, and of its companion (0 without one).
  virtual std::uint64_t dataBytes() const = 0;
  virtual std::uint64_t extraBytes() const = 0;
};

using ISoundPtr = std::shared_ptr<ISound>;

class ISoundLoader {
 public:
  virtual ~ISoundLoader() = default;
  // Appends the extensions this loader claims, in the order names are tried.
  virtual void extensions(std::vector<std::string>& out) const = 0;
  // A new source of this loader's format opened on the file. true = failure (out unchanged).
  virtual bool load(ISoundPtr& out, const CFilePtr& file) = 0;
};

using ISoundLoaderPtr = std::shared_ptr<ISoundLoader>;

// The companion of bgm/op_a.ogg is bgm/op_b.ogg; empty for a name without "_a" before its extension.
std::string CompanionName(const std::string& name);

// Opens the companion of an opened file as a new source of type T, from the same archive or
// folder; null when there is none or it does not open (which never fails the main file).
template <class T>
std::shared_ptr<T> OpenCompanion(const CFile& file) {
  const std::string name = CompanionName(file.GetName());
  if (name.empty()) return nullptr;
  CFilePtr companion_file = file.Clone(false);
  if (!companion_file || companion_file->Open(name)) return nullptr;
  auto companion = std::make_shared<T>();
  if (companion->open(std::move(companion_file))) return nullptr;
  return companion;
}

}  // namespace kavelin
