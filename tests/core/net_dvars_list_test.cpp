// Networked dvars: the list and its order, the names CRC, the script client data file, the
// limits of the two net-constant lists and the level load seeded with the names.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/net_dvars.h"
#include "core/strings.h"
#include "core/threads.h"
#include "database/db_fixture.h"
#include "game/shared/bg_net_dvars.h"
#include "net/ncs_test_lists.h"
#include "net/net_const_strings.h"
#include "omnvar_test_table.h"

namespace {

// NetDvar_RebuildList looks the table up in the database by this name.
constexpr const char* kDataFile = "mp/scriptClientData.csv";

// Gives each test an empty dvar registry and database. The order the tests follow is to define
// dvars, link a data file, call NetDvar_RebuildList and then link the names with
// NetDvar_InitConstGroups, each step using what the one before left behind.
class NetDvarTest : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    ResetRegistry();
  }
  void TearDown() override {
    NCS_Clear();
    ResetRegistry();
    DbFixture::TearDown();
  }
  // Also a fresh database: each data file is linked under the same name.
  void ResetRegistry() {
    table_.reset();
    ResetDatabase();
    AddZone(1, "code_post_gfx_mp", DB_ZONE_CODE);
    NetDvar_ResetForTest();
    NCS_Clear();
    Dvar_Shutdown();
    Cmd_Shutdown();
    Cmd_Init();
    Dvar_Init();
    Dvar_AllowCreation();
    Dvar_SetCheatPermission(true);
    // These fields live in the thread context, not in the dvar registry, so they are put back
    // separately; change flags of an earlier test would otherwise carry over.
    Sys_GetThreadContext()->changedDvarFlags = 0;
    Sys_GetThreadContext()->dvarChangeMask = 0xFFFFFFFFu;
  }
  // The data file of the test; rows of {domain, name, type, default}.
  void DataFile(std::vector<std::vector<std::string>> rows) {
    // table_ owns the table for as long as the database may refer to it, until the next
    // ResetRegistry.
    table_ = std::make_unique<CsvTestTable>(kDataFile, rows);
    table_->Link();
  }
  // Positions count from 1, and 0 means that the dvar is not listed. The starting -1 would show
  // that NetDvar_FindIndex wrote nothing.
  static int32_t Position(const char* name) {
    int32_t position = -1;
    NetDvar_FindIndex(Dvar_FindByName(name), &position);
    return position;
  }
  static bool InCategory(int32_t category, const char* name) {
    int32_t index = 0;
    return NCS_FindStringIndex(category, name, &index);
  }
  // Every list begins with the networked dvars of the shared game rules, walked in name order
  // with the others; the tests' own names sort before ("aa_") or after ("zz_") them.
  // Collected here from a registry holding nothing else.
  struct GameDvars {
    std::vector<std::string> names;
    int32_t configKeys = 0;  // with 0x8
    // The names run together in walk order without separators, which is the text that the names
    // CRC covers.
    std::string joined;
  };
  // Resets the registry before and after, so a test must call this before it defines dvars or
  // links a data file of its own; otherwise they are lost.
  GameDvars Game() {
    ResetRegistry();
    BG_RegisterNetworkedDvars();
    GameDvars game;
    Dvar_ForEach(
        [](const Dvar* dvar, void* out) {
          // A dvar counts as networked when it has either of the two flags.
          if (!(dvar->flags & (DVAR_CODEINFO | DVAR_SCRIPTINFO))) return;
          auto* g = static_cast<GameDvars*>(out);
          g->names.push_back(dvar->name);
          g->joined += dvar->name;
          // A dvar with both flags counts as a configuration key.
          if (dvar->flags & DVAR_CODEINFO) ++g->configKeys;
        },
        &game);
    ResetRegistry();
    return game;
  }

  std::unique_ptr<CsvTestTable> table_;
};

