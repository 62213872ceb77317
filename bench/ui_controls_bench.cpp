// The engine-drawn controls, each against a baseline in the same run: a keystroke into a text
// field holding 1,000 characters (glyph advances cached, the picture painted again) against one
// holding 10; opening the dialog with the installed font found for the first time against the
// cached face; the slider's input and draw pass against its two images as plain layers.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "display/dialog.h"
#include "display/recording_renderer.h"
#include "display/text_field.h"
#include "display/ui_slider.h"
#include "text/ui_text_raster.h"

namespace {

using namespace kavelin;

TextRasterFactory Fonts() {
  return [](const std::string& face, int size) -> std::unique_ptr<ITextRaster> {
    if (auto raster = CreateUiTextRaster(face, size)) return raster;
    return std::make_unique<CFixedTextRaster>(size);
  };
}

// A character typed and taken back, each followed by the repaint the next frame does.
void Keystrokes(benchmark::State& state, int length) {
  auto renderer = std::make_shared<CRecordingRenderer>(1280, 720);
  renderer->setRecording(false);
  CTextField field(renderer, Fonts(), nullptr);
  field.Place(0, 0, 640, 24, std::string(static_cast<std::size_t>(length), 'a'), 0);
  field.paintNow();
  SWindowEvent typed{EWindowEvent::kTextInput};
  typed.text = "b";
  SWindowEvent back{EWindowEvent::kKeyDown};
  back.key = kVkBack;
  for (auto _ : state) {
    field.HandleEvent(typed, 5000);
    field.paintNow();
    field.HandleEvent(back, 5000);
    field.paintNow();
  }
}
void BM_KeystrokeShortField(benchmark::State& state) { Keystrokes(state, 10); }
void BM_KeystrokeLongField(benchmark::State& state) { Keystrokes(state, 1000); }
BENCHMARK(BM_KeystrokeShortField);
BENCHMARK(BM_KeystrokeLongField);

void BM_DialogOpenCachedFace(benchmark::State& state) {
  auto renderer = std::make_shared<CRecordingRenderer>(1280, 720);
  renderer->setRecording(false);
  CDialog dialog(renderer, CreateUiTextRaster("Tahoma", CDialog::kLineHeight), nullptr);
  for (auto _ : state) {
    dialog.Open(1280, 720, "Title", "A question\nof two lines", true, false, nullptr, 0);
    dialog.paintNow();
    dialog.Close();
  }
}
void BM_DialogOpenNewRaster(benchmark::State& state) {
  // The face is looked up and every glyph rendered again for each dialog.
  auto renderer = std::make_shared<CRecordingRenderer>(1280, 720);
  renderer->setRecording(false);
  for (auto _ : state) {
    CDialog dialog(renderer, CreateUiTextRaster("Tahoma", CDialog::kLineHeight), nullptr);
    dialog.Open(1280, 720, "Title", "A question\nof two lines", true, false, nullptr, 0);
    dialog.paintNow();
  }
}
BENCHMARK(BM_DialogOpenCachedFace);
BENCHMARK(BM_DialogOpenNewRaster);

class CPlainImages final : public IImageSource {
 public:
  bool loadByName(ISurface& surface, const std::string& name) override {
    return surface.create(name == "track" ? 200 : 20, 20, kSurfaceFormatAlpha);
  }
};

void BM_SliderFrame(benchmark::State& state) {
  auto renderer = std::make_shared<CRecordingRenderer>(1280, 720);
  renderer->setRecording(false);
  auto pointer = std::make_shared<CPointerState>();
  CUISlider slider(renderer, std::make_shared<CPlainImages>(), pointer);
  slider.configure({{"width", 0},
                    {"x", 10.0f},
                    {"y", 10.0f},
                    {"background_path", std::string("track")},
                    {"controller_path", std::string("knob")},
                    {"var_min", 0},
                    {"var_max", 100},
                    {"var_now", 0},
                    {"onslide", CUISlider::ValueCallback([](int v) { benchmark::DoNotOptimize(v); })}});
  pointer->moveTo(20, 20);
  pointer->down = pointer->downEdge = true;
  slider.processInput(CMatrix2D(), 1.0f);
  pointer->downEdge = false;
  float x = 20;
  for (auto _ : state) {
    x = x > 200 ? 20 : x + 1;  // a drag that moves every frame
    pointer->moveTo(x, 20);
    slider.processInput(CMatrix2D(), 1.0f);
    slider.draw(CMatrix2D(), 1.0f);
    slider.endFrame();
  }
}
void BM_TwoPlainLayers(benchmark::State& state) {
  // Baseline: the same two images drawn as layers, one of them moved each frame.
  auto renderer = std::make_shared<CRecordingRenderer>(1280, 720);
  renderer->setRecording(false);
  CPlainImages images;
  auto trackLayer = std::make_shared<CLayer>(renderer, nullptr);
  auto knobLayer = std::make_shared<CLayer>(renderer, nullptr);
  CLayer& track = *trackLayer;
  CLayer& knob = *knobLayer;
  auto a = std::make_shared<CSurface>(), b = std::make_shared<CSurface>();
  images.loadByName(*a, "track");
  images.loadByName(*b, "knob");
  track.setSurface(a);
  knob.setSurface(b);
  float x = 20;
  for (auto _ : state) {
    x = x > 200 ? 20 : x + 1;
    knob.setLeft(x);
    track.processInput(CMatrix2D(), 1.0f);
    knob.processInput(CMatrix2D(), 1.0f);
    track.draw(CMatrix2D(), 1.0f);
    knob.draw(CMatrix2D(), 1.0f);
    track.endFrame();
    knob.endFrame();
  }
}
BENCHMARK(BM_SliderFrame);
BENCHMARK(BM_TwoPlainLayers);

}  // namespace

BENCHMARK_MAIN();
