// The persistent data block: stats groups and their masks, reads and writes by path with their
// drop errors, the controller conveniences and the loadout commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/error_trap.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "core/dvar_test_fixture.h"
#include "core/error.h"
#include "live/live_storage.h"
#include "live/live_storage_fixture.h"

namespace {

// Runs the live storage data code against player-data definitions built in memory, with the byte
// offsets and block masks worked out from that layout. Each test begins on a fresh asset database
// with the storage reset and its stats groups derived again, and a test can repeat that step with
// other definitions. The path helpers turn texts into script strings and work on the first
// controller's own buffer, so a write is seen by the reads after it in the same test. Refusals
// arrive as drop errors, which are caught and compared by their full text.
class LiveStorageDataTest : public DvarFixture {
 protected:
  // The base fixture comes first, then the dvars, then the storage. Both dvars start false, so a
  // test that sets neither runs offline, where the private group is the active one.
  void SetUp() override {
    DvarFixture::SetUp();
    Dvar_DefineBool("onlinegame", false, 0, "test");
    Dvar_DefineBool("xblive_privatematch", false, 0, "test");
    Start();
  }
  // The assets are released here because the member itself is destroyed only after TearDown. Their
  // destructor empties the asset pools and releases script strings, and it should do so before the
  // base fixture is taken down.
  void TearDown() override {
    assets_.reset();
    LiveStorage_ResetForTest();
    DvarFixture::TearDown();
  }
  // Rebuilds everything for the given definitions. The old assets must go before the new ones are
  // made: with a plain assignment the old object's destructor would run last and empty the pools
  // that the new constructor had just filled. The stats groups are derived at the end, once the
  // definitions can be found.
  void Start(int32_t groups = 4, bool exMatches = true) {
    assets_.reset();
    assets_ = std::make_unique<LiveStorageAssets>(groups, exMatches);
    LiveStorage_ResetForTest();
    LiveStorage_Init();
    LiveStorage_InitStatsGroups();
  }
  PlayerDataSlot& Slot() { return LiveStorage_GetBlock(0)->playerData[0]; }
  // A view of the slot's memory, not a copy, so bytes poked through Slot().buffer and values
  // written by path meet in the same place.
  StructuredDataBuffer Buffer() { return {Slot().buffer, LIVE_PLAYER_DATA_SIZE}; }
  // Sets only the two loaded flags, for the player data and the loadout data. The buffers keep
  // what they held.
  void Load() {
    Slot().loaded = 1;
    LiveStorage_GetBlock(0)->playerDataEx[0].loaded = 1;
  }
  int32_t ReadInt(std::vector<const char*> keys, int32_t kind) {
    std::vector<ScrStringId> path = LivePath(keys);
    StructuredDataBuffer buffer = Buffer();
    return LiveStorage_GetPlayerDataInt(path.data(), static_cast<int32_t>(path.size()), &buffer, kind);
  }
  std::string ReadString(std::vector<const char*> keys, int32_t kind) {
    std::vector<ScrStringId> path = LivePath(keys);
    StructuredDataBuffer buffer = Buffer();
    return LiveStorage_GetPersistentString(path.data(), static_cast<int32_t>(path.size()), &buffer, kind,
                                           LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE);
  }
  // Gives 1 when the stored value changed and 0 when it was already the same. A refused value
  // raises a drop error instead of returning. Without a mask the changed bytes are not recorded.
  int32_t Write(std::vector<const char*> keys, const char* value, int32_t kind, uint8_t* mask = nullptr) {
    std::vector<ScrStringId> path = LivePath(keys);
    StructuredDataBuffer buffer = Buffer();
    return LiveStorage_SetPersistentFromText(path.data(), static_cast<int32_t>(path.size()), value, &buffer, mask,
                                             kind, LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE);
  }
  // The drop error's text, "" when the body did not raise one.
  template <class F>
  static std::string DropText(F&& body) {
    // The message is read before the error state is reset, and the reset lets the same test go on
    // to provoke its next error.
    if (!QzTest_Unwound(body)) return "";
    std::string text = Com_GetErrorMessage();
    Com_ResetErrorStateForTest();
    return text;
  }