TEST_F(NetDvarTest, TheListHoldsNetworkedDvarsByNameThenTheDataFileByRow) {
  const GameDvars game = Game();
  const int32_t g = static_cast<int32_t>(game.names.size());
  Dvar_DefineInt("zz_config", 1, 0, 10, DVAR_CODEINFO, "");
  Dvar_DefineInt("aa_script", 1, 0, 10, DVAR_SCRIPTINFO, "");
  Dvar_DefineInt("mm_plain", 1, 0, 10, DVAR_ARCHIVE, "");
  DataFile({{"c", "sd_second", "i", "3"}, {"s", "sd_first", "b", "1"}});
  // With g shared dvars the order is aa_script at 1, the shared ones at 2 to g + 1, zz_config at g
  // + 2 and the two rows at g + 3 and g + 4. mm_plain has neither network flag and stays out.
  NetDvar_RebuildList();

  ASSERT_TRUE(NetDvar_IsBuilt());
  EXPECT_EQ(NetDvar_GetCount(), g + 4);
  EXPECT_EQ(Position("aa_script"), 1);
  for (int32_t i = 0; i < g; ++i) EXPECT_EQ(Position(game.names[i].c_str()), 2 + i) << game.names[i];
  EXPECT_EQ(Position("zz_config"), g + 2);
  EXPECT_EQ(Position("sd_second"), g + 3);  // row order, not name order
  EXPECT_EQ(Position("sd_first"), g + 4);
  EXPECT_EQ(Position("mm_plain"), 0);
  int32_t position = -1;
  EXPECT_FALSE(NetDvar_FindIndex(Dvar_FindByName("mm_plain"), &position));
  EXPECT_EQ(position, 0);

  // Built once: a later networked dvar does not join.
  Dvar_DefineInt("bb_late", 1, 0, 10, DVAR_CODEINFO, "");
  // Once built, the list is left alone by this call, so both the count and the CRC stay those of
  // the first build.
  NetDvar_RebuildList();
  EXPECT_EQ(NetDvar_GetCount(), g + 4);
  EXPECT_EQ(NetDvar_GetNamesCrc(), NcsTest_Crc(0, "aa_script" + game.joined + "zz_configsd_secondsd_first"));
}

TEST_F(NetDvarTest, WithoutTheDataFileOnlyTheRegistryIsListed) {
  const int32_t g = static_cast<int32_t>(Game().names.size());
  Dvar_DefineInt("zz_only", 1, 0, 10, DVAR_CODEINFO, "");
  // No table has been linked since the reset. Its absence is not an error, and the list is still
  // marked as built.
  NetDvar_RebuildList();
  EXPECT_TRUE(NetDvar_IsBuilt());
  EXPECT_EQ(NetDvar_GetCount(), g + 1);
  EXPECT_EQ(Position("zz_only"), g + 1);
}

TEST_F(NetDvarTest, TheSharedRulesTeamSettingsAreConfigurationKeys) {
  DataFile({});
  NetDvar_RebuildList();
  // This links the names of the built list into the string categories that InCategory searches, so
  // it has to follow the rebuild.
  ASSERT_TRUE(NetDvar_InitConstGroups());
  for (const char* name : {"camera_thirdPerson", "g_TeamIcon_Allies", "g_ScoresColor_Axis", "g_TeamName_Axis",
                           "g_TeamTitleColor_Spectator", "bg_compassShowEnemies"}) {
    SCOPED_TRACE(name);
    const Dvar* dvar = Dvar_FindByName(name);
    ASSERT_NE(dvar, nullptr);
    // The mask leaves out the high flag bits. The 0x8 within 0x8C is the bit that makes a dvar a
    // configuration key.
    EXPECT_EQ(dvar->flags & 0xFFFF, 0x8Cu);
    EXPECT_GT(Position(name), 0);
    EXPECT_TRUE(InCategory(NCS_CAT_CONFIG_DVAR, name));
  }
}

