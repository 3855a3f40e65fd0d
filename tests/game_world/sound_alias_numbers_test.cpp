// The numbers the game gives sound aliases: clients count the level's sound lists name by
// name from 256, so the server must count the same way whatever the database holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/db_fixture.h"
#include "game/world/g_configstrings.h"
#include "net/ncs_test_lists.h"
#include "net/net_const_strings.h"

namespace {

class SoundAliasNumbers : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    AddZone(1, "mp_test", DB_ZONE_CODE);
    NCS_Clear();
  }
  void TearDown() override {
    NCS_Clear();
    DbFixture::TearDown();
  }
};

TEST_F(SoundAliasNumbers, EveryListedNameTakesANumberFoundOrNot) {
  std::vector<std::string> names = {"missing_sound", "snd_a", "snd_b", "snd_a"};
  for (const std::string& n : NcsTestList::Numbered("many", 600)) names.push_back(n);
  Load(1, ASSET_TYPE_SOUND, "snd_a", 0);
  Load(1, ASSET_TYPE_SOUND, "snd_b", 0);
  Load(1, ASSET_TYPE_SOUND, "unlisted", 0);
  for (const std::string& n : NcsTestList::Numbered("many", 600)) Load(1, ASSET_TYPE_SOUND, n.c_str(), 0);
  NcsTestList sounds("sounds", NCS_CAT_SOUND, 0, names);
  ASSERT_TRUE(NCS_AddStringList(&sounds.record));
  G_BuildSoundAliasLookup();

  const struct {
    const char* name;
    int32_t number;
  } cases[] = {
      {"missing_sound", 0},  // no asset, but it still used up 256
      {"snd_b", 258},
      {"snd_a", 259},        // named twice: the later name's number is the one stored
      {"many0", 260},
      {"many511", 771},
      {"many599", 859},      // the 600th of them, far past any small table
      {"unlisted", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(G_SoundAliasIndex(c.name), c.number) << c.name;
  EXPECT_EQ(G_SoundAliasIndex(nullptr), 0);
}

}  // namespace