  // Owns the definitions, tables and scripts that the database entries were made from, so it has
  // to live as long as a test looks them up.
  std::unique_ptr<LiveStorageAssets> assets_;
};

TEST_F(LiveStorageDataTest, GroupsAreTheRootMembersByOffsetWithTheirBlockMasks) {
  EXPECT_TRUE(LiveStorage_UsesStatsGroups());
  const char* names[4] = {"online", "private", "coop", "common"};
  // Offsets 0, 12400, 24800 and 31000 lie in blocks 0, 10, 20 and 25 of 1,240 bytes.
  const uint32_t masks[4] = {0x3FFu, 0xFFC00u, 0x1F00000u, 0x7E000000u};
  // A group's mask runs from its own block up to the next group's first block. Private starts at
  // 12400 / 1240 = 10 and coop at 20, which gives bits 10 to 19, or 0xFFC00. Common runs to the
  // end of the data: 37,884 bytes reach into block 30, so it has bits 25 to 30.
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_STREQ(LiveStorage_GetStatsGroupName(k), names[k]);
    EXPECT_EQ(LiveStorage_GetStatsGroupMask(k), masks[k]) << k;
  }
  // The loadout data is cut into blocks of the same size. Private starts at 4960 / 1240 = 4 and
  // the 9,236 bytes end in block 7, hence 0xF and 0xF0. Coop and common have no member there and
  // get an empty mask.
  EXPECT_EQ(LiveStorage_GetStatsGroupExMask(0), 0xFu);
  EXPECT_EQ(LiveStorage_GetStatsGroupExMask(1), 0xF0u);
  EXPECT_EQ(LiveStorage_GetStatsGroupExMask(2), 0u);
  EXPECT_EQ(LiveStorage_GetStatsGroupExMask(3), 0u);
}

TEST_F(LiveStorageDataTest, DefinitionsWithoutTheExpectedGroupsTurnThemOff) {
  // Three ways to miss the expected layout: the common group is absent, a fifth root member
  // follows the four, or the loadout data names its second member something other than private.
  struct Case {
    int32_t groups;
    bool exMatches;
  } cases[] = {{3, true}, {5, true}, {4, false}};
  for (const Case& c : cases) {
    Start(c.groups, c.exMatches);
    EXPECT_FALSE(LiveStorage_UsesStatsGroups()) << c.groups << " " << c.exMatches;
    // With groups off the mask covers the whole of the data: 31 blocks for the player data and,
    // below, 8 blocks for the loadout data, so 0xFF.
    EXPECT_EQ(LiveStorage_GetActiveStatsMask(), 0x7FFFFFFFu);
    EXPECT_TRUE(LiveStorage_IsStatsGroupActive(STATS_GROUP_COOP));
    Dvar_SetBoolByName("onlinegame", true);
    EXPECT_EQ(LiveStorage_GetActiveLoadoutStatsMask(), 0xFFu);
    Dvar_SetBoolByName("onlinegame", false);
  }
  // Without groups every path starts at the root.
  Load();
  // The kind no longer supplies a first key, so the path has to name online itself, and reading it
  // back under the coop kind still reaches the same prestige.
  EXPECT_EQ(Write({"online", "prestige"}, "4", STATS_GROUP_ONLINE), 1);
  EXPECT_EQ(ReadInt({"online", "prestige"}, STATS_GROUP_COOP), 4);
}

