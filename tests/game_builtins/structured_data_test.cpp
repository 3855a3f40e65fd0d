// Player data, match data and the squad values by path from assembled scripts, over small
// definitions written by the fastfile writer; reads and writes are checked in the buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/structured_data.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "fastfile_writer/zone_structured_data.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_match_data.h"
#include "game/players/p_game_client.h"
#include "live/live_session.h"
#include "net/net_address.h"
#include "live/live_trackers.h"
#include "server/sv_local.h"
#include "server/sv_migration.h"
#include "server/sv_stats.h"
#include "script_probe_fixture.h"

namespace {

// Arrays give a count, an element type and an element size; members give an offset. Offsets are
// byte offsets except for bool, which counts bits: vip at 104 is the first bit of byte 13, right
// after the prestige byte at 12. An enumarray has one element per enum text, so kills.m4 is at 56
// + 1 * 2 = 58. The members must not overlap, and tests read bytes 8 and 56 directly.
const char* const kPlayerData =
    "version 1 0x77\n"
    "enum weapon ak m4 smg\n"
    "enumarray kills weapon short 2\n"
    "array scores 4 int 4\n"
    "struct loadout 8\n"
    "member primary enum:weapon 0\n"
    "member ammo short 4\n"
    "array loadouts 6 struct:loadout 8\n"
    "struct member 64\n"
    "member loadouts array:loadouts 0\n"
    "member name string:16 48\n"
    "array members 2 struct:member 64\n"
    "struct alienstats 4\n"
    "member prestige int 0\n"
    "struct root 512\n"
    "member rank int 8\n"
    "member prestige byte 12\n"
    "member vip bool 104\n"
    "member ratio float 16\n"
    "member name string:16 20\n"
    "member favourite enum:weapon 36\n"
    "member scores array:scores 40\n"
    "member kills enumarray:kills 56\n"
    "member privateMatchActiveSquadMember short 62\n"
    "member privateMatchSquadMembers array:members 64\n"
    "member experience int 200\n"
    "member alienPlayerStats struct:alienstats 204\n"
    "root root 512\n";

// Each line is a path and its value, with array indexes and enum texts as path steps. The active
// squad member is 1 and the loadout values belong to that member, so a builtin that used member 0
// would miss them.
const char* const kPlayerValues =
    "rank 17\nname Pat\nfavourite m4\nscores.2 77\nkills.m4 5\nratio 0.25\nvip 1\n"
    "privateMatchActiveSquadMember 1\nprivateMatchSquadMembers.1.loadouts.2.primary smg\n"
    "privateMatchSquadMembers.1.loadouts.5.ammo 12\nprivateMatchSquadMembers.1.name Lee\n";

// Holds the loadouts beyond the six of the main data. Script loadout 7 is found here as number 7 -
// 6 = 1, under the same squad member index.
const char* const kPlayerDataEx =
    "version 1 0x78\n"
    "enum weapon ak m4 smg\n"
    "struct loadout 8\n"
    "member primary enum:weapon 0\n"
    "member ammo short 4\n"
    "array loadouts 4 struct:loadout 8\n"
    "struct member 32\n"
    "member loadouts array:loadouts 0\n"
    "array members 2 struct:member 32\n"
    "struct root 128\n"
    "member privateMatchSquadMembers array:members 8\n"
    "root root 128\n";

const char* const kPlayerExValues = "privateMatchSquadMembers.1.loadouts.1.ammo 30\n";

// Two lives of 288 bytes fill 32 to 608, and two players of 4 bytes follow up to 616. The frame
// statistics test reads the fields from 616 to 640 by number, so a moved member has to be moved
// there too. Bool offsets count bits here as well: attackerIsJuggernaut at 1600 is byte 200,
// between dotOfDeath and mod.
const char* const kMatchData =
    "version 2 0x99\n"
    "array shorts3 3 short 2\n"
    "array names2 2 string:16 16\n"
    "struct modifiers 4\n"
    "member killstreak bool 0\n"
    "struct life 288\n"
    "member player int 0\n"
    "member spawnPos array:shorts3 4\n"
    "member spawnTime int 12\n"
    "member duration int 16\n"
    "member wasTacticalInsertion bool 160\n"
    "member team string:16 24\n"
    "member primaryWeapon string:16 40\n"
    "member primaryAttachments array:names2 56\n"
    "member secondaryWeapon string:16 88\n"
    "member secondaryAttachments array:names2 104\n"
    "member offhandWeapon string:16 136\n"
    "member equipment string:16 240\n"    "member kill_timestamp int 168\n"
    "member deathPos array:shorts3 172\n"
    "member deathAngles array:shorts3 178\n"
    "member attacker int 184\n"
    "member attackerPos array:shorts3 188\n"
    "member dotOfDeath float 196\n"
    "member attackerIsJuggernaut bool 1600\n"
    "member mod string:16 204\n"
    "member modifiers struct:modifiers 220\n"
    "member weapon string:16 224\n"
    "array lives 2 struct:life 288\n"
    "struct ip 4\n"
    "member a byte 0\n"
    "member b byte 1\n"
    "member c byte 2\n"
    "member d byte 3\n"
    "struct player 4\n"
    "member playerIP struct:ip 0\n"
    "array players 2 struct:player 4\n"
    "struct root 648\n"
    "member matchID int 8\n"
    "member kills short 12\n"
    "member lifeCount short 14\n"
    "member map string:16 16\n"
    "member lives array:lives 32\n"
    "member players array:players 608\n"
    "member consoleIDChunkLow int 616\n"
    "member consoleIDChunkHigh int 620\n"
    "member serverTimeTotal int 624\n"
    "member serverTimeTotalExceed int 628\n"
    "member serverTimeMax int 632\n"
    "member serverTimeCount int 636\n"
    "member serverTimeExceedCount int 640\n"
    "root root 648\n";

// The test reads the score at byte 8 and expects the version, 3, in byte 0.
const char* const kClientMatchData =
    "version 3 0x9A\n"
    "struct root 32\n"
    "member score int 8\n"
    "root root 32\n";

// Methods: getplayerdata 33307, setplayerdata 33338, getprivateplayerdata 33309,
// getcacplayerdata 33343, getrankedplayerdatareservedint 33822. Functions: setmatchdata 290,
// getmatchdata 291, clearmatchdata 293, setmatchdatadef 294, setclientmatchdata 297,
// getclientmatchdata 298, setclientmatchdatadef 299, getmatchrulesdata 304,
// isusingmatchrules 305, getsquadrecordvalue 596.
const char* kScript = R"(
function reads
  50
  83 "rank"
  65
  169 33307
  36 rank
  159 2
  83 "scores"
  65
  170 33307
  36 score
  83 "m4"
  83 "kills"
  65
  170 33307
  36 kills
  83 "favourite"
  65
  169 33307
  36 favourite
  83 "vip"
  65
  169 33307
  36 vip
  83 "ratio"
  65
  169 33307
  36 ratio
  83 "name"
  65
  169 33309
  36 name
  52
function writes
  50
  159 42
  83 "rank"
  65
  170 33338
  105
  83 "smg"
  83 "favourite"
  65
  170 33338
  105
  159 0
  83 "vip"
  65
  170 33338
  105
  43 1.5
  83 "ratio"
  65
  170 33338
  105
  159 7
  83 "ak"
  83 "kills"
  65
  171 33338
  105
  83 "Zed"
  83 "name"
  65
  170 33338
  105
  52
function badpaths
  50
  83 "scores"
  65
  169 33307
  105
  159 1
  83 "rank"
  65
  170 33307
  105
  83 "nosuch"
  65
  169 33307
  105
  159 9
  83 "scores"
  65
  170 33307
  105
  83 "x"
  83 "scores"
  65
  170 33307
  105
  83 "knife"
  83 "favourite"
  65
  170 33338
  105
  63 300
  83 "prestige"
  65
  170 33338
  105
  83 "rank"
  65
  169 33338
  105
  52
function cac
  50
  83 "primary"
  159 2
  83 "loadouts"
  65
  171 33343
  36 cactwo
  83 "ammo"
  159 5
  83 "loadouts"
  65
  171 33343
  36 cacfive
  83 "ammo"
  159 7
  83 "loadouts"
  65
  171 33343
  36 cacseven
  83 "name"
  65
  169 33343
  36 cacname
  52
function badcac
  50
  83 "nosuch"
  65
  169 33343
  105
  159 1
  83 "name"
  65
  170 33343
  105
  159 1
  159 1
  159 1
  159 1
  159 1
  159 1
  159 1
  159 1
  159 1
  159 1
  159 1
  159 1
  159 1
  159 1
  65
  174 14 33343
  105
  83 "a"
  83 "b"
  65
  170 33822
  105
  52
function matchdata
  50
  83 "mp/matchdata_probe.def"
  27 294
  105
  159 5
  83 "kills"
  28 290
  105
  83 "mp_probe"
  83 "map"
  28 290
  105
  83 "kills"
  27 291
  36 mkills
  83 "map"
  27 291
  36 mmap
  83 "MP/MATCHDATA_PROBE.DEF"
  27 294
  105
  26 296
  105
  83 "matchID"
  27 291
  36 mid
  52
function othermatchdef
  50
  83 "mp/clientmatch_probe.def"
  27 294
  105
  52
function nomatchdef
  50
  83 "kills"
  27 291
  36 mkills
  52
function clearmatchdata
  50
  26 293
  105
  52
function clientmatchdata
  50
  83 "mp/clientmatch_probe.def"
  27 299
  105
  159 9
  83 "score"
  28 297
  105
  83 "score"
  27 298
  36 cscore
  52
function matchrules
  50
  26 305
  36 usingrules
  83 "x"
  27 304
  36 rulesvalue
  52
function lives
  50
  83 "mp/matchdata_probe.def"
  27 294
  105
  159 1
  159 100
  86 1.6 -2.4 7
  159 3
  65
  172 33786
  36 first
  159 0
  83 "duration"
  159 0
  83 "lives"
  29 291
  36 duration
  159 1
  83 "spawnPos"
  159 0
  83 "lives"
  30 291
  36 spawny
  83 "team"
  159 0
  83 "lives"
  29 291
  36 team
  83 "lifeCount"
  27 291
  36 count
  52
function toomanylives
  50
  63 285
  83 "lifeCount"
  28 290
  105
  52
function lifecount
  50
  83 "lifeCount"
  27 291
  36 count
  52
function capped
  50
  159 1
  159 100
  86 0 0 0
  159 3
  65
  172 33786
  36 capped
  52
function deaths
  50
  83 "mp/matchdata_probe.def"
  27 294
  105
  159 0
  159 1
  83 "MOD_EXPLOSIVE"
  83 "destructible_car"
  159 0
  138
  159 4
  159 0
  65
  174 8 33787
  105
  83 "attacker"
  159 0
  83 "lives"
  29 291
  36 attacker
  159 2
  83 "attackerPos"
  159 0
  83 "lives"
  30 291
  36 attackerz
  83 "weapon"
  159 0
  83 "lives"
  29 291
  36 weapon
  83 "killstreak"
  83 "modifiers"
  159 0
  83 "lives"
  30 291
  36 killstreak
  52
function deathsby
  50
  83 "mp/matchdata_probe.def"
  27 294
  105
  159 1
  159 0
  83 "MOD_RIFLE_BULLET"
  83 "no_such_gun_mp"
  159 7
  159 1
  27 60
  159 4
  159 1
  65
  174 8 33787
  105
  83 "attacker"
  159 1
  83 "lives"
  29 291
  36 attacker
  159 0
  83 "attackerPos"
  159 1
  83 "lives"
  30 291
  36 attackerx
  159 1
  83 "deathPos"
  159 1
  83 "lives"
  30 291
  36 deathy
  83 "dotOfDeath"
  159 1
  83 "lives"
  29 291
  36 dot
  83 "attackerIsJuggernaut"
  159 1
  83 "lives"
  29 291
  36 juggernaut
  83 "weapon"
  159 1
  83 "lives"
  29 291
  36 weapon
  52
function loadoutlife
  50
  83 "mp/matchdata_probe.def"
  27 294
  105
  83 "claymore"
  83 "flash"
  83 "silencer"
  83 "none"
  83 "pistol"
  83 "grip"
  83 "acog"
  83 "rifle"
  159 0
  159 100
  86 0 0 0
  159 3
  65
  174 12 33786
  105
  159 1
  83 "primaryAttachments"
  159 0
  83 "lives"
  30 291
  36 secondattachment
  159 0
  83 "secondaryAttachments"
  159 0
  83 "lives"
  30 291
  36 secondaryattachment
  83 "offhandWeapon"
  159 0
  83 "lives"
  29 291
  36 offhand
  83 "equipment"
  159 0
  83 "lives"
  29 291
  36 equipment
  52
function thirteenargs
  50
  83 "mp/matchdata_probe.def"
  27 294
  105
  83 "extra"
  83 "claymore"
  83 "flash"
  83 "silencer"
  83 "none"
  83 "pistol"
  83 "grip"
  83 "acog"
  83 "rifle"
  159 0
  159 100
  86 0 0 0
  159 3
  65
  174 13 33786
  105
  52
function fiveargs
  50
  83 "mp/matchdata_probe.def"
  27 294
  105
  83 "rifle"
  159 0
  159 100
  86 0 0 0
  159 3
  65
  174 5 33786
  105
  52
function readprimary
  50
  83 "primaryWeapon"
  159 0
  83 "lives"
  29 291
  36 primary
  52
function addresses
  50
  83 "mp/matchdata_probe.def"
  27 294
  105
  159 1
  65
  28 295
  105
  159 2
  65
  28 295
  105
  159 1
  27 295
  105
  52
function unlocks
  50
  83 "cheap"
  65
  169 33306
  36 cheap
  83 "rare"
  65
  169 33306
  36 rare
  83 "absent"
  65
  169 33306
  36 absent
  52
function trackers
  50
  159 7
  83 "kills"
  65
  170 33344
  105
  159 3
  83 "far"
  65
  170 33344
  105
  159 4
  83 "blank"
  65
  170 33344
  105
  159 9
  83 "missing"
  65
  170 33344
  105
  83 "kills"
  65
  169 33344
  105
  52
function squads
  50
  159 5
  27 596
  36 squadfive
  159 6
  27 596
  105
  128 -1
  27 596
  105
  52
)";

