// The slider control: a track image and a knob image drawn above the layer tree; dragging the
// knob along the track reports an integer between two bounds.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "display/display_object.h"
#include "display/layer.h"
#include "display/pointer_input.h"
#include "graphics/graphics_renderer.h"
#include "graphics/image_loader.h"

namespace kavelin {

class CUISlider final : public CDisplayObject {
 public:
  // Names to values: "width" or "height" (int; which one is present picks the orientation),
  // "x", "y" (float), "background_path", "controller_path" (string), "var_min", "var_max",
  // "var_now" (int), "onslide" (ValueCallback).
  using ParameterSet = std::map<std::string, std::any>;
  using ValueCallback = std::function<void(int)>;

  enum EOrientation { kHorizontal = 0, kVertical = 1 };

  // renderer makes the images' surfaces (null: memory surfaces, nothing drawn); images decodes
  // them; input is the pointer the drag follows (null: no drags).
  CUISlider(GraphicsRendererPtr renderer, std::shared_ptr<IImageSource> images, std::shared_ptr<IPointerInput> input);

  // true = failure: an entry missing or of the wrong type, neither "width" nor "height", or an
  // image that does not load.
  bool configure(const ParameterSet& parameters);

  unsigned getDirty() const override;
  void endFrame() override;

  int orientation() const { return orientation_; }
  float travel() const { return travel_; }
  bool dragging() const { return dragging_; }
  const CLayerPtr& background() const { return background_; }
  const CLayerPtr& knob() const { return knob_; }

 protected:
  void onInput(const CMatrix2D& world, float opacity, unsigned dirty) override;
  void onDraw(const CMatrix2D& world, float opacity, unsigned dirty) override;

 private:
  bool loadImage(const std::any* name, const CLayerPtr& layer);
  // The knob's offset along the track for a value, and the value for an offset. A track without
  // travel or a range of 0 keeps the knob at the start and gives the minimum.
  float offsetFor(int value) const;
  int valueAt(float offset) const;

  GraphicsRendererPtr renderer_;
  std::shared_ptr<IImageSource> images_;
  std::shared_ptr<IPointerInput> input_;
  CLayerPtr background_;
  CLayerPtr knob_;
  int orientation_ = kHorizontal;
  float travel_ = 0;
  int minimum_ = 0;
  int range_ = 0;
  ValueCallback onSlide_;
  bool dragging_ = false;
  float last_ = 0;
  bool hasLast_ = false;
};

}  // namespace kavelin
