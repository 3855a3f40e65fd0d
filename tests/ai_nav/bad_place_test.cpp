// Bad places: per-team link marks, counters, expiry, replacement by name, the sky filter, the
// arc's sector rules and the creation rules.
#include <gtest/gtest.h>

#include <string>

#include "ai/nav/ai_helpers.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_search.h"
#include "ai_nav/nav_fixture.h"
#include "ai_nav/path_data_builder.h"
#include "server/sv_world.h"

namespace {

class BadPlaces : public NavFixture {
 protected:
  void TearDown() override {
    BadPlace_ClearAll();
    NavFixture::TearDown();
  }
  static ScrStringId Name(const char* text) { return ScrStr_FromText(text, 1); }
};

constexpr int32_t kTeam1 = 1 << 1, kTeam2 = 1 << 2;

// Node 0 outside a 90-degree sector (yaw 0 to 90, radius 100 around the origin), node 1 inside.
constexpr const char* kSector = "node 1 200 50 0\nnode 1 50 50 0\nlink2 0 1\n";
constexpr BadPlaceArc kQuarter = {{0, 0, 0}, 100.0f, 50.0f, 0.0f, 90.0f};

TEST_F(BadPlaces, ArcMarksLinksIntoTheSectorForItsTeamsOnly) {
  PathDataBuilder b(kSector);
  b.StartLevel();
  ASSERT_TRUE(BadPlace_AddArc(Name("fire"), 1000, kTeam1, 0, &kQuarter));
  EXPECT_TRUE(PathNode_IsLinkBadForTeam(0, 1, 1));   // entering
  EXPECT_FALSE(PathNode_IsLinkBadForTeam(1, 0, 1));  // leaving
  EXPECT_FALSE(PathNode_IsLinkBadForTeam(0, 1, 2));  // another team
  EXPECT_EQ(b.Node(0)->badPlaceTeams, 1);
  EXPECT_EQ(b.Node(1)->badPlaceTeams, 0);
}

// A node riding a moving entity is tested where the entity has taken it, not moved twice.
// A full circle of radius 100 is widened by 15 units for the links that run towards it: a link
// from far out that ends within the margin is marked, one that stops short of it is not.
TEST_F(BadPlaces, ALinkEndingWithinTheCirclesFifteenUnitMarginIsMarked) {
  const BadPlaceArc circle = {{0, 0, 0}, 100.0f, 50.0f, 0.0f, 360.0f};
  struct Case {
    float end;  // x of the link's end, the start at x = 300
    bool marked;
  } cases[] = {{112.0f, true}, {118.0f, false}, {60.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    PathDataBuilder b("node 1 300 0 0\nnode 1 " + std::to_string(c.end) + " 0 0\nlink 0 1\n");
    b.StartLevel();
    ASSERT_TRUE(BadPlace_AddArc(Name("fire"), 1000, kTeam1, 0, &circle));
    EXPECT_EQ(PathNode_IsLinkBadForTeam(0, 1, 1), c.marked);
    BadPlace_ClearAll();
    PathNode_LevelShutdown();
  }
}

TEST_F(BadPlaces, ANodeOnAMovingParentIsInTheBadPlaceWhereItIsNow) {
  PathDataBuilder b("node 1 10 0 0 parent=train\n");
  gentity* train = G_Spawn();
  train->targetname = Name("train");
  b.StartLevel();
  train->world.origin[0] = 500.0f;
  const BadPlaceArc around = {{510, 0, 0}, 20.0f, 50.0f, 0.0f, 360.0f};
  ASSERT_TRUE(BadPlace_AddArc(Name("fire"), 1000, kTeam1, 0, &around));
  EXPECT_TRUE(AI_IsNodeInBadPlace(b.Node(0), 0, kTeam1, nullptr));
  train->world.origin[0] = 1000.0f;
  EXPECT_FALSE(AI_IsNodeInBadPlace(b.Node(0), 0, kTeam1, nullptr));
}

// The point test behind the AI's bad-place checks: teams, the required and excluded filter bits,
// the arc widened by 15, and a global place held at a node unless it is sky-only and the node
// is indoors.
TEST_F(BadPlaces, APointIsInABadPlaceByTeamFilterArcMarginAndSky) {
  PathDataBuilder b("node 1 0 0 0\nnode 1 100 0 0\nlink2 0 1\nsky 0\n");
  b.StartLevel();
  ASSERT_TRUE(PathNode_IsOpenToSky(b.Node(0)));
  ASSERT_FALSE(PathNode_IsOpenToSky(b.Node(1)));
  ASSERT_TRUE(BadPlace_AddArc(Name("fire"), 1000, kTeam1, 4, &kQuarter));
  const struct {
    const char* name;
    float point[3];
    int32_t teams, required, excluded;
    bool in;
  } arcs[] = {
      {"inside the sector", {50, 50, 0}, kTeam1, 0, 0, true},
      {"another team", {50, 50, 0}, kTeam2, 0, 0, false},
      {"within the margin past the radius", {75, 75, 0}, kTeam1, 0, 0, true},
      {"past the margin", {85, 85, 0}, kTeam1, 0, 0, false},
      {"within the margin behind an edge", {50, -10, 0}, kTeam1, 0, 0, true},
      {"past the margin behind an edge", {50, -20, 0}, kTeam1, 0, 0, false},
      {"within the margin above", {50, 50, 60}, kTeam1, 0, 0, true},
      {"the filter bit required", {50, 50, 0}, kTeam1, 4, 0, true},
      {"a filter bit it lacks required", {50, 50, 0}, kTeam1, 4 | 8, 0, false},
      {"its filter bit excluded", {50, 50, 0}, kTeam1, 0, 4, false},
  };
  for (const auto& c : arcs) {
    EXPECT_EQ(AI_IsPointInBadPlace(c.point, nullptr, 0, c.teams, c.required, c.excluded, nullptr), c.in) << c.name;
  }
  BadPlace_ClearAll();
  ASSERT_TRUE(BadPlace_AddGlobal(Name("rain"), 1000, kTeam1, BAD_PLACE_FILTER_SKY));
  const float anywhere[3] = {5000, 5000, 0};
  EXPECT_TRUE(AI_IsPointInBadPlace(anywhere, b.Node(0), 0, kTeam1, 0, 0, nullptr)) << "under the sky";
  EXPECT_FALSE(AI_IsPointInBadPlace(anywhere, b.Node(1), 0, kTeam1, 0, 0, nullptr)) << "indoors";
  EXPECT_FALSE(AI_IsPointInBadPlace(anywhere, b.Node(0), 0, kTeam2, 0, 0, nullptr)) << "another team";
  // Without a node the nearest node decides.
  const float nearIndoor[3] = {98, 0, 0}, nearSky[3] = {2, 0, 0};
  EXPECT_FALSE(AI_IsPointInBadPlace(nearIndoor, nullptr, 0, kTeam1, 0, 0, nullptr));
  EXPECT_TRUE(AI_IsPointInBadPlace(nearSky, nullptr, 0, kTeam1, 0, 0, nullptr));
  // A node's own test leaves out sky-only places when the node is indoors, arcs too.
  EXPECT_TRUE(AI_IsNodeInBadPlace(b.Node(0), 0, kTeam1, nullptr));
  EXPECT_FALSE(AI_IsNodeInBadPlace(b.Node(1), 0, kTeam1, nullptr));
  BadPlace_ClearAll();
  const BadPlaceArc overBoth = {{50, 0, 0}, 100.0f, 50.0f, 0.0f, 360.0f};
  ASSERT_TRUE(BadPlace_AddArc(Name("hail"), 1000, kTeam1, BAD_PLACE_FILTER_SKY, &overBoth));
  EXPECT_TRUE(AI_IsNodeInBadPlace(b.Node(0), 0, kTeam1, nullptr));
  EXPECT_FALSE(AI_IsNodeInBadPlace(b.Node(1), 0, kTeam1, nullptr));
}

TEST_F(BadPlaces, CountersKeepALinkBadUntilEveryPlaceIsGone) {
  PathDataBuilder b(kSector);
  b.StartLevel();
  level.time = 1000;
  ASSERT_TRUE(BadPlace_AddArc(Name("a"), 500, kTeam2, 0, &kQuarter));
  ASSERT_TRUE(BadPlace_AddArc(Name("b"), 2000, kTeam2, 0, &kQuarter));
  EXPECT_EQ(b.Node(0)->links[0].badPlaceCount[1], 2);
  // Replacing a place by its name removes its old marks first.
  ASSERT_TRUE(BadPlace_AddArc(Name("a"), 500, kTeam2, 0, &kQuarter));
  EXPECT_EQ(b.Node(0)->links[0].badPlaceCount[1], 2);
  const float from[3] = {200, 50, 0}, to[3] = {50, 50, 0};
  EXPECT_EQ(AIPath_GetPathDistance(from, to, 1000.0f), -1.0f);  // the length search is team 2
  level.time = 1500;
  BadPlace_RunFrame();
  EXPECT_EQ(b.Node(0)->links[0].badPlaceCount[1], 1);
  BadPlace_DeleteByName(Name("b"));
  EXPECT_EQ(b.Node(0)->links[0].badPlaceCount[1], 0);
  EXPECT_EQ(b.Node(0)->badPlaceTeams, 0);
  EXPECT_GT(AIPath_GetPathDistance(from, to, 1000.0f), 0.0f);
}

TEST_F(BadPlaces, SkyOnlyGlobalPlaceLeavesIndoorLinksAlone) {
  PathDataBuilder b("node 1 0 0 0\nnode 1 100 0 0\nlink2 0 1\nsky 0\n");
  b.StartLevel();
  ASSERT_TRUE(BadPlace_AddGlobal(Name("rain"), 1000, kTeam1 | kTeam2, BAD_PLACE_FILTER_SKY));
  EXPECT_TRUE(PathNode_IsLinkBadForTeam(0, 1, 1));
  EXPECT_TRUE(PathNode_IsLinkBadForTeam(0, 1, 2));
  EXPECT_FALSE(PathNode_IsLinkBadForTeam(1, 0, 1));
  EXPECT_EQ(BadPlace_GetLargestRadius(), 2000.0f);
}

TEST_F(BadPlaces, ArcWithEqualYawsIsEmptyAndStillExpires) {
  PathDataBuilder b(kSector);
  b.StartLevel();
  level.time = 0;
  const BadPlaceArc slit = {{0, 0, 0}, 100.0f, 50.0f, 45.0f, 45.0f};
  int32_t index = -1;
  ASSERT_TRUE(BadPlace_AddArcWithIndex(Name("slit"), 300, kTeam1, 0, &slit, &index));
  EXPECT_FALSE(PathNode_IsLinkBadForTeam(0, 1, 1));
  const float inside[3] = {50, 50, 0};
  EXPECT_FALSE(BadPlace_ArcContains(&slit, inside, 15.0f));
  EXPECT_TRUE(BadPlace_ArcContains(&kQuarter, inside, 15.0f));
  level.time = 300;
  BadPlace_RunFrame();
  EXPECT_EQ(BadPlace_Get(index), nullptr);
}

TEST_F(BadPlaces, CreationRules) {
  PathDataBuilder b(kSector);
  b.StartLevel();
  struct Case {
    const char* what;
    bool named;
    int32_t duration;
    int32_t filter;
    bool ok;
  } cases[] = {
      {"timed unnamed", false, 100, 0, true},
      {"permanent named", true, 0, 0, true},
      {"permanent unnamed", false, 0, 0, false},
      {"owned", false, 0, BAD_PLACE_FILTER_OWNED, true},
      {"owned with a name", true, 0, BAD_PLACE_FILTER_OWNED, false},
      {"owned with a duration", false, 100, BAD_PLACE_FILTER_OWNED, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BadPlace_AddGlobal(c.named ? Name(c.what) : 0, c.duration, kTeam1, c.filter), c.ok) << c.what;
  BadPlace_ClearAll();
  for (int32_t i = 0; i < BAD_PLACE_COUNT; ++i) ASSERT_TRUE(BadPlace_AddGlobal(0, 100, kTeam1, 0));
  EXPECT_FALSE(BadPlace_AddGlobal(0, 100, kTeam1, 0));  // all 32 in use
}

}  // namespace

namespace {

class VolumeBadPlaces : public BadPlaces {};

TEST_F(VolumeBadPlaces, LinksIntoTheEntityAreMarkedUntilItGoes) {
  PathDataBuilder b("node 1 0 0 0\nnode 1 100 0 0\nnode 1 300 0 0\nlink2 0 1\nlink2 0 2\n");
  b.StartLevel();
  gentity* crate = G_Spawn();
  crate->world.shape = WORLD_SHAPE_CYLINDER;
  crate->world.origin[0] = 100.0f;
  crate->world.box = {{0, 0, 20}, {40, 40, 30}};  // from 10 below the nodes to 50 above
  ASSERT_TRUE(BadPlace_AddVolume(Name("crate"), 1000, kTeam1, 0, crate));
  EXPECT_TRUE(PathNode_IsLinkBadForTeam(0, 1, 1));   // into the volume
  EXPECT_FALSE(PathNode_IsLinkBadForTeam(1, 0, 1));  // out of it
  EXPECT_FALSE(PathNode_IsLinkBadForTeam(0, 2, 1));  // past it
  BadPlace_DeleteForEntity(crate);
  EXPECT_FALSE(PathNode_IsLinkBadForTeam(0, 1, 1));
}

// The place takes back the links it marked, wherever its entity has gone since: a crate
// moved from node 1 onto node 2 leaves no counter raised (or wrapped) behind.
TEST_F(VolumeBadPlaces, AMovedEntityLeavesEveryLinkCleanWhenItsPlaceGoes) {
  PathDataBuilder b("node 1 0 0 0\nnode 1 100 0 0\nnode 1 300 0 0\nlink2 0 1\nlink2 0 2\nlink2 1 2\n");
  b.StartLevel();
  gentity* crate = G_Spawn();
  crate->world.shape = WORLD_SHAPE_CYLINDER;
  crate->world.origin[0] = 100.0f;
  crate->world.box = {{0, 0, 20}, {40, 40, 30}};
  for (const bool byRelease : {false, true}) {
    SCOPED_TRACE(byRelease ? "deleted with the entity" : "deleted by name");
    crate->world.origin[0] = 100.0f;
    ASSERT_TRUE(BadPlace_AddVolume(Name("crate"), 1000, kTeam1 | kTeam2, 0, crate));
    ASSERT_TRUE(PathNode_IsLinkBadForTeam(0, 1, 1));
    crate->world.origin[0] = 300.0f;  // now over node 2
    if (byRelease) BadPlace_DeleteForEntity(crate);
    else BadPlace_DeleteByName(Name("crate"));
    for (int32_t n = 0; n < 3; ++n) {
      const pathnode* node = b.Node(n);
      EXPECT_EQ(node->badPlaceTeams, 0) << n;
      for (int32_t i = 0; i < node->totalLinkCount; ++i)
        for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(node->links[i].badPlaceCount[k], 0) << n << " link " << i;
    }
  }
}

TEST_F(VolumeBadPlaces, AnEntitysReleaseTakesItsBadPlacesWithIt) {
  PathDataBuilder b("node 1 0 0 0\nnode 1 100 0 0\nlink2 0 1\n");
  b.StartLevel();
  auto crateAt = [](float x) {
    gentity* e = G_Spawn();
    e->world.shape = WORLD_SHAPE_CYLINDER;
    e->world.origin[0] = x;
    e->world.box = {{0, 0, 20}, {40, 40, 30}};
    return e;
  };
  gentity* refused = crateAt(100.0f);
  ASSERT_FALSE(BadPlace_AddVolume(0, 0, kTeam1, 0, refused));  // unnamed and permanent
  EXPECT_FALSE(refused->gameFlags & GFL_AI_TRACKED);
  gentity* crate = crateAt(100.0f);
  ASSERT_TRUE(BadPlace_AddVolume(Name("crate"), 100000, kTeam1, 0, crate));
  EXPECT_TRUE(crate->gameFlags & GFL_AI_TRACKED);
  ASSERT_TRUE(PathNode_IsLinkBadForTeam(0, 1, 1));
  G_ReleaseEntity(crate);
  EXPECT_FALSE(PathNode_IsLinkBadForTeam(0, 1, 1));
  // Its entry is free again: all 32 can be taken.
  for (int32_t i = 0; i < BAD_PLACE_COUNT; ++i) ASSERT_TRUE(BadPlace_AddGlobal(0, 100, kTeam2, 0)) << i;
  G_ReleaseEntity(refused);
}

}  // namespace
