// PNG, JPEG and PSD decoding against pixels that pypng, Pillow and djpeg read from the same files;
// the loader registry's choice of loader; PNG text chunks and encoding.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "files/kavelin_pack_file.h"
#include "graphics/image_loaders.h"
#include "graphics/jpeg_image.h"
#include "graphics/png_image.h"
#include "graphics/psd_loader.h"
#include "memory_file.h"
#include "test_images.h"

namespace kavelin {
namespace {

using test::CMemoryFile;
using test::ExpectSurfaceEquals;
using test::ReadFixture;
using test::ReadNetpbm;

// A fixture file and the reference pixel file it must match exactly.
struct CDecodeCase {
  const char* file;
  const char* reference;
};

class CDecodeTest : public testing::TestWithParam<CDecodeCase> {};

TEST_P(CDecodeTest, MatchesOutsideReader) {
  const CDecodeCase& c = GetParam();
  const std::string name = c.file;
  CPng png;
  CPng buffered_png(true);
  CJpg jpeg;
  CPsdLoader psd;
  std::vector<IImageLoader*> loaders;
  // PNG goes through both the plain and the buffered CPng, so both read paths are checked against
  // the same reference.
  if (name.ends_with(".png")) loaders = {&png, &buffered_png};
  if (name.ends_with(".jpg")) loaders = {&jpeg};
  if (name.ends_with(".psd")) loaders = {&psd};
  // A fixture with an unknown extension fails here instead of passing with no loader run.
  ASSERT_FALSE(loaders.empty());
  for (IImageLoader* loader : loaders) {
    CMemoryFile file(ReadFixture(name));
    file.Seek(5, 0);  // load must rewind: the content pass hands over files at any position
    CSurface surface;
    // load returns false on success.
    ASSERT_FALSE(loader->load(surface, file)) << name;
    ExpectSurfaceEquals(surface, ReadNetpbm(c.reference), name);
  }
}

// Every colour type and depth of the PNG table, Adam7, and ImageMagick's own RGB writer.
INSTANTIATE_TEST_SUITE_P(
    Png, CDecodeTest,
    testing::Values(CDecodeCase{"grey1.png", "grey1.png.ref.pam"}, CDecodeCase{"grey2.png", "grey2.png.ref.pam"},
                    CDecodeCase{"grey4.png", "grey4.png.ref.pam"}, CDecodeCase{"grey8.png", "grey8.png.ref.pam"},
                    CDecodeCase{"grey16.png", "grey16.png.ref.pam"},
                    CDecodeCase{"grey8_trns.png", "grey8_trns.png.ref.pam"},
                    CDecodeCase{"rgb8.png", "rgb8.png.ref.pam"}, CDecodeCase{"rgb16.png", "rgb16.png.ref.pam"},
                    CDecodeCase{"rgba8.png", "rgba8.png.ref.pam"}, CDecodeCase{"rgba16.png", "rgba16.png.ref.pam"},
                    CDecodeCase{"greyalpha8.png", "greyalpha8.png.ref.pam"},
                    CDecodeCase{"greyalpha16.png", "greyalpha16.png.ref.pam"},
                    CDecodeCase{"pal1.png", "pal1.png.ref.pam"}, CDecodeCase{"pal2.png", "pal2.png.ref.pam"},
                    CDecodeCase{"pal4.png", "pal4.png.ref.pam"}, CDecodeCase{"pal8.png", "pal8.png.ref.pam"},
                    CDecodeCase{"pal1_trns.png", "pal1_trns.png.ref.pam"},
                    CDecodeCase{"pal2_trns.png", "pal2_trns.png.ref.pam"},
                    CDecodeCase{"pal4_trns.png", "pal4_trns.png.ref.pam"},
                    CDecodeCase{"pal8_trns.png", "pal8_trns.png.ref.pam"},
                    CDecodeCase{"rgba8_adam7.png", "rgba8_adam7.png.ref.pam"},
                    CDecodeCase{"grey2_adam7.png", "grey2_adam7.png.ref.pam"},
                    CDecodeCase{"im_rgb.png", "im_rgb.png.ref.pam"}));

// Exact against djpeg -dct fast -nosmooth.
INSTANTIATE_TEST_SUITE_P(Jpeg, CDecodeTest,
                         testing::Values(CDecodeCase{"jpeg_baseline.jpg", "jpeg_baseline.jpg.ref.pnm"},
                                         CDecodeCase{"jpeg_progressive.jpg", "jpeg_progressive.jpg.ref.pnm"},
                                         CDecodeCase{"jpeg_grey.jpg", "jpeg_grey.jpg.ref.pnm"},
                                         CDecodeCase{"jpeg_420.jpg", "jpeg_420.jpg.ref.pnm"},
                                         CDecodeCase{"jpeg_444.jpg", "jpeg_444.jpg.ref.pnm"}));

// ImageMagick's writer, Pillow's reader; alpha only 0 or 255 so the matte fix-up does not apply.
INSTANTIATE_TEST_SUITE_P(Psd, CDecodeTest,
                         testing::Values(CDecodeCase{"psd_rgb_none.psd", "psd_rgb_none.psd.ref.pam"},
                                         CDecodeCase{"psd_rgb_rle.psd", "psd_rgb_rle.psd.ref.pam"},
                                         CDecodeCase{"psd_rgba_none.psd", "psd_rgba_none.psd.ref.pam"},
                                         CDecodeCase{"psd_rgba_rle.psd", "psd_rgba_rle.psd.ref.pam"}));

TEST(PsdLoader, UnmattesPartialAlphaAndMakesAllZeroAlphaOpaque) {
  struct {
    const char* file;
    bool unmatte;
    std::uint32_t pixel;
  } cases[] = {
      // R 255 stays, G 128 -> ((128 - 255) * 256) / 128 + 255 = 1, B 0 clamps to 0.
      {"psd_unmatte.psd", true, 0x80FF0100},
      {"psd_unmatte.psd", false, 0x80FF8000},
      {"psd_zero_alpha.psd", true, 0xFF0A141E},
  };
  for (const auto& c : cases) {
    // The constructor flag chooses whether partial alpha is unmatted. With the flag off, the
    // stored G value 0x80 is kept, as the second case expects.
    CPsdLoader loader(c.unmatte);
    CMemoryFile file(ReadFixture(c.file));
    CSurface surface;
    ASSERT_FALSE(loader.load(surface, file)) << c.file;
    // Pixels are packed as 0xAARRGGBB; the zero-alpha file's colour 0x0A141E is kept with alpha
    // forced to 0xFF even with unmatting on.
    EXPECT_EQ(surface.getFormat(), kSurfaceFormatAlpha);
    EXPECT_EQ(surface.getPixel(0, 0), c.pixel) << c.file << " unmatte " << c.unmatte;
  }
}

// Hand-made PackBits bodies of a 1x1 or 2x1, 3-channel file.
std::string PsdRle(int width, const std::string& rows, int version = 1) {
  // Builds a PSD header: "8BPS", the version, six reserved zero bytes, 3 channels, height 1, the
  // width, depth 8 and colour mode 3 (RGB). Then come three empty section lengths, compression 1
  // (PackBits), and a 2-byte count of 2 for each of the three rows. The rows' PackBits data
  // follows.
  std::string out = "8BPS";
  auto be = [&](std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  be(version, 2);
  out.append(6, '\0');
  be(3, 2);
  be(1, 4);
  be(width, 4);
  be(8, 2);
  be(3, 2);
  be(0, 4);
  be(0, 4);
  be(0, 4);
  be(1, 2);
  for (int i = 0; i < 3; ++i) be(2, 2);
  return out + rows;
}

TEST(PsdLoader, RefusesMalformedFiles) {
  // In PackBits, control 0xFF is -1, meaning repeat the next byte twice, and 0x01 means copy the
  // next two bytes literally. The planes therefore decode as 07 07, 08 08 and 09 0A.
  const std::string fine = PsdRle(2, std::string("\xFF\x07\xFF\x08\x01\x09\x0A", 7));
  struct {
    const char* what;
    std::string bytes;
    bool fails;
  } cases[] = {
      {"repeat and literal rows", fine, false},
      {"repeat past the row", PsdRle(2, std::string("\xFE\x07\xFF\x08\xFF\x09", 6)), true},
      {"literal past the row", PsdRle(2, std::string("\x02\x01\x02\x03\xFF\x08\xFF\x09", 8)), true},
      {"data ends inside a row", PsdRle(2, std::string("\xFF\x07\xFF\x08\x01\x09", 6)), true},
      {"version 2 layout", PsdRle(2, std::string("\xFF\x07\xFF\x08\x01\x09\x0A", 7), 2), true},
      {"hand-made version 2", ReadFixture("psd_version2.psd"), true},
      {"truncated header", fine.substr(0, 20), true},
      {"section longer than the file", fine.substr(0, 26) + std::string("\x7F\xFF\xFF\xFF", 4) + fine.substr(30), true},
  };
  // The "repeat past the row" case uses 0xFE, which gives three copies in a 2-wide row. The
  // "literal past the row" case uses 0x02, which copies three bytes. The "section longer than the
  // file" case puts 0x7FFFFFFF at offset 26, the first section length after the 26-byte header
  // fields.
  for (const auto& c : cases) {
    CPsdLoader loader;
    CMemoryFile file(c.bytes);
    CSurface surface;
    // load returns true on failure, so its result is compared directly with the expected outcome.
    EXPECT_EQ(loader.load(surface, file), c.fails) << c.what;
    if (!c.fails) {
      // Planes R, G, B: 7 7 / 8 8 / 9 10.
      EXPECT_EQ(surface.getPixel(0, 0), 0xFF070809u);
      EXPECT_EQ(surface.getPixel(1, 0), 0xFF07080Au);
    }
  }
}

TEST(JpegLoader, RefusesWhatItCannotShow) {
  const std::string cmyk = ReadFixture("jpeg_cmyk.jpg");
  const std::string baseline = ReadFixture("jpeg_baseline.jpg");
  struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"four components", cmyk},
      {"cut in the middle of the scan", baseline.substr(0, baseline.size() / 2)},
      {"cut in the header", baseline.substr(0, 100)},
      {"no start marker", baseline.substr(2)},
      {"one byte", baseline.substr(0, 1)},
  };
  for (const auto& c : cases) {
    CJpg jpeg;
    CMemoryFile file(c.bytes);
    CSurface surface;
    // CJpg::load returns true when it refuses, and every case here must be refused.
    EXPECT_TRUE(jpeg.load(surface, file)) << c.what;
  }
}

TEST(JpegLoader, MaskBecomesAlphaAndMustMatchTheImage) {
  const std::string colour = ReadFixture("jpeg_444.jpg");
  const std::string grey = ReadFixture("jpeg_grey.jpg");  // same 17 x 13 size
  const auto* c = reinterpret_cast<const std::uint8_t*>(colour.data());
  const auto* g = reinterpret_cast<const std::uint8_t*>(grey.data());
  CJpg jpeg;
  CSurface surface;
  // decodeMemory takes the colour JPEG and a second JPEG whose grey values become the alpha
  // channel. This colour image and this grey image are both 17 x 13.
  ASSERT_FALSE(jpeg.decodeMemory(surface, c, colour.size(), g, grey.size()));
  const auto colour_ref = ReadNetpbm("jpeg_444.jpg.ref.pnm");
  const auto grey_ref = ReadNetpbm("jpeg_grey.jpg.ref.pnm");
  // The grey reference is passed as the expected alpha plane.
  ExpectSurfaceEquals(surface, colour_ref, "colour with mask", &grey_ref);

  const std::string small_mask = ReadFixture("mja_plain.mja").substr(12);  // a 16 x 8 colour JPEG...
  const std::string other = ReadFixture("jpeg_grey.jpg");
  struct {
    const char* what;
    const std::string* data;
    const std::string* mask;
  } failures[] = {
      {"grey image with a mask", &other, &grey},
      {"mask of another size", &colour, &small_mask},
  };
  for (const auto& f : failures) {
    CSurface s;
    // Both calls must be refused: one because the data image is grey, the other because the mask's
    // size differs from the image's.
    EXPECT_TRUE(jpeg.decodeMemory(s, reinterpret_cast<const std::uint8_t*>(f.data->data()), f.data->size(),
                                  reinterpret_cast<const std::uint8_t*>(f.mask->data()), f.mask->size()))
        << f.what;
  }
}

TEST(PngLoader, RefusesDamagedFiles) {
  const std::string rgb = ReadFixture("rgb8.png");
  std::string bad_crc = rgb;
  bad_crc[bad_crc.find("IDAT") + 6] ^= 0x40;  // inside the compressed data: IDAT's CRC breaks
  std::string huge = ReadFixture("grey8.png");
  // Offsets 16 to 23 are IHDR's big-endian width and height (8-byte signature, 4-byte length,
  // 4-byte type). 0x00004000 is 16384 for each side.
  huge.replace(16, 8, std::string("\x00\x00\x40\x00\x00\x00\x40\x00", 8));  // 16384 x 16384 claimed
  struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"truncated before IEND", rgb.substr(0, rgb.size() - 12)},
      {"truncated in IDAT", rgb.substr(0, rgb.find("IDAT") + 10)},
      {"IDAT CRC mismatch", bad_crc},
      {"side beyond 16384 or a gigabyte from 70 bytes", huge},
      {"JPEG data", ReadFixture("jpeg_baseline.jpg")},
  };
  for (const auto& c : cases) {
    // Each damaged file must be refused by both the unbuffered and the buffered reader. Dropping
    // the last 12 bytes removes exactly IEND (length, type and CRC, with no data). Cutting at the
    // IDAT type + 10 stops six bytes into IDAT's data.
    for (bool buffered : {false, true}) {
      CPng png(buffered);
      CMemoryFile file(c.bytes);
      CSurface surface;
      EXPECT_TRUE(png.load(surface, file)) << c.what;
    }
  }
}

