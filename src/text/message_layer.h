// Message layers on the stage: a text layer whose glyphs draw through the stage's renderer,
// shown above the layer tree under its name.
#pragma once

#include <memory>
#include <string>

#include "text/text_layer.h"

namespace kavelin {

class CStage;
class IFileFactory;
class IImageLoader;

// The glyph renderer the message layers of a stage share: font files of the game, pre-rendered
// fonts and installed fonts, with atlas pages made by the stage's renderer.
std::shared_ptr<CFontRenderer> CreateStageFontRenderer(const CStage& stage, std::shared_ptr<IFileFactory> files,
                                                       std::shared_ptr<IImageLoader> images, int encoding);

// A new text layer, set as the stage's message layer name (replacing one of that name).
TextLayerPtr CreateMessageLayer(CStage& stage, const std::string& name, std::shared_ptr<CFontRenderer> renderer,
                                std::weak_ptr<CTweenRegistry> tweens, int encoding);

// The text layer of message layer name, or null.
TextLayerPtr MessageTextLayer(const CStage& stage, const std::string& name);

}  // namespace kavelin
