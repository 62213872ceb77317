// Surfaces: rectangular images in one of three pixel formats, and the memory surface that
// decoders fill and the renderers upload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace kavelin {

enum : int {
  kSurfaceFormatGrey = 0,    // one 8-bit channel: grey level, mask, rule or alpha source
  kSurfaceFormatOpaque = 1,  // B, G, R and a byte that readers treat as 255
  kSurfaceFormatAlpha = 2,   // B, G, R, A with straight alpha
};

enum : unsigned {
  kSurfaceRenderTarget = 1u << 0,
};

// No side may exceed this: file headers are untrusted, and larger images serve no game.
inline constexpr int kMaxSurfaceSide = 16384;

class ISurface {
 public:
  virtual ~ISurface() = default;
  // (Re)allocates. true = failure: an unknown format or a side outside 0..16384. A 0 side
  // gives a valid surface without storage.
  virtual bool create(int width, int height, int format, unsigned flags = 0) = 0;
  virtual int getWidth() const = 0;
  virtual int getHeight() const = 0;
  virtual int getFormat() const = 0;
  virtual unsigned getFlags() const = 0;
  // The allocated size; a texture may round it up.
  virtual int getStorageWidth() const = 0;
  virtual int getStorageHeight() const = 0;
  virtual int getBytesPerPixel() const = 0;
  virtual std::size_t getPitch() const = 0;
  // Bytes per pixel x width x height: what the surface manager counts against its cache limit.
  virtual std::size_t getByteSize() const = 0;
  virtual void lock() = 0;
  // First byte of row y; null without storage or outside the storage.
  virtual std::uint8_t* row(int y) = 0;
  // The byte (format 0) or the 0xAARRGGBB word (formats 1, 2); empty without storage or outside.
  virtual std::optional<std::uint32_t> getPixel(int x, int y) const = 0;
  // Every pixel = value (format 0 uses the low byte).
  virtual void fill(std::uint32_t value) = 0;
  virtual void clear() = 0;
  // Copies the last column/row into the spare storage column/row so filtered sampling at the
  // image edge reads image pixels.
  virtual void padEdges() = 0;

  // The change mark. A renderer that keeps its own copy of the pixels (a GPU texture) takes the
  // mark before drawing and refreshes only that rectangle. create, lock, fill and clear mark the
  // whole image; code that edits pixels in place through row() without lock() (glyph atlas pages,
  // pixel edits) marks what it wrote.
  virtual void markChanged(int left, int top, int width, int height) = 0;
  // The union of the marks since the last take, clipped to the image; false when nothing changed.
  virtual bool takeChanged(int& left, int& top, int& width, int& height) = 0;
};

using SurfacePtr = std::shared_ptr<ISurface>;

inline int BytesPerPixel(int format) { return format == kSurfaceFormatGrey ? 1 : 4; }

// A surface in process memory. Storage equals the image size unless a subclass rounds it up.
class CSurface : public ISurface {
 public:
  CSurface() = default;
  CSurface(const CSurface&) = delete;
  CSurface& operator=(const CSurface&) = delete;

  bool create(int width, int height, int format, unsigned flags = 0) override;
  int getWidth() const override { return width_; }
  int getHeight() const override { return height_; }
  int getFormat() const override { return format_; }
  unsigned getFlags() const override { return flags_; }
  int getStorageWidth() const override { return storage_width_; }
  int getStorageHeight() const override { return storage_height_; }
  int getBytesPerPixel() const override { return BytesPerPixel(format_); }
  std::size_t getPitch() const override {
    return static_cast<std::size_t>(getBytesPerPixel()) * static_cast<std::size_t>(storage_width_);
  }
  std::size_t getByteSize() const override {
    return static_cast<std::size_t>(getBytesPerPixel()) * static_cast<std::size_t>(width_) *
           static_cast<std::size_t>(height_);
  }
  void lock() override { markAll(); }
  std::uint8_t* row(int y) override;
  std::optional<std::uint32_t> getPixel(int x, int y) const override;
  void fill(std::uint32_t value) override;
  void clear() override;
  void padEdges() override;
  void markChanged(int left, int top, int width, int height) override;
  bool takeChanged(int& left, int& top, int& width, int& height) override;

 protected:
  // Storage size for an image size; the identity here, rounded up by texture-backed surfaces.
  virtual void storageSize(int width, int height, int& storage_width, int& storage_height) const {
    storage_width = width;
    storage_height = height;
  }

 private:
  void reset();
  void markAll() { markChanged(0, 0, width_, height_); }

  std::unique_ptr<std::uint8_t[]> pixels_;  // storage_height rows of getPitch() bytes
  int width_ = 0;
  int height_ = 0;
  int storage_width_ = 0;
  int storage_height_ = 0;
  int format_ = kSurfaceFormatOpaque;
  unsigned flags_ = 0;
  // The change mark as a half-open box; empty when changed_right_ <= changed_left_.
  int changed_left_ = 0, changed_top_ = 0, changed_right_ = 0, changed_bottom_ = 0;
};

// Makes new empty surfaces: the renderer's role. Until a renderer exists, memory surfaces.
class ISurfaceFactory {
 public:
  virtual ~ISurfaceFactory() = default;
  virtual SurfacePtr createSurface() = 0;
};

class CMemorySurfaceFactory final : public ISurfaceFactory {
 public:
  SurfacePtr createSurface() override { return std::make_shared<CSurface>(); }
};

}  // namespace kavelin
