// The engine over its real input and stage: window events to roles and waits, the pointer the
// layers see, layer events run by the interpreter, drawing through the software renderer, and the
// executable's set-up.
#include <gtest/gtest.h>

#include "engine/engine_input.h"
#include "engine/engine_setup.h"
#include "engine/engine_stage.h"
#include "engine_fakes.h"
#include "graphics/software_renderer.h"
#include "platform/window_system.h"

namespace kavelin::test {
namespace {

using Lines = std::vector<std::string>;

// Events are built positionally: type and key come first, then a flag, the pointer's x and y, the
// button and the wheel delta, and key events fill only the first two.
SWindowEvent Key(int key, bool down = true) { return {down ? EWindowEvent::kKeyDown : EWindowEvent::kKeyUp, key}; }
SWindowEvent Button(EWindowEvent type, int button, int x = 10, int y = 10) { return {type, 0, false, x, y, button}; }
SWindowEvent Wheel(int delta) { return {EWindowEvent::kWheel, 0, false, 0, 0, 0, delta}; }

// An engine with the real input and a stage drawing through the software renderer (no presenter).
struct CWiredEngine {
  // These three raw pointers are taken before the owning pointers move into the services, and they
  // stay valid as long as engine holds them.
  CEngineInput* input = nullptr;
  CEngineStage* stage = nullptr;
  CFakeMessages* messages = nullptr;
  std::shared_ptr<CSoftwareRenderer> renderer = std::make_shared<CSoftwareRenderer>();
  std::unique_ptr<CKavelin> engine;
  std::uint32_t now = 1;

