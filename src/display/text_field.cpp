// The text field: placement, editing keys and typed text, Enter, and its picture.
#include "display/text_field.h"

#include <algorithm>

#include "graphics/surface.h"

namespace kavelin {

CTextField::CTextField(GraphicsRendererPtr renderer, TextRasterFactory fonts, IClipboard* clipboard, Encoder encoder)
    : CUiWindow(std::move(renderer)), fonts_(std::move(fonts)), clipboard_(clipboard), encoder_(std::move(encoder)) {
  // Hidden until the first Place shows it.
  setVisible(false);
}

CTextField::~CTextField() = default;

bool CTextField::Place(int x, int y, int width, int height, const std::string& text, std::uint32_t now) {
  if (width < 1 || width > kMaxSurfaceSide || height < 1 || height > kMaxSurfaceSide) return true;
  // Runs before setBounds, so bounds() still holds the old height; a new raster is made only at
  // first placement or when the height changes.
  if (!raster_ || height != bounds().height) {
    raster_ = fonts_ ? fonts_(kFace, height) : nullptr;
    if (!raster_) raster_ = std::make_unique<CFixedTextRaster>(height);
  }
  setBounds({x, y, width, height});
  // Only the first placement records the time for kQuietMs, takes the focus and loads text; later
  // calls ignore text.
  if (!placed_) {
    placed_ = true;
    placedAt_ = now;
    focus_ = true;
    if (!text.empty()) edit_.setText(DecodeUtf8(text));
    setVisible(true);
  }
  // A resize changes the visible width, so the scroll is checked again.
  KeepCaretVisible();
  invalidatePicture();
  return false;
}

std::string CTextField::GetText() const {
  const std::string utf8 = EncodeUtf8(edit_.text());
  return encoder_ ? encoder_(utf8) : utf8;
}

void CTextField::SetDisabled(bool disabled) {
  disabled_ = disabled;
  invalidatePicture();
}

void CTextField::SetFocus(bool focus) {
  if (focus_ == focus) return;
  focus_ = focus;
  // Losing the focus drops any unfinished composition.
  if (!focus) edit_.setComposition({});
  invalidatePicture();
}

void CTextField::Changed() {
  KeepCaretVisible();
  invalidatePicture();
  // The handler runs last, with the whole text already encoded.
  if (onChange_) onChange_(GetText());
}

void CTextField::KeepCaretVisible() {
  if (!raster_) return;
  // The caret sits after the text before it plus the composition, which is drawn at the caret.
  const int caretX = TextWidth(*raster_, std::u32string_view(edit_.text()).substr(0, edit_.caret())) +
                     TextWidth(*raster_, edit_.composition());
  // Example: a width of 100 leaves 97 visible pixels; caretX 150 with scrollX 0 sets scrollX to
  // 53; a caret moved back to 40 sets it to 40.
  const int visible = std::max(1, bounds().width - 3);
  if (caretX - scrollX_ > visible) scrollX_ = caretX - visible;
  if (caretX < scrollX_) scrollX_ = caretX;
}

bool CTextField::HandleEvent(const SWindowEvent& event, std::uint32_t now) {
  // Checked before the early return, so control_ cannot stay set if the field loses the focus or
  // is disabled while Control is held.
  if (event.type == EWindowEvent::kKeyUp && event.key == kVkControl) control_ = false;
  if (!placed_ || !focus_ || disabled_) return false;
  switch (event.type) {
    case EWindowEvent::kKeyDown:
      if (event.key == kVkControl) {
        control_ = true;
        return false;
      }
      // Alt+F4 belongs to the main window (its close query), as every other Alt key.
      if (event.alt) return false;
      if (event.key == kVkReturn) {
        // Unsigned subtraction keeps the interval right across clock wrap; Enter is used,
        // returning true, even in the quiet time.
        if (now - placedAt_ > kQuietMs && onSubmit_) onSubmit_();
        return true;
      }
      if (control_ && event.key == kVkV) {
        std::string pasted;
        // Inserts only when getClipboardText returns false and insert reports a change; the paste
        // is used either way.
        if (clipboard_ && !clipboard_->getClipboardText(pasted) && edit_.insert(DecodeUtf8(pasted))) Changed();
        return true;
      }
      // Only kChanged reaches the change handler; a caret move just scrolls and repaints; other
      // keys are left unused.
      switch (edit_.key(event.key)) {
        case CEditLine::EResult::kChanged:
          Changed();
          return true;
        case CEditLine::EResult::kMoved:
          KeepCaretVisible();
          invalidatePicture();
          return true;
        default:
          return false;
      }
    case EWindowEvent::kTextInput:
      // The committed text replaces the composition; the repaint follows even when insert changes
      // nothing, because the composition was cleared.
      edit_.setComposition({});
      if (edit_.insert(DecodeUtf8(event.text))) Changed();
      invalidatePicture();
      return true;
    case EWindowEvent::kTextEditing:
      // The text itself is unchanged, so no change handler runs.
      edit_.setComposition(DecodeUtf8(event.text));
      KeepCaretVisible();
      invalidatePicture();
      return true;
    default:
      return false;
  }
}

void CTextField::paint(ISurface& picture) {
  const int width = bounds().width, height = bounds().height;
  FillRect(picture, {0, 0, width, height}, disabled_ ? kUiButtonFace : kUiWindow);
  if (!raster_) return;
  // Text is clipped to one pixel in from each side and centred vertically.
  const TRectI inner{1, 0, std::max(0, width - 2), height};
  const int y = (height - raster_->lineHeight()) / 2;
  const std::u32string& text = edit_.text();
  // DrawText returns the pen position, so the composition, the caret and the rest follow one
  // another.
  int x = DrawText(*raster_, picture, inner.left - scrollX_, y, std::u32string_view(text).substr(0, edit_.caret()),
                   kUiWindowText, inner);
  if (!edit_.composition().empty()) {
    const int start = x;
    x = DrawText(*raster_, picture, x, y, edit_.composition(), kUiWindowText, inner);
    // The underline on the bottom row is clipped to the inner rectangle.
    const int left = std::max(start, inner.left), right = std::min(x, inner.left + inner.width);
    FillRect(picture, {left, height - 1, right - left, 1}, kUiWindowText);
  }
  if (focus_ && !disabled_) FillRect(picture, {x, 0, 1, height}, kUiWindowText);
  DrawText(*raster_, picture, x, y, std::u32string_view(text).substr(edit_.caret()), kUiWindowText, inner);
}

}  // namespace kavelin
