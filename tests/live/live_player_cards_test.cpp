// Player cards from controller 0's player data: rank and prestige in both modes, the active
// squad member's patch, background, look and primary weapon, and the card sources.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dvar.h"
#include "live/live.h"
#include "live/live_history_fixture.h"

namespace {

// Writes known values into controller 0's player data by path, then compares what the card and
// squad-member getters make of them. The first test reads the card with no data loaded, and the
// other four call LoadHistoryData and then FillPlayer before reading. The two dvars set in SetUp
// choose between the online and the private members, so the look test flips them to reach the
// private ones. Co-op values sit in their own stats group with their own active member.
class LivePlayerCardsTest : public LiveHistoryTest {
 protected:
  void SetUp() override {
    LiveHistoryTest::SetUp();
    // Online play outside a private match is the state in which the getters read the squadMembers
    // entries that FillPlayer writes.
    Dvar_DefineBool("onlinegame", true, 0, "test");
    Dvar_SetBoolByName("xblive_privatematch", false);
  }
  static void Put(int32_t kind, const char* path, int32_t value) {
    // A failed assertion returns from Put alone, so FillPlayer carries on with the next value and
    // the path in the message tells which write was refused.
    ASSERT_TRUE(Live_SetPlayerDataNumber(kind, path, value)) << path;
  }
  // Writes a value given as text, which Put cannot do because it takes numbers. The path is a list
  // of keys turned into string ids, not one dotted string, and the write goes straight into
  // controller 0's buffer.
  static void PutText(int32_t kind, std::vector<const char*> keys, const char* value) {
    std::vector<ScrStringId> path = LivePath(keys);
    StructuredDataBuffer buffer{Block().playerData[0].buffer, LIVE_PLAYER_DATA_SIZE};
    LiveStorage_SetPersistentFromText(path.data(), static_cast<int32_t>(path.size()), value, &buffer, nullptr, kind,
                                      LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE);
  }
  // A player with rank 1 (900 XP), prestige 3, co-op rank 1 (6,000 XP) and prestige 2, squad
  // member 2 active online and member 1 in co-op, with a shotgun in member 2's loadout 1.
  static void FillPlayer() {
    Put(STATS_GROUP_ONLINE, "experience", 900);
    Put(STATS_GROUP_ONLINE, "prestigeLevel", 3);
    Put(STATS_GROUP_COOP, "alienPlayerStats.experience", 6000);
    Put(STATS_GROUP_COOP, "alienPlayerStats.prestige", 2);
    // A member other than 0 is active, so a getter that ignored this setting would return member
    // 0's patch 99 and head 98 instead of 11 and 13.
    Put(STATS_GROUP_ONLINE, "activeSquadMember", 2);
    const std::pair<const char*, int32_t> member[] = {
        {"squadMembers.2.patch", 11}, {"squadMembers.2.background", 12}, {"squadMembers.2.head", 13},
        {"squadMembers.2.helmet", 14}, {"squadMembers.2.body", 15},      {"squadMembers.2.ai_loadout", 1},
        {"squadMembers.2.loadouts.1.weaponSetups.0.attachment.0", 4},
        {"squadMembers.2.loadouts.1.weaponSetups.0.attachment.1", 5},
        {"squadMembers.2.loadouts.1.weaponSetups.0.attachment.2", 6},
        {"squadMembers.2.loadouts.1.weaponSetups.0.camo", 7},
        // the inactive member's values must not show
        {"squadMembers.0.patch", 99}, {"squadMembers.0.head", 98}};
    for (const auto& [path, value] : member) Put(STATS_GROUP_ONLINE, path, value);
    // The weapon is stored by name and reads back as the number 2, the first of the five weapon
    // values; the attachments 4, 5, 6 and the camo 7 follow it.
    PutText(STATS_GROUP_ONLINE, {"squadMembers", "2", "loadouts", "1", "weaponSetups", "0", "weapon"}, "shotgun");
    // Co-op has its own active member: index 1 here, while the online index stays 2.
    Put(STATS_GROUP_COOP, "coopActiveSquadMember", 1);
    Put(STATS_GROUP_COOP, "coopSquadMembers.1.patch", 21);
    Put(STATS_GROUP_COOP, "coopSquadMembers.1.background", 22);
  }
};

TEST_F(LivePlayerCardsTest, WithoutPlayerDataTheCardCarriesZeros) {
  const PlayerCardRecord* card = Live_GetLocalPlayerCard(0);
  EXPECT_EQ(card->rank, 0);
  EXPECT_EQ(card->prestige, 0);
  EXPECT_EQ(card->coopRank, 0);
  EXPECT_EQ(card->coopPrestige, 0);
  EXPECT_EQ(card->zero, 0);
  // This field is 1 on a controller's card even without data and 0 in the empty record, so it
  // tells the two apart.
  EXPECT_EQ(card->one, 1);
  EXPECT_STREQ(card->name, Live_GetLocalPlayerName());
  EXPECT_EQ(card->patch + card->background + card->coopPatch + card->coopBackground, 0);
  EXPECT_EQ(card->head + card->helmet + card->spare, 0);
  for (uint8_t b : card->weapon) EXPECT_EQ(b, 0);
  EXPECT_EQ(LiveStorage_GetExperience(0), 0);
  EXPECT_EQ(LiveStorage_GetCoopPrestige(0), 0);
  // The menu layer has no menus open on the server, so the popup is always asked for.
  EXPECT_TRUE(LiveStorage_ShowGettingDataPopup());
}

TEST_F(LivePlayerCardsTest, TheLocalCardIsAssembledFromTheActiveSquadMember) {
  LoadHistoryData();
  FillPlayer();
  const PlayerCardRecord* card = Live_GetLocalPlayerCard(0);
  EXPECT_EQ(card->rank, 1);
  EXPECT_EQ(card->prestige, 3);
  EXPECT_EQ(card->coopRank, 1);
  EXPECT_EQ(card->coopPrestige, 2);
  EXPECT_EQ(card->one, 1);
  EXPECT_EQ(card->patch, 11);
  EXPECT_EQ(card->background, 12);
  EXPECT_EQ(card->coopPatch, 21);
  EXPECT_EQ(card->coopBackground, 22);
  EXPECT_EQ(card->head, 13);
  EXPECT_EQ(card->helmet, 14);
  const uint8_t weapon[5] = {2, 4, 5, 6, 7};
  EXPECT_EQ(std::memcmp(card->weapon, weapon, 5), 0);
  // The look is head, helmet and body in that order; body is checked here because the card
  // comparisons above do not cover it.
  int32_t look[3];
  LiveStorage_GetSquadMemberLook(0, look);
  EXPECT_EQ(look[2], 15);
  // Both getters must return the same record, so the addresses are compared, not the contents.
  EXPECT_EQ(Live_GetLocalPlayerCardByIndex(0), card);
}

TEST_F(LivePlayerCardsTest, ALookThatIsNotThreeShortsKeepsTheLastOne) {
  LoadHistoryData();
  FillPlayer();
  int32_t look[3];
  LiveStorage_GetSquadMemberLook(0, look);
  // Private matches read the private members, whose head is not a 16-bit value here.
  Dvar_SetBoolByName("xblive_privatematch", true);
  Put(STATS_GROUP_PRIVATE, "privateMatchSquadMembers.0.helmet", 44);
  Put(STATS_GROUP_PRIVATE, "privateMatchSquadMembers.0.patch", 31);
  // The array still holds 13, 14 and 15 from the online read, and a failed read must leave them
  // there, not the private helmet 44.
  LiveStorage_GetSquadMemberLook(0, look);
  EXPECT_EQ(look[0], 13);
  EXPECT_EQ(look[1], 14);
  EXPECT_EQ(look[2], 15);
  EXPECT_EQ(LiveStorage_GetSquadMemberPatch(0, 0), 31);
  // Offline games read the private members too.
  Dvar_SetBoolByName("xblive_privatematch", false);
  Dvar_SetBoolByName("onlinegame", false);
  EXPECT_EQ(LiveStorage_GetSquadMemberPatch(0, 0), 31);
  // The co-op mode ignores both dvars and still reads co-op member 1, whose patch is 21.
  EXPECT_EQ(LiveStorage_GetSquadMemberPatch(0, LIVE_CARD_MODE_COOP), 21);
}

TEST_F(LivePlayerCardsTest, AWeaponOutsideTheLoadoutsIsZeros) {
  struct Case {
    const char* path;
    int32_t value;
  } cases[] = {
      {"squadMembers.2.ai_loadout", 2},   // no such loadout
      {"squadMembers.2.ai_loadout", -1},
      {"activeSquadMember", 3},           // no such member
  };
  for (const Case& c : cases) {
    LoadHistoryData();
    // Sets the active member back to 2 and its loadout to 1, so one case's bad index does not
    // carry over into the next.
    FillPlayer();
    // The write itself must succeed even for a bad index; the range is checked when the weapon is
    // read.
    Put(STATS_GROUP_ONLINE, c.path, c.value);
    // The nines show that the getter writes zeros to all five places and does not just leave the
    // array alone.
    int32_t weapon[5] = {9, 9, 9, 9, 9};
    LiveStorage_GetSquadMemberWeapon(0, weapon);
    for (int32_t w : weapon) EXPECT_EQ(w, 0) << c.path << " " << c.value;
  }
}

TEST_F(LivePlayerCardsTest, CardSourcesOutsideTheirRangeGiveTheEmptyRecord) {
  LoadHistoryData();
  FillPlayer();
  const PlayerCardRecord* empty = Live_GetEmptyCard();
  EXPECT_EQ(empty->one, 0);
  // Controller 0 is the only one with a card here, so index 1 already falls outside the range.
  EXPECT_EQ(Live_GetLocalPlayerCard(1), empty);
  EXPECT_EQ(Live_GetLocalPlayerCardByIndex(1), empty);
  EXPECT_EQ(Live_GetFriendsPageCard(0), empty);
  struct Case {
    int32_t list, index;
    bool inside;
  } cases[] = {{0, 0, true}, {0, 41, true}, {LIVE_CARD_LISTS - 1, 41, true},
               {0, 42, false}, {0, -1, false}, {LIVE_CARD_LISTS, 0, false}, {-1, 0, false}};
  // Index 41 is the last inside and 42 the first outside. A slot inside the range has its own
  // record even though this test never fills one, so only the address matters.
  for (const Case& c : cases) EXPECT_EQ(Live_GetListCard(c.list, c.index) != empty, c.inside) << c.list << " " << c.index;
}

}  // namespace
