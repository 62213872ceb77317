// The small kit the engine-drawn dialog and text field share: the text raster they measure and
// draw with, a fixed-width stand-in for it, the one-line edit model, drawing into a BGRA surface,
// and the picture-backed window both are.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "display/display_object.h"
#include "display/layer.h"
#include "display/rect.h"
#include "graphics/graphics_renderer.h"

namespace kavelin {

// One line of text at one size: advances and glyphs by Unicode code point.
class ITextRaster {
 public:
  virtual ~ITextRaster() = default;
  // The height of a line's cell.
  virtual int lineHeight() const = 0;
  virtual int advance(char32_t code) = 0;
  // Blends the glyph in rgb (0xRRGGBB) into target (format 1 or 2, opaque pixels) with its cell's
  // top-left at (x, y),
  // touching only pixels inside clip.
  virtual void drawChar(ISurface& target, int x, int y, char32_t code, std::uint32_t rgb, const TRectI& clip) = 0;
};

// Makes the raster of a face at a cell height; null when the face cannot be used.
using TextRasterFactory = std::function<std::unique_ptr<ITextRaster>(const std::string& face, int size)>;

// Every character a box: half the size wide below U+1100, the size wide above (the full-width
// ranges). The raster of headless tests and the fallback when no font can be opened.
class CFixedTextRaster final : public ITextRaster {
 public:
  explicit CFixedTextRaster(int size) : size_(size < 2 ? 2 : size) {}
  int lineHeight() const override { return size_; }
  int advance(char32_t code) override { return code < 0x1100 ? size_ / 2 : size_; }
  void drawChar(ISurface& target, int x, int y, char32_t code, std::uint32_t rgb, const TRectI& clip) override;

 private:
  int size_;
};

// UTF-8 <-> code points; an invalid byte decodes as U+FFFD.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);

int TextWidth(ITextRaster& raster, std::u32string_view text);
// Draws text left to right from (x, y); returns the x after the last character.
int DrawText(ITextRaster& raster, ISurface& target, int x, int y, std::u32string_view text, std::uint32_t rgb,
             const TRectI& clip);
// Opaque fills of a 32-bit surface, clipped to it.
void FillRect(ISurface& target, const TRectI& rect, std::uint32_t rgb);
void FrameRect(ISurface& target, const TRectI& rect, std::uint32_t rgb, int thickness = 1);

// The text of a one-line edit box: the characters, the caret, and the input method's composition
// shown at the caret until it is committed.
class CEditLine {
 public:
  const std::u32string& text() const { return text_; }
  std::size_t caret() const { return caret_; }
  const std::u32string& composition() const { return composition_; }
  // The text with the caret at its end.
  void setText(std::u32string text);
  // Typed or pasted text at the caret; line breaks and other control characters are dropped.
  // False when nothing was inserted.
  bool insert(std::u32string_view text);
  void setComposition(std::u32string text) { composition_ = std::move(text); }
  // Editing and caret keys by virtual-key code (Backspace, Delete, Left, Right, Home, End).
  enum class EResult { kIgnored, kMoved, kChanged };
  EResult key(int virtualKey);
  // The caret index nearest to x pixels from the text's start.
  std::size_t hit(ITextRaster& raster, int x) const;

 private:
  std::u32string text_;
  std::size_t caret_ = 0;
  std::u32string composition_;
};

// A control drawn as one picture in window pixels: it paints the picture again when it changed
// and draws it through a render layer.
class CUiWindow : public CDisplayObject {
 public:
  explicit CUiWindow(GraphicsRendererPtr renderer);

  const TRectI& bounds() const { return bounds_; }
  unsigned getDirty() const override;
  void endFrame() override;
  // The picture as last painted (for tests); null before the first draw.
  const SurfacePtr& picture() const { return surface_; }
  // Paints now if the picture is stale (the draw does this too).
  void paintNow();

 protected:
  // A new place and size; a new size makes a new picture.
  void setBounds(const TRectI& bounds);
  void invalidatePicture() { stale_ = true; }
  // Paints the whole picture (bounds' size, format 1, pixels from (0, 0)).
  virtual void paint(ISurface& picture) = 0;
  void onDraw(const CMatrix2D& world, float opacity, unsigned dirty) override;

 private:
  GraphicsRendererPtr renderer_;
  SurfacePtr surface_;
  CLayerPtr layer_;
  TRectI bounds_;
  bool stale_ = true;
};

// System colours of the controls.
inline constexpr std::uint32_t kUiButtonFace = 0xF0F0F0;
inline constexpr std::uint32_t kUiWindowText = 0x000000;
inline constexpr std::uint32_t kUiWindow = 0xFFFFFF;
inline constexpr std::uint32_t kUiBorder = 0x7A7A7A;
inline constexpr std::uint32_t kUiFocus = 0x0078D7;
inline constexpr std::uint32_t kUiButton = 0xE1E1E1;
inline constexpr std::uint32_t kUiButtonBorder = 0xADADAD;
inline constexpr std::uint32_t kUiPressed = 0xCCE4F7;

// Virtual-key codes the controls read.
enum : int {
  kVkBack = 8,
  kVkTab = 9,
  kVkReturn = 13,
  kVkShift = 16,
  kVkControl = 17,
  kVkEscape = 27,
  kVkSpace = 32,
  kVkPageUp = 33,
  kVkPageDown = 34,
  kVkEnd = 35,
  kVkHome = 36,
  kVkLeft = 37,
  kVkUp = 38,
  kVkRight = 39,
  kVkDown = 40,
  kVkDelete = 46,
  kVkV = 86,
};

}  // namespace kavelin
