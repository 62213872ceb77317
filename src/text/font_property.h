// The font state of a message layer as the font tags edit it, as the message functions list it,
// and as save data and backlog pages store it.
#pragma once

#include <map>
#include <string>

#include "persist/serializable.h"
#include "text/text_layer.h"

namespace kavelin {

class CFontProperty : public CTextLayer::CProperty, public ISerializable {
 public:
  CFontProperty() = default;
  explicit CFontProperty(const CTextLayer::CProperty& property) : CTextLayer::CProperty(property) {}

  void serialize(CSerializer& stream) const override;
  // A stream without the format version (an older integer form) is not read: the fields keep
  // their values and oldForm() says so, for the caller to log.
  void deserialize(CSerializer& stream) override;
  bool oldForm() const { return oldForm_; }

  // Every attribute present overrides its field; unknown words leave layermode and align alone.
  void applyAttributes(const std::map<std::string, std::string>& attributes);
  // "font,left,0,top,0,...,style,shadow\,bold".
  std::string toPropertyString() const;

 private:
  bool oldForm_ = false;
};

// The shortest decimal text that reads back as value (at most 9 significant digits).
std::string FormatFloat(float value);
// Leading decimal number ("12.5px" gives 12.5); 0 when there is none.
float ParseLeadingFloat(std::string_view text);

}  // namespace kavelin
