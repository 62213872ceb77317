// The process-wide configuration store: typed values, defaults for absent or differently typed keys.
#include <gtest/gtest.h>

#include "vars/dynamic_variables.h"

namespace kavelin {
namespace {

TEST(DynamicVariables, TypedValuesAndDefaults) {
  CDynamicVariables& store = CDynamicVariables::Instance();
  store.SetBool("flag", true);
  store.SetInt("ini.Width", 1280);
  store.SetString("ini.Charset", "UTF-8");
  store.SetStringMap("ApplicationArguments", {{"game", "demo"}, {"fsr", ""}});

  EXPECT_TRUE(store.GetBool("flag"));
  EXPECT_EQ(store.GetInt("ini.Width"), 1280);
  EXPECT_EQ(store.GetString("ini.Charset"), "UTF-8");
  EXPECT_EQ(store.GetStringMap("ApplicationArguments").at("game"), "demo");
  // Absent keys and keys of another kind read as the empty value of the asked kind.
  EXPECT_FALSE(store.GetBool("none"));
  EXPECT_EQ(store.GetInt("ini.Charset"), 0);
  EXPECT_EQ(store.GetString("ini.Width"), "");
  EXPECT_TRUE(store.GetStringMap("flag").empty());
  EXPECT_TRUE(store.Has("flag"));
  EXPECT_FALSE(store.Has("none"));

  store.SetInt("flag", 3);  // a key takes the kind of its last write
  EXPECT_FALSE(store.GetBool("flag"));
  EXPECT_EQ(store.GetInt("flag"), 3);

  CDynamicVariables::Destroy();
  EXPECT_FALSE(CDynamicVariables::Instance().Has("ini.Width"));
}

}  // namespace
}  // namespace kavelin