// Puts prepared player data into the server's record of client 0, which belongs to entity 0, so
// that scripts run on that entity read and write these bytes. Match data and client match data
// have only their definitions in the zone; scripts choose and fill them.
class StructuredDataBuiltins : public ScriptProbeFixture {
 protected:
  const char* ProbeScript() const override { return kScript; }
  std::vector<std::string> ProbeFunctions() const override {
    return {"reads",       "writes",         "badpaths",        "cac",        "badcac", "matchdata",
            "othermatchdef", "nomatchdef", "clearmatchdata", "clientmatchdata", "matchrules", "squads", "lives",
            "toomanylives", "lifecount", "capped", "deaths", "deathsby", "loadoutlife", "thirteenargs", "fiveargs",
            "readprimary", "addresses", "unlocks", "trackers"};
  }
  // Parses one description and adds it to the zone. Given a buffer, it also builds the matching
  // data from the value lines, so layout and bytes come from the same description. The description
  // is freed after both uses.
  void AddDef(FFWZone* zone, const char* name, const char* text, const char* values, std::vector<uint8_t>* buffer) {
    FFWDataDescription* description = nullptr;
    std::string error;
    ASSERT_TRUE(FFW_ParseStructuredDataDescription(text, &description, &error)) << error;
    ASSERT_TRUE(FFW_AddStructuredDataDef(zone, name, *description, &error)) << error;
    if (buffer) {
      ASSERT_TRUE(FFW_BuildStructuredDataBuffer(*description, values, buffer, &error)) << error;
    }
    FFW_FreeStructuredDataDescription(description);
  }
  // Runs inside the base SetUp, so player_ and playerEx_ are already filled when the derived SetUp
  // copies them to the client.
  void AddToZone(FFWZone* zone) override {
    AddDef(zone, "mp/playerdata.def", kPlayerData, kPlayerValues, &player_);
    AddDef(zone, "mp/playerdata_ex.def", kPlayerDataEx, kPlayerExValues, &playerEx_);
    AddDef(zone, "mp/matchdata_probe.def", kMatchData, "", nullptr);
    AddDef(zone, "mp/clientmatch_probe.def", kClientMatchData, "", nullptr);
    std::string error;
    // An item without requirements, one that needs rank 55 and, last, the tracker columns.
    for (const auto& [name, csv] : {std::pair<const char*, const char*>{"mp/unlocktable.csv", "cheap,perk,\nrare,perk,55\n"},
                                    {"mp/trackercolumns.csv", "5,kills,1\n100,far,1\n,blank,1\n"}}) {
      FFWStringTable table;
      ASSERT_TRUE(FFW_ParseCsv(csv, name, &table, &error)) << error;
      ASSERT_TRUE(FFW_AddStringTable(zone, table, &error)) << error;
    }
  }
  void SetUp() override {
    ScriptProbeFixture::SetUp();
    // The loader's link step sorts members and entries by name; reading from memory skips it.
    for (const char* name : {"mp/playerdata.def", "mp/playerdata_ex.def", "mp/matchdata_probe.def",
                             "mp/clientmatch_probe.def"})
      StructuredData_SortDefSet(StructuredData_FindDefSet(name));
    // The server state is global and outlives the test, so the client count is saved here and put
    // back in TearDown.
    savedClientCount_ = svs.clientCount;
    svs.clientCount = 1;
    ServerClient& c = svs.clients[0];
    std::memset(c.statsBlock, 0, sizeof(c.statsBlock));
    // Cleared, together with statsDirty below, so that a mark seen by a test can come only from
    // that test's own writes.
    std::memset(c.statsChangedBits, 0, sizeof(c.statsChangedBits));
    // Player data does not start at the beginning of the block. Data() adds the same offset, so
    // tests can use the offsets of the description unchanged.
    std::memcpy(c.statsBlock + SV_PLAYER_DATA_OFFSET, player_.data(), player_.size());
    std::memcpy(c.extStatsBlock + SV_PLAYER_DATA_OFFSET, playerEx_.data(), playerEx_.size());
    c.statsDirty = 0;
  }
  void TearDown() override {
    // Must run while the scripts are still loaded. It drops the chosen match data definition, so
    // that the next test begins without one, as the "nomatchdef" check needs.
    RunOnLevel("clearmatchdata");
    svs.clientCount = savedClientCount_;
    ScriptProbeFixture::TearDown();
  }
  uint8_t* Data() { return svs.clients[0].statsBlock + SV_PLAYER_DATA_OFFSET; }
  // The offset counts from the start of the player data. The bytes are copied out, so the position
  // need not be aligned for an int.
  int32_t IntAt(int32_t offset) {
    int32_t v;
    std::memcpy(&v, Data() + offset, 4);
    return v;
  }
  std::vector<uint8_t> player_;
  std::vector<uint8_t> playerEx_;
  int32_t savedClientCount_ = 0;
};