TEST(PngText, ReadsTextChunksAndRefusesBadLengths) {
  CPng png;
  std::map<std::string, std::string> text;
  CMemoryFile file(ReadFixture("text.png"));
  // readTextChunks returns false on success.
  ASSERT_FALSE(png.readTextChunks(file, text));
  // A later keyword overwrites; a chunk without a NUL has an empty value.
  EXPECT_EQ(text, (std::map<std::string, std::string>{{"Title", "second"}, {"Comment", "a, b"}, {"NoValue", ""}}));

  CMemoryFile plain(ReadFixture("rgb8.png"));
  // A stale entry is planted to show that the map is cleared, not merged into, when the file has
  // no text chunks.
  text["stale"] = "x";
  ASSERT_FALSE(png.readTextChunks(plain, text));
  EXPECT_TRUE(text.empty());

  const std::string whole = ReadFixture("text.png");
  std::string huge_length = whole;
  // The four bytes before a chunk's type are its big-endian length. 0xFFFFFFF0 is far beyond any
  // real chunk, and 0x1000 (4096) runs past the end of this file.
  huge_length.replace(whole.find("tEXt") - 4, 4, std::string("\xFF\xFF\xFF\xF0", 4));
  std::string past_end = whole;
  past_end.replace(whole.find("tEXt") - 4, 4, std::string("\x00\x00\x10\x00", 4));
  // The cases also include the file cut six bytes short and a bare, partial signature.
  for (const std::string& bad : {whole.substr(0, whole.size() - 6), huge_length, past_end, std::string("\x89PNG")}) {
    CMemoryFile f(bad);
    EXPECT_TRUE(png.readTextChunks(f, text));
  }
}

