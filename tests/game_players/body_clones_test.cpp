// The body-clone tables released at a host hand-over: every used record's clone goes, the
// records empty, and entities that are no clone are never touched.
#include "client_fixture.h"
#include "game/world/g_level.h"

namespace {

class BodyClones : public ClientFixture {};

TEST_F(BodyClones, AHandOverReleasesTheClonesOfBothTables) {
  gentity* a = G_SpawnCloneEntity();
  gentity* b = G_SpawnCloneEntity();
  gentity* kept = G_SpawnCloneEntity();  // no record names it
  gentity* other = G_Spawn();            // a general entity a bad record names
  level.bodyClonesA[0] = {G_EntityNumber(a), level.time, {}, 1, {}};
  level.bodyClonesB[3] = {G_EntityNumber(b), level.time, {}, 1, {}};
  level.bodyClonesA[5] = {G_EntityNumber(other), level.time, {}, 1, {}};
  level.bodyClonesB[6] = {G_EntityNumber(kept), level.time, {}, 0, {}};  // not in use
  G_SetGameStateConfigstrings();
  EXPECT_EQ(a->isLive, 0);
  EXPECT_EQ(b->isLive, 0);
  EXPECT_EQ(kept->isLive, 1);
  EXPECT_EQ(other->isLive, 1);
  for (int32_t i = 0; i < LEVEL_BODY_CLONES; ++i) {
    EXPECT_EQ(level.bodyClonesA[i].inUse, 0);
    EXPECT_EQ(level.bodyClonesB[i].inUse, 0);
  }
}

}  // namespace