// An enum leaf comes back as its text and a bool as an int. "scores" is indexed by a number and
// "kills" by an enum text. The script pushes the path last step first, so "m4" stands before
// "kills".
TEST_F(StructuredDataBuiltins, PlayerDataReadsEveryLeafKind) {
  EXPECT_EQ(RunOn(0, "reads"), 0u);
  const std::pair<const char*, const char*> expected[] = {
      {"rank", "int 17"},   {"score", "int 77"},       {"kills", "int 5"},          {"favourite", "string 'm4'"},
      {"vip", "int 1"},     {"ratio", "float 0.25"},   {"name", "string 'Pat'"}};
  for (const auto& [field, value] : expected) EXPECT_EQ(Level(field), value) << field;
}

TEST_F(StructuredDataBuiltins, PlayerDataWritesReachTheClientsBlockAndMarkIt) {
  EXPECT_EQ(RunOn(0, "writes"), 0u);
  EXPECT_EQ(IntAt(8), 42);
  EXPECT_EQ(svs.clients[0].statsDirty, 1);
  // There is one changed bit for each byte of player data. Byte 8 is bit 0 of mask byte 1, from 8
  // >> 3 = 1 and 8 & 7 = 0.
  EXPECT_NE(svs.clients[0].statsChangedBits[8 >> 3] & (1 << (8 & 7)), 0);  // the rank's first byte
  // The reading function runs again to show that the written values come back through the builtins
  // too, not only in the raw bytes.
  EXPECT_EQ(RunOn(0, "reads"), 0u);
  EXPECT_EQ(Level("rank"), "int 42");
  EXPECT_EQ(Level("favourite"), "string 'smg'");
  EXPECT_EQ(Level("vip"), "int 0");
  EXPECT_EQ(Level("ratio"), "float 1.5");
  EXPECT_EQ(Level("name"), "string 'Zed'");
  int16_t kills;
  // The script wrote kills.ak; "ak" is the first enum text, so its short is at 56 itself.
  std::memcpy(&kills, Data() + 56, 2);
  EXPECT_EQ(kills, 7);
}