TEST_F(LiveStorageDataTest, TheActiveGroupFollowsOnlineAndPrivateMatch) {
  struct Case {
    bool online, privateMatch;
    StatsGroupKind group;
    uint32_t mask, loadoutMask;
  } cases[] = {
      {false, false, STATS_GROUP_PRIVATE, 0xFFC00u | 0x7E000000u, 0u},
      {true, false, STATS_GROUP_ONLINE, 0x3FFu | 0x7E000000u, 0xFu},
      {true, true, STATS_GROUP_PRIVATE, 0xFFC00u | 0x7E000000u, 0xF0u},
  };
  for (const Case& c : cases) {
    Dvar_SetBoolByName("onlinegame", c.online);
    Dvar_SetBoolByName("xblive_privatematch", c.privateMatch);
    EXPECT_EQ(LiveStorage_GetActiveStatsGroup(), c.group);
    EXPECT_EQ(LiveStorage_GetActiveStatsMask(), c.mask);
    EXPECT_EQ(LiveStorage_GetActiveLoadoutStatsMask(), c.loadoutMask);
    EXPECT_EQ(LiveStorage_IsStatsGroupActive(STATS_GROUP_ONLINE), c.group == STATS_GROUP_ONLINE);
    EXPECT_TRUE(LiveStorage_IsStatsGroupActive(STATS_GROUP_COMMON));
    EXPECT_TRUE(LiveStorage_IsStatsGroupActive(STATS_GROUP_NONE));
  }
}

TEST_F(LiveStorageDataTest, ReadsByPathGiveEachCategoryAndRefuseTheWrongOne) {
  Load();
  // The bytes are placed by offset, so these reads do not lean on the write functions. Common
  // fields add the group's 31000: hardcore is bit 192 of the group, which is byte 24, so 31024.
  uint8_t* b = Slot().buffer;
  LiveStorage_WriteLE32(b + 8, 123456);                  // online.experience
  // The short is little-endian: FE FF is 0xFFFE, which must come back sign-extended as -2 and not
  // as 65534.
  b[16] = 0xFE;                                          // online.activeSquadMember = -2
  b[17] = 0xFF;
  b[31024] = 1;                                          // common.hardcore
  std::memcpy(b + 31004, "Major", 6);                    // common.title
  b[31020] = 1;                                          // common.rank = corporal
  std::memcpy(b + 32 + 208 * 3, "Anna", 5);              // squadMembers 3 name
  EXPECT_EQ(ReadInt({"experience"}, STATS_GROUP_ONLINE), 123456);
  EXPECT_EQ(ReadInt({"activeSquadMember"}, STATS_GROUP_ONLINE), -2);
  EXPECT_EQ(ReadInt({"hardcore"}, STATS_GROUP_COMMON), 1);
  EXPECT_EQ(ReadString({"title"}, STATS_GROUP_COMMON), "Major");
  EXPECT_EQ(ReadString({"rank"}, STATS_GROUP_COMMON), "corporal");
  EXPECT_EQ(ReadString({"squadMembers", "3", "name"}, STATS_GROUP_ONLINE), "Anna");
  // Kind 5 starts at the root.
  EXPECT_EQ(ReadInt({"online", "experience"}, STATS_GROUP_NONE), 123456);

  // An int read reports a float with the same words as a string, while a string read prints a
  // category number, 0 for an int and 1 for a bool. Index 10 is one past the ten squad members and
  // fails like an unknown key.
  struct Case {
    std::vector<const char*> keys;
    int32_t kind;
    bool asString;
    const char* text;
  } cases[] = {
      {{"ratio"}, STATS_GROUP_ONLINE, false,
       "Error getting persistent data: result type was a string, expected int; see console\n"},
      {{"title"}, STATS_GROUP_COMMON, false,
       "Error getting persistent data: result type was a string, expected int; see console\n"},
      {{"experience"}, STATS_GROUP_ONLINE, true,
       "Error getting persistent data: result type was a 0, expected string; see console\n"},
      {{"hardcore"}, STATS_GROUP_COMMON, true,
       "Error getting persistent data: result type was a 1, expected string; see console\n"},
      // Three keys of which two reach the leaf.
      {{"experience", "0", "name"}, STATS_GROUP_ONLINE, false,
       "Error getting persistent data: incorrect number of arguments; see console\n"},
      {{"squadMembers", "3"}, STATS_GROUP_ONLINE, false, "Error getting persistent data: see console\n"},
      {{"squadMembers", "10", "name"}, STATS_GROUP_ONLINE, false, "Error getting persistent data: see console\n"},
      {{"nothing"}, STATS_GROUP_ONLINE, false, "Error getting persistent data: see console\n"},
      // The group's name takes the place of the first key.
      {{"experience"}, STATS_GROUP_COMMON, false, "Error getting persistent data: see console\n"},
  };
  for (const Case& c : cases) {
    std::string text = DropText([&] {
      if (c.asString) {
        ReadString(c.keys, c.kind);
      } else {
        ReadInt(c.keys, c.kind);
      }
    });
    EXPECT_EQ(text, c.text) << c.keys[0];
  }
}

