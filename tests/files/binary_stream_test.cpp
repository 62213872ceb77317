/*
 * Checks CBinaryStream in three ways. Values are written little-endian and read back from a
 * CMemory. A read that runs past the end fails without touching the destination or the position.
 * Thousands of small appends followed by one large one keep every byte in order.
 */
#include "files/binary_stream.h"

#include <gtest/gtest.h>

namespace kavelin {
namespace {

TEST(BinaryStream, ValuesAreLittleEndian) {
  CBinaryStream out;
  out.WriteValue<std::uint32_t>(0x01020304);
  out.WriteValue<std::int16_t>(-2);
  out.WriteValue<double>(1.5);
  const auto bytes = out.TakeWritten();
  // struct.pack('<Ihd', 0x01020304, -2, 1.5)
  const std::vector<std::uint8_t> expected = {4, 3, 2, 1, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
  EXPECT_EQ(bytes, expected);

  // Reading back the same bytes must consume all 14 bytes exactly.
  CBinaryStream in(std::make_shared<CMemory>(bytes));
  std::uint32_t a = 0;
  std::int16_t b = 0;
  double c = 0;
  EXPECT_FALSE(in.ReadValue(a));
  EXPECT_FALSE(in.ReadValue(b));
  EXPECT_FALSE(in.ReadValue(c));
  EXPECT_EQ(a, 0x01020304u);
  EXPECT_EQ(b, -2);
  EXPECT_EQ(c, 1.5);
  EXPECT_EQ(in.GetRemaining(), 0u);
}

TEST(BinaryStream, ShortReadLeavesDestinationAndPosition) {
  CBinaryStream in(std::make_shared<CMemory>(std::vector<std::uint8_t>{1, 2, 3}));
  std::uint8_t dest[4] = {9, 9, 9, 9};
  // Read returns true on failure: with 3 bytes left, asking for 4 leaves dest and the position
  // unchanged.
  EXPECT_TRUE(in.Read(dest, 4));
  EXPECT_EQ(dest[0], 9);
  EXPECT_EQ(in.GetPosition(), 0u);
  std::uint32_t value = 77;
  EXPECT_TRUE(in.ReadValue(value));
  EXPECT_EQ(value, 77u);
  // After the failed reads, exactly the 3 available bytes still succeed from position 0, so
  // dest[2] becomes 3.
  EXPECT_FALSE(in.Read(dest, 3));
  EXPECT_EQ(dest[2], 3);
}

TEST(BinaryStream, ManyAppendsKeepEveryByte) {
  CBinaryStream out;
  std::vector<std::uint8_t> expected;
  for (int i = 0; i < 5000; ++i) {
    // The first and last bytes carry the low and high bytes of i, so a lost or reordered chunk
    // changes the result.
    const std::uint8_t chunk[7] = {static_cast<std::uint8_t>(i), 1, 2, 3, 4, 5, static_cast<std::uint8_t>(i >> 8)};
    out.Write(chunk, sizeof chunk);
    expected.insert(expected.end(), chunk, chunk + sizeof chunk);
  }
  const std::vector<std::uint8_t> big(100000, 0xAB);
  out.Write(big.data(), big.size());
  expected.insert(expected.end(), big.begin(), big.end());
  EXPECT_EQ(out.GetWrittenSize(), expected.size());
  EXPECT_EQ(out.TakeWritten(), expected);
}

}  // namespace
}  // namespace kavelin