TEST_F(StructuredDataBuiltins, BadPathsAndValuesAreErrorsThatChangeNothing) {
  // A copy of the whole player data, so that a refused write which still touched some other field
  // would be noticed.
  const std::vector<uint8_t> before(Data(), Data() + player_.size());
  // short of a leaf, past a leaf, unknown member, index out of range, text index, unknown enum
  // text, a byte out of range, no value
  EXPECT_EQ(RunOn(0, "badpaths"), 8u);
  EXPECT_EQ(std::memcmp(before.data(), Data(), before.size()), 0);
  // Any entity without a client is refused.
  gentity* other = G_Spawn();
  // "reads" makes seven calls, and each is refused separately.
  EXPECT_EQ(RunOn(G_EntityNumber(other), "reads"), 7u);
}

TEST_F(StructuredDataBuiltins, CacDataFollowsTheActiveSquadMemberAndLoadoutNumbers) {
  // Scripts name only the part below the squad member, such as loadouts, 2, primary. The builtin
  // supplies the two steps before it, the member array and the active index. That is how the 14
  // arguments in "badcac" grow to 16 keys.
  EXPECT_EQ(RunOn(0, "cac"), 0u);
  EXPECT_EQ(Level("cactwo"), "string 'smg'");
  EXPECT_EQ(Level("cacfive"), "int 12");   // still in the main data
  EXPECT_EQ(Level("cacseven"), "int 30");  // loadout 1 of the extended data
  EXPECT_EQ(Level("cacname"), "string 'Lee'");
  // Unknown step; a leaf before the last key; 16 keys; a reserved int with two arguments.
  EXPECT_EQ(RunOn(0, "badcac"), 4u);
}

