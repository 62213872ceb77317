// The slider's drag and values, the dialog's layout, keys, buttons and timing, and the text
// field's editing, all over the recording renderer and the fixed-width raster.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "display/dialog.h"
#include "display/recording_renderer.h"
#include "display/text_field.h"
#include "display/ui_slider.h"

namespace kavelin {
namespace {

// Images by name with their sizes; unknown names fail.
class CSizedImages final : public IImageSource {
 public:
  // Client sizes by image name, as width then height.
  std::map<std::string, std::pair<int, int>> sizes;
  // Returns true for failure: an unknown name returns true without touching the surface, and a
  // known name returns whatever create returns for a surface of that size.
  bool loadByName(ISurface& surface, const std::string& name) override {
    const auto it = sizes.find(name);
    return it == sizes.end() || surface.create(it->second.first, it->second.second, kSurfaceFormatAlpha);
  }
};

// Owns one slider and the fakes it draws and reads input through; make may be called again on the
// same rig, which replaces the slider and the two image sizes.
struct SSliderRig {
  std::shared_ptr<CRecordingRenderer> renderer = std::make_shared<CRecordingRenderer>();
  std::shared_ptr<CSizedImages> images = std::make_shared<CSizedImages>();
  std::shared_ptr<CPointerState> pointer = std::make_shared<CPointerState>();
  std::shared_ptr<CUISlider> slider;
  // Every value passed to onslide, in order.
  std::vector<int> values;