  explicit CWiredEngine(const std::string& main) {
    SetPathEncoding(kEncodingUtf8);
    CDynamicVariables& settings = CDynamicVariables::Instance();
    settings.SetString("ini.Boot", "main.iet");
    settings.SetInt("ini.DebugMode", 0);
    EXPECT_FALSE(renderer->init(32, 24));
    auto owned_input = std::make_unique<CEngineInput>();
    input = owned_input.get();
    // The stage reads the pointer from the same input object the engine feeds, which is how layers
    // see this frame's pointer.
    auto owned_stage = std::make_unique<CEngineStage>(renderer, nullptr, &input->input(), 32, 24, true);
    stage = owned_stage.get();
    auto owned_messages = std::make_unique<CFakeMessages>();
    messages = owned_messages.get();
    SEngineServices services;
    services.input = std::move(owned_input);
    services.stage = std::move(owned_stage);
    services.messages = std::move(owned_messages);
    auto source = std::make_unique<CMemoryScriptSource>(kEncodingUtf8);
    source->SetText("main.iet", "[&linetag allow=0]\n" + main);
    engine = std::make_unique<CKavelin>(std::move(services), std::move(source), std::make_unique<CRecordingLog>());
    stage->AttachEngine(*engine);
    EXPECT_FALSE(engine->Reset(false));
  }
  // Advances the clock by 17 ms without drawing, so tests that check pixels call Draw themselves.
  void Frame() { engine->Step(now += 17); }
  void Send(const std::vector<SWindowEvent>& events) {
    // Events reach the engine at once, yet the cases below show they only take effect at the next
    // Step.
    for (const SWindowEvent& event : events) engine->OnInputEvent(event);
  }
};

TEST(EngineWiring, DeviceEventsEndAClickWaitInTheNextFrameOnly) {
  struct SCase {
    const char* name;
    std::vector<SWindowEvent> events;
    bool ends;
  };
  // A wheel event ends the wait only for a single downward notch of -120. A larger or upward
  // delta, an Enter with Alt held, the right button or a lone release does not.
  const std::vector<SCase> cases = {
      {"left click", {Button(EWindowEvent::kMouseDown, 0), Button(EWindowEvent::kMouseUp, 0)}, true},
      {"left button held", {Button(EWindowEvent::kMouseDown, 0)}, true},
      {"Enter", {Key(13)}, true},
      {"Enter tapped between frames", {Key(13), Key(13, false)}, true},
      {"wheel down one notch", {Wheel(-120)}, true},
      {"wheel down two notches at once", {Wheel(-240)}, false},
      {"wheel up (the backlog, not advance)", {Wheel(120)}, false},
      {"Alt+Enter switches the screen instead", {Key(18), Key(13)}, false},
      {"right click", {Button(EWindowEvent::kMouseDown, 1), Button(EWindowEvent::kMouseUp, 1)}, false},
      {"a button release alone", {Button(EWindowEvent::kMouseUp, 0)}, false},
      {"a letter key", {Key('Z')}, false},
  };
  // Each case gets a fresh engine, so a key or button held in one case cannot affect the next.
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CWiredEngine w("One.@\nTwo.@\n");
    w.Frame();
    ASSERT_EQ(w.engine->GetState(), kStateClickWait);
    w.Send(c.events);
    EXPECT_EQ(w.messages->printed, (Lines{"One."})) << "nothing happens before the frame";
    w.Frame();
    EXPECT_EQ(w.messages->printed, c.ends ? (Lines{"One.", "Two."}) : (Lines{"One."}));
  }
}

TEST(EngineWiring, AHeldKeyEndsOneWaitAndARemappedRoleTakesOtherKeys) {
  CWiredEngine w("One.@\nTwo.@\nThree.@\n");
  w.Frame();
  w.Send({Key(13)});
  // Enter stays down across these frames, so only the first of them sees a new press.
  w.Frame();
  w.Frame();
  w.Frame();
  EXPECT_EQ(w.messages->printed, (Lines{"One.", "Two."})) << "holding Enter does not run through the next wait";
  w.Send({Key(13, false)});
  w.Frame();

  // Key code 90 replaces the decide role's keys, so Enter is ignored and the Key(90) press sent
  // later ends the wait.
  w.input->SetRoleKeys(kRoleDecide, "90");
  w.Send({Key(13)});
  w.Frame();
  EXPECT_EQ(w.messages->printed, (Lines{"One.", "Two."})) << "Enter no longer advances";
  // Enter is released first, so the following frame sees only the new key as a press.
  w.Send({Key(13, false), Key(90)});
  w.Frame();
  EXPECT_EQ(w.messages->printed, (Lines{"One.", "Two.", "Three."}));
  // The engine's reset brings the default keys back.
  ASSERT_FALSE(w.engine->Reset(false));
  // Reset restores the decide role's default code set, with 13 among them again.
  EXPECT_EQ(w.input->RoleCodes(kRoleDecide), (std::set<int>{1, 13, 137}));
}

TEST(EngineWiring, TheStageSeesThisFramesPointerAndItsEventsRunTheScript) {
  CWiredEngine w("*start\nWaiting.@\n*clicked\nClicked.@\n");
  // An 8x8 opaque red image placed at (4,4) covers pixels 4 to 11 on both axes.
  auto button = w.stage->stage().createImageLayer([] {
    auto s = std::make_shared<CSurface>();
    s->create(8, 8, kSurfaceFormatOpaque);
    s->fill(0xffff0000u);
    return s;
  }());
  button->setLeft(4);
  button->setTop(4);
  ASSERT_FALSE(w.stage->stage().setChild("button", button));
  w.stage->stage().flip();
  button->setHandler(kEventClick, w.stage->stage().events()->makeHandler(
                                      kEventClick, CScriptBlock("lyevent", {{"label", "clicked"}}, 1), false));
  w.Frame();
  ASSERT_EQ(w.engine->GetState(), kStateClickWait);

  // The move to (20,6) lies outside the button, so the pointer is present but no click reaches the
  // layer.
  w.Send({{EWindowEvent::kMouseMove, 0, false, 20, 6}});
  w.Frame();
  EXPECT_TRUE(w.stage->pointer().present);
  EXPECT_EQ(w.stage->pointer().game, (TPointF{20, 6}));
  EXPECT_FALSE(w.stage->pointer().click);
  // The press at (6,6) falls inside the button, and its click handler jumps to *clicked within the
  // same frame.
  w.Send({Button(EWindowEvent::kMouseDown, 0, 6, 6)});
  w.Frame();
  EXPECT_TRUE(w.stage->pointer().click);
  EXPECT_TRUE(w.stage->pointer().downEdge);
  EXPECT_EQ(w.messages->printed, (Lines{"Waiting.", "Clicked."})) << "the layer's click jumped to its label";

  // Drawing goes through the software renderer into its back buffer.
  w.engine->Draw();
  ASSERT_EQ(w.engine->GetRenderer(), w.renderer.get());
  // (5,5) lies on the red button and (0,0) on the uncovered background, which is black.
  EXPECT_EQ(w.renderer->backBuffer().getPixel(5, 5).value_or(0) & 0xffffffu, 0xff0000u);
  EXPECT_EQ(w.renderer->backBuffer().getPixel(0, 0).value_or(1) & 0xffffffu, 0u);
}

// Every name is a 4x4 opaque image of one colour; "missing" fails.
class CColourImages final : public IImageSource {
 public:
  // As elsewhere in these calls, true means failure: "missing" fails before any surface is made,
  // and a failed create fails too.
  bool loadByName(ISurface& surface, const std::string& name) override {
    if (name == "missing" || surface.create(4, 4, kSurfaceFormatOpaque)) return true;
    surface.fill(0xff00ff00u);
    return false;
  }
};

TEST(EngineWiring, TheAvoidImageCoversTheTreeAndGoesAway) {
  auto renderer = std::make_shared<CSoftwareRenderer>();
  ASSERT_FALSE(renderer->init(8, 8));
  auto surfaces = std::make_shared<CSurfaceManager>(std::make_shared<CColourImages>(), renderer, 0);
  CEngineStage stage(renderer, surfaces, nullptr, 8, 8, true);
  stage.ShowAvoidImage("avoid.png");
  stage.Draw();
  // The 4x4 image sits at the top left of the 8x8 buffer, so it covers (1,1) but not (6,6).
  EXPECT_EQ(renderer->backBuffer().getPixel(1, 1).value_or(0) & 0xffffffu, 0x00ff00u);
  EXPECT_EQ(renderer->backBuffer().getPixel(6, 6).value_or(1) & 0xffffffu, 0u);
  ASSERT_EQ(surfaces->boundSurfaces().size(), 1u);
  // An empty name hides the image and, as the check below shows, unbinds its surface.
  stage.ShowAvoidImage("");
  stage.Draw();
  EXPECT_EQ(renderer->backBuffer().getPixel(1, 1).value_or(1) & 0xffffffu, 0u);
  EXPECT_TRUE(surfaces->boundSurfaces().empty()) << "the image is released once it is no longer shown";
  // A name that fails to load leaves the buffer black instead of showing anything.
  stage.ShowAvoidImage("missing");
  stage.Draw();
  EXPECT_EQ(renderer->backBuffer().getPixel(1, 1).value_or(1) & 0xffffffu, 0u);
}

TEST(EngineWiring, SetUpMakesASoftwareRendererOfTheWindowsSizeOrFails) {
  CDynamicVariables& settings = CDynamicVariables::Instance();
  settings.SetString("ini.Boot", "main.iet");
  // Zero width and height leave the renderer's size to the window's client area.
  settings.SetInt("ini.Width", 0);
  settings.SetInt("ini.Height", 0);
  CScriptedWindowSystem windows;
  std::string error;
  SEngineSetup no_window;
  no_window.windows = &windows;
  // No window has been created yet, so set-up returns null and fills error.
  EXPECT_EQ(CreateGameEngine(std::move(no_window), error), nullptr) << "a window without client area";
  EXPECT_FALSE(error.empty());

  ASSERT_FALSE(windows.CreateWindow({0, 0, 48, 36, false, false}, ""));
  auto presenter = std::make_unique<CNullFramePresenter>();
  CNullFramePresenter* frames = presenter.get();
  SEngineSetup setup;
  setup.windows = &windows;
  setup.presenter = std::move(presenter);
  error.clear();
  auto engine = CreateGameEngine(std::move(setup), error);
  ASSERT_NE(engine, nullptr) << error;
  EXPECT_TRUE(engine->IsSoftwareRenderer());
  ASSERT_NE(engine->GetRenderer(), nullptr);
  EXPECT_EQ(engine->GetRenderer()->getWidth(), 48);
  EXPECT_EQ(engine->GetRenderer()->getHeight(), 36);
  engine->Draw();
  // Each Draw hands one frame to the presenter, carrying the renderer's width.
  EXPECT_EQ(frames->frames, 1) << "a drawn frame is presented";
  EXPECT_EQ(frames->lastWidth, 48);
}

}  // namespace
}  // namespace kavelin::test