// Unlocks: everything in a private match, 2 for an item the table lacks, else the player's own
// test; only a connected player may ask.
TEST_F(StructuredDataBuiltins, ItemUnlocksFollowTheTableAndThePrivateMatch) {
  // The dvar may not exist in this process, so it is defined when absent and then set in either
  // case.
  if (!Dvar_FindByName("xblive_privatematch")) Dvar_DefineBool("xblive_privatematch", false, 0, "");
  Dvar_SetBoolByName("xblive_privatematch", false);
  // One state short of connected; each of the three questions is then an error.
  g_clients[0].session.connectState = CON_CONNECTED - 1;
  EXPECT_EQ(RunOn(0, "unlocks"), 3u);
  g_clients[0].session.connectState = CON_CONNECTED;
  EXPECT_EQ(RunOn(0, "unlocks"), 0u);
  EXPECT_EQ(Level("cheap"), "int 1");
  // This item asks for rank 55, which the player has not reached: it is locked, with no error
  // raised.
  EXPECT_EQ(Level("rare"), "int 0");
  EXPECT_EQ(Level("absent"), "int 2");
  Dvar_SetBoolByName("xblive_privatematch", true);
  g_clients[0].session.connectState = CON_CONNECTED - 1;  // not looked at in a private match
  EXPECT_EQ(RunOn(0, "unlocks"), 0u);
  for (const char* item : {"cheap", "rare", "absent"}) EXPECT_EQ(Level(item), "int 1") << item;
  // Dvars outlive the test, so the private match is switched off again for the tests that follow.
  Dvar_SetBoolByName("xblive_privatematch", false);
}

