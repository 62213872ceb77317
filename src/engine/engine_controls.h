// The engine-drawn controls over the game screen: the dialog of the dialog tag and the text
// field of the ime tag. Window events reach them before the game's input; they run with the
// frame's time, and text input is on exactly while one of their edit boxes has the focus.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "display/dialog.h"
#include "display/text_field.h"
#include "engine/engine_services.h"

namespace kavelin {

class CStage;

// The controls speak UTF-8; the game's texts are in its encoding. Characters the game's encoding
// cannot hold become "?".
std::string GameTextToUtf8(const std::string& text);
std::string Utf8ToGameText(const std::string& utf8);

class CEngineControls final : public IClipboard {
 public:
  // platform (not owned) gives text input and the clipboard; fonts makes the controls' text
  // (null: installed fonts, else the fixed-width raster).
  explicit CEngineControls(IEnginePlatform& platform, TextRasterFactory fonts = nullptr);
  ~CEngineControls() override;

  // Opens the dialog over the stage's window (texts in UTF-8). true = failure: already open, or no
  // window to draw it in (unavailable is then set).
  bool OpenDialog(CStage* stage, const std::string& title, const std::string& message, bool withCancel, bool textField,
                  CDialog::Completion completion, std::uint32_t now, bool* unavailable = nullptr);
  bool IsDialogOpen() const { return dialog_ && dialog_->IsOpen(); }
  // Ends the open dialog as if a button were chosen (the window button's path).
  void FinishDialog(bool ok, const std::string& text);
  // Closes the dialog without its completion (the engine's reset).
  void Reset();
  CDialog* dialog() { return dialog_.get(); }

  // A text field drawn on stage (window pixels), its text read in the game's encoding; it replaces
  // the previous one.
  std::shared_ptr<CTextField> CreateTextField(CStage* stage);
  void RemoveTextField();
  const std::shared_ptr<CTextField>& textField() const { return field_; }

  // A window event as it arrives. True when the game's input must not see it (the open dialog
  // takes presses, the wheel and text).
  bool OnEvent(const SWindowEvent& event);
  // Hands the queued events to the controls at the frame's time, repeats a held editing key, then
  // switches text input.
  void Update(std::uint32_t now);

  // A held editing key (Backspace, Delete, the arrows, Home, End) repeats after this delay at this
  // interval, as the keyboard repeats typed characters itself.
  static constexpr std::uint32_t kRepeatDelayMs = 500;
  static constexpr std::uint32_t kRepeatIntervalMs = 33;

  bool getClipboardText(std::string& utf8) override { return platform_.GetClipboardText(utf8); }

 private:
  void SwitchTextInput();
  void Deliver(const SWindowEvent& event, std::uint32_t now);

  IEnginePlatform& platform_;
  TextRasterFactory fonts_;
  CStage* stage_ = nullptr;  // where the dialog was last shown
  std::shared_ptr<CDialog> dialog_;
  std::shared_ptr<CTextField> field_;
  CStage* fieldStage_ = nullptr;
  std::deque<SWindowEvent> queued_;
  int repeatKey_ = 0;  // the editing key held down, 0 = none
  std::uint32_t repeatAt_ = 0;
  bool textInput_ = false;
  TRectI textInputRect_;
};

}  // namespace kavelin