TEST_F(NetDvarTest, TheNamesCrcDoesNotDependOnTheOrderOfCreation) {
  const GameDvars game = Game();
  const char* names[] = {"zz_net_b", "zz_net_c", "zz_net_a"};
  uint32_t crcs[2];
  for (int32_t pass = 0; pass < 2; ++pass) {
    ResetRegistry();
    DataFile({});
    // The first pass creates b, c, a and the second a, c, b. Server and client may register in
    // different orders, yet equal lists must give equal CRCs, so the names are taken in sorted
    // order.
    for (int32_t i = 0; i < 3; ++i) Dvar_DefineBool(names[pass ? 2 - i : i], false, DVAR_SCRIPTINFO, "");
    NetDvar_RebuildList();
    crcs[pass] = NetDvar_GetNamesCrc();
  }
  EXPECT_EQ(crcs[0], crcs[1]);
  EXPECT_EQ(crcs[0], NcsTest_Crc(0, game.joined + "zz_net_azz_net_bzz_net_c"));

  ResetRegistry();
  DataFile({});
  // The test registers no shared dvars here, yet they are counted below: the rebuild registers
  // them itself.
  NetDvar_RebuildList();
  EXPECT_EQ(NetDvar_GetCount(), static_cast<int32_t>(game.names.size()));
  EXPECT_EQ(NetDvar_GetNamesCrc(), NcsTest_Crc(0, game.joined));
  NetDvar_ResetForTest();  // an empty list
  // A CRC over no names keeps its start value 0.
  NetDvar_ComputeNamesCrc();
  EXPECT_EQ(NetDvar_GetNamesCrc(), 0u);
}

TEST_F(NetDvarTest, DataFileRowsMakeDvarsByDomainAndType) {
  const GameDvars game = Game();
  DataFile({
      {"c", "sd_bool", "b", "7"},
      {"s", "sd_off", "b", "0"},
      {"c", "sd_float", "f", "2.5"},
      {"s", "sd_int", "i", "-12"},
      {"c", "sd_text", "s", "hello there"},
      {"s", "sd_word", "string", ""},  // only the first letter counts
  });
  NetDvar_RebuildList();
  ASSERT_TRUE(NetDvar_InitConstGroups());

  // Domain c gives 0x114, which contains the script flag 0x10, and domain s gives 0x18C, which
  // contains the configuration flag 0x8. A bool is true for any nonzero number, so "7" reads back
  // as "1".
  const struct {
    const char* name;
    uint32_t flags;
    DvarType type;
    const char* value;
  } cases[] = {
      {"sd_bool", 0x114, DVAR_TYPE_BOOL, "1"},
      {"sd_off", 0x18C, DVAR_TYPE_BOOL, "0"},
      {"sd_float", 0x114, DVAR_TYPE_FLOAT, "2.5"},
      {"sd_int", 0x18C, DVAR_TYPE_INT, "-12"},
      {"sd_text", 0x114, DVAR_TYPE_STRING, "hello there"},
      {"sd_word", 0x18C, DVAR_TYPE_STRING, ""},
  };
  for (const auto& c : cases) {
    const Dvar* dvar = Dvar_FindByName(c.name);
    ASSERT_NE(dvar, nullptr) << c.name;
    EXPECT_EQ(dvar->flags, c.flags) << c.name;
    EXPECT_EQ(dvar->type, c.type) << c.name;
    EXPECT_STREQ(Dvar_CurrentToString(dvar), c.value) << c.name;
    // Every networked dvar is in category 23; configuration keys (domain s) also in 22.
    EXPECT_TRUE(InCategory(NCS_CAT_NETWORK_DVAR, c.name)) << c.name;
    // Comparing the two truth values checks both directions: configuration keys must be in
    // category 22 and the other dvars must not.
    EXPECT_EQ(InCategory(NCS_CAT_CONFIG_DVAR, c.name), (c.flags & DVAR_CODEINFO) != 0) << c.name;
  }
  const Dvar* number = Dvar_FindByName("sd_float");
  // The rows carry no limits, so numeric dvars get the full range of their type.
  EXPECT_EQ(number->domain.value.min, -3.4028235e38f);
  EXPECT_EQ(number->domain.value.max, 3.4028235e38f);
  const Dvar* integer = Dvar_FindByName("sd_int");
  EXPECT_EQ(integer->domain.integer.min, INT32_MIN);
  EXPECT_EQ(integer->domain.integer.max, INT32_MAX);
  // Configuration keys take configstrings from 12 on, in list order: the shared rules' first.
  const int32_t k = 12 + game.configKeys;
  if (game.configKeys > 0) {
    EXPECT_STREQ(NCS_GetConfigStringText(12), game.names[0].c_str());
  }
  // Just the domain s rows take configstrings here, so sd_off, sd_int and sd_word are consecutive
  // although domain c rows stand between them in the file.
  EXPECT_STREQ(NCS_GetConfigStringText(k), "sd_off");
  EXPECT_STREQ(NCS_GetConfigStringText(k + 1), "sd_int");
  EXPECT_STREQ(NCS_GetConfigStringText(k + 2), "sd_word");
  EXPECT_EQ(NCS_GetConfigStringText(k + 3), nullptr);
}