// A tracker stat goes to the column the table numbers, for the player's session member; a
// column the table lacks, a number past 99, an empty cell or a missing value record nothing.
TEST_F(StructuredDataBuiltins, TrackerStatsReachTheNumberedColumnOfThePlayersMember) {
  // The session is global state. It is made active with open slots so that a member can be
  // registered in slot 0, the slot of the player on entity 0.
  SessionData* session = Session_GetGameSession();
  session->active = 1;
  session->publicSlots = SESSION_MEMBER_SLOTS;
  NetAddress member{};
  NET_SetAddressKind(&member, NA_LOOPBACK);
  member.handleIndex = NET_NoHandleIndex();
  Session_RegisterXuidAtSlot(0x777, false, 0, 1, "", &member);
  // Checked before the scripts run, since the recorded owner can only be right when the member
  // really holds the slot.
  ASSERT_EQ(Session_GetSlotXuid(0), 0x777u);
  Live_InitTrackers();
  // Five calls are made and only "kills" may leave an entry. The other four are ignored silently,
  // so the error count stays 0.
  EXPECT_EQ(RunOn(0, "trackers"), 0u);
  int32_t recorded = 0;
  for (int32_t i = 0; i < LIVE_TRACKER_ENTRIES; ++i) {
    const TrackerEntry* e = Live_GetTrackerEntry(i);
    // Owner 0 marks an unused entry. Each used one must hold column 5, from the table row of
    // "kills", and value 7, from the script.
    if (e->owner == 0) continue;
    ++recorded;
    EXPECT_EQ(e->trackerId, 5);
    EXPECT_EQ(e->owner, 0x777u);
    EXPECT_EQ(e->value, 7);
  }
  EXPECT_EQ(recorded, 1);
  // Undoes the global state: the trackers are emptied, and the member leaves before the session is
  // made inactive.
  Live_InitTrackers();
  Session_RemoveMember(0);
  session->active = 0;
}

TEST_F(StructuredDataBuiltins, MatchDataNeedsOneDefinitionUntilCleared) {
  EXPECT_EQ(RunOnLevel("nomatchdef"), 1u);
  // This function also names the definition a second time in capitals. That raises no error, so
  // the name is compared without case and choosing the same definition again is allowed.
  EXPECT_EQ(RunOnLevel("matchdata"), 0u);
  EXPECT_EQ(Level("mkills"), "int 5");
  EXPECT_EQ(Level("mmap"), "string 'mp_probe'");
  EXPECT_NE(Level("mid"), "int 0");
  EXPECT_EQ(RunOnLevel("othermatchdef"), 1u);  // a second, different definition
  // Clearing drops the definition as well as the values, which is why the read on the next line is
  // an error again.
  EXPECT_EQ(RunOnLevel("clearmatchdata"), 0u);
  EXPECT_EQ(RunOnLevel("nomatchdef"), 1u);
  EXPECT_EQ(RunOnLevel("matchdata"), 0u);  // the cleared record starts again from zero
  EXPECT_EQ(Level("mkills"), "int 5");
}

// The server's frame statistics reach the match data record when it is uploaded: asked for
// by the scripts, or at the start of a host migration (here one refused, so the match ends).
TEST_F(StructuredDataBuiltins, TheFrameStatisticsReachTheMatchDataWhenItIsUploaded) {
  if (!Dvar_FindByName("sv_running")) Dvar_DefineBool("sv_running", true, 0, "");
  Dvar_SetBoolByName("sv_running", true);
  // Frames longer than 50 ms count as exceeding; the sums checked below depend on this threshold.
  if (!Dvar_FindByName("sv_trackFrameMsecThreshold"))
    Dvar_DefineFloat("sv_trackFrameMsecThreshold", 50.0f, 0.0f, 1e9f, 0, "");
  ASSERT_EQ(RunOnLevel("matchdata"), 0u);
  const StructuredDataDef* def = nullptr;
  uint8_t* record = GScr_GetMatchDataRecord(&def);
  ASSERT_NE(record, nullptr);
  // Reads through the record pointer at each call, so it shows the present content and not a copy
  // from the start.
  auto field = [record](int32_t offset) {
    int32_t v;
    std::memcpy(&v, record + offset, 4);
    return v;
  };
  // Two ways to start the same upload; the loop expects the same result from both.
  struct Upload {
    const char* what;
    void (*start)();
  } uploads[] = {
      {"the scripts ask", [] { GScr_SendMatchData(); }},
      {"a host migration starts", [] { SV_StartHostMigration(nullptr, 0); }},
  };
  for (const Upload& u : uploads) {
    SCOPED_TRACE(u.what);
    // What earlier frames of this process left is the baseline.
    SV_UploadMatchPerformance();
    // Total, exceeding time, frame count and exceeding count, at their offsets in kMatchData. They
    // go on adding up from one round to the next, so only differences are compared.
    const int32_t total = field(624), exceed = field(628), count = field(636), exceedCount = field(640);
    // Fills both halves of the id with a nonzero pattern; zeros found later prove that the upload
    // cleared them.
    std::memset(record + 616, 0x5A, 8);  // the console id is cleared
    // Adds three frames of 10 + 60 + 70 = 140 ms. Two of them are over the threshold, with 60 + 70
    // = 130 ms.
    for (float ms : {10.0f, 60.0f, 70.0f}) SV_RecordFrameTime(ms);
    u.start();
    EXPECT_EQ(field(636), count) << "nothing is written before the queued upload runs";
    // The start only queues a command; the record changes when the command buffer is executed
    // here.
    Cmd_ExecuteBuffer(0, 0);
    EXPECT_EQ(field(616), 0);
    EXPECT_EQ(field(620), 0);
    EXPECT_EQ(field(624) - total, 140);
    EXPECT_EQ(field(628) - exceed, 130);
    // At least 70, because a longer frame from earlier in the process may still hold the maximum.
    EXPECT_GE(field(632), 70);
    EXPECT_EQ(field(636) - count, 3);
    EXPECT_EQ(field(640) - exceedCount, 2);
  }
  // The refused migration asked for the end of the match; that request must not reach the next
  // test.
  SV_ClearEndRequest();
}

