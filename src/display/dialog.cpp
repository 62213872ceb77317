// The dialog: layout from the message, focus and keys, buttons under the pointer, and its picture.
#include "display/dialog.h"

#include <algorithm>

namespace kavelin {

namespace {

constexpr int kPadding = 2;  // between an edit box's border and its text

// The rect is half-open: one at left 10 with width 5 covers x 10 to 14 but not 15.
bool Inside(const TRectI& rect, int x, int y) {
  return x >= rect.left && y >= rect.top && x < rect.left + rect.width && y < rect.top + rect.height;
}

TRectI Offset(TRectI rect, int dx, int dy) {
  rect.left += dx;
  rect.top += dy;
  return rect;
}

}  // namespace

// When no raster is given, a fixed one of kLineHeight is used; the dialog stays hidden until Open.
CDialog::CDialog(GraphicsRendererPtr renderer, std::unique_ptr<ITextRaster> raster, IClipboard* clipboard)
    : CUiWindow(std::move(renderer)), raster_(std::move(raster)), clipboard_(clipboard) {
  if (!raster_) raster_ = std::make_unique<CFixedTextRaster>(kLineHeight);
  setVisible(false);
}

CDialog::~CDialog() = default;

// Returns true when nothing was opened (already open, a parent size that is not positive, or no
// room left after cutting to the parent) and false once the dialog is shown.
bool CDialog::Open(int parentWidth, int parentHeight, const std::string& title, const std::string& message,
                   bool withCancel, bool textField, Completion completion, std::uint32_t now) {
  if (open_ || parentWidth <= 0 || parentHeight <= 0) return true;
  textField_ = textField;
  withCancel_ = withCancel;
  completion_ = std::move(completion);
  openedAt_ = now;
  title_ = DecodeUtf8(title);

  // Lines end at LF; a CR before it belongs to the break.
  lines_.clear();
  // Splits at LF: "a\r\nb" gives "a" and "b", a trailing LF adds an empty last line, and an empty
  // message gives one empty line.
  std::string_view rest = message;
  for (;;) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.push_back(DecodeUtf8(line));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  edit_ = CEditLine();
  if (textField_) {
    // One line: the field's first text is the message as one line.
    edit_.setText(DecodeUtf8(message));
    lines_.assign(1, std::u32string());
  }

  // The widest line must fit the message box, which is 20 pixels narrower than the client area.
  width_ = textField_ ? kMinimumWidth : std::max(kMinimumWidth, WidestLine() + 20 + 2 * kPadding);
  // The 60 pixels are 10 above the message box and 50 below it, and the buttons sit 40 from the
  // bottom.
  height_ = static_cast<int>(lines_.size()) * kLineHeight + 60;
  // Cut to the parent (the message then scrolls).
  width_ = std::min(width_, parentWidth - 2 * kBorder);
  height_ = std::min(height_, parentHeight - kCaption - kBorder);
  if (width_ <= 0 || height_ <= 0) return true;
  const int outerWidth = width_ + 2 * kBorder, outerHeight = height_ + kCaption + kBorder;
  // The dialog is centred in the parent: an outer width of 300 in a parent 640 wide puts left at
  // 170.
  setBounds({(parentWidth - outerWidth) / 2, (parentHeight - outerHeight) / 2, outerWidth, outerHeight});

  focus_ = textField_ ? kEdit : kOk;
  pressed_ = kNone;
  control_ = false;
  scrollLine_ = 0;
  scrollX_ = 0;
  // Pre-filled text may already be wider than the field, so scrollX_ is set before the first
  // paint.
  KeepCaretVisible();
  open_ = true;
  setVisible(true);
  invalidatePicture();
  return false;
}

// Hides the dialog without calling the completion, which is dropped.
void CDialog::Close() {
  if (!open_) return;
  open_ = false;
  completion_ = nullptr;
  pressed_ = kNone;
  setVisible(false);
}

void CDialog::Finish(bool ok, const std::string& text) {
  if (!open_) return;
  // Closed before the completion runs: it may open the next dialog.
  Completion completion = std::move(completion_);
  Close();
  if (completion) completion(text, ok);
}

void CDialog::Activate(EPart part) {
  if (part == kOk)
    Finish(true, Text());
  else if (part == kCancel)
    Finish(false, Text());
}

// Gives the client area in the coordinates of bounds(), inside the left border and below the
// caption, sized width_ by height_.
TRectI CDialog::ClientRect() const { return {bounds().left + kBorder, bounds().top + kCaption, width_, height_}; }

// Rects are relative to the client area. With Cancel, each button is centred in its half: a width
// of 300 and buttons 80 wide put OK at 35 and Cancel at 185. Without Cancel, OK is centred in the
// whole width.
TRectI CDialog::PartRect(EPart part) const {
  const int y = height_ - 40;
  switch (part) {
    case kEdit:
      return {10, 10, width_ - 20, height_ - 60};
    case kOk:
      return {withCancel_ ? (width_ / 2 - kButtonWidth) / 2 : (width_ - kButtonWidth) / 2, y, kButtonWidth,
              kButtonHeight};
    case kCancel:
      // An empty rect stands for no Cancel button; PartAt and paint skip empty rects.
      if (!withCancel_) return {};
      return {width_ / 2 + (width_ / 2 - kButtonWidth) / 2, y, kButtonWidth, kButtonHeight};
    default:
      return {};
  }
}

TRectI CDialog::TextInputRect() const {
  const TRectI client = ClientRect();
  return Offset(PartRect(kEdit), client.left, client.top);
}

// x and y are in the coordinates of bounds(), as HandleEvent passes them; the result is kNone when
// no part is hit.
CDialog::EPart CDialog::PartAt(int x, int y) const {
  const TRectI client = ClientRect();
  for (EPart part : {kEdit, kOk, kCancel}) {
    const TRectI rect = PartRect(part);
    if (!rect.empty() && Inside(Offset(rect, client.left, client.top), x, y)) return part;
  }
  return kNone;
}

// Tab goes from the field to OK to Cancel and round again; without Cancel, OK goes back to the
// field. The message box takes focus too when there is no field.
void CDialog::MoveFocus() { focus_ = focus_ == kEdit ? kOk : focus_ == kOk && withCancel_ ? kCancel : kEdit; }

// Never less than 1, so a dialog cut very short still pages by one line.
int CDialog::VisibleLines() const { return std::max(1, (height_ - 60) / kLineHeight); }

int CDialog::WidestLine() const {
  int widest = 0;
  for (const std::u32string& line : lines_) widest = std::max(widest, TextWidth(*raster_, line));
  return widest;
}

// Both axes are clamped: 10 lines with 4 visible allow scrollLine_ from 0 to 6, and the horizontal
// limit subtracts the box's inner width.
void CDialog::Scroll(int lines, int pixels) {
  const int maxLine = std::max(0, static_cast<int>(lines_.size()) - VisibleLines());
  const int maxX = std::max(0, WidestLine() - (width_ - 20 - 2 * kPadding));
  scrollLine_ = std::clamp(scrollLine_ + lines, 0, maxLine);
  scrollX_ = std::clamp(scrollX_ + pixels, 0, maxX);
}

// The caret sits after the text before it plus any composition, and one pixel is kept for the
// caret itself. With 200 visible, a caret at 250 and scrollX_ at 0, scrollX_ becomes 50.
void CDialog::KeepCaretVisible() {
  if (!textField_) return;
  const std::u32string& text = edit_.text();
  const int caretX = TextWidth(*raster_, std::u32string_view(text).substr(0, edit_.caret())) +
                     TextWidth(*raster_, edit_.composition());
  const int visible = std::max(1, width_ - 20 - 2 * kPadding - 1);
  if (caretX - scrollX_ > visible) scrollX_ = caretX - visible;
  if (caretX < scrollX_) scrollX_ = caretX;
}

// Returns whether the event was consumed: every key down, text, wheel and press event is, while
// key up, pointer move and release never are.
bool CDialog::HandleEvent(const SWindowEvent& event, std::uint32_t now) {
  if (!open_) return false;
  switch (event.type) {
    case EWindowEvent::kKeyDown: {
      // Control is tracked across key down and key up so that Ctrl+V can be recognised.
      if (event.key == kVkControl) control_ = true;
      const bool editing = textField_ && focus_ == kEdit;
      if (event.key == kVkTab) {
        MoveFocus();
      } else if (event.key == kVkReturn) {
        // Return activates OK whichever part has focus, Cancel included.
        if (!Quiet(now)) Activate(kOk);
        return true;
      } else if (event.key == kVkEscape) {
        if (!Quiet(now)) Finish(false, Text());
        return true;
      } else if (event.key == kVkSpace && (focus_ == kOk || focus_ == kCancel)) {
        if (!Quiet(now)) Activate(focus_);
        return true;
      } else if (editing && control_ && event.key == kVkV) {
        std::string pasted;
        // The clipboard text is inserted when getClipboardText returns false.
        if (clipboard_ && !clipboard_->getClipboardText(pasted)) edit_.insert(DecodeUtf8(pasted));
      } else if (editing) {
        edit_.key(event.key);
      } else if (!textField_) {
        // A message cut to the parent scrolls with the arrow keys.
        const int page = VisibleLines();
        switch (event.key) {
          case kVkUp:
            Scroll(-1, 0);
            break;
          case kVkDown:
            Scroll(1, 0);
            break;
          case kVkPageUp:
            Scroll(-page, 0);
            break;
          case kVkPageDown:
            Scroll(page, 0);
            break;
          case kVkLeft:
            Scroll(0, -kLineHeight);
            break;
          case kVkRight:
            Scroll(0, kLineHeight);
            break;
          default:
            break;
        }
      }
      // This runs after every key, since a key may move the caret; in a message dialog it does
      // nothing.
      KeepCaretVisible();
      invalidatePicture();
      return true;
    }
    case EWindowEvent::kKeyUp:
      if (event.key == kVkControl) control_ = false;
      return false;
    case EWindowEvent::kTextInput:
      // The composition is cleared only when the committed text was inserted.
      if (textField_ && focus_ == kEdit && edit_.insert(DecodeUtf8(event.text))) {
        edit_.setComposition({});
        KeepCaretVisible();
        invalidatePicture();
      }
      return true;
    case EWindowEvent::kTextEditing:
      // Only the composition is replaced here; the field text itself is unchanged.
      if (textField_ && focus_ == kEdit) {
        edit_.setComposition(DecodeUtf8(event.text));
        KeepCaretVisible();
        invalidatePicture();
      }
      return true;
    case EWindowEvent::kWheel:
      // A positive delta scrolls back one line, and any other delta scrolls forward one.
      if (!textField_) Scroll(event.delta > 0 ? -1 : 1, 0);
      invalidatePicture();
      return true;
    case EWindowEvent::kMouseDown: {
      // Only button 0 acts, but presses of other buttons are still consumed.
      if (event.button != 0) return true;
      const EPart part = PartAt(event.x, event.y);
      if (part == kEdit) {
        focus_ = kEdit;
        if (textField_) {
          // The pointer's x is turned into text coordinates: the client and box offsets and the
          // padding are subtracted and the scroll is added. The caret then steps by arrow keys to
          // the hit index, and each loop ends if a key is ignored, so it cannot spin.
          const int x = event.x - ClientRect().left - PartRect(kEdit).left - kPadding + scrollX_;
          const std::size_t target = edit_.hit(*raster_, x);
          while (edit_.caret() > target && edit_.key(kVkLeft) != CEditLine::EResult::kIgnored) {
          }
          while (edit_.caret() < target && edit_.key(kVkRight) != CEditLine::EResult::kIgnored) {
          }
        }
      } else if (part != kNone) {
        // Pressing a button only gives it focus and marks it pressed; it acts on release.
        focus_ = part;
        pressed_ = part;
        pointerOverPressed_ = true;
      }
      invalidatePicture();
      return true;
    }
    case EWindowEvent::kMouseMove:
      if (pressed_ != kNone) {
        const bool over = PartAt(event.x, event.y) == pressed_;
        // The picture is redrawn only when the pointer crosses the pressed button's edge.
        if (over != pointerOverPressed_) invalidatePicture();
        pointerOverPressed_ = over;
      }
      return false;
    case EWindowEvent::kMouseUp: {
      if (event.button != 0 || pressed_ == kNone) return false;
      const EPart part = pressed_;
      pressed_ = kNone;
      invalidatePicture();
      // A button answers a press and a release both on it.
      if (PartAt(event.x, event.y) == part && !Quiet(now)) Activate(part);
      return false;
    }
    default:
      return false;
  }
}

// The picture's origin is the outer top-left corner, so client parts are offset by kBorder and
// kCaption, not by bounds().
void CDialog::paint(ISurface& picture) {
  const int outerWidth = bounds().width, outerHeight = bounds().height;
  FillRect(picture, {0, 0, outerWidth, outerHeight}, kUiButtonFace);
  FillRect(picture, {0, 0, outerWidth, kCaption}, kUiWindow);
  FrameRect(picture, {0, 0, outerWidth, outerHeight}, kUiBorder);
  // The title is centred in the caption and clipped 8 pixels in from each side.
  const int titleTop = (kCaption - raster_->lineHeight()) / 2;
  DrawText(*raster_, picture, 8, titleTop, title_, kUiWindowText, {8, 0, outerWidth - 16, kCaption});

  const int ox = kBorder, oy = kCaption;  // the client area inside the picture
  const TRectI edit = Offset(PartRect(kEdit), ox, oy);
  const TRectI inner{edit.left + kPadding, edit.top + kPadding, edit.width - 2 * kPadding, edit.height - 2 * kPadding};
  if (textField_) {
    FillRect(picture, edit, kUiWindow);
    FrameRect(picture, edit, focus_ == kEdit ? kUiFocus : kUiBorder);
    const int y = edit.top + (edit.height - raster_->lineHeight()) / 2;
    const std::u32string& text = edit_.text();
    const std::u32string_view before = std::u32string_view(text).substr(0, edit_.caret());
    // DrawText returns the x after the text. Everything is shifted left by scrollX_ and clipped to
    // the padded box.
    int x = DrawText(*raster_, picture, inner.left - scrollX_, y, before, kUiWindowText, inner);
    if (!edit_.composition().empty()) {
      // The composition sits at the caret, underlined, until the input method commits it.
      const int start = x;
      x = DrawText(*raster_, picture, x, y, edit_.composition(), kUiWindowText, inner);
      // The underline is one pixel on the line's last row, cut to the box's width.
      FillRect(picture,
               {std::max(start, inner.left), y + raster_->lineHeight() - 1,
                std::min(x, inner.left + inner.width) - std::max(start, inner.left), 1},
               kUiWindowText);
    }
    // The one-pixel caret is drawn only while the field has focus and the caret is inside the box.
    if (focus_ == kEdit && x >= inner.left && x < inner.left + inner.width)
      FillRect(picture, {x, y, 1, raster_->lineHeight()}, kUiWindowText);
    DrawText(*raster_, picture, x, y, std::u32string_view(text).substr(edit_.caret()), kUiWindowText, inner);
  } else {
    // The read-only message: window text on the button face.
    if (focus_ == kEdit) FrameRect(picture, edit, kUiFocus);
    const int visible = VisibleLines();
    // Draws as many lines as fit from scrollLine_ on, clipped to the message box rather than to
    // the padded area.
    for (int i = 0; i < visible && scrollLine_ + i < static_cast<int>(lines_.size()); ++i) {
      DrawText(*raster_, picture, inner.left - scrollX_, edit.top + i * kLineHeight,
               lines_[static_cast<std::size_t>(scrollLine_ + i)], kUiWindowText, edit);
    }
  }

  static const char32_t kOkLabel[] = U"OK";
  static const char32_t kCancelLabel[] = U"Cancel";
  for (EPart part : {kOk, kCancel}) {
    const TRectI button = Offset(PartRect(part), ox, oy);
    if (button.empty()) continue;
    // A button is drawn pressed only while the pointer is still over it, and the focused button
    // gets a 2-pixel frame.
    const bool down = pressed_ == part && pointerOverPressed_;
    FillRect(picture, button, down ? kUiPressed : kUiButton);
    FrameRect(picture, button, focus_ == part ? kUiFocus : kUiButtonBorder, focus_ == part ? 2 : 1);
    const std::u32string_view label = part == kOk ? kOkLabel : kCancelLabel;
    const int x = button.left + (button.width - TextWidth(*raster_, label)) / 2;
    const int y = button.top + (button.height - raster_->lineHeight()) / 2;
    DrawText(*raster_, picture, x, y, label, kUiWindowText, button);
  }
}

}  // namespace kavelin
