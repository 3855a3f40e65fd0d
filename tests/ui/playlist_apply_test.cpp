// Playlist queries, the application of a rotation entry with and without a recipe, and the
// browsing stack of the playlist menus.
#include <gtest/gtest.h>

#include <string>

#include "core/cmd.h"
#include "core/scratch.h"
#include "dedicated/ds_slots.h"
#include "live/live_recipes.h"
#include "live/live_storage.h"
#include "recipe_fixture.h"
#include "ui/playlist_version.h"
#include "ui/playlists/playlist.h"
#include "ui/ui.h"
#include "ui/ui_localization.h"
#include "ui_fixture.h"

namespace {

std::string s_recipe3;

uint32_t OnlineSet(int32_t index, uint8_t* buffer, uint32_t size) {
  if (index != 3 || s_recipe3.size() > size) return 0;
  std::memcpy(buffer, s_recipe3.data(), s_recipe3.size());
  return static_cast<uint32_t>(s_recipe3.size());
}

// Slots 1, 4 and 7 are defined (playlist numbers 0, 1, 2); slot 9 is opened but has no
// rotation. Game type sd has recipe 3 of the online set.
const char* const kFile =
    "rule scr_global 1\n"
    "gametype war\nscript war\nname english War\nhardcore\nrule scr_war_scorelimit 100\n"
    "gametype sd\nscript sd\nname english SnD\nteambased\nrecipe 3\n"
    "playlist 1\nname english One\nimage pl_one\nnumrounds 3\nnojip\nmp_a,war,1\nmp_b,sd,1\n"
    "playlist 4\nname english Four\npartyteams\nrule set scr_pl 4\nmp_c,war,1\n"
    "playlist 7\nname english Seven\nunlockxp 500\nmp_a,sd,1\n"
    "playlist 9\nname english Empty\n"
    "category A\nname english Fast\ninclude 1, 4\n"
    "category B\nname english Slow\nunlockxp 900\ninclude 7, 9\n"
    "category TOP\nname english Top\ninclude A, B, 7\n";

class PlaylistApply : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    Hunk_ScratchInit();
    Loc_RegisterDvars();
    CL_Init();
    Add(defs_.set.get());
    AddRawFile("mp/recipes/war.recipe", RecipeDefs::Recipe("war"));
    MatchRules_ResetForTest();
    LiveStorage_SetRecipeSourceForTest(OnlineSet);
    s_recipe3 = RecipeDefs::Recipe("sd", "Search");
    Dvar_DefineBool("g_hardcore", false, 0, "test");
    Dvar_DefineString("g_gametype", "", 0, "test");
    Dvar_DefineInt("scr_war_scorelimit", 0, 0, 100000, 0, "test");
    Playlist_ParseFile(kFile);
    LiveStorage_SetPlaylistsLoadedForTest(true);
    Playlist_ResetBrowseForTest();
    Playlist_ForgetRuleChangesForTest();
  }
  void TearDown() override {
    LiveStorage_SetPlaylistsLoadedForTest(false);
    LiveStorage_SetRecipeSourceForTest(nullptr);
    MatchRules_ResetForTest();
    DSGame_SetLobbyTeams(false);
    UiFixture::TearDown();
  }
  std::string Apply(int32_t number, int32_t offset) {
    Dvar_SetIntByName("playlist", number);
    return DropMessage([&] { Playlist_Apply(0, offset); });
  }
  RecipeDefs defs_;
};

TEST_F(PlaylistApply, PlaylistNumbersCountTheDefinedSlots) {
  struct Case {
    int32_t number, slot;
  } cases[] = {{0, 1}, {1, 4}, {2, 7}, {5, 5}};
  for (const Case& c : cases) EXPECT_EQ(Playlist_IndexFromPlaylistNumber(0, c.number), c.slot) << c.number;
  EXPECT_EQ(Playlist_NumberFromIndex(0, 7), 2);
  EXPECT_EQ(Playlist_GetNumRounds(0, 1), 3);
  EXPECT_TRUE(Playlist_IsNoJip(0, 1));
  EXPECT_TRUE(Playlist_UsesPartyTeams(0, 4));
  EXPECT_FALSE(Playlist_UsesPartyTeams(0, 41));
  Dvar_SetIntByName("playlist", 0);
  EXPECT_EQ(Playlist_GetCurrentEntryFlags(), PLAYLIST_FLAG_NOJIP);
  LiveStorage_SetPlaylistsLoadedForTest(false);
  EXPECT_EQ(Playlist_IndexFromPlaylistNumber(0, 1), 0);
  EXPECT_FALSE(Playlist_IsNoJip(0, 1));
  EXPECT_EQ(Playlist_GetCurrentEntryFlags(), 0u);
}

