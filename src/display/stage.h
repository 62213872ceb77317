// The stage: the root of the layer tree, the transition layer, the overlays drawn above the tree,
// and the once-per-frame input and drawing passes through the renderer.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/kavelin_layer.h"
#include "display/layer_events.h"
#include "display/pointer_input.h"
#include "display/stage_layout.h"
#include "graphics/graphics_renderer.h"
#include "graphics/surface_manager.h"
#include "graphics/window_picture.h"
#include "platform/clock.h"

namespace kavelin {

class CAnimationLayer;

enum : int {
  kTransitionNone = 0,
  kTransitionCrossFade = 1,
  kTransitionRule = 2,
};

class CStage {
 public:
  // renderer draws everything; manager (may be null) lends images to layers; input feeds the
  // pointer events. Makes the root group and the transition layer with its game-sized surface
  // (format 1, render target).
  CStage(GraphicsRendererPtr renderer, std::shared_ptr<CSurfaceManager> manager, std::shared_ptr<IPointerInput> input,
         int gameWidth, int gameHeight);
  ~CStage();
  CStage(const CStage&) = delete;
  CStage& operator=(const CStage&) = delete;

  int gameWidth() const { return gameWidth_; }
  int gameHeight() const { return gameHeight_; }
  const GraphicsRendererPtr& renderer() const { return renderer_; }
  const std::shared_ptr<CSurfaceManager>& surfaceManager() const { return manager_; }
  const std::shared_ptr<IPointerInput>& input() const { return input_; }
  // The interpreter's side of layer events; the engine sets its sink.
  const std::shared_ptr<CLayerEvents>& events() const { return events_; }
  void setTweenRegistry(std::weak_ptr<ITweenRegistry> registry);
  // The time of the frame being run, as the engine passes it to its update: animations read it,
  // so one frame's passes see one time and fixed-step runs pick the same frames every time.
  void setFrameTime(std::uint32_t now) { frameClock_->Set(now); }
  const std::shared_ptr<CManualClock>& frameClock() const { return frameClock_; }

  // --- the tree ---
  const CKavelinLayerPtr& root() const { return root_; }
  // A new empty tree (the engine's reset): every layer, edit and transition goes; overlays,
  // message layers and side bars stay.
  void resetTree();
  // "!" is the root; otherwise the dotted id in the edited children maps.
  CLayerSetPtr findLayer(const std::string& id) const;
  bool setChild(const std::string& id, CLayerSetPtr layer) { return root_->setChild(id, std::move(layer)); }
  std::vector<std::string> deleteLayer(const std::string& id) { return root_->deleteLayer(id); }
  bool renameLayer(const std::string& id, const std::string& newId) { return root_->renameLayer(id, newId); }

  // --- making layers ---
  CLayerPtr createLayer() const;
  CKavelinLayerPtr createGroup() const;
  // An image layer showing surface; a lease is released once, when no page uses it any more.
  CKavelinLayerPtr createImageLayer(SurfacePtr surface) const;
  CKavelinLayerPtr createImageLayer(SurfaceLeasePtr lease) const;
  // A direct (unpaged) layer wrapping an animation layer or the backlog.
  CKavelinLayerPtr createDirectLayer(DisplayObjectPtr object) const;
  // An empty animation on the frame clock.
  std::shared_ptr<CAnimationLayer> createAnimationLayer() const;

  // --- layout ---
  // Fits the game screen into a client area of W x H pixels: the stage matrix, the bars (tiled with
  // the side picture, or black) and the pointer mapping the caller applies. A renderer that scales
  // when presenting keeps drawing at the game size with the identity matrix and no bar layers; it
  // gets the layout, bars included, for its presentation. Returns the new layout.
  const SStageLayout& layoutScreen(int clientWidth, int clientHeight);
  // The layout last applied: factor, offsets, client size and bars (the identity at start).
  const SStageLayout& layout() const { return layout_; }
  // With side cut the game fills the client area and its overflow is cut instead of showing bars.
  void setSideCut(bool on) { sideCut_ = on; }
  // The picture tiled into the bars (format 1 or 2); null: black bars. Used by the next layout.
  void setSidePicture(SurfacePtr picture) { sidePicture_ = std::move(picture); }
  // A transition's edited page is drawn again at the next frame (its target was reset).
  void redrawTransition() {
    if (transitionKind_ != kTransitionNone) transitionFresh_ = true;
  }
  // Game coordinates -> back-buffer pixels (scaling and letterbox offset; the identity when the
  // renderer scales when presenting, its back buffer being in game pixels). Hit tests compare the
  // pointer's client point in those pixels.
  void setStageMatrix(const CMatrix2D& matrix);
  const CMatrix2D& stageMatrix() const { return stageMatrix_; }
  // Game coordinates -> the transition surface (the identity unless the game says otherwise).
  void setEditedPageMatrix(const CMatrix2D& matrix) { editedMatrix_ = matrix; }

