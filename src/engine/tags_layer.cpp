// The layer tags that build the tree: create, delete, rename, properties, pointer events, drags,
// flips and transitions, and the slider control with uidel.
#include "engine/tags_layer.h"

#include <cctype>

#include "core/number.h"
#include "display/property_values.h"
#include "display/surface_lease.h"
#include "display/ui_slider.h"
#include "files/atomic_file.h"
#include "files/file_system.h"
#include "graphics/image_loaders.h"
#include "vars/dynamic_variables.h"

namespace kavelin {
namespace layer_tags {

void TagError(CKavelin& engine, const CScriptBlock& tag, const char* message) {
  engine.LogScriptError(1, tag, CKavelin::GameText(message));
}

bool Flag(const CScriptBlock& tag, const char* key) { return tag.HasAttribute(key) && tag.GetAttribute(key) != "0"; }

std::int32_t IntAttribute(const CScriptBlock& tag, const char* key) { return ParseLeadingInt(tag.GetAttribute(key)); }

std::int32_t NonNegative(const CScriptBlock& tag, const char* key) { return std::max(0, IntAttribute(tag, key)); }

CStage* StageOf(CKavelin& engine) { return engine.services().stage->GetStage(); }

CLayerSetPtr FindTagLayer(CKavelin& engine, CStage& stage, const CScriptBlock& tag) {
  CLayerSetPtr layer = stage.findLayer(tag.GetAttribute("id"));
  if (!layer) TagError(engine, tag, kLayerNotFound);
  return layer;
}

std::vector<std::string> DeleteLayer(CKavelin& engine, CStage& stage, const std::string& id) {
  // An empty id or "!" deletes nothing and returns no ids, so the stage is never asked to remove
  // them.
  if (id.empty() || id == "!") return {};
  std::vector<std::string> removed = stage.deleteLayer(id);
  // The layer scene drops the stored tags of every removed full id, so they no longer apply to
  // layers that are gone.
  engine.layer_scene().Forget(removed);
  return removed;
}

std::optional<SColor> ParseColor(const std::string& text) {
  std::string_view digits = text;
  // The prefix is stripped only when something follows it, so "0x" alone stays two characters long
  // and fails the length test below.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
  if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
  // Every character is checked before parsing, so "12345G" is refused instead of being read up to
  // the G.
  for (char c : digits)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  SColor color;
  color.argb = ParseLeadingUnsigned(digits, 16);
  // "FF8000" parses to 0x00FF8000 and gets its alpha byte forced to 0xFFFF8000 with the opaque
  // format; "80FF0000" keeps its 0x80 alpha and takes the alpha format.
  if (digits.size() == 6) {
    color.argb |= 0xFF000000u;
    color.format = kSurfaceFormatOpaque;
  } else {
    color.format = kSurfaceFormatAlpha;
  }
  return color;
}

std::optional<std::string> SaveFolderPngPath(const std::string& name, std::string& engine_name) {
  if (name.empty()) return std::nullopt;
  // Backslashes become slashes so that the absolute-path and ".." tests below see both separators.
  std::string slashed = name;
  for (char& c : slashed)
    if (c == '\\') c = '/';
  const bool drive = slashed.size() >= 2 && std::isalpha(static_cast<unsigned char>(slashed[0])) && slashed[1] == ':';
  // slashed[0] exists because an empty name returned above; a leading slash or a drive such as
  // "C:" makes the name absolute.
  if (slashed[0] == '/' || drive) return std::nullopt;
  // start runs up to size inclusive so that a trailing empty segment is still visited; after the
  // last segment start becomes size + 1 and the loop ends.
  for (std::size_t start = 0; start <= slashed.size();) {
    const std::size_t end = std::min(slashed.find('/', start), slashed.size());
    // Only a whole segment equal to ".." is refused: "a/../b" fails, while "a..b" and "..x" pass.
    if (slashed.compare(start, end - start, "..") == 0) return std::nullopt;
    start = end + 1;
  }
  // The extension test and the result use the original name with its backslashes: "shot" becomes
  // "shot.png", and "shot.jpg" stays as it is.
  engine_name = ImageNameExtension(name).empty() ? name + ".png" : name;
  const std::string folder = CDynamicVariables::Instance().GetString("SaveDataPath");
  // A separator is added only when the folder lacks one: "saves" and "shot.png" give
  // "saves/shot.png", and an empty folder gives the bare "shot.png".
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + engine_name;
  return folder + "/" + engine_name;
}

bool WriteSaveFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Never a truncated image: the old file stays until the new one is complete.
  return WriteFileAtomically(path, GetPathEncoding(), bytes.data(), bytes.size());
}

}  // namespace layer_tags

