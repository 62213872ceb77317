// The font property as the font tags edit it, as the message functions list it, and its stream form.
#include "text/font_property.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "persist/serializer.h"

namespace kavelin {
namespace {

// Each given key overrides one field; absent keys keep their defaults, such as height 480.
TEST(FontProperty, AttributesOverridePresentFieldsOnly) {
  CFontProperty p;
  p.applyAttributes({{"left", "12.5px"},
                     {"width", "-3"},
                     {"entirealpha", "51"},
                     {"xscale", "150"},
                     {"size", "300"},
                     {"rubysize", "x"},
                     {"color", "0xff8000"},
                     {"shadowcolor", "12"},
                     {"face", "My Face"},
                     {"vertical", "2"},
                     {"hung", "0"},
                     {"layermode", "screen"},
                     {"align", "middle"},
                     {"style", "bold,unknown,outline_shadow"},
                     {"overflow", "1"}});
  // "12.5px" reads as 12.5: letters after the number are ignored.
  EXPECT_EQ(p.left, 12.5f);
  EXPECT_EQ(p.width, -3.0f);
  EXPECT_EQ(p.height, 480.0f) << "absent: unchanged";
  // Alpha is given on 0..255 and stored as a fraction, 51 / 255 = 0.2; xscale is a percentage, so
  // 150 gives 1.5.
  EXPECT_FLOAT_EQ(p.entireAlpha, 0.2f);
  EXPECT_FLOAT_EQ(p.xScale, 1.5f);
  // size is one byte, so 300 wraps to 300 - 256 = 44; rubysize "x" has no number and gives 0.
  EXPECT_EQ(p.size, 44) << "one byte: wraps";
  EXPECT_EQ(p.rubySize, 0);
  EXPECT_EQ(p.color, 0xFF8000u);
  // A colour is read as hexadecimal with or without 0x, so "12" is 0x12, not twelve.
  EXPECT_EQ(p.shadowColor, 0x12u);
  EXPECT_EQ(p.face, "My Face");
  EXPECT_TRUE(p.vertical);
  EXPECT_FALSE(p.hung);
  EXPECT_EQ(p.layerMode, 4);
  // Unknown align words leave the field; unknown style words are skipped while known ones still
  // set their bits; an empty style clears all.
  EXPECT_EQ(p.align, 0) << "an unknown word leaves it";
  EXPECT_EQ(p.style, 0x0Eu);
  EXPECT_EQ(p.overflow, 1);
  p.applyAttributes({{"style", ""}});
  EXPECT_EQ(p.style, 0u);
}

TEST(FontProperty, PropertyString) {
  CFontProperty p;
  p.face = p.rubyFace = "F";
  // Every field appears as name,value after "font": alphas on 0..255, scales as percentages,
  // colours in hex, and an empty style last.
  EXPECT_EQ(p.toPropertyString(),
            "font,left,0,top,0,width,640,height,480,entirealpha,255,entireanchorx,0,entireanchory,0,entirerotate,0,"
            "alpha,255,rotate,0,size,24,rubysize,8,spacetop,0,spacemiddle,0,spacebottom,0,kerning,0,rubykerning,0,"
            "overflow,0,entirexscale,100,entireyscale,100,xscale,100,yscale,100,color,0xFFFFFF,shadowcolor,0x0,"
            "outlinecolor,0x0,face,F,rubyface,F,anchorcenter,1,visible,1,vertical,0,hung,1,layermode,normal,"
            "align,left,style,");
  p.applyAttributes(
      {{"style", "strikeout,single,shadow"}, {"align", "equalize"}, {"layermode", "add"}, {"left", "0.5"}});
  const std::string text = p.toPropertyString();
  EXPECT_NE(text.find(",left,0.5,"), std::string::npos);
  // Style words come out in a fixed order, not the order given, joined by "\," so their commas do
  // not split the outer list.
  EXPECT_NE(text.find(",layermode,add,align,equalize,style,single\\,shadow\\,strikeout"), std::string::npos);
  // The string ends with the last style word and no trailing comma.
  EXPECT_EQ(text.substr(text.size() - 9), "strikeout");
}

TEST(FontProperty, StreamForm) {
  CFontProperty p;
  p.applyAttributes({{"left", "1.25"},
                     {"width", "400"},
                     {"entirerotate", "-90"},
                     {"alpha", "128"},
                     {"face", "A"},
                     {"rubyface", "B"},
                     {"size", "30"},
                     {"rubysize", "10"},
                     {"kerning", "-1.5"},
                     {"color", "123456"},
                     {"align", "right"},
                     {"style", "bold,italic"},
                     {"vertical", "1"},
                     {"hung", "0"},
                     {"overflow", "1"},
                     {"anchorcenter", "0"}});
  CSerializer out;
  out.Write(1, p);
  std::vector<std::uint8_t> bytes = out.Finish();
  // The width goes as the four little-endian bytes of 400.0f (0x43C80000).
  const std::uint8_t width[] = {0x00, 0x00, 0xC8, 0x43};
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::begin(width), std::end(width)), bytes.end());

  CSerializer in(bytes, false);
  CFontProperty back;
  in.Read(1, back);
  EXPECT_FALSE(in.HadError());
  EXPECT_FALSE(back.oldForm());
  // The comparison goes through CTextLayer::CProperty's equality; oldForm is false because the
  // stream carried the version member.
  EXPECT_TRUE(static_cast<const CTextLayer::CProperty&>(back) == static_cast<const CTextLayer::CProperty&>(p));

  // Without the version member nothing is read.
  CSerializer old;
  // An object holding only member 3 has no version member.
  old.BeginObject(1);
  old.Write(3, std::uint32_t{7});
  old.EndObject();
  CSerializer oldIn(old.Finish(), false);
  CFontProperty kept;
  oldIn.Read(1, kept);
  EXPECT_TRUE(kept.oldForm());
  // left keeps its default rather than any value from the stream.
  EXPECT_EQ(kept.left, 0.0f);

  CTextLayer::CTweenInfo t;
  t.param = CTextLayer::CTweenInfo::kRotate;
  t.whole = true;
  t.ease = 7;
  t.diff = 0.25f;
  t.duration = 300;
  t.delay = 20;
  t.random = true;
  t.yoyo = 2;
  t.leave = true;
  CSerializer tweenOut;
  // A default tween is written alongside so that unset fields are checked to read back as
  // defaults: leave false and param kAlpha.
  tweenOut.Write(2, std::vector<CTextLayer::CTweenInfo>{t, CTextLayer::CTweenInfo{}});
  CSerializer tweenIn(tweenOut.Finish(), false);
  std::vector<CTextLayer::CTweenInfo> list;
  tweenIn.Read(2, list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].param, t.param);
  EXPECT_EQ(list[0].whole, true);
  EXPECT_EQ(list[0].ease, 7);
  EXPECT_EQ(list[0].diff, 0.25f);
  EXPECT_EQ(list[0].duration, 300);
  EXPECT_EQ(list[0].delay, 20);
  EXPECT_TRUE(list[0].random);
  EXPECT_EQ(list[0].yoyo, 2);
  EXPECT_TRUE(list[0].leave);
  EXPECT_FALSE(list[1].leave);
  EXPECT_EQ(list[1].param, CTextLayer::CTweenInfo::kAlpha);
}

}  // namespace
}  // namespace kavelin