TEST_F(LiveStorageDataTest, WritesFromTextAnswerChangedOrUnchangedAndRaiseTheRefusals) {
  Load();
  // A bool takes exact true or false, or a number.
  EXPECT_EQ(Write({"hardcore"}, "true", STATS_GROUP_COMMON), 1);
  EXPECT_EQ(Write({"hardcore"}, "true", STATS_GROUP_COMMON), 0);
  EXPECT_EQ(Write({"hardcore"}, "false", STATS_GROUP_COMMON), 1);
  // A nonzero number is stored as true, so -1 reads back as 1.
  EXPECT_EQ(Write({"hardcore"}, "-1", STATS_GROUP_COMMON), 1);
  EXPECT_EQ(ReadInt({"hardcore"}, STATS_GROUP_COMMON), 1);
  EXPECT_EQ(Write({"hardcore"}, "0", STATS_GROUP_COMMON), 1);
  EXPECT_EQ(Write({"rank"}, "corporal", STATS_GROUP_COMMON), 1);
  EXPECT_EQ(Write({"medals", "7"}, "1", STATS_GROUP_COMMON), 1);
  EXPECT_EQ(ReadInt({"medals", "7"}, STATS_GROUP_COMMON), 1);
  // -300 does not fit in one byte, so both bytes of the short must be written and read for it to
  // survive.
  EXPECT_EQ(Write({"activeSquadMember"}, "-300", STATS_GROUP_ONLINE), 1);
  EXPECT_EQ(ReadInt({"activeSquadMember"}, STATS_GROUP_ONLINE), -300);
  // 255 is the largest value a byte takes; 256 is refused in the cases below.
  EXPECT_EQ(Write({"alienPlayerLoadout", "level"}, "255", STATS_GROUP_COOP), 1);

  // The change mask gets the bit of every byte that changed.
  uint8_t mask[LIVE_PLAYER_DATA_SIZE / 8 + 1] = {};
  EXPECT_EQ(Write({"experience"}, "256", STATS_GROUP_ONLINE, mask), 1);
  // Experience lies at bytes 8 to 11. Going from 0 to 256 alters byte 9 alone, which is bit 9 % 8
  // = 1 of mask[9 / 8], so 0x02. Bits for bytes 8, 10 and 11 would show in the same mask byte.
  EXPECT_EQ(mask[1], 0x02u);  // byte 9 only: 256 = 00 01 00 00
  EXPECT_EQ(mask[0] | mask[2], 0);

  // The match on true is case-sensitive, and a text that is neither a bool word nor a number gets
  // the enum message. The title has 16 bytes and the text 20 characters. A path that ends on a
  // whole squad member has no leaf to write, while one that goes on past experience has a key too
  // many.
  struct Case {
    std::vector<const char*> keys;
    const char* value;
    int32_t kind;
    const char* text;
  } cases[] = {
      {{"hardcore"}, "TRUE", STATS_GROUP_COMMON,
       "Error setting persistent data: String is not an entry of the required enum; see console\n"},
      {{"rank"}, "general", STATS_GROUP_COMMON,
       "Error setting persistent data: String is not an entry of the required enum; see console\n"},
      {{"title"}, "a title far too long", STATS_GROUP_COMMON,
       "Error setting persistent data: String is too long; see console\n"},
      {{"alienPlayerLoadout", "level"}, "256", STATS_GROUP_COOP,
       "Error setting persistent data: Given int value is too large to fit in a byte; see console\n"},
      {{"squadMembers", "0"}, "1", STATS_GROUP_ONLINE, "Error setting persistent data: see console\n"},
      {{"experience", "1"}, "1", STATS_GROUP_ONLINE,
       "Error setting persistent data: incorrect number of arguments; see console\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(DropText([&] { Write(c.keys, c.value, c.kind); }), c.text) << c.value;
}

TEST_F(LiveStorageDataTest, RootWritesTakeIntsAndBytesOnly) {
  Load();
  const StructuredDataDef* def = StructuredData_GetDefChecked(LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE);
  // This call takes no kind, so the path begins with the group's own name, and the count passed
  // along must equal the number of keys.
  std::vector<ScrStringId> level = LivePath({"coop", "alienPlayerLoadout", "level"});
  StructuredDataBuffer buffer = Buffer();
  EXPECT_EQ(LiveStorage_SetPersistentData(level.data(), 3, 200, &buffer, nullptr, def), 1);
  EXPECT_EQ(LiveStorage_SetPersistentData(level.data(), 3, 200, &buffer, nullptr, def), 0);
  EXPECT_EQ(DropText([&] { LiveStorage_SetPersistentData(level.data(), 3, 300, &buffer, nullptr, def); }),
            "Error setting persistent data: Given int value is too large to fit in a byte; see console\n");
  std::vector<ScrStringId> title = LivePath({"common", "title"});
  EXPECT_EQ(DropText([&] { LiveStorage_SetPersistentData(title.data(), 2, 1, &buffer, nullptr, def); }),
            "Error setting persistent data: Incorrect data type; see console\n");
}

TEST_F(LiveStorageDataTest, AGroupThatADefinitionLacksIsADropError) {
  Load();
  std::vector<ScrStringId> path = LivePath({"squadMembers"});
  // The loadout definition has online and private members but no coop. The groups are on here, so
  // the kind has to be looked up as a root member, and that lookup fails before squadMembers is
  // tried.
  StructuredDataBuffer buffer{LiveStorage_GetBlock(0)->playerDataEx[0].buffer, LIVE_PLAYER_DATA_EX_SIZE};
  EXPECT_EQ(DropText([&] {
              LiveStorage_GetPersistentInt(path.data(), 1, &buffer, STATS_GROUP_COOP, LIVE_PLAYER_DATA_EX_DEF,
                                           LIVE_PLAYER_DATA_EX_SIZE);
            }),
            "Invalid structure definition, could not find stats group of type 2 which is looking for coop\n");
}

TEST_F(LiveStorageDataTest, ControllerConveniencesBeforeTheDataArrives) {
  std::vector<ScrStringId> path = LivePath({"experience"});
  EXPECT_EQ(LiveStorage_GetControllerInt(0, path.data(), 1, STATS_GROUP_ONLINE), 0);
  // Experience is an int, yet the string read gives an empty text and no category error while the
  // data is absent. Only the write below raises one.
  EXPECT_STREQ(LiveStorage_GetControllerString(0, path.data(), 1, STATS_GROUP_ONLINE), "");
  EXPECT_EQ(DropText([] { LiveStorage_SetControllerInt(0, "prestige", 3, STATS_GROUP_ONLINE); }),
            "Cannot set data \"prestige\" to 3: we don't have stats yet\n");
  EXPECT_FALSE(LiveStorage_IsPlayerDataReady(0));
  EXPECT_TRUE(LiveStorage_IsPlayerDataPending(0));
  Load();
  LiveStorage_SetControllerInt(0, "prestige", 3, STATS_GROUP_ONLINE);
  EXPECT_EQ(LiveStorage_GetControllerIntByKey(0, "prestige", STATS_GROUP_ONLINE), 3);
  EXPECT_TRUE(LiveStorage_IsPlayerDataReady(0));
  EXPECT_FALSE(LiveStorage_IsPlayerDataPending(0));
}

TEST_F(LiveStorageDataTest, SquadMemberLookups) {
  Load();
  StructuredDataBuffer buffer = Buffer();
  Write({"activeSquadMember"}, "7", STATS_GROUP_ONLINE);
  Write({"privateMatchActiveSquadMember"}, "2", STATS_GROUP_PRIVATE);
  EXPECT_EQ(LiveStorage_GetActiveSquadMember(STATS_GROUP_ONLINE, &buffer), 7);
  EXPECT_EQ(LiveStorage_GetActiveSquadMember(STATS_GROUP_PRIVATE, &buffer), 2);
  // The co-operative one is no short in this definition.
  EXPECT_EQ(LiveStorage_GetActiveSquadMember(STATS_GROUP_COOP, &buffer), 0);
  EXPECT_EQ(LiveStorage_GetActiveSquadMember(STATS_GROUP_COMMON, &buffer), 0);
  StructuredDataCursor cursor;
  EXPECT_TRUE(LiveStorage_OpenSquadMember(STATS_GROUP_ONLINE, 9, &cursor));
  // Online has members 0 to 9. An index past them is answered with false here, where a read by
  // path raises a drop error.
  EXPECT_FALSE(LiveStorage_OpenSquadMember(STATS_GROUP_ONLINE, 10, &cursor));
  EXPECT_TRUE(LiveStorage_OpenSquadMember(STATS_GROUP_COOP, 0, &cursor));
}

TEST_F(LiveStorageDataTest, LoadoutCommandsWriteTheLastWordAtTheLeafTheOthersName) {
  Load();
  // The cases share one buffer and run in order: the 40 written by the second is what the refused
  // commands after it must leave in place. The command line omits the fixed keys, so "2 1 kills
  // 40" stands for squadMembers, 2, loadouts, 1, kills and the value 40.
  struct Case {
    const char* line;
    std::vector<const char*> keys;
    int32_t kind;
    const char* expected;  // the leaf's value afterwards
    bool changed;
  } cases[] = {
      {"setCustomClasses 2 1 weapon m4", {"squadMembers", "2", "loadouts", "1", "weapon"}, STATS_GROUP_ONLINE, "m4", true},
      {"setCustomClasses 2 1 kills 40", {"squadMembers", "2", "loadouts", "1", "kills"}, STATS_GROUP_ONLINE, "40", true},
      // The value word is missing: the leaf is reached with no word left.
      {"setCustomClasses 2 1 kills", {"squadMembers", "2", "loadouts", "1", "kills"}, STATS_GROUP_ONLINE, "40", false},
      // Too many words, a missing key and a value of the wrong form change nothing.
      {"setCustomClasses 2 1 kills 5 6", {"squadMembers", "2", "loadouts", "1", "kills"}, STATS_GROUP_ONLINE, "40", false},
      {"setCustomClasses 2 9 kills 5", {"squadMembers", "2", "loadouts", "1", "kills"}, STATS_GROUP_ONLINE, "40", false},
      {"setCustomClasses 2 1 weapon rifle", {"squadMembers", "2", "loadouts", "1", "weapon"}, STATS_GROUP_ONLINE, "m4",
       false},
      {"setPrivateMatchCustomClasses 5 0 kills 9", {"privateMatchSquadMembers", "5", "loadouts", "0", "kills"},
       STATS_GROUP_PRIVATE, "9", true},
      {"setAliensClass level 12", {"alienPlayerLoadout", "level"}, STATS_GROUP_COOP, "12", true},
  };
  for (const Case& c : cases) {
    // Cleared for each line, since a mark left by an earlier successful command would make a
    // refused one look like a change.
    Slot().changed = 0;
    Cmd_ExecuteLine(0, 0, c.line);
    // Weapon is an enum and can only be read as a string; the other leaves are numbers and are
    // turned into text for the comparison.
    bool isEnum = std::string(c.keys.back()) == "weapon";
    std::string value = isEnum ? ReadString(c.keys, c.kind) : std::to_string(ReadInt(c.keys, c.kind));
    EXPECT_EQ(value, c.expected) << c.line;
    EXPECT_EQ(Slot().changed != 0, c.changed) << c.line;
  }
  // Nothing is written before the data has arrived.
  Slot().loaded = 0;
  // 13 fits the byte, so the loaded flag alone holds this write back, and the 12 from the last
  // case must remain.
  Cmd_ExecuteLine(0, 0, "setAliensClass level 13");
  Slot().loaded = 1;
  EXPECT_EQ(ReadInt({"alienPlayerLoadout", "level"}, STATS_GROUP_COOP), 12);
}

}  // namespace
