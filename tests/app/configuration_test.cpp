/*
 * Checks that PublishConfiguration reads an INI text's [WINDOWS] section into "ini." variables of
 * the process-wide CDynamicVariables and sets the path encoding. Each test publishes its own text
 * and reads the values back through that shared instance. A missing section, a missing key or an
 * empty value leaves the default in place.
 */
#include "app/configuration.h"

#include <gtest/gtest.h>

#include "core/encoding.h"
#include "vars/dynamic_variables.h"

namespace kavelin {
namespace {

// Every test reads through this one shared instance, so values published by one test are visible
// to the next unless it publishes again.
CDynamicVariables& Vars() { return CDynamicVariables::Instance(); }

TEST(Configuration, DefaultsWithoutWindowsSection) {
  PublishConfiguration("[OTHER]\nWIDTH=1\n");
  EXPECT_EQ(Vars().GetInt("ini.Width"), 800);
  EXPECT_EQ(Vars().GetInt("ini.Height"), 600);
  EXPECT_EQ(Vars().GetString("ini.Boot"), "main.iet");
  EXPECT_EQ(Vars().GetString("ini.Charset"), "SHIFT_JIS");
  EXPECT_EQ(Vars().GetInt("ini.SavePathCSIDL"), -1);
  EXPECT_FALSE(Vars().GetBool("ini.Frameless"));
  EXPECT_EQ(GetPathEncoding(), kEncodingShiftJis);
}

TEST(Configuration, KeysAndTypes) {
  PublishConfiguration(
      "\xEF\xBB\xBF[WINDOWS]\nWIDTH = 1024  \nHEIGHT=\nCHARSET=UTF-8\nFRAMELESS=true\nRESIZABLE=1\n"
      "SCREEN_SAVER_TITLE=a;b\nSAVEPATH=\nSAVEPATH_CSIDL=5\nPOWER_SAVING=abc\nBOOT=first.iet\n");
  EXPECT_EQ(Vars().GetInt("ini.Width"), 1024);
  EXPECT_EQ(Vars().GetInt("ini.Height"), 600);  // empty keeps the default
  EXPECT_EQ(GetPathEncoding(), kEncodingUtf8);
  // Boolean keys are read as numbers, so FRAMELESS=true gives false while RESIZABLE=1 gives true.
  EXPECT_FALSE(Vars().GetBool("ini.Frameless"));  // "true" is not a number
  EXPECT_TRUE(Vars().GetBool("ini.Resizable"));
  EXPECT_EQ(Vars().GetString("ini.ScreenSaverTitle"), "a;b");
  EXPECT_EQ(Vars().GetString("ini.SavePath"), "");
  EXPECT_EQ(Vars().GetInt("ini.SavePathCSIDL"), 5);
  // A non-numeric value for an integer key reads as 0, not as the default.
  EXPECT_EQ(Vars().GetInt("ini.PowerSaving"), 0);
  EXPECT_EQ(Vars().GetString("ini.Boot"), "first.iet");
}

TEST(Configuration, CharsetIsCaseSensitive) {
  PublishConfiguration("[WINDOWS]\nCHARSET=utf-8\n");
  // Only the exact spelling "UTF-8" switches the encoding; "utf-8" leaves Shift_JIS in force.
  EXPECT_EQ(GetPathEncoding(), kEncodingShiftJis);
}

// A Shift_JIS file: half-width katakana at a line end must not swallow the next line.
TEST(Configuration, ShiftJisKatakanaKeepsNextLine) {
  // The value's last byte is immediately followed by CR LF; the CSIDL check below proves that the
  // next line was still read as its own key.
  PublishConfiguration("[WINDOWS]\r\nSAVEPATH=\xBB\xB0\xCC\xDE\xC0\r\nSAVEPATH_CSIDL=5\r\n");
  EXPECT_EQ(Vars().GetString("ini.SavePath"), "\xBB\xB0\xCC\xDE\xC0");
  EXPECT_EQ(Vars().GetInt("ini.SavePathCSIDL"), 5);
}

}  // namespace
}  // namespace kavelin