namespace {
using namespace layer_tags;

// ---- lyc ----

void LycTag(CKavelin& engine, CScriptBlock& tag, bool replay) {
  CStage* stage = StageOf(engine);
  // Without a stage the tag does nothing and reports no error.
  if (!stage) return;
  const std::string& id = tag.GetAttribute("id");
  if (id.empty() || id == "!") {
    TagError(engine, tag, kLayerNotFound);
    return;
  }
  CKavelinLayerPtr node;
  // While debug skipping, no file is read and the layer gets an empty surface, but the id is still
  // replaced below.
  if (engine.IsDebugSkipping()) {
    node = stage->createImageLayer(SurfacePtr());
  } else {
    // Everything is acquired before the old layer goes: a failing tag leaves the tree as it was.
    const std::string& file = tag.GetAttribute("file");
    SurfaceLeasePtr image = file.empty() ? nullptr : CSurfaceLease::Acquire(stage->surfaceManager(), file);
    SurfacePtr filled;
    // Without a readable file the layer falls back to a solid colour, for example width=320
    // height=240 color=FF0000 gives an opaque red 320x240 surface.
    if (!image) {
      const std::int32_t width = IntAttribute(tag, "width"), height = IntAttribute(tag, "height");
      const std::optional<SColor> color = ParseColor(tag.GetAttribute("color"));
      const bool sized = width >= 1 && height >= 1 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide;
      if (sized && color && tag.HasAttribute("width") && tag.HasAttribute("height")) {
        filled = stage->renderer() ? stage->renderer()->createSurface() : nullptr;
        // create reports failure with true; the surface is then dropped, so the file error below
        // is reported.
        if (filled && filled->create(width, height, color->format)) filled.reset();
        if (filled) filled->fill(color->argb);
      }
      if (!filled) {
        TagError(engine, tag, kFileNotFound);
        return;
      }
    }
    SurfaceLeasePtr mask;
    if (tag.HasAttribute("mask")) {
      mask = CSurfaceLease::Acquire(stage->surfaceManager(), tag.GetAttribute("mask"));
      // Only a greyscale image is accepted as a mask.
      if (!mask || mask->surface()->getFormat() != kSurfaceFormatGrey) {
        TagError(engine, tag, kFileNotFound);
        return;
      }
    }
    node = image ? stage->createImageLayer(std::move(image)) : stage->createImageLayer(std::move(filled));
    const CLayerPtr layer = node->displayedLayer();
    if (mask) layer->setLeasedMask(std::move(mask));  // refused when its size differs
    // The anchor goes to the image centre: a 640x480 surface is anchored at (320, 240).
    if (const SurfacePtr& surface = layer->getSurface()) {
      layer->setAnchorX(static_cast<float>(surface->getWidth()) / 2.0f);
      layer->setAnchorY(static_cast<float>(surface->getHeight()) / 2.0f);
    }
  }
  // The old layer and its subtree are removed only after every load above has succeeded; it stays
  // removed even when setChild fails.
  DeleteLayer(engine, *stage, id);
  if (stage->setChild(id, node)) {
    TagError(engine, tag, kLayerNotFound);  // a layer on the way is no group
    return;
  }
  // During replay the scene already holds this tag, so it is recorded only on a live run.
  if (!replay) engine.layer_scene().StartTags(id, tag);
}

// Also registered as animedel; a missing id is no error.
void LydelTag(CKavelin& engine, CScriptBlock& tag, bool) {
  if (CStage* stage = StageOf(engine)) DeleteLayer(engine, *stage, tag.GetAttribute("id"));
}

// ---- lyrename ----

void LyrenameTag(CKavelin& engine, CScriptBlock& tag, bool) {
  CStage* stage = StageOf(engine);
  if (!stage) return;
  const std::string& id = tag.GetAttribute("id");
  const std::string& to = tag.GetAttribute("to");
  // "!" is never looked up, so it always fails as a source id.
  const CLayerSetPtr layer = id == "!" ? nullptr : stage->findLayer(id);
  if (!layer || id.empty() || to.empty() || to == "!") {
    TagError(engine, tag, kLayerNotFound);
    return;
  }
  // Renaming a layer to its own id does nothing and reports no error.
  if (to == id) return;
  // Out of the tree with its records first; then "to" goes as lydel removes it (it may be an
  // ancestor of id); then the layer comes back under its new id.
  std::vector<std::string> moved;
  // The full ids of the subtree are collected while the layer still sits under its old id; the
  // scene moves their records with them.
  layer->collectIds(id, moved);
  stage->setChild(id, nullptr);
  DeleteLayer(engine, *stage, to);
  // On failure the layer returns under its old id, while whatever stood at "to" stays deleted.
  if (stage->setChild(to, layer)) {
    stage->setChild(id, layer);
    TagError(engine, tag, kLayerNotFound);
    return;
  }
  engine.layer_scene().Move(moved, id, to);
}

// ---- lyprop ----

void LypropTag(CKavelin& engine, CScriptBlock& tag, bool replay) {
  CStage* stage = StageOf(engine);
  if (!stage) return;
  const std::string& id = tag.GetAttribute("id");
  // An id beginning with "~" names a message layer: "~main" looks up the message layer "main".
  if (!id.empty() && id[0] == '~') {
    const DisplayObjectPtr message = stage->messageLayer(id.substr(1));
    if (!message) {
      TagError(engine, tag, kLayerNotFound);
      return;
    }
    ApplyDisplayProperties(*message, tag.GetAttributes());
  } else {
    const CKavelinLayerPtr layer = AsKavelinLayer(stage->findLayer(id));
    if (!layer) {
      TagError(engine, tag, kLayerNotFound);
      return;
    }
    layer->applyProperties(tag.GetAttributes());
    // A true result from applyRenderProperties is reported as a file error, but the properties
    // already applied stay in place.
    if (layer->applyRenderProperties(tag.GetAttributes())) TagError(engine, tag, kFileNotFound);
  }
  if (!replay) engine.layer_scene().MergeProperties(id, tag);
}

// ---- lyevent ----

void LyeventTag(CKavelin& engine, CScriptBlock& tag, bool replay) {
  CStage* stage = StageOf(engine);
  if (!stage) return;
  const std::string& id = tag.GetAttribute("id");
  const CLayerSetPtr layer = stage->findLayer(id);
  const std::string& type = tag.GetAttribute("type");
  const int kind = EventKindFromName(type);
  // An unknown layer or event type is ignored without an error message.
  if (!layer || kind < 0) return;
  const std::string& mode = tag.GetAttribute("mode");
  CLayerScene& scene = engine.layer_scene();
  // Builds matchers for stored lyevent records of this type with a given mode; type is captured by
  // reference, which holds only for this call.
  auto same_kind = [&type](const char* mode_name) {
    return [&type, mode_name](const CScriptBlock& stored) {
      return stored.GetName() == "lyevent" && stored.GetAttribute("type") == type &&
             stored.GetAttribute("mode") == mode_name;
    };
  };
  if (mode == "init") {
    // Penetration is read only for click and rollover handlers.
    const bool penetration = (kind == kEventClick || kind == kEventRollover) && Flag(tag, "penetration");
    layer->setHandler(kind, stage->events()->makeHandler(kind, tag, penetration));
    if (!replay) {
      // Earlier init records of this type are removed, so only the latest handler is installed
      // again after a load.
      scene.RemoveTags(id, same_kind("init"));
      scene.AppendTag(id, tag);
    }
  } else if (mode == "reset") {
    layer->setHandler(kind, {});
    // Otherwise a load would install the removed handler again.
    if (!replay) scene.RemoveTags(id, same_kind("init"));
  } else if (mode == "enable" || mode == "disable") {
    const bool enable = mode == "enable";
    std::vector<std::string> ids;
    layer->collectIds(id, ids);
    // collectIds includes id itself, so both enable and disable reach the layer and every layer of
    // its subtree.
    for (const std::string& full : ids) {
      const CLayerSetPtr node = full == id ? layer : stage->findLayer(full);
      if (!node) continue;
      node->setHandlerEnabled(kind, enable);
      if (replay) continue;
      // Enabling only removes the disable records, so after a load the handlers start out enabled;
      // any other mode value changes nothing.
      scene.RemoveTags(full, same_kind("disable"));
      if (!enable) {
        // Each copy names its own full id, so every record applies to its own layer.
        CScriptBlock record = tag;
        record.SetAttribute("id", full);
        scene.AppendTag(full, record);
      }
    }
  }
}

void LydragTag(CKavelin& engine, CScriptBlock& tag, bool) {
  CStage* stage = StageOf(engine);
  if (!stage) return;
  const CLayerSetPtr layer = FindTagLayer(engine, *stage, tag);
  if (!layer) return;
  layer->beginDrag();
}

// ---- flip and trans ----

void FlipTag(CKavelin& engine, CScriptBlock&, bool) {
  CStage* stage = StageOf(engine);
  if (!stage || engine.IsDebugSkipping()) return;
  stage->flip();
  // After the flip only a rule transition is cancelled; a transition of another kind keeps
  // running.
  if (stage->transitionKind() == kTransitionRule) stage->cancelTransition();
}

// ---- the slider control ----

void SliderTag(CKavelin& engine, CScriptBlock& tag, bool) {
  CStage* stage = StageOf(engine);
  if (!stage) return;
  // These are copies because the onslide callback keeps variable after the tag is gone.
  const std::string id = tag.GetAttribute("id");
  const std::string variable = tag.GetAttribute("var_name");
  CUISlider::ParameterSet parameters;
  for (const char* name : {"x", "y"})
    if (tag.HasAttribute(name)) parameters[name] = ParsePropertyFloat(tag.GetAttribute(name));
  for (const char* name : {"width", "height", "var_min", "var_max"})
    if (tag.HasAttribute(name)) parameters[name] = static_cast<int>(IntAttribute(tag, name));
  for (const char* name : {"background_path", "controller_path"})
    if (tag.HasAttribute(name)) parameters[name] = tag.GetAttribute(name);
  // The slider starts at the variable's current value and writes each new position back into it;
  // without var_name it has neither.
  if (tag.HasAttribute("var_name")) {
    parameters["var_now"] = static_cast<int>(engine.variables().GetInt(variable));
    // The engine outlives the stage's overlays, which its reset and destruction clear.
    parameters["onslide"] =
        CUISlider::ValueCallback([&engine, variable](int value) { engine.variables().SetInt(variable, value); });
  }
  const std::shared_ptr<CSurfaceManager>& surfaces = stage->surfaceManager();
  auto slider =
      std::make_shared<CUISlider>(stage->renderer(), surfaces ? surfaces->loaders() : nullptr, stage->input());
  // configure reports missing or invalid parameters with true; the overlay already stored under id
  // is then left unchanged.
  if (slider->configure(parameters)) {
    TagError(engine, tag, "パラメータが不足しているか、間違っています。");
    return;
  }
  // Replaces any overlay already stored under this id.
  stage->setOverlay(id, std::move(slider));
}

void UidelTag(CKavelin& engine, CScriptBlock& tag, bool) {
  CStage* stage = StageOf(engine);
  if (stage && stage->overlay(tag.GetAttribute("id"))) stage->setOverlay(tag.GetAttribute("id"), nullptr);
}

}  // namespace

// These handlers replace the placeholders of the same names; animedel shares the lydel handler, so
// it removes the layer together with its subtree.
void RegisterLayerTags(CTagTable& table) {
  table.Register("lyc", LycTag);
  table.Register("lydel", LydelTag);
  table.Register("animedel", LydelTag);
  table.Register("lyrename", LyrenameTag);
  table.Register("lyprop", LypropTag);
  table.Register("lyevent", LyeventTag);
  table.Register("lydrag", LydragTag);
  table.Register("flip", FlipTag);
  table.Register("trans", TransTag);
  table.Register("slider", SliderTag);
  table.Register("uidel", UidelTag);
}

}  // namespace kavelin
