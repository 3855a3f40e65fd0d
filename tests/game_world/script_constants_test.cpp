// The script string constants: each position holds the script string of its text.
#include <gtest/gtest.h>

#include "common/error_trap.h"
#include "common/fixture_resets.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_services.h"
#include "script/scr_string.h"

namespace {

// Checks the table that G_InitScriptConstants fills: sampled positions, the text lookup with its
// range guard, and the mapping between means of death and script strings. The fixture resets the
// script strings before and after each test but does not fill the table, so each test calls
// G_InitScriptConstants before it reads g_scriptConstants.
class ScriptConstants : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    QzTest_FreshScriptStrings();
  }
  void TearDown() override {
    QzTest_FreshScriptStrings();
    ErrorTrapFixture::TearDown();
  }
};

TEST_F(ScriptConstants, PositionsHoldTheirTexts) {
  G_InitScriptConstants();
  struct Case {
    int32_t position;
    const char* text;
  } cases[] = {
      {1, "active"},       {3, "j_head"},          {46, "grenade danger"}, {110, "tag_flash"},
      {111, "tag_flash_silenced"}, {172, "MOD_UNKNOWN"}, {189, "MOD_IMPACT"}, {249, "j_head"},
      {318, "tag_rocket"}, {362, "tag_sight_on"},  {367, "tag_tip"},       {738, "adrenaline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_STREQ(G_ScriptConstantText(c.position), c.text);
    EXPECT_STREQ(ScrStr_ToText(g_scriptConstants[c.position]), c.text);
  }
  EXPECT_EQ(g_scriptConstants[3], g_scriptConstants[249]);  // one text, two places
  EXPECT_STREQ(ScrStr_ToText(g_scriptConstants[SCR_CONST_EMPTY]), "");
  EXPECT_EQ(G_ScriptConstantText(SCR_CONST_COUNT), nullptr);
  EXPECT_EQ(G_ScriptConstantText(-1), nullptr);

  // A second game start yields the same ids.
  const ScrStringId flash = g_scriptConstants[SCR_CONST_TAG_FLASH];
  G_InitScriptConstants();
  EXPECT_EQ(g_scriptConstants[SCR_CONST_TAG_FLASH], flash);
}

TEST_F(ScriptConstants, MeansOfDeathMapToTheirNamesBothWays) {
  G_InitScriptConstants();
  EXPECT_STREQ(ScrStr_ToText(G_MeansOfDeathName(MOD_GRENADE)), "MOD_GRENADE");
  // Compares ids, not text: the name must be the very script string held at position 176.
  EXPECT_EQ(G_MeansOfDeathName(MOD_GRENADE), g_scriptConstants[176]);
  EXPECT_STREQ(ScrStr_ToText(G_MeansOfDeathName(MOD_UNKNOWN)), "MOD_UNKNOWN");
  EXPECT_STREQ(ScrStr_ToText(G_MeansOfDeathName(MOD_IMPACT)), "MOD_IMPACT");
  // A value outside 0 to MOD_COUNT - 1 yields id 0, the id that the reverse lookup below refuses.
  EXPECT_EQ(G_MeansOfDeathName(MOD_COUNT), 0u);
  EXPECT_EQ(G_MeansOfDeathName(-1), 0u);
  // The round trip also proves the names distinct: if two values shared one, the reverse lookup
  // could return just one of them.
  for (int32_t mod = 0; mod < MOD_COUNT; ++mod) EXPECT_EQ(G_MeansOfDeathFromName(G_MeansOfDeathName(mod)), mod);
  // Not found is -1 because 0 is itself a valid means of death.
  EXPECT_EQ(G_MeansOfDeathFromName(g_scriptConstants[SCR_CONST_TAG_FLASH]), -1);
  EXPECT_EQ(G_MeansOfDeathFromName(0), -1);
}

}  // namespace
