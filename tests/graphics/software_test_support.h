// Helpers for the software renderer tests: solid surfaces, layer draws, PNG read-back.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "graphics/graphics_renderer.h"
#include "graphics/png_image.h"
#include "graphics/surface.h"
#include "memory_file.h"

namespace kavelin::test {

using Bgra = std::array<std::uint8_t, 4>;

// Packs value little-endian before the fill, so value[0] is the low byte: {0x10, 0x20, 0x30, 0x40}
// becomes 0x40302010, which lands in memory as B, G, R, A.
inline std::shared_ptr<CSurface> Solid(int w, int h, int format, Bgra value) {
  auto s = std::make_shared<CSurface>();
  s->create(w, h, format);
  s->fill(static_cast<std::uint32_t>(value[0]) | static_cast<std::uint32_t>(value[1]) << 8 |
          static_cast<std::uint32_t>(value[2]) << 16 | static_cast<std::uint32_t>(value[3]) << 24);
  return s;
}

// Steps four bytes per pixel whatever the surface format, and returns the bytes at that spot in
// memory order.
inline Bgra PixelAt(ISurface& s, int x, int y) {
  const std::uint8_t* p = s.row(y) + static_cast<std::size_t>(x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Writes only getBytesPerPixel bytes from v, so a one-byte surface takes v[0] and ignores the
// other three.
inline void SetPixel(ISurface& s, int x, int y, Bgra v) {
  std::uint8_t* p = s.row(y) + static_cast<std::size_t>(x) * s.getBytesPerPixel();
  for (int i = 0; i < s.getBytesPerPixel(); ++i) p[i] = v[static_cast<std::size_t>(i)];
}

// Draws the surface as both object and image, with world {1, 0, x, 0, 1, y}, so only x and y
// change from call to call.
inline SLayerDraw LayerAt(ISurface& image, float x, float y, int mode = 0, float opacity = 1.0f) {
  SLayerDraw d;
  d.object = &image;
  d.image = &image;
  d.world = {1, 0, x, 0, 1, y};
  d.mode = mode;
  d.opacity = opacity;
  d.dirty = 4;
  d.worldRebuilt = true;
  return d;
}

// Decodes a PNG file into surface; true = failure.
inline bool LoadPng(const std::string& path, ISurface& surface) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reports failure without touching surface.
  if (!in) return true;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CMemoryFile file(std::move(bytes), path);
  CPng png;
  return png.load(surface, file);
}

}  // namespace kavelin::test