TEST_F(NetDvarTest, FaultsInTheDataFileEndTheProcess) {
  const struct {
    std::vector<std::string> row;
    const char* message;
  } cases[] = {
      {{"c", "bad-name", "i", "1"}, "\x1fScriptClientData: invalid name 'bad-name' at index 1"},
      {{"c", "", "i", "1"}, "\x1fScriptClientData: invalid name '' at index 1"},
      {{"c", "existing", "i", "1"}, "\x1fScriptClientData: dvar already exists with name existing'"},
      {{"x", "sd_new", "i", "1"}, "\x1fScriptClientData: unknown domain: 'x'. See documentation in config file."},
      {{"", "sd_new", "i", "1"}, "\x1fScriptClientData: unknown domain: ''. See documentation in config file."},
      {{"c", "sd_new", "v", "1"},
       "\x1fScriptClientData: unknown type: 'v' for 'sd_new'. See documentation in config file."},
  };
  for (const auto& c : cases) {
    // Each case needs an empty registry, or a dvar left by the previous one could raise the
    // "already exists" fault in place of the expected one.
    ResetRegistry();
    // This dvar has no network flag, which shows that a row may not reuse the name of any existing
    // dvar, networked or not.
    Dvar_DefineInt("existing", 0, 0, 1, 0, "");
    // A good row comes first, so the faulty one has index 1, counted from 0, as the messages say.
    DataFile({{"c", "sd_ok", "i", "1"}, c.row});
    EXPECT_EQ(QzTest_FatalMessage([] { NetDvar_RebuildList(); }), c.message);
    // A build that stops on a fault must not leave a partial list marked as built.
    EXPECT_FALSE(NetDvar_IsBuilt());
  }
}

TEST_F(NetDvarTest, ListLimits) {
  const GameDvars game = Game();
  const int32_t gameOthers = static_cast<int32_t>(game.names.size()) - game.configKeys;
  // The counts are of the whole list, the shared rules' dvars among them.
  const struct {
    const char* what;
    int32_t configKeys;    // dvars with 0x8
    int32_t scriptDvars;   // other dvars with 0x10
    int32_t dataFileRows;  // domain c
    // Too many configuration keys is a softer failure than too many dvars: with 128 keys and 20
    // others the list of 148 still builds, and NetDvar_InitConstGroups returns false. A list of
    // 257 ends the process during the rebuild.
    bool groupsFit;
    const char* fatal;  // null: the list builds
  } cases[] = {
      // The client game's settings registered with 0x14 are script dvars of the shared rules.
      {"127 configuration keys fill category 22", 127, 20, 0, true, nullptr},
      {"the 128th configuration key does not fit", 128, 20, 0, false, nullptr},
      {"256 networked dvars", 100, 156, 0, true, nullptr},
      {"the walk finds 257", 100, 157, 0, false,
       "\x1fScriptClientData: too many script client data variables, increase NCS_DVAR_MAX_COUNT"},
      {"the data file fills the list", 60, 150, 46, true, nullptr},
      {"the data file's 257th", 60, 150, 47, false,
       "\x1fScriptClientData: too many script client data variables, increase NCS_DVAR_MAX_COUNT"},
  };
  for (const auto& c : cases) {
    // The table gives totals. If the shared rules alone had more dvars than a case names, the
    // counts to add below would be negative and the case would test a different total.
    ASSERT_GE(c.configKeys, game.configKeys) << c.what;
    ASSERT_GE(c.scriptDvars, gameOthers) << c.what;
    ResetRegistry();
    // Adds just what the shared rules leave open: for a total of 127 keys with 5 of them shared,
    // 122 are created.
    for (int32_t i = 0; i < c.configKeys - game.configKeys; ++i)
      Dvar_DefineBool(va("key_%03d", i), false, DVAR_CODEINFO, "");
    for (int32_t i = 0; i < c.scriptDvars - gameOthers; ++i)
      Dvar_DefineBool(va("scr_%03d", i), false, DVAR_SCRIPTINFO, "");
    std::vector<std::vector<std::string>> rows;
    // The rows count towards the same limit as the registry's dvars: 60 + 150 + 46 = 256 fits, and
    // one more row does not.
    for (int32_t i = 0; i < c.dataFileRows; ++i) rows.push_back({"c", "row_" + std::to_string(i), "b", "0"});
    DataFile(rows);
    std::string fatal = QzTest_FatalMessage([] { NetDvar_RebuildList(); });
    if (c.fatal) {
      EXPECT_EQ(fatal, c.fatal) << c.what;
      // After a fatal error there is no finished list whose names could be linked.
      continue;
    }
    EXPECT_EQ(fatal, "") << c.what;
    EXPECT_EQ(NetDvar_InitConstGroups(), c.groupsFit) << c.what;
  }
}

