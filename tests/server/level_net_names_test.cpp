// The map spawn's net names: the level's constant strings, and the string omnvars resolved
// against the map's UI strings so that their values reach the clients.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/error_trap.h"
#include "core/omnvars.h"
#include "core/omnvar_test_table.h"
#include "database/db_fixture.h"
#include "net/delta_player.h"
#include "net/ncs_test_lists.h"
#include "net/net_const_strings.h"
#include "server/sv_local.h"

namespace {

class LevelNetNamesTest : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    AddZone(1, "mp_test", DB_ZONE_CODE);
    NCS_Clear();
    for (int32_t category = 0; category < NCS_ASSET_CATEGORY_COUNT; ++category) {
      std::string name = std::string("ncs_") + g_netConstCategories[category].shortName + "_level";
      levels_.emplace_back(name.c_str(), category, 0, std::vector<std::string>{});
    }
  }
  void TearDown() override {
    NCS_Clear();
    // Leave no definitions to the coder once this test's table is gone.
    ResetDatabase();
    table_.reset();
    Omnvar_LoadDefinitions();
    Msg_SetPackedOmnvarDefs(nullptr, 0);
    DbFixture::TearDown();
  }

  std::deque<NcsTestList> levels_;
  std::unique_ptr<CsvTestTable> table_;
};

TEST_F(LevelNetNamesTest, StringOmnvarsIndexTheSpawnedMapsUiStrings) {
  table_ = std::make_unique<CsvTestTable>("mp/omnvars.csv", std::vector<std::vector<std::string>>{
                                                                 {"hud_label", "", "", "c", "s", "MENU_C"},
                                                                 {"hud_count", "", "", "c", "i", "0", "0", "7"},
                                                             });
  table_->Link();
  Omnvar_LoadDefinitions();
  levels_[NCS_CAT_LUI_STRING].Set({"MENU_A", "MENU_B", "MENU_C", "MENU_D", "MENU_E"});
  for (NcsTestList& level : levels_) NcsTest_LinkAsset(ASSET_TYPE_NETCONSTSTRINGS, &level.record);

  ASSERT_FALSE(QzTest_Unwound([] { SV_LoadLevelNetNames(); })) << Com_GetErrorMessage();

  const OmnvarDef* label = Omnvar_GetDef(Omnvar_FindIndex("hud_label"));
  ASSERT_NE(label, nullptr);
  // Five strings: indices 0..4 take three bits, and the default is MENU_C's index.
  EXPECT_EQ(label->bits, 3);
  EXPECT_EQ(label->max, 4);
  EXPECT_EQ(Omnvar_GetDeltaDefs()[Omnvar_FindIndex("hud_label")].bits, 3);
  EXPECT_EQ(Omnvar_GetDefaultValues()[Omnvar_FindIndex("hud_label")].value.integer, 2);
  // Other omnvars keep their definitions.
  EXPECT_EQ(Omnvar_GetDef(Omnvar_FindIndex("hud_count"))->bits, 3);
}

}  // namespace
