// The slider: configuration from the slider tag's parameters, the drag, and the two images.
#include "display/ui_slider.h"

#include <cmath>
#include <string>

namespace kavelin {

namespace {

// Null when the name is missing or its value holds another type.
template <typename T>
const T* Entry(const CUISlider::ParameterSet& parameters, const char* name) {
  const auto it = parameters.find(name);
  return it == parameters.end() ? nullptr : std::any_cast<T>(&it->second);
}

}  // namespace

CUISlider::CUISlider(GraphicsRendererPtr renderer, std::shared_ptr<IImageSource> images,
                     std::shared_ptr<IPointerInput> input)
    : renderer_(std::move(renderer)), images_(std::move(images)), input_(std::move(input)) {
  // The images take no pointer events of their own: the slider reads the pointer itself.
  background_ = std::make_shared<CLayer>(renderer_, nullptr);
  knob_ = std::make_shared<CLayer>(renderer_, nullptr);
}

// Returns true on failure (no name, a name that is not a string, no image source, or a failed
// load), and the layer's surface is then left as it was.
bool CUISlider::loadImage(const std::any* name, const CLayerPtr& layer) {
  const std::string* path = name ? std::any_cast<std::string>(name) : nullptr;
  if (!path || !images_) return true;
  SurfacePtr surface = renderer_ ? renderer_->createSurface() : std::make_shared<CSurface>();
  if (!surface || images_->loadByName(*surface, *path)) return true;
  layer->setSurface(std::move(surface));
  return false;
}

bool CUISlider::configure(const ParameterSet& parameters) {
  // "width" decides the orientation even when "height" is also present; neither value is read. A
  // true return means the slider was not configured.
  if (parameters.count("width"))
    orientation_ = kHorizontal;
  else if (parameters.count("height"))
    orientation_ = kVertical;
  else
    return true;
  const float* x = Entry<float>(parameters, "x");
  const float* y = Entry<float>(parameters, "y");
  const int* low = Entry<int>(parameters, "var_min");
  const int* high = Entry<int>(parameters, "var_max");
  const int* now = Entry<int>(parameters, "var_now");
  const ValueCallback* onSlide = Entry<ValueCallback>(parameters, "onslide");
  const auto background = parameters.find("background_path");
  const auto controller = parameters.find("controller_path");
  if (!x || !y || !low || !high || !now || !onSlide || background == parameters.end() || controller == parameters.end())
    return true;
  minimum_ = *low;
  // Wide bounds wrap as the script's integers do, not as undefined behaviour.
  range_ = static_cast<int>(static_cast<unsigned>(*high) - static_cast<unsigned>(*low));
  onSlide_ = *onSlide;

  if (loadImage(&background->second, background_)) return true;
  background_->setLeft(*x);
  background_->setTop(*y);
  if (loadImage(&controller->second, knob_)) return true;
  if (orientation_ == kHorizontal) {
    // travel_ is how far the knob's edge can move along the background.
    travel_ = background_->getWidth() - knob_->getWidth();
    knob_->setLeft(*x + offsetFor(*now));
    knob_->setTop(*y);
  } else {
    travel_ = background_->getHeight() - knob_->getHeight();
    knob_->setLeft(*x);
    knob_->setTop(*y + offsetFor(*now));
  }
  dragging_ = false;
  hasLast_ = false;
  return false;
}

// For example, minimum 0, range 100, travel 200 and value 25 give offset 50. A zero range or
// travel pins the knob at the start.
float CUISlider::offsetFor(int value) const {
  if (range_ == 0 || travel_ == 0) return 0;
  return static_cast<float>(static_cast<double>(value) - minimum_) * travel_ / static_cast<float>(range_);
}

int CUISlider::valueAt(float offset) const {
  if (range_ == 0 || travel_ == 0) return minimum_;
  // This is the inverse of offsetFor: offset 50 gives step 25. The cast truncates toward zero, and
  // the unsigned add wraps like range_.
  const float step = offset * static_cast<float>(range_) / travel_;
  // A value past the int range cannot come from a finite knob position, but stay defined anyway.
  if (!(std::fabs(step) < 2147483648.0f)) return minimum_;
  return static_cast<int>(static_cast<unsigned>(minimum_) + static_cast<unsigned>(static_cast<int>(step)));
}

void CUISlider::onInput(const CMatrix2D& world, float, unsigned) {
  // Releasing the primary button ends any drag.
  if (!input_ || !input_->isPrimaryDown()) {
    dragging_ = false;
    return;
  }
  CMatrix2D inverse;
  if (!world.invert(inverse)) return;
  const TPointF client = input_->mouseClientPoint();
  // The +0.5 samples the pixel's centre before mapping into the slider's coordinates.
  TPointF point = inverse.map(client.x + 0.5f, client.y + 0.5f);
  const bool horizontal = orientation_ == kHorizontal;
  // The knob's centre follows the pointer.
  if (horizontal)
    point.x -= knob_->getWidth() / 2;
  else
    point.y -= knob_->getHeight() / 2;

  if (!dragging_) {
    // A drag starts only on the press itself inside the background, edges included, and that frame
    // does not move the knob.
    if (input_->isPrimaryDownEdge() && background_->getLeft() <= point.x && point.x <= background_->getRight() &&
        background_->getTop() <= point.y && point.y <= background_->getBottom()) {
      dragging_ = true;
      // A new drag moves the knob at its first step even to where the last one ended.
      hasLast_ = false;
    }
    return;
  }

  const float along = horizontal ? point.x : point.y;
  // A pointer that has not moved along the axis sends no new onslide.
  if (hasLast_ && along == last_) return;
  last_ = along;
  hasLast_ = true;
  const float start = horizontal ? background_->getLeft() : background_->getTop();
  const float end = horizontal ? background_->getRight() : background_->getBottom();
  const float knobSize = horizontal ? knob_->getWidth() : knob_->getHeight();
  float position;
  // Inside the travel the knob follows the pointer, before it the knob sits at the start, and past
  // it the knob goes to end - knobSize + 1.
  if (start <= along && along < start + travel_)
    position = along;
  else if (along < start)
    position = start;
  else
    position = end - knobSize + 1;
  if (horizontal)
    knob_->setLeft(position);
  else
    knob_->setTop(position);
  // onslide receives the value at the knob's offset from the start on every moving step.
  if (onSlide_) onSlide_(valueAt(position - start));
}

void CUISlider::onDraw(const CMatrix2D& world, float opacity, unsigned) {
  // The knob is drawn after the background so it stays on top.
  background_->draw(world, opacity);
  knob_->draw(world, opacity);
}

unsigned CUISlider::getDirty() const {
  return CDisplayObject::getDirty() | background_->getDirty() | knob_->getDirty();
}

void CUISlider::endFrame() {
  CDisplayObject::endFrame();
  background_->endFrame();
  knob_->endFrame();
}

}  // namespace kavelin
