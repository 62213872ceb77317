// The script layer scripts build: a paged tree node with the property parser of the layer tags,
// an optional video source, the surface manager for its images, and its attached tweens.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "display/layer_set.h"
#include "display/tween_registry.h"
#include "graphics/surface_manager.h"
#include "graphics/video_layer.h"

namespace kavelin {

class CKavelinLayer : public CLayerSet {
 public:
  using Attributes = std::map<std::string, std::string>;

  CKavelinLayer(EKind kind, GraphicsRendererPtr renderer, std::shared_ptr<CSurfaceManager> manager,
                DisplayObjectPtr object = nullptr);
  ~CKavelinLayer() override;

  // Edits go to the displayed page at once (the backlog screen's layers).
  bool directEdit() const override { return directEdit_; }
  void setDirectEdit(bool value) { directEdit_ = value; }

  // The display properties present in attributes, in table order, on the edited page: left, top,
  // alpha, anchorx, anchory, xscale, yscale, rotate, reversex, reversey, clip, layermode,
  // negative, grayscale, colormultiply, visible.
  void applyProperties(const Attributes& attributes);
  // The render-layer and group properties of lyprop: clickablethreshold, draggable, dragarea,
  // intermediate_render, intermediate_render_mask. true = the mask image could not be loaded.
  bool applyRenderProperties(const Attributes& attributes);

  void setVideo(std::shared_ptr<IVideoLayer> video) { video_ = std::move(video); }
  const std::shared_ptr<IVideoLayer>& video() const { return video_; }

  void setTweenRegistry(std::weak_ptr<ITweenRegistry> registry) { tweenRegistry_ = std::move(registry); }
  void attachTween(int id) { tweens_.insert(id); }
  void detachTween(int id) { tweens_.erase(id); }
  const std::set<int>& tweens() const { return tweens_; }
  // Kills every attached tween (no completion runs) and forgets the ids.
  void stopTweens();
  // Finishes every attached tween and forgets the ids. A completion may delete this very layer
  // (a "delete" tween): the caller holds a reference until the call returns.
  void finishTweens();

  const std::shared_ptr<CSurfaceManager>& surfaceManager() const { return manager_; }
  unsigned pageDirty(bool edited) const override;

 protected:
  std::shared_ptr<CLayerSet> makeEmptyGroup() const override;
  void beforeDraw(bool edited) override;

 private:
  bool directEdit_ = false;
  std::shared_ptr<IVideoLayer> video_;
  std::shared_ptr<CSurfaceManager> manager_;
  std::weak_ptr<ITweenRegistry> tweenRegistry_;
  std::set<int> tweens_;
};

using CKavelinLayerPtr = std::shared_ptr<CKavelinLayer>;

// The display properties of applyProperties, applied to any object at once (message layers).
void ApplyDisplayProperties(IDisplayObject& object, const std::map<std::string, std::string>& attributes);

}  // namespace kavelin
