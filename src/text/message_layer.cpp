// Text layers as the stage's message layers.
#include "text/message_layer.h"

#include "display/stage.h"
#include "text/font_renderer.h"

namespace kavelin {

// Builds the font sources from the file factory and image loader, then hands them to one renderer
// whose atlas pages use the stage's draw renderer. The encoding goes to both.
std::shared_ptr<CFontRenderer> CreateStageFontRenderer(const CStage& stage, std::shared_ptr<IFileFactory> files,
                                                       std::shared_ptr<IImageLoader> images, int encoding) {
  return std::make_shared<CFontRenderer>(CreateFontSources(std::move(files), std::move(images), encoding),
                                         stage.renderer(), encoding);
}

TextLayerPtr CreateMessageLayer(CStage& stage, const std::string& name, std::shared_ptr<CFontRenderer> renderer,
                                std::weak_ptr<CTweenRegistry> tweens, int encoding) {
  // Glyph layers take no pointer input: links hit-test their blocks instead.
  auto makeLayer = [draw = stage.renderer()]() -> CLayerPtr { return std::make_shared<CLayer>(draw, nullptr); };
  // makeLayer is called once per drawn character, so each glyph gets a fresh layer on the stage's
  // renderer.
  auto layer = std::make_shared<CTextLayer>(std::move(renderer), std::move(makeLayer), std::move(tweens), encoding);
  // Replaces any message layer of the same name on the stage.
  stage.setMessageLayer(name, layer);
  return layer;
}

TextLayerPtr MessageTextLayer(const CStage& stage, const std::string& name) {
  // Also null when a layer of that name exists but is not a text layer.
  return std::dynamic_pointer_cast<CTextLayer>(stage.messageLayer(name));
}

}  // namespace kavelin