TEST_F(StructuredDataBuiltins, ClientMatchDataIsTheServersBlock) {
  EXPECT_EQ(RunOnLevel("clientmatchdata"), 0u);
  EXPECT_EQ(Level("cscore"), "int 9");
  int32_t score;
  // Reads the server's block directly at the offset of "score", so the value the script set is
  // seen without going through the reading builtin.
  std::memcpy(&score, SV_GetScriptMatchData() + 8, 4);
  EXPECT_EQ(score, 9);
  EXPECT_EQ(SV_GetScriptMatchData()[0], 3);  // the definition's version header
}

// The client match data goes only to clients that have begun; one still connecting is left.
TEST_F(StructuredDataBuiltins, ClientMatchDataIsSentToConnectedClientsOnly) {
  // The definition has to be chosen before the data can be sent, and this function does that.
  ASSERT_EQ(RunOnLevel("clientmatchdata"), 0u);
  svs.clientCount = 3;
  const int32_t states[3] = {CON_CONNECTED, 1, CON_CONNECTED};
  for (int32_t i = 0; i < 3; ++i) {
    // Client 0 was prepared by the fixture; the other two records may hold anything from earlier
    // tests and are cleared first.
    if (i > 0) std::memset(&g_clients[i], 0, sizeof(GameClient));
    g_entities[i].gameClient = &g_clients[i];
    g_clients[i].session.connectState = states[i];
    svs.clients[i].botKind = CLIENT_HUMAN;
    svs.clients[i].wantsMatchData = 0;
  }
  GScr_SendClientMatchData();
  EXPECT_EQ(svs.clients[0].wantsMatchData, 1);
  EXPECT_EQ(svs.clients[1].wantsMatchData, 0);
  EXPECT_EQ(svs.clients[2].wantsMatchData, 1);
  for (int32_t i = 0; i < 3; ++i) svs.clients[i].wantsMatchData = 0;
  // The fixture detaches only entity 0 from its client, so the two extra links are removed here.
  g_entities[1].gameClient = g_entities[2].gameClient = nullptr;
}

TEST_F(StructuredDataBuiltins, MatchRulesOnlyWhileInUse) {
  // Asking whether match rules are in use is allowed at any time and answers 0. The single error
  // comes from asking for a value while they are not.
  EXPECT_EQ(RunOnLevel("matchrules"), 1u);
  EXPECT_EQ(Level("usingrules"), "int 0");
}

TEST_F(StructuredDataBuiltins, LifeRecordsFillTheNextLifeUpToTheCap) {
  level.time = 4000;
  g_clients[0].session.netInfo.team = 2;
  // The script passes client 3, a position, spawn time 100 and 1 for the insertion flag. At level
  // time 4000 the duration is 4000 - 100 = 3900. The returned number is the index of the life, 0,
  // while the count becomes 1.
  EXPECT_EQ(RunOn(0, "lives"), 0u);
  EXPECT_EQ(Level("first"), "int 0");
  EXPECT_EQ(Level("duration"), "int 3900");
  EXPECT_EQ(Level("spawny"), "int -2");  // -2.4 rounded to the nearest
  EXPECT_EQ(Level("team"), "string 'allies'");
  EXPECT_EQ(Level("count"), "int 1");
  g_clients[0].session.netInfo.team = 0;
  // The 286th life is counted no more and writes nothing.
  EXPECT_EQ(RunOnLevel("toomanylives"), 0u);
  // The definition has room for two lives, so an attempt to write life 285 would be an error. No
  // error and an unchanged count show that nothing was written.
  EXPECT_EQ(RunOn(0, "capped"), 0u);
  EXPECT_EQ(Level("capped"), "int 285");
  EXPECT_EQ(RunOnLevel("lifecount"), 0u);
  EXPECT_EQ(Level("count"), "int 285");
}

