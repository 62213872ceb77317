// The modal dialog: a message or a one-line text field with OK (and Cancel) buttons, drawn by the
// engine over the game screen in window pixels, driven by the window's key, text and pointer
// events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/ui_kit.h"
#include "platform/window_system.h"

namespace kavelin {

// The clipboard the edit boxes paste from.
class IClipboard {
 public:
  virtual ~IClipboard() = default;
  // UTF-8; true = failure.
  virtual bool getClipboardText(std::string& utf8) = 0;
};

class CDialog final : public CUiWindow {
 public:
  // text (UTF-8) and whether OK was chosen.
  using Completion = std::function<void(const std::string& text, bool ok)>;

  static constexpr int kLineHeight = 20;
  static constexpr int kMinimumWidth = 240;
  static constexpr int kButtonWidth = 100;
  static constexpr int kButtonHeight = 30;
  // Keys and buttons do nothing this long after opening, so a key meant for the game does not
  // answer the dialog.
  static constexpr std::uint32_t kQuietMs = 500;
  // The frame around the client area: a border and the caption with the title.
  static constexpr int kBorder = 1;
  static constexpr int kCaption = 24;

  // The parts that focus and clicks reach.
  enum EPart { kNone = -1, kEdit = 0, kOk = 1, kCancel = 2 };

  // raster: the font of the dialog ("Tahoma" at 20 pixels); clipboard may be null.
  CDialog(GraphicsRendererPtr renderer, std::unique_ptr<ITextRaster> raster, IClipboard* clipboard);
  ~CDialog() override;

  // Opens over a parent client area of parentWidth x parentHeight pixels, with title and message
  // in UTF-8. textField: the message is the field's first text. true = failure: already open, or
  // an empty parent area.
  bool Open(int parentWidth, int parentHeight, const std::string& title, const std::string& message, bool withCancel,
            bool textField, Completion completion, std::uint32_t now);
  bool IsOpen() const { return open_; }
  // Hides the dialog without calling the completion.
  void Close();
  // Ends the dialog with the completion called as for a button: ok, the text given.
  void Finish(bool ok, const std::string& text);

  // A window event at time now. True when the dialog took it (everything but releases and
  // moves while open).
  bool HandleEvent(const SWindowEvent& event, std::uint32_t now);
  // Whether typed text goes to the dialog now (its field has the focus), and where.
  bool WantsTextInput() const { return open_ && textField_ && focus_ == kEdit; }
  TRectI TextInputRect() const;

  // Geometry in window pixels, for tests and the text input rectangle.
  int ClientWidth() const { return width_; }
  int ClientHeight() const { return height_; }
  TRectI ClientRect() const;
  // A part's rectangle in client pixels; empty when absent.
  TRectI PartRect(EPart part) const;
  EPart Focus() const { return focus_; }
  const std::vector<std::u32string>& Lines() const { return lines_; }
  std::string Text() const { return EncodeUtf8(edit_.text()); }
  int ScrollLine() const { return scrollLine_; }
  int ScrollX() const { return scrollX_; }

 protected:
  void paint(ISurface& picture) override;

 private:
  void Activate(EPart part);
  bool Quiet(std::uint32_t now) const { return now - openedAt_ < kQuietMs; }
  EPart PartAt(int x, int y) const;
  void MoveFocus();
  void Scroll(int lines, int pixels);
  void KeepCaretVisible();
  int VisibleLines() const;
  int WidestLine() const;

  std::unique_ptr<ITextRaster> raster_;
  IClipboard* clipboard_;
  bool open_ = false;
  bool textField_ = false;
  bool withCancel_ = false;
  Completion completion_;
  std::uint32_t openedAt_ = 0;
  std::u32string title_;
  std::vector<std::u32string> lines_;
  CEditLine edit_;
  int width_ = 0, height_ = 0;  // the client area
  EPart focus_ = kNone;
  EPart pressed_ = kNone;  // the button the primary button went down on
  bool pointerOverPressed_ = false;
  bool control_ = false;  // Ctrl is held
  int scrollLine_ = 0;    // the first message line shown
  int scrollX_ = 0;       // pixels of text scrolled out on the left
};

}  // namespace kavelin
