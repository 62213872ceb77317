// The text of the engine-drawn controls (dialog, text field) in an installed font.
#pragma once

#include <memory>
#include <string>

#include "display/ui_kit.h"

namespace kavelin {

// The installed face (a family or a Japanese default name; "Tahoma", the dialog's face, is drawn
// with IPAPGothic) at a cell height of size pixels. Glyphs are rendered once per character. Null
// when the face is not installed.
std::unique_ptr<ITextRaster> CreateUiTextRaster(const std::string& face, int size);

}  // namespace kavelin