  // A track of trackSize along the orientation (20 across) at (10, 30), a knob of knobSize.
  bool make(int low, int high, int now, int trackSize, int knobSize, bool vertical = false) {
    // A vertical slider swaps the two sides, so its track is 20 wide and trackSize tall.
    images->sizes["track"] = vertical ? std::pair(20, trackSize) : std::pair(trackSize, 20);
    images->sizes["knob"] = vertical ? std::pair(20, knobSize) : std::pair(knobSize, 20);
    slider = std::make_shared<CUISlider>(renderer, images, pointer);
    // The length key follows the orientation; all nine keys are required, as
    // ConfigureRejectsIncompleteParameters shows.
    CUISlider::ParameterSet set{{vertical ? "height" : "width", 0},
                                {"x", 10.0f},
                                {"y", 30.0f},
                                {"background_path", std::string("track")},
                                {"controller_path", std::string("knob")},
                                {"var_min", low},
                                {"var_max", high},
                                {"var_now", now},
                                {"onslide", CUISlider::ValueCallback([this](int v) { values.push_back(v); })}};
    // Returns false on success, which every test asserts.
    return slider->configure(set);
  }
  // One frame of the input pass with the pointer at client (x, y).
  void frame(float x, float y, bool down, bool edge = false) {
    // Each frame sets down and edge afresh; edge marks the frame of a new press.
    pointer->moveTo(x, y);
    pointer->down = down;
    pointer->downEdge = edge;
    // An identity transform and a scale of 1, so the pointer's client coordinates are used as they
    // are.
    slider->processInput(CMatrix2D(), 1.0f);
    slider->endFrame();
  }
  // Presses on the knob's centre and drags its centre to x (client pixels along the track).
  void dragTo(float x) {
    // y 40 is the vertical middle of the track, which spans 30 to 50.
    const float knobCentre = slider->knob()->getLeft() + slider->knob()->getWidth() / 2;
    // Press with edge, move while held, then release: the release frame is what ends the drag,
    // which each case checks.
    frame(knobCentre, 40, true, true);
    frame(x, 40, true);
    frame(x, 40, false);
  }
};

TEST(UISlider, DraggingWritesTheValueOfTheKnobPosition) {
  // In the first case the pointer 109.5 plus 0.5 is the knob centre 110; minus the half width 10
  // that puts the left at 100, which is 90 into a travel of 200 - 20 = 180, so 0 + 100 * 90 / 180
  // = 50. The reversed range maps 45 of 180 onto 100 down to 0, giving 75.
  struct SCase {
    const char* name;
    int low, high, track, knob;
    float pointer;  // where the knob's centre is dragged to (client x)
    // Expected knob left edge in client x after the release.
    float knobLeft;
    // Expected last value passed to onslide.
    int value;
  };
  // The pointer maps through the pixel centre (+0.5) and the knob's half width.
  const SCase cases[] = {
      {"90 px from the left of 180 is 50", 0, 100, 200, 20, 10 + 90 + 10 - 0.5f, 100, 50},
      {"far left gives the minimum", 10, 20, 200, 20, 0, 10, 10},
      {"far right gives the maximum", 10, 20, 200, 20, 400, 190, 20},
      {"past the left end stays there", 0, 100, 200, 20, -50, 10, 0},
      {"past the right end stays there", 0, 100, 200, 20, 1000, 190, 100},
      {"a reversed range counts down", 100, 0, 200, 20, 10 + 45 + 10 - 0.5f, 55, 75},
      {"equal bounds give the one value", 7, 7, 200, 20, 100, 90.5f, 7},
      {"a knob as wide as the track gives the minimum", 0, 100, 50, 50, 30, 10, 0},
      {"a knob wider than the track sits at its far end", 0, 100, 40, 60, 200, -10, 100},
  };
  // Each case gets a fresh rig. At the ends, a travel of 0 keeps the left at 10 and gives low,
  // while a travel of 40 - 60 = -20 puts the left at 10 - 20 = -10 and gives high.
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SSliderRig rig;
    // The slider starts at the low value, so the knob starts at the track's left, 10.
    ASSERT_FALSE(rig.make(c.low, c.high, c.low, c.track, c.knob));
    rig.dragTo(c.pointer);
    ASSERT_FALSE(rig.values.empty());
    // Only the last written value is checked, since a drag may write more than one.
    EXPECT_EQ(rig.values.back(), c.value);
    EXPECT_FLOAT_EQ(rig.slider->knob()->getLeft(), c.knobLeft);
    // The release frame ends the drag.
    EXPECT_FALSE(rig.slider->dragging());
  }
}

// With 0..100 at 50 the knob's left is 10 + 180 * 50 / 100 = 100.
TEST(UISlider, KnobStartsAtTheCurrentValueWithoutDividingByZero) {
  SSliderRig rig;
  ASSERT_FALSE(rig.make(0, 100, 50, 200, 20));
  // Travel is the track length less the knob length, 200 - 20.
  EXPECT_FLOAT_EQ(rig.slider->travel(), 180);
  EXPECT_FLOAT_EQ(rig.slider->knob()->getLeft(), 10 + 90);
  // The knob's top equals the configured y.
  EXPECT_FLOAT_EQ(rig.slider->knob()->getTop(), 30);
  // Range 0 and travel 0 leave the knob at the start, a finite place.
  ASSERT_FALSE(rig.make(5, 5, 5, 200, 20));
  EXPECT_FLOAT_EQ(rig.slider->knob()->getLeft(), 10);
  // A knob as long as the track, 20 of 20, leaves a travel of 0.
  ASSERT_FALSE(rig.make(0, 100, 50, 20, 20));
  EXPECT_FLOAT_EQ(rig.slider->knob()->getLeft(), 10);
}

// A track 120 tall and a knob 20 tall give a travel of 100 along y; x plays no part in the value.
TEST(UISlider, VerticalSliderFollowsThePointerDownwards) {
  SSliderRig rig;
  ASSERT_FALSE(rig.make(0, 10, 0, 120, 20, true));
  EXPECT_FLOAT_EQ(rig.slider->knob()->getTop(), 30);
  // (20, 40) is the knob's centre at value 0, since the knob spans x 10 to 30 and y 30 to 50.
  rig.frame(20, 40, true, true);
  rig.frame(20, 30 + 50 + 10 - 0.5f, true);  // the knob's top at 50 of a travel of 100
  // A top of 89.5 + 0.5 - 10 = 80 is 50 into the travel of 100, half of 0..10.
  EXPECT_EQ(rig.values.back(), 5);
  // The knob keeps the track's x.
  EXPECT_FLOAT_EQ(rig.slider->knob()->getLeft(), 10);
}

TEST(UISlider, PressOutsideTheTrackStartsNoDrag) {
  SSliderRig rig;
  ASSERT_FALSE(rig.make(0, 100, 0, 200, 20));
  rig.frame(100, 5, true, true);  // above the track
  rig.frame(100, 40, true);       // held while moving over it
  rig.frame(150, 40, true);
  // A press that began outside never becomes a drag, even when the held pointer later crosses the
  // track.
  EXPECT_FALSE(rig.slider->dragging());
  EXPECT_TRUE(rig.values.empty());
  // A held pointer that does not move writes nothing more.
  rig.frame(100, 40, true, true);
  rig.frame(120, 40, true);
  rig.frame(120, 40, true);
  // Across these three frames one value is written in all; the last frame, with the pointer
  // unmoved at 120, adds nothing.
  EXPECT_EQ(rig.values.size(), 1u);
}

// Every missing key, an image name that fails to load, and a value of the wrong type each make
// configure return true.
TEST(UISlider, ConfigureRejectsIncompleteParameters) {
  SSliderRig rig;
  // Registers the track and knob sizes that the full set below refers to by name.
  ASSERT_FALSE(rig.make(0, 10, 0, 100, 10));
  auto full = [] {
    return CUISlider::ParameterSet{{"width", 0},
                                   {"x", 0.0f},
                                   {"y", 0.0f},
                                   {"background_path", std::string("track")},
                                   {"controller_path", std::string("track")},
                                   {"var_min", 0},
                                   {"var_max", 1},
                                   {"var_now", 0},
                                   {"onslide", CUISlider::ValueCallback([](int) {})}};
  };
  // A separate slider on the rig's shared fakes, configured again for each variant.
  CUISlider slider(rig.renderer, rig.images, rig.pointer);
  // The full set succeeds, so each failure below comes from its one change.
  EXPECT_FALSE(slider.configure(full()));
  for (const char* missing :
       {"width", "x", "y", "background_path", "controller_path", "var_min", "var_max", "var_now", "onslide"}) {
    SCOPED_TRACE(missing);
    CUISlider::ParameterSet set = full();
    set.erase(missing);
    EXPECT_TRUE(slider.configure(set));
  }
  for (const char* image : {"background_path", "controller_path"}) {
    SCOPED_TRACE(image);
    CUISlider::ParameterSet set = full();
    // An unregistered name makes loadByName report failure.
    set[image] = std::string("missing");
    EXPECT_TRUE(slider.configure(set)) << "an image that does not load";
  }
  CUISlider::ParameterSet wrongType = full();
  // A string where an int is expected.
  wrongType["var_min"] = std::string("0");
  EXPECT_TRUE(slider.configure(wrongType));
}

TEST(UISlider, DrawsTrackThenKnob) {
  SSliderRig rig;
  ASSERT_FALSE(rig.make(0, 10, 0, 100, 10));
  // One draw with the identity transform and a scale of 1.
  rig.slider->draw(CMatrix2D(), 1.0f);
  // The track is recorded first, so the knob is painted over it.
  ASSERT_EQ(rig.renderer->draws().size(), 2u);
  EXPECT_EQ(rig.renderer->draws()[0].object, rig.slider->background().get());
  EXPECT_EQ(rig.renderer->draws()[1].object, rig.slider->knob().get());
  // At value 0 the knob's world x is the slider's x, 10.
  EXPECT_FLOAT_EQ(rig.renderer->draws()[1].world.tx, 10);
}

// ---- the dialog ----

struct SDialogRig : IClipboard {
  // The parent is 640 by 480, the size Open is given below, which the centring and the tall case
  // rely on.
  std::shared_ptr<CRecordingRenderer> renderer = std::make_shared<CRecordingRenderer>(640, 480);
  // Raster size 20 gives 10-pixel half-width characters, per LayoutFollowsTheMessage; the rig
  // itself serves as the clipboard.
  std::unique_ptr<CDialog> dialog = std::make_unique<CDialog>(renderer, std::make_unique<CFixedTextRaster>(20), this);
  // Each answer as its text and whether it was OK, in order.
  std::vector<std::pair<std::string, bool>> answers;
  std::string clipboard;

