// One parsed tag of a script (name, attributes exactly as written, source line) and the parse
// result of one script file: the numbered blocks, the label table and the parser's warnings.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "persist/serializable.h"

namespace kavelin {

// Names that start with 0x0B mark data the parser added. A script can still write the byte itself,
// so whoever follows a "\vindex" checks it against the block count.
inline constexpr std::string_view kHiddenGotoName = "\vgoto";
inline constexpr std::string_view kHiddenIndexKey = "\vindex";

// In the serialization stream: member 2 = line, 3 = name, 4 = attributes; the source name is not
// stored. An old text block has member 1 = 0 and its text stored as the name.
class CScriptBlock final : public ISerializable {
 public:
  // Ordered by the bytes of the attribute names.
  using Attributes = std::map<std::string, std::string>;

  CScriptBlock() = default;
  CScriptBlock(std::string name, Attributes attributes, std::int32_t line)
      : name_(std::move(name)), attributes_(std::move(attributes)), line_(line) {}

  const std::string& GetName() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // The line on which the block's source ended (1-based); 0 for hidden blocks; negative for tags
  // built by Lua.
  std::int32_t GetLine() const { return line_; }
  void SetLine(std::int32_t line) { line_ = line; }

  // Empty for parsed blocks; the Lua file name for tags built by Lua.
  const std::string& GetSource() const { return source_; }
  void SetSource(std::string source) { source_ = std::move(source); }

  const Attributes& GetAttributes() const { return attributes_; }
  Attributes& GetAttributes() { return attributes_; }
  bool HasAttribute(const std::string& key) const { return attributes_.count(key) != 0; }
  // The value; empty when the attribute is missing.
  const std::string& GetAttribute(const std::string& key) const;
  void SetAttribute(const std::string& key, std::string value) { attributes_[key] = std::move(value); }

  bool operator==(const CScriptBlock& other) const {
    return name_ == other.name_ && attributes_ == other.attributes_ && line_ == other.line_ && source_ == other.source_;
  }

  void serialize(CSerializer& stream) const override;
  void deserialize(CSerializer& stream) override;

 private:
  std::string name_;
  Attributes attributes_;
  std::int32_t line_ = 0;
  std::string source_;
};

// What a script file becomes: blocks numbered by position from 0, labels naming the index of the
// first block after them, and warning lines "(" line "): " message in the game's encoding.
struct CScript {
  std::vector<CScriptBlock> blocks;
  std::map<std::string, std::int32_t> labels;
  std::vector<std::string> warnings;
};

}  // namespace kavelin