// Writes a surface of each format with text, reads it back with our decoder and text reader, and
// (when installed) with pngcheck and pypng.
TEST(PngEncode, RoundTripsEveryFormatWithText) {
  const std::map<std::string, std::string> text = {{"Title", "screen shot"}, {"Software", "kavelin"}};
  for (int format : {kSurfaceFormatGrey, kSurfaceFormatOpaque, kSurfaceFormatAlpha}) {
    CSurface surface;
    ASSERT_FALSE(surface.create(5, 3, format));
    for (int y = 0; y < 3; ++y) {
      std::uint8_t* row = surface.row(y);
      // Each byte gets y*50 + i*7, so values differ across rows and channels.
      for (int i = 0; i < 5 * surface.getBytesPerPixel(); ++i) row[i] = static_cast<std::uint8_t>(y * 50 + i * 7);
    }
    CPng png;
    std::vector<std::uint8_t> out;
    ASSERT_FALSE(png.encodeWithText(surface, out, text));
    const std::string bytes(out.begin(), out.end());
    CMemoryFile file(bytes);
    CSurface decoded;
    ASSERT_FALSE(png.load(decoded, file));
    ASSERT_EQ(decoded.getFormat(), format);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) {
        std::uint32_t expected = *surface.getPixel(x, y);
        if (format == kSurfaceFormatOpaque) expected |= 0xFF000000u;  // byte 3 is not stored
        EXPECT_EQ(decoded.getPixel(x, y), expected) << "format " << format << " at " << x << "," << y;
      }
    }
    std::map<std::string, std::string> read_back;
    // The memory file that load has already read is reused, so the text chunks must be found
    // wherever load left the position.
    ASSERT_FALSE(png.readTextChunks(file, read_back));
    EXPECT_EQ(read_back, text);

    // The outside tools run only for the alpha format, which is the last in the loop, so
    // GTEST_SKIP here leaves no other format unchecked.
    if (format != kSurfaceFormatAlpha) continue;
    if (std::system("command -v pngcheck >/dev/null && /usr/bin/python3 -c 'import png' 2>/dev/null") != 0) {
      GTEST_SKIP() << "pngcheck or python3-png not installed: outside check skipped";
    }
    const std::string path = std::string(KAVELIN_BINARY_DIR) + "/graphics_encoded.png";
    std::ofstream(path, std::ios::binary) << bytes;
    const std::string listing = path + ".txt";
    ASSERT_EQ(std::system(("pngcheck -t " + path + " > " + listing).c_str()), 0);
    std::ifstream in(listing);
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(report.find("Title:"), std::string::npos) << report;
    EXPECT_NE(report.find("screen shot"), std::string::npos) << report;
    // pypng's view of pixel (4, 2) as R, G, B, A.
    const std::uint32_t p = *surface.getPixel(4, 2);
    // asRGBA8 gives each row as R, G, B, A bytes per pixel, so pixel 4 of row 2 is bytes 16 to 19.
    // The expected tuple unpacks p as 0xAARRGGBB.
    const std::string script = "import png,sys; w,h,rows,i=png.Reader(filename=sys.argv[1]).asRGBA8(); r=list(rows)[2];"
                               " sys.exit(0 if tuple(r[16:20])==(" +
                               std::to_string((p >> 16) & 255) + "," + std::to_string((p >> 8) & 255) + "," +
                               std::to_string(p & 255) + "," + std::to_string(p >> 24) + ") else 1)";
    EXPECT_EQ(std::system(("/usr/bin/python3 -c \"" + script + "\" " + path).c_str()), 0);
  }
}