  // Always copies clipboard into utf8, and returns true, reporting failure, when it is empty.
  bool getClipboardText(std::string& utf8) override {
    utf8 = clipboard;
    return clipboard.empty();
  }
  // Opens at time now, 1000 by default; answers are taken only from 500 ms after it.
  bool open(const std::string& message, bool withCancel, bool field, std::uint32_t now = 1000) {
    return dialog->Open(
        640, 480, "Title", message, withCancel, field,
        [this](const std::string& text, bool ok) { answers.emplace_back(text, ok); }, now);
  }
  // Key down and key up at the same time.
  void key(int vk, std::uint32_t now) {
    SWindowEvent down{EWindowEvent::kKeyDown};
    down.key = vk;
    dialog->HandleEvent(down, now);
    SWindowEvent up{EWindowEvent::kKeyUp};
    up.key = vk;
    dialog->HandleEvent(up, now);
  }
  void type(const std::string& text, std::uint32_t now) {
    SWindowEvent event{EWindowEvent::kTextInput};
    event.text = text;
    dialog->HandleEvent(event, now);
  }
  // A click on a part's centre, press and release at the given times.
  void click(CDialog::EPart part, std::uint32_t now, int dx = 0) {
    // Part rects are relative to the client area, so the client's origin is added to reach window
    // coordinates.
    const TRectI client = dialog->ClientRect(), rect = dialog->PartRect(part);
    SWindowEvent event{EWindowEvent::kMouseDown};
    event.x = client.left + rect.left + rect.width / 2;
    event.y = client.top + rect.top + rect.height / 2;
    dialog->HandleEvent(event, now);
    event.type = EWindowEvent::kMouseUp;
    // dx moves only the release, so a release can land off the pressed part.
    event.x += dx;
    dialog->HandleEvent(event, now);
  }
};

TEST(Dialog, LayoutFollowsTheMessage) {
  SDialogRig rig;
  ASSERT_FALSE(rig.open("one\r\ntwo\nthree", true, false));
  // Three lines with Cancel and no field give a client of 240 by 120.
  EXPECT_EQ(rig.dialog->ClientHeight(), 120);
  EXPECT_EQ(rig.dialog->ClientWidth(), 240);
  ASSERT_EQ(rig.dialog->Lines().size(), 3u);
  EXPECT_EQ(rig.dialog->Lines()[0], U"one");  // the CR before the LF goes with the break
  // Rects are left, top, width, height; here the rect spans the client less 10-pixel margins.
  EXPECT_EQ(rig.dialog->PartRect(CDialog::kEdit), (TRectI{10, 10, 220, 60}));
  EXPECT_EQ(rig.dialog->PartRect(CDialog::kOk), (TRectI{10, 80, 100, 30}));
  // 10 + 100 + 20 + 100 + 10 = 240 across for OK and Cancel.
  EXPECT_EQ(rig.dialog->PartRect(CDialog::kCancel), (TRectI{130, 80, 100, 30}));
  // Without a field, focus starts on OK.
  EXPECT_EQ(rig.dialog->Focus(), CDialog::kOk);
  // Centred on the parent, frame included.
  const TRectI outer = rig.dialog->bounds();
  EXPECT_EQ(outer.left, (640 - outer.width) / 2);
  EXPECT_EQ(outer.top, (480 - outer.height) / 2);

  SDialogRig wide;
  // 40 half-width characters of 10 pixels: the line and the box's margins set the width.
  ASSERT_FALSE(wide.open(std::string(40, 'w'), false, false));
  // 400 pixels of text plus 24 of margins.
  EXPECT_EQ(wide.dialog->ClientWidth(), 400 + 24);
  // A lone OK is centred: (424 - 100) / 2 = 162.
  EXPECT_EQ(wide.dialog->PartRect(CDialog::kOk).left, (424 - 100) / 2);
  // Without Cancel its rect is empty.
  EXPECT_TRUE(wide.dialog->PartRect(CDialog::kCancel).empty());

  SDialogRig field;
  // With a field the message becomes the field's text, as the answers in later tests show, and it
  // does not widen the box.
  ASSERT_FALSE(field.open("a very long first text that is wider than the field", true, true));
  EXPECT_EQ(field.dialog->ClientWidth(), 240);
  EXPECT_EQ(field.dialog->ClientHeight(), 80);
  EXPECT_EQ(field.dialog->Focus(), CDialog::kEdit);
  EXPECT_GT(field.dialog->ScrollX(), 0) << "the caret at the end stays visible";
}

TEST(Dialog, OpenFailsWhenOpenOrWithoutParent) {
  SDialogRig rig;
  // A parent width of 0 makes Open return true, failure.
  EXPECT_TRUE(rig.dialog->Open(0, 480, "", "x", false, false, nullptr, 0));
  ASSERT_FALSE(rig.open("x", false, false));
  // A second Open while one is open fails and keeps the first message.
  EXPECT_TRUE(rig.open("y", false, false));
  EXPECT_EQ(rig.dialog->Lines()[0], U"x");
  // A message taller than the parent is cut to it and scrolls.
  SDialogRig tall;
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "line\n";
  ASSERT_FALSE(tall.open(lines, false, false));
  // The outer bounds, frame included, are cut to the parent's 480.
  EXPECT_EQ(tall.dialog->bounds().height, 480);
  // Each Down scrolls one line.
  tall.key(kVkDown, 2000);
  tall.key(kVkDown, 2000);
  EXPECT_EQ(tall.dialog->ScrollLine(), 2);
  SWindowEvent wheel{EWindowEvent::kWheel};
  // One wheel notch of 120 scrolls back one line.
  wheel.delta = 120;
  tall.dialog->HandleEvent(wheel, 2000);
  EXPECT_EQ(tall.dialog->ScrollLine(), 1);
}

TEST(Dialog, KeysAndButtonsAnswerAfterHalfASecond) {
  struct SCase {
    const char* name;
    // Called twice on the same rig: once just inside the guard, once at its end.
    std::function<void(SDialogRig&, std::uint32_t)> act;
    bool ok;
  };
  const SCase cases[] = {
      {"Enter", [](SDialogRig& r, std::uint32_t t) { r.key(kVkReturn, t); }, true},
      {"Escape", [](SDialogRig& r, std::uint32_t t) { r.key(kVkEscape, t); }, false},
      {"OK button", [](SDialogRig& r, std::uint32_t t) { r.click(CDialog::kOk, t); }, true},
      {"Cancel button", [](SDialogRig& r, std::uint32_t t) { r.click(CDialog::kCancel, t); }, false},
      {"Space on the focused Cancel",
       [](SDialogRig& r, std::uint32_t t) {
         while (r.dialog->Focus() != CDialog::kCancel) r.key(kVkTab, t);
         // On the second call focus is already on Cancel, so only Space is pressed.
         r.key(kVkSpace, t);
       },
       false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SDialogRig rig;
    ASSERT_FALSE(rig.open("ask", true, true));
    // 499 ms after the open at 1000, so the action is ignored.
    c.act(rig, 1000 + 499);
    EXPECT_TRUE(rig.answers.empty()) << "within 500 ms of opening";
    EXPECT_TRUE(rig.dialog->IsOpen());
    // Exactly 500 ms after the open, so the dialog answers.
    c.act(rig, 1000 + 500);
    ASSERT_EQ(rig.answers.size(), 1u);
    EXPECT_EQ(rig.answers[0].second, c.ok);
    // The field's text comes back unchanged whichever way the dialog ends.
    EXPECT_EQ(rig.answers[0].first, "ask");
    EXPECT_FALSE(rig.dialog->IsOpen());
  }
}

TEST(Dialog, ButtonReleasedElsewhereDoesNothing) {
  SDialogRig rig;
  ASSERT_FALSE(rig.open("ask", true, false));
  // Pressed on OK, released 200 pixels to the right, outside the 100-wide button; 5000 is far past
  // the guard, so only the release position can block the answer.
  rig.click(CDialog::kOk, 5000, 200);
  EXPECT_TRUE(rig.answers.empty());
  EXPECT_TRUE(rig.dialog->IsOpen());
}

TEST(Dialog, TabCyclesAndTheFieldEdits) {
  SDialogRig rig;
  ASSERT_FALSE(rig.open("ab", true, true));
  const std::uint32_t t = 2000;
  // Focus starts on the field; Tab goes field, OK, Cancel, field.
  rig.key(kVkTab, t);
  EXPECT_EQ(rig.dialog->Focus(), CDialog::kOk);
  rig.key(kVkTab, t);
  EXPECT_EQ(rig.dialog->Focus(), CDialog::kCancel);
  rig.type("x", t);  // no field focus: typed text goes nowhere
  rig.key(kVkTab, t);
  EXPECT_EQ(rig.dialog->Focus(), CDialog::kEdit);
  EXPECT_TRUE(rig.dialog->WantsTextInput());
  // The caret is at the end, after ab, so the text becomes abc日本.
  rig.type("c日本", t);
  // The caret moves one character, not one byte, to sit before 本.
  rig.key(kVkLeft, t);
  rig.key(kVkBack, t);  // removes 日
  rig.key(kVkHome, t);
  rig.key(kVkDelete, t);  // removes a
  // Pasting drops the line break.
  rig.clipboard = "P\nQ";
  SWindowEvent control{EWindowEvent::kKeyDown};
  control.key = kVkControl;
  // Ctrl is held across the V press by separate down and up events.
  rig.dialog->HandleEvent(control, t);
  rig.key(kVkV, t);
  control.type = EWindowEvent::kKeyUp;
  rig.dialog->HandleEvent(control, t);
  rig.key(kVkV, t);  // without Ctrl: nothing
  SWindowEvent editing{EWindowEvent::kTextEditing};
  editing.text = "かな";
  rig.dialog->HandleEvent(editing, t);
  EXPECT_EQ(rig.dialog->Text(), "PQbc本") << "a composition is not text yet";
  // Committed text goes in at the caret, which the paste left after PQ.
  rig.type("仮名", t);
  rig.key(kVkReturn, t);
  ASSERT_EQ(rig.answers.size(), 1u);
  EXPECT_EQ(rig.answers[0].first, "PQ仮名bc本");
  EXPECT_TRUE(rig.answers[0].second);
}

TEST(Dialog, FinishAnswersOnceAndPaintsOnlyWhileOpen) {
  SDialogRig rig;
  ASSERT_FALSE(rig.open("m", true, false));
  rig.dialog->draw(CMatrix2D(), 1.0f);
  // The whole dialog draws as one picture.
  ASSERT_EQ(rig.renderer->draws().size(), 1u);
  ASSERT_TRUE(rig.dialog->picture());
  // The caption is white, the client area has the button face colour.
  EXPECT_EQ(rig.dialog->picture()->getPixel(3, 3), 0xFFFFFFFFu);
  EXPECT_EQ(rig.dialog->picture()->getPixel(5, CDialog::kCaption + 3), 0xFFF0F0F0u);
  // The first Finish answers and closes; the second adds no answer.
  rig.dialog->Finish(false, "");
  rig.dialog->Finish(true, "again");
  ASSERT_EQ(rig.answers.size(), 1u);
  EXPECT_FALSE(rig.answers[0].second);
  // Clears the recorded draws so the next check sees only the later draw.
  rig.renderer->reset();
  rig.dialog->draw(CMatrix2D(), 1.0f);
  EXPECT_TRUE(rig.renderer->draws().empty());
}

// ---- the text field ----

TEST(TextField, PlacesEditsAndSubmitsAfterASecond) {
  auto renderer = std::make_shared<CRecordingRenderer>();
  int made = 0;
  // Counts each font the field asks for and checks that it asks for its own face.
  TextRasterFactory fonts = [&](const std::string& face, int size) -> std::unique_ptr<ITextRaster> {
    EXPECT_EQ(face, CTextField::kFace);
    ++made;
    return std::make_unique<CFixedTextRaster>(size);
  };
  // The last argument converts the UTF-8 text on its way out; the brackets show where it was
  // applied.
  CTextField field(renderer, fonts, nullptr, [](const std::string& utf8) { return "[" + utf8 + "]"; });
  EXPECT_EQ(field.GetText(), "[]");
  // A width of 0 or a height of 16385 is refused and leaves the field unplaced.
  EXPECT_TRUE(field.Place(0, 0, 0, 20, "", 0));
  EXPECT_TRUE(field.Place(0, 0, 100, 16385, "", 0));
  EXPECT_FALSE(field.IsPlaced());
  // Placed at time 3000 with the text ab, the field takes focus.
  ASSERT_FALSE(field.Place(10, 20, 100, 20, "ab", 3000));
  EXPECT_TRUE(field.HasFocus());
  EXPECT_EQ(field.GetText(), "[ab]");
  std::vector<std::string> changes;
  int submits = 0;
  field.SetChangeHandler([&](const std::string& text) { changes.push_back(text); });
  field.SetSubmitHandler([&] { ++submits; });
  SWindowEvent text{EWindowEvent::kTextInput};
  text.text = "c";
  EXPECT_TRUE(field.HandleEvent(text, 3100));
  SWindowEvent key{EWindowEvent::kKeyDown};
  key.key = kVkBack;
  field.HandleEvent(key, 3100);
  // The change handler sees the converted text after each edit.
  EXPECT_EQ(changes, (std::vector<std::string>{"[abc]", "[ab]"}));
  key.key = kVkReturn;
  field.HandleEvent(key, 4000);
  EXPECT_EQ(submits, 0) << "1000 ms after the placement is still too early";
  // One ms later, more than 1000 after placement, Return submits.
  field.HandleEvent(key, 4001);
  EXPECT_EQ(submits, 1);
  key.key = 115;  // Alt+F4 is the main window's
  key.alt = true;
  // Returns false to leave the key to the caller.
  EXPECT_FALSE(field.HandleEvent(key, 5000));
  // Later placements move and resize; the font follows the height, the text stays.
  ASSERT_FALSE(field.Place(30, 40, 200, 32, "other", 6000));
  EXPECT_EQ(field.GetX(), 30);
  EXPECT_EQ(field.GetHeight(), 32);
  // The text passed to a later Place is not applied.
  EXPECT_EQ(field.GetText(), "[ab]");
  // Across all four calls to Place, two fonts were asked for.
  EXPECT_EQ(made, 2);
  field.SetDisabled(true);
  // A disabled field takes no events and wants no text input.
  EXPECT_FALSE(field.HandleEvent(text, 7000));
  EXPECT_FALSE(field.WantsTextInput());
}

}  // namespace
}  // namespace kavelin
