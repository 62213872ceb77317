// Script-layer nodes: a group with children, a direct wrapper of an unpaged object, or an image
// layer; each keeps a displayed and an edited page so that tag edits stay invisible until a flip.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/layer.h"

namespace kavelin {

class CLayerSet : public virtual ILayer, public std::enable_shared_from_this<CLayerSet> {
 public:
  enum EKind : int { kGroup = 0, kDirect = 1, kImage = 2 };
  // Byte-wise id order is the stacking order: the first child is drawn first (lowest).
  using Children = std::map<std::string, std::shared_ptr<CLayerSet>>;

  // A group makes its own property holder; a direct layer wraps object; an image layer wraps the
  // render layer given as object.
  CLayerSet(EKind kind, GraphicsRendererPtr renderer, DisplayObjectPtr object = nullptr);
  ~CLayerSet() override;

  EKind kind() const { return kind_; }
  const GraphicsRendererPtr& renderer() const { return renderer_; }

  // --- the tree, addressed by dotted ids (the edited children maps) ---
  std::shared_ptr<CLayerSet> findLayer(const std::string& id) const;
  // Inserts, replaces or (layer null) removes the child at id; missing groups on the way are made.
  // true = failure: a node on the way is not a group.
  bool setChild(const std::string& id, std::shared_ptr<CLayerSet> layer);
  // Removes id with its descendants; the removed full ids, empty when id does not exist.
  std::vector<std::string> deleteLayer(const std::string& id);
  // true = failure (id missing, or newId cannot be placed; the layer then stays where it was).
  bool renameLayer(const std::string& id, const std::string& newId);
  // prefix and the full ids of all descendants, in stacking order.
  void collectIds(const std::string& prefix, std::vector<std::string>& out) const;

  // --- pages ---
  // The object tag edits go to (cloned from the displayed one at the first edit of a page cycle).
  DisplayObjectPtr getEditable();
  const DisplayObjectPtr& displayedObject() const { return properties_[displayedPage_]; }
  const DisplayObjectPtr& editedObject() const { return properties_[editedPage_]; }
  const Children& displayedChildren() const { return children_[displayedChildren_]; }
  const Children& editedChildren() const { return children_[editedChildren_]; }
  bool hasEdits() const { return displayedPage_ != editedPage_ || displayedChildren_ != editedChildren_; }
  // Makes every pending change of this subtree visible.
  void flip();
  // Draws the displayed page, or the edited one (transition capture).
  void drawPage(const CMatrix2D& parent, float parentOpacity, bool edited);
  // Dirty bits of a page of this subtree (the displayed one is getDirty).
  virtual unsigned pageDirty(bool edited) const;
  virtual bool directEdit() const { return false; }

  // --- intermediate rendering of a group ---
  // 0 off; 1 on with format 2; 2 on with format 1; any other value on, format unchanged.
  void setIntermediateRender(int mode);
  bool intermediateRender() const { return intermediateOn_; }
  int intermediateFormat() const { return intermediateFormat_; }
  void setIntermediateMask(SurfaceLeasePtr mask);
  // The offscreen layer of the displayed page (null when off or not drawn yet).
  CLayerPtr intermediateLayer() const { return intermediate_[displayedPage_]; }