TEST(PngEncode, RefusesEmptySurfacesAndBadKeywords) {
  CPng png;
  std::vector<std::uint8_t> out;
  CSurface empty;
  // Creating a zero-width surface succeeds, but encoding it must be refused.
  ASSERT_FALSE(empty.create(0, 4, kSurfaceFormatAlpha));
  EXPECT_TRUE(png.encode(empty, out));
  CSurface surface;
  ASSERT_FALSE(surface.create(2, 2, kSurfaceFormatAlpha));
  surface.clear();
  // PNG keywords must be 1 to 79 bytes long, so both the empty keyword and the 80-byte keyword
  // must be refused.
  EXPECT_TRUE(png.encodeWithText(surface, out, {{"", "empty keyword"}}));
  EXPECT_TRUE(png.encodeWithText(surface, out, {{std::string(80, 'k'), "keyword over 79 bytes"}}));
}

// Runs in the fixture folder so names resolve as a game's files do.
class CRegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    // The folder name includes the process id, so separate test processes do not share one folder.
    folder_ = std::filesystem::temp_directory_path() / ("kavelin-graphics-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_ / "sub");
    for (const char* name : {"rgb8.png", "jpeg_grey.jpg", "psd_rgb_rle.psd", "pal4_trns.png"}) {
      std::filesystem::copy_file(test::FixturePath(name), folder_ / name);
    }
    // Files are copied under misleading names to drive each branch of the lookup. This one is JPEG
    // data under a .png name.
    std::filesystem::copy_file(test::FixturePath("jpeg_baseline.jpg"), folder_ / "photo.png");
    std::filesystem::copy_file(test::FixturePath("rgb8.png"), folder_ / "sub/Mixed.Png");
    // A PSD named sub.d, placed beside the sub folder.
    std::filesystem::copy_file(test::FixturePath("psd_rgb_rle.psd"), folder_ / "sub.d" );
    std::filesystem::current_path(folder_);
    loaders_ = CreateImageLoaders(std::make_shared<CKavelinPackFileFactory>());
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path previous_;
  std::filesystem::path folder_;
  std::shared_ptr<CImageLoaders> loaders_;
};

