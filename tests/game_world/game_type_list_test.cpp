// The game type list from raw files written by the fastfile writer.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/scratch.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "game/world/g_db_services.h"
#include "game/world/g_gametypes.h"

namespace {

// Checks what the game type list makes of raw files in zones built in memory. A test calls Load,
// which adds its texts to a zone, lays the zone out, reads the stream into the database and marks
// the list stale, so that the next lookup parses the files again. The catalogue decides which
// types exist, while a type's own file supplies its display name and team flag. The list outlives
// a test, so both SetUp and TearDown invalidate it.
class GameTypeList : public fftest::FastFileFixture {
 protected:
  void SetUp() override {
    FastFileFixture::SetUp();
    // A function static is initialised once per process, so later tests do not set the scratch up
    // again.
    static bool scratch = (Hunk_ScratchInit(), true);  // raw files inflate through the scratch
    (void)scratch;
    Sys_SetDatabaseIdle(true);
    G_InvalidateGameTypeList();
  }
  void TearDown() override {
    G_InvalidateGameTypeList();
    FastFileFixture::TearDown();
  }
  void Load(const std::vector<std::pair<std::string, std::string>>& rawFiles) {
    FFWZone zone;
    std::string error;
    // The size is one more than the text's length, so the terminating zero is stored too: "war"
    // takes 4 bytes.
    for (const auto& [name, text] : rawFiles)
      ASSERT_TRUE(FFW_AddRawFile(&zone, name.c_str(), text.data(), text.size() + 1, &error)) << error;
    FFWLayout layout;
    ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
    stream_ = fftest::PlainStored(layout.stream);
    ASSERT_EQ(Fatal([&] { ReadFromMemory(stream_); }), "");
    G_InvalidateGameTypeList();
  }
  fftest::Bytes stream_;
};

TEST_F(GameTypeList, WithoutTheCatalogueNoTypeIsKnown) {
  Load({{"maps/mp/gametypes/war.txt", "\"Team Deathmatch\" team"}});
  EXPECT_EQ(G_GetGameTypeList()->count, 0);
  EXPECT_FALSE(G_IsValidGameType("war"));
}

TEST_F(GameTypeList, EntriesTakeTheirDisplayNamesAndTeamFlagFromTheirOwnFiles) {
  // The names are parted by a space, a blank line, CRLF and LF, and "WAR" must come out in lower
  // case. A type with no file, like ctf, or with 1024 characters of unbroken text, like big, falls
  // back to its own name and no team flag.
  Load({
      {"maps/mp/gametypes/_gametypes.txt", "WAR dm\n\nctf\r\nsd\nbig"},
      {"maps/mp/gametypes/war.txt", "\"Team Deathmatch\"\nTEAM"},
      {"maps/mp/gametypes/dm.txt", "Deathmatch free"},
      {"maps/mp/gametypes/sd.txt", ""},
      {"maps/mp/gametypes/big.txt", std::string(1024, 'x')},
  });
  const ::GameTypeList* list = G_GetGameTypeList();
  ASSERT_EQ(list->count, 5);
  struct Case {
    const char* name;
    const char* display;
    int32_t team;
  } cases[] = {
      {"war", "Team Deathmatch", 1}, {"dm", "Deathmatch", 0}, {"ctf", "ctf", 0}, {"sd", "sd", 0}, {"big", "big", 0},
  };
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_STREQ(list->entries[i].name, cases[i].name);
    EXPECT_STREQ(list->entries[i].displayName, cases[i].display);
    EXPECT_EQ(list->entries[i].teamBased, cases[i].team);
  }
  EXPECT_STREQ(G_FindGameType("War"), "Team Deathmatch");
  EXPECT_TRUE(G_IsValidGameType("CTF"));
  EXPECT_FALSE(G_IsValidGameType("koth"));
  EXPECT_FALSE(G_IsValidGameType(nullptr));
}

TEST_F(GameTypeList, AtMostThirtyTwoTypesWithBoundedNames) {
  std::string catalogue;
  // Only type0 to type31 fit, so the 100-character name at the end is never reached.
  for (int32_t i = 0; i < 40; ++i) catalogue += "type" + std::to_string(i) + "\n";
  catalogue += std::string(100, 'q');
  Load({{"maps/mp/gametypes/_gametypes.txt", catalogue},
        {"maps/mp/gametypes/type3.txt", "\"" + std::string(90, 'D') + "\" team"}});
  const ::GameTypeList* list = G_GetGameTypeList();
  ASSERT_EQ(list->count, GAMETYPE_MAX);
  EXPECT_STREQ(list->entries[31].name, "type31");
  // The 90 letters are cut to 63, yet the word after the closing quote is still read as the team
  // flag.
  EXPECT_EQ(std::string(list->entries[3].displayName), std::string(63, 'D'));
  EXPECT_EQ(list->entries[3].teamBased, 1);
  EXPECT_FALSE(G_IsValidGameType("type32"));
}

TEST_F(GameTypeList, AStaleListIsReadAgainOnTheNextLookup) {
  Load({{"maps/mp/gametypes/war.txt", "War team"}});
  // This lookup builds an empty list, which would go on answering if the second Load did not make
  // it stale.
  EXPECT_FALSE(G_IsValidGameType("war"));
  Load({{"maps/mp/gametypes/_gametypes.txt", "war"}});  // a new zone makes the list stale
  EXPECT_STREQ(G_FindGameType("war"), "War");
}

}  // namespace
