// The one-line text field the ime tag places over the game screen: drawn by the engine in window
// pixels, fed by the window's key and text events while it has the focus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "display/dialog.h"
#include "display/ui_kit.h"
#include "platform/window_system.h"

namespace kavelin {

class CTextField final : public CUiWindow {
 public:
  // The whole text after each change, in the game's encoding.
  using ChangeHandler = std::function<void(const std::string& text)>;
  using SubmitHandler = std::function<void()>;
  // UTF-8 -> the game's encoding.
  using Encoder = std::function<std::string(const std::string& utf8)>;

  static constexpr const char* kFace = "ＭＳ ゴシック";
  // Enter submits only this long after the placement, so the key that led here does not.
  static constexpr std::uint32_t kQuietMs = 1000;

  // fonts makes the fixed-pitch face at the field's height (a fixed-width stand-in when it fails);
  // encoder null: the text stays UTF-8.
  CTextField(GraphicsRendererPtr renderer, TextRasterFactory fonts, IClipboard* clipboard, Encoder encoder = nullptr);
  ~CTextField() override;

  // Window pixels. The first call shows the field with text (UTF-8) and gives it the focus; later
  // calls move and resize it. true = failure: a side outside 1..16384 (nothing changes).
  bool Place(int x, int y, int width, int height, const std::string& text, std::uint32_t now);
  bool IsPlaced() const { return placed_; }
  int GetX() const { return bounds().left; }
  int GetY() const { return bounds().top; }
  int GetWidth() const { return bounds().width; }
  int GetHeight() const { return bounds().height; }
  // In the game's encoding; empty before the first placement.
  std::string GetText() const;
  void SetChangeHandler(ChangeHandler handler) { onChange_ = std::move(handler); }
  void SetSubmitHandler(SubmitHandler handler) { onSubmit_ = std::move(handler); }
  // A disabled field ignores keys and text.
  void SetDisabled(bool disabled);
  bool IsDisabled() const { return disabled_; }
  void SetFocus(bool focus);
  bool HasFocus() const { return focus_; }

  // A window event at time now. Keys still reach the game's input afterwards: the field never
  // takes an event away. True when the field used it.
  bool HandleEvent(const SWindowEvent& event, std::uint32_t now);
  bool WantsTextInput() const { return placed_ && focus_ && !disabled_; }
  TRectI TextInputRect() const { return bounds(); }
  std::size_t Caret() const { return edit_.caret(); }
  int ScrollX() const { return scrollX_; }

 protected:
  void paint(ISurface& picture) override;

 private:
  void Changed();
  void KeepCaretVisible();

  TextRasterFactory fonts_;
  std::unique_ptr<ITextRaster> raster_;
  IClipboard* clipboard_;
  Encoder encoder_;
  ChangeHandler onChange_;
  SubmitHandler onSubmit_;
  CEditLine edit_;
  std::uint32_t placedAt_ = 0;
  bool placed_ = false;
  bool disabled_ = false;
  bool focus_ = false;
  bool control_ = false;
  int scrollX_ = 0;
};

}  // namespace kavelin