TEST_F(CRegistryTest, ChoosesLoaderByExtensionTrialAndContent) {
  struct {
    const char* name;
    const char* reference;
  } cases[] = {
      {"rgb8.png", "rgb8.png.ref.pam"},
      {"photo.png", "jpeg_baseline.jpg.ref.pnm"},    // PNG refuses, the content pass finds JPEG
      {"sub/Mixed.Png", "rgb8.png.ref.pam"},         // no exact extension match: by content
      {"sub\\Mixed.Png", "rgb8.png.ref.pam"},
      {"pal4_trns", "pal4_trns.png.ref.pam"},        // tried as pal4_trns.png
      {"jpeg_grey", "jpeg_grey.jpg.ref.pnm"},        // .png, .PNG, then .jpg
      {"psd_rgb_rle", "psd_rgb_rle.psd.ref.pam"},
      {"sub.d", "psd_rgb_rle.psd.ref.pam"},          // "d" is nobody's extension
  };
  for (const auto& c : cases) {
    CSurface surface;
    ASSERT_FALSE(loaders_->loadByName(surface, c.name)) << c.name;
    ExpectSurfaceEquals(surface, ReadNetpbm(c.reference), c.name);
  }
  CSurface surface;
  EXPECT_TRUE(loaders_->loadByName(surface, "missing"));
  EXPECT_TRUE(loaders_->loadByName(surface, "missing.png"));
  // The extension must follow the last separator. In a.b\c the only dot comes before the
  // backslash, so there is none, and dir.x/name.Png keeps its case.
  EXPECT_EQ(ImageNameExtension("a.b\\c"), "");
  EXPECT_EQ(ImageNameExtension("dir.x/name.Png"), "Png");
}

TEST_F(CRegistryTest, AddRefusesNullAndDuplicates) {
  auto png = std::make_shared<CPng>();
  CImageLoaders loaders(std::make_shared<CKavelinPackFileFactory>());
  // Adding null returns true. Adding the same loader a first and a second time returns false both
  // times.
  EXPECT_TRUE(loaders.add(nullptr));
  EXPECT_FALSE(loaders.add(png));
  EXPECT_FALSE(loaders.add(png));
  CSurface surface;
  // Only PNG is registered: rgb8 is found by trying the .png extension, while no loader accepts
  // jpeg_grey.
  EXPECT_FALSE(loaders.loadByName(surface, "rgb8"));
  EXPECT_TRUE(loaders.loadByName(surface, "jpeg_grey"));  // no JPEG loader here
}

}  // namespace
}  // namespace kavelin