TEST_F(PlaylistApply, AnEntryWithoutRecipeSetsTheMapGameTypeHardcoreAndRules) {
  Dvar_SetStringByName("ui_mapname", "mp_old");
  ASSERT_EQ(Apply(1, 0), "");
  EXPECT_STREQ(Dvar_GetStringByName("ui_mapname"), "mp_c");
  EXPECT_STREQ(Dvar_GetStringByName("ui_oldmapname"), "mp_old");
  EXPECT_STREQ(Dvar_GetStringByName("ui_gametype"), "war");
  EXPECT_TRUE(Dvar_GetBoolByName("g_hardcore"));
  EXPECT_STREQ(Dvar_GetStringByName("playlist_name"), "Four");
  // Global, playlist and game-type rules, in that order.
  EXPECT_EQ(Dvar_GetIntByName("scr_global"), 1);
  EXPECT_EQ(Dvar_GetIntByName("scr_pl"), 4);
  EXPECT_EQ(Dvar_GetIntByName("scr_war_scorelimit"), 100);
  EXPECT_EQ(MatchRules_GetCurrent()->usingRecipe, 0);
  EXPECT_FALSE(DSGame_GetRegistry()->lobbyTeams);
  // The old map name is kept until it is emptied.
  ASSERT_EQ(Apply(0, 1), "");
  EXPECT_STREQ(Dvar_GetStringByName("ui_oldmapname"), "mp_old");
}

TEST_F(PlaylistApply, AnEntryWithARecipeLoadsItAndLeavesHardcoreAlone) {
  ASSERT_EQ(Apply(0, 1), "");
  EXPECT_STREQ(Dvar_GetStringByName("ui_mapname"), "mp_b");
  EXPECT_STREQ(Dvar_GetStringByName("ui_gametype"), "sd");
  EXPECT_FALSE(Dvar_GetBoolByName("g_hardcore"));
  EXPECT_EQ(MatchRules_GetCurrent()->usingRecipe, 1);
  EXPECT_STREQ(MatchRules_GetGametype(MatchRules_GetCurrent()->data), "sd");
  EXPECT_TRUE(DSGame_GetRegistry()->lobbyTeams);
  EXPECT_STREQ(Dvar_GetStringByName("playlist_image"), "pl_one");
  // A recipe that cannot be had refuses the playlist.
  s_recipe3 = RecipeDefs::Recipe("sd").substr(0, 100);
  MatchRules_ResetForTest();
  EXPECT_EQ(Apply(0, 1), "Invalid playlist\n");
}

TEST_F(PlaylistApply, OnlyThePlaylistsOwnEntriesCanBeApplied) {
  struct Case {
    int32_t number, offset;
  } refused[] = {{0, 2}, {0, -1}, {1, 1}, {3, 0}, {40, 0}};
  for (const Case& c : refused) EXPECT_EQ(Apply(c.number, c.offset), "Invalid playlist\n") << c.number << " " << c.offset;
  // Nothing of a refused entry was applied.
  EXPECT_STREQ(Dvar_GetStringByName("ui_mapname"), "");
  EXPECT_EQ(Apply(2, 0), "");
  EXPECT_STREQ(Dvar_GetStringByName("ui_mapname"), "mp_a");
}

