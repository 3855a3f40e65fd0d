// Rank tables, the client start-up settings, the player-state history and the frame bone
// buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "ui/client/cl_state.h"
#include "ui/rank.h"
#include "ui/ui.h"
#include "ui/ui_menus.h"
#include "ui_fixture.h"

namespace {

class RankTables : public UiFixture {
 protected:
  // The rank numbers jump from 2 to 100 and 1002, so a test that mistakes a row's position for its
  // rank fails.
  void SetUp() override {
    UiFixture::SetUp();
    // Column 0 rank, 2 lowest experience, 7 experience of the next rank.
    AddTable("mp/rankTable.csv", {{"maxrank", "1002", "", "", "", "", "", ""},
                                  {"0", "", "0", "", "", "", "", "100"},
                                  {"1", "", "100", "", "", "", "", "300"},
                                  {"2", "", "300", "", "", "", "", "700"},
                                  {"100", "", "700", "", "", "", "", "900"},
                                  {"1002", "", "900", "", "", "", "", "1500"}});
    AddTable("mp/rankIconTable.csv", {{"0", "icon_a", ""}, {"1", "", "icon_b"}});
  }
};

TEST_F(RankTables, ExperienceFindsItsRankByBinarySearch) {
  struct Case {
    int32_t xp, rank;
  } cases[] = {{0, 0}, {99, 0}, {100, 1}, {299, 1}, {300, 2}, {899, 100}, {900, 1002}, {1000000, 1002}};
  // Each rank starts at its own lowest experience: 299 is still rank 1 and 300 is rank 2. Anything
  // from 900 up stays at 1002, the last rank.
  for (const Case& c : cases) EXPECT_EQ(Rank_GetRankForXP(c.xp), c.rank) << c.xp;
  // The maxrank row names 1002, and 1500 is column 7 of that rank's row.
  EXPECT_EQ(Rank_GetMaxRankXP(), 1500);
  // No table: 0.
  EXPECT_EQ(Rank_GetAlienRankForXP(500), 0);
}

TEST_F(RankTables, CellsAreFoundByTheWholeRankNumber) {
  EXPECT_STREQ(Rank_GetRankCell(1002, 2), "900");  // not the row of "100"
  EXPECT_STREQ(Rank_GetRankCell(100, 2), "700");
  // A rank without a row gives an empty string, not null.
  EXPECT_STREQ(Rank_GetRankCell(55, 2), "");
  EXPECT_STREQ(Rank_GetAlienRankCell(1, 2), "");
  // Without materials every icon is the default one: null and true.
  Material* icon = reinterpret_cast<Material*>(1);
  // The pointer starts out non-null so that the null has to come from the call.
  EXPECT_TRUE(Rank_GetRankIcon(0, 0, &icon));
  EXPECT_EQ(icon, nullptr);
}

TEST_F(RankTables, TheClientStartUpDefinesItsSettingsOnce) {
  // Defined before the start-up runs, so the 7 has to survive the start-up's own definition.
  Dvar_DefineInt("playlist", 7, 0, 100, 0, "defined earlier");
  CL_Init();
  EXPECT_EQ(Dvar_GetIntByName("playlist"), 7);
  EXPECT_TRUE(Dvar_GetBoolByName("onlinegame"));
  for (const char* name : {"ui_gametype", "ui_mapname", "stringtable_debug", "playlist_name", "playlist_image",
                           "playlist_title", "ui_playlistSelected"})
    EXPECT_NE(Dvar_Find(name), nullptr) << name;
  EXPECT_EQ(CL_GetActiveController(), 0);
  EXPECT_FALSE(CL_IsInFrontend());
  int32_t local = -1;
  // Controller 3 also maps to local client 0; the -1 shows that the call wrote the number.
  EXPECT_TRUE(CL_ControllerToLocalClient(3, &local));
  EXPECT_EQ(local, 0);
}

TEST(ClientHistory, TheNewestEntryAtOrBeforeTheTimeFillsEachGroup) {
  static ClientStateHistory history;
  std::memset(&history, 0, sizeof(history));
  // Entries 254, 255 and 0 (the ring wraps); the next one is written at 1.
  int32_t times[3][2] = {{254, 100}, {255, 200}, {0, 300}};
  for (auto& t : times) {
    int32_t* entry = history.entries[t[0]];
    entry[0] = t[1];
    // Each word holds its entry's time plus its own index, so a copied value tells where it came
    // from: 201 is word 1 of the entry at 200, and 310 is word 10 of the entry at 300.
    for (int32_t w = 1; w < CL_HISTORY_ENTRY_WORDS; ++w) entry[w] = t[1] + w;
  }
  // The unused slots get a time later than each one asked for. Left at 0 they would count as
  // entries before time 99, and the last query would succeed.
  for (int32_t i = 1; i < 254; ++i) history.entries[i][0] = 1000000;
  history.next = 1;
  int32_t ps[80] = {};
  // Time 250 lies between two entries, so the older one, at 200, is used.
  ASSERT_TRUE(CL_GetHistoryGroupA(&history, 250, ps));
  EXPECT_EQ(ps[7], 201);
  EXPECT_EQ(ps[12], 206);
  EXPECT_EQ(ps[6], 207);
  EXPECT_EQ(ps[42], 208);
  int32_t groupB[25] = {};
  ASSERT_TRUE(CL_GetHistoryGroupB(&history, 300, groupB));
  EXPECT_EQ(groupB[0], 310);
  EXPECT_EQ(groupB[24], 334);
  // 99 is before the oldest entry, at 100, so there is nothing to copy.
  EXPECT_FALSE(CL_GetHistoryGroupA(&history, 99, ps));
}

TEST(FrameBones, RequestsTakeSixteenByteStepsUntilTheBufferIsFull) {
  CL_BeginFrameBones();
  int32_t stamp = CL_GetFrameStamp();
  auto* first = static_cast<uint8_t*>(CL_AllocFrameBoneMemory(1));
  auto* second = static_cast<uint8_t*>(CL_AllocFrameBoneMemory(17));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second - first, 16);
  // Sizes are rounded up to steps of 16: 1 takes 16 bytes and 17 takes 32, 48 together.
  EXPECT_EQ(CL_GetFrameBoneBytesUsed(), 48u);
  EXPECT_NE(CL_AllocFrameBoneMemory(CL_FRAME_BONE_BYTES - 48), nullptr);
  EXPECT_EQ(CL_AllocFrameBoneMemory(1), nullptr);
  // The refused request for 1 byte was still counted as 16.
  EXPECT_EQ(CL_GetFrameBoneBytesUsed(), CL_FRAME_BONE_BYTES + 16);  // the total stays advanced
  CL_BeginFrameBones();
  EXPECT_EQ(CL_GetFrameStamp(), stamp + 1);
  // A new frame starts again at the front of the same buffer, so the previous frame's memory is
  // handed out anew.
  EXPECT_EQ(CL_AllocFrameBoneMemory(16), first);
}

}  // namespace