  // The two side-bar layers (hidden until the screen layout shows them) and the one format-1
  // surface both show; drawn last, in window pixels. Bar 0 stays at (0, 0).
  const CLayerPtr& sideBar(int index) const { return sideBars_[index & 1]; }
  const SurfacePtr& sideBarSurface() const { return sideBarSurface_; }

  // The picture drawn last of all, after the side bars (the full-window video); null = none.
  void setWindowPicture(std::shared_ptr<IWindowPicture> picture) { windowPicture_ = std::move(picture); }

  // --- overlays: UI controls and message layers, drawn after the tree ---
  void setOverlay(const std::string& id, DisplayObjectPtr object);
  DisplayObjectPtr overlay(const std::string& id) const;
  // Removes every overlay (the engine's reset ends the sliders with the tree).
  void clearOverlays();
  // The engine-drawn dialog and text field: in window pixels, drawn after the side bars, by id.
  void setTopObject(const std::string& id, DisplayObjectPtr object);
  void setMessageLayer(const std::string& name, DisplayObjectPtr layer);
  DisplayObjectPtr messageLayer(const std::string& name) const;
  void setMessageLayerHidden(const std::string& name, bool hidden);
  // The tweens acting on a message layer, kept by name like a script layer keeps its own: killed
  // when the layer is replaced or removed, finished by lytweendel.
  void attachMessageTween(const std::string& name, int id) { messageTweens_[name].insert(id); }
  void stopMessageTweens(const std::string& name);
  void finishMessageTweens(const std::string& name);

  // --- the frame ---
  // The input pass: pointer events of the tree (topmost first), then overlays and shown message
  // layers.
  void update();
  // Draws and presents one frame; false when power saving skipped it.
  bool draw();
  void setPowerSaving(bool on) { powerSaving_ = on; }
  bool powerSaving() const { return powerSaving_; }
  // A window paint request: the next frame is drawn.
  void invalidate() { forcedFrames_ = std::max(forcedFrames_, 1); }
  // Makes every pending change of the tree visible.
  void flip();

  // --- transitions: the displayed page with the edited page drawn over it ---
  // kind 1 cross-fade (the transition layer's opacity is animated from 0), kind 2 rule (the
  // rule, format 0, becomes the transition layer's mask; step runs from -vague to 255 + vague).
  void beginTransition(int kind, SurfacePtr rule = nullptr, int vague = 0);
  void setTransitionStep(int step);
  // Flips and returns to plain drawing.
  void endTransition();
  // Cancels a transition without flipping (the rule and values are cleared).
  void cancelTransition();
  int transitionKind() const { return transitionKind_; }
  const CLayerPtr& transitionLayer() const { return transitionLayer_; }

  // One line per node of the displayed tree: id, kind, position, size, alpha, mode.
  std::string dump() const;

 private:
  bool anythingDirty() const;
  // A script layer of the given kind over object, attached to the stage's tweens.
  CKavelinLayerPtr makeNode(CLayerSet::EKind kind, DisplayObjectPtr object = nullptr) const;

  GraphicsRendererPtr renderer_;
  std::shared_ptr<CSurfaceManager> manager_;
  std::shared_ptr<IPointerInput> input_;
  std::shared_ptr<CLayerEvents> events_;
  std::weak_ptr<ITweenRegistry> tweens_;
  int gameWidth_;
  int gameHeight_;
  CKavelinLayerPtr root_;
  CLayerPtr transitionLayer_;
  SurfacePtr transitionSurface_;
  int transitionKind_ = kTransitionNone;
  bool transitionFresh_ = false;  // the edited page must be captured before the next draw
  int transitionVague_ = 0;
  std::array<CLayerPtr, 2> sideBars_;
  SurfacePtr sideBarSurface_;
  std::shared_ptr<IWindowPicture> windowPicture_;
  SurfacePtr sidePicture_;
  bool sideCut_ = false;
  SStageLayout layout_;
  CMatrix2D stageMatrix_;
  CMatrix2D editedMatrix_;
  std::map<std::string, DisplayObjectPtr> overlays_;
  std::map<std::string, DisplayObjectPtr> topObjects_;
  struct CMessageEntry {
    DisplayObjectPtr layer;
    bool hidden = false;
  };
  std::map<std::string, CMessageEntry> messageLayers_;
  std::map<std::string, std::set<int>> messageTweens_;
  std::shared_ptr<CManualClock> frameClock_ = std::make_shared<CManualClock>();
  bool powerSaving_ = false;
  int forcedFrames_ = 2;  // frames drawn whatever the dirty bits say (2 at start)
  int framesDrawn_ = 0;
  bool dirtySeen_ = false;  // something was dirty before the input pass consumed its bits
};

}  // namespace kavelin
