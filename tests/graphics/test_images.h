// Fixture access for the graphics tests: file bytes, netpbm reference pixels, surface checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/surface.h"

namespace kavelin::test {

// Joins the KAVELIN_TEST_DIR macro's directory with fixtures/ and the name.
inline std::string FixturePath(const std::string& name) { return std::string(KAVELIN_TEST_DIR) + "/fixtures/" + name; }

inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  std::ostringstream out;
  // Copies the whole file; a file that cannot be opened gives an empty string.
  out << in.rdbuf();
  return out.str();
}

// Pixels of a netpbm file (P5 grey, P6 RGB, P7 GRAYSCALE/RGB/RGB_ALPHA), 8-bit samples.
struct CReference {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<std::uint8_t> samples;
};

// P7 headers are read as keyword and value pairs up to ENDHDR. P5 and P6 give width, height and
// maxval, and maxval is read but not used. Samples are taken as one byte each, starting right
// after the header's single white-space byte.
inline CReference ReadNetpbm(const std::string& name) {
  const std::string bytes = ReadFixture(name);
  CReference ref;
  std::istringstream in(bytes);
  std::string magic;
  in >> magic;
  if (magic == "P7") {
    std::string key;
    while (in >> key && key != "ENDHDR") {
      if (key == "WIDTH") in >> ref.width;
      else if (key == "HEIGHT") in >> ref.height;
      else if (key == "DEPTH") in >> ref.channels;
      else in >> key;  // MAXVAL, TUPLTYPE values
    }
  } else {
    int maxval = 0;
    in >> ref.width >> ref.height >> maxval;
    // Any magic other than P5 and P7 is treated as P6, with three channels.
    ref.channels = magic == "P5" ? 1 : 3;
  }
  in.get();  // the single white-space byte before the samples
  // For example, a 2 x 2 P6 file holds 2 * 2 * 3 = 12 sample bytes, which must run exactly to the
  // end of the file.
  const std::size_t count = static_cast<std::size_t>(ref.width) * ref.height * ref.channels;
  const std::size_t start = static_cast<std::size_t>(in.tellg());
  // EXPECT rather than ASSERT, so a size mismatch is reported and the samples are still returned.
  EXPECT_EQ(bytes.size(), start + count) << name;
  ref.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
  return ref;
}

// Compares a surface with reference samples: grey -> format 0; RGB -> format 1 with byte 3 255;
// RGBA -> format 2. alpha, when given, supplies byte 3 (a separate mask reference).
inline void ExpectSurfaceEquals(ISurface& surface, const CReference& ref, const std::string& what,
                                const CReference* alpha = nullptr) {
  // A mask reference or four channels mean format 2, three channels format 1, and one channel
  // format 0.
  const int format = alpha || ref.channels == 4 ? kSurfaceFormatAlpha
                     : ref.channels == 3       ? kSurfaceFormatOpaque
                                               : kSurfaceFormatGrey;
  ASSERT_EQ(surface.getWidth(), ref.width) << what;
  ASSERT_EQ(surface.getHeight(), ref.height) << what;
  ASSERT_EQ(surface.getFormat(), format) << what;
  int mismatches = 0;
  for (int y = 0; y < ref.height; ++y) {
    const std::uint8_t* row = surface.row(y);
    ASSERT_NE(row, nullptr);
    for (int x = 0; x < ref.width; ++x) {
      // Samples are packed row by row with no padding: pixel (x, y) starts at (y * width + x) *
      // channels.
      const std::uint8_t* s = ref.samples.data() + (static_cast<std::size_t>(y) * ref.width + x) * ref.channels;
      std::uint8_t expected[4];
      int bytes = 4;
      if (ref.channels == 1) {
        expected[0] = s[0];
        bytes = 1;
      } else {
        // RGB order is reversed into the surface's B, G, R, A memory order. Byte 3 is 255 when the
        // file has no alpha.
        expected[0] = s[2];
        expected[1] = s[1];
        expected[2] = s[0];
        expected[3] = ref.channels == 4 ? s[3] : 255;
      }
      // The mask holds one sample per pixel, indexed like a single-channel image.
      if (alpha) expected[3] = alpha->samples[static_cast<std::size_t>(y) * ref.width + x];
      for (int b = 0; b < bytes; ++b) {
        // Only the first five mismatching bytes are printed, but every one is counted for the
        // final check.
        if (row[x * bytes + b] != expected[b] && ++mismatches <= 5) {
          ADD_FAILURE() << what << ": pixel " << x << "," << y << " byte " << b << " is " << int(row[x * bytes + b])
                        << ", expected " << int(expected[b]);
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << what;
}

}  // namespace kavelin::test
