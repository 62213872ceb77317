// Runs a libFuzzer target over its committed corpus as an ordinary test (CI builds with gcc,
// without libFuzzer): every file whole, cut at 32 lengths, and with 64 single bytes changed.
// KAVELIN_FUZZ_DIR overrides the corpus folder, e.g. for a folder of zzuf-mutated files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void RunInput(const std::string& bytes) {
  // A copy of exactly the given size, so reading one byte past the end is an ASan error.
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  LLVMFuzzerTestOneInput(copy.get(), bytes.size());
}

TEST(FuzzReplay, CorpusTruncationsAndByteFlips) {
  const char* override_dir = std::getenv("KAVELIN_FUZZ_DIR");
  const std::filesystem::path dir = override_dir ? override_dir : KAVELIN_FUZZ_CORPUS;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    RunInput(bytes);
    for (std::size_t k = 0; k < 32; ++k) RunInput(bytes.substr(0, bytes.size() * k / 32));
    std::uint32_t state = 0x9E3779B9u ^ static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 64 && !bytes.empty(); ++i) {
      state = state * 1664525u + 1013904223u;
      std::string flipped = bytes;
      flipped[(state >> 8) % bytes.size()] ^= static_cast<char>(1u << (state & 7));
      RunInput(flipped);
    }
  }
  EXPECT_GT(files, 0) << "empty corpus " << dir;
}

}  // namespace
