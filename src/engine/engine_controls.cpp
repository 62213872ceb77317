// The controls' events, focus and text input.
#include "engine/engine_controls.h"

#include "core/encoding.h"
#include "display/stage.h"
#include "engine/var_functions.h"
#include "text/ui_text_raster.h"

namespace kavelin {

namespace {
// The stage keeps its top objects under these keys. The code takes the dialog or the field off the
// stage by setting null under the same key.
constexpr const char kDialogId[] = "dialog";
constexpr const char kFieldId[] = "field";

// Events the open dialog keeps from the game: what would press, scroll or type. Releases, moves
// and focus changes still reach the input, so nothing stays held when the dialog closes.
bool TakenByDialog(EWindowEvent type) {
  switch (type) {
    case EWindowEvent::kKeyDown:
    case EWindowEvent::kMouseDown:
    case EWindowEvent::kWheel:
    case EWindowEvent::kTextInput:
    case EWindowEvent::kTextEditing:
      return true;
    default:
      return false;
  }
}

// These are the events queued for the controls: everything the dialog takes, plus key and button
// releases and pointer moves. A control therefore also sees the release that ends a press it
// received.
bool ForControls(EWindowEvent type) {
  return TakenByDialog(type) || type == EWindowEvent::kKeyUp || type == EWindowEvent::kMouseUp ||
         type == EWindowEvent::kMouseMove;
}
// Only caret and deletion keys repeat on the controls' own timer. In Update, a press of any other
// key stops the repeat.
bool Repeats(int key) {
  return key == kVkBack || key == kVkDelete || key == kVkLeft || key == kVkRight || key == kVkUp || key == kVkDown ||
         key == kVkHome || key == kVkEnd;
}

// Every non-UTF-8 encoding other than EUC-JP is handed to ConvertText as "sjis".
const char* EncodingWord(int encoding) { return encoding == kEncodingEucJp ? "euc" : "sjis"; }
}  // namespace

// With a UTF-8 path encoding the text is returned unchanged. Otherwise it is converted from the
// game's encoding.
std::string GameTextToUtf8(const std::string& text) {
  const int encoding = GetPathEncoding();
  return encoding == kEncodingUtf8 ? text : ConvertText(EncodingWord(encoding), "utf8", text);
}

std::string Utf8ToGameText(const std::string& utf8) {
  const int encoding = GetPathEncoding();
  return encoding == kEncodingUtf8 ? utf8 : ConvertText("utf8", EncodingWord(encoding), utf8);
}

CEngineControls::CEngineControls(IEnginePlatform& platform, TextRasterFactory fonts)
    : platform_(platform), fonts_(std::move(fonts)) {
  // The default factory tries the installed font for the face and size. When that yields null it
  // falls back to the fixed-width raster, so the controls always get a raster.
  if (!fonts_) {
    fonts_ = [](const std::string& face, int size) -> std::unique_ptr<ITextRaster> {
      if (auto raster = CreateUiTextRaster(face, size)) return raster;
      return std::make_unique<CFixedTextRaster>(size);
    };
  }
}

CEngineControls::~CEngineControls() {
  Reset();
  RemoveTextField();
  if (textInput_) platform_.StopTextInput();
}

// The early returns, all true, are: a dialog already open, or a stage that is null or has no
// renderer.
bool CEngineControls::OpenDialog(CStage* stage, const std::string& title, const std::string& message, bool withCancel,
                                 bool textField, CDialog::Completion completion, std::uint32_t now, bool* unavailable) {
  if (unavailable) *unavailable = false;
  if (IsDialogOpen()) return true;
  const GraphicsRendererPtr renderer = stage ? stage->renderer() : nullptr;
  if (!renderer) {
    if (unavailable) *unavailable = true;
    return true;
  }
  // One dialog is reused while the stage stays the same. A new stage gets a fresh dialog built on
  // its renderer, and the old stage first drops the old dialog.
  if (!dialog_ || stage != stage_) {
    if (stage_ && dialog_) stage_->setTopObject(kDialogId, nullptr);
    dialog_ = std::make_shared<CDialog>(renderer, fonts_("Tahoma", CDialog::kLineHeight), this);
    stage_ = stage;
  }
  // The client area is the renderer's back buffer.
  if (dialog_->Open(renderer->getWidth(), renderer->getHeight(), title, message, withCancel, textField,
                    std::move(completion), now)) {
    // Open failed. unavailable reports a back buffer with a zero or negative side.
    if (unavailable) *unavailable = renderer->getWidth() <= 0 || renderer->getHeight() <= 0;
    return true;
  }
  // Only a dialog that opened is put on the stage. stage_ is the non-null stage here, because the
  // renderer check passed.
  stage_->setTopObject(kDialogId, dialog_);
  // The field loses its focus to the dialog.
  if (field_) field_->SetFocus(false);
  SwitchTextInput();
  return false;
}

void CEngineControls::FinishDialog(bool ok, const std::string& text) {
  if (!IsDialogOpen()) return;
  dialog_->Finish(ok, text);
  if (field_) field_->SetFocus(true);
  SwitchTextInput();
}

// Dropping the queue keeps presses made for the dialog from reaching the field later.
void CEngineControls::Reset() {
  if (dialog_) dialog_->Close();
  queued_.clear();
  if (field_) field_->SetFocus(true);
  SwitchTextInput();
}

std::shared_ptr<CTextField> CEngineControls::CreateTextField(CStage* stage) {
  // The old field is removed even when stage is null. The call then returns null and leaves no
  // field.
  RemoveTextField();
  if (!stage) return nullptr;
  field_ = std::make_shared<CTextField>(stage->renderer(), fonts_, this, Utf8ToGameText);
  fieldStage_ = stage;
  stage->setTopObject(kFieldId, field_);
  return field_;
}

void CEngineControls::RemoveTextField() {
  if (fieldStage_) fieldStage_->setTopObject(kFieldId, nullptr);
  field_.reset();
  fieldStage_ = nullptr;
  SwitchTextInput();
}

bool CEngineControls::OnEvent(const SWindowEvent& event) {
  // A release the controls never see (no control was there) must not leave its key repeating.
  if (event.type == EWindowEvent::kKeyUp && event.key == repeatKey_ && queued_.empty()) repeatKey_ = 0;
  const bool dialogOpen = IsDialogOpen();
  // With neither a dialog nor a field, nothing is queued and the game sees everything.
  if (!dialogOpen && !field_) return false;
  if (ForControls(event.type)) queued_.push_back(event);
  return dialogOpen && TakenByDialog(event.type);
}

void CEngineControls::Update(std::uint32_t now) {
  // Swapping the queue out empties queued_ before delivery, so anything queued meanwhile waits for
  // the next Update.
  std::deque<SWindowEvent> events;
  events.swap(queued_);
  for (const SWindowEvent& event : events) {
    // A repeating key's press arms the timer; its release or any other key press disarms it.
    // Example: Backspace down at 1000 repeats at the first Update with now >= 1500, then every 33
    // ms after that.
    if (event.type == EWindowEvent::kKeyDown && Repeats(event.key)) {
      repeatKey_ = event.key;
      repeatAt_ = now + kRepeatDelayMs;
    } else if ((event.type == EWindowEvent::kKeyUp && event.key == repeatKey_) ||
               event.type == EWindowEvent::kKeyDown) {
      repeatKey_ = 0;
    }
    Deliver(event, now);
  }
  // The signed difference keeps the test right across the 32-bit wrap. With repeatAt_ = 5 and now
  // = 0xFFFFFFF0 it is -21, so the repeat is not yet due. At most one repeat is delivered per
  // Update, however late it is.
  if (repeatKey_ != 0 && static_cast<std::int32_t>(now - repeatAt_) >= 0) {
    SWindowEvent repeat{EWindowEvent::kKeyDown};
    repeat.key = repeatKey_;
    repeatAt_ = now + kRepeatIntervalMs;
    Deliver(repeat, now);
  }
  SwitchTextInput();
}

void CEngineControls::Deliver(const SWindowEvent& event, std::uint32_t now) {
  // The open dialog takes every event; the field gets none until the dialog closes.
  if (IsDialogOpen()) {
    dialog_->HandleEvent(event, now);
    // A closed dialog hands the focus back to the field.
    if (!IsDialogOpen() && field_) field_->SetFocus(true);
  } else if (field_) {
    field_->HandleEvent(event, now);
  }
}

// The platform is called only on a change. Text input starts when it is newly wanted or when the
// wanted rectangle moved, and stops when no longer wanted. The rectangle is recorded only on a
// start.
void CEngineControls::SwitchTextInput() {
  bool want = false;
  TRectI rect;
  if (IsDialogOpen()) {
    want = dialog_->WantsTextInput();
    rect = dialog_->TextInputRect();
  } else if (field_) {
    want = field_->WantsTextInput();
    rect = field_->TextInputRect();
  }
  if (want && (!textInput_ || !(rect == textInputRect_))) {
    platform_.StartTextInput(rect.left, rect.top, rect.width, rect.height);
    textInputRect_ = rect;
  } else if (!want && textInput_) {
    platform_.StopTextInput();
  }
  textInput_ = want;
}

}  // namespace kavelin