TEST_F(StructuredDataBuiltins, DeathRecordsWithoutAnAttacker) {
  const float origin[3] = {10, 20, 30};
  G_SetEntityOrigin(&g_entities[0], origin);
  EXPECT_EQ(RunOn(0, "deaths"), 0u);
  // The script passes 0 as the attacker's number but an undefined attacker; 255 is stored in place
  // of that number.
  EXPECT_EQ(Level("attacker"), "int 255");
  EXPECT_EQ(Level("attackerz"), "int 30");  // the victim's own position
  // The script passed "destructible_car"; what is stored is the general name without the kind of
  // object.
  EXPECT_EQ(Level("weapon"), "string 'destructible'");
  EXPECT_EQ(Level("killstreak"), "int 1");
}

// The killer's side of a death: its index and position, and how squarely the victim faced
// away from it (the victim's forward against the line from the killer to the victim).
TEST_F(StructuredDataBuiltins, DeathRecordsWithAnAttackerKeepWhereItStoodAndTheAngleOfTheKill) {
  std::memset(&g_clients[1], 0, sizeof(GameClient));
  g_entities[1].gameClient = &g_clients[1];
  // The script fetches the killer by number, and that lookup gives undefined for an entity that is
  // not live.
  g_entities[1].isLive = 1;
  const float victim[3] = {10.0f, 20.0f, 30.0f}, facing[3] = {0.0f, 90.0f, 0.0f};
  const float killer[3] = {110.6f, -80.0f, 30.0f};
  G_SetEntityOrigin(&g_entities[0], victim);
  G_SetEntityAngles(&g_entities[0], facing);
  G_SetEntityOrigin(&g_entities[1], killer);
  EXPECT_EQ(RunOn(0, "deathsby"), 0u);
  // This is the number the script passed, not the number of the killer entity, which is 1.
  EXPECT_EQ(Level("attacker"), "int 7");
  // The position is stored in whole units, rounded to the nearest: 110.6 becomes 111.
  EXPECT_EQ(Level("attackerx"), "int 111");
  EXPECT_EQ(Level("deathy"), "int 20");
  // Facing +y, killed from behind and to the right: the line to the victim is (-100.6, 100).
  const float expected = 100.0f / std::sqrt(100.6f * 100.6f + 100.0f * 100.0f);
  const std::string dot = Level("dot");
  // The value is read back as text. The prefix is checked first, because cutting off the 6
  // characters of "float " makes sense only when it is there.
  ASSERT_EQ(dot.rfind("float ", 0), 0u) << dot;
  EXPECT_NEAR(std::stof(dot.substr(6)), expected, 1e-4f);
  EXPECT_EQ(Level("juggernaut"), "int 1");
  EXPECT_EQ(Level("weapon"), "string 'none'");  // no such weapon is defined
  // Entity 1 was set up by hand, so it is emptied by hand too, including its link to the client.
  g_entities[1] = {};
}

// A life's loadout comes as all eight weapon texts or none; any other count is refused before
// a weapon is written (what came before it stays).
TEST_F(StructuredDataBuiltins, ALifeRecordTakesTheWholeLoadoutOrNone) {
  // Four leading arguments and nine texts make 13, one too many. The accepted counts are 4 and 4 +
  // 8 = 12.
  EXPECT_EQ(RunOn(0, "thirteenargs"), 1u);
  EXPECT_EQ(RunOnLevel("clearmatchdata"), 0u);
  EXPECT_EQ(RunOn(0, "fiveargs"), 1u);
  // Reads the record left by the refused call with five arguments. The primary weapon is still
  // empty, although its text was the fifth argument.
  EXPECT_EQ(RunOnLevel("readprimary"), 0u);
  EXPECT_EQ(Level("primary"), "string ''");
  EXPECT_EQ(RunOnLevel("clearmatchdata"), 0u);
  EXPECT_EQ(RunOn(0, "loadoutlife"), 0u);
  // The texts go in this order: primary, its two attachments, secondary, its two attachments,
  // offhand, equipment. "grip" is therefore attachment 1 of the primary, and "none" is attachment
  // 0 of the secondary.
  EXPECT_EQ(Level("secondattachment"), "string 'grip'");
  EXPECT_EQ(Level("secondaryattachment"), "string 'none'");
  EXPECT_EQ(Level("offhand"), "string 'flash'");
  EXPECT_EQ(Level("equipment"), "string 'claymore'");
}

// The match data definition has two player entries, so 1 is the last index it accepts.
TEST_F(StructuredDataBuiltins, PlayerAddressesOnlyForPlayersOfTheRecord) {
  // Player 1 is written; player 2 is past the record and one argument is too few: script
  // errors, not the end of the level.
  EXPECT_EQ(RunOn(0, "addresses"), 2u);
}

TEST_F(StructuredDataBuiltins, SquadRecordIndexesZeroToFive) {
  // Index 5 is the last one accepted. The script also tries 6 and -1, and each raises one error.
  EXPECT_EQ(RunOnLevel("squads"), 2u);
  EXPECT_EQ(Level("squadfive"), "int 0");
}

}  // namespace
