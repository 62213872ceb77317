// Helpers shared by the media tests: fixture bytes and the output of outside decoders.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media/sound.h"

namespace kavelin::test {

inline std::string FixturePath(const std::string& name) { return std::string(KAVELIN_TEST_DIR) + "/fixtures/" + name; }

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Standard output of a shell command (the fixture paths hold no shell characters); "<failed>" when
// the command fails, so a missing tool can never pass for matching output.
inline std::string RunTool(const std::string& command) {
  std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return "<failed>";
  std::string out;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  return ::pclose(pipe) == 0 ? out : "<failed>";
}

// Reads a source to its end with requests of `chunk` bytes.
inline std::string ReadToEnd(ISound& sound, int chunk) {
  std::string out;
  std::vector<char> buffer(static_cast<std::size_t>(chunk));
  for (int guard = 0; guard < 50'000'000; ++guard) {
    const int n = sound.read(buffer.data(), chunk);
    if (n <= 0) break;
    out.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return out;
}

inline std::vector<std::int16_t> Samples16(const std::string& bytes) {
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                           static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
  }
  return samples;
}

}  // namespace kavelin::test
