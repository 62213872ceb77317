// Replays a fuzz target's committed corpus under the normal test run (CI builds with gcc, which
// has no libFuzzer). Every prefix of each file is replayed too, so inputs that end inside any
// construct (a tag, a multibyte character, an escape, a record) are covered.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(FuzzReplay, CorpusAndEveryPrefix) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KAVELIN_FUZZ_CORPUS)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().string());
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), n);
    }
    ++files;
  }
  EXPECT_GT(files, 0) << "empty corpus folder " << KAVELIN_FUZZ_CORPUS;
}

}  // namespace
