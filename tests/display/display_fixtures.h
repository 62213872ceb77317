// Shared fakes of the display tests: surfaces, an image source, the interpreter's event sink, a
// video source and a tween registry.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "display/layer_events.h"
#include "display/recording_renderer.h"
#include "display/stage.h"
#include "display/tween_registry.h"
#include "graphics/image_loader.h"
#include "graphics/surface.h"
#include "graphics/video_layer.h"

namespace kavelin::test {

inline SurfacePtr MakeSurface(int w, int h, int format = kSurfaceFormatAlpha, std::uint32_t fill = 0xff808080u) {
  auto s = std::make_shared<CSurface>();
  if (s->create(w, h, format)) return nullptr;
  s->fill(fill);
  return s;
}

inline void SetPixel(ISurface& s, int x, int y, std::uint32_t argb) {
  std::uint8_t* p = s.row(y) + static_cast<std::size_t>(x) * 4;
  p[0] = argb & 0xff;
  p[1] = (argb >> 8) & 0xff;
  p[2] = (argb >> 16) & 0xff;
  p[3] = argb >> 24;
}

// Every name "WxH" loads as a grey format-2 image of that size; other names fail.
class CFakeImages final : public IImageSource {
 public:
  bool loadByName(ISurface& surface, const std::string& name) override {
    const auto x = name.find('x');
    if (x == std::string::npos) return true;
    const int w = std::stoi(name.substr(0, x)), h = std::stoi(name.substr(x + 1));
    if (surface.create(w, h, kSurfaceFormatAlpha)) return true;
    surface.fill(0xff808080u);
    return false;
  }
};

class CFakeSink final : public ILayerEventSink {
 public:
  bool isAvoiding() const override { return avoiding; }
  int runState() const override { return state; }
  void dispatchEvent(const CScriptBlock& tag) override { dispatched.push_back(tag.GetAttribute("label")); }
  void addPendingEvent(const CScriptBlock& tag) override { pending.push_back(tag.GetAttribute("label")); }

  bool avoiding = false;
  int state = 0;
  std::vector<std::string> dispatched;
  std::vector<std::string> pending;
};

inline CScriptBlock EventTag(const std::string& label) { return CScriptBlock("lyevent", {{"label", label}}, 1); }

class CFakeVideo final : public IVideoLayer {
 public:
  bool open(SurfacePtr, CFilePtr, bool) override { return false; }
  void update() override { ++updates; }
  bool isPlaying() const override { return playing; }
  void setDelayMargin(int) override {}
  void setFinishHandler(std::function<void()>) override {}
  int updates = 0;
  bool playing = true;
};

class CFakeTweens final : public ITweenRegistry {
 public:
  void stopTween(int id) override { stopped.push_back(id); }
  void finishTween(int id) override { finished.push_back(id); }
  std::vector<int> stopped;
  std::vector<int> finished;
};

// A stage on a recording renderer with a settable pointer, 640x480.
struct CStageFixture {
  std::shared_ptr<CRecordingRenderer> renderer = std::make_shared<CRecordingRenderer>(640, 480);
  std::shared_ptr<CPointerState> pointer = std::make_shared<CPointerState>();
  std::shared_ptr<CFakeImages> images = std::make_shared<CFakeImages>();
  std::shared_ptr<CSurfaceManager> manager =
      std::make_shared<CSurfaceManager>(images, std::make_shared<CMemorySurfaceFactory>(), 0);
  CStage stage{renderer, manager, pointer, 640, 480};

  // Adds an image layer of w x h at (left, top) to the displayed tree at once.
  CKavelinLayerPtr add(const std::string& id, int w, int h, float left = 0, float top = 0,
                       int format = kSurfaceFormatAlpha) {
    auto layer = stage.createImageLayer(MakeSurface(w, h, format));
    layer->setLeft(left);
    layer->setTop(top);
    stage.setChild(id, layer);
    stage.flip();
    return layer;
  }
  // Draws objects in drawing order for the last frame: the draws whose target is the back buffer.
  std::vector<const void*> drawnObjects() const {
    std::vector<const void*> out;
    for (const auto& d : renderer->draws())
      if (!d.target) out.push_back(d.object);
    return out;
  }
  static const void* object(const CKavelinLayerPtr& layer) { return layer->displayedLayer().get(); }
  void frame() {
    renderer->reset();
    stage.update();
    stage.draw();
  }
};

}  // namespace kavelin::test
