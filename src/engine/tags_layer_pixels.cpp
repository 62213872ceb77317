// The layer tags that work on pixels: lyedit, lysave, and the screenshot tags takess and savess.
#include <cmath>

#include "display/animation_layer.h"
#include "display/surface_lease.h"
#include "engine/layer_pixels.h"
#include "engine/tags_layer.h"
#include "graphics/png_image.h"

namespace kavelin {
namespace {
using namespace layer_tags;

constexpr char kNotEditable[] = "このレイヤーはピクセル操作できません。";
constexpr char kBlendNotEditable[] =
    "この画像は別のレイヤーに economize=\"1\" で読み込まれているため、使用できません。";
constexpr char kNoCapture[] = "takessタグを実行せずにsavessタグが実行されました。";

// A new image for a render layer, keeping its mask: setSurface alone would drop it.
void ReplaceImage(CLayer& layer, SurfacePtr image) {
  const SurfacePtr mask = layer.getMask();
  SurfaceLeasePtr mask_lease = layer.maskLease();
  layer.setSurface(std::move(image));
  if (mask_lease) {
    layer.setLeasedMask(std::move(mask_lease));
  } else if (mask) {
    layer.setMask(mask);
  }
}

bool Addressable(ISurface& surface) { return surface.getWidth() == 0 || surface.row(0) != nullptr; }

// The render layers lyedit changes: the edited page of an image layer, or every frame of an
// animation (shared by both pages: animations show at once). Empty with the message of what is
// missing.
std::vector<CLayerPtr> EditableImages(CLayerSet& layer, const char*& error) {
  std::vector<CLayerPtr> out;
  error = kNoSurface;
  if (layer.kind() == CLayerSet::kImage) {
    CLayerPtr image = std::dynamic_pointer_cast<CLayer>(layer.getEditable());
    if (!image || !image->getSurface()) return {};
    if (!Addressable(*image->getSurface())) {
      error = kNotEditable;
      return {};
    }
    out.push_back(std::move(image));
    return out;
  }
  const auto animation = std::dynamic_pointer_cast<CAnimationLayer>(layer.editedObject());
  if (!animation) return {};
  for (const auto& [time, object] : animation->getFrames()) {
    if (!object) continue;  // the end marker
    CLayerPtr frame = std::dynamic_pointer_cast<CLayer>(object);
    if (!frame || !frame->getSurface()) {
      error = "このアニメーションレイヤーにはサーフェイスが含まれていないフレームがあります。";
      return {};
    }
    if (!Addressable(*frame->getSurface())) {
      error = "このアニメーションレイヤーにはピクセル操作できないフレームがあります。";
      return {};
    }
    out.push_back(std::move(frame));
  }
  return out;
}

// The image a layer edit may write into: its own when nothing else holds it (neither the other
// page, nor the surface manager's name), else a private copy that replaces it.
SurfacePtr PrivateImage(CLayer& layer, IGraphicsRenderer* renderer) {
  SurfacePtr image = layer.getSurface();
  // This function's copy and the layer's own are the only holders of an unshared image.
  if (!layer.surfaceLease() && image.use_count() <= 2) {
    ReplaceImage(layer, image);  // drops what the renderer prepared from the old pixels
    return image;
  }
  SurfacePtr copy = renderer ? renderer->createSurface() : std::make_shared<CSurface>();
  if (!copy || CopyImage(*image, *copy)) return nullptr;
  ReplaceImage(layer, copy);
  return copy;
}

void LyeditTag(CKavelin& engine, CScriptBlock& tag, bool replay) {
  CStage* stage = StageOf(engine);
  if (!stage) return;
  const std::string& id = tag.GetAttribute("id");
  const CLayerSetPtr layer = FindTagLayer(engine, *stage, tag);
  if (!layer) return;
  const char* error = nullptr;
  const std::vector<CLayerPtr> images = EditableImages(*layer, error);
  if (images.empty()) {
    TagError(engine, tag, error);
    return;
  }
  const std::string& mode = tag.GetAttribute("mode");
  std::optional<EPixelEdit> edit;
  if (mode == "negative") edit = EPixelEdit::kNegative;
  if (mode == "gray") edit = EPixelEdit::kGray;
  if (mode == "sepia") edit = EPixelEdit::kSepia;
  std::optional<SColor> color;
  if (mode == "add" || mode == "multiply") {
    color = ParseColor(tag.GetAttribute("color"));
    if (color) edit = mode == "add" ? EPixelEdit::kAdd : EPixelEdit::kMultiply;
  }
  SurfaceLeasePtr blend;  // released when the tag ends
  if (mode == "blend") {
    blend = CSurfaceLease::Acquire(stage->surfaceManager(), tag.GetAttribute("file"));
    if (!blend) {
      TagError(engine, tag, kFileNotFound);
      return;
    }
    if (!Addressable(*blend->surface())) {
      TagError(engine, tag, kBlendNotEditable);
      return;
    }
  }
  if (edit || blend) {
    for (const CLayerPtr& image : images) {
      const SurfacePtr pixels = PrivateImage(*image, stage->renderer().get());
      if (!pixels) continue;
      if (edit) {
        EditPixels(*pixels, *edit, color ? color->argb : 0);
      } else {
        DrawImageOver(*pixels, *blend->surface(), IntAttribute(tag, "left"), IntAttribute(tag, "top"));
      }
    }
  }
  if (!replay) engine.layer_scene().AppendTag(id, tag);
}

// Encodes image as PNG into the save folder under name; forgets the name in the surface manager
// so a later image of that name reads the new file. Errors are logged here.
void WritePng(CKavelin& engine, CStage& stage, const CScriptBlock& tag, ISurface& image, const std::string& name) {
  std::string engine_name;
  const std::optional<std::string> path = SaveFolderPngPath(name, engine_name);
  if (!path) {
    TagError(engine, tag, kBadParameter);
    return;
  }
  std::vector<std::uint8_t> bytes;
  if (CPng().encode(image, bytes) || WriteSaveFile(*path, bytes)) {
    engine.LogScriptError(1, tag, tag.GetName() + ": cannot write " + *path);
    return;
  }
  if (const auto& manager = stage.surfaceManager()) {
    manager->forget(engine_name);
    if (engine_name != name) manager->forget(name);
  }
}

void LysaveTag(CKavelin& engine, CScriptBlock& tag, bool) {
  CStage* stage = StageOf(engine);
  if (!stage) return;
  const CLayerSetPtr layer = FindTagLayer(engine, *stage, tag);
  if (!layer) return;
  const auto image = std::dynamic_pointer_cast<CLayer>(layer->editedObject());
  const SurfacePtr surface = image ? image->getSurface() : nullptr;
  if (!surface || surface->getWidth() == 0) {
    TagError(engine, tag, kNoSurface);
    return;
  }
  WritePng(engine, *stage, tag, *surface, tag.GetAttribute("file"));
}

void TakessTag(CKavelin& engine, CScriptBlock& tag, bool) {
  CStage* stage = StageOf(engine);
  if (!stage || !stage->renderer()) return;
  IGraphicsRenderer& renderer = *stage->renderer();
  SurfacePtr shot = renderer.createSurface();
  if (!shot || renderer.capture(*shot)) {
    engine.LogScriptError(1, tag, "takess: the screen cannot be captured");
    return;
  }
  CLayerScene& scene = engine.layer_scene();
  // The game area inside the back buffer: the stage matrix's scale and letterbox offset.
  const CMatrix2D& m = stage->stageMatrix();
  scene.screenshot = std::move(shot);
  scene.screenshot_left = static_cast<int>(std::lround(m.tx));
  scene.screenshot_top = static_cast<int>(std::lround(m.ty));
  scene.screenshot_width = std::max(1, static_cast<int>(std::lround(m.a * static_cast<float>(stage->gameWidth()))));
  scene.screenshot_height = std::max(1, static_cast<int>(std::lround(m.d * static_cast<float>(stage->gameHeight()))));
}

// The game area of the capture; parts outside the capture (a cut side) are black.
SurfacePtr GameArea(const CLayerScene& scene) {
  ISurface& shot = *scene.screenshot;
  const int w = std::min(scene.screenshot_width, kMaxSurfaceSide);
  const int h = std::min(scene.screenshot_height, kMaxSurfaceSide);
  if (scene.screenshot_left == 0 && scene.screenshot_top == 0 && w == shot.getWidth() && h == shot.getHeight())
    return scene.screenshot;
  auto area = std::make_shared<CSurface>();
  if (area->create(w, h, kSurfaceFormatOpaque)) return nullptr;
  area->fill(0xFF000000u);
  const int x0 = std::max(0, scene.screenshot_left), y0 = std::max(0, scene.screenshot_top);
  const int x1 = std::min(shot.getWidth(), scene.screenshot_left + w);
  const int y1 = std::min(shot.getHeight(), scene.screenshot_top + h);
  for (int y = y0; y < y1 && x0 < x1; ++y) {
    std::memcpy(area->row(y - scene.screenshot_top) + static_cast<std::size_t>(x0 - scene.screenshot_left) * 4,
                shot.row(y) + static_cast<std::size_t>(x0) * 4, static_cast<std::size_t>(x1 - x0) * 4);
  }
  return area;
}

void SavessTag(CKavelin& engine, CScriptBlock& tag, bool) {
  CStage* stage = StageOf(engine);
  if (!stage) return;
  const std::int32_t width = tag.HasAttribute("width") ? IntAttribute(tag, "width") : stage->gameWidth();
  const std::int32_t height = tag.HasAttribute("height") ? IntAttribute(tag, "height") : stage->gameHeight();
  if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
    TagError(engine, tag, kBadParameter);
    return;
  }
  const CLayerScene& scene = engine.layer_scene();
  if (!scene.screenshot) {
    TagError(engine, tag, kNoCapture);
    return;
  }
  std::string engine_name;
  if (!SaveFolderPngPath(tag.GetAttribute("file"), engine_name)) {
    TagError(engine, tag, kBadParameter);
    return;
  }
  SurfacePtr image = GameArea(scene);
  if (image && (image->getWidth() != width || image->getHeight() != height)) {
    auto scaled = std::make_shared<CSurface>();
    image = ResizeImage(*image, *scaled, width, height) ? nullptr : scaled;
  }
  if (!image) {
    engine.LogScriptError(1, tag, "savess: the capture cannot be scaled");
    return;
  }
  WritePng(engine, *stage, tag, *image, tag.GetAttribute("file"));
}

}  // namespace

void RegisterLayerPixelTags(CTagTable& table) {
  table.Register("lyedit", LyeditTag);
  table.Register("lysave", LysaveTag);
  table.Register("takess", TakessTag);
  table.Register("savess", SavessTag);
}

}  // namespace kavelin
