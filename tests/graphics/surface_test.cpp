// Memory surfaces: creation limits, pixel access without storage, fill, and edge padding.
#include <gtest/gtest.h>

#include <tuple>

#include "graphics/surface.h"

namespace kavelin {
namespace {

TEST(Surface, CreateAcceptsSidesUpTo16384AndKnownFormatsOnly) {
  struct {
    int width, height, format;
    bool fails;
  } cases[] = {
      {3, 2, 0, false},    {3, 2, 1, false},     {3, 2, 2, false}, {3, 2, 3, true},
      {3, 2, -1, true},    {-1, 2, 1, true},     {2, -1, 1, true}, {16385, 1, 0, true},
      {1, 16385, 0, true}, {16384, 1, 2, false}, {0, 5, 2, false},  // a zero side is a valid empty surface
  };
  for (const auto& c : cases) {
    CSurface surface;
    ASSERT_FALSE(surface.create(4, 4, kSurfaceFormatAlpha));
    EXPECT_EQ(surface.create(c.width, c.height, c.format), c.fails) << c.width << "x" << c.height << " f" << c.format;
    if (c.fails) {
      // A refused create leaves no storage behind.
      EXPECT_EQ(surface.row(0), nullptr);
      EXPECT_EQ(surface.getByteSize(), 0u);
      continue;
    }
    EXPECT_EQ(surface.getWidth(), c.width);
    EXPECT_EQ(surface.getPitch(), static_cast<std::size_t>(c.width) * (c.format == 0 ? 1 : 4));
    EXPECT_EQ(surface.getByteSize(), surface.getPitch() * c.height);
    EXPECT_EQ(surface.row(0) == nullptr, c.width == 0 || c.height == 0);
  }
}

TEST(Surface, PixelAccessDistinguishesNoStorageFromWhite) {
  CSurface surface;
  EXPECT_EQ(surface.getPixel(0, 0), std::nullopt);
  ASSERT_FALSE(surface.create(2, 2, kSurfaceFormatAlpha));
  surface.fill(0xFFFFFFFF);
  EXPECT_EQ(surface.getPixel(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(surface.getPixel(2, 0), std::nullopt);
  EXPECT_EQ(surface.getPixel(0, -1), std::nullopt);
  surface.fill(0x80402010);
  EXPECT_EQ(surface.row(1)[0], 0x10);  // B, G, R, A in memory
  EXPECT_EQ(surface.row(1)[3], 0x80);
  surface.clear();
  EXPECT_EQ(surface.getPixel(1, 0), 0u);

  CSurface grey;
  ASSERT_FALSE(grey.create(3, 1, kSurfaceFormatGrey));
  grey.fill(0x12345678);  // format 0 takes the low byte
  EXPECT_EQ(grey.getPixel(2, 0), 0x78u);
  EXPECT_EQ(grey.row(1), nullptr);
}

// Storage rounded up to a power of two, as a texture-backed surface does.
class CRoundedSurface : public CSurface {
 protected:
  void storageSize(int width, int height, int& storage_width, int& storage_height) const override {
    auto round = [](int v) {
      int p = 1;
      while (p < v) p *= 2;
      return v == 0 ? 0 : p;
    };
    storage_width = round(width);
    storage_height = round(height);
  }
};

TEST(Surface, PadEdgesCopiesLastColumnAndRowIntoSpareStorage) {
  for (int format : {kSurfaceFormatGrey, kSurfaceFormatAlpha}) {
    CRoundedSurface surface;
    ASSERT_FALSE(surface.create(3, 3, format));
    ASSERT_EQ(surface.getStorageWidth(), 4);
    ASSERT_EQ(surface.getStorageHeight(), 4);
    surface.fill(0xEEEEEEEE);  // garbage in the spare column and row
    const int bpp = surface.getBytesPerPixel();
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 3 * bpp; ++x) surface.row(y)[x] = static_cast<std::uint8_t>(y * 16 + x);
    }
    surface.padEdges();
    for (int y = 0; y < 4; ++y) {
      EXPECT_EQ(surface.getPixel(3, y), surface.getPixel(2, y)) << "format " << format << " row " << y;
    }
    for (int x = 0; x < 4; ++x) EXPECT_EQ(surface.getPixel(x, 3), surface.getPixel(x, 2)) << "column " << x;
    EXPECT_NE(surface.getPixel(2, 1), surface.getPixel(2, 2));  // the image itself is untouched
  }
}

TEST(Surface, ChangeMarkIsTheClippedUnionOfEditsSinceTheLastTake) {
  CSurface surface;
  int l = -1, t = -1, w = -1, h = -1;
  EXPECT_FALSE(surface.takeChanged(l, t, w, h));
  ASSERT_FALSE(surface.create(10, 8, kSurfaceFormatAlpha));
  ASSERT_TRUE(surface.takeChanged(l, t, w, h));  // a new image is all new
  EXPECT_EQ(std::make_tuple(l, t, w, h), std::make_tuple(0, 0, 10, 8));
  EXPECT_FALSE(surface.takeChanged(l, t, w, h));

  surface.markChanged(2, 3, 2, 2);
  surface.markChanged(6, 1, 10, 1);                   // clipped at the right edge
  surface.markChanged(-5, 0, 0, 100);                 // empty: ignored
  surface.markChanged(0x7FFFFFF0, 0, 0x7FFFFFF0, 1);  // outside, no overflow
  ASSERT_TRUE(surface.takeChanged(l, t, w, h));
  EXPECT_EQ(std::make_tuple(l, t, w, h), std::make_tuple(2, 1, 8, 4));
  EXPECT_FALSE(surface.takeChanged(l, t, w, h));

  for (auto edit : {+[](CSurface& s) { s.lock(); }, +[](CSurface& s) { s.fill(1); }, +[](CSurface& s) { s.clear(); }}) {
    edit(surface);
    ASSERT_TRUE(surface.takeChanged(l, t, w, h));
    EXPECT_EQ(std::make_tuple(l, t, w, h), std::make_tuple(0, 0, 10, 8));
  }
  // A refused re-create leaves no stale mark behind.
  surface.markChanged(1, 1, 1, 1);
  ASSERT_TRUE(surface.create(-1, 1, kSurfaceFormatAlpha));
  EXPECT_FALSE(surface.takeChanged(l, t, w, h));
}

}  // namespace
}  // namespace kavelin