  // --- IDisplayObject: getters read the displayed page, setters write both pages ---
  DisplayObjectPtr clone(bool copyState) const override;
  void processInput(const CMatrix2D& parent, float parentOpacity) override;
  void draw(const CMatrix2D& parent, float parentOpacity) override { drawPage(parent, parentOpacity, false); }
  float getLeft() const override { return displayedObject()->getLeft(); }
  float getTop() const override { return displayedObject()->getTop(); }
  float getRight() const override { return displayedObject()->getRight(); }
  float getBottom() const override { return displayedObject()->getBottom(); }
  float getWidth() const override { return displayedObject()->getWidth(); }
  float getHeight() const override { return displayedObject()->getHeight(); }
  float getAlpha() const override { return displayedObject()->getAlpha(); }
  float getAnchorX() const override { return displayedObject()->getAnchorX(); }
  float getAnchorY() const override { return displayedObject()->getAnchorY(); }
  float getXScale() const override { return displayedObject()->getXScale(); }
  float getYScale() const override { return displayedObject()->getYScale(); }
  float getRotate() const override { return displayedObject()->getRotate(); }
  bool getReverseX() const override { return displayedObject()->getReverseX(); }
  bool getReverseY() const override { return displayedObject()->getReverseY(); }
  TRectF getClip() const override { return displayedObject()->getClip(); }
  int getLayerMode() const override { return displayedObject()->getLayerMode(); }
  bool getNegative() const override { return displayedObject()->getNegative(); }
  bool getGrayscale() const override { return displayedObject()->getGrayscale(); }
  std::uint32_t getColorMultiply() const override { return displayedObject()->getColorMultiply(); }
  bool getVisible() const override { return displayedObject()->getVisible(); }
  // Own bits | the displayed children's (recursive) | the intermediate layer's.
  unsigned getDirty() const override { return pageDirty(false); }
  void setLeft(float v) override;
  void setTop(float v) override;
  void setAlpha(float v) override;
  void setAnchorX(float v) override;
  void setAnchorY(float v) override;
  void setXScale(float v) override;
  void setYScale(float v) override;
  void setRotate(float v) override;
  void setReverseX(bool v) override;
  void setReverseY(bool v) override;
  void setClip(const TRectF& v) override;
  void setLayerMode(int v) override;
  void setNegative(bool v) override;
  void setGrayscale(bool v) override;
  void setColorMultiply(std::uint32_t v) override;
  void setVisible(bool v) override;
  void addDirty(unsigned bits) override;
  void extendBounds(SBounds& bounds, const CMatrix2D& matrix, bool matrixIsWorld, bool pixelEdges) const override;
  void endFrame() override;

  // --- ILayer: the displayed image layer's values; setters write both pages at once ---
  SurfacePtr getSurface() const override;
  SurfacePtr getMask() const override;
  std::uint32_t getColorKey() const override;
  void getTransition(int& vague, int& step) const override;
  int getClickableThreshold() const override;
  bool getDraggable() const override;
  TRectF getDragArea() const override;
  LayerHandler getHandler(int kind) const override;
  bool getHandlerEnabled(int kind) const override;
  void setSurface(SurfacePtr surface) override;
  void setMask(SurfacePtr mask) override;
  void setColorKey(std::uint32_t rgb) override;
  void setTransition(int vague, int step) override;
  void setClickableThreshold(int threshold) override;
  void setDraggable(bool value) override;
  void setDragArea(const TRectF& area) override;
  void setHandler(int kind, LayerHandler handler) override;
  void setHandlerEnabled(int kind, bool enabled) override;
  void beginDrag() override;

  // The displayed render layer of an image layer, else null.
  CLayerPtr displayedLayer() const { return std::dynamic_pointer_cast<CLayer>(displayedObject()); }

  // Lines "id kind rect opacity mode" with children indented, for tests and the debugger.
  void dump(std::string& out, const std::string& id, int depth) const;

 protected:
  // A new empty group of the same class, for the missing nodes of a dotted id.
  virtual std::shared_ptr<CLayerSet> makeEmptyGroup() const;
  // Runs before the page is drawn (video sources update here).
  virtual void beforeDraw(bool /*edited*/) {}

 private:
  class CPropertyHolder;
  friend class CPropertyHolder;

  Children& editChildren();
  // Applies f to the displayed object and, when the pages differ, to the edited one.
  template <typename F>
  void both(F f);
  template <typename F>
  void bothLayers(F f);
  void drawChildren(const CMatrix2D& world, float opacity, unsigned dirty);
  void inputChildren(const CMatrix2D& world, float opacity);
  // true when the subtree was drawn through the offscreen image.
  bool drawIntermediate(const CMatrix2D& world, float opacity, unsigned dirty, bool edited);
  void linkPagemates();

  const EKind kind_;
  GraphicsRendererPtr renderer_;
  std::array<DisplayObjectPtr, 2> properties_;
  int displayedPage_ = 0;
  int editedPage_ = 0;
  std::array<Children, 2> children_;
  int displayedChildren_ = 0;
  int editedChildren_ = 0;
  bool intermediateOn_ = false;
  int intermediateFormat_ = kSurfaceFormatAlpha;
  std::array<CLayerPtr, 2> intermediate_;  // per page slot
  std::array<TPointF, 2> intermediateOrigin_;
  SurfaceLeasePtr intermediateMask_;
  unsigned pending_ = 0;  // bit 1 << page slot: that image must be re-rendered
  bool inEditedPass_ = false;
};

using CLayerSetPtr = std::shared_ptr<CLayerSet>;

}  // namespace kavelin
