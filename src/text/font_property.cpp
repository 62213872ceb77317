// The font property: attribute parsing, the property string and the stream form (with the text
// tween description's).
#include "text/font_property.h"

#include <bit>
#include <charconv>
#include <cstdint>

#include "core/number.h"
#include "persist/serializer.h"

namespace kavelin {

namespace {

// Each is written under its own member (35 for the property, 10 for the tween) before any other
// member; on reading, a 0 marks the older form and nothing further is read.
constexpr std::uint32_t kPropertyVersion = 1;
constexpr std::uint32_t kTweenVersion = 1;

// Floats travel as the four little-endian bytes of their IEEE single form.
void WriteFloat(CSerializer& stream, MemberId id, float value) {
  stream.Write(id, std::bit_cast<std::uint32_t>(value));
}
void ReadFloat(CSerializer& stream, MemberId id, float& value) {
  // The read starts from the field's own bits, so the field changes only as far as Read stores
  // into them; ReadFlag and ReadInt work the same way.
  std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  stream.Read(id, bits);
  value = std::bit_cast<float>(bits);
}
void WriteFlag(CSerializer& stream, MemberId id, bool value) {
  stream.Write(id, static_cast<std::uint8_t>(value ? 1 : 0));
}
void ReadFlag(CSerializer& stream, MemberId id, bool& value) {
  std::uint8_t byte = value ? 1 : 0;
  stream.Read(id, byte);
  value = byte != 0;
}
void ReadInt(CSerializer& stream, MemberId id, int& value) {
  std::int32_t v = value;
  stream.Read(id, v);
  value = v;
}

// Layer mode values are not contiguous (there is no 3); toPropertyString writes any unlisted value
// as "normal".
constexpr std::pair<const char*, int> kLayerModes[] = {{"normal", 0}, {"add", 1}, {"multiply", 2}, {"screen", 4}};
constexpr std::pair<const char*, int> kAligns[] = {{"left", 0}, {"center", 1}, {"right", 2}, {"equalize", 3}};
// The first seven entries are one bit each, and toPropertyString walks only those, so
// outline_shadow is accepted as input but 0x06 is written back as shadow\,outline.
constexpr std::pair<const char*, std::uint32_t> kStyles[] = {
    {"single", 0x01}, {"shadow", 0x02},    {"outline", 0x04},   {"bold", 0x08},
    {"italic", 0x10}, {"underline", 0x20}, {"strikeout", 0x40}, {"outline_shadow", 0x06}};

}  // namespace

std::string FormatFloat(float value) {
  char buffer[64];
  // to_chars without a format gives the shortest text that reads back as the same float, e.g. 0.1f
  // becomes "0.1".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

float ParseLeadingFloat(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const std::size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  }
  // Text with no digits before or after the point gives 0: empty text, "-", "." and "+." all do,
  // as does text that starts with a letter.
  if (i == digits || (i == digits + 1 && text[digits] == '.')) return 0;
  // from_chars takes no plus sign.
  const std::size_t from = text[start] == '+' ? start + 1 : start;
  float value = 0;
  // Parsing stops at the scanned end, so trailing text is ignored, e.g. "  -3.25em" gives -3.25.
  std::from_chars(text.data() + from, text.data() + i, value);
  return value;
}

void CFontProperty::serialize(CSerializer& s) const {
  // Member ids are out of numeric order; each Write here is matched by a Read of the same id and
  // type in deserialize, so a new field has to be added to both.
  s.Write(35, kPropertyVersion);
  WriteFloat(s, 3, left);
  WriteFloat(s, 4, top);
  WriteFloat(s, 5, width);
  WriteFloat(s, 6, height);
  WriteFloat(s, 10, entireAlpha);
  WriteFloat(s, 7, entireAnchorX);
  WriteFloat(s, 8, entireAnchorY);
  WriteFlag(s, 9, anchorCenter);
  WriteFloat(s, 11, entireXScale);
  WriteFloat(s, 12, entireYScale);
  WriteFloat(s, 13, entireRotate);
  // Enum-like fields travel as 32-bit signed integers, and ReadInt turns them back into int.
  s.Write(14, static_cast<std::int32_t>(layerMode));
  WriteFlag(s, 15, visible);
  WriteFloat(s, 16, alpha);
  WriteFloat(s, 17, xScale);
  WriteFloat(s, 18, yScale);
  WriteFloat(s, 19, rotate);
  s.Write(1, face);
  s.Write(2, rubyFace);
  s.Write(20, size);
  s.Write(21, rubySize);
  WriteFloat(s, 22, spaceTop);
  WriteFloat(s, 23, spaceMiddle);
  WriteFloat(s, 24, spaceBottom);
  WriteFloat(s, 33, kerning);
  WriteFloat(s, 34, rubyKerning);
  s.Write(25, color);
  s.Write(26, shadowColor);
  s.Write(27, outlineColor);
  s.Write(28, static_cast<std::int32_t>(align));
  s.Write(29, style);
  WriteFlag(s, 30, vertical);
  WriteFlag(s, 31, hung);
  s.Write(36, static_cast<std::int32_t>(overflow));
}

void CFontProperty::deserialize(CSerializer& s) {
  std::uint32_t version = 0;
  s.Read(35, version);
  oldForm_ = version == 0;
  if (oldForm_) return;
  ReadFloat(s, 3, left);
  ReadFloat(s, 4, top);
  ReadFloat(s, 5, width);
  ReadFloat(s, 6, height);
  ReadFloat(s, 10, entireAlpha);
  ReadFloat(s, 7, entireAnchorX);
  ReadFloat(s, 8, entireAnchorY);
  ReadFlag(s, 9, anchorCenter);
  ReadFloat(s, 11, entireXScale);
  ReadFloat(s, 12, entireYScale);
  ReadFloat(s, 13, entireRotate);
  ReadInt(s, 14, layerMode);
  ReadFlag(s, 15, visible);
  ReadFloat(s, 16, alpha);
  ReadFloat(s, 17, xScale);
  ReadFloat(s, 18, yScale);
  ReadFloat(s, 19, rotate);
  s.Read(1, face);
  s.Read(2, rubyFace);
  s.Read(20, size);
  s.Read(21, rubySize);
  ReadFloat(s, 22, spaceTop);
  ReadFloat(s, 23, spaceMiddle);
  ReadFloat(s, 24, spaceBottom);
  ReadFloat(s, 33, kerning);
  ReadFloat(s, 34, rubyKerning);
  s.Read(25, color);
  s.Read(26, shadowColor);
  s.Read(27, outlineColor);
  ReadInt(s, 28, align);
  s.Read(29, style);
  ReadFlag(s, 30, vertical);
  ReadFlag(s, 31, hung);
  ReadInt(s, 36, overflow);
}

void CFontProperty::applyAttributes(const std::map<std::string, std::string>& attributes) {
  // find returns a pointer into the map, or null for a missing key, so each setter below leaves
  // its field untouched when the attribute is absent.
  const auto find = [&](const char* key) -> const std::string* {
    const auto it = attributes.find(key);
    return it == attributes.end() ? nullptr : &it->second;
  };
  // Scaled fields arrive in script units and are stored as fractions: alpha 128 over 255 gives
  // about 0.502, and xscale 150 over 100 gives 1.5; toPropertyString multiplies them back.
  const auto number = [&](const char* key, float& field, float divisor = 1) {
    if (const std::string* v = find(key)) field = ParseLeadingFloat(*v) / divisor;
  };
  const auto flag = [&](const char* key, bool& field) {
    if (const std::string* v = find(key)) field = ParseLeadingInt(*v) != 0;
  };
  const auto colour = [&](const char* key, std::uint32_t& field) {
    if (const std::string* v = find(key)) field = ParseLeadingUnsigned(*v, 16);
  };
  number("left", left);
  number("top", top);
  number("width", width);
  number("height", height);
  number("entireanchorx", entireAnchorX);
  number("entireanchory", entireAnchorY);
  flag("anchorcenter", anchorCenter);
  number("entirealpha", entireAlpha, 255);
  number("entirexscale", entireXScale, 100);
  number("entireyscale", entireYScale, 100);
  number("entirerotate", entireRotate);
  number("alpha", alpha, 255);
  number("xscale", xScale, 100);
  number("yscale", yScale, 100);
  number("rotate", rotate);
  number("spacetop", spaceTop);
  number("spacemiddle", spaceMiddle);
  number("spacebottom", spaceBottom);
  number("kerning", kerning);
  number("rubykerning", rubyKerning);
  flag("visible", visible);
  flag("vertical", vertical);
  flag("hung", hung);
  colour("color", color);
  colour("shadowcolor", shadowColor);
  colour("outlinecolor", outlineColor);
  if (const std::string* v = find("face")) face = *v;
  if (const std::string* v = find("rubyface")) rubyFace = *v;
  // One byte: 300 wraps to 44.
  if (const std::string* v = find("size")) size = static_cast<std::uint8_t>(ParseLeadingInt(*v));
  if (const std::string* v = find("rubysize")) rubySize = static_cast<std::uint8_t>(ParseLeadingInt(*v));
  if (const std::string* v = find("overflow")) overflow = ParseLeadingInt(*v);
  if (const std::string* v = find("layermode"))
    for (const auto& [name, value] : kLayerModes)
      if (*v == name) layerMode = value;
  if (const std::string* v = find("align"))
    for (const auto& [name, value] : kAligns)
      if (*v == name) align = value;
  if (const std::string* v = find("style")) {
    // style is replaced, not merged: it is cleared first, then each comma-separated word found in
    // kStyles adds its bits, e.g. "shadow,bold" gives 0x0A and "shadow,foo" gives 0x02.
    style = 0;
    std::string_view rest = *v;
    while (true) {
      const std::size_t comma = rest.find(',');
      const std::string_view word = rest.substr(0, comma);
      for (const auto& [name, bits] : kStyles)
        if (word == name) style |= bits;
      // A value without commas is one word; a trailing comma leaves an empty last word that
      // matches nothing.
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
}

std::string CFontProperty::toPropertyString() const {
  std::string out = "font";
  const auto add = [&](const char* key, const std::string& value) {
    out += ',';
    out += key;
    out += ',';
    out += value;
  };
  const auto hex = [](std::uint32_t value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    std::string text(buffer, result.ptr);
    // Hex digits are uppercased and prefixed, so 0xff8000 is written as "0xFF8000" and 255 as
    // "0xFF".
    for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    return "0x" + text;
  };
  add("left", FormatFloat(left));
  add("top", FormatFloat(top));
  add("width", FormatFloat(width));
  add("height", FormatFloat(height));
  add("entirealpha", FormatFloat(entireAlpha * 255));
  add("entireanchorx", FormatFloat(entireAnchorX));
  add("entireanchory", FormatFloat(entireAnchorY));
  add("entirerotate", FormatFloat(entireRotate));
  add("alpha", FormatFloat(alpha * 255));
  add("rotate", FormatFloat(rotate));
  // std::to_string promotes the one-byte size to int, so it prints as a number and not as a
  // character.
  add("size", std::to_string(size));
  add("rubysize", std::to_string(rubySize));
  add("spacetop", FormatFloat(spaceTop));
  add("spacemiddle", FormatFloat(spaceMiddle));
  add("spacebottom", FormatFloat(spaceBottom));
  add("kerning", FormatFloat(kerning));
  add("rubykerning", FormatFloat(rubyKerning));
  add("overflow", std::to_string(overflow));
  add("entirexscale", FormatFloat(entireXScale * 100));
  add("entireyscale", FormatFloat(entireYScale * 100));
  add("xscale", FormatFloat(xScale * 100));
  add("yscale", FormatFloat(yScale * 100));
  add("color", hex(color));
  add("shadowcolor", hex(shadowColor));
  add("outlinecolor", hex(outlineColor));
  add("face", face);
  add("rubyface", rubyFace);
  add("anchorcenter", anchorCenter ? "1" : "0");
  add("visible", visible ? "1" : "0");
  add("vertical", vertical ? "1" : "0");
  add("hung", hung ? "1" : "0");
  const char* mode = "normal";
  // The whole table is walked, so the last matching name wins; a value that is not listed stays
  // "normal".
  for (const auto& [name, value] : kLayerModes)
    if (value == layerMode) mode = name;
  add("layermode", mode);
  // An align outside 0 to 3 is written as left rather than indexing past the table.
  add("align", kAligns[align >= 0 && align <= 3 ? align : 0].first);
  std::string styles;
  for (int bit = 0; bit < 7; ++bit) {
    if (!(style & kStyles[bit].second)) continue;
    // Words are joined with backslash-comma so the list stays one value in the comma-separated
    // property string; style 0 writes an empty value.
    if (!styles.empty()) styles += "\\,";
    styles += kStyles[bit].first;
  }
  add("style", styles);
  return out;
}

void CTextLayer::CTweenInfo::serialize(CSerializer& s) const {
  // The tween description uses the same scheme: version under member 10 first, enum-like fields as
  // 32-bit integers, and a version of 0 on reading marks the older form.
  s.Write(10, kTweenVersion);
  s.Write(5, static_cast<std::int32_t>(param));
  WriteFlag(s, 8, whole);
  s.Write(4, static_cast<std::int32_t>(ease));
  WriteFloat(s, 3, diff);
  s.Write(7, static_cast<std::int32_t>(duration));
  s.Write(6, static_cast<std::int32_t>(delay));
  WriteFlag(s, 9, random);
  s.Write(2, static_cast<std::int32_t>(yoyo));
  WriteFlag(s, 1, leave);
}

void CTextLayer::CTweenInfo::deserialize(CSerializer& s) {
  std::uint32_t version = 0;
  s.Read(10, version);
  oldForm = version == 0;
  // On the older form every tween field keeps its value, and oldForm is set for the caller to see.
  if (oldForm) return;
  ReadInt(s, 5, param);
  ReadFlag(s, 8, whole);
  ReadInt(s, 4, ease);
  ReadFloat(s, 3, diff);
  ReadInt(s, 7, duration);
  ReadInt(s, 6, delay);
  ReadFlag(s, 9, random);
  ReadInt(s, 2, yoyo);
  ReadFlag(s, 1, leave);
}

}  // namespace kavelin