TEST_F(NetDvarTest, ResetAllRestoresDefaultsOnceTheListIsBuilt) {
  const Dvar* listed = Dvar_DefineInt("listed", 4, 0, 10, DVAR_SCRIPTINFO, "");
  const Dvar* other = Dvar_DefineInt("other", 4, 0, 10, 0, "");
  DataFile({});
  Dvar_SetInt(listed, 9);
  Dvar_SetInt(other, 9);
  // Before the list is built this call changes nothing, so the value 9 survives it. Afterwards a
  // listed dvar returns to its default 4, while one without a network flag keeps its 9.
  NetDvar_ResetAll();
  EXPECT_EQ(listed->current.integer, 9);  // not built yet
  NetDvar_RebuildList();
  NetDvar_ResetAll();
  EXPECT_EQ(listed->current.integer, 4);
  EXPECT_EQ(other->current.integer, 9);
}

TEST_F(NetDvarTest, TheLevelSetIsSeededWithTheNamesCrc) {
  const GameDvars game = Game();
  // With both flags set this dvar is a configuration key as well as a script dvar, so it also
  // takes a configstring, the first after those of the shared rules.
  Dvar_DefineBool("zz_teamIcon", false, DVAR_CODEINFO | DVAR_SCRIPTINFO, "");
  Dvar_DefineBool("zz_uiHint", false, DVAR_SCRIPTINFO, "");
  DataFile({});
  NetDvar_RebuildList();
  // A deque keeps its elements in place as it grows, which the linking below needs because it
  // hands out the address of each record.
  std::deque<NcsTestList> levels;
  // Each asset category gets a level list, empty except for the models, so the level CRC below
  // depends on one string beyond the dvar names.
  for (int32_t category = 0; category < NCS_ASSET_CATEGORY_COUNT; ++category) {
    std::string name = std::string("ncs_") + g_netConstCategories[category].shortName + "_level";
    levels.emplace_back(name.c_str(), category, 0, std::vector<std::string>{});
  }
  levels[NCS_CAT_MODEL].Set({"body"});
  for (auto& level : levels) NcsTest_LinkAsset(ASSET_TYPE_NETCONSTSTRINGS, &level.record);

  ASSERT_FALSE(QzTest_Unwound([] { NCS_LoadLevelConstStrings(); })) << Com_GetErrorMessage();
  EXPECT_TRUE(NCS_IsLoaded());
  // The CRC of the dvar names is the start value for the CRC over the level's strings, so a
  // difference in either one changes the result.
  EXPECT_EQ(NCS_GetCrc(), NcsTest_Crc(NcsTest_Crc(0, game.joined + "zz_teamIconzz_uiHint"), "body"));
  EXPECT_STREQ(NCS_GetConfigStringText(12 + game.configKeys), "zz_teamIcon");
  // Both dvars defined above are networked and join the shared ones in this category, hence the 2.
  const int32_t listed = static_cast<int32_t>(game.names.size()) + 2;
  EXPECT_EQ(NCS_GetCategoryCount(NCS_CAT_NETWORK_DVAR), listed);
  EXPECT_STREQ(NCS_GetConfigStringText(1101), "body");

  // A second load starts over: the dvar lists are linked once again, not twice.
  ASSERT_FALSE(QzTest_Unwound([] { NCS_LoadLevelConstStrings(); })) << Com_GetErrorMessage();
  EXPECT_EQ(NCS_GetCategoryCount(NCS_CAT_NETWORK_DVAR), listed);
}

}  // namespace