// An entry's rules hold for its own game: the next entry starts from the values they replaced,
// unless a setting was changed again since.
TEST_F(PlaylistApply, TheNextEntryStartsFromTheSettingsThePreviousRulesReplaced) {
  Dvar_DefineInt("scr_pl", 7, 0, 100, 0, "test");
  ASSERT_EQ(Apply(1, 0), "");
  EXPECT_EQ(Dvar_GetIntByName("scr_pl"), 4);
  ASSERT_EQ(Apply(0, 0), "");
  EXPECT_EQ(Dvar_GetIntByName("scr_pl"), 7);
  // The game type's and the global rules apply again to the entry that names them.
  EXPECT_EQ(Dvar_GetIntByName("scr_war_scorelimit"), 100);
  EXPECT_EQ(Dvar_GetIntByName("scr_global"), 1);

  ASSERT_EQ(Apply(1, 0), "");
  Dvar_SetFromConsole("scr_pl", "9");
  ASSERT_EQ(Apply(0, 0), "");
  EXPECT_EQ(Dvar_GetIntByName("scr_pl"), 9);
  // A refused entry puts nothing back.
  ASSERT_EQ(Apply(1, 0), "");
  EXPECT_EQ(Apply(1, 5), "Invalid playlist\n");
  EXPECT_EQ(Dvar_GetIntByName("scr_pl"), 4);
}

// A setting that the previous entry's rules changed and that the next entry sets itself keeps
// the next entry's value.
TEST_F(PlaylistApply, PuttingBackThePreviousRulesLeavesTheNewEntrysOwnSettings) {
  Playlist_ParseFile(
      "gametype war\nscript war\nname english War\n"
      "gametype hc\nscript war\nname english Hardcore\nhardcore\n"
      "playlist 1\nname english One\nrule g_hardcore 1\nmp_a,war,1\n"
      "playlist 2\nname english Two\nmp_b,hc,1\n");
  ASSERT_EQ(Apply(0, 0), "");
  EXPECT_TRUE(Dvar_GetBoolByName("g_hardcore"));  // the playlist's rule
  ASSERT_EQ(Apply(1, 0), "");
  EXPECT_TRUE(Dvar_GetBoolByName("g_hardcore"));  // the hardcore game type
  ASSERT_EQ(Apply(0, 0), "");
  EXPECT_TRUE(Dvar_GetBoolByName("g_hardcore"));
  ASSERT_EQ(Apply(1, 0), "");
  EXPECT_TRUE(Dvar_GetBoolByName("g_hardcore"));
}

TEST_F(PlaylistApply, RuleTextsOnlyAssignSettings) {
  static int32_t s_ran = 0;
  static CmdRecord record;
  Cmd_LinkCommand("quit", [] { ++s_ran; }, &record);
  Dvar_DefineInt("sv_locked", 5, 0, 9, DVAR_READONLY, "test");
  Playlist_RunRuleText("quit;sv_locked 1;set scr_a 2;scr_b 3 4;;");
  EXPECT_EQ(s_ran, 0);
  EXPECT_EQ(Dvar_GetIntByName("sv_locked"), 5);
  EXPECT_EQ(Dvar_GetIntByName("scr_a"), 2);
  EXPECT_STREQ(Dvar_GetStringByName("scr_b"), "3 4");
}

TEST_F(PlaylistApply, TheBrowsingStackOpensCategoriesThreeDeep) {
  Dvar_SetIntByName("playlist", 1);  // slot 4, entry 1 of category A
  EXPECT_EQ(Playlist_FindCurrentCategory(), 1);
  EXPECT_EQ(Playlist_FindCurrentEntry(), 1);
  Playlist_InitBrowse();
  const PlaylistBrowseState* state = Playlist_GetBrowseState();
  EXPECT_EQ(state->levels[0].selection, 1u);
  EXPECT_EQ(state->levels[1].category, 1u);
  EXPECT_EQ(state->levels[1].selection, 1u);
  EXPECT_EQ(state->height, 0);
  Playlist_BrowseBack();  // nothing open: nothing happens
  EXPECT_EQ(state->height, 0);
  Playlist_OpenCategory(0);
  EXPECT_EQ(Playlist_GetBrowseEntryCount(), 3);
  EXPECT_STREQ(Dvar_GetStringByName("playlist_title"), "Top");
  Playlist_OpenCategory(1);
  EXPECT_EQ(state->levels[1].selection, 1u);  // the same category keeps its selection
  Playlist_OpenCategory(2);
  EXPECT_EQ(state->levels[2].selection, 0u);
  Playlist_OpenCategory(1);  // three open: nothing happens
  EXPECT_EQ(state->height, 3);
  EXPECT_STREQ(Dvar_GetStringByName("playlist_title"), "Slow");
  Playlist_BrowseBack();
  EXPECT_STREQ(Dvar_GetStringByName("playlist_title"), "Fast");
  Playlist_CloseBrowse();
  EXPECT_EQ(state->height, 0);
}

