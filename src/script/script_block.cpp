// One parsed tag of a script.
#include "script/script_block.h"

#include "persist/serializer.h"

namespace kavelin {

const std::string& CScriptBlock::GetAttribute(const std::string& key) const {
  static const std::string kEmpty;
  const auto it = attributes_.find(key);
  return it == attributes_.end() ? kEmpty : it->second;
}

void CScriptBlock::serialize(CSerializer& stream) const {
  stream.Write(2, line_);
  stream.Write(3, name_);
  stream.Write(4, attributes_);
}

void CScriptBlock::deserialize(CSerializer& stream) {
  std::int32_t kind = -1;
  if (stream.HasMember(1)) stream.Read(1, kind);
  stream.Read(2, line_);
  stream.Read(3, name_);
  stream.Read(4, attributes_);
  if (kind == 0) {  // an old text block: the stored name is the text
    attributes_["data"] = std::move(name_);
    name_ = "print";
  }
}

}  // namespace kavelin