TEST_F(PlaylistApply, EntriesAreVisibleSelectableAndLockedByTheirContents) {
  // Top: category A, category B, playlist 7; B: playlist 7, playlist 9 (no rotation).
  EXPECT_TRUE(Playlist_IsEntryVisible(0, 0, 0));
  EXPECT_FALSE(Playlist_IsEntryVisible(0, 2, 1));
  EXPECT_FALSE(Playlist_IsEntrySelectable(0, 2, 1));
  EXPECT_EQ(Playlist_GetEntryPlaylist(0, 0, 2), 7);
  EXPECT_EQ(Playlist_GetEntryPlaylist(0, 0, 0), 0);
  EXPECT_EQ(Playlist_GetEntryPlaylist(0, 0, 99), 7);  // clamped to the last entry
  struct Case {
    int32_t category, entry, experience, prestige, reason;
  } cases[] = {
      {0, 2, 499, 0, 2}, {0, 2, 500, 0, 0}, {0, 2, 0, 1, 0},  // playlist 7 wants 500
      {0, 1, 899, 0, 2}, {0, 1, -5, 0, 2},                    // category B wants 900
      {0, 0, 0, 0, 0},   {0, 3, 0, 0, 1},   {0, -1, 0, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Playlist_GetEntryLockReason(0, c.category, c.entry, c.experience, c.prestige), c.reason)
        << c.category << "/" << c.entry << " xp " << c.experience;
  LiveStorage_SetPlaylistsLoadedForTest(false);
  EXPECT_EQ(Playlist_GetEntryLockReason(0, 0, 0, 0, 0), 1);
}

// Before the playlists are loaded every query answers no, and nothing is started.
TEST_F(PlaylistApply, EntriesAreNeitherVisibleNorStartedWhilePlaylistsAreNotLoaded) {
  ASSERT_TRUE(Playlist_IsEntryVisible(0, 0, 2));
  LiveStorage_SetPlaylistsLoadedForTest(false);
  Dvar_SetIntByName("playlist", 1);
  EXPECT_FALSE(Playlist_IsEntryVisible(0, 0, 0));
  EXPECT_FALSE(Playlist_IsEntryVisible(0, 0, 2));
  EXPECT_FALSE(Playlist_StartEntry(0, 0, 2));
  EXPECT_EQ(Dvar_GetIntByName("playlist"), 1);
  // Choosing a playlist entry of an open category then neither starts it nor opens the
  // category of the same number.
  Playlist_OpenCategory(1);
  Playlist_SelectCurrentEntry(0);
  EXPECT_EQ(Playlist_GetBrowseState()->height, 1);
  EXPECT_EQ(Dvar_GetIntByName("playlist"), 1);
  LiveStorage_SetPlaylistsLoadedForTest(true);
}

TEST_F(PlaylistApply, StartingAPlaylistEntryAppliesItsFirstRotation) {
  EXPECT_FALSE(Playlist_StartEntry(0, 0, 0));  // a category
  Dvar_DefineBool("squad_match", true, 0, "test");
  ASSERT_TRUE(Playlist_StartEntry(0, 0, 2));
  EXPECT_EQ(Dvar_GetIntByName("playlist"), 2);
  EXPECT_STREQ(Dvar_GetStringByName("ui_mapname"), "mp_a");
  EXPECT_STREQ(Dvar_GetStringByName("ui_gametype"), "sd");
}

}  // namespace
